// How much stack the calling thread has left: what bounds how deep handlers may nest on it.
#pragma once

#include <cstddef>
#include <optional>

namespace runtime {

// Bytes between the caller's frame and the end of its thread's stack; nothing where the system
// does not tell. One implementation per system.
std::optional<std::size_t> stack_left();

}  // namespace runtime
