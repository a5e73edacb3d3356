// The Wayland yardstick: a bare client that shows one black full-screen frame, as little as a
// program can do to reach the screen, the measure of the programs' start on a compositor. Runs
// until a signal ends it. Output scale 1 only (its buffer is the configured size).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "xdg-shell-client-protocol.h"

namespace {

// Connects to the compositor, collects the globals it needs and puts a full-screen toplevel up
// with a single shared-memory buffer. The listener callbacks run inside the roundtrip and dispatch
// calls of main and leave their results in one State, which main reads between those calls. The
// order is fixed by the protocol: bind globals, give the surface its role, commit it empty, wait
// for a configure, and only then attach a buffer.
struct State {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  int mode_width = 0;  // the output's current mode, for a configure that leaves the size open
  int mode_height = 0;
  int width = 0;
  int height = 0;
  bool configured = false;
};

// Runs once per announced global and binds those the client uses; other interfaces are ignored. A
// pointer left null tells main that the compositor lacks that interface.
void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& s = *static_cast<State*>(data);
  const std::string_view i = interface;
  if (i == wl_compositor_interface.name) {
    // Version 4 is the first whose surfaces accept wl_surface_damage_buffer, which main calls.
    s.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (i == wl_shm_interface.name) {
    s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (i == xdg_wm_base_interface.name) {
    s.wm_base =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (i == wl_output_interface.name && s.mode_width == 0) {
    // Binding goes on until a current mode has arrived, so when several outputs are announced
    // together the last current mode reported is kept.
    auto* output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    // Bound at version 1, the output sends only geometry and mode; the remaining entries just fill
    // the listener.
    static const wl_output_listener listener = {
        [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t) {},
        [](void* d, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          static_cast<State*>(d)->mode_width = w;
          static_cast<State*>(d)->mode_height = h;
        },
        [](void*, wl_output*) {},
        [](void*, wl_output*, std::int32_t) {},
        [](void*, wl_output*, const char*) {},
        [](void*, wl_output*, const char*) {}};
    wl_output_add_listener(output, &listener, &s);
  }
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
// A client that leaves pings unanswered may be treated as hung.
void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
// Zero in either direction means the client may choose, so main checks the size before using it.
void toplevel_configure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
  auto& s = *static_cast<State*>(data);
  s.width = w;
  s.height = h;
}
void toplevel_close(void*, xdg_toplevel*) {}
void toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
// This event closes a configure sequence, so the toplevel size is already stored when configured
// turns true. The serial must be acknowledged before the commit that answers it.
void surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<State*>(data)->configured = true;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "yardstick_wayland: no compositor\n");
    return 1;
  }
  State s;
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener registry_listener = {global, global_remove};
  wl_registry_add_listener(registry, &registry_listener, &s);
  // The first roundtrip delivers the globals and sends the binds; the second brings the mode
  // events those binds cause.
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  if (s.compositor == nullptr || s.shm == nullptr || s.wm_base == nullptr) return 1;
  static const xdg_wm_base_listener base_listener = {ping};
  xdg_wm_base_add_listener(s.wm_base, &base_listener, nullptr);
  wl_surface* surface = wl_compositor_create_surface(s.compositor);
  xdg_surface* xs = xdg_wm_base_get_xdg_surface(s.wm_base, surface);
  static const xdg_surface_listener surface_listener = {surface_configure};
  xdg_surface_add_listener(xs, &surface_listener, &s);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xs);
  static const xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close,
                                                          toplevel_bounds, toplevel_capabilities};
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, &s);
  xdg_toplevel_set_fullscreen(toplevel, nullptr);
  // A commit without a buffer asks for the first configure; attaching one before that is a
  // protocol error.
  wl_surface_commit(surface);
  while (!s.configured && wl_display_dispatch(display) >= 0) {
  }
  if (s.width <= 0 || s.height <= 0) {
    s.width = s.mode_width;
    s.height = s.mode_height;
  }
  if (s.width <= 0 || s.height <= 0) return 1;
  // Four bytes per pixel: 1920 x 1080 needs 8294400 bytes.
  const std::size_t bytes = static_cast<std::size_t>(s.width) * s.height * 4;
  const int fd = memfd_create("yardstick", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return 1;
  // Fresh memory is zero: a black XRGB frame without writing it.
  wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, static_cast<std::int32_t>(bytes));
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, s.width, s.height, s.width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, s.width, s.height);
  wl_surface_commit(surface);
  // Dispatching keeps pings answered while the frame stays up; a connection error ends the loop.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
