// The Wayland platform: the connection, the window, the seats' input and the event loop that
// waits on the compositor, key repeat and the ending signals at once.
#include "runtime/platform/wayland/wayland.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>

#include "runtime/platform/wayland/connection.h"
#include "runtime/platform/wayland/idle_inhibit.h"
#include "runtime/platform/wayland/input.h"
#include "runtime/platform/wayland/window.h"
#include "runtime/system/clock.h"
#include "runtime/system/ending_signals.h"
#include "runtime/system/wakeup_fd.h"

namespace runtime {
namespace {

using namespace wayland;

// A hidden window gets no frame callbacks; a present waits at most this long for one.
constexpr Time kFrameWait = std::chrono::milliseconds(100);

std::int64_t clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// An output as a listing, a change or a loss tells it.
DisplayInfo info_of(const Output& o, int index) {
  DisplayInfo d;
  d.index = index;
  d.name = o.label();
  d.description = o.description;
  d.native = o.native_mode();
  d.desktop = o.shown_mode();
  d.scale = o.effective_scale();
  const auto whole = [&](int logical, int mode) {
    return std::abs(logical * d.scale - mode) < 1e-6;
  };
  if (o.logical_width > 0 && o.logical_height > 0 &&
      (!whole(o.logical_width, d.desktop.width) || !whole(o.logical_height, d.desktop.height))) {
    d.logical_width = o.logical_width;
    d.logical_height = o.logical_height;
    const DisplayMode cover = o.fullscreen_cover();
    d.cover_width = cover.width;
    d.cover_height = cover.height;
  }
  return d;
}

int index_of(const Connection& connection, const Output* output) {
  const auto& outputs = connection.outputs();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].get() == output) return static_cast<int>(i);
  }
  return -1;
}

// What broke: the compositor gone (ended, killed), or its answer to a request it took as a
// protocol error, which names the interface for a bug report.
std::string connection_lost_message(wl_display* display) {
  if (wl_display_get_error(display) == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    return std::string("the Wayland compositor ended the connection on a protocol error (") +
           (interface != nullptr ? interface->name : "unknown") + " error " + std::to_string(code) +
           "); the test ends";
  }
  return "lost the connection to the Wayland compositor (it ended or was killed); the test ends";
}

// Whether frames of one colour go as a small buffer the compositor stretches. Stretching saves
// the compositor the upload of a whole buffer to the GPU for each frame, where it renders on one
// (it takes dma-bufs); a software renderer (pixman) reads a whole buffer where it lies, or scans
// it out as it is (sway's headless outputs), and stretches slower than it copies, so there a
// whole buffer keeps the pace better. OSTIV_WAYLAND_STRETCH=always or never decides instead
// (tests, benchmarks, a compositor known better).
enum class Stretch { ByCompositor, Always, Never };

Stretch stretch_asked(const std::function<void(const std::string&)>& warn) {
  const char* value = std::getenv("OSTIV_WAYLAND_STRETCH");
  if (value == nullptr || *value == 0) return Stretch::ByCompositor;
  const std::string_view v = value;
  if (v == "always") return Stretch::Always;
  if (v == "never") return Stretch::Never;
  if (warn) warn("OSTIV_WAYLAND_STRETCH is neither always nor never: ignored");
  return Stretch::ByCompositor;
}

wl_output* output_at(const Connection& connection, int index) {
  const auto& outputs = connection.outputs();
  if (index < 0 || index >= static_cast<int>(outputs.size())) {
    throw NoSuchDisplay(index, static_cast<int>(outputs.size()));
  }
  return outputs[static_cast<std::size_t>(index)]->proxy.get();
}

class WaylandPlatform final : public Platform {
 public:
  explicit WaylandPlatform(const WaylandOptions& options)
      : warn_(options.warn),
        clock_start_ns_(clock_ns(connection_.presentation_clock())),
        window_(
            connection_, output_at(connection_, options.display),
            [this](const Event& e) { from_window(e); }, clock_start_ns_,
            desktop_id(options.program)),
        awake_(connection_, window_.surface()),
        covered_(output_at(connection_, options.display)) {
    window_.wait_for_compositor = [this] { return pump(now() + kFrameWait); };
    if (!awake_.active() && warn_) {
      warn_(
          "the compositor cannot be asked to keep the display awake (no "
          "zwp_idle_inhibit_manager_v1): it may blank or lock it during the test");
    }
    for (const auto& seat : connection_.seats()) {
      inputs_.push_back(std::make_unique<Input>(
          connection_, *seat, window_.surface(), [this](const Event& e) { queue_.push_back(e); },
          [this] { return now(); }));
    }
    rescale();
    stretch_ = stretch_asked(warn_);
    window_.stretch_colour(stretch_ == Stretch::Always ||
                           (stretch_ == Stretch::ByCompositor && connection_.offers_dmabuf()));
    if (const Output* o = window_.output()) {
      hz_ = o->current.refresh_hz > 1.0 ? o->current.refresh_hz : 0;
      native_ = o->native_mode();
    }
    if (const Output* o = connection_.output_of(covered_)) {
      told_ = info_of(*o, options.display);
      told_generation_ = o->generation;
    }
    // Without a viewport the buffer may differ from the device pixels it covers; then its size
    // is not the output's native mode, and the start-up scale check names both.
    signals_.keep_blocked();
  }

  int width() const override { return window_.sizing().buffer_width; }
  int height() const override { return window_.sizing().buffer_height; }
  double refresh_hz() const override { return hz_; }
  DisplayMode native_mode() const override { return native_; }

  std::optional<Shown> shown() const override {
    const Sizing& s = window_.sizing();
    const Output* o = window_.output();
    Shown out;
    out.width = s.shown_width;
    out.height = s.shown_height;
    out.display = o != nullptr ? o->shown_mode() : DisplayMode{s.shown_width, s.shown_height, 0};
    out.scaled = s.buffer_width != s.shown_width || s.buffer_height != s.shown_height;
    // Full screen, the window's logical size is the output's: until the compositor has sized it
    // so after a change, what it covers says nothing yet.
    out.settled = o == nullptr || o->logical_width <= 0 ||
                  (o->logical_width == s.logical_width && o->logical_height == s.logical_height);
    out.logical_width = s.logical_width;
    out.logical_height = s.logical_height;
    out.scale = s.scale;
    for (const Output* other : window_.also_on()) {
      if (std::abs(other->effective_scale() - s.scale) < 1e-6) continue;
      out.also_on.push_back(info_of(*other, index_of(connection_, other)));
    }
    return out;
  }
  // Each present waits for the compositor's frame callback on the one before.
  bool paces_presents() const override { return true; }

  Time now() const override { return clock_.now(); }

  bool poll(Event& out) override {
    if (queue_.empty()) pump(now());
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    if (out.kind == Event::Kind::Resize) rescale();
    return true;
  }

  bool wait(std::optional<Time> until) override {
    woken_ = false;
    while (queue_.empty() && !woken_) {
      if (until && now() >= *until) return true;
      if (!pump(until)) return true;
    }
    return true;
  }

  void sleep_until(Time t) override { clock_.sleep_until(t); }
  void wake() override { wakeup_.wake(); }

  bool present(const Frame& frame, const std::vector<Rect>& changed) override {
    if (broken_) return false;
    window_.write_ahead(frame, changed);
    // Like a swap with vsync: the frame before must have been taken up by the compositor.
    const Time deadline = now() + kFrameWait;
    while (window_.frame_pending() && now() < deadline) {
      if (!pump(deadline)) return false;
    }
    if (!window_.present(frame, changed, presented_)) return false;
    ++presented_;
    return true;
  }

  bool take_presentation(Presentation& out) override {
    auto& reports = window_.reports();
    if (reports.empty()) return false;
    out = reports.front();
    reports.pop_front();
    return true;
  }

  void settle_presentations() override {
    const Time deadline = now() + std::chrono::milliseconds(200);
    while (window_.feedback_pending() > 0 && now() < deadline) {
      if (!pump(deadline)) return;
    }
  }

  bool full_screen() const override { return window_.full_screen(); }

  void set_cursor(Cursor cursor) override {
    for (const auto& input : inputs_) input->set_cursor(cursor);
    wl_display_flush(connection_.display());
  }

  void set_title(const std::string& title) override {
    window_.set_title(title);
    wl_display_flush(connection_.display());
  }

  bool keeps_awake() const override { return awake_.active() && !broken_; }

  // Which way frames went, and how many took the stretched one, for the frame report.
  std::string renderer() const override {
    if (window_.stretches_colour()) {
      return "shared memory; frames of one colour as a small buffer the compositor stretches "
             "(wp_viewporter): " +
             std::to_string(window_.colour_frames()) + " of " +
             std::to_string(window_.frames_shown()) + " frames";
    }
    const char* why = connection_.viewporter() == nullptr ? "the compositor offers no wp_viewporter"
                      : stretch_ == Stretch::Never        ? "OSTIV_WAYLAND_STRETCH=never"
                                                          : "the compositor renders without a GPU";
    return std::string("shared memory, every frame whole (") + why + ")";
  }

 private:
  // The sizes changed: pointer positions scale anew.
  // After each round with the compositor: a change of the covered output's mode, refresh rate,
  // transform or scale is told once, when the compositor has finished describing it; the output
  // gone (unplugged, disabled) is told once too, and the window is never moved to another.
  // A change is queued ahead of what this round brought (`round_start` events were queued
  // before it): the resize that follows from it comes after it.
  void watch_display(std::size_t round_start) {
    if (lost_) return;
    const Output* o = connection_.output_of(covered_);
    if (o == nullptr) {
      lost_ = true;
      Event e{Event::Kind::DisplayLost};
      e.display = told_;
      queue_.push_back(e);
      return;
    }
    if (o->generation == told_generation_) return;
    told_generation_ = o->generation;
    // Sized anew for the output as it is now, in case no configure follows (a new scale at the
    // same logical size).
    window_.refit();
    const DisplayInfo now_info = info_of(*o, told_.index);
    const bool same = now_info.desktop.width == told_.desktop.width &&
                      now_info.desktop.height == told_.desktop.height &&
                      now_info.desktop.refresh_hz == told_.desktop.refresh_hz &&
                      now_info.scale == told_.scale;
    told_ = now_info;
    if (same) return;
    hz_ = o->current.refresh_hz > 1.0 ? o->current.refresh_hz : 0;
    native_ = o->native_mode();
    Event e{Event::Kind::DisplayChanged};
    e.display = told_;
    queue_.insert(queue_.begin() + static_cast<long>(std::min(round_start, queue_.size())), e);
  }

  // The window's news about covering the output names the output as last told.
  void from_window(Event e) {
    if (e.kind == Event::Kind::FullScreenRefused || e.kind == Event::Kind::FullScreenLost ||
        e.kind == Event::Kind::FullScreenBack) {
      e.display = told_;
    }
    queue_.push_back(std::move(e));
  }

  void rescale() {
    for (const auto& input : inputs_) input->set_scale(window_.scale_x(), window_.scale_y());
  }

  // One round of the loop: sends what is queued, waits (until `until`, or not at all when it
  // has passed) for the compositor, a signal or a key repeat, and dispatches what came. False
  // once the connection is gone, after queueing a close request.
  bool pump(std::optional<Time> until) {
    if (broken_) return false;
    const std::size_t round_start = queue_.size();
    wl_display* d = connection_.display();
    if (signals_.take() && !closing_) close_request();
    while (wl_display_prepare_read(d) != 0) {
      if (wl_display_dispatch_pending(d) < 0) return lost();
    }
    // A flush the socket's buffer cannot take now waits for it to drain as well: the requests
    // left unsent may be what the compositor must answer before anything else comes.
    bool unsent = false;
    if (wl_display_flush(d) < 0) {
      if (errno != EAGAIN) {
        wl_display_cancel_read(d);
        return lost();
      }
      unsent = true;
    }
    std::optional<Time> wake = until;
    for (const auto& input : inputs_) {
      if (const auto r = input->next_repeat(); r && (!wake || *r < *wake)) wake = r;
    }
    int timeout = wait_timeout_ms(wake, now());
    if (!queue_.empty()) timeout = 0;
    // The signals' descriptor may be missing (-1), which poll passes over.
    const short display_events = unsent ? POLLIN | POLLOUT : POLLIN;
    pollfd fds[3] = {{wl_display_get_fd(d), display_events, 0},
                     {wakeup_.fd(), POLLIN, 0},
                     {signals_.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeout);
    if (ready > 0 && (fds[1].revents & POLLIN) != 0 && wakeup_.take()) woken_ = true;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(d) < 0) return lost();
    } else {
      wl_display_cancel_read(d);
      if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP)) != 0) return lost();
    }
    if (wl_display_dispatch_pending(d) < 0) return lost();
    watch_display(round_start);
    if (signals_.take() && !closing_) close_request();
    for (const auto& input : inputs_) input->repeat(now());
    return true;
  }

  void close_request() {
    closing_ = true;
    queue_.push_back(Event{Event::Kind::Close});
  }

  // The connection is gone for good: told once, after whatever came before it (a close request
  // the compositor sent before it ended still ends the run as asked).
  bool lost() {
    if (broken_) return false;
    broken_ = true;
    Event e{Event::Kind::ConnectionLost};
    e.message = connection_lost_message(connection_.display());
    queue_.push_back(e);
    return false;
  }

  // Declared in order of need, so they are destroyed in reverse: the connection goes last.
  std::function<void(const std::string&)> warn_;
  SteadyClock clock_;
  Connection connection_;
  std::int64_t clock_start_ns_;
  EndingSignals signals_;
  std::deque<Event> queue_;
  Window window_;
  IdleInhibitor awake_;  // destroyed before the window's surface
  std::vector<std::unique_ptr<Input>> inputs_;
  wl_output* covered_;  // the output --display named, compared only: it may have gone
  DisplayInfo told_;    // the covered output as last told
  int told_generation_ = 0;
  bool lost_ = false;
  WakeupFd wakeup_;  // made readable by a control channel's reader
  bool woken_ = false;
  double hz_ = 0;  // 0: the output reports no rate (nested compositors)
  DisplayMode native_;
  std::uint64_t presented_ = 0;
  bool broken_ = false;
  bool closing_ = false;
  Stretch stretch_ = Stretch::ByCompositor;
};

}  // namespace

std::unique_ptr<Platform> open_wayland_platform(const WaylandOptions& options) {
  return std::make_unique<WaylandPlatform>(options);
}

std::vector<DisplayInfo> list_wayland_displays(const WaylandOptions&) {
  const Connection connection;
  std::vector<DisplayInfo> out;
  for (const auto& o : connection.outputs()) {
    out.push_back(info_of(*o, static_cast<int>(out.size())));
  }
  return out;
}

}  // namespace runtime
