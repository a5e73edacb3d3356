// The programs on weston 10 headless, a compositor with no wl_seat at all and no idle inhibitor:
// they run without input, say once that the display may blank, end on SIGTERM, SIGINT and SIGHUP
// with status 0, and time their frames by weston's presentation feedback.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "control_client.h"
#include "fixture.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotKeptAwake =
    "warning: the compositor cannot be asked to keep the display awake (no "
    "zwp_idle_inhibit_manager_v1): it may blank or lock it during the test\n";

struct SignalCase {
  const char* name;
  const char* program;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
};

class WestonSeatless : public WaylandTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(WestonSeatless, RunsAndEndsOnTheSignalWithStatusZero) {
  WAYLAND_E2E_NEED(kWeston, kSetpriv);
  const SignalCase& c = GetParam();
  start_weston(1024, 768);
  auto& app = start(c.program);
  // Up and waiting, not crashed on the missing seat: it has told what the compositor lacks.
  e2e::wait_until(
      [&] { return !app.running() || app.err().find(kNotKeptAwake) != std::string::npos; }, 30s,
      50ms);
  ASSERT_TRUE(app.running()) << describe(*app.wait(0ms)) << "\n" << app.err();
  app.signal(c.signal);
  EXPECT_EQ(app.wait(10s), (e2e::ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(app.err(), std::string(c.program) + ": " + kNotKeptAwake);
}

INSTANTIATE_TEST_SUITE_P(Signals, WestonSeatless,
                         testing::Values(SignalCase{"Full_SIGTERM", "ostiv23", SIGTERM},
                                         SignalCase{"Full_SIGINT", "ostiv23", SIGINT},
                                         SignalCase{"Full_SIGHUP", "ostiv23", SIGHUP},
                                         SignalCase{"Compact_SIGTERM", "ostiv", SIGTERM},
                                         SignalCase{"Compact_SIGHUP", "ostiv", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

class Weston : public WaylandTest {};

// weston reports when each frame reached its output: the report says its figures come from the
// compositor, at the output's refresh rate.
TEST_F(Weston, FrameStatsFromPresentationFeedback) {
  WAYLAND_E2E_NEED(kWeston, kSetpriv);
  start_weston(1024, 768);
  e2e::ProcessOptions o =
      session().client({session().program("ostiv23"), "--frame-stats", "--control"});
  o.stdin_pipe = true;
  e2e::Process app(o);
  e2e::ControlClient rig(app);
  // The first frame on the output, and weston's report of it in: however long that took.
  std::string shown;
  e2e::wait_until(
      [&] {
        shown = rig.send("shown");
        return shown.find(" source=presentation") != std::string::npos;
      },
      30s, 100ms);
  ASSERT_NE(shown.find(" source=presentation"), std::string::npos) << shown << "\n" << app.err();
  app.signal(SIGTERM);
  ASSERT_EQ(app.wait(10s), (e2e::ExitStatus{true, 0}));
  const std::string report = app.err();
  EXPECT_NE(report.find("refresh rate: 60.00 Hz (compositor)"), std::string::npos) << report;
  EXPECT_NE(report.find("frames presented: 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("frames paced by the display: 1\n"), std::string::npos) << report;
}

// With presentation feedback, a control channel's `shown` answers with the time the compositor
// says the frame reached its output, not the frame clock's estimate.
TEST_F(Weston, ControlShownAnswersFromPresentationFeedback) {
  WAYLAND_E2E_NEED(kWeston, kSetpriv);
  start_weston(1024, 768);
  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--control"});
  o.stdin_pipe = true;
  e2e::Process app(o);
  e2e::ControlClient rig(app);
  // The first frames' reports tell the program that the compositor sends them.
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(rig.send("keys Q"), "ok");
  const std::string shown = rig.send("shown");
  EXPECT_EQ(shown.rfind("ok shown=", 0), 0u) << shown;
  EXPECT_NE(shown.find(" source=presentation"), std::string::npos) << shown;
  // Nothing keeps weston from blanking, and the state does not claim otherwise.
  const std::string state = rig.send("state");
  EXPECT_NE(state.find("\"kept_awake\":false"), std::string::npos) << state;
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(app.wait(10s), (e2e::ExitStatus{true, 0})) << app.err();
}

// Started as nohup and a script's background job leave it (SIGHUP and SIGINT ignored), the
// native Wayland backend takes both as nothing; SIGTERM still ends it with 0.
TEST_F(Weston, IgnoredSigintAndSighupEndNothing) {
  WAYLAND_E2E_NEED(kWeston, kSetpriv);
  start_weston(1024, 768);
  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--control"});
  o.stdin_pipe = true;
  o.ignored_signals = {SIGINT, SIGHUP};
  e2e::Process app(o);
  e2e::ControlClient rig(app);
  EXPECT_EQ(rig.send("keys Q"), "ok");
  for (const int sig : {SIGINT, SIGHUP}) {
    ASSERT_EQ(::kill(app.pid(), sig), 0);
    EXPECT_EQ(rig.send("keys W"), "ok");
    EXPECT_EQ(rig.send("shown").rfind("ok shown=", 0), 0u);
  }
  EXPECT_NE(rig.send("state").find("\"background\":[0,255,0]"), std::string::npos);
  ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
  EXPECT_EQ(app.wait(10s), (e2e::ExitStatus{true, 0})) << app.err();
  // Only the line every run on weston gives: it has no idle inhibitor.
  EXPECT_EQ(app.err(), std::string("ostiv23: ") + kNotKeptAwake);
}

}  // namespace
}  // namespace wayland_e2e
