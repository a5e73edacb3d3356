// The text service: glyphs of real fonts as one-bit masks, and the layout rules labels and Print
// share.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/geometry.h"

namespace runtime {

// A font as the programs name it: face, size in points (taken at 96 pixels per inch) and weight.
struct FontSpec {
  std::string face = "MS Sans Serif";
  double size_pt = 8.0;
  bool bold = false;
  auto operator<=>(const FontSpec&) const = default;
};

struct FontMetrics {
  int ascent = 0;       // baseline below the top of a text line, in pixels
  int line_height = 0;  // distance from one text line to the next
};

// Glyph pixels are either ink or not: text is drawn unsmoothed, so every pixel of a caption is
// exactly its colour and can be probed.
struct Glyph {
  int left = 0;  // from the pen to the first column
  int top = 0;   // from the baseline up to the first row
  int width = 0;
  int height = 0;
  int advance = 0;                 // pen movement after this glyph
  std::vector<std::uint8_t> mask;  // width * height, 1 = ink
};

class TextService {
 public:
  virtual ~TextService() = default;
  virtual FontMetrics metrics(const FontSpec& font) = 0;
  virtual const Glyph& glyph(const FontSpec& font, char32_t code) = 0;
};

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
