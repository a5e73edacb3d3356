// Label word-wrap rules, with glyphs of known width.
#include <gtest/gtest.h>

#include "base/text.h"
#include "runtime/text_layout.h"
#include "support/fake_text.h"

namespace {

using runtime::utf8_to_u32;
using testing_support::FakeText;

std::vector<std::string> wrap(const std::string& caption, int width) {
  FakeText text(10);  // every character, blank included, is 10 px wide
  std::vector<std::string> out;
  for (const auto& line : runtime::wrap_text(text, {}, utf8_to_u32(caption), width)) {
    std::string s;
    for (char32_t c : line) s += c < 0x80 ? static_cast<char>(c) : '?';
    out.push_back(s);
  }
  return out;
}

TEST(Wrap, BreaksAtBlanksOnly) {
  struct Case {
    std::string caption;
    int width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"abc def", 100, {"abc def"}},
      {"abc def", 50, {"abc", "def"}},          // the word moves down, its blank stays behind
      {"abcdefgh ij", 50, {"abcdefgh", "ij"}},  // a word wider than the box keeps its line
      {"ab  cd", 60, {"ab  cd"}},               // blanks inside a line are kept
      {"", 50, {}},
      {"a\nb", 100, {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap(c.caption, c.width), c.lines) << '"' << c.caption << "\" at " << c.width;
  }
}

TEST(Wrap, RunOfBlanksCrossingTheEdgeEndsTheLineAndLeavesWholeEmptyLines) {
  // Width 50 = 5 characters. "ab" + 3 blanks fills the line exactly: the next word starts anew.
  EXPECT_EQ(wrap("ab   cd", 50), (std::vector<std::string>{"ab", "cd"}));
  // "ab" + 8 blanks: 3 fit, 5 left over = one whole line of blanks, so one empty line.
  EXPECT_EQ(wrap("ab        cd", 50), (std::vector<std::string>{"ab", "", "cd"}));
  // 7 left over: one empty line, the rest dropped; "cd" starts at the left edge.
  EXPECT_EQ(wrap("ab          cd", 50), (std::vector<std::string>{"ab", "", "cd"}));
}

TEST(Utf8, DecodesHangulAndSurvivesBrokenInput) {
  EXPECT_EQ(utf8_to_u32("키"), std::u32string(U"키"));
  EXPECT_EQ(utf8_to_u32("a\xff"
                        "b"),
            std::u32string(U"a\uFFFDb"));
  EXPECT_EQ(utf8_to_u32("\xed\x82"), std::u32string(U"\uFFFD"));  // cut short
}

}  // namespace
