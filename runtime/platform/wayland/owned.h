// Owners for what wayland-client, wayland-cursor and xkbcommon hand out: each object is given
// back with its own request when its owner goes.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "fractional-scale-v1-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "presentation-time-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace runtime::wayland {

// Defined out of line: the protocol's own destructors are static inline functions.
struct GiveBack {
  void operator()(wl_display*) const;
  void operator()(wl_registry*) const;
  void operator()(wl_compositor*) const;
  void operator()(wl_shm*) const;
  void operator()(wl_shm_pool*) const;
  void operator()(wl_buffer*) const;
  void operator()(wl_surface*) const;
  void operator()(wl_callback*) const;
  void operator()(wl_output*) const;
  void operator()(wl_seat*) const;
  void operator()(wl_keyboard*) const;
  void operator()(wl_pointer*) const;
  void operator()(wl_touch*) const;
  void operator()(xdg_wm_base*) const;
  void operator()(xdg_surface*) const;
  void operator()(xdg_toplevel*) const;
  void operator()(wp_viewporter*) const;
  void operator()(wp_viewport*) const;
  void operator()(wp_fractional_scale_manager_v1*) const;
  void operator()(wp_fractional_scale_v1*) const;
  void operator()(wp_presentation*) const;
  void operator()(struct wp_presentation_feedback*) const;
  void operator()(zxdg_output_manager_v1*) const;
  void operator()(zxdg_output_v1*) const;
  void operator()(zwp_idle_inhibit_manager_v1*) const;
  void operator()(zwp_idle_inhibitor_v1*) const;
  void operator()(wl_cursor_theme*) const;
  void operator()(xkb_context*) const;
  void operator()(xkb_keymap*) const;
  void operator()(xkb_state*) const;
};

template <class T>
using Owned = std::unique_ptr<T, GiveBack>;

}  // namespace runtime::wayland
