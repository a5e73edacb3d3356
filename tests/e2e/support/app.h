// A program under test running on a test's Xvfb: started with DISPLAY set to it, driven with
// xdotool, its screen read back with Xlib, waited for with deadlines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/frame.h"
#include "process.h"
#include "support/frame_diff.h"
#include "wait.h"
#include "x_screen.h"
#include "xdotool.h"
#include "xvfb.h"

namespace e2e {

using ScreenPredicate = std::function<bool(const runtime::Frame&)>;

struct AppOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // besides DISPLAY, which is always the test's server
  std::string window_name = "OSTIV POSITION";
  bool stdin_pipe = false;                // standard input from process().write_stdin()
  std::vector<int> closed_fds = {};       // standard streams closed at start
  std::vector<int> ignored_signals = {};  // signals set to SIG_IGN at start, as nohup does
};

class App {
 public:
  // Starts `program`; SDL_VIDEODRIVER and WAYLAND_DISPLAY are removed unless `options.env` sets
  // them, so the program finds the display the way it would in a session.
  App(const Xvfb& server, const std::string& program, AppOptions options = {});
  // The same on any X display (":N").
  App(const std::string& display, const std::string& program, AppOptions options = {});
  ~App();  // kills the program's process group if it still runs
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Waits until the window is mapped and `first_frame` holds for the screen.
  testing::AssertionResult wait_ready(const ScreenPredicate& first_frame,
                                      std::chrono::milliseconds timeout = 20s);

  // Polls the whole screen until `predicate` holds. On timeout the last screen is written as a
  // PNG into the test's output folder and the message says where.
  testing::AssertionResult eventually(const ScreenPredicate& predicate, const std::string& what,
                                      std::chrono::milliseconds timeout = 10s);
  // Polls the whole screen until it is `expected` pixel for pixel. On timeout the message and
  // the images are same_image()'s, under the name `what`.
  testing::AssertionResult shows(const runtime::Frame& expected, const std::string& what,
                                 std::chrono::milliseconds timeout = 10s);

  // Input, sent to the server in order; the program sees it whenever it next polls.
  const Xdotool& input() const { return input_; }
  void key(const std::string& k) const { input_.key(k); }
  void keys(const std::vector<std::string>& ks) const { input_.key(ks); }
  void mousemove(int x, int y) const { input_.mousemove(x, y); }

  // The screen now.
  const XScreen& screen() const { return screen_; }
  runtime::Color pixel(int x, int y) const { return screen_.pixel(x, y); }
  runtime::Frame grab() const { return screen_.grab(); }
  // Writes the screen now as <output>/<name>.png and returns the path.
  std::filesystem::path save_screen(const std::string& name) const;

  Process& process() { return *process_; }
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = 10s) {
    return process_->wait(timeout);
  }
  std::string err() const { return process_->err(); }
  std::string out() const { return process_->out(); }

 private:
  std::string name_;
  std::string window_name_;
  Xdotool input_;
  XScreen screen_;
  std::unique_ptr<Process> process_;
};

// The image assertion, keeping its images in the test's output folder under `what` (made a file
// name).
testing::AssertionResult same_image(const runtime::Frame& actual, const runtime::Frame& expected,
                                    const std::string& what);

// "RGB(r, g, b)", for messages.
using testing_support::describe_color;

}  // namespace e2e
