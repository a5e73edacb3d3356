// The key-help caption and how the label lays it out: its runs of blanks put every item on a line
// of its own with the right metrics, and the longest runs separate the groups of keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "compact/ostiv.h"
#include "runtime/platform/text/text_freetype.h"
#include "runtime/text_layout.h"
#include "support/fake_text.h"

namespace {

using runtime::utf8_to_u32;

// The caption as one line of text, written out whole.
const char* const kWhole =
    "* 키 설명                          -left = move left                -right = move right       "
    "      -up = move up                 -down = move down                                         "
    "   -F5 = line RED                   -F6 = line GREEN              -F7 = line BLUE             "
    "   -F8 = line WHITE                                                  -Q = 255,0,0             "
    "        -W = 0,255,0                     -E = 0,0,255                      -R = 255,255,0     "
    "           -T = 255,0,255               -Y = 0,255,255               -U = 255,255,255         "
    "    -I = 0,0,0                                                             -S = RED ++        "
    "             -X = RED --                  -D = GREEN++                 -C = GREEN--           "
    "     -F = BLUE++                     -V = BLUE--                                              "
    "          -A = auto RGB                -Z = set position               -Shift = dsp ostiv "
    "value                                         -1~9 = value               -ESC = exit program";

const std::vector<std::u32string> kItems = {U"* 키 설명",           U"-left = move left",
                                            U"-right = move right", U"-up = move up",
                                            U"-down = move down",   U"-F5 = line RED",
                                            U"-F6 = line GREEN",    U"-F7 = line BLUE",
                                            U"-F8 = line WHITE",    U"-Q = 255,0,0",
                                            U"-W = 0,255,0",        U"-E = 0,0,255",
                                            U"-R = 255,255,0",      U"-T = 255,0,255",
                                            U"-Y = 0,255,255",      U"-U = 255,255,255",
                                            U"-I = 0,0,0",          U"-S = RED ++",
                                            U"-X = RED --",         U"-D = GREEN++",
                                            U"-C = GREEN--",        U"-F = BLUE++",
                                            U"-V = BLUE--",         U"-A = auto RGB",
                                            U"-Z = set position",   U"-Shift = dsp ostiv value",
                                            U"-1~9 = value",        U"-ESC = exit program"};
// Items after which the longest runs of blanks stand (1-based).
const std::vector<int> kGroupEnds = {5, 9, 17, 23, 26};

const runtime::FontSpec kGulim{"굴림", 12, true};

TEST(KeyHelp, CaptionIsTheWholeTextWithNoLineBreaks) {
  EXPECT_EQ(compact::key_help_caption(), kWhole);
  EXPECT_EQ(compact::key_help_caption().find('\n'), std::string::npos);
}

// One item per line and an empty line after each group: 33 lines.
std::vector<std::u32string> designed_lines() {
  std::vector<std::u32string> expected;
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    expected.push_back(kItems[i]);
    for (int end : kGroupEnds) {
      if (static_cast<int>(i) + 1 == end) expected.emplace_back();
    }
  }
  return expected;
}

// With blanks as wide as the face the caption was laid out for (half an em, as in 굴림's
// half-width forms), every item has a line of its own and one empty line follows each group.
TEST(KeyHelp, HalfEmBlanksGiveOneItemPerLineAndAGapAfterEachGroup) {
  testing_support::FakeText text(8, 16);
  const auto lines =
      runtime::wrap_text(text, kGulim, utf8_to_u32(compact::key_help_caption()), 224);
  EXPECT_EQ(lines, designed_lines());
  EXPECT_LE(static_cast<int>(lines.size()) * 16, 599) << "the whole caption fits in the label";
}

// The face 굴림 maps to here keeps that layout line for line, and nothing is cut off below.
TEST(KeyHelp, RealFaceGivesTheDesignedLinesAndFitsTheLabel) {
  std::vector<std::string> warnings;
  runtime::FreeTypeText text([&](const std::string& w) { warnings.push_back(w); });
  const auto lines =
      runtime::wrap_text(text, kGulim, utf8_to_u32(compact::key_help_caption()), 224);
  EXPECT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines, designed_lines());
  EXPECT_LE(static_cast<int>(lines.size()) * text.metrics(kGulim).line_height, 599);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// Characters that the help and the readouts print and that a poor face blurs: "~" must not look
// like "-", and ":" must keep apart from the "X" before it.
TEST(KeyHelp, TildeAndColonCanBeToldApart) {
  runtime::FreeTypeText text(nullptr);
  const auto rows_of = [&](char32_t c) {
    const runtime::Glyph& g = text.glyph(kGulim, c);
    std::vector<int> rows;  // the row of the topmost ink in each inked column
    for (int x = 0; x < g.width; ++x) {
      for (int y = 0; y < g.height; ++y) {
        if (g.mask[static_cast<std::size_t>(y) * g.width + x]) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  };
  const auto tilde = rows_of(U'~');
  ASSERT_FALSE(tilde.empty());
  EXPECT_NE(*std::min_element(tilde.begin(), tilde.end()),
            *std::max_element(tilde.begin(), tilde.end()))
      << "\"~\" is a flat bar";

  // Ink columns of "X:" drawn as a label draws it: one blank column at least between the two.
  std::vector<int> columns_x, columns_colon;
  const int x_advance = text.glyph(kGulim, U'X').advance;
  runtime::for_each_ink(text, kGulim, 0, 0, U"X:", [&](int x, int) {
    (x < x_advance ? columns_x : columns_colon).push_back(x);
  });
  ASSERT_FALSE(columns_x.empty());
  ASSERT_FALSE(columns_colon.empty());
  EXPECT_LT(*std::max_element(columns_x.begin(), columns_x.end()) + 1,
            *std::min_element(columns_colon.begin(), columns_colon.end()));
}

}  // namespace
