// Running out of memory: one line and status 1, wherever it happens.
#include "app/out_of_memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace app {
namespace {

// Set once by the program's start, read by the terminate handler on whatever thread ends the
// process: the one piece of process-wide state this needs.
std::atomic<const char*> handler_name{nullptr};
std::atomic<std::size_t> handler_name_size{0};

std::string_view executable_name() noexcept {
#ifdef __GLIBC__
  return program_invocation_short_name;
#else
  return {};
#endif
}

std::terminate_handler previous_handler = nullptr;

[[noreturn]] void out_of_memory_exit() noexcept {
  const char* name = handler_name.load();
  report_out_of_memory(name != nullptr ? std::string_view(name, handler_name_size.load())
                                       : executable_name());
  std::_Exit(1);
}

[[noreturn]] void on_terminate() noexcept {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory_exit();
    } catch (...) {
    }
  } else {
    // No exception: the C++ library calls terminate itself when it has not even the memory to
    // throw std::bad_alloc. That is told from a program's mistake by asking for a little memory.
    void* probe = std::malloc(256);
    if (probe == nullptr) out_of_memory_exit();
    std::free(probe);
  }
  if (previous_handler != nullptr) previous_handler();
  std::abort();
}

// Installed before any other constant of the program is made (the command-line library's own
// validators allocate as they are made), so that even those end in the one line.
struct InstallHandler {
  InstallHandler() noexcept { previous_handler = std::set_terminate(on_terminate); }
};
#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
InstallHandler install_handler;

}  // namespace

void report_out_of_memory(std::string_view name, int width, int height) noexcept {
  char line[256];
  const int size = static_cast<int>(std::min<std::size_t>(name.size(), 64));
  const char* separator = size > 0 ? ": " : "";
  int n = 0;
  if (width <= 0 || height <= 0) {
    n = std::snprintf(line, sizeof line, "%.*s%sout of memory\n", size, name.data(), separator);
  } else {
    const long long mib = (static_cast<long long>(width) * height * 4 + (1 << 20) - 1) >> 20;
    n = std::snprintf(line, sizeof line,
                      "%.*s%sout of memory for a %dx%d screen (%lld MiB for each of its frames)\n",
                      size, name.data(), separator, width, height, mib);
  }
  if (n <= 0) return;
  std::fwrite(line, 1, std::min(static_cast<std::size_t>(n), sizeof line - 1), stderr);
  std::fflush(stderr);
}

void set_out_of_memory_name(std::string_view name) noexcept {
  handler_name_size.store(name.size());
  handler_name.store(name.data());
}

}  // namespace app
