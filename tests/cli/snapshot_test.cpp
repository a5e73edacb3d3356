// Snapshots taken in process and decoded back with libpng; the PNG writer against libpng and with
// each of its allocations failing in turn; the start-up scale check on a headless display whose
// native mode differs from the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "app/launch_snapshot.h"
#include "app/png.h"
#include "app/scale_check.h"
#include "base/color.h"
#include "full/ostiv23.h"
#include "runtime/platform/text/text_freetype.h"
#include "support/colours.h"
#include "support/files.h"
#include "support/frame_diff.h"
#include "support/png_reader.h"
#include "support/scratch_dir.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;

class Snapshot : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }

  // Takes a snapshot of the full edition and reads it back.
  runtime::Frame shoot(const std::string& keys, int width = 1024, int height = 768) {
    std::string error;
    const auto steps = app::parse_key_steps(keys, error);
    EXPECT_TRUE(steps) << error;
    const std::string file = path("shot.png");
    EXPECT_TRUE(app::take_snapshot({file, *steps, width, height}, text_,
                                   app::make_program<full::Ostiv>(), error))
        << error;
    auto frame = testing_support::read_png(file, error);
    EXPECT_TRUE(frame) << error;
    std::filesystem::remove(file);
    return frame ? *frame : runtime::Frame();
  }

  testing_support::ScratchDir dir_{"ostiv-snapshot"};
  runtime::FreeTypeText text_{[](const std::string&) {}};
};

TEST_F(Snapshot, KeysMoveTheCrosshairAndColourTheScreen) {
  const runtime::Frame f = shoot("Right Right F6 Q");
  ASSERT_EQ(f.width(), 1024);
  ASSERT_EQ(f.height(), 768);
  EXPECT_EQ(f.at(500, 300), kRed) << "Q: red background";
  EXPECT_EQ(f.at(0, 300), kRed) << "the line has left column 0";
  EXPECT_EQ(f.at(2, 300), kGreen) << "F6: the moved crosshair in its line colour";
  EXPECT_EQ(f.at(500, 0), kGreen) << "the horizontal line stays on row 0";
}

TEST_F(Snapshot, StartScreenAtTheRequestedSize) {
  const runtime::Frame f = shoot("", 640, 480);
  ASSERT_EQ(f.width(), 640);
  ASSERT_EQ(f.height(), 480);
  EXPECT_EQ(f.at(0, 479), kRed);
  EXPECT_EQ(f.at(639, 0), kRed);
  EXPECT_EQ(f.at(320, 240), kBlack);
}

TEST_F(Snapshot, EscEndsTheRunWithTheFrameAsItWas) {
  const runtime::Frame f = shoot("Q Esc W");
  EXPECT_EQ(f.at(500, 300), kRed) << "W after Esc must not run";
}

TEST_F(Snapshot, WaitRunsTimedDrawingOnTheVirtualClock) {
  // The ramp is driven by a timer: without waiting it has not moved, with a wait it has.
  const runtime::Frame still = shoot("A");
  const runtime::Frame later = shoot("A wait:500");
  EXPECT_NE(still.at(500, 300), later.at(500, 300));
}

// Rows of the help's first lines (right of and below the readouts, above the labels) with
// anything but black in them.
int help_rows(const runtime::Frame& f) {
  int rows = 0;
  for (int y = 95; y < 300; ++y) {
    for (int x = 100; x < 500; ++x) {
      if (f.at(x, y) != kBlack) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

// A wait stops the clock MS milliseconds after the key, as a 60 Hz screen shows it then: the
// help prints a line every 50 ms timer tick, each at the first frame at or after it (the tick at
// 50 ms reaches the screen at the frame just after 50 ms), and its second line is empty.
TEST_F(Snapshot, WaitEndsMillisecondsAfterTheKey) {
  const int first_line = help_rows(shoot("F1 wait:60"));
  EXPECT_GT(first_line, 5) << "F1 wait:60: the first help line";
  struct Case {
    std::string keys;
    int rows;
  };
  const std::vector<Case> cases = {
      {"F1", 0},
      {"F1 wait:1", 0},
      {"F1 wait:49", 0},
      {"F1 wait:1 wait:59", first_line},  // waits add up from the key
      {"F1 wait:30 wait:30", first_line},
      {"F1 wait:116", first_line},  // the empty line came at 100 ms
  };
  for (const Case& c : cases) EXPECT_EQ(help_rows(shoot(c.keys)), c.rows) << c.keys;
  EXPECT_GT(help_rows(shoot("F1 wait:160")), first_line) << "the third line came at 150 ms";
  // The ramp steps once a frame: over 100 ms, steps at five frames, whichever way it is waited.
  const runtime::Frame ramp = shoot("A wait:100");
  EXPECT_EQ(ramp.at(500, 300), shoot("A wait:40 wait:60").at(500, 300));
  EXPECT_NE(ramp.at(500, 300), shoot("A wait:120").at(500, 300));
}

TEST_F(Snapshot, UnwritablePathWritesNothing) {
  std::string error;
  const std::string file = path("no-such-dir/shot.png");
  EXPECT_FALSE(
      app::take_snapshot({file, {}, 64, 48}, text_, app::make_program<full::Ostiv>(), error));
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// The programs' own writer as an independent decoder reads it: every pixel, whether rows are
// noise (stored nearly raw) or smooth (filtered and compressed), at sizes odd and even.
TEST_F(Snapshot, PngWriterKeepsEveryPixelAsLibpngReadsIt) {
  // 1500x1000 takes more than one IDAT chunk.
  const std::vector<std::pair<int, int>> sizes = {{1, 1},   {7, 3},     {3, 7},
                                                  {257, 5}, {640, 480}, {1500, 1000}};
  std::uint32_t noise = 12345;
  for (const auto& [width, height] : sizes) {
    runtime::Frame f(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        f.put(x, y,
              y % 3 == 0 ? (noise >> 8) & 0xffffff
                         : runtime::to_pixel(RGB((x * 37) & 255, (y * 91) & 255, 255 - (x & 255))));
      }
    }
    const std::string file = path("written.png");
    std::string error;
    ASSERT_TRUE(app::write_png(f, file, error)) << error;
    const auto back = testing_support::read_png(file, error);
    ASSERT_TRUE(back) << error;
    const auto diff = testing_support::compare_frames(*back, f);
    EXPECT_TRUE(diff.same()) << width << "x" << height << ": " << testing_support::describe(diff);
  }
  std::string error;
  EXPECT_FALSE(app::write_png(runtime::Frame(), path("empty.png"), error));
  EXPECT_FALSE(std::filesystem::exists(path("empty.png")));
}

// Memory that fails its `fail_at`-th allocation (from 1; 0: none) and counts the blocks still out.
class FailingMemory final : public app::EncoderMemory {
 public:
  explicit FailingMemory(long fail_at) : fail_at_(fail_at) {}
  void* allocate(std::size_t bytes) noexcept override {
    if (++made_ == fail_at_) return nullptr;
    void* block = std::malloc(bytes);
    if (block != nullptr) ++out_;
    return block;
  }
  void release(void* block) noexcept override {
    if (block != nullptr) --out_;
    std::free(block);
  }
  long made() const { return made_; }
  long out() const { return out_; }

 private:
  long fail_at_;
  long made_ = 0;
  long out_ = 0;
};

// Whichever allocation of the encoder fails, zlib's included, the write ends in std::bad_alloc
// (which the programs report as running out of memory) with nothing written and nothing kept;
// under the sanitizers, also nothing touched outside a block.
TEST_F(Snapshot, AFailedAllocationAnywhereInTheEncoderWritesNothingAndKeepsNothing) {
  const runtime::Frame frame = shoot("P F1 wait:1000");
  long allocations = 0;
  {
    FailingMemory counting(0);
    const app::EncodedBytes whole = app::encode_png(frame, counting);
    allocations = counting.made();
    EXPECT_EQ(counting.out(), 1) << "only the file's bytes stay taken";
  }
  ASSERT_GE(allocations, 10) << "too few allocations to stand for the encoder's";
  const std::string target = path("kept.png");
  std::ofstream(target, std::ios::binary) << "the older image";
  for (long k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
    FailingMemory memory(k);
    std::string error;
    EXPECT_THROW(app::write_png(frame, target, error, memory), std::bad_alloc);
    EXPECT_EQ(memory.out(), 0) << "blocks kept after the failure";
    EXPECT_EQ(testing_support::file_bytes(target), "the older image");
    EXPECT_EQ(testing_support::names_in(dir_.path()), std::vector<std::string>{"kept.png"});
  }
  FailingMemory memory(allocations + 1);
  std::string error;
  ASSERT_TRUE(app::write_png(frame, target, error, memory)) << error;
  EXPECT_EQ(memory.out(), 0);
  const auto back = testing_support::read_png(target, error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(testing_support::compare_frames(*back, frame).same());
}

TEST(ScaleCheck, WarnsWhenTheWindowIsNotTheNativeMode) {
  runtime::HeadlessPlatform same(1920, 1080);
  EXPECT_FALSE(app::scale_warning(same));

  runtime::HeadlessPlatform scaled(960, 540);
  scaled.set_native_mode({1920, 1080, 60});
  const auto warning = app::scale_warning(scaled);
  ASSERT_TRUE(warning);
  EXPECT_NE(warning->find("960x540"), std::string::npos) << *warning;
  EXPECT_NE(warning->find("1920x1080"), std::string::npos) << *warning;
  EXPECT_EQ(warning->find('\n'), std::string::npos) << "one line";

  runtime::HeadlessPlatform narrower(1920, 1000);
  narrower.set_native_mode({1920, 1080, 60});
  EXPECT_TRUE(app::scale_warning(narrower));

  runtime::HeadlessPlatform unknown(800, 600);
  unknown.set_native_mode({});
  EXPECT_FALSE(app::scale_warning(unknown)) << "a platform that cannot tell gives no warning";
}

// What a compositor's scaling shows, in words: the display's size and the window's, how the
// desktop maps it, and which columns and rows are left uncovered or cut off.
TEST(ScaleCheck, NamesTheColumnsAndRowsTheWindowDoesNotCoverOneToOne) {
  const auto shown = [](int width, int height, int display_width, int display_height, bool scaled) {
    runtime::Shown s;
    s.width = width;
    s.height = height;
    s.display = {display_width, display_height, 60};
    s.scaled = scaled;
    s.logical_width = 1092;
    s.logical_height = 614;
    s.scale = 1.25;
    return s;
  };
  const struct {
    runtime::Shown shown;
    const char* warning;  // null: none
  } cases[] = {
      {shown(1366, 768, 1366, 768, false), nullptr},
      {shown(1365, 768, 1366, 768, false),
       "the display has 1366x768 device pixels but the window covers 1365x768 (logical size "
       "1092x614 at scale 1.25): column 1365 is left uncovered"},
      {shown(1364, 767, 1366, 768, false),
       "the display has 1366x768 device pixels but the window covers 1364x767 (logical size "
       "1092x614 at scale 1.25): columns 1364-1365 and row 767 are left uncovered"},
      {shown(1366, 770, 1366, 768, false),
       "the display has 1366x768 device pixels but the window covers 1366x770 (logical size "
       "1092x614 at scale 1.25): rows 768-769 of the window are cut off"},
      {shown(1366, 768, 1366, 768, true),
       "the display has 1366x768 device pixels and the window's pixels are scaled onto 1366x768 "
       "of them (logical size 1092x614 at scale 1.25): not one to one"},
  };
  for (const auto& c : cases) {
    const auto warning = app::scale_warning(c.shown);
    EXPECT_EQ(warning.value_or("(none)"), c.warning ? c.warning : "(none)");
    EXPECT_EQ(app::one_to_one(c.shown), c.warning == nullptr);
  }
}

// Each state is told once: again only after it changed, nothing while the display settles, and
// a line for the other displays the window shows on at another scale.
TEST(ScaleCheck, TellsEachNewStateOnce) {
  runtime::Shown whole;
  whole.width = 1366;
  whole.height = 768;
  whole.display = {1366, 768, 60};
  runtime::Shown cut = whole;
  cut.width = 1365;
  app::ScaleCheck check;
  EXPECT_EQ(check.check(whole).size(), 0u);
  EXPECT_EQ(check.check(cut).size(), 1u);
  EXPECT_EQ(check.check(cut).size(), 0u) << "told again without a change";
  runtime::Shown settling = whole;
  settling.width = 900;
  settling.settled = false;
  EXPECT_EQ(check.check(settling).size(), 0u) << "told while the display settles";
  EXPECT_EQ(check.check(whole).size(), 0u);
  EXPECT_EQ(check.check(cut).size(), 1u) << "not told when it came back";

  runtime::Shown mirrored = whole;
  mirrored.scale = 2;
  runtime::DisplayInfo other;
  other.index = 1;
  other.name = "HEADLESS-2";
  other.scale = 1;
  mirrored.also_on = {other};
  const auto lines = check.check(mirrored);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "the window also shows on display 1 (HEADLESS-2) at scale 1, where its pixels are "
            "scaled: they are one to one only on the display it is full screen on, at scale 2");
  EXPECT_EQ(check.check(mirrored).size(), 0u);
}

}  // namespace
