// Each object's own destructor request; wl_output, wl_seat and the input devices are released
// where their version knows release.
#include "runtime/platform/wayland/owned.h"

namespace runtime::wayland {

// Ends the life of each Wayland, cursor and xkbcommon object held in an Owned pointer. The
// pointer's type picks the overload, and unique_ptr never calls it for null, so no body checks.
// The display must go last, since the other proxies live on its connection; Connection declares it
// first, so it is destroyed after the other members.
void GiveBack::operator()(wl_display* p) const { wl_display_disconnect(p); }
void GiveBack::operator()(wl_registry* p) const { wl_registry_destroy(p); }
void GiveBack::operator()(wl_compositor* p) const { wl_compositor_destroy(p); }
void GiveBack::operator()(wl_shm* p) const { wl_shm_destroy(p); }
void GiveBack::operator()(wl_shm_pool* p) const { wl_shm_pool_destroy(p); }
void GiveBack::operator()(wl_buffer* p) const { wl_buffer_destroy(p); }
void GiveBack::operator()(wl_surface* p) const { wl_surface_destroy(p); }
void GiveBack::operator()(wl_callback* p) const { wl_callback_destroy(p); }
// Release tells the compositor as well as freeing the proxy, but sending it to an object bound
// below the version that added it is a protocol error. An output bound at version 2 therefore
// takes the destroy branch, which only frees the client's side.
void GiveBack::operator()(wl_output* p) const {
  if (wl_output_get_version(p) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(p);
  } else {
    wl_output_destroy(p);
  }
}
void GiveBack::operator()(wl_seat* p) const {
  if (wl_seat_get_version(p) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(p);
  } else {
    wl_seat_destroy(p);
  }
}
void GiveBack::operator()(wl_keyboard* p) const {
  if (wl_keyboard_get_version(p) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(p);
  } else {
    wl_keyboard_destroy(p);
  }
}
void GiveBack::operator()(wl_pointer* p) const {
  if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION) {
    wl_pointer_release(p);
  } else {
    wl_pointer_destroy(p);
  }
}
void GiveBack::operator()(wl_touch* p) const {
  if (wl_touch_get_version(p) >= WL_TOUCH_RELEASE_SINCE_VERSION) {
    wl_touch_release(p);
  } else {
    wl_touch_destroy(p);
  }
}
void GiveBack::operator()(xdg_wm_base* p) const { xdg_wm_base_destroy(p); }
// The toplevel made from an xdg_surface has to go before it, so an owner of both declares the
// xdg_surface first.
void GiveBack::operator()(xdg_surface* p) const { xdg_surface_destroy(p); }
void GiveBack::operator()(xdg_toplevel* p) const { xdg_toplevel_destroy(p); }
void GiveBack::operator()(wp_viewporter* p) const { wp_viewporter_destroy(p); }
void GiveBack::operator()(wp_viewport* p) const { wp_viewport_destroy(p); }
void GiveBack::operator()(wp_fractional_scale_manager_v1* p) const {
  wp_fractional_scale_manager_v1_destroy(p);
}
void GiveBack::operator()(wp_fractional_scale_v1* p) const { wp_fractional_scale_v1_destroy(p); }
void GiveBack::operator()(wp_presentation* p) const { wp_presentation_destroy(p); }
// The struct keyword is needed: the protocol header also has a function of this name, which hides
// the type.
void GiveBack::operator()(struct wp_presentation_feedback* p) const {
  wp_presentation_feedback_destroy(p);
}
void GiveBack::operator()(zxdg_output_manager_v1* p) const { zxdg_output_manager_v1_destroy(p); }
void GiveBack::operator()(zxdg_output_v1* p) const { zxdg_output_v1_destroy(p); }
void GiveBack::operator()(zwp_idle_inhibit_manager_v1* p) const {
  zwp_idle_inhibit_manager_v1_destroy(p);
}
void GiveBack::operator()(zwp_idle_inhibitor_v1* p) const { zwp_idle_inhibitor_v1_destroy(p); }
// Takes the theme's cursor buffers with it, which is why Input keeps those as plain pointers.
void GiveBack::operator()(wl_cursor_theme* p) const { wl_cursor_theme_destroy(p); }
// xkbcommon counts references: a state keeps its keymap alive and a keymap its context, so these
// three may go in any order.
void GiveBack::operator()(xkb_context* p) const { xkb_context_unref(p); }
void GiveBack::operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
void GiveBack::operator()(xkb_state* p) const { xkb_state_unref(p); }

}  // namespace runtime::wayland
