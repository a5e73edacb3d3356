// The clock a backend reports times on, and the rule that turns a deadline on it into a wait.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace runtime {

// The steady clock, counted from when its owner started.
class SteadyClock {
 public:
  using Duration = std::chrono::nanoseconds;

  SteadyClock() : start_(std::chrono::steady_clock::now()) {}
  Duration now() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start_);
  }
  void sleep_until(Duration t) const { std::this_thread::sleep_until(start_ + t); }
  // Counts from now on.
  void restart() { start_ = std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::time_point start() const { return start_; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// The milliseconds a wait (poll(), SDL_WaitEventTimeout) is given for `deadline` when it is
// `now`: -1 (no end) without a deadline, 0 once it has passed, else the time left rounded up,
// so the wait never ends before the deadline; at most 1000 seconds, which fits an int.
inline int wait_timeout_ms(std::optional<std::chrono::nanoseconds> deadline,
                           std::chrono::nanoseconds now) {
  if (!deadline) return -1;
  const std::chrono::nanoseconds left = *deadline - now;
  if (left <= std::chrono::nanoseconds(0)) return 0;
  return static_cast<int>(
      std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1'000'000));
}

}  // namespace runtime
