// The narrow interface every backend gives the runtime: a full-screen window, events in
// Windows virtual-key codes and pixels, frame presentation, time and waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/geometry.h"

namespace runtime {

// Time since the backend started; the headless backend's clock is virtual.
using Time = std::chrono::nanoseconds;

enum class Cursor { Arrow, Crosshair };

// A display mode in device pixels.
struct DisplayMode {
  int width = 0;
  int height = 0;
  double refresh_hz = 0;
};

// How the display system turns and mirrors the desktop on the panel.
struct Orientation {
  int rotation = 0;         // degrees counterclockwise: 0, 90, 180 or 270
  bool mirrored_x = false;  // left and right swapped
  bool mirrored_y = false;  // top and bottom swapped
  bool operator==(const Orientation&) const = default;
};

// One display as a listing shows it, and as a backend reports the display it covers.
struct DisplayInfo {
  int index = 0;
  std::string name;
  DisplayMode native;       // what the panel shows pixel for pixel
  DisplayMode desktop;      // what it runs in now, in device pixels
  std::string description;  // what the system says about it beyond its name, where it does
  double scale = 1;         // device pixels per logical pixel the desktop uses there
  // Where the backend learns it.
  Orientation orientation{};
  // Where the desktop's logical size is the mode over the scale cut to whole pixels (1366x768 at
  // 1.25 is 1092x614): that size, and the device pixels a full-screen window covers there.
  // Zero where the logical size is whole or not known.
  int logical_width = 0;
  int logical_height = 0;
  int cover_width = 0;
  int cover_height = 0;
};

// Where the window's pixels land on the display, as a backend that knows it reports it.
struct Shown {
  int width = 0;  // the device pixels the window covers
  int height = 0;
  DisplayMode display;  // the display's device pixels: the mode it runs in, turned
  bool scaled = false;  // the window's pixels are resampled onto those device pixels
  // False while the display system is still settling a change (the window not yet resized to
  // the display's new size): what it shows then passes.
  bool settled = true;
  // How a scaled desktop maps the window, for the warning: its logical size and scale (0 where
  // the desktop is not scaled).
  int logical_width = 0;
  int logical_height = 0;
  double scale = 0;
  // Other displays the window shows on too, at another scale, where its pixels are scaled.
  std::vector<DisplayInfo> also_on;
};

// The id of each program's desktop entry (docs/<id>.desktop), which a desktop matches the
// running window by: Wayland's app_id and X11's WM_CLASS.
inline std::string desktop_id(const std::string& program) { return "org.ostiv." + program; }

// Resize: the window changed size (the viewport of a browser, a window manager's doing).
// DisplayChanged: the covered display runs in a new mode, refresh rate, scale or orientation,
// told once per change with `display` as it is now; the backend has set about covering it again,
// and width() and height() give the window's size once it does (a Resize follows if it comes
// later).
// DisplayLost: the covered display went away (unplugged, switched off); `display` as it was.
// ConnectionLost: the display system itself is gone (its server or compositor ended or broke the
// connection); `message` says so in the backend's words. Unlike Close, the run has failed.
// FullScreenRefused, FullScreenLost, FullScreenBack: the window does not cover `display` from the
// start (a compositor rule), no longer does (another client or the window manager took full
// screen away), or covers it again; `width` and `height` are the device pixels it covers now.
struct Event {
  enum class Kind {
    KeyDown,
    MouseMove,
    Close,
    Resize,
    DisplayChanged,
    DisplayLost,
    ConnectionLost,
    FullScreenRefused,
    FullScreenLost,
    FullScreenBack
  };
  Kind kind = Kind::KeyDown;
  int key = 0;  // Windows virtual-key code
  bool shift = false;
  bool ctrl = false;
  float x = 0;  // for MouseMove: the pixel under the pointer or a touchscreen's first finger,
                // whole (see pixel_under)
  float y = 0;
  int width = 0;  // pixels, for Resize and the full-screen kinds
  int height = 0;
  DisplayInfo display{};  // for DisplayChanged, DisplayLost and the full-screen kinds
  std::string message{};  // for ConnectionLost
};

// What the display said about a frame shown earlier, the `frame`-th present that returned true
// (from 0): when it reached the screen and the refresh period then, or that it never did.
struct Presentation {
  std::uint64_t frame = 0;
  bool shown = false;
  Time at{0};
  Time refresh{0};  // 0 when the display has no fixed rate
};

// Raised when a backend cannot start (no display, no window); its text is for the user.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by a backend asked to cover a display it does not have: a mistake on the command line
// rather than a missing display, which the backend alone can tell, as it counts the displays.
class NoSuchDisplay : public PlatformError {
 public:
  NoSuchDisplay(int asked, int found)
      : PlatformError("display " + std::to_string(asked) + " does not exist (" +
                      std::to_string(found) + " found)"),
        asked(asked),
        found(found) {}
  int asked;
  int found;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Size of the window in device pixels; it covers the whole display.
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual double refresh_hz() const = 0;
  // The display's native mode, the one its panel shows pixel for pixel. A window smaller than it,
  // or drawn in scaled pixels, does not put each frame pixel on one device pixel.
  virtual DisplayMode native_mode() const = 0;
  // Where the window's pixels land, where the backend knows better than its size against the
  // native mode (a compositor's scaling); nothing where it does not.
  virtual std::optional<Shown> shown() const { return std::nullopt; }
  // True when the backend asked for presents that wait for the display's next refresh and was
  // told it has them. The runtime trusts it only once it has timed presents that do wait.
  virtual bool paces_presents() const = 0;

  virtual Time now() const = 0;
  // Takes the next pending event, if any; never waits.
  virtual bool poll(Event& out) = 0;
  // Waits until an event is pending or `until` has come. Without `until` it waits for an event;
  // it returns false only when no event can ever come (a headless run whose script is done).
  virtual bool wait(std::optional<Time> until) = 0;
  virtual void sleep_until(Time t) = 0;
  // Makes the wait() now running, or else the next one, return soon. The one call that may come
  // from another thread: a control channel's reader calls it when a line has come.
  virtual void wake() = 0;

  // Shows the frame; `changed` lists what differs from the last frame shown. Returns false when
  // the frame could not be shown (a texture or an upload failed); the next present then
  // uploads the whole frame.
  virtual bool present(const Frame& frame, const std::vector<Rect>& changed) = 0;
  // When the frame the last present showed reached the display, on the time line of now(), where
  // the backend learns it from the display itself (a page flip's completion time); the runtime
  // times shown frames by it.
  virtual std::optional<Time> shown_at() const { return std::nullopt; }
  // Takes the next report on a frame shown earlier, where the display gives them (Wayland's
  // presentation feedback); never waits. Without such reports the runtime times presents itself.
  virtual bool take_presentation(Presentation&) { return false; }
  // Waits a little for the reports on frames already shown, before the timing is read.
  virtual void settle_presentations() {}
  // False while the display system keeps the window from being full screen on its display (a
  // compositor rule, another full-screen client); true where the backend cannot tell.
  virtual bool full_screen() const { return true; }
  virtual void set_cursor(Cursor cursor) = 0;
  virtual void set_title(const std::string& title) = 0;
  // True while the system has accepted the backend's request that the display is not blanked,
  // dimmed or locked for as long as the program runs (an idle inhibitor that exists, a screensaver
  // suspended, an execution state set); false where the system offers no way or refused it.
  virtual bool keeps_awake() const { return false; }
  // How frames are drawn where a backend has several ways ("opengl", "software"), for the frame
  // report; empty where it has one.
  virtual std::string renderer() const { return {}; }
};

}  // namespace runtime
