// Starts an X server with -displayfd and waits for it to report its display number.
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace e2e {

namespace {

std::vector<std::string> xvfb_command(int width, int height, int depth) {
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  // -ac: the only clients are this test's; -nolisten tcp keeps the server off the network.
  return {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-ac", "-noreset"};
}

}  // namespace

Xvfb::Xvfb(int width, int height, int depth)
    : width_(width), height_(height), server_(xvfb_command(width, height, depth)) {}

XServer::XServer(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string name = argv.empty() ? "X server" : argv.front();
  argv.insert(argv.begin() + (argv.empty() ? 0 : 1), {"-displayfd", std::to_string(fds[1])});
  try {
    server_ = std::make_unique<Process>(ProcessOptions{
        .argv = std::move(argv), .set_env = std::move(env), .unset_env = {}, .keep_fds = {fds[1]}});
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);

  // The server writes the display number and a newline once it accepts connections.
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
    if (n <= 0) break;  // the server closed the pipe: it has given up
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const auto end = number.find('\n');
  if (end == std::string::npos || end == 0) {
    server_->kill_group();
    throw std::runtime_error(name + " did not start: " + server_->err());
  }
  display_ = ":" + number.substr(0, end);
}

XServer::~XServer() = default;  // the Process ends the server
Xvfb::~Xvfb() = default;

}  // namespace e2e
