// Drawing surface storage, erase, change tracking and composing.
#include "runtime/surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runtime {
namespace {

// Row writers in fixed runs of 16 without a branch, on pointers that cannot alias, so that the
// compiler vectorises them at -O2 too. `fresh` writes the background for a skipped pixel,
// `over` leaves it.
template <bool kFresh>
void write_row(const Pixel* __restrict src, Pixel* __restrict out, int n, Pixel back) {
  constexpr int kRun = 16;
  auto one = [back](Pixel s, Pixel under) {
    return s == Surface::kSkip ? (kFresh ? back : under) : s;
  };
  int x = 0;
  for (; x + kRun <= n; x += kRun) {
    for (int k = 0; k < kRun; ++k) out[x + k] = one(src[x + k], out[x + k]);
  }
  for (; x < n; ++x) out[x] = one(src[x], out[x]);
}

// Pixels [from, from + n) of `row` into `out`, a cell at a time, from `tiles` (the row's own,
// or resolved ones).
template <bool kFresh>
void write_cells(const Surface::Row& row, const Pixel* tiles, int from, Pixel* out, int n,
                 Pixel back) {
  const int width = row.width;
  std::size_t cell = static_cast<std::size_t>(from / width);
  int at = from % width;
  while (n > 0) {
    const std::size_t tile = row.cells.empty() ? 0 : row.cells[cell];
    const int run = std::min(n, width - at);
    write_row<kFresh>(tiles + tile * width + at, out, run, back);
    out += run;
    n -= run;
    at = 0;
    ++cell;
  }
}

// The whole 16-pixel cells of a row of 16-pixel cells, from cell `cell` on, into `out` with
// `put(at, tile)`, which stores 16 pixels; returns how many pixels went in. One tile for all
// cells is copied first, so that it stays in registers.
template <class Put>
int store_cells(const Surface::Row& row, const Pixel* tiles, std::size_t cell, Pixel* out, int n,
                Put put) {
  int x = 0;
  if (row.cells.empty()) {
    Pixel tile[16];
    std::copy_n(tiles, 16, tile);
    for (; x + 16 <= n; x += 16) put(out + x, tile);
  } else {
    for (; x + 16 <= n; x += 16, ++cell) {
      put(out + x, tiles + static_cast<std::size_t>(row.cells[cell]) * 16);
    }
  }
  return x;
}

}  // namespace

// What was drawn stays where it was drawn, as far as the new size reaches; the area the new
// size adds shows the background. A new buffer, not the old one reused: a frame may still be
// showing the old one.
void Surface::resize(int width, int height) {
  const std::shared_ptr<Pixels> old = pixels_;
  const int old_width = width_;
  const Rect kept = intersect(bounds(), Rect{0, 0, width, height});
  width_ = width;
  height_ = height;
  pixels_.reset();
  data_ = nullptr;
  x0_ = y0_ = std::numeric_limits<int>::max();
  x1_ = y1_ = std::numeric_limits<int>::min();
  streaming_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(Pixel) >
               kStreamingBytes;
  tiles_across_ = (width + 63) >> kTileShift;
  tiles_.assign(static_cast<std::size_t>(tiles_across_) * ((height + 63) >> kTileShift), 0);
  any_change_ = false;
  if (old == nullptr || kept.empty()) return;
  allocate();
  for (int y = kept.y; y < kept.y + kept.h; ++y) {
    std::copy_n(old->data() + static_cast<std::size_t>(y) * old_width + kept.x, kept.w,
                row(y) + kept.x);
  }
  x0_ = kept.x;
  y0_ = kept.y;
  x1_ = kept.x + kept.w;
  y1_ = kept.y + kept.h;
  touch(x0_, y0_, x1_, y1_);
}

void Surface::set_background(Pixel back) {
  clear();
  back_ = back;
}

void Surface::fill(int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, back_);
  touch(x0, y0, x1, y1);
}

void Surface::allocate() {
  pixels_ = std::make_shared<Pixels>(static_cast<std::size_t>(width_) * height_);
  data_ = pixels_->data();
}

// The pixels outside the old bounds hold whatever was there before the last erase, so the
// background goes into the four bands around the old bounds that the new ones add, except into
// row `whole`, which the caller writes whole.
void Surface::extend(int x0, int y0, int x1, int y1, int whole) {
  if (pixels_ == nullptr) allocate();
  auto fill_rows = [&](int fx0, int fy0, int fx1, int fy1) {
    if (whole < fy0 || whole >= fy1) {
      fill(fx0, fy0, fx1, fy1);
      return;
    }
    fill(fx0, fy0, fx1, whole);
    fill(fx0, whole + 1, fx1, fy1);
  };
  if (empty()) {
    fill_rows(x0, y0, x1, y1);
  } else {
    const int nx0 = std::min(x0, x0_);
    const int ny0 = std::min(y0, y0_);
    const int nx1 = std::max(x1, x1_);
    const int ny1 = std::max(y1, y1_);
    fill_rows(nx0, ny0, nx1, y0_);
    fill_rows(nx0, y1_, nx1, ny1);
    fill_rows(nx0, y0_, x0_, y1_);
    fill_rows(x1_, y0_, nx1, y1_);
    x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
  }
  x0_ = x0, y0_ = y0, x1_ = x1, y1_ = y1;
}

void Surface::set_span(int x0, int x1, int y, Pixel p) {
  if (y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_);
  if (x0 >= x1) return;
  prepare(x0, y, x1, y + 1);
  std::fill(row(y) + x0, row(y) + x1, p);
}

void Surface::set_column(int x, int y0, int y1, Pixel p) {
  if (x < 0 || x >= width_) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  if (y0 >= y1) return;
  prepare(x, y0, x + 1, y1);
  Pixel* cell = row(y0) + x;
  for (int y = y0; y < y1; ++y, cell += width_) *cell = p;
}

void Surface::set_block(int x, int y, int w, int h, const Pixel* pixels) {
  const Rect r = intersect({x, y, w, h}, {0, 0, width_, height_});
  if (r.empty()) return;
  bool any = false;
  for (int yy = r.y; yy < r.bottom() && !any; ++yy) {
    const Pixel* src = pixels + static_cast<std::size_t>(yy - y) * w - x;
    for (int xx = r.x; xx < r.right(); ++xx) any = any || src[xx] != kSkip;
  }
  if (!any) return;
  // The block's box counts as drawn; a skipped corner can only make the bounds a little larger.
  prepare(r.x, r.y, r.right(), r.bottom());
  for (int yy = r.y; yy < r.bottom(); ++yy) {
    Pixel* out = row(yy);
    const Pixel* src = pixels + static_cast<std::size_t>(yy - y) * w - x;
    for (int xx = r.x; xx < r.right(); ++xx) {
      if (src[xx] != kSkip) out[xx] = src[xx];
    }
  }
}

void Surface::set_blocks(std::span<const int> xs, int y, int w, int h,
                         std::span<const Pixel> pixels, bool shared) {
  const int y0 = std::max(y, 0);
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, height_));
  if (w <= 0 || y0 >= y1) return;
  const std::size_t area = static_cast<std::size_t>(w) * h;
  if (pixels.size() < (shared ? area : area * xs.size())) return;
  // Columns c0 to c1 of a block at bx lie inside the surface.
  auto columns = [&](long long bx, int& c0, int& c1) {
    c0 = static_cast<int>(std::max<long long>(0, -bx));
    c1 = static_cast<int>(std::min<long long>(w, width_ - bx));
    return c0 < c1;
  };
  // Every block's box counts as drawn, as in set_block; the union box of them all is marked.
  int left = std::numeric_limits<int>::max();
  int right = std::numeric_limits<int>::min();
  for (int bx : xs) {
    int c0 = 0, c1 = 0;
    if (!columns(bx, c0, c1)) continue;
    left = std::min(left, bx + c0);
    right = std::max(right, bx + c1);
  }
  if (left >= right) return;
  prepare(left, y0, right, y1);
  for (int yy = y0; yy < y1; ++yy) {
    Pixel* out = row(yy);
    const Pixel* src = pixels.data() + static_cast<std::size_t>(yy - y) * w;
    for (std::size_t i = 0; i < xs.size(); ++i, src += shared ? 0 : area) {
      int c0 = 0, c1 = 0;
      if (!columns(xs[i], c0, c1)) continue;
      Pixel* at = out + xs[i];
      // Without a branch, so that the compiler turns it into a blend.
      for (int c = c0; c < c1; ++c) at[c] = src[c] == kSkip ? at[c] : src[c];
    }
  }
}

void Surface::set_columns(std::span<const int> xs, int y0, int y1, Pixel p) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  if (y0 >= y1) return;
  columns_.clear();
  for (int x : xs) {
    if (x >= 0 && x < width_) columns_.push_back(x);
  }
  if (columns_.empty()) return;
  const auto [lo, hi] = std::minmax_element(columns_.begin(), columns_.end());
  // The columns' box grows the bounds; only the columns themselves change.
  grow(*lo, y0, *hi + 1, y1);
  for (int x : columns_) touch(x, y0, x + 1, y1);
  for (int y = y0; y < y1; ++y) {
    Pixel* out = row(y);
    for (int x : columns_) out[x] = p;
  }
}

void Surface::set_rows(int x, int y, std::span<const Row* const> rows) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& r = *rows[k];
    const long long yy = static_cast<long long>(y) + static_cast<long long>(k);
    if (r.tiles.empty() || yy < 0 || yy >= height_) continue;
    const int at = static_cast<int>(yy);
    const long long end = static_cast<long long>(x) + r.length;
    const int x0 = static_cast<int>(std::max<long long>(x, 0));
    const int x1 = static_cast<int>(std::min<long long>(end, width_));
    if (x0 >= x1) continue;
    const int from = static_cast<int>(static_cast<long long>(x0) - x);  // the row's first pixel
    if (!empty() && at >= y0_ && at < y1_) {
      prepare(x0, at, x1, at + 1);
      write_cells<false>(r, r.tiles.data(), from, row(at) + x0, x1 - x0, back_);
      continue;
    }
    // A row outside the bounds: everything the new bounds add around it gets the background,
    // the row itself is written whole, background and all.
    extend(x0, at, x1, at + 1, at);
    Pixel* out = row(at);
    std::fill(out + x0_, out + x0, back_);
    write_fresh(r, from, out + x0, x1 - x0);
    std::fill(out + x1, out + x1_, back_);
    touch(x0_, at, x1_, at + 1);
  }
}

// Rows of 16-pixel cells are written from their resolved tiles (the background in place of
// kSkip), 16 pixels at a time: one tile for all cells is held in registers and stored like a
// fill, a tile per cell is copied from a table small enough to stay in the first-level cache.
// On a surface beyond the caches they are stored past them.
void Surface::write_fresh(const Row& r, int from, Pixel* out, int n) {
  if (!r.resolved_valid || r.resolved_on != back_) {
    r.resolved.resize(r.tiles.size());
    write_row<true>(r.tiles.data(), r.resolved.data(), static_cast<int>(r.tiles.size()), back_);
    r.resolved_on = back_;
    r.resolved_valid = true;
  }
  const Pixel* tiles = r.resolved.data();
  if (r.width != 16 || from % 16 != 0) {
    write_cells<true>(r, tiles, from, out, n, back_);
    return;
  }
  const std::size_t cell = static_cast<std::size_t>(from / 16);
  int x = 0;
#if defined(__SSE2__)
  if (streaming_ && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
    // Stored past the caches: a line written whole need not be read in first, which halves the
    // memory traffic of a frame too large to stay cached until it is shown.
    x = store_cells(r, tiles, cell, out, n, [](Pixel* at, const Pixel* tile) {
      auto* to = reinterpret_cast<__m128i*>(at);
      const auto* src = reinterpret_cast<const __m128i*>(tile);
      for (int k = 0; k < 4; ++k) _mm_stream_si128(to + k, _mm_loadu_si128(src + k));
    });
    _mm_sfence();  // ordinary stores and readers after this see the row
  } else
#endif
  {
    // A fixed-size copy: inlined as a few vector moves.
    x = store_cells(r, tiles, cell, out, n, [](Pixel* at, const Pixel* tile) {
      std::memcpy(at, tile, 16 * sizeof(Pixel));
    });
  }
  if (x < n) write_cells<true>(r, tiles, from + x, out + x, n - x, back_);
}

void Surface::clear() {
  if (empty()) return;
  // Only forgotten, not erased: the next drawing puts the background back where it reaches.
  touch(x0_, y0_, x1_, y1_);
  x0_ = y0_ = std::numeric_limits<int>::max();
  x1_ = y1_ = std::numeric_limits<int>::min();
}

RectList Surface::take_changes() {
  RectList out;
  if (!any_change_) return out;
  const int tiles_down = tiles_across_ == 0 ? 0 : static_cast<int>(tiles_.size()) / tiles_across_;
  for (int ty = 0; ty < tiles_down; ++ty) {
    std::uint8_t* row = tiles_.data() + static_cast<std::size_t>(ty) * tiles_across_;
    int tx = 0;
    while (tx < tiles_across_) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      const int start = tx;
      while (tx < tiles_across_ && row[tx]) row[tx++] = 0;
      const Rect r{start << kTileShift, ty << kTileShift, (tx - start) << kTileShift,
                   1 << kTileShift};
      out.add(intersect(r, {0, 0, width_, height_}));
    }
  }
  any_change_ = false;
  return out;
}

void Surface::compose_into(Pixel* dest, int stride, const Rect& area) const {
  const Rect in = intersect(area, bounds());
  for (int y = area.y; y < area.bottom(); ++y) {
    Pixel* out = dest + static_cast<std::size_t>(y - area.y) * stride;  // the area's first pixel
    if (in.empty() || y < in.y || y >= in.bottom()) {
      std::fill_n(out, area.w, back_);
      continue;
    }
    std::fill(out, out + (in.x - area.x), back_);
    std::copy_n(data_ + static_cast<std::size_t>(y) * width_ + in.x, in.w, out + (in.x - area.x));
    std::fill(out + (in.right() - area.x), out + area.w, back_);
  }
}

}  // namespace runtime
