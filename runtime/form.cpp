// The form's drawing methods.
#include "runtime/form.h"

#include <algorithm>
#include <vector>

#include "base/geometry.h"
#include "runtime/raster.h"
#include "runtime/text_layout.h"

namespace runtime {
namespace {

// Turns drawing calls in float coordinates and colours into whole-pixel writes on the form's
// surface. Each method converts its coordinates and colours first, then hands the surface the
// largest unit it can: a span, a column, a block, a set of rows or single pixels. The vectors
// columns_, blocks_ and rows_ are scratch space refilled by each call that uses them, so nothing
// in them may be relied on afterwards. Print and Cls also move the CurrentX and CurrentY position.
void pixel_columns(std::span<const float> xs, std::vector<int>& columns) {
  columns.clear();
  for (float x : xs) columns.push_back(to_pixel_coord(x));
}

}  // namespace

void Form::Line(float x1, float y1, float x2, float y2, Color c) {
  const Pixel p = to_pixel(c);
  const int ax = to_pixel_coord(x1);
  const int ay = to_pixel_coord(y1);
  const int bx = to_pixel_coord(x2);
  const int by = to_pixel_coord(y2);
  const Rect clip{0, 0, surface_.width(), surface_.height()};
  // Both ends are drawn, hence the + 1: x from 7 to 3 gives a span starting at 3 with width 5. A
  // single point also takes this branch, as its two y values are equal.
  if (ay == by) {
    const Rect span = intersect({std::min(ax, bx), ay, std::abs(bx - ax) + 1, 1}, clip);
    if (!span.empty()) surface_.set_span(span.x, span.right(), span.y, p);
    return;
  }
  if (ax == bx) {
    const Rect span = intersect({ax, std::min(ay, by), 1, std::abs(by - ay) + 1}, clip);
    if (!span.empty()) surface_.set_column(span.x, span.y, span.bottom(), p);
    return;
  }
  raster_line(ax, ay, bx, by, clip, [&](int x, int y) { surface_.set(x, y, p); });
}

void Form::PSetBlock(float x, float y, int w, int h, std::span<const Color> colours) {
  Pixel block[64];
  // The sign tests come first so that a negative size is never cast to an unsigned one. An 8 x 8
  // block just fits the buffer; 9 x 8 does not. When colours is too short, the loop below draws
  // the pixels it has and leaves the rest alone.
  if (w <= 0 || h <= 0 || static_cast<std::size_t>(w) * h > std::size(block) ||
      colours.size() < static_cast<std::size_t>(w) * h) {
    // Not a small block: fall back to one PSet a pixel.
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * w + c;
        if (i < colours.size() && colours[i] != kNoPixel) PSet(x + c, y + r, colours[i]);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
    block[i] = colours[i] == kNoPixel ? Surface::kSkip : to_pixel(colours[i]);
  }
  surface_.set_block(to_pixel_coord(x), to_pixel_coord(y), w, h, block);
}

void Form::PSetBlocks(std::span<const float> xs, float y, int w, int h,
                      std::span<const Color> colours) {
  const std::size_t area = w > 0 && h > 0 ? static_cast<std::size_t>(w) * h : 0;
  if (area == 0 || xs.empty()) return;
  // Too few colours for a block per position means that the first block serves them all. For ten 8
  // x 8 blocks, 640 colours give each its own, 64 to 639 share one, and fewer than 64 draw
  // nothing.
  const bool shared = colours.size() < area * xs.size();
  if (colours.size() < (shared ? area : area * xs.size())) return;
  blocks_.resize(shared ? area : area * xs.size());
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    blocks_[i] = colours[i] == kNoPixel ? Surface::kSkip : to_pixel(colours[i]);
  }
  pixel_columns(xs, columns_);
  surface_.set_blocks(columns_, to_pixel_coord(y), w, h, blocks_, shared);
}

void Form::Row::set(std::span<const Color> tiles, int width, int length,
                    std::span<const std::uint16_t> cells) {
  Surface::Row& r = pixels_;
  // Cleared before the checks, so the empty row and the filled one both leave it false.
  r.resolved_valid = false;
  // Counts whole tiles only: 20 colours at width 8 make 2 tiles, and the last 4 colours are
  // ignored.
  const std::size_t count = width > 0 ? tiles.size() / static_cast<std::size_t>(width) : 0;
  bool sound = count > 0 && length > 0;
  for (std::uint16_t c : cells) sound = sound && c < count;
  if (!sound) {  // nothing to draw, or a cell naming a tile that is not there: an empty row
    r.tiles.clear();
    r.length = 0;
    return;
  }
  r.tiles.resize(count * static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < r.tiles.size(); ++i) {
    r.tiles[i] = tiles[i] == kNoPixel ? Surface::kSkip : to_pixel(tiles[i]);
  }
  r.width = width;
  r.cells.assign(cells.begin(), cells.end());
  // With a tile per cell, the row ends where the cells do.
  const long long cells_end = static_cast<long long>(cells.size()) * width;
  // Five cells of width 8 end at 40, so a length of 50 is cut to 40 and a length of 30 stays.
  r.length = cells.empty() ? length : static_cast<int>(std::min<long long>(length, cells_end));
}

// Collects pointers into the caller's rows without copying pixels; no entry of `rows` may be null.
void Form::PSetRows(float x, float y, std::span<const Row* const> rows) {
  rows_.clear();
  for (const Row* r : rows) rows_.push_back(&r->pixels_);
  surface_.set_rows(to_pixel_coord(x), to_pixel_coord(y), rows_);
}

void Form::VerticalLines(std::span<const float> xs, float y1, float y2, Color c) {
  pixel_columns(xs, columns_);
  const int a = to_pixel_coord(y1);
  const int b = to_pixel_coord(y2);
  // The ends may come in either order and both are drawn; the end passed on is one past the last
  // row, so y 9 and 4 become 4 and 10.
  surface_.set_columns(columns_, std::min(a, b), std::max(a, b) + 1, to_pixel(c));
}

void Form::Print(std::string_view text) {
  const FontSpec f = font();
  const Pixel p = to_pixel(ForeColor);
  const int x = to_pixel_coord(CurrentX);
  const int y = to_pixel_coord(CurrentY);
  for_each_ink(text_, f, x, y, utf8_to_u32(text), [&](int px, int py) { surface_.set(px, py, p); });
  // The next Print starts one line lower at the left edge, not under this text's start: from (40,
  // 10) with a line height of 13 it moves to (0, 23).
  CurrentY += static_cast<float>(text_.metrics(f).line_height);
  CurrentX = 0;
}

void Form::Cls() {
  surface_.clear();
  CurrentX = 0;
  CurrentY = 0;
}

}  // namespace runtime
