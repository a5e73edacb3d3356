// ostiv23 for real on Xvfb: the first screen, ways out, crosshair keys and mouse tracking,
// background presets and the automatic ramp, read back from the X server's screen.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/keys.h"
#include "fixture.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using e2e::App;
using e2e::ExitStatus;
using runtime::Color;
using runtime::Frame;
using runtime::Rect;
using runtime::RGB;
using namespace std::chrono_literals;
namespace vk = runtime::vk;

// The five labels' boxes: X and Y readouts, line and background readouts, version.
const std::vector<Rect> kLabelBoxes = {{10, 10, 63, 17},
                                       {10, 27, 63, 17},
                                       {599, 563, 216, 13},
                                       {599, 579, 216, 13},
                                       {735, 540, 58, 16}};

// The parts of the two markers around (0, 0) that lie inside the screen: the inner 5 x 5 square
// spans -2 ... 2, the outer 11 x 11 square -5 ... 5.
bool marker_pixel(int x, int y) {
  for (int edge : {2, 5}) {
    if ((x == edge && y <= edge) || (y == edge && x <= edge)) return true;
  }
  return false;
}

long count(const Frame& f, Color c, const Rect& box) {
  long n = 0;
  const Rect r = runtime::intersect(box, f.bounds());
  for (int y = r.y; y < r.bottom(); ++y) {
    for (int x = r.x; x < r.right(); ++x) n += f.at(x, y) == c ? 1 : 0;
  }
  return n;
}

bool in_label_box(int x, int y) {
  for (const Rect& b : kLabelBoxes) {
    if (b.contains(x, y)) return true;
  }
  return false;
}

// The first screen's shape, pixel by pixel: red lines on column 0 and row 0 with the markers'
// corners, white ink only inside the label boxes, black everywhere else. "" if it holds.
std::string first_screen_problem(const Frame& f) {
  for (int y = 0; y < f.height(); ++y) {
    for (int x = 0; x < f.width(); ++x) {
      const Color c = f.at(x, y);
      const bool red_expected = x == 0 || y == 0 || marker_pixel(x, y);
      const bool ok =
          red_expected ? c == kRed : (c == kBlack || (c == kWhite && in_label_box(x, y)));
      if (!ok) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               e2e::describe_color(c);
      }
    }
  }
  for (const Rect& b : kLabelBoxes) {
    if (b.right() <= f.width() && b.bottom() <= f.height() && count(f, kWhite, b) < 8) {
      return "no ink in the label at (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ")";
    }
  }
  return "";
}

// The frame the headless backend shows after the same keys: what the user must see on any
// backend.
using Headless = testing_support::Harness<full::Ostiv>;

bool painted(const Frame& f) {
  return f.at(0, f.height() - 1) == kRed && f.at(f.width() - 1, 0) == kRed &&
         count(f, kWhite, kLabelBoxes[0]) > 8;
}

std::string program() { return e2e::program_path("ostiv23"); }

class FullE2e : public e2e::E2eTest {};

class FullFirstScreen : public e2e::E2eTest,
                        public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(FullFirstScreen, CoversTheDisplayAsDesigned) {
  const auto [width, height] = GetParam();
  App& app = start(program(), width, height);
  ASSERT_TRUE(app.wait_ready(painted));
  const Frame screen = app.grab();
  ASSERT_EQ(screen.width(), width);

  // Probes that name the design, then every pixel.
  EXPECT_EQ(screen.at(0, 300), kRed);
  EXPECT_EQ(screen.at(0, height - 1), kRed);
  EXPECT_EQ(screen.at(width - 1, 0), kRed);
  EXPECT_EQ(screen.at(2, 2), kRed);
  EXPECT_EQ(screen.at(5, 5), kRed);
  EXPECT_EQ(screen.at(3, 3), kBlack);
  EXPECT_EQ(screen.at(width / 2, height / 2), kBlack);
  EXPECT_EQ(screen.at(width - 1, height - 1), kBlack);
  EXPECT_EQ(first_screen_problem(screen), "");

  // What the user sees is exactly the runtime's frame, 1:1, no scaling, offset or border.
  Headless expected(width, height);
  EXPECT_TRUE(e2e::same_image(screen, expected.frame(), "first-screen"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullFirstScreen,
                         testing::Values(std::pair{1024, 768}, std::pair{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

// Esc, SIGTERM and SIGINT each end a run with status 0; one server for the three runs.
TEST_F(FullE2e, EscAndTerminationSignalsExitWithStatusZero) {
  struct Way {
    std::string name;
    std::function<void(App&)> end;
  };
  const std::vector<Way> ways = {
      {"Esc", [](App& a) { a.key("Escape"); }},
      {"SIGTERM", [](App& a) { a.process().signal(SIGTERM); }},
      {"SIGINT", [](App& a) { a.process().signal(SIGINT); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    App& app = start(program());
    ASSERT_TRUE(app.wait_ready(painted));
    way.end(app);
    const auto status = app.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "still running after " << way.name;
    EXPECT_EQ(*status, (ExitStatus{true, 0})) << app.err();
    EXPECT_EQ(app.err(), "");
  }
}

// Without any display the program must not run unseen: one line says why and how to run it.
TEST(FullNoDisplay, ExitsWithOneLineNamingTheProblem) {
  e2e::ProcessOptions bare;
  bare.argv = {program()};
  bare.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  const auto r = e2e::run(bare, 30s);
  ASSERT_TRUE(r.status.has_value()) << "ostiv23 kept running without a display";
  EXPECT_EQ(*r.status, (ExitStatus{true, 1}));
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line:\n" << r.err;
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("xvfb-run"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(FullE2e, ArrowsMoveTheLineByGapAndQTurnsTheScreenRed) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));

  app.keys({"2", "Right", "Right", "Right"});
  ASSERT_TRUE(
      app.eventually([](const Frame& f) { return f.at(6, 300) == kRed && f.at(0, 300) == kBlack; },
                     "the vertical line on column 6"));
  Headless expected;
  expected.keys({vk::digit(2), vk::Right, vk::Right, vk::Right});
  const Frame moved = app.grab();
  EXPECT_TRUE(e2e::same_image(moved, expected.frame(), "moved"));
  EXPECT_EQ(moved.at(4, 300), kBlack);
  EXPECT_EQ(moved.at(8, 300), kBlack);
  EXPECT_EQ(moved.at(300, 0), kRed) << "the horizontal line stays on row 0";

  app.keys({"Left", "Down"});
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) {
        return f.at(4, 300) == kRed && f.at(6, 300) == kBlack && f.at(300, 2) == kRed &&
               f.at(300, 0) == kBlack;
      },
      "the crosshair at (4, 2)"));

  app.key("q");
  ASSERT_TRUE(
      app.eventually([](const Frame& f) { return f.at(512, 384) == kRed; }, "a red background"));
  const Frame red = app.grab();
  expected.keys({vk::Left, vk::Down, 'Q'});
  EXPECT_TRUE(e2e::same_image(red, expected.frame(), "red"));
  // Labels take the inverse of the background; nothing stays white.
  for (const Rect& b : kLabelBoxes) {
    EXPECT_GT(count(red, kCyan, runtime::Rect{b.x - 8, b.y - 8, b.w + 16, b.h + 16}), 8)
        << "label near " << b.x << "," << b.y;
  }
  EXPECT_EQ(count(red, kWhite, red.bounds()), 0);
  EXPECT_EQ(count(red, kRed, red.bounds()) + count(red, kCyan, red.bounds()),
            static_cast<long>(red.width()) * red.height());
}

TEST_F(FullE2e, KPutsTheCrosshairUnderThePointer) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));

  // Tracking off: the pointer moves alone and keeps the default arrow.
  app.mousemove(700, 500);
  ASSERT_TRUE(app.eventually([](const Frame& f) { return f.at(0, 300) == kRed; }, "a screen"));
  const e2e::PointerShape arrow = app.screen().cursor();
  app.key("k");
  app.mousemove(300, 200);
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) {
        return f.at(300, 50) == kRed && f.at(50, 200) == kRed && f.at(0, 400) == kBlack &&
               f.at(400, 0) == kBlack;
      },
      "the crosshair through (300, 200)"));
  const Frame tracked = app.grab();
  EXPECT_EQ(tracked.at(302, 200), kRed) << "inner marker";
  EXPECT_EQ(tracked.at(305, 200), kRed) << "outer marker";
  EXPECT_EQ(tracked.at(301, 201), kBlack);
  Headless expected;
  expected.key('K');
  expected.mouse(300, 200);
  EXPECT_TRUE(e2e::same_image(tracked, expected.frame(), "tracked"));
  // The pointer turns into a crosshair while it tracks.
  const e2e::PointerShape tracking = app.screen().cursor();
  EXPECT_NE(tracking, arrow);
  EXPECT_GT(tracking.xhot, 1) << "a crosshair's hot spot is its centre, not a tip";

  // A second K stops tracking: the next move leaves the crosshair where it is and brings the
  // arrow back.
  app.key("k");
  app.mousemove(600, 450);
  app.key("Right");  // a key after the move: its effect shows that the move has been handled
  ASSERT_TRUE(app.eventually([](const Frame& f) { return f.at(301, 50) == kRed; },
                             "the crosshair one pixel right"));
  EXPECT_EQ(app.grab().at(600, 100), kBlack);
  EXPECT_TRUE(e2e::wait_until([&] { return app.screen().cursor() == arrow; }, 5s))
      << "the pointer did not return to the arrow";
}

// One uniform colour over the whole screen (the marks hidden), or nothing.
std::optional<Color> uniform(const Frame& f) {
  // Scanned as raw pixels: the ramp is sampled as fast as this goes.
  const runtime::Pixel* p = f.data();
  const std::size_t n = static_cast<std::size_t>(f.width()) * f.height();
  if (std::find_if(p, p + n, [first = p[0]](runtime::Pixel q) { return q != first; }) != p + n) {
    return std::nullopt;
  }
  return runtime::from_pixel(p[0]);
}

// Letters act as the keyboard layout labels them, as virtual-key codes do on Windows; the digit
// row sets the step by position, even where the layout puts symbols on it. xdotool sends the key
// that carries the keysym named, so "a" on a French layout is the key at the US Q position
// (German, for both editions: tests/e2e/layout_test.cpp).
class FullLayoutE2e : public e2e::E2eTest {
 protected:
  // ostiv23 on a server whose keyboard has `layout`.
  App& start_with(const std::string& layout) {
    start(program());
    stop_app();  // the server now runs; the layout must be set before the program reads it
    set_layout(layout);
    App& app = start(program());
    EXPECT_TRUE(app.wait_ready(painted));
    return app;
  }
};

TEST_F(FullLayoutE2e, FrenchAStartsTheRampQTurnsRedAndTheDigitRowSetsTheStep) {
  App& app = start_with("fr");
  app.key("a");
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) {
        const auto c = uniform(f);
        return c && runtime::red_of(*c) > 0;
      },
      "the ramp running"));
  app.key("a");
  ASSERT_TRUE(app.eventually([](const Frame& f) { return first_screen_problem(f).empty(); },
                             "the first screen again"));
  // Unshifted, the French digit row gives "é" on the 2 key.
  app.keys({"eacute", "Right", "Right", "Right"});
  ASSERT_TRUE(
      app.eventually([](const Frame& f) { return f.at(6, 300) == kRed && f.at(0, 300) == kBlack; },
                     "the vertical line on column 6"));
  app.key("q");
  ASSERT_TRUE(
      app.eventually([](const Frame& f) { return f.at(512, 384) == kRed; }, "a red background"));
}

TEST_F(FullE2e, ARampsTheBackgroundWithMarksHiddenAndAAgainRestoresTheFirstScreen) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  const Frame first = app.grab();

  // Red rises frame by frame from black, in steps of gap, over a screen with nothing else on it:
  // four samples, each above the one before it and a whole number of steps from black. They
  // need not fall in one rise: at gap 9 a rise lasts half a second, and a sampler slowed by a
  // busy machine may take only one or two samples in each.
  const auto samples_rise = [&](int gap) {
    // Only a red above the one seen before is known to be on a rise: the first sample may come
    // in the middle of a fall.
    int last_red = 256;
    int rising = 0;
    std::vector<int> off_step;
    const bool seen = app.eventually(
        [&](const Frame& f) {
          const auto c = uniform(f);
          if (!c || runtime::green_of(*c) != 0 || runtime::blue_of(*c) != 0) return false;
          // A rise steps from black, a fall from 255: every red is a whole number of steps
          // from one of them, and a red that is no steps from black is on a fall.
          const int red = runtime::red_of(*c);
          const bool from_black = red % gap == 0;
          if (!from_black && (255 - red) % gap != 0) off_step.push_back(red);
          const bool up = from_black && red > last_red;
          last_red = red;
          return up && ++rising >= 4;
        },
        "four uniform reds rising with gap " + std::to_string(gap), 20s);
    EXPECT_TRUE(seen) << "rising samples: " << rising << ", last red " << last_red;
    EXPECT_TRUE(off_step.empty()) << "a red that is no whole number of steps from black or 255: "
                                  << off_step[0];
    EXPECT_LT(last_red, 255);
  };

  app.key("a");
  samples_rise(1);
  app.key("a");
  ASSERT_TRUE(app.eventually([](const Frame& f) { return first_screen_problem(f).empty(); },
                             "the first screen again"));
  EXPECT_TRUE(e2e::same_image(app.grab(), first, "first-screen-again"));

  app.keys({"9", "a"});
  samples_rise(9);
  // Esc ends the program also while the ramp runs.
  app.key("Escape");
  const auto status = app.wait_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{true, 0}));
}

}  // namespace
