// Keeping the compositor from blanking, dimming or locking while the window is shown: an idle
// inhibitor on the window's surface, which the compositor drops when the connection ends.
#pragma once

#include <wayland-client.h>

#include "runtime/platform/wayland/connection.h"
#include "runtime/platform/wayland/owned.h"

namespace runtime::wayland {

class IdleInhibitor {
 public:
  // Asks for the inhibitor where the compositor offers idle-inhibit; without it, nothing.
  IdleInhibitor(const Connection& connection, wl_surface* surface);

  // True when the inhibitor exists: the compositor honours it while the surface is visible.
  bool active() const { return inhibitor_ != nullptr; }

 private:
  Owned<zwp_idle_inhibitor_v1> inhibitor_;
};

}  // namespace runtime::wayland
