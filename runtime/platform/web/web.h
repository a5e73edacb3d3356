// The web backend: a canvas over the page's viewport in device pixels, keys and pointer from the
// page, frames on the browser's animation frames. Nothing of the browser leaves web.cpp.
//
// What it does:
// - covers the page's viewport with one canvas of its size in device pixels (CSS size times the
//   device-pixel ratio, taken where the canvas edges fall on whole device pixels), and follows
//   the viewport when it changes: as a change of the display, with its scale and rotation, for a
//   new device-pixel ratio (the page moved to another screen, or zoomed), a turned screen, or a
//   new size while full screen; as a size change of the window for a new size otherwise;
// - presents the compositor's frame as fills of its background and puts of its patches into the
//   canvas, only what changed, once per animation frame; the page's animation frames pace it, and
//   the refresh rate is the one the page measures from them;
// - delivers the page's key presses (auto-repeats included) as Windows virtual-key codes with
//   Shift and Ctrl, pointer moves on the device pixel under the pointer (the floor of its device
//   position), and the page's size changes; sets the arrow or
//   crosshair cursor and the page's title; tells the page when the program ends or fails;
// - gives the page the program's keys for its key palette, whose buttons queue them as keys.
// What it does not:
// - key releases, pointer buttons and wheel, text input;
// - choose a display or a mode (the browser decides both), or list displays;
// - draw text: the glyph table the build carries does (runtime/glyph_table.h).
#pragma once

#include <memory>

#include "runtime/platform/platform.h"

namespace runtime {

// Waits until the page knows the canvas' size, then opens the platform on it.
std::unique_ptr<Platform> open_web_platform();
// Tells the page that the program has ended: it leaves full screen and says how to start again.
// `error` is empty for an ordinary end.
void web_program_ended(const std::string& error);
// A line on the browser's console.
void web_console(const std::string& line);
// Adds a key to the page's key palette, the buttons a two-finger tap shows on a touch screen:
// its code, its name and what it does; `repeats` makes a held button repeat it.
void web_palette_key(int vk, const std::string& name, const std::string& what, bool repeats);

}  // namespace runtime
