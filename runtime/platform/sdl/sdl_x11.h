// The X11 side of the SDL backend: the keyboard kept on the window when no window manager hands
// it out, a lost window or X connection reported in one line, and the covered RandR output
// followed through mode changes (the window placed on its new bounds) until it goes away.
#pragma once

#include <memory>
#include <optional>

#include "runtime/platform/platform.h"

struct SDL_Window;
struct SDL_SysWMmsg;

namespace runtime {

class X11Session {
 public:
  // Does nothing unless the window is on X11.
  explicit X11Session(SDL_Window* window);
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // What became of the covered output after a RandR change: its new mode, or its loss.
  struct OutputChange {
    bool lost = false;
    int width = 0;  // device pixels, rotation applied
    int height = 0;
    double refresh_hz = 0;      // 0 when the mode gives no clock (a nested server)
    Orientation orientation{};  // the CRTC's rotation and reflection
  };

  // Takes the RandR output whose CRTC shows exactly `x, y, width, height` (the display SDL put
  // the window on) as the one to follow; without RandR, or with no such output, nothing is.
  void follow_output(int x, int y, int width, int height);
  // True while a RandR output is followed.
  bool follows_output() const;
  // The followed output as last seen, while one is.
  std::optional<OutputChange> followed() const;

  // Every window-system message, which SDL delivers as an event once this exists. After a
  // RandR change of the followed output's mode or orientation it has placed the window on the
  // output's new bounds and says so, once per change; a move of the output alone re-places the
  // window and says nothing.
  std::optional<OutputChange> handle(const SDL_SysWMmsg& message);

 private:
  std::optional<OutputChange> output_changed();
  struct Xlib;
  struct Randr;
  std::unique_ptr<Xlib> x_;
  std::unique_ptr<Randr> randr_;
};

}  // namespace runtime
