// Tool check, server reuse within a test, and the screen saved on failure.
#include "fixture.h"

#include <chrono>
#include <iostream>

#include "process.h"

namespace e2e {

// Gates each test on the X tools, then runs programs one at a time on a virtual server that
// outlives them while the size stays the same. A test calls start() before server(), app() or
// set_layout(), which use what it made. TearDown() runs while both still exist, so a failed test
// can save its screen.
void E2eTest::SetUp() {
  const std::string missing = missing_tools();
  if (missing.empty()) return;
  if (in_ci()) FAIL() << "end-to-end test not run: " << missing;
  GTEST_SKIP() << "end-to-end test skipped: " << missing;
}

void E2eTest::TearDown() {
  if (!HasFailure() || !app_) return;
  try {
    std::cerr << "screen at the failure: " << app_->save_screen("at-failure").string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "screen not saved: " << e.what() << "\n";
  }
  if (const std::string err = app_->err(); !err.empty()) {
    std::cerr << "stderr of the program:\n" << err << "\n";
  }
}

App& E2eTest::start(const std::string& program, int width, int height, AppOptions options) {
  // The program ends before its server may be replaced. A layout from set_layout() survives only
  // if the next start() asks for the same size.
  app_.reset();
  if (!server_ || server_->width() != width || server_->height() != height) {
    server_.reset();
    server_ = std::make_unique<Xvfb>(width, height);
  }
  app_ = std::make_unique<App>(*server_, program, std::move(options));
  return *app_;
}

void E2eTest::set_layout(const std::string& layout) {
  ProcessOptions o;
  o.argv = {"setxkbmap", "-display", server().display(), layout};
  const auto r = run(o, std::chrono::seconds(30));
  ASSERT_TRUE(r.status.has_value() && *r.status == (ExitStatus{true, 0}))
      << "setxkbmap " << layout << ": " << r.err;
}

}  // namespace e2e
