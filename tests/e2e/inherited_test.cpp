// What a caller may leave a program at start, on Xvfb for both programs: a standard stream
// closed (`<&-`, `>&-`, `2>&-`) and signals set to be ignored (nohup, a background job). The
// display connection never takes a standard stream's place, and an ignored signal is ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "control_client.h"
#include "fixture.h"

namespace {

using e2e::ControlClient;
using e2e::ExitStatus;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;

std::string fd_target(pid_t pid, int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd),
                                       error)
      .string();
}

class ClosedStreamE2e : public e2e::E2eTest,
                        public testing::WithParamInterface<std::tuple<std::string, int>> {};

// With the stream closed the program runs as with it on /dev/null: the stream is /dev/null, not
// the X socket; keys through the channel act; a closed standard output makes the answers stop
// with the one warning; Esc on the keyboard ends it with 0.
TEST_P(ClosedStreamE2e, TheStreamIsDevNullAndEscEndsWithZero) {
  const auto& [program, fd] = GetParam();
  e2e::App& app = start(e2e::program_path(program), 1024, 768,
                        {.args = {"--control", "--frame-stats"},
                         .env = {},
                         .window_name = "OSTIV POSITION",
                         .stdin_pipe = fd != 0,
                         .closed_fds = {fd}});
  ASSERT_TRUE(app.wait_ready([](const Frame& f) { return f.at(1000, 700) == RGB(0, 0, 0); }));
  EXPECT_EQ(fd_target(app.process().pid(), fd), "/dev/null");
  if (fd != 0) {
    ControlClient rig(app.process());
    if (fd == 1) {
      ASSERT_TRUE(app.process().write_stdin("keys Q\nstate\nkeys W\n"));
      EXPECT_TRUE(app.eventually([](const Frame& f) { return f.at(1000, 700) == RGB(0, 255, 0); },
                                 "green from the channel's keys"));
      EXPECT_TRUE(e2e::wait_until([&] { return !app.err().empty(); }));
    } else {
      EXPECT_EQ(rig.send("keys Q"), "ok");
      EXPECT_EQ(rig.send("shown").rfind("ok shown=", 0), 0u);
      EXPECT_EQ(rig.send("state").rfind("ok {\"program\":\"" + program + "\"", 0), 0u);
      EXPECT_EQ(app.pixel(1000, 700), RGB(255, 0, 0));
    }
  }
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
  if (fd == 1) {
    EXPECT_EQ(app.out(), "");
    EXPECT_EQ(app.err().substr(0, app.err().find('\n') + 1),
              program + ": warning: --control: standard output cannot be written; answers stop\n");
    EXPECT_NE(app.err().find(program + " frame timing\n"), std::string::npos) << app.err();
  }
  if (fd == 2) {
    EXPECT_EQ(app.out().find("error"), std::string::npos) << app.out();
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamE2e,
                         testing::Combine(testing::Values("ostiv23", "ostiv"),
                                          testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_fd" +
                                  std::to_string(std::get<1>(info.param));
                         });

class IgnoredSignalE2e : public e2e::E2eTest, public testing::WithParamInterface<std::string> {};

// Started as nohup and a script's background job leave it (SIGHUP and SIGINT ignored), the
// program takes both signals as nothing: it goes on answering and drawing, and Esc ends it.
TEST_P(IgnoredSignalE2e, SigintAndSighupEndNothing) {
  e2e::App& app = start(e2e::program_path(GetParam()), 1024, 768,
                        {.args = {"--control"},
                         .env = {},
                         .window_name = "OSTIV POSITION",
                         .stdin_pipe = true,
                         .ignored_signals = {SIGINT, SIGHUP}});
  ASSERT_TRUE(app.wait_ready([](const Frame& f) { return f.at(1000, 700) == RGB(0, 0, 0); }));
  ControlClient rig(app.process());
  for (const int sig : {SIGINT, SIGHUP, SIGINT}) {
    ASSERT_EQ(::kill(app.process().pid(), sig), 0);
    EXPECT_EQ(rig.send("keys Q"), "ok");
    EXPECT_EQ(rig.send("shown").rfind("ok shown=", 0), 0u);
  }
  EXPECT_EQ(app.pixel(1000, 700), RGB(255, 0, 0));
  EXPECT_TRUE(app.process().running());
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, IgnoredSignalE2e, testing::Values("ostiv23", "ostiv"),
                         [](const auto& info) { return info.param; });

}  // namespace
