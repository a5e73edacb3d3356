// A private X server for one test: the server (Xvfb, Xephyr, Xorg) picks a free display itself
// (-displayfd) and is stopped when the object goes out of scope. No window manager runs on it.
// Xorg with the dummy driver gives several RandR outputs.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace e2e {

// Any X server that takes -displayfd: `argv` is started with "-displayfd N" added and waited
// for until it accepts connections.
class XServer {
 public:
  // Throws std::runtime_error with the server's own message when it does not come up.
  explicit XServer(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  std::string log() const { return server_->err(); }

 private:
  std::string display_;
  std::unique_ptr<Process> server_;
};

class Xvfb {
 public:
  // Throws std::runtime_error with Xvfb's own message when it does not come up.
  explicit Xvfb(int width = 1024, int height = 768, int depth = 24);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return server_.display(); }  // ":N"
  int width() const { return width_; }
  int height() const { return height_; }
  // Xvfb's stderr so far, for failure messages.
  std::string log() const { return server_.log(); }

 private:
  int width_;
  int height_;
  XServer server_;
};

// Xorg with the dummy video driver and two outputs side by side: DUMMY0 at 1280x800 and DUMMY1 at
// 1024x768 60 Hz to its right, at x = 1280. Xorg runs as root only.
class XorgDummy {
 public:
  // What keeps it from running here ("" when nothing): a missing Xorg, driver or xrandr, or not
  // being root.
  static std::string missing();
  // Throws std::runtime_error when the server or its outputs cannot be set up.
  XorgDummy();
  ~XorgDummy();
  XorgDummy(const XorgDummy&) = delete;
  XorgDummy& operator=(const XorgDummy&) = delete;

  const std::string& display() const { return server_->display(); }

 private:
  RunResult run_xrandr(const std::vector<std::string>& args) const;
  // Throws std::runtime_error with xrandr's message when it fails.
  void xrandr(const std::vector<std::string>& args) const;

  std::filesystem::path dir_;
  std::unique_ptr<XServer> server_;
};

}  // namespace e2e
