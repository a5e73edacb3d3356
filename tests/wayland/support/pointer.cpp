// The virtual pointer: its own connection, the seat's first pointer device made by it, absolute
// moves each followed by a frame and a round trip.
#include "pointer.h"

#include <unistd.h>
#include <wayland-client.h>

#include <stdexcept>
#include <string_view>

#include "session.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace wayland_e2e {

// Owns one Wayland connection and the objects made on it for a virtual pointer. The constructor
// connects, the registry callbacks store the seat and the manager here during a round trip, and
// the pointer is then made from both; move_to() sends its events over the same connection. The
// callbacks get this object's address as their data, and the unique_ptr keeps that address fixed.
struct VirtualPointer::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  std::uint32_t time = 0;

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t) {
    auto& s = *static_cast<State*>(data);
    const std::string_view i = interface;
    // Keeps the first seat announced; later ones are passed over.
    if (i == wl_seat_interface.name && s.seat == nullptr) {
      s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
      s.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
  }
  // Has nothing to do but must exist: libwayland aborts when an event arrives whose listener entry
  // is null.
  static void global_remove(void*, wl_registry*, std::uint32_t) {}

  // The constructor can throw at several points, so each member may still be null. The display
  // goes last because the destroy requests need its connection.
  ~State() {
    if (pointer != nullptr) zwlr_virtual_pointer_v1_destroy(pointer);
    if (manager != nullptr) zwlr_virtual_pointer_manager_v1_destroy(manager);
    if (seat != nullptr) wl_seat_destroy(seat);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
  }
};

VirtualPointer::VirtualPointer(const std::filesystem::path& socket)
    : state_(std::make_unique<State>()) {
  const int fd = connect_to_compositor(socket);
  if (fd < 0) throw std::runtime_error("cannot connect to " + socket.string());
  state_->display = wl_display_connect_to_fd(fd);
  if (state_->display == nullptr) {
    close(fd);
    throw std::runtime_error("cannot connect to " + socket.string());
  }
  state_->registry = wl_display_get_registry(state_->display);
  // Static because libwayland keeps the pointer to the listener and does not copy it.
  static const wl_registry_listener listener = {State::global, State::global_remove};
  wl_registry_add_listener(state_->registry, &listener, state_.get());
  // The globals arrive during this call; before it, seat and manager are null.
  wl_display_roundtrip(state_->display);
  if (state_->manager == nullptr) throw std::runtime_error("the compositor has no virtual pointer");
  state_->pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state_->manager, state_->seat);
  // A request returns no error of its own. A refusal is a protocol error, which shows up as -1
  // from the next round trip.
  if (wl_display_roundtrip(state_->display) < 0) {
    throw std::runtime_error("the compositor refused a virtual pointer");
  }
}

// Defined here, where State is complete, as the unique_ptr needs for deleting it.
VirtualPointer::~VirtualPointer() = default;

void VirtualPointer::move_to(std::uint32_t x, std::uint32_t y, std::uint32_t x_extent,
                             std::uint32_t y_extent) {
  // The event times are made up: 10 for the first move, 20 for the second, so they rise without a
  // clock.
  state_->time += 10;
  // With x 512 and x_extent 1024 the pointer lands halfway across the layout. The frame request
  // after it marks the motion as a complete group of events.
  zwlr_virtual_pointer_v1_motion_absolute(state_->pointer, state_->time, x, y, x_extent, y_extent);
  zwlr_virtual_pointer_v1_frame(state_->pointer);
  if (wl_display_roundtrip(state_->display) < 0) {
    throw std::runtime_error("the compositor closed the virtual pointer's connection");
  }
}

}  // namespace wayland_e2e
