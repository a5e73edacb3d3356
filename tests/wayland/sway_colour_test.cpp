// The full-screen colour on sway 1.7 headless: a frame of one colour as a small buffer that
// wp_viewporter stretches over the window, or whole. Each ramp step read back unresampled must
// be the snapshot's frame in that colour on every device pixel, at scale 1, at a fractional
// scale and where the logical size is cut; the frames with marks and the grid between ramps
// stay exact; and the frame report says which way the ramp's frames went.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "screencopy.h"
#include "support/frame_diff.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
const e2e::ExitStatus kSuccess{true, 0};

// What the panel must show for the snapshot `window`: its pixels in the top left, its
// background (the pixel at 0,0) in `background` where given, sway's black beyond what the window
// covers.
runtime::Frame on_panel(const runtime::Frame& window, int width, int height,
                        std::optional<runtime::Color> background = std::nullopt) {
  const runtime::Color was = window.at(0, 0);
  runtime::Frame panel(width, height);
  panel.fill(panel.bounds(), runtime::to_pixel(runtime::RGB(0, 0, 0)));
  for (int y = 0; y < window.height(); ++y) {
    for (int x = 0; x < window.width(); ++x) {
      const runtime::Color c = window.at(x, y);
      panel.put(x, y, runtime::to_pixel(background && c == was ? *background : c));
    }
  }
  return panel;
}

// wtype makes a new virtual keyboard each time, which the program has a moment later: each
// typing starts after a short pause.
std::vector<std::string> typed(const std::string& keys) { return {"-s", "300", keys}; }

// A number in the report after `prefix`, or -1.
long number_after(const std::string& report, const std::string& prefix) {
  const std::size_t at = report.find(prefix);
  return at == std::string::npos ? -1 : std::stol(report.substr(at + prefix.size()));
}

struct ColourCase {
  const char* name;
  int width;
  int height;
  const char* scale;
  int cover_width;  // what a full-screen window covers there
  int cover_height;
  const char* stretch;  // OSTIV_WAYLAND_STRETCH
  bool stretched;       // the ramp's frames go stretched
  friend void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }
};

class SwayStretchedColour : public WaylandTest, public testing::WithParamInterface<ColourCase> {
 protected:
  // Reads the output a few times while the ramp runs: each reading is the snapshot after A in
  // one red of the ramp's first phase, on every device pixel, and the ramp moves between them.
  void expect_ramp_frames(const runtime::Frame& after_a, const std::string& name) {
    const ColourCase& c = GetParam();
    // The ramp has begun once the crosshair's red at the top left corner is gone (a busy machine
    // may take a while to handle the key).
    std::string error;
    const bool begun = e2e::wait_until(
        [&] {
          const auto f = capture_output(session().socket_path(), 0, error);
          return f && f->width() > 1 && f->at(0, 0) == f->at(1, 1);
        },
        10s, 50ms);
    ASSERT_TRUE(begun) << name << ": the ramp did not begin " << error;
    runtime::Color first = 0;
    bool moved = false;
    for (int reading = 0; reading < 3; ++reading) {
      std::this_thread::sleep_for(300ms);
      const runtime::Frame shown = capture(0);
      ASSERT_EQ(shown.width(), c.width);
      const runtime::Color colour = shown.at(0, 0);
      // Red up from black in steps of one: never another component.
      EXPECT_TRUE(runtime::green_of(colour) == 0 && runtime::blue_of(colour) == 0)
          << name << ": " << std::hex << colour;
      const auto diff =
          testing_support::compare_frames(shown, on_panel(after_a, c.width, c.height, colour));
      EXPECT_TRUE(diff.same()) << name << " reading " << reading << ": "
                               << testing_support::describe(diff);
      if (reading == 0) first = colour;
      moved = moved || colour != first;
    }
    EXPECT_TRUE(moved) << name << ": the ramp did not move";
  }
};

// The ramp, then its end (marks back: a whole frame), the grid, the grid gone and the ramp
// again: every reading exact, and the report says which way the ramp's frames went. Stretched
// where asked, with every ramp frame counted; sway headless renders without a GPU, where whole
// buffers are the way unless asked (and a value that is neither always nor never is ignored).
TEST_P(SwayStretchedColour, RampFramesAreExactAndMarksAndGridBetweenThem) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kWtype);
  const ColourCase& c = GetParam();
  auto& sway = start_sway(1, {"output HEADLESS-1 mode " + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + " position 0 0 scale " + c.scale});
  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--frame-stats"});
  o.set_env["OSTIV_WAYLAND_STRETCH"] = c.stretch;
  e2e::Process app(o);
  const auto snap = [&](const std::string& keys) {
    return on_panel(snapshot("ostiv23", c.cover_width, c.cover_height, keys), c.width, c.height);
  };
  const runtime::Frame after_a = snapshot("ostiv23", c.cover_width, c.cover_height, "A");
  ASSERT_TRUE(shows(0, snap(""), "marks")) << app.err();
  ASSERT_TRUE(sway.type(typed("a")));
  expect_ramp_frames(after_a, "first ramp");
  ASSERT_TRUE(sway.type(typed("a")));
  EXPECT_TRUE(shows(0, snap("A A"), "ramp-ended"));
  ASSERT_TRUE(sway.type(typed("p")));
  EXPECT_TRUE(shows(0, snap("A A P"), "grid"));
  ASSERT_TRUE(sway.type(typed("p")));
  EXPECT_TRUE(shows(0, snap("A A P P"), "grid-gone"));
  ASSERT_TRUE(sway.type(typed("a")));
  expect_ramp_frames(after_a, "second ramp");
  app.signal(SIGTERM);
  ASSERT_EQ(app.wait(10s), kSuccess);
  const std::string report = app.err();
  const long timed = number_after(report, "animation frames timed: ");
  EXPECT_GT(timed, 0) << report;
  if (c.stretched) {
    const long stretched = number_after(
        report,
        "\nrenderer: shared memory; frames of one colour as a small buffer the compositor "
        "stretches (wp_viewporter): ");
    // Every animation frame here is a ramp step, of one colour.
    EXPECT_GE(stretched, timed) << report;
  } else {
    EXPECT_NE(report.find("\nrenderer: shared memory, every frame whole (the compositor renders "
                          "without a GPU)\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.rfind("ostiv23: warning: OSTIV_WAYLAND_STRETCH is neither always nor never: "
                           "ignored\n",
                           0),
              0u)
        << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwayStretchedColour,
                         testing::Values(ColourCase{"Stretched_Scale1_1024x768", 1024, 768, "1",
                                                    1024, 768, "always", true},
                                         ColourCase{"Stretched_Scale1_5_1200x800", 1200, 800, "1.5",
                                                    1200, 800, "always", true},
                                         ColourCase{"Stretched_Scale1_25_Cut_1366x768", 1366, 768,
                                                    "1.25", 1365, 768, "always", true},
                                         ColourCase{"Whole_Scale1_5_1200x800", 1200, 800, "1.5",
                                                    1200, 800, "sometimes", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wayland_e2e
