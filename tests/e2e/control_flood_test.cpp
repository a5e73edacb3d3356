// 100,000 random control lines into each program on Xvfb through a pipe (in the sanitizer
// build too): every line answered, the program still answering after them, Esc still ending it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "control_client.h"
#include "fixture.h"
#include "support/random_control_lines.h"

namespace {

using e2e::ControlClient;
using e2e::ExitStatus;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;

class ControlFloodE2e : public e2e::E2eTest, public testing::WithParamInterface<std::string> {};

// 100,000 random lines, valid and not, through the pipe as fast as the program takes them:
// every line gets its one answer, the program still answers after them, and Esc on the
// keyboard still ends it. Pauses are wait:0 and shown rare here: each pause that waits, or
// shown, holds the lines after it for a frame or more, and a frame is real time here.
TEST_P(ControlFloodE2e, HundredThousandRandomLinesThenEscEnds) {
  e2e::App& app = start(
      e2e::program_path(GetParam()), 1024, 768,
      {.args = {"--control"}, .env = {}, .window_name = "OSTIV POSITION", .stdin_pipe = true});
  ASSERT_TRUE(app.wait_ready([](const Frame& f) { return f.at(1000, 700) == RGB(0, 0, 0); }));
  std::mt19937 rng(GetParam() == "ostiv" ? 7 : 5);
  constexpr int kLines = 100'000;
  std::string lines;
  for (int i = 0; i < kLines; ++i) {
    lines += testing_support::random_control_line(rng, GetParam() == "ostiv",
                                                  {.max_wait_ms = 0, .shown_one_in = 1000}) +
             "\n";
  }
  ASSERT_TRUE(app.process().write_stdin(lines));
  std::string out;
  const bool all = e2e::wait_until(
      [&] {
        out = app.process().out();
        return std::count(out.begin(), out.end(), '\n') >= kLines;
      },
      240s, 50ms);
  ASSERT_TRUE(all) << std::count(out.begin(), out.end(), '\n') << " answers of " << kLines;
  std::size_t start = 0;
  for (int i = 0; i < kLines; ++i) {
    const std::size_t end = out.find('\n', start);
    const std::string answer = out.substr(start, end - start);
    ASSERT_TRUE(answer.rfind("ok", 0) == 0 || answer.rfind("error ", 0) == 0)
        << "answer " << i << ": " << answer;
    start = end + 1;
  }
  EXPECT_EQ(out.size(), start) << "more answers than lines";
  ControlClient rig(app.process(), start);
  EXPECT_EQ(rig.send("state").rfind("ok {", 0), 0u);
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
}

INSTANTIATE_TEST_SUITE_P(Programs, ControlFloodE2e, testing::Values("ostiv23", "ostiv"),
                         [](const auto& info) { return info.param; });

}  // namespace
