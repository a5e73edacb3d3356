// ostiv: the compact edition of the display test screen.
#include "app/launch.h"
#include "compact/ostiv.h"

namespace {
// Constants: nothing before main may need memory.
constexpr app::KeyHelp keys[] = {
    {"Arrows", "move the crosshair by the step"},
    {"1 ... 9", "the step, 1 to 9 pixels (main keyboard)"},
    {"Z", "origin = crosshair centre"},
    {"Q W E R T Y U I", "background red, green, blue, yellow, magenta, cyan, white, black"},
    {"S/X D/C F/V", "background red, green, blue up/down by the step"},
    {"F1", "key help label on/off"},
    {"F5 F6 F7 F8", "crosshair red, green, blue, white"},
    {"A", "red/green/blue sweep (blocks until done)"},
    {"Esc", "end the program"},
};
// The palette's contents are defined in another source file, so this constant can take its address
// and length but not read its entries. A key added to key_action needs its own edits in keys and
// kKeyPalette.
constexpr app::ProgramInfo about{
    "ostiv",
    "ostiv - compact full-screen display test screen: crosshair with coordinates and colours",
    keys,
    compact::kKeyPalette,
};

}  // namespace

// Ostiv is passed as a type because its constructor needs a runtime::Runtime, which main doesn't
// have.
int main(int argc, char** argv) { return app::launch<compact::Ostiv>(argc, argv, about); }
