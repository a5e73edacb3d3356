// Colour steps, step keys, digits and origin rounding shared by both editions.
#include <gtest/gtest.h>

#include <limits>

#include "base/keys.h"
#include "core/color.h"
#include "core/crosshair.h"

namespace {

// Checks the rules for colours, step sizes and origins by calling the core functions directly.
// Steps are compared with int arithmetic held to 0..255. Key lookups give an optional, so a key
// without a meaning differs from one that means black. A step found for a key is passed to
// apply_step with a gap, which changes the channels in place.
TEST(ColourStep, ClampsAtTheBoundsForEveryGap) {
  for (std::int16_t gap = 1; gap <= 9; ++gap) {
    for (int c = 0; c <= 255; ++c) {
      const auto v = static_cast<std::int16_t>(c);
      EXPECT_EQ(core::step_up(v, gap), std::min(255, c + gap)) << c << " + " << gap;
      EXPECT_EQ(core::step_down(v, gap), std::max(0, c - gap)) << c << " - " << gap;
    }
  }
  // Repeated S from black with gap 7: 7, 14, ... 252, then 255 on the 37th press.
  std::int16_t red = 0;
  // 36 presses of 7 make 252; one more would make 259, which is held at 255.
  for (int press = 1; press <= 36; ++press) red = core::step_up(red, 7);
  EXPECT_EQ(red, 252);
  EXPECT_EQ(core::step_up(red, 7), 255);
}

TEST(ColourKeys, PresetsAndStepsAsTheTablesGive) {
  struct Preset {
    char key;
    int r, g, b;
  };
  for (const Preset& p : std::vector<Preset>{{'Q', 255, 0, 0},
                                             {'W', 0, 255, 0},
                                             {'E', 0, 0, 255},
                                             {'R', 255, 255, 0},
                                             {'T', 255, 0, 255},
                                             {'Y', 0, 255, 255},
                                             {'U', 255, 255, 255},
                                             {'I', 0, 0, 0}}) {
    const auto c = core::background_preset(p.key);
    // ASSERT, because the lines below dereference the optional and must not run when it is empty.
    ASSERT_TRUE(c.has_value()) << p.key;
    EXPECT_EQ(c->red, p.r) << p.key;
    EXPECT_EQ(c->green, p.g) << p.key;
    EXPECT_EQ(c->blue, p.b) << p.key;
  }
  EXPECT_FALSE(core::background_preset('A'));
  std::int16_t r = 100, g = 100, b = 100;
  for (char k : std::string("SDF")) core::apply_step(*core::background_step(k), 5, r, g, b);
  // Three steps of 5 on a sum of 300 give 315. The channels are checked singly after the steps
  // down: 100 + 5 - 9 = 96.
  EXPECT_EQ(r + g + b, 315);
  core::apply_step(*core::background_step('X'), 9, r, g, b);
  core::apply_step(*core::background_step('C'), 9, r, g, b);
  core::apply_step(*core::background_step('V'), 9, r, g, b);
  EXPECT_EQ(r, 96);
  EXPECT_EQ(g, 96);
  EXPECT_EQ(b, 96);
  EXPECT_FALSE(core::background_step('G'));
}

TEST(GapKeys, OnlyTheMainKeyboardDigitsOneToNine) {
  for (int d = 1; d <= 9; ++d) EXPECT_EQ(core::gap_from_key(runtime::vk::digit(d)), d);
  // A gap of 0 would make a step that changes nothing, so the 0 key gives no gap.
  EXPECT_FALSE(core::gap_from_key(runtime::vk::digit(0)));
  // The numeric keypad has key codes of its own, so its digits must leave the gap alone.
  for (int d = 0; d <= 9; ++d) EXPECT_FALSE(core::gap_from_key(runtime::vk::numpad(d)));
}

TEST(Origin, RoundsToNearestWithHalvesToEvenAndNeverOverflows) {
  // Halves go to the even neighbour: 10.5 gives 10 but 11.5 gives 12. 32767.5 gives 32768, so the
  // result is not bound to 16 bits. Converting 1e20 straight to a 32-bit integer is undefined in
  // C++, so values out of range have to end at the type's limits.
  const std::vector<std::pair<float, std::int32_t>> cases = {
      {10.5f, 10},
      {11.5f, 12},
      {-2.5f, -2},
      {-3.5f, -4},
      {0.49f, 0},
      {0.51f, 1},
      {-0.5f, 0},
      {200.0f, 200},
      {32767.5f, 32768},
      {40000.0f, 40000},
      {-40000.0f, -40000},
      {1e8f, 100000000},
      {1e20f, std::numeric_limits<std::int32_t>::max()},
      {-1e20f, std::numeric_limits<std::int32_t>::min()}};
  for (const auto& [centre, origin] : cases) EXPECT_EQ(core::to_origin(centre), origin) << centre;
}

}  // namespace
