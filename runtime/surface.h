// The form's drawing surface: pixels drawn by PSet, Line and Print, kept until Cls or a new
// background colour. It knows where it holds anything (its bounds) and what changed since the
// last frame (in 64 x 64 tiles), so a frame with nothing drawn or nothing new costs nothing here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/color.h"
#include "runtime/geometry.h"

namespace runtime {

class Surface {
 public:
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  void set(int x, int y, Pixel p) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) {
      return;
    }
    if (pixels_.empty()) allocate();
    pixels_[static_cast<std::size_t>(y) * width_ + x] = p | kDrawn;
    // The one-pixel case of touch(), kept short: PSet is called millions of times for the grid.
    x0_ = x < x0_ ? x : x0_;
    y0_ = y < y0_ ? y : y0_;
    x1_ = x >= x1_ ? x + 1 : x1_;
    y1_ = y >= y1_ ? y + 1 : y1_;
    tiles_[static_cast<std::size_t>(y >> kTileShift) * tiles_across_ + (x >> kTileShift)] = 1;
    any_change_ = true;
  }
  // One row span [x0, x1) in one colour; the fast path of horizontal lines.
  void set_span(int x0, int x1, int y, Pixel p);
  // One column span [y0, y1) in one colour; the fast path of vertical lines.
  void set_column(int x, int y0, int y1, Pixel p);
  // A block of w x h pixels, row by row; kSkip leaves a pixel as it is.
  static constexpr Pixel kSkip = 0xffffffffu;
  void set_block(int x, int y, int w, int h, const Pixel* pixels);
  // Blocks of w x h pixels at (xs[i], y), written row by row across all of them: `pixels` holds
  // one block for all (`shared`) or one block each, in the order of xs; kSkip as in set_block.
  void set_blocks(std::span<const int> xs, int y, int w, int h, std::span<const Pixel> pixels,
                  bool shared);
  // Several column spans [y0, y1) in one colour, written row by row.
  void set_columns(std::span<const int> xs, int y0, int y1, Pixel p);

  void clear();

  bool empty() const { return x1_ <= x0_; }
  // The smallest rectangle holding every drawn pixel.
  Rect bounds() const { return empty() ? Rect{} : Rect{x0_, y0_, x1_ - x0_, y1_ - y0_}; }

  // Writes `area` of `dest` (a row-major frame) in one pass: the surface's pixel where one is
  // drawn, `back` everywhere else.
  void compose_into(Pixel* dest, int dest_width, const Rect& area, Pixel back) const;

  bool drawn(int x, int y) const {
    return !pixels_.empty() && (pixels_[static_cast<std::size_t>(y) * width_ + x] & kDrawn) != 0;
  }

  // What changed since the last call: drawn pixels and erased ones.
  RectList take_changes();

 private:
  static constexpr Pixel kDrawn = 0xff000000u;
  static constexpr int kTileShift = 6;  // 64 x 64 pixel tiles
  void allocate();
  // Marks [x0, x1) x [y0, y1) as drawn and changed; the range lies inside the surface.
  void touch(int x0, int y0, int x1, int y1) {
    if (x0 < x0_) x0_ = x0;
    if (y0 < y0_) y0_ = y0;
    if (x1 > x1_) x1_ = x1;
    if (y1 > y1_) y1_ = y1;
    const int tx1 = (x1 - 1) >> kTileShift;
    const int ty1 = (y1 - 1) >> kTileShift;
    for (int ty = y0 >> kTileShift; ty <= ty1; ++ty) {
      std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(ty) * tiles_across_;
      for (int tx = x0 >> kTileShift; tx <= tx1; ++tx) row[tx] = 1;
    }
    any_change_ = true;
  }
  void touch_rect(const Rect& r) {
    if (!r.empty()) touch(r.x, r.y, r.right(), r.bottom());
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;  // 0 = not drawn; otherwise kDrawn | pixel; allocated on first use
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;  // bounds of the drawn pixels, empty when x1_ <= x0_
  int tiles_across_ = 0;
  std::vector<std::uint8_t> tiles_;  // 1 = changed since the last take_changes()
  bool any_change_ = false;
};

}  // namespace runtime
