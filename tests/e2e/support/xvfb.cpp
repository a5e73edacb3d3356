// Starts Xvfb with -displayfd and waits for it to report its display number.
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace e2e {

Xvfb::Xvfb(int width, int height, int depth) : width_(width), height_(height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  try {
    // -ac: the only clients are this test's; -nolisten tcp keeps the server off the network.
    server_ = std::make_unique<Process>(
        ProcessOptions{.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                screen, "-nolisten", "tcp", "-ac", "-noreset"},
                       .set_env = {},
                       .unset_env = {},
                       .keep_fds = {fds[1]}});
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);

  // Xvfb writes the display number and a newline once it accepts connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // Xvfb closed the pipe: it has given up
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const auto end = number.find('\n');
  if (end == std::string::npos || end == 0) {
    server_->kill_group();
    throw std::runtime_error("Xvfb did not start: " + server_->err());
  }
  display_ = ":" + number.substr(0, end);
}

Xvfb::~Xvfb() = default;  // the Process ends the server

}  // namespace e2e
