// The Wayland colour yardstick: a bare full-screen client that commits one new colour per frame,
// each at the frame callback of the one before, as the ramp does; the measure of what a
// compositor lets a full-screen colour reach per refresh. `pixel` sends each colour as a 1x1
// buffer stretched by wp_viewporter (ARGB, opaque: pixman stretches it faster than XRGB, which
// `pixel-xrgb` sends), `full` fills an XRGB buffer of the output's size for each.
// Output scale 1 only. Prints the frame intervals as the programs' frame report words them;
// `globals` lists the compositor's globals instead.
// Usage: yardstick_colour pixel|pixel-xrgb|full SECONDS | globals
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// One slot of shared memory that main cycles through. `busy` goes up when main hands the slot to
// the compositor and comes down in released; in between, the pixels may still be read and must not
// be written.
struct Buffer {
  wl_buffer* proxy = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;
};

// Handed to the listeners as their user data, so it has to outlive every dispatch; main keeps it
// on its stack. The callbacks only record what arrived, and main acts on it between dispatches.
struct State {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  wp_viewporter* viewporter = nullptr;
  int mode_width = 0;
  int mode_height = 0;
  double refresh_hz = 0;
  int width = 0;
  int height = 0;
  bool configured = false;
  // Starts true because the first commit has no earlier callback to wait for; false here would
  // leave main's loop waiting for an event nobody requested.
  bool frame_done = true;
  bool list_globals = false;
  std::vector<Clock::time_point> frames;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto& s = *static_cast<State*>(data);
  const std::string_view i = interface;
  if (s.list_globals) std::printf("%s %u\n", interface, version);
  if (i == wl_compositor_interface.name) {
    // Version 4 is the first whose surfaces accept wl_surface_damage_buffer, which the drawing
    // loop uses.
    s.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (i == wl_shm_interface.name) {
    s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (i == xdg_wm_base_interface.name) {
    s.wm_base =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (i == wp_viewporter_interface.name) {
    s.viewporter =
        static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  } else if (i == wl_output_interface.name && s.mode_width == 0) {
    auto* output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    // Bound at version 1, the output sends geometry and mode only; the later entries just complete
    // the listener struct. The mode arrives after the bind has reached the compositor, hence
    // main's second roundtrip.
    static const wl_output_listener listener = {
        [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t) {},
        [](void* d, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
           std::int32_t mhz) {
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          auto& st = *static_cast<State*>(d);
          st.mode_width = w;
          st.mode_height = h;
          // The protocol gives millihertz: 59940 becomes 59.94 Hz.
          st.refresh_hz = mhz / 1000.0;
        },
        [](void*, wl_output*) {},
        [](void*, wl_output*, std::int32_t) {},
        [](void*, wl_output*, const char*) {},
        [](void*, wl_output*, const char*) {}};
    wl_output_add_listener(output, &listener, &s);
  }
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
void toplevel_configure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
  auto& s = *static_cast<State*>(data);
  // Zero by zero means the compositor leaves the size to the client; main then falls back to the
  // output's mode.
  s.width = w;
  s.height = h;
}
void toplevel_close(void*, xdg_toplevel*) {}
void toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
// Closes a configure sequence: the toplevel's size has come before it, so width and height are
// settled once `configured` is true. The acknowledgement has to precede the commit that carries
// the first buffer.
void surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<State*>(data)->configured = true;
}
void frame_done(void* data, wl_callback* callback, std::uint32_t) {
  auto& s = *static_cast<State*>(data);
  s.frame_done = true;
  // Stamped on the client's own clock as the event is dispatched, not taken from the callback's
  // time argument.
  s.frames.push_back(Clock::now());
  wl_callback_destroy(callback);
}
void released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

// Buffers of one size in one anonymous file.
std::vector<Buffer> make_buffers(wl_shm* shm, int width, int height, int count,
                                 std::uint32_t format) {
  // Widened before multiplying. Three buffers of 7680x4320 take 398131200 bytes, which still fits
  // the signed 32-bit size that the pool request takes.
  const std::size_t one = static_cast<std::size_t>(width) * height * 4;
  const int fd = memfd_create("yardstick-colour", MFD_CLOEXEC);
  // A new memfd is empty; touching the mapping before it has been given a length would raise
  // SIGBUS.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(one * count)) != 0) std::exit(1);
  void* memory = mmap(nullptr, one * count, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) std::exit(1);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(one * count));
  std::vector<Buffer> out(static_cast<std::size_t>(count));
  static const wl_buffer_listener listener = {released};
  for (int i = 0; i < count; ++i) {
    Buffer& b = out[static_cast<std::size_t>(i)];
    b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory) + one * i);
    b.proxy = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one * i), width, height,
                                        width * 4, format);
  }
  // The listeners keep pointers to the vector's elements, so the vector is sized once and must
  // never grow afterwards. Returning it hands over the same storage, and the pointers stay valid.
  for (Buffer& b : out) wl_buffer_add_listener(b.proxy, &listener, &b);
  // The buffers keep the pool's memory alive on the compositor's side, and the mapping here does
  // not depend on the descriptor, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view way = argc > 1 ? argv[1] : "";
  const bool list = argc == 2 && way == "globals";
  if (!list && (argc != 3 || (way != "pixel" && way != "pixel-xrgb" && way != "full"))) {
    std::fprintf(stderr, "usage: yardstick_colour pixel|pixel-xrgb|full SECONDS | globals\n");
    return 2;
  }
  const double seconds = list ? 0 : std::atof(argv[2]);
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "yardstick_colour: no compositor\n");
    return 1;
  }
  State s;
  s.list_globals = list;
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener registry_listener = {global, global_remove};
  wl_registry_add_listener(registry, &registry_listener, &s);
  // The first roundtrip brings the list of globals and binds them; the second brings the events of
  // the objects just bound, the output's mode among them.
  wl_display_roundtrip(display);
  if (list) return 0;
  wl_display_roundtrip(display);
  if (s.compositor == nullptr || s.shm == nullptr || s.wm_base == nullptr) return 1;
  const bool pixel = way != "full";
  if (pixel && s.viewporter == nullptr) {
    std::fprintf(stderr, "yardstick_colour: the compositor offers no wp_viewporter\n");
    return 1;
  }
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
  // A commit without a buffer asks for the first configure; xdg_surface forbids attaching a buffer
  // before that has been acknowledged.
  wl_surface_commit(surface);
  while (!s.configured && wl_display_dispatch(display) >= 0) {
  }
  if (s.width <= 0 || s.height <= 0) {
    s.width = s.mode_width;
    s.height = s.mode_height;
  }
  if (s.width <= 0 || s.height <= 0) return 1;
  if (pixel) {
    wp_viewport* viewport = wp_viewporter_get_viewport(s.viewporter, surface);
    // Surface state that takes effect with the next commit and then holds for each later 1x1
    // buffer.
    wp_viewport_set_destination(viewport, s.width, s.height);
  }
  std::vector<Buffer> buffers =
      pixel ? make_buffers(s.shm, 1, 1, 4,
                           way == "pixel" ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888)
            : make_buffers(s.shm, s.width, s.height, 3, WL_SHM_FORMAT_XRGB8888);
  const std::size_t count = pixel ? 1 : static_cast<std::size_t>(s.width) * s.height;
  static const wl_callback_listener frame_listener = {frame_done};
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  // `step` advances only after a commit, so a pass that finds no free buffer skips no colour.
  for (std::uint32_t step = 0; Clock::now() < end;) {
    while (!s.frame_done && wl_display_dispatch(display) >= 0) {
    }
    wl_display_dispatch_pending(display);
    auto free =
        std::find_if(buffers.begin(), buffers.end(), [](const Buffer& b) { return !b.busy; });
    if (free == buffers.end()) {
      // Blocks until some event arrives, perhaps a release, then starts over with the deadline
      // checked again.
      if (wl_display_dispatch(display) < 0) return 1;
      continue;
    }
    // The A ramp's first phase: red up in steps of one.
    const std::uint32_t colour = 0xff000000u | (step % 256) << 16;
    std::fill_n(free->pixels, count, colour);
    free->busy = true;
    wl_surface_attach(surface, free->proxy, 0, 0);
    // Damage is clipped to the buffer, so one oversized rectangle covers both the single pixel and
    // the full-size case.
    wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
    // The callback request belongs to the commit that follows it; made after the commit, it would
    // wait for the next one.
    wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, &s);
    s.frame_done = false;
    wl_surface_commit(surface);
    wl_display_flush(display);
    ++step;
  }
  // Intervals between frame callbacks, each the pace of one commit; the first ones, while the
  // window maps, left out as the programs' report leaves out the frames before an animation.
  std::vector<double> ms;
  // The first interval kept runs from the third callback to the fourth, so 10 callbacks give 7
  // intervals.
  for (std::size_t i = 3; i < s.frames.size(); ++i) {
    ms.push_back(std::chrono::duration<double, std::milli>(s.frames[i] - s.frames[i - 1]).count());
  }
  if (ms.empty()) return 1;
  const double period = s.refresh_hz > 1 ? 1000.0 / s.refresh_hz : 1000.0 / 60;
  // At 60 Hz the period is 16.67 ms, and an interval counts as late above 25 ms.
  const auto late = std::count_if(ms.begin(), ms.end(), [&](double v) { return v > 1.5 * period; });
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  // sway_colour looks these labels up by their exact text. With an even count the median is the
  // upper of the two middle values: the fifth of 8.
  std::printf("frames timed: %zu\nframe interval median: %.3f ms\nlate frames: %ld\n", ms.size(),
              sorted[sorted.size() / 2], static_cast<long>(late));
  return 0;
}
