// ostiv23: the full edition of the display test screen.
#include "app/launch.h"
#include "full/ostiv23.h"

namespace {

// Constants: nothing before main may need memory.
constexpr app::KeyHelp keys[] = {
    {"Arrows", "move the crosshair by the step"},
    {"1 ... 9", "the step, 1 to 9 pixels (main keyboard)"},
    {"Z", "origin = crosshair centre"},
    {"K", "crosshair follows the mouse on/off"},
    {"Q W E R T Y U I", "background red, green, blue, yellow, magenta, cyan, white, black"},
    {"S/X D/C F/V", "background red, green, blue up/down by the step"},
    {"F5 F6 F7 F8", "line colour red, green, blue, white"},
    {"G/B H/N J/M", "line red, green, blue up/down by the step"},
    {"A", "automatic red/green/blue ramp on/off"},
    {"F1", "key help on/off"},
    {"L", "centre finder"},
    {"P", "numbered 16-pixel grid on/off"},
    {"Esc", "end the program"},
};
// The two key tables are kept separately and grouped differently: the single row "G/B H/N J/M" in
// keys matches six palette entries. A new palette key also changes the array sizes, 16 in its own
// list and 44 in both declaration and definition.
constexpr app::ProgramInfo about{
    "ostiv23",
    "ostiv23 - full-screen display test screen: crosshair with coordinates, colours, ramp, grid",
    keys,
    full::kKeyPalette,
};

}  // namespace

// Both editions name their window class Ostiv; the namespace picks this one. What launch returns
// becomes the exit status.
int main(int argc, char** argv) { return app::launch<full::Ostiv>(argc, argv, about); }
