// Test fixture for the Wayland end-to-end tests: skips (or, in CI, fails) without the
// compositor's tools, runs the programs as the compositor's clients, and compares what an output
// shows with the program's own snapshot, saving both and their difference when they differ.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/frame.h"
#include "process.h"
#include "session.h"

// Skips the test (in CI: fails it) unless these tools are on PATH.
#define WAYLAND_E2E_NEED(...)                                           \
  do {                                                                  \
    const std::string missing_ = e2e::missing_tools({__VA_ARGS__});     \
    if (!missing_.empty()) {                                            \
      if (e2e::in_ci()) FAIL() << "Wayland test not run: " << missing_; \
      GTEST_SKIP() << "Wayland test skipped: " << missing_;             \
    }                                                                   \
  } while (false)

namespace wayland_e2e {

class WaylandTest : public testing::Test {
 protected:
  Sway& start_sway(int outputs, const std::vector<std::string>& config);
  // A sway inside the sway start_sway() started, which stays its host; programs, captures and
  // session() are the inner one's from then on.
  Sway& start_nested_sway(int outputs, const std::vector<std::string>& config);
  Weston& start_weston(int width, int height);
  Session& session() { return *session_; }

  // Starts a program on the compositor; it runs until it ends or the test does.
  e2e::Process& start(const std::string& program, std::vector<std::string> args = {});
  e2e::Process& app() { return *app_; }
  // The program's --snapshot at this size after these keys (blank-separated key names).
  runtime::Frame snapshot(const std::string& program, int width, int height,
                          const std::string& keys = "");
  // Waits until output `index` shows `expected` pixel for pixel; on failure says how they
  // differ and saves the images as <name>-actual.png, -expected.png, -difference.png.
  testing::AssertionResult shows(int index, const runtime::Frame& expected,
                                 const std::string& name);
  // The output's pixels now; fails the test when they cannot be read.
  runtime::Frame capture(int index);

 private:
  std::unique_ptr<Session> host_;  // ends after the session inside it
  std::unique_ptr<Session> session_;
  std::unique_ptr<e2e::Process> app_;
};

}  // namespace wayland_e2e
