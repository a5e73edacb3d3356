// Golden scenes of the full edition's pattern grid.
#include "golden/scenes.h"

#include "full/ostiv.h"
#include "support/harness.h"

namespace golden {

runtime::Frame crop(const runtime::Frame& frame, const runtime::Rect& area) {
  runtime::Frame out(area.w, area.h);
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) out.row(y)[x] = frame.row(area.y + y)[area.x + x];
  }
  return out;
}

namespace {

runtime::Frame grid(int width, int height, const runtime::Rect& area) {
  testing_support::Harness<full::Ostiv> h(width, height);
  h.key('P');
  return crop(h.frame(), area);
}

}  // namespace

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      // Four by three cells near the top-left corner, start colours.
      {"pattern_cells",
       [] {
         return grid(1024, 768, {16, 32, 64, 48});
       }},
      // Columns 98 to 101 on a 1920-wide screen: from 100 on the tens digit is gone.
      {"pattern_hundreds",
       [] {
         return grid(1920, 1080, {1568, 0, 64, 32});
       }},
  };
  return all;
}

}  // namespace golden
