// Polling with a deadline: end-to-end tests wait for states, never for durations.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

// Calls `predicate` until it returns true or `timeout` has passed; returns its last answer.
inline bool wait_until(const std::function<bool()>& predicate,
                       std::chrono::milliseconds timeout = 10s,
                       std::chrono::milliseconds every = 10ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return predicate();
    std::this_thread::sleep_for(every);
  }
}

}  // namespace e2e
