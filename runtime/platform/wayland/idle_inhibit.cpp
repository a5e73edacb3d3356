// The idle inhibitor on the window's surface.
#include "runtime/platform/wayland/idle_inhibit.h"

namespace runtime::wayland {

IdleInhibitor::IdleInhibitor(const Connection& connection, wl_surface* surface) {
  if (connection.idle_inhibit() == nullptr) return;
  inhibitor_.reset(
      zwp_idle_inhibit_manager_v1_create_inhibitor(connection.idle_inhibit(), surface));
}

}  // namespace runtime::wayland
