// The key-help caption and how the label lays it out: its runs of blanks put every item on a line
// of its own with the right metrics, and the longest runs separate the groups of keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compact/ostiv.h"
#include "runtime/text.h"
#include "runtime/platform/text_freetype.h"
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

// With blanks as wide as the face the caption was laid out for (half an em, as in 굴림's
// half-width forms), every item has a line of its own and one empty line follows each group.
TEST(KeyHelp, HalfEmBlanksGiveOneItemPerLineAndAGapAfterEachGroup) {
  testing_support::FakeText text(8, 16);
  const auto lines =
      runtime::wrap_text(text, kGulim, utf8_to_u32(compact::key_help_caption()), 224);
  std::vector<std::u32string> expected;
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    expected.push_back(kItems[i]);
    for (int end : kGroupEnds) {
      if (static_cast<int>(i) + 1 == end) expected.emplace_back();
    }
  }
  EXPECT_EQ(lines, expected);
  EXPECT_LE(static_cast<int>(lines.size()) * 16, 599) << "the whole caption fits in the label";
}

// The face 굴림 maps to here has narrower blanks, so items share lines; the long runs still cross
// the edge, so every group starts at the left of a new line, and nothing is cut off below.
TEST(KeyHelp, RealFaceStartsEveryGroupOnANewLineAndFitsTheLabel) {
  std::vector<std::string> warnings;
  runtime::FreeTypeText text([&](const std::string& w) { warnings.push_back(w); });
  const auto lines =
      runtime::wrap_text(text, kGulim, utf8_to_u32(compact::key_help_caption()), 224);
  for (const auto& line : lines) {
    EXPECT_LE(runtime::text_width(text, kGulim, line), 224);
  }
  for (int end : kGroupEnds) {
    const std::u32string& first = kItems[static_cast<std::size_t>(end)];
    const std::u32string head = first.substr(0, first.find(U' ') + 1);  // "-S " is not "-Shift"
    bool starts_line = false;
    for (const auto& line : lines) starts_line = starts_line || line.rfind(head, 0) == 0;
    EXPECT_TRUE(starts_line) << "item " << end + 1 << " does not start a line";
  }
  EXPECT_LE(static_cast<int>(lines.size()) * text.metrics(kGulim).line_height, 599);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace
