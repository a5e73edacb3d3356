// Golden scenes of the full edition: its pattern grid and its widest readouts.
#include "golden/scenes.h"

#include "full/ostiv23.h"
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

// The X and Y readouts at their widest: the origin at the far corner of a 4K panel and the
// crosshair back at the top-left.
runtime::Frame widest_readouts() {
  testing_support::Harness<full::Ostiv> h(1024, 768);
  h.program.zerox = 1919;
  h.program.zeroy = 2159;
  h.key(' ');  // any key rewrites the readouts
  return crop(h.frame(), {8, 8, 68, 38});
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
      // "X:-1919" and "Y:-2159" whole in their 63-px boxes.
      {"readouts_widest", widest_readouts},
  };
  return all;
}

}  // namespace golden
