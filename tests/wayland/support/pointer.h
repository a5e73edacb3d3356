// A pointer device of the test's own on a wlroots compositor's seat, through the virtual-pointer
// protocol: it stays for the whole test (the seat keeps its pointer, as with a real mouse) and
// moves to exact positions of the output layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace wayland_e2e {

class VirtualPointer {
 public:
  // Throws std::runtime_error when the compositor at `socket` cannot be reached or offers no
  // virtual pointers.
  explicit VirtualPointer(const std::filesystem::path& socket);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  // Moves the pointer to x / x_extent of the layout's width and y / y_extent of its height, and
  // returns once the compositor has taken the move.
  void move_to(std::uint32_t x, std::uint32_t y, std::uint32_t x_extent, std::uint32_t y_extent);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace wayland_e2e
