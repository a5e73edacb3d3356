// The layout rules labels and Print share: UTF-8 to code points, line widths, wrapping at blanks,
// and the ink pixels of a laid-out line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/text.h"

namespace runtime {

std::u32string utf8_to_u32(std::string_view text);

int text_width(TextService& text, const FontSpec& font, std::u32string_view line);

// One laid-out line of a caption, as code points.
using TextLines = std::vector<std::u32string>;

// Breaks a caption into lines no wider than `width` pixels, at blanks only.
//  - A word that does not fit after others moves to the next line; the blanks before it stay
//    behind, at the end of the line they belong to, where they are not drawn.
//  - A run of blanks that crosses the right edge ends the line there. What is left of the run
//    carries over: every whole line's width of blanks it still holds becomes an empty line, and
//    the rest is dropped, so the next word starts at the left edge.
//  - A word wider than the box stays whole on its own line and is clipped.
//  - Line breaks in the text ("\n", "\r\n") always break.
TextLines wrap_text(TextService& text, const FontSpec& font, std::u32string_view caption,
                    int width);

namespace detail {

// for_each_ink's one loop: each glyph clipped to `clip` once, when there is one, rather than
// every pixel tested.
template <typename Plot>
void ink_pixels(TextService& text, const FontSpec& font, int x, int y, std::u32string_view line,
                const Rect* clip, Plot& plot) {
  const FontMetrics m = text.metrics(font);
  int pen = x;
  const int baseline = y + m.ascent;
  for (char32_t c : line) {
    const Glyph& g = text.glyph(font, c);
    const int gx = pen + g.left;
    const int gy = baseline - g.top;
    pen += g.advance;
    const int c0 = clip != nullptr ? std::max(0, clip->x - gx) : 0;
    const int c1 = clip != nullptr ? std::min(g.width, clip->right() - gx) : g.width;
    const int r0 = clip != nullptr ? std::max(0, clip->y - gy) : 0;
    const int r1 = clip != nullptr ? std::min(g.height, clip->bottom() - gy) : g.height;
    for (int row = r0; row < r1; ++row) {
      const std::uint8_t* bits = g.mask.data() + static_cast<std::size_t>(row) * g.width;
      for (int col = c0; col < c1; ++col) {
        if (bits[col]) plot(gx + col, gy + row);
      }
    }
  }
}

}  // namespace detail

// Calls plot(x, y) for every ink pixel of `line` drawn with its top-left at (x, y).
template <typename Plot>
void for_each_ink(TextService& text, const FontSpec& font, int x, int y, std::u32string_view line,
                  Plot&& plot) {
  detail::ink_pixels(text, font, x, y, line, nullptr, plot);
}

// The same for the ink pixels inside `clip` only.
template <typename Plot>
void for_each_ink(TextService& text, const FontSpec& font, int x, int y, std::u32string_view line,
                  const Rect& clip, Plot&& plot) {
  detail::ink_pixels(text, font, x, y, line, &clip, plot);
}

}  // namespace runtime
