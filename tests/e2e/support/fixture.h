// Test fixture for end-to-end tests: skips (or, in CI, fails) without Xvfb and xdotool, starts a
// private Xvfb and a program on it, and on any failure saves the screen and the program's stderr.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app.h"
#include "environment.h"
#include "xvfb.h"

namespace e2e {

class E2eTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh Xvfb of this size (replacing the one before, if the size differs) and `program` on
  // it; the App before is ended first.
  App& start(const std::string& program, int width = 1024, int height = 768,
             AppOptions options = {});
  Xvfb& server() { return *server_; }
  App& app() { return *app_; }
  // Ends the running program (killed if it still runs) but keeps the server for another start.
  void stop_app() { app_.reset(); }
  // Gives the server's keyboard this layout (setxkbmap), for the next program to read.
  void set_layout(const std::string& layout);

 private:
  std::unique_ptr<Xvfb> server_;
  std::unique_ptr<App> app_;
};

}  // namespace e2e
