// The form's drawing surface: pixels drawn by PSet, Line and Print, kept until Cls or a new
// background colour. It holds final colours, the background already in place wherever nothing is
// drawn, so the frame shows its pixels as they are, without a pass that copies them. It knows
// where it holds anything (its bounds) and what changed since the last frame (in 64 x 64
// tiles), so a frame with nothing drawn or nothing new costs nothing here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/color.h"
#include "base/geometry.h"

namespace runtime {

class Surface {
 public:
  using Pixels = std::vector<Pixel>;

  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // What every pixel inside the bounds shows where nothing is drawn. A new one erases the drawing.
  void set_background(Pixel back);
  Pixel background() const { return back_; }

  void set(int x, int y, Pixel p) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) {
      return;
    }
    // Kept short: PSet is called for every pixel of printed text.
    if (x < x0_ || x >= x1_ || y < y0_ || y >= y1_) extend(x, y, x + 1, y + 1);
    data_[static_cast<std::size_t>(y) * width_ + x] = p;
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
  // A row of pixels made once and written many times: cells of `width` pixels from the row's
  // first pixel until it is `length` pixels long, cell i showing tile cells[i] of `tiles` (one
  // after another, `width` pixels each), or the first tile throughout when `cells` is empty.
  // kSkip leaves a pixel as it is.
  struct Row {
    std::vector<Pixel> tiles;
    int width = 0;
    std::vector<std::uint16_t> cells;
    int length = 0;
    // The tiles with the background in place of kSkip, for the background they were last
    // written on: a row written many times is resolved once.
    mutable std::vector<Pixel> resolved;
    mutable Pixel resolved_on = 0;
    mutable bool resolved_valid = false;
  };
  // rows[k] from (x, y + k) rightwards. A row below or above everything drawn so far is written
  // in one pass, the background included, so a screen drawn row by row from the top is written
  // once; rows of 16-pixel cells are then stored as fast as a fill.
  void set_rows(int x, int y, std::span<const Row* const> rows);
  // Surfaces larger than this are beyond the caches of most machines: rows written whole go
  // straight to memory (a 4K frame is 33 MB, a 1080p one 8 MB).
  static constexpr std::size_t kStreamingBytes = std::size_t{16} << 20;

  void clear();

  bool empty() const { return x1_ <= x0_; }
  // The smallest rectangle holding every drawn pixel, or a little more: a block's box counts as
  // drawn even where it skips a pixel.
  Rect bounds() const { return empty() ? Rect{} : Rect{x0_, y0_, x1_ - x0_, y1_ - y0_}; }

  // The pixels, row-major at the surface's size; only those inside bounds() are meaningful.
  // Shared, so that a frame can show them as they are; a resize starts a new buffer, so a frame
  // that still holds the old one never holds freed memory. Null before anything is drawn.
  std::shared_ptr<const Pixels> pixels() const { return pixels_; }

  // Writes `area` as the surface shows it (its pixels inside the bounds, the background everywhere
  // else) to `dest`, which holds the area's first pixel, with rows `stride` pixels apart.
  void compose_into(Pixel* dest, int stride, const Rect& area) const;

  Pixel at(int x, int y) const {
    return bounds().contains(x, y) ? data_[static_cast<std::size_t>(y) * width_ + x] : back_;
  }

  // What changed since the last call: drawn pixels and erased ones.
  RectList take_changes();

 private:
  static constexpr int kTileShift = 6;  // 64 x 64 pixel tiles
  void allocate();
  // Grows the bounds to hold [x0, x1) x [y0, y1), a range inside the surface, and puts the
  // background into the pixels it adds, except into row `whole`; they count as changed.
  void extend(int x0, int y0, int x1, int y1, int whole = -1);
  // extend() where the range is not inside the bounds yet.
  void grow(int x0, int y0, int x1, int y1) {
    if (x0 < x0_ || x1 > x1_ || y0 < y0_ || y1 > y1_) extend(x0, y0, x1, y1);
  }
  void fill(int x0, int y0, int x1, int y1);
  // Marks [x0, x1) x [y0, y1) as changed; the range lies inside the surface.
  void touch(int x0, int y0, int x1, int y1) {
    const int tx1 = (x1 - 1) >> kTileShift;
    const int ty1 = (y1 - 1) >> kTileShift;
    for (int ty = y0 >> kTileShift; ty <= ty1; ++ty) {
      std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(ty) * tiles_across_;
      for (int tx = x0 >> kTileShift; tx <= tx1; ++tx) row[tx] = 1;
    }
    any_change_ = true;
  }
  // extend() and then touch(), for a range about to be written.
  void prepare(int x0, int y0, int x1, int y1) {
    grow(x0, y0, x1, y1);
    touch(x0, y0, x1, y1);
  }
  Pixel* row(int y) { return data_ + static_cast<std::size_t>(y) * width_; }
  // Pixels [from, from + n) of `r` with the background in place of kSkip.
  void write_fresh(const Row& r, int from, Pixel* out, int n);

  int width_ = 0;
  int height_ = 0;
  Pixel back_ = 0;
  std::shared_ptr<Pixels> pixels_;         // allocated on first use
  Pixel* data_ = nullptr;                  // pixels_'s
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;  // bounds of the drawn pixels, empty when x1_ <= x0_
  int tiles_across_ = 0;
  std::vector<std::uint8_t> tiles_;  // 1 = changed since the last take_changes()
  bool any_change_ = false;
  bool streaming_ = false;    // larger than kStreamingBytes
  std::vector<int> columns_;  // set_columns' columns inside the surface, kept to allocate nothing
};

}  // namespace runtime
