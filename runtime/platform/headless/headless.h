// The headless backend: a screen of any size in memory, a virtual clock and a script of timed
// events, for tests and snapshots. Runs with no display and takes no wall-clock time.
//
// What it does:
// - a display of any size and refresh rate, with a native mode that may differ from it, and
//   window size changes, display mode changes and the display's loss at scripted times;
// - a virtual clock that waiting and sleeping move forward at once, so a 25-second ramp runs in
//   milliseconds, and events (keys, mouse moves, closes, size changes) that become pending when
//   the clock reaches their time;
// - takes every presented frame, the same frame the other backends put on a screen: counts it,
//   keeps its changed rectangles and hands it to on_present; keeps the cursor and title as set.
// What it does not:
// - show anything, or pace presents: the runtime's frame clock paces, on the virtual clock;
// - draw text: a test or snapshot gives the runtime a text service of its own.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "runtime/platform/platform.h"

namespace runtime {

class HeadlessPlatform final : public Platform {
 public:
  HeadlessPlatform(int width, int height, double refresh_hz = 60.0)
      : width_(width), height_(height), hz_(refresh_hz), native_{width, height, refresh_hz} {}

  int width() const override { return width_; }
  int height() const override { return height_; }
  double refresh_hz() const override { return hz_; }
  DisplayMode native_mode() const override { return native_; }
  bool paces_presents() const override { return vsync_ != Vsync::None; }
  Time now() const override { return now_; }
  bool poll(Event& out) override;
  bool wait(std::optional<Time> until) override;
  void sleep_until(Time t) override;
  // Nothing waits for real here: the clock is virtual and the caller feeds every input.
  void wake() override {}
  bool present(const Frame& frame, const std::vector<Rect>& changed) override;
  void set_cursor(Cursor cursor) override { cursor_ = cursor; }
  void set_title(const std::string& title) override { title_ = title; }

  // The script: events become pending when the virtual clock reaches their time.
  void push(const Event& e, std::optional<Time> at = std::nullopt);
  void push_key(int vk, std::optional<Time> at = std::nullopt);
  void push_mouse(float x, float y, std::optional<Time> at = std::nullopt);
  bool script_empty() const { return script_.empty(); }
  // The display's native mode; at first the size the screen was made with.
  void set_native_mode(const DisplayMode& mode) { native_ = mode; }
  // Changes the window's size, as a window manager would.
  void resize(int width, int height, std::optional<Time> at = std::nullopt);
  // The display switches to `mode` (device pixels; a refresh rate of 0 for none known) at
  // `scale`, as a monitor switching modes does; the window covers it again at once. Then the
  // display is unplugged.
  void change_display(const DisplayMode& mode, double scale = 1,
                      std::optional<Time> at = std::nullopt, Orientation orientation = {});
  void lose_display(std::optional<Time> at = std::nullopt);
  // The name the display reports in its changes.
  std::string display_name = "HEADLESS-1";

  // How presents behave. None: they claim nothing and return at once. Claimed: they claim to
  // wait for the display but return at once, as some drivers and emulations do. Waits: from
  // present number `from` on, each waits for the next refresh, at a third of a period past each
  // period (the display's phase is not the program's).
  // With `wait_period`, Waits waits for ticks of that period instead of the display's refreshes,
  // as an emulation sleeping whole milliseconds does, or a driver still on an old rate.
  enum class Vsync { None, Claimed, Waits };
  void set_vsync(Vsync mode, long from = 0, Time wait_period = Time(0)) {
    vsync_ = mode;
    waits_from_ = from;
    wait_period_ = wait_period;
  }
  // A time waiting never goes past (sleeping, which paces a frame that is shown, still may), so
  // a script can stop the program's idle time at a moment of its own; nullopt for none.
  void set_wait_limit(std::optional<Time> limit) { wait_limit_ = limit; }
  // Presents numbered in [from, to) fail, as a lost texture would.
  void fail_presents(long from, long to) {
    fail_from_ = from;
    fail_to_ = to;
  }

  Time frame_period() const;
  long frames_presented() const { return frames_; }  // shown ones
  Cursor cursor() const { return cursor_; }
  const std::string& title() const { return title_; }
  const std::vector<Rect>& last_changed() const { return last_changed_; }
  // Called with every presented frame, inside the present, as a user would see it.
  std::function<void(const Frame&, long index)> on_present;

 private:
  struct Scripted {
    Time at;
    Event event;
  };
  int width_;
  int height_;
  double hz_;
  DisplayMode native_;
  Time now_{0};
  long frames_ = 0;
  long presents_ = 0;  // shown or not
  Vsync vsync_ = Vsync::None;
  long waits_from_ = 0;
  Time wait_period_{0};
  long fail_from_ = 0;
  long fail_to_ = 0;
  Cursor cursor_ = Cursor::Arrow;
  std::optional<Time> wait_limit_;
  std::string title_;
  std::deque<Scripted> script_;  // ordered by time, ties in push order
  std::vector<Rect> last_changed_;
};

}  // namespace runtime
