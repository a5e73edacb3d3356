// The window's X11 class on Xvfb: each edition's is its desktop entry's id, by which a desktop
// matches the running window to its launcher and icon.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr e2e::Tool kXprop{"xprop", "x11-utils"};

class WindowClassE2e : public e2e::E2eTest {};

TEST_F(WindowClassE2e, IsTheDesktopEntrysIdInBothEditions) {
  const std::string absent = e2e::missing_tools({e2e::kXvfb, e2e::kXdotool, kXprop});
  if (!absent.empty()) {
    if (e2e::in_ci()) FAIL() << absent;
    GTEST_SKIP() << absent;
  }
  for (const std::string program : {"ostiv23", "ostiv"}) {
    SCOPED_TRACE(program);
    e2e::App& app = start(e2e::program_path(program));
    ASSERT_TRUE(app.wait_ready([](const runtime::Frame&) { return true; }));
    const auto windows = app.input().search_visible("OSTIV POSITION");
    ASSERT_EQ(windows.size(), 1u);
    const auto r = e2e::run({.argv = {"xprop", "-display", server().display(), "-id",
                                      std::to_string(windows[0]), "WM_CLASS"}},
                            20s);
    const std::string id = "org.ostiv." + program;
    EXPECT_EQ(r.out, "WM_CLASS(STRING) = \"" + id + "\", \"" + id + "\"\n") << r.err;
    stop_app();
  }
}

}  // namespace
