// A screencopy client: one shared-memory buffer of the output's size, one copy, its pixels.
#include "screencopy.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>
#include <vector>

#include "session.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace wayland_e2e {
namespace {

// Reads one output into a Frame over a connection that lasts for a single call. capture_output()
// hands this struct to the registry and frame callbacks, which fill it in while the function
// dispatches events: first the globals, then the buffer layout the compositor wants, then ready or
// failed. The pixels pass through shared memory that is mapped here and given to the compositor as
// a wl_buffer. They are converted row by row before the mapping is released.
struct State {
  wl_shm* shm = nullptr;
  zwlr_screencopy_manager_v1* manager = nullptr;
  std::vector<wl_output*> outputs;
  // The frame's buffer, as the compositor asks for it.
  std::uint32_t format = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
  void* pixels = nullptr;
  std::size_t bytes = 0;
  wl_buffer* buffer = nullptr;
  bool y_invert = false;
  bool ready = false;
  bool failed = false;
  bool have_buffer = false;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& s = *static_cast<State*>(data);
  const std::string_view i = interface;
  if (i == wl_shm_interface.name) {
    s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (i == zwlr_screencopy_manager_v1_interface.name) {
    // At version 1 one buffer event describes the whole buffer, so the copy may be requested as
    // soon as that event is in. Later versions can offer several buffer types and end the list
    // with an event of its own.
    s.manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
  } else if (i == wl_output_interface.name) {
    // The order of announcement is what the caller's index counts.
    s.outputs.push_back(
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
  }
}
void global_remove(void*, wl_registry*, std::uint32_t) {}

void frame_buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                  std::uint32_t height, std::uint32_t stride) {
  auto& s = *static_cast<State*>(data);
  s.format = format;
  s.width = static_cast<int>(width);
  s.height = static_cast<int>(height);
  s.stride = static_cast<int>(stride);
  s.have_buffer = true;
}
// Arrives before ready, so y_invert is settled by the time the rows are read.
void frame_flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<State*>(data)->y_invert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void frame_ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                 std::uint32_t) {
  static_cast<State*>(data)->ready = true;
}
void frame_failed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<State*>(data)->failed = true;
}

// The display takes over the descriptor and closes it on disconnect, so every return from
// capture_output() after a successful connect ends the connection.
struct Connection {
  wl_display* display = nullptr;
  explicit Connection(int fd) : display(wl_display_connect_to_fd(fd)) {
    if (display == nullptr) close(fd);
  }
  ~Connection() {
    if (display != nullptr) wl_display_disconnect(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

}  // namespace

std::optional<runtime::Frame> capture_output(const std::filesystem::path& socket, int index,
                                             std::string& error) {
  const int fd = connect_to_compositor(socket);
  if (fd < 0) {
    error = "cannot connect to " + socket.string();
    return std::nullopt;
  }
  const Connection c(fd);
  if (c.display == nullptr) {
    error = "cannot connect to " + socket.string();
    return std::nullopt;
  }
  State s;
  wl_registry* registry = wl_display_get_registry(c.display);
  static const wl_registry_listener registry_listener = {global, global_remove};
  wl_registry_add_listener(registry, &registry_listener, &s);
  // Runs the registry callbacks; the checks below mean something only after it.
  wl_display_roundtrip(c.display);
  if (s.shm == nullptr || s.manager == nullptr) {
    error = "the compositor offers no screencopy";
    return std::nullopt;
  }
  if (index < 0 || index >= static_cast<int>(s.outputs.size())) {
    error = "no output " + std::to_string(index);
    return std::nullopt;
  }
  // The 0 leaves the cursor out of the picture.
  zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(
      s.manager, 0, s.outputs[static_cast<std::size_t>(index)]);
  static const zwlr_screencopy_frame_v1_listener frame_listener = {frame_buffer, frame_flags,
                                                                   frame_ready, frame_failed};
  zwlr_screencopy_frame_v1_add_listener(frame, &frame_listener, &s);
  // Dispatching returns -1 when the connection breaks, which also ends the loop; have_buffer is
  // then still false and the check below reports it.
  while (!s.have_buffer && !s.failed && wl_display_dispatch(c.display) >= 0) {
  }
  // All four formats take four bytes a pixel, eight bits a channel, which the conversion below
  // relies on. ARGB8888 has the value 0, the same as an unset format, so have_buffer is checked as
  // well.
  const bool known = s.format == WL_SHM_FORMAT_XRGB8888 || s.format == WL_SHM_FORMAT_ARGB8888 ||
                     s.format == WL_SHM_FORMAT_XBGR8888 || s.format == WL_SHM_FORMAT_ABGR8888;
  if (s.failed || !s.have_buffer || !known) {
    error = "the compositor gives no buffer this reader knows";
    return std::nullopt;
  }
  // The stride is the compositor's and may be more than width * 4. At 1024x768 with a stride of
  // 4096 this is 3145728 bytes.
  s.bytes = static_cast<std::size_t>(s.stride) * static_cast<std::size_t>(s.height);
  const int memory = memfd_create("screencopy", MFD_CLOEXEC);
  if (memory < 0 || ftruncate(memory, static_cast<off_t>(s.bytes)) != 0) {
    error = "no memory for the copy";
    return std::nullopt;
  }
  s.pixels = mmap(nullptr, s.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  wl_shm_pool* pool = wl_shm_create_pool(s.shm, memory, static_cast<std::int32_t>(s.bytes));
  // The mapping keeps the memory alive, and libwayland duplicated the descriptor when the pool
  // request was made.
  close(memory);
  s.buffer = wl_shm_pool_create_buffer(pool, 0, s.width, s.height, s.stride, s.format);
  // The buffer keeps the pool's memory in use on the compositor's side, so the pool object is no
  // longer needed.
  wl_shm_pool_destroy(pool);
  zwlr_screencopy_frame_v1_copy(frame, s.buffer);
  // The mapped pixels count only once ready is set; a failed copy or a broken connection leaves it
  // false.
  while (!s.ready && !s.failed && wl_display_dispatch(c.display) >= 0) {
  }
  std::optional<runtime::Frame> out;
  if (s.ready) {
    const bool bgr = s.format == WL_SHM_FORMAT_XBGR8888 || s.format == WL_SHM_FORMAT_ABGR8888;
    runtime::Frame f(s.width, s.height);
    for (int y = 0; y < s.height; ++y) {
      // For an inverted copy of height 768, row 0 comes from source row 767.
      const int source_y = s.y_invert ? s.height - 1 - y : y;
      const auto* row = static_cast<const std::uint8_t*>(s.pixels) +
                        static_cast<std::size_t>(source_y) * static_cast<std::size_t>(s.stride);
      runtime::Pixel* dest = f.row(y);
      for (int x = 0; x < s.width; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        // The format names run from the high byte down but the bytes lie little-endian, so
        // XRGB8888 is stored blue, green, red, unused. Bytes 30 20 10 ff (hex) give 0x102030; read
        // as XBGR8888 they give 0x302010. The fourth byte is dropped.
        const std::uint32_t r = bgr ? p[0] : p[2];
        const std::uint32_t b = bgr ? p[2] : p[0];
        dest[x] = (r << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | b;
      }
    }
    out = std::move(f);
  } else {
    error = "the compositor failed the copy";
  }
  // Reached after a failed copy too, with out still empty. The objects are destroyed while the
  // display is open, since c disconnects only when the function returns.
  wl_buffer_destroy(s.buffer);
  munmap(s.pixels, s.bytes);
  zwlr_screencopy_frame_v1_destroy(frame);
  for (wl_output* o : s.outputs) wl_output_destroy(o);
  zwlr_screencopy_manager_v1_destroy(s.manager);
  wl_shm_destroy(s.shm);
  wl_registry_destroy(registry);
  return out;
}

}  // namespace wayland_e2e
