// Control floods into each program on Xvfb through a pipe (in the sanitizer build too): every
// line answered whatever the mix and the rate, memory flat, Esc still ending the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "control_client.h"
#include "fixture.h"
#include "support/random_control_lines.h"

namespace {

using e2e::ControlClient;
using e2e::ExitStatus;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

// Sends `lines` (each ending in LF) through the pipe at once and waits until each has its
// answer, after the `from` bytes of output read before; then every answer starts with "ok" or
// "error ", and there is no answer too many. Returns how much of the output was read then.
std::size_t flood(e2e::App& app, const std::string& lines, std::chrono::seconds timeout,
                  std::size_t from = 0) {
  const auto count = std::count(lines.begin(), lines.end(), '\n');
  // Written on a thread of its own: a program that stops taking lines holds the writer up.
  bool wrote = false;
  std::thread writer([&] { wrote = app.process().write_stdin(lines); });
  std::string out;
  const bool all = e2e::wait_until(
      [&] {
        out = app.process().out().substr(from);
        return std::count(out.begin(), out.end(), '\n') >= count;
      },
      timeout, 50ms);
  EXPECT_TRUE(all) << std::count(out.begin(), out.end(), '\n') << " answers of " << count;
  if (!all) app.process().signal(SIGKILL);  // lets a held-up writer go
  writer.join();
  EXPECT_TRUE(wrote || !all);
  std::size_t start = 0;
  for (long i = 0; all && i < count; ++i) {
    const std::size_t end = out.find('\n', start);
    const std::string answer = out.substr(start, end - start);
    EXPECT_TRUE(answer.rfind("ok", 0) == 0 || answer.rfind("error ", 0) == 0)
        << "answer " << i << ": " << answer;
    if (answer.rfind("ok", 0) != 0 && answer.rfind("error ", 0) != 0) break;
    start = end + 1;
  }
  EXPECT_TRUE(!all || out.size() == start) << "more answers than lines";
  return from + start;
}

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
  const std::size_t read = flood(app, lines, 240s);
  ControlClient rig(app.process(), read);
  EXPECT_EQ(rig.send("state").rfind("ok {", 0), 0u);
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
}

INSTANTIATE_TEST_SUITE_P(Programs, ControlFloodE2e, testing::Values("ostiv23", "ostiv"),
                         [](const auto& info) { return info.param; });

// state lines with shown as every Nth, more than the inbox holds at once, then a random mix
// with shown as about one line in 12: every line answered without help from the keyboard,
// and the memory the program uses stays as it was (the lines wait in the pipe, not in it).
class ControlShownRateE2e : public e2e::E2eTest,
                            public testing::WithParamInterface<std::tuple<std::string, int>> {};

TEST_P(ControlShownRateE2e, EveryLineAnsweredAndMemoryFlat) {
  const auto& [program, every] = GetParam();
  // The sanitizer's quarantine would otherwise keep freed blocks in the figures.
  e2e::App& app = start(e2e::program_path(program), 1024, 768,
                        {.args = {"--control"},
                         .env = {{"ASAN_OPTIONS", "quarantine_size_mb=4"}},
                         .window_name = "OSTIV POSITION",
                         .stdin_pipe = true});
  ASSERT_TRUE(app.wait_ready([](const Frame& f) { return f.at(1000, 700) == RGB(0, 0, 0); }));
  ControlClient warm(app.process());
  ASSERT_EQ(warm.send("state").rfind("ok {", 0), 0u);
  const long before = status_kib(app.process().pid(), "VmRSS");
  constexpr int kLines = 12'000;
  std::string lines;
  for (int i = 1; i <= kLines; ++i) lines += i % every == 0 ? "shown\n" : "state\n";
  std::mt19937 rng(static_cast<unsigned>(every));
  for (int i = 0; i < kLines; ++i) {
    lines += testing_support::random_control_line(rng, program == "ostiv",
                                                  {.max_wait_ms = 0, .shown_one_in = 12}) +
             "\n";
  }
  const std::size_t read = flood(app, lines, 240s, app.process().out().size());
  const long peak = status_kib(app.process().pid(), "VmHWM");
  RecordProperty("rss_before_kib", std::to_string(before));
  RecordProperty("peak_kib", std::to_string(peak));
  EXPECT_LT(peak - before, 32 * 1024) << "KiB: " << before << " before, " << peak << " at peak";
  ControlClient rig(app.process(), read);
  EXPECT_EQ(rig.send("state").rfind("ok {", 0), 0u);
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(), (ExitStatus{true, 0})) << app.err();
}

INSTANTIATE_TEST_SUITE_P(Rates, ControlShownRateE2e,
                         testing::Combine(testing::Values("ostiv23", "ostiv"),
                                          testing::Values(2, 12, 512)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_every_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
