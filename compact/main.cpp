// ostiv: the compact edition of the display test screen.
#include "compact/ostiv.h"
#include "runtime/launch.h"

int main() { return runtime::launch<compact::Ostiv>("ostiv"); }
