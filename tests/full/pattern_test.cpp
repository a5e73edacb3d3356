// P: the 16-pixel grid with its cell numbers, the digit font, and how grid, help and keys meet.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/keys.h"
#include "full/ostiv23.h"
#include "runtime/compositor.h"
#include "runtime/surface.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using Full = testing_support::Harness<full::Ostiv>;
namespace vk = runtime::vk;

// The glyphs row by row: # ink, . paper, - never written.
constexpr std::array<std::array<const char*, 5>, 10> kGlyphs = {{
    {"###", "#-#", "#.#", "#-#", "###"},
    {"..#", ".-#", "..#", ".-#", "..#"},
    {"###", ".-#", "###", "#-.", "###"},
    {"###", ".-#", "###", ".-#", "###"},
    {"#.#", "#-#", "###", ".-#", "..#"},
    {"###", "#-.", "###", ".-#", "###"},
    {"###", "#-.", "###", "#-#", "###"},
    {"###", "#-#", "..#", ".-#", "..#"},
    {"###", "#-#", "###", "#-#", "###"},
    {"###", "#-#", "###", ".-#", "###"},
}};

// Checks the 3 x 5 box at (x, y) shows `digit`; unwritten pixels must show `under`.
void expect_digit(const runtime::Frame& f, int x, int y, int digit, runtime::Color ink,
                  runtime::Color paper, runtime::Color under) {
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The table is indexed without a bounds check, so the digit must be 0 to 9. Callers split
      // their numbers with / 10 and % 10, which keeps to that only for values from 0 to 99.
      const char g = kGlyphs[static_cast<std::size_t>(digit)][static_cast<std::size_t>(r)][c];
      // A '-' falls through to the under colour, so the check also fails when the drawing writes a
      // pixel it should leave alone. In all ten glyphs those are the middle pixels of the second
      // and fourth rows.
      const runtime::Color want = g == '#' ? ink : g == '.' ? paper : under;
      EXPECT_EQ(f.at(x + c, y + r), want)
          << "digit " << digit << " at " << x << "," << y << " pixel " << c << "," << r;
    }
  }
}

// The box at (x, y) is all `colour`: a digit that was not drawn.
void expect_blank(const runtime::Frame& f, int x, int y, runtime::Color colour) {
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(f.at(x + c, y + r), colour) << x + c << "," << y + r;
  }
}

// The four numbers of the cell whose corner is (x, y).
void expect_cell(const runtime::Frame& f, int x, int y, int row, int col, runtime::Color line,
                 runtime::Color complement, runtime::Color paper) {
  // The row number stands on top in the line colour, the column number below it in the complement.
  // Row 47 and column 63 read 4 7 over 6 3. Paper is passed as the under colour too, so this holds
  // only for cells with nothing drawn beneath the numbers.
  expect_digit(f, x + 2, y + 2, row / 10, line, paper, paper);
  expect_digit(f, x + 6, y + 2, row % 10, line, paper, paper);
  // From column 100 on, col / 10 is 10 or more, which is no single digit, and printnum draws
  // nothing for it. Column 119 therefore shows an untouched box and then a 9.
  if (col >= 100) {
    expect_blank(f, x + 2, y + 8, paper);
  } else {
    expect_digit(f, x + 2, y + 8, col / 10, complement, paper, paper);
  }
  expect_digit(f, x + 6, y + 8, col % 10, complement, paper, paper);
}

TEST(DigitFont, EveryGlyphWritesItsThirteenPixels) {
  Full h(64, 48);
  auto& p = h.program;
  p.hide_marks();
  // This colour differs from both ink and paper, so a pixel the glyph skips can be told from one
  // it writes.
  const runtime::Color under = RGB(9, 9, 9);
  for (int d = 0; d <= 9; ++d) {
    for (int r = 0; r < 5; ++r) {
      // All 15 pixels are reset before each digit. Otherwise a pixel left by the digit before
      // could pass for one this digit failed to write.
      for (int c = 0; c < 3; ++c)
        p.Me.PSet(static_cast<float>(20 + c), static_cast<float>(20 + r), under);
    }
    p.printnum(20, 20, static_cast<std::int16_t>(d), RGB(0, 200, 0), RGB(0, 0, 90));
    // Space has no action of its own. It only runs the refresh, so that the direct drawing above
    // reaches the frame that is read next.
    h.key(vk::Space);
    expect_digit(h.frame(), 20, 20, d, RGB(0, 200, 0), RGB(0, 0, 90), under);
  }
}

TEST(DigitFont, NumbersOutsideZeroToNineDrawNothing) {
  Full h(64, 48);
  // 10 and -1 lie just outside the range, and the last two are the limits of the 16-bit parameter.
  // An empty surface proves that not even paper pixels were written.
  for (int n : {10, -1, 100, 32767, -32768}) {
    h.program.printnum(20, 20, static_cast<std::int16_t>(n), kWhite, kWhite);
    EXPECT_TRUE(h.program.Me.surface().empty()) << n;
  }
}

TEST(Pattern, GridOn1024By768) {
  Full h(1024, 768);
  auto& p = h.program;
  h.key('P');
  EXPECT_EQ(p.patternon, -1);
  // Positions run from 0 to 1024 inclusive in steps of 16, which makes 1024 / 16 + 1 = 65, one
  // more than the 64 columns that can be seen. The row counter is back at 0 when the drawing ends.
  EXPECT_EQ(p.cellcol, 65);
  EXPECT_EQ(p.cellrow, 0);
  EXPECT_FALSE(p.Line1.Visible);
  EXPECT_FALSE(p.Label6.Visible);
  EXPECT_EQ(p.Me.ForeColor, kRed);
  EXPECT_EQ(p.Me.FontSize, 10);
  const auto& f = h.frame();
  for (int x = 0; x < 1024; x += 16) {
    // Apart from 0, these heights are not multiples of 16, so no horizontal line can colour them.
    // Red there has to come from the vertical line, down to the last row.
    for (int y : {0, 1, 15, 300, 767}) EXPECT_EQ(f.at(x, y), kRed) << x << "," << y;
  }
  for (int y = 0; y < 768; y += 16) {
    for (int x : {0, 1, 15, 500, 1023}) EXPECT_EQ(f.at(x, y), kRed) << x << "," << y;
  }
  // Columns and rows of a cell the numbering never writes.
  for (auto [x, y] :
       std::vector<std::pair<int, int>>{{33, 49}, {37, 50}, {41, 60}, {47, 63}, {40, 55}}) {
    // Taken from the corner (32, 48), these are offsets such as (1, 1) inside the lines, (5, 2)
    // between two digits and (8, 7) between the two numbers.
    EXPECT_EQ(f.at(x, y), kBlack) << x << "," << y;
  }
  // Corner divided by 16 gives the numbers: x = 32 is column 2 and y = 48 is row 3. The last call
  // takes the bottom right cell, 1008 / 16 = 63 and 752 / 16 = 47.
  expect_cell(f, 32, 48, 3, 2, kRed, kCyan, kBlack);
  expect_cell(f, 0, 0, 0, 0, kRed, kCyan, kBlack);
  expect_cell(f, 1008, 752, 47, 63, kRed, kCyan, kBlack);
  // The cell at (34, 50): 03 over 02, as named.
  expect_digit(f, 34, 50, 0, kRed, kBlack, kBlack);
  expect_digit(f, 38, 50, 3, kRed, kBlack, kBlack);
  expect_digit(f, 34, 56, 0, kCyan, kBlack, kBlack);
  expect_digit(f, 38, 56, 2, kCyan, kBlack, kBlack);
}

// The grid drawn one band of cell rows at a time gives every pixel, and the counters, that the
// drawing in its original order gives: lines first, then the numbers.
TEST(Pattern, BandedDrawingEqualsTheOriginalOrder) {
  // Guards the last size in the list: if the threshold were raised past it, no case would exercise
  // the direct path to memory any more.
  static_assert(std::size_t{2563} * 1700 * sizeof(runtime::Pixel) >
                runtime::Surface::kStreamingBytes);
  // The sizes cover whole cells, cut-off cells (1001 = 62 * 16 + 9), a last column one pixel wide
  // (33 = 2 * 16 + 1) and a window smaller than a single cell.
  for (auto [w, hgt] :
       std::vector<std::pair<int, int>>{{1024, 768},
                                        {1001, 777},
                                        {33, 17},
                                        {16, 16},
                                        {1, 1},
                                        {1920, 1080},
                                        // Beyond the caches, rows go straight to memory: every
                                        // other row of this width starts off a 16-byte boundary.
                                        {2563, 1700}}) {
    Full h(w, hgt);
    auto& p = h.program;
    p.hide_marks();
    // The three line components all differ, so swapped channels would show. The complement handed
    // to the unbanded drawing below is 255 minus each: 245, 55, 225.
    p.lred = 10, p.lgreen = 200, p.lblue = 30;
    p.bred = 5, p.bgreen = 6, p.bblue = 7;
    runtime::Compositor compositor(h.text);
    runtime::Frame composed;
    runtime::Frame ordered;
    p.patterndraw();
    compositor.compose(p.Me, composed);
    const runtime::Frame banded = composed;  // a copy keeps its pixels; the drawing goes on
    // Saved now because the second drawing sets the same two counters again.
    const auto counters = std::make_pair(p.cellrow, p.cellcol);
    // Without clearing, pixels left from the banded drawing could hide ones the second drawing
    // misses.
    p.Me.Cls();
    p.patterndraw_unbanded(RGB(10, 200, 30), RGB(245, 55, 225), RGB(5, 6, 7),
                           static_cast<std::int16_t>(w), static_cast<std::int16_t>(hgt));
    compositor.compose(p.Me, ordered);
    EXPECT_EQ(std::make_pair(p.cellrow, p.cellcol), counters) << w << "x" << hgt;
    for (int y = 0; y < hgt; ++y) {
      for (int x = 0; x < w; ++x) {
        // ASSERT leaves the test at the first difference; EXPECT could report millions of pixels
        // at the largest size.
        ASSERT_EQ(banded.at(x, y), ordered.at(x, y)) << w << "x" << hgt << " at " << x << "," << y;
      }
    }
  }
}

TEST(Pattern, ColumnsFromHundredKeepOnlyTheirUnitsDigit) {
  Full h(1920, 1080);
  h.key('P');
  // 1920 / 16 + 1 = 121, counting the position at 1920 just past the right edge.
  EXPECT_EQ(h.program.cellcol, 121);
  const auto& f = h.frame();
  expect_cell(f, 1584, 64, 4, 99, kRed, kCyan, kBlack);
  expect_cell(f, 1600, 64, 4, 100, kRed, kCyan, kBlack);
  expect_cell(f, 1904, 1056, 66, 119, kRed, kCyan, kBlack);
}

TEST(Pattern, ExtentRoundsHalvesToEvenAndOverflowFails) {
  struct Case {
    float pixels;
    int columns;
  };
  // Halves go to the even neighbour: 1023.5 becomes 1024 and gives 65 columns, 1039.5 becomes 1040
  // and gives 1040 / 16 + 1 = 66. Cutting the fraction off would give 64 and 65.
  for (const Case& c :
       {Case{1023.5f, 65}, Case{1039.5f, 66}, Case{1040.5f, 66}, Case{1024.49f, 65}}) {
    Full h(1024, 64);
    // The screen width is in twips, 15 to a pixel.
    h.rt.Screen.Width = c.pixels * 15;
    h.program.patterndraw();
    EXPECT_EQ(h.program.cellcol, c.columns) << c.pixels;
  }
  Full h(1024, 64);
  // The last position is 2047 * 16 = 32752, and the next step would reach 32768.
  h.rt.Screen.Width = 32767.0f * 15;  // the last position's step would pass 32767
  EXPECT_THROW(h.program.patterndraw(), std::overflow_error);
  // Here the extent itself is already too large for 16 bits.
  h.rt.Screen.Width = 40000.0f * 15;
  EXPECT_THROW(h.program.patterndraw(), std::overflow_error);
}

TEST(Pattern, MarksHiddenAndShownOnceBeforeTheDrawing) {
  Full h;
  std::vector<runtime::Frame> during;
  h.platform.on_present = [&](const runtime::Frame& f, long) { during.push_back(f); };
  h.key('P');
  ASSERT_GE(during.size(), 2u);
  const runtime::Frame& before = during.front();  // from the DoEvents ahead of the drawing
  EXPECT_EQ(before.at(0, 300), kBlack) << "crosshair hidden";
  // Column 16 is the first grid line away from the crosshair. Column 0 can't tell them apart,
  // since both are red there.
  EXPECT_EQ(before.at(16, 300), kBlack) << "no grid yet";
  EXPECT_EQ(during.back().at(16, 300), kRed);
  h.key('P');
  EXPECT_EQ(h.program.patternon, 0);
  EXPECT_TRUE(h.program.Me.surface().empty());
  EXPECT_TRUE(h.program.Line1.Visible);
  EXPECT_EQ(h.pixel(0, 300), kRed);
  EXPECT_EQ(h.pixel(16, 300), kBlack);
}

TEST(Pattern, BackgroundChangeErasesTheGridAndLeavesTheMarksHidden) {
  Full h;
  auto& p = h.program;
  h.keys({'P', 'S'});
  EXPECT_TRUE(p.Me.surface().empty());
  EXPECT_EQ(h.pixel(16, 300), RGB(1, 0, 0));
  EXPECT_FALSE(p.Line1.Visible);
  // Only the picture is gone; the flag still says the grid is on. The next P therefore takes the
  // switching-off path and brings the marks back, and it takes one more P to draw again.
  EXPECT_EQ(p.patternon, -1);
  h.key('P');
  EXPECT_TRUE(p.Line1.Visible);
  EXPECT_EQ(h.pixel(0, 300), kRed);
  EXPECT_EQ(h.pixel(16, 300), RGB(1, 0, 0));
  h.keys({vk::F6, 'P'});  // green lines on the new background
  expect_cell(h.frame(), 32, 48, 3, 2, RGB(0, 255, 0), RGB(255, 0, 255), RGB(1, 0, 0));
  EXPECT_EQ(h.pixel(16, 300), RGB(0, 255, 0));
}

TEST(Pattern, DoublePressDrawsTwiceAndLeavesTheFlagOff) {
  Full h;
  auto& p = h.program;
  // Both presses are queued before anything runs, so the DoEvents ahead of the first drawing
  // already handles the second. Both draw, and the flag ends at 0 with the grid on screen and the
  // marks hidden.
  h.platform.push_key('P');
  h.platform.push_key('P');
  h.settle();
  EXPECT_EQ(p.patternon, 0);
  EXPECT_FALSE(p.Line1.Visible);
  EXPECT_EQ(h.pixel(16, 300), kRed);
  // With the flag at 0 this press draws once more instead of clearing; the one after it clears and
  // shows the marks.
  h.key('P');
  EXPECT_EQ(p.patternon, -1);
  EXPECT_EQ(h.pixel(16, 300), kRed);
  h.key('P');
  EXPECT_EQ(p.patternon, 0);
  EXPECT_TRUE(p.Me.surface().empty());
  EXPECT_TRUE(p.Line1.Visible);
}

TEST(Pattern, DigitBoxesOverwriteHelpTextExceptTheirMiddles) {
  Full h;
  auto& p = h.program;
  h.key(vk::F1);
  h.settle();
  // Copied before P, because the loops below compare the help alone with the help under the grid.
  const runtime::Frame help = h.frame();
  h.key('P');
  const auto& f = h.frame();
  int kept_middles = 0, overwritten = 0, kept_elsewhere = 0;
  for (int y = 96; y < 480; y += 16) {
    for (int x = 96; x < 560; x += 16) {
      for (int dx : {2, 6}) {
        for (int dy : {2, 8}) {
          for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
              if (help.at(x + dx + c, y + dy + r) != kWhite) continue;
              // These are the two pixels no glyph writes, so help ink survives there. Elsewhere in
              // the box it turns into line colour, complement or paper, none of them white.
              const bool middle = c == 1 && (r == 1 || r == 3);
              if (middle) {
                EXPECT_EQ(f.at(x + dx + c, y + dy + r), kWhite);
                ++kept_middles;
              } else {
                EXPECT_NE(f.at(x + dx + c, y + dy + r), kWhite);
                ++overwritten;
              }
            }
          }
        }
      }
      // Columns 9 to 15 of row 14 lie right of and below all four digit boxes and between the grid
      // lines, so text must stay.
      for (int c = 9; c < 16; ++c) {
        if (help.at(x + c, y + 14) == kWhite) {
          EXPECT_EQ(f.at(x + c, y + 14), kWhite);
          ++kept_elsewhere;
        }
      }
    }
  }
  // These minimums keep the test from passing because the loops met no help ink.
  EXPECT_GT(kept_middles, 10);
  EXPECT_GT(overwritten, 100);
  EXPECT_GT(kept_elsewhere, 10);
  // P again clears grid and help together; the help's flag stays on.
  h.key('P');
  EXPECT_TRUE(p.Me.surface().empty());
  EXPECT_EQ(p.helpon, -1);
}

TEST(Pattern, HelpOverTheGridAndItsClearClearsBoth) {
  Full h;
  auto& p = h.program;
  h.keys({'P', vk::F1});
  h.settle();
  EXPECT_EQ(p.Me.ForeColor, kWhite);
  EXPECT_EQ(h.pixel(16, 300), kRed);
  EXPECT_GT(testing_support::count_ink(h.frame(), kWhite, {100, 100, 500, 300}, h.frame().bounds())
                .inside,
            500);
  // Help and grid share one surface, so clearing the help takes the grid too, while the grid's
  // flag and the hidden marks stay as they were.
  h.key(vk::F1);
  EXPECT_TRUE(p.Me.surface().empty());
  EXPECT_EQ(p.patternon, -1);
  EXPECT_FALSE(p.Line1.Visible);
  EXPECT_EQ(h.pixel(16, 300), kBlack);
}

TEST(Pattern, HelpLinesStillComingPrintOverTheGridInTheLineColour) {
  Full h;
  auto& p = h.program;
  h.key(vk::F1);
  // Runs until three help lines are out, so that P lands in the middle of the printing. The guard
  // turns a stalled timer into a failure instead of an endless loop.
  for (int guard = 0; p.helpline < 3 && guard < 1000; ++guard) h.rt.step();
  h.key('P');
  h.settle();
  // The remaining lines still came after P, printed with the colour and size P had set on the
  // shared form.
  EXPECT_EQ(p.helpline, 18);
  EXPECT_EQ(p.Me.ForeColor, kRed);
  EXPECT_EQ(p.Me.FontSize, 10);
  EXPECT_TRUE(p.Me.FontBold);
}

}  // namespace
