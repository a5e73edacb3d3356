// Both programs keep an X server's screensaver from starting: with a two-second timeout it never
// comes on while a program runs, and comes on again once the program has ended. The saver tiles
// the screen with the root window's background (noblank), so its coming on shows in the pixels
// of a virtual server too; Xvfb has no DPMS to check beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "control_client.h"
#include "fixture.h"

namespace {

using e2e::ExitStatus;
using runtime::RGB;
using namespace std::chrono_literals;

constexpr runtime::Color kRootBackground = RGB(0, 255, 0);

class AwakeE2e : public e2e::E2eTest, public testing::WithParamInterface<std::string> {
 protected:
  void x_settings(const std::vector<std::string>& argv) {
    const auto done = e2e::run({.argv = argv, .set_env = {{"DISPLAY", server().display()}}}, 20s);
    ASSERT_EQ(done.status, (ExitStatus{true, 0})) << argv.front() << ": " << done.err;
  }
};

TEST_P(AwakeE2e, ScreensaverNeverStartsWhileTheProgramRunsAndStartsAfter) {
  // SDL leaves the screensaver alone when the environment allows it; the program keeps the
  // display awake all the same.
  e2e::App& app = start(e2e::program_path(GetParam()), 1024, 768,
                        {.args = {"--control"},
                         .env = {{"SDL_VIDEO_ALLOW_SCREENSAVER", "1"}},
                         .window_name = "OSTIV POSITION",
                         .stdin_pipe = true});
  ASSERT_TRUE(app.wait_ready([](const runtime::Frame& f) { return f.at(1000, 700) == 0; }));
  e2e::ControlClient rig(app.process());
  const std::string state = rig.send("state");
  EXPECT_NE(state.find("\"kept_awake\":true"), std::string::npos) << state;

  x_settings({"xsetroot", "-solid", "#00ff00"});
  x_settings({"xset", "s", "2", "0"});
  x_settings({"xset", "s", "noblank"});
  // Six seconds, three timeouts: the program's picture stays on the screen throughout.
  const auto end = std::chrono::steady_clock::now() + 6s;
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_FALSE(app.screen().screensaver_on()) << "the screensaver came on while the program ran";
    ASSERT_EQ(app.pixel(1000, 700), RGB(0, 0, 0)) << "the screen was tiled over";
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(rig.send("quit"), "ok");
  ASSERT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(app.err(), "");

  // The server's own settings hold again: two seconds, plus room for a busy machine.
  EXPECT_TRUE(e2e::wait_until([&] { return app.screen().screensaver_on(); }, 30s))
      << "the screensaver never came on after the program ended";
  EXPECT_EQ(app.pixel(1000, 700), kRootBackground);
}

INSTANTIATE_TEST_SUITE_P(Programs, AwakeE2e, testing::Values("ostiv23", "ostiv"),
                         [](const auto& info) { return info.param; });

}  // namespace
