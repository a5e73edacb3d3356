// The connection to a Wayland compositor: the globals the backend binds and what the compositor
// says about its outputs. Every proxy is owned and destroyed with its own request.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/platform/wayland/owned.h"

namespace runtime::wayland {

// An output as the compositor describes it. Sizes are in device pixels, before the output's
// transform; logical sizes come from xdg-output.
struct Output {
  std::uint32_t global = 0;
  Owned<wl_output> proxy;
  Owned<zxdg_output_v1> xdg;
  std::string name;
  std::string description;
  std::string make_model;  // from wl_output.geometry, where no description comes
  int transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int scale = 1;  // wl_output's integer scale
  DisplayMode current;
  DisplayMode preferred;
  DisplayMode largest;
  int logical_width = 0;  // 0 when the compositor has no xdg-output
  int logical_height = 0;
  bool done = false;
  int generation = 0;  // counts the compositor's "done" after each description, the first one too

  // The current mode as the output shows it, turned by its transform.
  DisplayMode shown_mode() const;
  // The mode the panel shows pixel for pixel, turned by the transform.
  DisplayMode native_mode() const;
  // Device pixels per logical pixel as the compositor applies them: where xdg-output gives the
  // logical size, the scale that makes it from the mode (scale_for_logical), else the integer
  // scale.
  double effective_scale() const;
  // The device pixels a full-screen window covers there: its logical size times the scale,
  // rounded, which is fewer than the mode's where the compositor truncated the logical size
  // (1366x768 at 1.25 is 1092x614 logical, 1365x768 covered). The mode where no logical size
  // is known.
  DisplayMode fullscreen_cover() const;
  std::string label() const;  // name, or what the compositor says about it
};

// A seat and what it offers now; `changed` is called when that changes after start.
struct Seat {
  Owned<wl_seat> proxy;
  std::uint32_t capabilities = 0;
  std::function<void()> changed;
};

// The scale a compositor set, found from the logical size it made of a mode: the plainest
// number (fewest decimals, then nearest the ratio) whose quotient, cut or rounded to a whole
// pixel, gives both logical sides: 1366x768 shown as 1092x614 is 1.25, not 1366 / 1092 = 1.251.
// The ratio itself where no number of up to three decimals fits.
double scale_for_logical(int mode_width, int mode_height, int logical_width, int logical_height);
// Device pixels that `logical` surface pixels cover at `scale`, edges rounded as compositors
// place them.
int device_pixels(int logical, double scale);

class Connection {
 public:
  // Connects to WAYLAND_DISPLAY and binds the globals; throws PlatformError when there is no
  // compositor or it lacks wl_compositor, wl_shm or xdg_wm_base.
  Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  wl_display* display() const { return display_.get(); }
  // Waits for the compositor to answer everything asked so far; false when the connection broke.
  bool roundtrip();

  wl_compositor* compositor() const { return compositor_.get(); }
  wl_shm* shm() const { return shm_.get(); }
  xdg_wm_base* wm_base() const { return wm_base_.get(); }
  wp_viewporter* viewporter() const { return viewporter_.get(); }
  wp_fractional_scale_manager_v1* fractional_scale() const { return fractional_.get(); }
  wp_presentation* presentation() const { return presentation_.get(); }
  clockid_t presentation_clock() const { return clock_; }
  // Null where the compositor cannot be asked to keep the outputs from idling.
  zwp_idle_inhibit_manager_v1* idle_inhibit() const { return idle_inhibit_.get(); }
  // The compositor takes dma-bufs (zwp_linux_dmabuf_v1): compositors offer them where they render
  // on a GPU, not with a software renderer (pixman's, in wlroots and weston).
  bool offers_dmabuf() const { return offers_dmabuf_; }
  // Seats in the order the compositor announced them; empty on a compositor with no input.
  const std::vector<std::unique_ptr<Seat>>& seats() const { return seats_; }
  // Outputs in the order the compositor announced them, each fully described.
  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
  const Output* output_of(const wl_output* proxy) const;

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void global_remove(void* data, wl_registry* registry, std::uint32_t name);
  static void presentation_clock_id(void* data, wp_presentation*, std::uint32_t clock);
  void describe(Output& output);

  Owned<wl_display> display_;
  Owned<wl_registry> registry_;
  Owned<wl_compositor> compositor_;
  Owned<wl_shm> shm_;
  Owned<xdg_wm_base> wm_base_;
  Owned<wp_viewporter> viewporter_;
  Owned<wp_fractional_scale_manager_v1> fractional_;
  Owned<wp_presentation> presentation_;
  Owned<zxdg_output_manager_v1> xdg_outputs_;
  Owned<zwp_idle_inhibit_manager_v1> idle_inhibit_;
  std::vector<std::unique_ptr<Seat>> seats_;
  std::vector<std::unique_ptr<Output>> outputs_;
  clockid_t clock_ = CLOCK_MONOTONIC;
  bool offers_dmabuf_ = false;
};

}  // namespace runtime::wayland
