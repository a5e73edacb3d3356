// The full-screen window, its sizes in device pixels and the presentation of frames into it.
#include "runtime/platform/wayland/window.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace runtime::wayland {
namespace {

Window& self(void* data) { return *static_cast<Window*>(data); }

int rounded(double v) { return static_cast<int>(std::lround(v)); }

// Rounds of the event loop (each up to a tenth of a second) a present waits for a free buffer.
constexpr int kBufferWaits = 10;

// Presentation reports waited for at most; two seconds of frames at 60 Hz.
constexpr std::size_t kMaxFeedback = 120;

}  // namespace

int stretched_side(int device) {
  int side = std::max(1, device);
  for (int factor = 1; side % 2 == 0 && factor < (1 << 15); factor *= 2) side /= 2;
  return side;
}

Sizing size_window(int logical_width, int logical_height, const Output* output,
                   double fractional_scale, bool have_viewporter) {
  Sizing s;
  const DisplayMode shown = output != nullptr ? output->shown_mode() : DisplayMode{};
  double scale = fractional_scale > 0 ? fractional_scale
                 : output != nullptr  ? output->effective_scale()
                                      : 1.0;
  if (scale <= 0) scale = 1.0;
  if (logical_width <= 0 || logical_height <= 0) {
    // The compositor leaves the size to the client: the whole output.
    if (output != nullptr && output->logical_width > 0 && output->logical_height > 0) {
      logical_width = output->logical_width;
      logical_height = output->logical_height;
    } else {
      logical_width = shown.width > 0 ? rounded(shown.width / scale) : 640;
      logical_height = shown.height > 0 ? rounded(shown.height / scale) : 480;
    }
  }
  s.logical_width = logical_width;
  s.logical_height = logical_height;
  s.scale = scale;
  // The compositor draws the surface on its logical size times the scale, edges rounded: a
  // buffer of just those device pixels is shown unscaled, also where the logical size is not
  // whole (1200x800 at 1.5 is 800x533, drawn on all 800 rows) or was cut short (1366x768 at 1.25
  // is 1092x614, drawn on 1365 columns: the last is out of the window's reach).
  const int device_width = device_pixels(logical_width, scale);
  const int device_height = device_pixels(logical_height, scale);
  if (have_viewporter) {
    s.viewport = true;
    s.buffer_width = device_width;
    s.buffer_height = device_height;
    s.shown_width = device_width;
    s.shown_height = device_height;
    return s;
  }
  // Without a viewport only a whole buffer scale is possible: at a fractional scale the
  // compositor scales the buffer to the device pixels it covers.
  s.buffer_scale = std::max(1, output != nullptr ? output->scale : 1);
  s.buffer_width = logical_width * s.buffer_scale;
  s.buffer_height = logical_height * s.buffer_scale;
  s.shown_width = device_width;
  s.shown_height = device_height;
  return s;
}

Window::Window(Connection& connection, wl_output* output, Emit emit, std::int64_t clock_start_ns,
               const std::string& app_id)
    : connection_(connection),
      target_(output),
      emit_(std::move(emit)),
      pool_(connection.shm()),
      colour_pool_(connection.shm(), true),
      clock_start_ns_(clock_start_ns) {
  surface_.reset(wl_compositor_create_surface(connection.compositor()));
  wl_surface_add_listener(surface_.get(), &surface_listener_, this);
  if (connection.viewporter() != nullptr) {
    viewport_.reset(wp_viewporter_get_viewport(connection.viewporter(), surface_.get()));
  }
  if (connection.fractional_scale() != nullptr) {
    fractional_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
        connection.fractional_scale(), surface_.get()));
    wp_fractional_scale_v1_add_listener(fractional_.get(), &fractional_listener_, this);
  }
  xdg_surface_.reset(xdg_wm_base_get_xdg_surface(connection.wm_base(), surface_.get()));
  xdg_surface_add_listener(xdg_surface_.get(), &xdg_surface_listener_, this);
  toplevel_.reset(xdg_surface_get_toplevel(xdg_surface_.get()));
  xdg_toplevel_add_listener(toplevel_.get(), &toplevel_listener_, this);
  xdg_toplevel_set_app_id(toplevel_.get(), app_id.c_str());
  xdg_toplevel_set_fullscreen(toplevel_.get(), output);
  wl_surface_commit(surface_.get());
  // The first configure says the size; the compositor must send it before the window shows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!configured_) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw PlatformError("the Wayland compositor did not show the window");
    }
    if (wl_display_roundtrip(connection.display()) < 0) {
      throw PlatformError("the Wayland compositor closed the connection");
    }
  }
}

Window::~Window() = default;

// Where outputs overlap (mirrored), the surface enters several: the scale stays the one of the
// output it was put full screen on, whichever it entered last; another only once that is gone.
const Output* Window::output() const {
  if (target_ != nullptr) {
    if (const Output* o = connection_.output_of(target_)) return o;
  }
  for (wl_output* entered : entered_) {
    if (const Output* o = connection_.output_of(entered)) return o;
  }
  return connection_.outputs().empty() ? nullptr : connection_.outputs().front().get();
}

std::vector<const Output*> Window::also_on() const {
  const Output* chosen = output();
  std::vector<const Output*> out;
  for (wl_output* entered : entered_) {
    const Output* o = connection_.output_of(entered);
    if (o != nullptr && o != chosen) out.push_back(o);
  }
  return out;
}

// Through a viewport the buffer's pixels are the device pixels, and a surface position lands on
// the device at the scale the compositor draws with; the buffer's size over the logical size
// differs from it where the logical size was rounded (800 rows over 533 at 1.5), which would
// skew the pointer by up to half a pixel. Without one, the buffer scale maps the surface onto
// the frame.
double Window::scale_x() const {
  if (!sizing_.viewport) return sizing_.buffer_scale;
  // On several outputs the preferred fractional scale may be another output's, as in configured().
  if (fractional_scale_ > 0 && also_on().empty()) return fractional_scale_;
  const Output* o = output();
  return o != nullptr && o->effective_scale() > 0 ? o->effective_scale() : 1.0;
}

double Window::scale_y() const { return scale_x(); }

void Window::configured() {
  const Sizing before = sizing_;
  // The preferred fractional scale of a surface on several outputs may be another output's: then
  // the scale of the output it is full screen on rules.
  const double fractional = also_on().empty() ? fractional_scale_ : 0;
  sizing_ =
      size_window(pending_width_, pending_height_, output(), fractional, viewport_ != nullptr);
  const bool first = !configured_;
  configured_ = true;
  if (first || before.buffer_width != sizing_.buffer_width ||
      before.buffer_height != sizing_.buffer_height ||
      before.logical_width != sizing_.logical_width ||
      before.logical_height != sizing_.logical_height) {
    apply_sizing();
    if (!first) {
      Event e{Event::Kind::Resize};
      e.width = sizing_.buffer_width;
      e.height = sizing_.buffer_height;
      emit_(e);
    }
  }
  judge_coverage();
}

// sway's first configure, before the window shows, says nothing (no size, no states): its rules
// run when the window first shows, and the configure after that says what they decided. Every
// configure after the window showed counts. The full-screen state decides, not the size: while
// an output changes mode sway sends a configure of a size between the two (512x384 on the way
// from 1200x800 at 2 to 1024x768 at 1.25) before the right one, and a full-screen window of
// another size than its output's is the scale check's to name, not this.
void Window::judge_coverage() {
  if (!mapped_ || !pending_decided_) return;
  const Coverage now = pending_fullscreen_ ? Coverage::Covered : Coverage::Uncovered;
  if (now == coverage_) return;
  const Coverage before = coverage_;
  coverage_ = now;
  if (now == Coverage::Covered && before == Coverage::Unknown) return;
  Event e{now == Coverage::Covered      ? Event::Kind::FullScreenBack
          : before == Coverage::Unknown ? Event::Kind::FullScreenRefused
                                        : Event::Kind::FullScreenLost};
  e.width = sizing_.shown_width;
  e.height = sizing_.shown_height;
  emit_(e);
}

// The outputs the window shows on changed: sized anew where that moves it to another output's
// scale; where it only comes to show on another output too (mirrored) or no longer does, told
// as a resize to the same size, so that the runtime checks what is shown again.
void Window::shown_on_changed(const std::vector<const Output*>& also_before) {
  if (!configured_) return;
  const Sizing before = sizing_;
  configured();
  const bool resized = before.buffer_width != sizing_.buffer_width ||
                       before.buffer_height != sizing_.buffer_height ||
                       before.logical_width != sizing_.logical_width ||
                       before.logical_height != sizing_.logical_height;
  if (!resized && also_on() != also_before) {
    Event e{Event::Kind::Resize};
    e.width = sizing_.buffer_width;
    e.height = sizing_.buffer_height;
    emit_(e);
  }
}

// Double-buffered: takes effect with the next commit, the one that brings a buffer of the size.
void Window::apply_sizing() {
  if (viewport_ != nullptr) {
    wp_viewport_set_destination(viewport_.get(), sizing_.logical_width, sizing_.logical_height);
  }
  wl_surface_set_buffer_scale(surface_.get(), sizing_.buffer_scale);
  full_damage_ = true;
  pool_.changed_all();
}

Buffer* Window::free_buffer(BufferPool& pool, int width, int height) {
  Buffer* buffer = pool.take(width, height);
  // Every buffer is still the compositor's: wait a while for one to come back.
  for (int round = 0; buffer == nullptr; ++round) {
    if (round == kBufferWaits || !wait_for_compositor || !wait_for_compositor()) return nullptr;
    buffer = pool.take(width, height);
  }
  return buffer;
}

// Where asked, a frame of one colour, through a viewport, goes as a small buffer of that colour
// that the viewport stretches over the window, by a power of two each way: its cost does not grow
// with the panel as a full-size buffer's does (133 MB at 7680x4320, filled and uploaded anew for
// each step of a ramp). The stretch is a power of two because a compositor's fixed-point transform
// renders that exactly (pixman's 16.16: one pixel stretched over 1200 columns covers only 1192 of
// them), and every device pixel then samples the one colour: the device pixels are the frame's at
// any scale. Any other frame goes whole, into buffers that keep learning what changed meanwhile.
void Window::write_ahead(const Frame& frame, const std::vector<Rect>& changed) {
  // A frame written ahead but never shown (the wait for the compositor failed).
  if (written_ != nullptr) written_->unattached();
  written_ = nullptr;
  pool_.changed(changed);
  if (stretch_colour_ && sizing_.viewport && frame.one_colour()) return;  // cheap when it comes
  // Only a buffer free now: waiting for one here would hold up the frame before.
  written_ = pool_.take(frame.width(), frame.height());
  if (written_ != nullptr) written_->write(frame);
}

bool Window::present(const Frame& frame, const std::vector<Rect>& changed, std::uint64_t index) {
  const bool stretched = stretch_colour_ && sizing_.viewport && frame.one_colour();
  Buffer* buffer = written_;
  written_ = nullptr;
  if (buffer != nullptr && stretched) {
    buffer->unattached();  // the viewport came while waiting: the small buffer goes instead
    buffer = nullptr;
  }
  if (buffer == nullptr) {
    buffer = stretched ? free_buffer(colour_pool_, stretched_side(sizing_.buffer_width),
                                     stretched_side(sizing_.buffer_height))
                       : free_buffer(pool_, frame.width(), frame.height());
    if (buffer == nullptr) {
      // A frame not shown leaves its changes undamaged, so the next one damages everything.
      full_damage_ = true;
      return false;
    }
    if (stretched) {
      buffer->fill(frame.background());
    } else {
      buffer->write(frame);
    }
  }
  // The surface's buffer changes size: all of it is new.
  if (stretched != stretched_shown_) full_damage_ = true;
  stretched_shown_ = stretched;
  ++frames_shown_;
  if (stretched) ++colour_frames_;
  wl_surface_attach(surface_.get(), buffer->proxy(), 0, 0);
  const bool by_buffer =
      wl_surface_get_version(surface_.get()) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
  if (full_damage_ || stretched || !by_buffer) {
    if (by_buffer) {
      wl_surface_damage_buffer(surface_.get(), 0, 0, INT32_MAX, INT32_MAX);
    } else {
      wl_surface_damage(surface_.get(), 0, 0, INT32_MAX, INT32_MAX);
    }
  } else {
    for (const Rect& r : changed) wl_surface_damage_buffer(surface_.get(), r.x, r.y, r.w, r.h);
  }
  full_damage_ = false;
  frame_callback_.reset(wl_surface_frame(surface_.get()));
  wl_callback_add_listener(frame_callback_.get(), &frame_listener_, this);
  frame_pending_ = true;
  if (connection_.presentation() != nullptr) {
    // A compositor that answers none (sway's headless outputs) must not make the list grow.
    if (feedback_.size() >= kMaxFeedback) feedback_.erase(feedback_.begin());
    auto f = std::make_unique<Feedback>();
    f->window = this;
    f->index = index;
    f->proxy.reset(wp_presentation_feedback(connection_.presentation(), surface_.get()));
    wp_presentation_feedback_add_listener(f->proxy.get(), &feedback_listener_, f.get());
    feedback_.push_back(std::move(f));
  }
  wl_surface_commit(surface_.get());
  wl_display_flush(connection_.display());
  if (!mapped_) {
    mapped_ = true;
    judge_coverage();
  }
  return true;
}

void Window::feedback_done(Feedback* f, const Presentation& p) {
  reports_.push_back(p);
  std::erase_if(feedback_, [f](const auto& g) { return g.get() == f; });
}

const xdg_surface_listener Window::xdg_surface_listener_ = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
      xdg_surface_ack_configure(surface, serial);
      self(data).configured();
    },
};

const xdg_toplevel_listener Window::toplevel_listener_ = {
    // configure: a size of 0 leaves it to the client
    [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
      Window& w = self(data);
      w.pending_width_ = width;
      w.pending_height_ = height;
      w.pending_fullscreen_ = false;
      const auto* state = static_cast<const std::uint32_t*>(states->data);
      const std::size_t count = states->size / sizeof(std::uint32_t);
      for (std::size_t i = 0; i < count; ++i) {
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) w.pending_fullscreen_ = true;
      }
      w.pending_decided_ = (width > 0 && height > 0) || count > 0 || w.mapped_;
    },
    // close
    [](void* data, xdg_toplevel*) { self(data).emit_(Event{Event::Kind::Close}); },
    // configure_bounds, wm_capabilities (later versions)
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

// The outputs the window is on: the one it is full screen on decides the scale where no
// fractional scale comes, the others are told.
const wl_surface_listener Window::surface_listener_ = {
    [](void* data, wl_surface*, wl_output* output) {
      Window& w = self(data);
      if (std::find(w.entered_.begin(), w.entered_.end(), output) != w.entered_.end()) return;
      const auto also_before = w.also_on();
      w.entered_.push_back(output);
      w.shown_on_changed(also_before);
    },
    [](void* data, wl_surface*, wl_output* output) {
      Window& w = self(data);
      const auto also_before = w.also_on();
      std::erase(w.entered_, output);
      w.shown_on_changed(also_before);
    },
};

const wp_fractional_scale_v1_listener Window::fractional_listener_ = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale_120) {
      Window& w = self(data);
      w.fractional_scale_ = scale_120 / 120.0;
      if (w.configured_) w.configured();
    },
};

const wl_callback_listener Window::frame_listener_ = {
    [](void* data, wl_callback*, std::uint32_t) {
      Window& w = self(data);
      w.frame_pending_ = false;
      w.frame_callback_.reset();
    },
};

const wp_presentation_feedback_listener Window::feedback_listener_ = {
    // sync_output
    [](void*, struct wp_presentation_feedback*, wl_output*) {},
    // presented
    [](void* data, struct wp_presentation_feedback*, std::uint32_t sec_hi, std::uint32_t sec_lo,
       std::uint32_t nsec, std::uint32_t refresh_ns, std::uint32_t, std::uint32_t, std::uint32_t) {
      auto* f = static_cast<Feedback*>(data);
      const std::int64_t sec = (static_cast<std::int64_t>(sec_hi) << 32) | sec_lo;
      Presentation p;
      p.frame = f->index;
      p.shown = true;
      p.at = Time(sec * 1'000'000'000 + nsec - f->window->clock_start_ns_);
      p.refresh = Time(refresh_ns);
      f->window->feedback_done(f, p);
    },
    // discarded: the compositor replaced the frame before it reached the screen
    [](void* data, struct wp_presentation_feedback*) {
      auto* f = static_cast<Feedback*>(data);
      Presentation p;
      p.frame = f->index;
      p.shown = false;
      f->window->feedback_done(f, p);
    },
};

}  // namespace runtime::wayland
