// Glyphs carried as data: a text service that records every glyph a program asks for, a compact
// byte table of those glyphs, and a text service that serves them from the table alone.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "base/text.h"

namespace runtime {

// Font order spelled out: the browser build's library has no three-way comparison of strings.
struct FontLess {
  bool operator()(const FontSpec& a, const FontSpec& b) const {
    return std::tie(a.face, a.size_pt, a.bold) < std::tie(b.face, b.size_pt, b.bold);
  }
};
using GlyphSets = std::map<FontSpec, std::set<char32_t>, FontLess>;

// Passes every request on to `inner` and remembers which fonts and code points were asked for.
class RecordingText final : public TextService {
 public:
  explicit RecordingText(TextService& inner) : inner_(inner) {}
  FontMetrics metrics(const FontSpec& font) override;
  const Glyph& glyph(const FontSpec& font, char32_t code) override;
  const GlyphSets& seen() const { return seen_; }

 private:
  TextService& inner_;
  GlyphSets seen_;
};

// The glyphs of `wanted` (font by font), rasterised by `source`, as one byte table.
std::vector<std::uint8_t> make_glyph_table(TextService& source, const GlyphSets& wanted);

// Serves fonts and glyphs from a table made by make_glyph_table; the bytes must outlive it. A
// glyph the table lacks draws nothing and advances nothing, and is counted.
class TableText final : public TextService {
 public:
  // Throws std::runtime_error when the bytes are not such a table.
  explicit TableText(std::span<const std::uint8_t> table);
  FontMetrics metrics(const FontSpec& font) override;
  const Glyph& glyph(const FontSpec& font, char32_t code) override;
  long missing() const { return missing_; }

 private:
  struct Entry {
    char32_t code;
    Glyph glyph;               // its mask empty until unpacked
    const std::uint8_t* bits;  // the packed mask in the table
    bool unpacked;
  };
  struct Font {
    FontMetrics metrics;
    std::vector<Entry> glyphs;  // by code
  };
  std::map<FontSpec, Font, FontLess> fonts_;
  Glyph empty_;
  long missing_ = 0;
};

}  // namespace runtime
