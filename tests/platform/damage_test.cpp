// What a buffer lacks of the frame to show: each area once, empty ones never, an area inside
// another never, everything for a new buffer, and past the cap one box that still covers every
// area.
#include "runtime/platform/damage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using runtime::Damage;
using runtime::Rect;

// Single pixels at x = 0, 2, 4 and so on, with a gap between neighbours, so none holds or touches
// another. Their bounding box is 2n - 1 wide: three of them end at x = 4, a box of 5.
std::vector<Rect> strip_of(int n) {
  std::vector<Rect> out;
  for (int i = 0; i < n; ++i) out.push_back({i * 2, 0, 1, 1});
  return out;
}

TEST(Damage, KeepsEachAreaUntilTheBufferIsWrittenAndCapsTheirNumber) {
  const Rect a{1, 2, 3, 4};
  const Rect b{10, 10, 2, 2};
  const int cap = static_cast<int>(Damage::kMaxAreas);
  // When all is true the expected list is empty, because a buffer lacking everything keeps no
  // separate areas.
  struct Case {
    const char* what;
    bool written;  // the buffer was written once before the areas came
    std::vector<Rect> added;
    bool all;
    std::vector<Rect> expected;
  };
  const Case cases[] = {
      {"a new buffer lacks everything", false, {a}, true, {}},
      {"a written buffer lacks nothing", true, {}, false, {}},
      {"areas in the order they came", true, {a, b}, false, {a, b}},
      {"an empty area is none", true, {a, {5, 5, 0, 3}, {5, 5, 3, -1}}, false, {a}},
      {"up to the cap each area stays apart", true, strip_of(cap), false, strip_of(cap)},
      {"a whole frame changed again and again is written once",
       true,
       {{0, 0, 8, 4}, {0, 0, 8, 4}, {0, 0, 8, 4}},
       false,
       {{0, 0, 8, 4}}},
      {"an area inside one already lacked adds nothing",
       true,
       {{0, 0, 8, 8}, a},
       false,
       {{0, 0, 8, 8}}},
      {"an area holding those before takes their place",
       true,
       {a, b, {0, 0, 20, 20}},
       false,
       {{0, 0, 20, 20}}},
      {"overlapping areas stay apart",
       true,
       {{0, 0, 4, 4}, {2, 2, 4, 4}},
       false,
       {{0, 0, 4, 4}, {2, 2, 4, 4}}},
      {"one more: the box of those before, then it",
       true,
       [&] {
         // One area past the cap: the strip collapses into its box on row 0, and b, down at row
         // 10, stays apart from it.
         auto v = strip_of(cap);
         v.push_back(b);
         return v;
       }(),
       false,
       {{0, 0, cap * 2 - 1, 1}, b}},
  };
  for (const Case& c : cases) {
    Damage d;
    // Clearing stands in for a write, since a fresh Damage starts out lacking everything.
    if (c.written) d.clear();
    d.add(c.added);
    EXPECT_EQ(d.all(), c.all) << c.what;
    EXPECT_EQ(d.areas(), c.expected) << c.what;
  }
  // Asking for everything drops the areas already listed, and a later area must not bring the list
  // back.
  Damage d;
  d.clear();
  d.add(a);
  d.add_all();
  EXPECT_TRUE(d.all()) << "everything after areas";
  EXPECT_TRUE(d.areas().empty());
  d.add(b);
  EXPECT_TRUE(d.areas().empty()) << "an area beside everything";
}

TEST(Damage, WritingBringsTheBufferUpToTheFrameAndLeavesTheRestAlone) {
  constexpr int kW = 8;
  constexpr int kH = 4;
  runtime::Frame frame(kW, kH);
  frame.fill(frame.bounds(), 0x101010);
  // The filler differs from both frame colours, so any pixel the first write misses shows up.
  std::vector<runtime::Pixel> buffer(kW * kH, 0xdead);
  Damage d;
  d.write(frame, buffer.data(), kW);
  for (const runtime::Pixel p : buffer) ASSERT_EQ(p, 0x101010u) << "a new buffer written whole";
  EXPECT_FALSE(d.all());

  // The area covers columns 2 to 3 and rows 1 to 2. The checks below read its first pixel, its
  // last one, and the pixel just right of the last, which must keep the old colour.
  frame.fill({2, 1, 2, 2}, 0x202020);
  d.add(Rect{2, 1, 2, 2});
  // The frame still holds 0x101010 here, so a write of the whole frame would wipe this mark out.
  buffer[0] = 0xbeef;  // outside the area: left as it is
  d.write(frame, buffer.data(), kW);
  EXPECT_EQ(buffer[0], 0xbeefu);
  EXPECT_EQ(buffer[1 * kW + 2], 0x202020u);
  EXPECT_EQ(buffer[2 * kW + 3], 0x202020u);
  EXPECT_EQ(buffer[2 * kW + 4], 0x101010u);
  EXPECT_TRUE(d.areas().empty()) << "written: nothing left to write";
}

}  // namespace
