// The compact edition's keys as the browser's key palette offers them: every key Form_KeyDown
// acts on, in the order of its help, each with what it does in a few words.
#include "compact/ostiv.h"

namespace compact {

namespace vk = runtime::vk;

constexpr std::array<app::PaletteKey, 35> kKeyPalette =
    app::joined(app::kCrosshairKeys, app::kBackgroundKeys,
                std::array<app::PaletteKey, 7>{{
                    {vk::F5, "crosshair red"},
                    {vk::F6, "crosshair green"},
                    {vk::F7, "crosshair blue"},
                    {vk::F8, "crosshair white"},
                    {vk::letter('A'), "sweep"},
                    {vk::F1, "key help"},
                    {vk::Escape, "end program"},
                }});

}  // namespace compact
