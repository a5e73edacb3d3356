// The programs keep sway from idling: swayidle's two-second timeout never fires while either
// program runs, and fires again once it has ended. The idle times are sway's own, in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "control_client.h"
#include "fixture.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;

constexpr e2e::Tool kSwayidle{"swayidle", "swayidle"};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SwayIdle : public WaylandTest, public testing::WithParamInterface<const char*> {};

TEST_P(SwayIdle, NeverIdlesWhileTheProgramRunsAndIdlesAgainAfter) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kSwayidle);
  start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  e2e::ProcessOptions o = session().client({session().program(GetParam()), "--control"});
  o.stdin_pipe = true;
  e2e::Process app(o);
  e2e::ControlClient rig(app);
  // Once a frame is on the output, the inhibitor asked for before it is in place.
  const std::string shown = rig.send("shown");
  ASSERT_EQ(shown.rfind("ok shown=", 0), 0u) << shown << app.err();
  const std::string state = rig.send("state");
  EXPECT_NE(state.find("\"kept_awake\":true"), std::string::npos) << state;

  // The log is written by swayidle's user, in its own runtime folder.
  const auto log = session().socket_path().parent_path() / "idle.log";
  e2e::Process idle(
      session().client({"swayidle", "-w", "timeout", "2", "echo idle >> " + log.string()}));
  std::this_thread::sleep_for(6s);
  ASSERT_TRUE(idle.running()) << idle.err();
  EXPECT_EQ(read_text(log), "") << "the session went idle while the program ran";
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(app.wait(10s), (e2e::ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(app.err(), "");

  // Without the program, the timeout counts again: two seconds, plus room for a busy machine.
  EXPECT_TRUE(e2e::wait_until([&] { return read_text(log) == "idle\n"; }, 30s))
      << "the session never went idle after the program ended: '" << read_text(log) << "'\n"
      << idle.err();
}

INSTANTIATE_TEST_SUITE_P(Programs, SwayIdle, testing::Values("ostiv23", "ostiv"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace wayland_e2e
