// The full edition's keys as the browser's key palette offers them: every key Form_KeyDown acts
// on, in the order of its help, each with what it does in a few words.
#include "full/ostiv23.h"

namespace full {

namespace vk = runtime::vk;

constexpr std::array<app::PaletteKey, 44> kKeyPalette =
    app::joined(app::kCrosshairKeys, app::kBackgroundKeys,
                std::array<app::PaletteKey, 16>{{
                    {vk::F5, "line red"},
                    {vk::F6, "line green"},
                    {vk::F7, "line blue"},
                    {vk::F8, "line white"},
                    {vk::letter('G'), "line red\u00a0+", true},
                    {vk::letter('B'), "line red\u00a0\u2212", true},
                    {vk::letter('H'), "line green\u00a0+", true},
                    {vk::letter('N'), "line green\u00a0\u2212", true},
                    {vk::letter('J'), "line blue\u00a0+", true},
                    {vk::letter('M'), "line blue\u00a0\u2212", true},
                    {vk::letter('K'), "follow pointer"},
                    {vk::letter('A'), "ramp on/off"},
                    {vk::letter('L'), "centre finder"},
                    {vk::letter('P'), "grid on/off"},
                    {vk::F1, "key help"},
                    {vk::Escape, "end program"},
                }});

}  // namespace full
