// The arm64 programs draw the same pixels: each scene's --snapshot from the linux-arm64 build,
// run here through QEMU's user-mode emulator, equals this build's snapshot of it pixel for pixel,
// and where the scene is a golden one, its crop equals the golden image. And the arm64 program's
// X11 backend (SDL) covers a private Xvfb with that snapshot and takes keys through --control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/support/process.h"
#include "e2e/support/x_screen.h"
#include "e2e/support/xvfb.h"
#include "support/frame_diff.h"
#include "support/png_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Scene {
  const char* name;
  const char* program;
  const char* size;
  std::string keys;
  const char* golden = nullptr;  // tests/golden/<golden>.png, cropped from the frame at `area`
  runtime::Rect area{};
};

// Key `key` pressed `times` times.
std::string repeated(const std::string& key, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += " " + key;
  return out;
}

// The widest readouts reached with keys: the crosshair taken to (1919, 2159), the origin set there
// with Z, and the crosshair brought back to the top-left with the step back at 1. (The golden
// image of them is of readouts where the start places them, which no key brings back.)
std::string widest_readouts_keys() {
  return "9" + repeated("Right", 213) + " 2 Right 9" + repeated("Down", 239) + " 8 Down Z 9" +
         repeated("Left", 213) + " 2 Left 9" + repeated("Up", 239) + " 8 Up 1";
}

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"full_grid_cells", "ostiv23", "1024x768", "P", "pattern_cells", {16, 32, 64, 48}},
      {"full_grid_hundreds", "ostiv23", "1920x1080", "P", "pattern_hundreds", {1568, 0, 64, 32}},
      {"full_readouts_widest", "ostiv23", "1024x768", widest_readouts_keys()},
      {"full_start", "ostiv23", "1280x800", ""},
      {"full_help_and_colours", "ostiv23", "1024x768", "F1 wait:1200 3 Right Down E Y"},
      {"compact_start", "ostiv", "1280x800", ""},
      {"compact_colours_and_moves", "ostiv", "1024x768", "5 Right Down W R T"},
  };
  return all;
}

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

// Where the linux-arm64 preset built the programs, or nothing (a skip outside CI) without them.
std::optional<fs::path> arm64_build() {
  const char* dir = std::getenv("OSTIV_ARM64_BUILD_DIR");
  if (dir && fs::exists(fs::path(dir) / "ostiv23") && fs::exists(fs::path(dir) / "ostiv")) {
    return fs::path(dir);
  }
  return std::nullopt;
}

runtime::Frame snapshot(const std::vector<std::string>& command, const Scene& scene,
                        const fs::path& png) {
  std::vector<std::string> argv = command;
  for (const std::string& arg :
       {std::string("--snapshot"), png.string(), std::string("--size"), std::string(scene.size)}) {
    argv.push_back(arg);
  }
  if (!scene.keys.empty()) {
    argv.push_back("--keys");
    argv.push_back(scene.keys);
  }
  fs::remove(png);
  const e2e::RunResult r = e2e::run({.argv = argv}, 120s);
  EXPECT_EQ(r.status, (e2e::ExitStatus{true, 0})) << argv[0] << ": " << r.err;
  EXPECT_EQ(r.err, "") << argv[0];
  std::string error;
  auto frame = testing_support::read_png(png.string(), error);
  if (!frame) {
    ADD_FAILURE() << error;
    return runtime::Frame(1, 1);
  }
  return *frame;
}

runtime::Frame crop(const runtime::Frame& frame, const runtime::Rect& area) {
  runtime::Frame out(area.w, area.h);
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) out.row(y)[x] = frame.row(area.y + y)[area.x + x];
  }
  return out;
}

#define REQUIRE_ARM64_BUILD(arm64)                                                          \
  const auto arm64 = arm64_build();                                                         \
  if (!arm64) {                                                                             \
    if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") {                    \
      FAIL() << "no arm64 build in OSTIV_ARM64_BUILD_DIR (cmake --preset linux-arm64)";     \
    }                                                                                       \
    GTEST_SKIP() << "no arm64 build (cmake --preset linux-arm64 && cmake --build --preset " \
                    "linux-arm64)";                                                         \
  }

class Arm64Snapshot : public ::testing::TestWithParam<Scene> {};

TEST_P(Arm64Snapshot, EqualsThisBuildsAndTheGolden) {
  const Scene& scene = GetParam();
  REQUIRE_ARM64_BUILD(arm64);
  const fs::path out = fs::path(OSTIV_ARM64_TEST_DIR) / scene.name;
  fs::create_directories(out);
  const std::string native = std::string(scene.program) == "ostiv" ? OSTIV_BINARY : OSTIV23_BINARY;
  const runtime::Frame expected = snapshot({native}, scene, out / "amd64.png");
  const runtime::Frame actual = snapshot({"qemu-aarch64-static", (*arm64 / scene.program).string()},
                                         scene, out / "arm64.png");
  const auto diff = testing_support::compare_frames(actual, expected);
  EXPECT_TRUE(diff.same()) << testing_support::describe(diff) << "; both in " << out;

  if (scene.golden) {
    std::string error;
    const auto golden = testing_support::read_png(
        std::string(OSTIV_GOLDEN_DIR) + "/" + scene.golden + ".png", error);
    ASSERT_TRUE(golden) << error;
    const auto golden_diff = testing_support::compare_frames(crop(actual, scene.area), *golden);
    EXPECT_TRUE(golden_diff.same())
        << scene.golden << ": " << testing_support::describe(golden_diff);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Arm64Snapshot, ::testing::ValuesIn(scenes()),
                         [](const auto& info) { return std::string(info.param.name); });

// Waits until the program has written `count` lines starting with "ok"; false at the deadline.
bool answered(const e2e::Process& p, int count) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = p.out();
    int oks = 0;
    for (std::size_t at = 0; (at = out.find("ok", at)) != std::string::npos; ++at) {
      if (at == 0 || out[at - 1] == '\n') ++oks;
    }
    if (oks >= count) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(Arm64OnX11, TheWindowIsTheSnapshotKeysComeAndEscEnds) {
  REQUIRE_ARM64_BUILD(arm64);
  const fs::path out = fs::path(OSTIV_ARM64_TEST_DIR) / "x11";
  fs::create_directories(out);
  e2e::Xvfb x(1024, 768);
  e2e::Process p({.argv = {"qemu-aarch64-static", (*arm64 / "ostiv23").string(), "--control"},
                  .set_env = {{"DISPLAY", x.display()}},
                  .unset_env = {"WAYLAND_DISPLAY", "OSTIV_BACKEND"},
                  .stdin_pipe = true});
  const e2e::XScreen screen(x.display());
  ASSERT_TRUE(p.write_stdin("shown\n"));
  ASSERT_TRUE(answered(p, 1)) << p.out() << p.err();
  const Scene start{"x11_start", "ostiv23", "1024x768", ""};
  auto diff = testing_support::compare_frames(screen.grab(),
                                              snapshot({OSTIV23_BINARY}, start, out / "start.png"));
  EXPECT_TRUE(diff.same()) << "the first screen: " << testing_support::describe(diff);
  ASSERT_TRUE(p.write_stdin("keys Right W\nshown\n"));
  ASSERT_TRUE(answered(p, 3)) << p.out() << p.err();
  const Scene keyed{"x11_keyed", "ostiv23", "1024x768", "Right W"};
  diff = testing_support::compare_frames(screen.grab(),
                                         snapshot({OSTIV23_BINARY}, keyed, out / "keyed.png"));
  EXPECT_TRUE(diff.same()) << "after Right W: " << testing_support::describe(diff);
  ASSERT_TRUE(p.write_stdin("keys Esc\n"));
  EXPECT_EQ(p.wait(60s), (e2e::ExitStatus{true, 0})) << p.err();
  EXPECT_EQ(p.err(), "");
}

}  // namespace
