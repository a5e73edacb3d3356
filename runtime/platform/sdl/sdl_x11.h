// The X11 side of the SDL backend: the keyboard kept on the window when no window manager hands
// it out, and a lost window or X connection reported in one line.
#pragma once

#include <memory>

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

  // Every window-system message, which SDL delivers as an event once this exists.
  void handle(const SDL_SysWMmsg& message);

 private:
  struct Xlib;
  std::unique_ptr<Xlib> x_;
};

}  // namespace runtime
