// ostiv23: the full edition of the display test screen.
#include "full/ostiv.h"
#include "runtime/launch.h"

int main() { return runtime::launch<full::Ostiv>("ostiv23"); }
