// Drawing surface storage, erase, change tracking and blending.
#include "runtime/surface.h"

#include <algorithm>
#include <limits>

namespace runtime {
namespace {

// A drawn pixel without its mark, or the background. Written in fixed runs of 16 without a
// branch, on pointers that cannot alias, so that the compiler vectorises it at -O2 too.
void blend_row(const Pixel* __restrict src, Pixel* __restrict out, int n, Pixel back) {
  constexpr Pixel kMark = 0xff000000u;
  constexpr int kRun = 16;
  int x = 0;
  for (; x + kRun <= n; x += kRun) {
    for (int k = 0; k < kRun; ++k) {
      const Pixel s = src[x + k];
      out[x + k] = (s & kMark) != 0 ? s & 0x00ffffffu : back;
    }
  }
  for (; x < n; ++x) {
    const Pixel s = src[x];
    out[x] = (s & kMark) != 0 ? s & 0x00ffffffu : back;
  }
}

}  // namespace

void Surface::resize(int width, int height) {
  width_ = width;
  height_ = height;
  pixels_.clear();
  x0_ = y0_ = std::numeric_limits<int>::max();
  x1_ = y1_ = std::numeric_limits<int>::min();
  tiles_across_ = (width + 63) >> kTileShift;
  tiles_.assign(static_cast<std::size_t>(tiles_across_) * ((height + 63) >> kTileShift), 0);
  any_change_ = false;
}

void Surface::allocate() { pixels_.assign(static_cast<std::size_t>(width_) * height_, 0); }

void Surface::set_span(int x0, int x1, int y, Pixel p) {
  if (y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_);
  if (x0 >= x1) return;
  if (pixels_.empty()) allocate();
  Pixel* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
  std::fill(row + x0, row + x1, p | kDrawn);
  touch(x0, y, x1, y + 1);
}

void Surface::set_column(int x, int y0, int y1, Pixel p) {
  if (x < 0 || x >= width_) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  if (y0 >= y1) return;
  if (pixels_.empty()) allocate();
  Pixel* cell = pixels_.data() + static_cast<std::size_t>(y0) * width_ + x;
  for (int y = y0; y < y1; ++y, cell += width_) *cell = p | kDrawn;
  touch(x, y0, x + 1, y1);
}

void Surface::set_block(int x, int y, int w, int h, const Pixel* pixels) {
  const Rect r = intersect({x, y, w, h}, {0, 0, width_, height_});
  if (r.empty()) return;
  if (pixels_.empty()) allocate();
  bool any = false;
  for (int yy = r.y; yy < r.bottom(); ++yy) {
    Pixel* row = pixels_.data() + static_cast<std::size_t>(yy) * width_;
    const Pixel* src = pixels + static_cast<std::size_t>(yy - y) * w - x;
    for (int xx = r.x; xx < r.right(); ++xx) {
      if (src[xx] == kSkip) continue;
      row[xx] = src[xx] | kDrawn;
      any = true;
    }
  }
  // The block's box counts as drawn; a skipped corner can only make the bounds a little larger.
  if (any) touch(r.x, r.y, r.right(), r.bottom());
}

void Surface::set_blocks(std::span<const int> xs, int y, int w, int h,
                         std::span<const Pixel> pixels, bool shared) {
  const int y0 = std::max(y, 0);
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, height_));
  if (w <= 0 || y0 >= y1) return;
  const std::size_t area = static_cast<std::size_t>(w) * h;
  if (pixels.size() < (shared ? area : area * xs.size())) return;
  if (pixels_.empty()) allocate();
  int left = std::numeric_limits<int>::max();
  int right = std::numeric_limits<int>::min();
  for (int yy = y0; yy < y1; ++yy) {
    Pixel* row = pixels_.data() + static_cast<std::size_t>(yy) * width_;
    const Pixel* src = pixels.data() + static_cast<std::size_t>(yy - y) * w;
    for (std::size_t i = 0; i < xs.size(); ++i, src += shared ? 0 : area) {
      const long long bx = xs[i];
      const int c0 = static_cast<int>(std::max<long long>(0, -bx));
      const int c1 = static_cast<int>(std::min<long long>(w, width_ - bx));
      bool any = false;
      for (int c = c0; c < c1; ++c) {
        if (src[c] == kSkip) continue;
        row[bx + c] = src[c] | kDrawn;
        any = true;
      }
      if (any) {
        left = std::min(left, static_cast<int>(bx) + c0);
        right = std::max(right, static_cast<int>(bx) + c1);
      }
    }
  }
  // As in set_block, each block's box counts as drawn; the union box of those drawn is marked.
  if (left < right) touch(left, y0, right, y1);
}

void Surface::set_columns(std::span<const int> xs, int y0, int y1, Pixel p) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  if (y0 >= y1) return;
  std::vector<int> inside;
  for (int x : xs) {
    if (x >= 0 && x < width_) inside.push_back(x);
  }
  if (inside.empty()) return;
  if (pixels_.empty()) allocate();
  const Pixel value = p | kDrawn;
  for (int y = y0; y < y1; ++y) {
    Pixel* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    for (int x : inside) row[x] = value;
  }
  for (int x : inside) touch(x, y0, x + 1, y1);
}

void Surface::clear() {
  if (empty()) return;
  const Rect b = bounds();
  for (int y = b.y; y < b.bottom(); ++y) {
    Pixel* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    std::fill(row + b.x, row + b.right(), 0u);
  }
  touch_rect(b);  // the erased pixels change too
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

void Surface::compose_into(Pixel* dest, int dest_width, const Rect& area, Pixel back) const {
  const Rect in = intersect(area, bounds());
  for (int y = area.y; y < area.bottom(); ++y) {
    Pixel* out = dest + static_cast<std::size_t>(y) * dest_width;
    if (in.empty() || y < in.y || y >= in.bottom()) {
      std::fill_n(out + area.x, area.w, back);
      continue;
    }
    std::fill(out + area.x, out + in.x, back);
    blend_row(pixels_.data() + static_cast<std::size_t>(y) * width_ + in.x, out + in.x, in.w, back);
    std::fill(out + in.right(), out + area.right(), back);
  }
}

}  // namespace runtime
