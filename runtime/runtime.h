// The form runtime's event loop: dispatch, timers at frame resolution, paced frames, DoEvents
// and End.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/text.h"
#include "runtime/compositor.h"
#include "runtime/control.h"
#include "runtime/form.h"
#include "runtime/frame_pacer.h"
#include "runtime/platform/platform.h"

namespace runtime {

// True in a build with AddressSanitizer, whose frames take more stack: GCC says so with a macro,
// clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Thrown by End and caught by the loop, so every handler's destructors run on the way out. It is
// deliberately not a std::exception: code that skips its own failures must never swallow it.
struct EndProgram {};

// The display's size in twips.
struct ScreenObject {
  float Width = 0;
  float Height = 0;
};

// What a program gives the runtime: its form and its event handlers.
class FormProgram {
 public:
  virtual ~FormProgram() = default;
  virtual Form& form() = 0;
  virtual void Form_Load() = 0;
  virtual void Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) = 0;
  virtual void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
  }
};

class Runtime {
 public:
  // `decimal_separator` is the user's, for the numbers programs print; "." where none is given,
  // so test runs draw the same pixels on every machine.
  Runtime(Platform& platform, TextService& text, std::string decimal_separator = ".");
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  ScreenObject Screen;

  // Handles every pending event (handlers may nest), runs due timers and shows one frame.
  void DoEvents();
  // How deep DoEvents may nest. A key that arrives while this many DoEvents calls are running is
  // dropped, except Esc, so a held key cannot nest animations without bound; ordinary use nests
  // a few levels.
  static constexpr int kMaxNesting = 4096;
  // The stack one nesting level may take, with room to spare: measured at about 500 bytes in an
  // optimised build and 1.8 KB with AddressSanitizer.
  static constexpr std::size_t kStackPerNesting = kAddressSanitizer ? 16 * 1024 : 4 * 1024;
  // The levels `stack_left` bytes of stack hold, at most kMaxNesting; kMaxNesting when the stack
  // is not known.
  static int nesting_limit(std::optional<std::size_t> stack_left);
  // Bounds the nesting below kMaxNesting, for a program whose stack holds fewer levels.
  void limit_nesting(int levels) { max_nesting_ = std::clamp(levels, 1, kMaxNesting); }
  int max_nesting() const { return max_nesting_; }
  int nesting() const { return nesting_; }
  // Ends the program from any depth.
  [[noreturn]] void End();

  // Form_Load, the first frame, then events until End or a close request; returns the exit status.
  int run(FormProgram& program);

  // Step by step, for tests and snapshots.
  enum class Step { Presented, Waited, Idle, Ended };
  void start(FormProgram& program);
  Step step();
  bool ended() const { return ended_; }

  // The last frame shown, or after the end the form as the program left it. It shows the drawing
  // from the form's own pixels, so it is only read between steps, not while handlers run.
  const Frame& frame() const { return frame_; }

  // The frames shown so far and how they were timed: by the display's own reports where the
  // backend gives them (presentation feedback), else by the times its presents returned.
  FrameReport frame_report() const;
  // True while presents are trusted to wait for the display, so the frame clock stands aside.
  bool display_paces() const { return pacer_.display_paces(); }
  // Told once, the first time the backend fails to show a frame.
  std::function<void(const std::string&)> on_warning;
  // Told once for each change of the covered display, of whether the window covers it, and when
  // it or the connection to the display system goes away, in one line.
  std::function<void(const std::string&)> on_display;
  // Called once the runtime has followed a change of the window's size or of its display, so
  // that what the display shows can be checked anew.
  std::function<void()> on_screen_changed;
  // 0, or 1 once the covered display or the connection to the display system went away.
  int status() const { return status_; }
  Platform& platform() { return platform_; }
  TextService& text() { return text_; }
  const std::string& decimal_separator() const { return decimal_separator_; }
  Time frame_period() const { return pacer_.period(); }
  // The rate the frame clock runs at: the display's, or kDefaultHz where it reports none.
  double paced_hz() const { return pacer_.paced_hz(); }

  // A control channel served by the loop (none: the keyboard alone). Not owned.
  void set_control(ControlHooks* control) { control_ = control; }
  // Handles a key press as one from the keyboard is, nesting limit included; for control
  // channels, between frames.
  void press_key(int vk);
  // The last frame presented and when it was shown.
  const PresentedFrame& last_presented() const { return pacer_.last_presented(); }
  // True once the display has sent reports on the frames it showed (Wayland's presentation
  // feedback); then reported_shown() tells when the `number`-th frame presented, or a later one
  // that shows it, reached the screen, once its report has come.
  bool reports_presentations() const { return pacer_.reports_presentations(); }
  std::optional<Time> reported_shown(long number) const { return pacer_.reported_shown(number); }

 private:
  struct TimerState {
    Timer* timer = nullptr;
    bool armed = false;
    bool running = false;
    Time due{0};
  };
  void pump_events();
  void dispatch(const Event& e);
  void service_timers();
  std::optional<Time> next_timer_time() const;
  void show_frame();
  void present(const std::vector<Rect>& changed);
  void sync_screen();
  void display_changed(const DisplayInfo& d);
  void apply_cursor();
  void finish();
  // The warning for the first frame that could not be shown, once, unless the run ended for
  // a reason that explains it.
  void tell_not_shown();
  // Takes the display's reports on frames shown so far into the display's timing.
  void collect_presentations();
  void frame_done();

  Platform& platform_;
  TextService& text_;
  std::string decimal_separator_;
  FormProgram* program_ = nullptr;
  Compositor compositor_;
  Frame frame_;
  std::vector<TimerState> timers_;
  FramePacer pacer_;
  std::optional<int> applied_pointer_;
  bool ended_ = false;
  int status_ = 0;
  bool ticked_ = false;  // a timer ran since the last frame: the next one is an animation's
  bool warned_not_shown_ = false;
  bool not_shown_untold_ = false;
  int nesting_ = 0;  // DoEvents calls running
  int max_nesting_ = kMaxNesting;
  ControlHooks* control_ = nullptr;
};

}  // namespace runtime
