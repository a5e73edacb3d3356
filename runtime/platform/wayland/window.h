// The window: a full-screen xdg-shell surface on one output whose buffer has the output's device
// size, the scale and size bookkeeping that makes it so, and the presentation of frames.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/platform/wayland/buffers.h"
#include "runtime/platform/wayland/connection.h"

namespace runtime::wayland {

// What sizes a configure leads to.
struct Sizing {
  int logical_width = 0;  // what the compositor gave, in surface coordinates
  int logical_height = 0;
  int buffer_width = 0;  // the frame's size, in device pixels where the compositor allows it
  int buffer_height = 0;
  int buffer_scale = 1;   // 1 with a viewport
  bool viewport = false;  // the buffer is shown through a viewport at the logical size
  int shown_width = 0;    // the device pixels the compositor will cover
  int shown_height = 0;
  double scale = 1;  // device pixels per logical pixel the compositor draws the window with
};

// The sizes for a logical size on an output (null when unknown) at a fractional scale from the
// compositor (0 when it gave none), with or without a viewporter.
Sizing size_window(int logical_width, int logical_height, const Output* output,
                   double fractional_scale, bool have_viewporter);

// The side of a buffer that a stretch by the largest power of two (at most 2^15, within 16.16
// fixed point) makes `device` pixels long: 15 for 1920 or 7680, 135 for 1080 or 4320.
int stretched_side(int device);

class Window {
 public:
  using Emit = std::function<void(const Event&)>;
  // Maps the window full screen on `output` (null: where the compositor likes) and waits for
  // its first configure; throws PlatformError when the compositor does not show it.
  // Presentation times are counted from `clock_start_ns` on the compositor's presentation clock.
  // `app_id` names the program's desktop entry.
  Window(Connection& connection, wl_output* output, Emit emit, std::int64_t clock_start_ns,
         const std::string& app_id);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  wl_surface* surface() const { return surface_.get(); }
  const Sizing& sizing() const { return sizing_; }
  // The output whose scale the window takes: the one it was put full screen on while it shows
  // there, else the first it entered.
  const Output* output() const;
  // The other outputs it shows on (mirrored or overlapping), in the order it entered them.
  std::vector<const Output*> also_on() const;
  // Frame pixels per surface coordinate, where the compositor puts the pointer.
  double scale_x() const;
  double scale_y() const;

  void set_title(const std::string& title) {
    xdg_toplevel_set_title(toplevel_.get(), title.c_str());
  }
  bool frame_pending() const { return frame_pending_; }
  // Sizes the window anew for what its output says now, as a configure does.
  void refit() {
    if (configured_) configured();
  }
  // False once the compositor has said the window is not full screen, until it is again.
  bool full_screen() const { return coverage_ != Coverage::Uncovered; }
  // Learns what changed since the frame before and, when a buffer is free at once, writes the
  // frame into it: called before the wait for the compositor's frame callback, so that a large
  // frame (133 MB at 7680x4320) is copied while the one before is still on the screen.
  void write_ahead(const Frame& frame, const std::vector<Rect>& changed);
  // Shows the frame given to write_ahead(); false when no buffer could be had.
  bool present(const Frame& frame, const std::vector<Rect>& changed, std::uint64_t index);
  // Presentation reports that came in, oldest first.
  std::deque<Presentation>& reports() { return reports_; }
  std::size_t feedback_pending() const { return feedback_.size(); }
  BufferPool& pool() { return pool_; }
  // Whether frames of one colour go as a small buffer the viewport stretches, where the window
  // has a viewport; off at first.
  void stretch_colour(bool on) { stretch_colour_ = on; }
  bool stretches_colour() const { return stretch_colour_ && viewport_ != nullptr; }
  // Frames shown, and of them those of one colour shown as a small buffer the viewport
  // stretches.
  std::uint64_t frames_shown() const { return frames_shown_; }
  std::uint64_t colour_frames() const { return colour_frames_; }
  // Called by the platform while a buffer is awaited.
  std::function<bool()> wait_for_compositor;

 private:
  struct Feedback {
    Window* window;
    std::uint64_t index;
    Owned<struct wp_presentation_feedback> proxy;
  };
  void configured();
  void apply_sizing();
  void shown_on_changed(const std::vector<const Output*>& also_before);
  // Tells whether the window covers its output when that changes, once the compositor has
  // decided: a configure after the window first showed, or one before it with a size or states.
  void judge_coverage();
  void feedback_done(Feedback* f, const Presentation& p);
  // A buffer of this size from `pool` that the compositor does not hold, waiting a while for
  // one; null when none comes back.
  Buffer* free_buffer(BufferPool& pool, int width, int height);

  static const xdg_surface_listener xdg_surface_listener_;
  static const xdg_toplevel_listener toplevel_listener_;
  static const wl_surface_listener surface_listener_;
  static const wp_fractional_scale_v1_listener fractional_listener_;
  static const wl_callback_listener frame_listener_;
  static const wp_presentation_feedback_listener feedback_listener_;

  Connection& connection_;
  wl_output* target_;
  Emit emit_;
  BufferPool pool_;
  BufferPool colour_pool_;  // small buffers for frames of one colour, stretched
  Owned<wl_surface> surface_;
  Owned<wp_viewport> viewport_;
  Owned<wp_fractional_scale_v1> fractional_;
  Owned<xdg_surface> xdg_surface_;
  Owned<xdg_toplevel> toplevel_;
  Owned<wl_callback> frame_callback_;
  std::vector<std::unique_ptr<Feedback>> feedback_;
  std::deque<Presentation> reports_;
  std::vector<wl_output*> entered_;
  double fractional_scale_ = 0;
  int pending_width_ = 0;
  int pending_height_ = 0;
  bool pending_fullscreen_ = false;
  bool pending_decided_ = false;  // the last configure had a size or states, or came after mapped_
  bool mapped_ = false;           // a buffer was committed: the compositor has shown the window
  enum class Coverage { Unknown, Covered, Uncovered };
  Coverage coverage_ = Coverage::Unknown;
  bool configured_ = false;
  bool frame_pending_ = false;
  bool full_damage_ = true;
  bool stretch_colour_ = false;
  bool stretched_shown_ = false;  // the buffer attached last is a stretched one
  Buffer* written_ = nullptr;     // holds the frame write_ahead() wrote, until present()
  std::uint64_t frames_shown_ = 0;
  std::uint64_t colour_frames_ = 0;
  Sizing sizing_;
  std::int64_t clock_start_ns_ = 0;
};

}  // namespace runtime::wayland
