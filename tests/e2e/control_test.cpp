// Both programs driven through --control on Xvfb, as a rig drives them through a pipe: keys,
// shown (and the screen then really shows it), state, a snapshot equal to --snapshot's, the
// ramp or sweep seen running, the keyboard beside the channel, and the ways out.
#include <gtest/gtest.h>

#include <string>

#include "control_client.h"
#include "fixture.h"
#include "support/frame_diff.h"
#include "support/png_reader.h"

namespace {

using e2e::ControlClient;
using e2e::ExitStatus;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;

// Runs each scenario against both programs, checking two views of the same run: the channel's
// answers and the pixels read back from the screen. The fixture starts the program and waits for a
// black background, then a ControlClient sends one line at a time and returns its answer. Pixel
// (1000, 700) stands for the background throughout, so a key's effect shows as a change of colour
// there. Each scenario finishes by ending the program and expecting status 0.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ControlE2e : public e2e::E2eTest, public testing::WithParamInterface<std::string> {
 protected:
  // Must run before any ControlClient is made, since it opens the stdin pipe the client writes to.
  // A failed wait is only recorded, because ASSERT_TRUE cannot be used in a function that returns
  // a value.
  e2e::App& start_controlled() {
    e2e::App& app = start(
        e2e::program_path(GetParam()), 1024, 768,
        {.args = {"--control"}, .env = {}, .window_name = "OSTIV POSITION", .stdin_pipe = true});
    EXPECT_TRUE(app.wait_ready([](const Frame& f) { return f.at(1000, 700) == RGB(0, 0, 0); }));
    return app;
  }
};

TEST_P(ControlE2e, RigDrivesTheProgramThroughAPipe) {
  e2e::App& app = start_controlled();
  ControlClient rig(app.process());
  EXPECT_EQ(rig.send("keys Q"), "ok");
  const std::string shown = rig.send("shown");
  // rfind with position 0 can match only at the start, so this is a prefix test and whatever
  // follows "shown=" is left free.
  EXPECT_EQ(shown.rfind("ok shown=", 0), 0u) << shown;
  // Once shown has answered, the screen holds the frame: no polling.
  EXPECT_EQ(app.pixel(1000, 700), RGB(255, 0, 0));
  const std::string state = rig.send("state");
  EXPECT_TRUE(contains(state, "\"background\":[255,0,0]")) << state;
  EXPECT_TRUE(contains(
      state, "\"window\":{\"width\":1024,\"height\":768,\"full_screen\":true},\"display\":0"))
      << state;

  const auto dir = e2e::output_dir();
  const std::string png = (dir / "control.png").string();
  EXPECT_EQ(rig.send("snapshot " + png), "ok " + png);
  const std::string reference = (dir / "reference.png").string();
  // A second, separate run makes the reference with the same key and size, so the two images can
  // be compared pixel for pixel.
  const auto made = e2e::run({.argv = {e2e::program_path(GetParam()), "--snapshot", reference,
                                       "--keys", "Q", "--size", "1024x768"}},
                             60s);
  ASSERT_EQ(made.status, (ExitStatus{true, 0})) << made.err;
  std::string error;
  const auto got = testing_support::read_png(png, error);
  ASSERT_TRUE(got) << error;
  const auto expected = testing_support::read_png(reference, error);
  ASSERT_TRUE(expected) << error;
  EXPECT_TRUE(e2e::same_image(*got, *expected, "control-snapshot"));

  // The ramp (full) or the blocking sweep (compact) runs, and the channel answers meanwhile.
  EXPECT_EQ(rig.send("keys A"), "ok");
  const std::string ramp = rig.send("state");
  EXPECT_TRUE(contains(ramp, "\"ramp\":{\"running\":true")) << ramp;
  // The quit that follows also shows that a rejected line does not stop the channel.
  EXPECT_EQ(rig.send("nonsense").rfind("error unknown command", 0), 0u);
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
}

TEST_P(ControlE2e, KeyboardWorksBesideTheChannelAndEndOfInputKeepsTheProgram) {
  e2e::App& app = start_controlled();
  ControlClient rig(app.process());
  app.key("w");
  EXPECT_TRUE(app.eventually([](const Frame& f) { return f.at(1000, 700) == RGB(0, 255, 0); },
                             "green after W"));
  EXPECT_TRUE(contains(rig.send("state"), "\"background\":[0,255,0]"));
  app.process().close_stdin();
  // wait_exit gives no status while the program still runs, so an empty result after one second is
  // the pass. The rig must not send after this point, as its pipe is closed.
  EXPECT_FALSE(app.wait_exit(1s)) << "the program ended with its input";
  app.key("e");
  EXPECT_TRUE(app.eventually([](const Frame& f) { return f.at(1000, 700) == RGB(0, 0, 255); },
                             "blue after E"));
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
}

TEST_P(ControlE2e, EscSentThroughTheChannelIsAnsweredAndEndsTheProgram) {
  e2e::App& app = start_controlled();
  ControlClient rig(app.process());
  // The answer has to arrive before the program exits, or this send would not return "ok".
  EXPECT_EQ(rig.send("keys Escape"), "ok");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
}

INSTANTIATE_TEST_SUITE_P(Programs, ControlE2e, testing::Values("ostiv23", "ostiv"),
                         [](const auto& info) { return info.param; });

}  // namespace
