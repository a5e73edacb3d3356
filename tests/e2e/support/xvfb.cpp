// Starts an X server with -displayfd and waits for it to report its display number.
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "environment.h"
#include "wait.h"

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

namespace {
constexpr const char* kDummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
}

std::string XorgDummy::missing() {
  std::string absent =
      missing_tools({{"Xorg", "xserver-xorg-core"}, {"xrandr", "x11-xserver-utils"}});
  if (!absent.empty()) return absent;
  if (!std::filesystem::exists(kDummyDriver)) {
    return std::string("missing: ") + kDummyDriver +
           " (Debian package xserver-xorg-video-dummy; bash scripts/setup.sh --test)";
  }
  if (geteuid() != 0) return "Xorg with the dummy driver runs as root only";
  return "";
}

XorgDummy::XorgDummy()
    : dir_(std::filesystem::temp_directory_path() /
           ("ostiv-xorg-dummy-" + std::to_string(getpid()))) {
  std::filesystem::create_directories(dir_);
  // Video memory and a virtual screen with room for both outputs at their largest modes here.
  std::ofstream(dir_ / "dummy.conf") << R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1600
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
)";
  server_ = std::make_unique<XServer>(std::vector<std::string>{
      "Xorg", "-config", (dir_ / "dummy.conf").string(), "-noreset", "-nolisten", "tcp", "-ac",
      "-logfile", (dir_ / "xorg.log").string()});
  xrandr({"--output", "DUMMY0", "--mode", "1280x800"});
  xrandr({"--newmode", "1024x768_60", "63.50", "1024", "1072", "1176", "1328", "768", "771", "775",
          "798", "-hsync", "+vsync"});
  xrandr({"--addmode", "DUMMY1", "1024x768_60"});
  xrandr({"--output", "DUMMY1", "--mode", "1024x768_60", "--right-of", "DUMMY0"});
  // The server lists the second monitor a moment after xrandr returns; a client that starts
  // before then (Wine keeps what it saw first) sees one.
  std::string monitors;
  const bool both = wait_until(
      [&] {
        monitors = run_xrandr({"--listactivemonitors"}).out;
        return monitors.find("Monitors: 2") != std::string::npos;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(100));
  if (!both)
    throw std::runtime_error("Xorg's dummy driver does not list two monitors: " + monitors);
}

XorgDummy::~XorgDummy() {
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

RunResult XorgDummy::run_xrandr(const std::vector<std::string>& args) const {
  ProcessOptions p;
  p.argv = {"xrandr"};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.set_env = {{"DISPLAY", display()}};
  return run(std::move(p), std::chrono::seconds(30));
}

void XorgDummy::xrandr(const std::vector<std::string>& args) const {
  const auto r = run_xrandr(args);
  if (r.status != ExitStatus{true, 0}) throw std::runtime_error("xrandr failed: " + r.err);
}

}  // namespace e2e
