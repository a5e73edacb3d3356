// The text service: glyphs of real fonts as one-bit masks, in fonts named as the programs name
// them. The layout rules that labels and Print share are in runtime/text_layout.h.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace runtime {

// A font as the programs name it: face, size in points (taken at 96 pixels per inch) and weight.
struct FontSpec {
  std::string face = "MS Sans Serif";
  double size_pt = 8.0;
  bool bold = false;
  bool operator==(const FontSpec&) const = default;
  // Spelled out: the web build's C++ library has no three-way comparison of strings.
  bool operator<(const FontSpec& o) const {
    return std::tie(face, size_pt, bold) < std::tie(o.face, o.size_pt, o.bold);
  }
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

}  // namespace runtime
