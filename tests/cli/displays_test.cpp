// The display options against a real X server of their own (Xvfb): the listing, and a display
// index the server does not have.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "e2e/support/environment.h"
#include "e2e/support/process.h"
#include "e2e/support/xvfb.h"

namespace {

using e2e::ExitStatus;
using namespace std::chrono_literals;

// Far more than any of these runs takes, even under the sanitizers.
constexpr auto kDeadline = 60s;

// The first two runs give the listing a working and then a failing output; the third asks for an
// index beyond the single display the server has.
TEST(Displays, ListingAndAMissingDisplay) {
  // A machine without Xvfb skips the test, but in CI its absence is a failure, so the test cannot
  // silently drop out there.
  if (const std::string absent = e2e::missing_tools({e2e::kXvfb}); !absent.empty()) {
    if (e2e::in_ci()) FAIL() << absent;
    GTEST_SKIP() << absent;
  }
  const e2e::Xvfb x(1280, 1024);
  const std::map<std::string, std::string> on_x = {{"DISPLAY", x.display()}};
  // Unset so that SDL goes by DISPLAY: either variable, inherited from a desktop session, could
  // lead it to another display server or driver.
  const std::vector<std::string> only_x = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

  const auto list =
      e2e::run({.argv = {OSTIV23_BINARY, "--list-displays"}, .set_env = on_x, .unset_env = only_x},
               kDeadline);
  EXPECT_EQ(list.status, (ExitStatus{true, 0})) << list.err;
  EXPECT_EQ(list.out.rfind("0  ", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("  1280x1024  "), std::string::npos) << list.out;
  // The first newline must also be the last character. Empty output would make both sides npos, so
  // the checks above are what rule it out.
  EXPECT_EQ(list.out.find('\n'), list.out.size() - 1) << "one display, one line: " << list.out;
  // A listing that cannot be written is a failure.
  const auto full =
      e2e::run({.argv = {"bash", "-c", "exec \"$0\" --list-displays >/dev/full", OSTIV23_BINARY},
                .set_env = on_x,
                .unset_env = only_x},
               kDeadline);
  // Bash puts the program's path in $0, and exec replaces the shell, so the status and the error
  // text are the program's own.
  EXPECT_EQ(full.status, (ExitStatus{true, 1})) << full.err;
  EXPECT_EQ(full.err, "ostiv23: cannot write to standard output: No space left on device\n");

  const auto missing =
      e2e::run({.argv = {OSTIV23_BINARY, "--display", "1"}, .set_env = on_x, .unset_env = only_x},
               kDeadline);
  // Index 1 is well formed, so it is refused only once the server's displays are known, yet with
  // status 2 and the hint.
  EXPECT_EQ(missing.status, (ExitStatus{true, 2})) << missing.err;
  EXPECT_NE(missing.err.find("--display 1"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("Try 'ostiv23 --help'"), std::string::npos) << missing.err;
}

TEST(Displays, NoDisplayAtAllIsStatusOne) {
  // Forcing the x11 driver with no DISPLAY to connect to keeps SDL from falling back on a driver
  // that needs no display.
  const auto r = e2e::run({.argv = {OSTIV23_BINARY, "--list-displays"},
                           .set_env = {{"SDL_VIDEODRIVER", "x11"}},
                           .unset_env = {"DISPLAY", "WAYLAND_DISPLAY"}},
                          kDeadline);
  EXPECT_EQ(r.status, (ExitStatus{true, 1}));
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err.rfind("ostiv23: no display", 0), 0u) << r.err;
}

}  // namespace
