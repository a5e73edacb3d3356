// The real programs in Xvfb under faults: no accelerated renderer (asked for, or a GL driver
// that cannot load), fonts missing, the window closed by the window system, and termination
// signals while a key handler is nested deep in an animation. Each must go on or end as Esc does.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/color.h"
#include "fixture.h"
#include "support/colours.h"

namespace {

using namespace testing_support::colours;
using e2e::App;
using e2e::AppOptions;
using e2e::ExitStatus;
using runtime::Color;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;

bool crosshair_shown(const Frame& f) {
  return f.at(0, f.height() - 1) == kRed && f.at(f.width() - 1, 0) == kRed;
}

long ink(const Frame& f, Color c, int x0, int y0, int w, int h) {
  long n = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) n += f.at(x, y) == c ? 1 : 0;
  }
  return n;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines of stderr that are not from the program itself (GL and EGL loaders talk too).
std::vector<std::string> own_lines(const std::string& err, const std::string& program) {
  std::vector<std::string> out;
  for (const std::string& l : lines(err)) {
    if (l.rfind(program + ":", 0) == 0) out.push_back(l);
  }
  return out;
}

// What a window manager does when the user closes a window: WM_DELETE_WINDOW.
void ask_to_close(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
}

void expect_exit_zero(App& app, const std::string& after) {
  const auto status = app.wait_exit(20s);
  ASSERT_TRUE(status.has_value()) << "still running after " << after;
  EXPECT_EQ(*status, (ExitStatus{true, 0})) << after << "\n" << app.err();
}

class Faults : public e2e::E2eTest {};

// Asked for software rendering, and with a GL driver that cannot load (whose probe raises X
// errors): the program draws in software, warns of nothing, names it in its frame report and
// works as ever.
TEST_F(Faults, WithoutAnAcceleratedRendererTheProgramDrawsInSoftware) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
  };
  const std::vector<Case> cases = {
      {"SDL_RENDER_DRIVER=software", {{"SDL_RENDER_DRIVER", "software"}}},
      // Mesa's loader leaks in its failure path and is unloaded before the leak check can name
      // it, so a sanitizer build does not look for leaks in this run.
      {"GL driver missing",
       {{"LIBGL_DRIVERS_PATH", "/nonexistent"}, {"LSAN_OPTIONS", "detect_leaks=0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppOptions options;
    options.env = c.env;
    options.args = {"--frame-stats"};
    App& app = start(e2e::program_path("ostiv23"), 1024, 768, options);
    ASSERT_TRUE(app.wait_ready(crosshair_shown));
    app.key("q");
    EXPECT_TRUE(app.eventually([](const Frame& f) { return f.at(512, 384) == kRed; }, "red"));
    app.key("Escape");
    expect_exit_zero(app, "Esc");
    // Software drawing is a designed path: no warning, and the frame report names it.
    EXPECT_TRUE(own_lines(app.err(), "ostiv23").empty()) << app.err();
    EXPECT_NE(app.err().find("\nrenderer: software\n"), std::string::npos) << app.err();
  }
}

// Only DejaVu installed, then no font at all: the readouts fall back to what there is, each
// problem is one line on stderr however often the text is drawn, and the run goes on.
TEST_F(Faults, WithFontsMissingTheProgramFallsBackAndWarnsOnce) {
  const std::filesystem::path dir = e2e::output_dir();
  struct Case {
    std::string name;
    std::string fonts;
    bool readable;
  };
  const std::vector<Case> cases = {{"only DejaVu", "/usr/share/fonts/truetype/dejavu", true},
                                   {"no fonts", (dir / "no-fonts").string(), false}};
  for (const Case& c : cases) {
    for (const std::string program : {"ostiv23", "ostiv"}) {
      SCOPED_TRACE(c.name + ", " + program);
      if (!e2e::program_built(program)) continue;
      const std::filesystem::path conf =
          dir / (program + "-" + std::to_string(c.readable) + ".conf");
      std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << c.fonts
                          << "</dir><cachedir>" << (dir / "fc-cache").string()
                          << "</cachedir></fontconfig>\n";
      AppOptions options;
      options.env = {{"FONTCONFIG_FILE", conf.string()}};
      App& app = start(e2e::program_path(program), 1024, 768, options);
      ASSERT_TRUE(app.wait_ready(crosshair_shown));
      // Keys that rewrite every readout, the key help, and many frames of text.
      for (const char* k : {"Right", "Down", "F1", "s", "F1", "Right"}) app.key(k);
      // The X readout, beside the centre at (2, 1): the inverse of the background (1, 0, 0) in
      // the full edition, red in the compact one.
      const Color readout = program == "ostiv23" ? RGB(254, 255, 255) : kRed;
      if (c.readable) {
        EXPECT_TRUE(app.eventually(
            [&](const Frame& f) { return ink(f, readout, 7, 6, 63, 17) > 8; }, "X readout drawn"));
      }
      app.key("Escape");
      expect_exit_zero(app, "Esc");
      const auto own = own_lines(app.err(), program);
      const std::set<std::string> distinct(own.begin(), own.end());
      EXPECT_EQ(distinct.size(), own.size()) << "a warning repeated:\n" << app.err();
      EXPECT_GE(own.size(), 1u) << "no warning for the missing faces";
      // At most one line per face the program names (full: four, compact: two) and one for
      // characters no font has.
      EXPECT_LE(own.size(), program == "ostiv23" ? 5u : 3u) << app.err();
      for (const std::string& l : own) EXPECT_EQ(l.rfind(program + ": warning: ", 0), 0u) << l;
    }
  }
}

// Closed by the window system, at rest and in the middle of an animation, and ended by SIGTERM,
// SIGINT or SIGHUP deep inside nested handlers: each run ends with status 0, as Esc ends it.
TEST_F(Faults, ClosedOrSignalledInTheMiddleOfAnimationsTheProgramEndsAsEscDoes) {
  struct Case {
    std::string program;
    std::vector<std::string> keys;  // what is running when the end comes
    std::string how;
  };
  const std::vector<Case> cases = {
      {"ostiv23", {}, "close"},
      {"ostiv23", {"a", "l", "l", "l", "p"}, "close"},
      {"ostiv23", {"a", "l", "l", "l"}, "SIGTERM"},
      {"ostiv23", {"a", "l", "l", "l"}, "SIGHUP"},
      {"ostiv", {}, "close"},
      {"ostiv", {"a", "a", "a"}, "close"},
      {"ostiv", {"a", "a", "a"}, "SIGTERM"},
      {"ostiv", {"a", "a", "a"}, "SIGINT"},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (const auto& k : c.keys) keys += k;
    SCOPED_TRACE(c.program + " [" + keys + "] " + c.how);
    if (!e2e::program_built(c.program)) continue;
    App& app = start(e2e::program_path(c.program));
    ASSERT_TRUE(app.wait_ready(crosshair_shown));
    for (const auto& k : c.keys) app.key(k);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(app.process().running()) << app.err();
    if (c.how == "close") {
      const auto windows = app.input().search_visible("OSTIV POSITION");
      ASSERT_EQ(windows.size(), 1u);
      ask_to_close(server().display(), windows.front());
    } else {
      app.process().signal(c.how == "SIGTERM" ? SIGTERM : c.how == "SIGHUP" ? SIGHUP : SIGINT);
    }
    expect_exit_zero(app, c.how);
  }
}

}  // namespace
