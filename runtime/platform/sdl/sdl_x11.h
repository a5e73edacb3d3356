// The X11 side of the SDL backend: the keyboard kept on the window when no window manager hands
// it out, a lost window or X connection reported in one line, the covered RandR output followed
// through mode changes (the window placed on its new bounds) until it goes away, full screen as a
// window manager grants it, and the server's screensaver and DPMS suspended while the program
// runs.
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

  // True when the window is on X11.
  bool active() const { return x_ != nullptr; }
  // Turns the server's screensaver off if it is on, and suspends its screensaver and DPMS timers
  // for as long as this connection lasts (the server drops the suspension when the client goes,
  // however it ends); false when the server has no MIT-SCREEN-SAVER 1.1 to ask.
  bool keep_awake();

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

  // What a window manager did to the window's full screen since last asked (seen in handle()):
  // refused it once the window showed, took it away, or gave it back. Never without one.
  enum class FullScreenNews { Refused, Lost, Back };
  std::optional<FullScreenNews> full_screen_news();
  // False while a window manager keeps the window from full screen.
  bool full_screen() const;

 private:
  std::optional<OutputChange> output_changed();
  void judge_full_screen();
  std::optional<FullScreenNews> news_;
  struct Xlib;
  struct Randr;
  struct Saver;
  std::unique_ptr<Xlib> x_;
  std::unique_ptr<Randr> randr_;
  std::unique_ptr<Saver> saver_;
};

}  // namespace runtime
