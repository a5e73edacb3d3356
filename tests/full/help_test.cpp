// F1: the key help printed line by line, its states under a second F1, and what erases it.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "base/keys.h"
#include "base/text.h"
#include "full/ostiv23.h"
#include "runtime/text_layout.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using Full = testing_support::Harness<full::Ostiv>;
using Pixels = std::set<std::pair<int, int>>;
namespace vk = runtime::vk;
using namespace std::chrono_literals;

const runtime::FontSpec kHelpFont{"돋움체", 16, true};
// Where the help stands on a 1024 x 768 screen, clear of every label and the crosshair.
constexpr runtime::Rect kHelpArea{90, 1, 934, 539};

int line_height(Full& h) { return h.text.metrics(kHelpFont).line_height; }

// The ink of help slots printed with their tops at the given rows, at x = 100.
Pixels help_ink(Full& h, const std::vector<std::pair<int, int>>& slot_at_y) {
  Pixels p;
  for (auto [slot, y] : slot_at_y) {
    runtime::for_each_ink(h.text, kHelpFont, 100, y,
                          runtime::utf8_to_u32(full::kHelpLines[static_cast<std::size_t>(slot)]),
                          [&](int x, int yy) {
                            p.insert({x, yy});
                          });
  }
  return p;
}

// Slots first ... last printed one text line apart from `top`.
std::vector<std::pair<int, int>> lines_from(Full& h, int first, int last, int top) {
  std::vector<std::pair<int, int>> out;
  for (int s = first; s <= last; ++s) out.emplace_back(s, top + (s - first) * line_height(h));
  return out;
}

// Prints the differences of two pixel sets, for a readable failure.
std::string diff(const Pixels& got, const Pixels& want) {
  std::string out;
  int shown = 0;
  for (const auto& p : got) {
    if (!want.count(p) && shown++ < 8)
      out += " extra " + std::to_string(p.first) + "," + std::to_string(p.second);
  }
  for (const auto& p : want) {
    if (!got.count(p) && shown++ < 16)
      out += " missing " + std::to_string(p.first) + "," + std::to_string(p.second);
  }
  return out;
}

Pixels pixels_of(const Full& h, runtime::Color c, const runtime::Rect& area = kHelpArea) {
  Pixels p;
  for (int y = area.y; y < area.bottom(); ++y) {
    for (int x = area.x; x < area.right(); ++x) {
      if (h.pixel(x, y) == c) p.insert({x, y});
    }
  }
  return p;
}

// Moves the crosshair's horizontal line down to row 693, out of the way of text printed from
// the top of the screen (controls paint over the drawing).
void crosshair_low(Full& h) {
  h.key('9');
  for (int i = 0; i < 77; ++i) h.key(vk::Down);
  h.key('1');
}

// Runs frames until the help has printed `n` lines.
void until_line(Full& h, int n) {
  for (int guard = 0; h.program.helpline < n && guard < 1000; ++guard) h.rt.step();
  ASSERT_EQ(h.program.helpline, n);
}

TEST(HelpText, SlotsHoldTheTextsAsListed) {
  Full h;
  const std::vector<std::size_t> characters = {42, 0,  29, 22, 14, 14, 14, 14, 17,
                                               17, 17, 18, 15, 19, 24, 11, 11, 11};
  for (std::size_t slot = 0; slot < 21; ++slot) {
    const auto& text = h.program.helptext[slot];
    if (slot < characters.size()) {
      EXPECT_EQ(runtime::utf8_to_u32(text).size(), characters[slot]) << "slot " << slot;
      EXPECT_EQ(text, full::kHelpLines[slot]);
    } else {
      EXPECT_TRUE(text.empty()) << "slot " << slot;
    }
  }
  EXPECT_EQ(h.program.helptext[13], "P   : 패턴 표시(32픽셀단위)");
  EXPECT_EQ(h.program.helptext[2], "Q~I : 빨강 초록 파랑 노랑 하늘 보라 하얀 검정");
}

TEST(Help, PrintsOneLinePerTickFromTheTopLeftOfItsArea) {
  Full h;
  const runtime::Time pressed = h.platform.now();
  h.key(vk::F1);
  EXPECT_EQ(h.program.helpon, -1);
  EXPECT_TRUE(h.program.TmrHelpview.Enabled);
  EXPECT_TRUE(pixels_of(h, kWhite).empty());

  until_line(h, 1);
  {
    const Pixels got_ = pixels_of(h, kWhite), want_ = help_ink(h, {{0, 100}});
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
  EXPECT_FALSE(pixels_of(h, kWhite).empty());
  const runtime::Time first = h.platform.now() - pressed;
  EXPECT_GE(first, 50ms);
  EXPECT_LT(first, 70ms);

  until_line(h, 4);
  {
    const Pixels got_ = pixels_of(h, kWhite), want_ = help_ink(h, lines_from(h, 0, 3, 100));
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }

  until_line(h, 18);
  const runtime::Time last = h.platform.now() - pressed;
  EXPECT_GE(last, 900ms);
  EXPECT_LT(last, 1000ms);
  EXPECT_FALSE(h.program.TmrHelpview.Enabled);
  EXPECT_EQ(h.program.helpon, -1);
  const Pixels all = help_ink(h, lines_from(h, 0, 17, 100));
  {
    const Pixels got_ = pixels_of(h, kWhite), want_ = all;
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
  EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();

  // Keys that keep the background leave the text, and the text keeps its own colour.
  h.keys({vk::Space, 'I', vk::F5});
  {
    const Pixels got_ = pixels_of(h, kWhite), want_ = all;
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
  EXPECT_EQ(h.program.Me.FontSize, 16);
  EXPECT_TRUE(h.program.Me.FontBold);
}

TEST(Help, InkIsTheInverseOfTheBackground) {
  struct Case {
    int r, g, b;
    runtime::Color ink;
  };
  for (const Case& c : {Case{255, 255, 255, RGB(0, 0, 0)}, Case{0, 128, 255, RGB(255, 127, 0)}}) {
    Full h;
    h.program.bred = static_cast<std::int16_t>(c.r);
    h.program.bgreen = static_cast<std::int16_t>(c.g);
    h.program.bblue = static_cast<std::int16_t>(c.b);
    h.keys({vk::Space, vk::F1});
    until_line(h, 1);
    EXPECT_EQ(h.program.Me.ForeColor, c.ink);
    {
      const Pixels got_ = pixels_of(h, c.ink), want_ = help_ink(h, {{0, 100}});
      EXPECT_EQ(got_, want_) << diff(got_, want_);
    }
  }
}

TEST(Help, SecondF1WhileLinesAreComingClearsAndTheRestPrintsFromTheTop) {
  Full h;
  crosshair_low(h);
  h.key(vk::F1);
  until_line(h, 4);
  h.key(vk::F1);  // printing -> cleared while printing
  EXPECT_EQ(h.program.helpon, 0);
  EXPECT_TRUE(h.program.TmrHelpview.Enabled);
  EXPECT_TRUE(pixels_of(h, kWhite).empty());
  EXPECT_EQ(h.program.Me.CurrentY, 0.0f);

  h.settle();
  EXPECT_EQ(h.program.helpline, 18);
  EXPECT_FALSE(h.program.TmrHelpview.Enabled);
  const Pixels rest = help_ink(h, lines_from(h, 4, 17, 0));
  {
    const Pixels got_ = pixels_of(h, kWhite, {90, 0, 934, 539}), want_ = rest;
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }

  // Hidden again: the next F1 prints from slot 0 at (100, 100) over what is still there.
  h.key(vk::F1);
  EXPECT_EQ(h.program.helpon, -1);
  until_line(h, 1);
  Pixels both = rest;
  both.merge(help_ink(h, {{0, 100}}));
  {
    const Pixels got_ = pixels_of(h, kWhite, {90, 0, 934, 539}), want_ = both;
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
}

TEST(Help, F1AgainWhilePrintingAgainStartsOverWithoutClearing) {
  Full h;
  crosshair_low(h);
  h.key(vk::F1);
  until_line(h, 2);
  h.key(vk::F1);  // cleared while printing
  until_line(h, 3);
  const Pixels slot2 = help_ink(h, {{2, 0}});
  {
    const Pixels got_ = pixels_of(h, kWhite, {90, 0, 934, 539}), want_ = slot2;
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
  h.key(vk::F1);  // printing again, from slot 0
  EXPECT_EQ(h.program.helpon, -1);
  EXPECT_EQ(h.program.helpline, 0);
  h.settle();
  Pixels want = slot2;
  want.merge(help_ink(h, lines_from(h, 0, 17, 100)));
  {
    const Pixels got_ = pixels_of(h, kWhite, {90, 0, 934, 539}), want_ = want;
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
  EXPECT_EQ(h.program.helpline, 18);
}

TEST(Help, F1AfterAllLinesClearsThenPrintsAgain) {
  Full h;
  h.key(vk::F1);
  h.settle();
  h.key(vk::F1);  // shown -> hidden
  EXPECT_EQ(h.program.helpon, 0);
  EXPECT_FALSE(h.program.TmrHelpview.Enabled);
  EXPECT_TRUE(h.program.Me.surface().empty());
  h.key(vk::F1);
  h.settle();
  {
    const Pixels got_ = pixels_of(h, kWhite), want_ = help_ink(h, lines_from(h, 0, 17, 100));
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
}

TEST(Help, BackgroundChangeErasesTheTextAndLeavesTheFlag) {
  Full h;
  h.key(vk::F1);
  h.settle();
  h.key('W');  // green
  EXPECT_TRUE(h.program.Me.surface().empty());
  EXPECT_EQ(h.program.helpon, -1);
  const runtime::Frame before = h.frame();
  h.key(vk::F1);  // clears the already empty surface, flag off
  EXPECT_EQ(h.program.helpon, 0);
  EXPECT_EQ(h.pixel(300, 110), before.at(300, 110));
  h.key(vk::F1);
  h.settle();
  {
    const Pixels got_ = pixels_of(h, RGB(255, 0, 255)),
                 want_ = help_ink(h, lines_from(h, 0, 17, 100));
    EXPECT_EQ(got_, want_) << diff(got_, want_);
  }
}

}  // namespace
