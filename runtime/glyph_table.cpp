// The glyph table: little-endian records, one-bit masks packed eight pixels a byte.
#include "runtime/glyph_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace runtime {
namespace {

// Carries glyphs through a byte table and back. RecordingText gathers the fonts and codes a
// program asks for, make_glyph_table writes them out through Writer, and TableText parses the
// bytes through Reader and answers from them. Writer and Reader must agree field for field,
// because the records hold no tags: a field added or moved on one side needs the same change on
// the other and a new kVersion. TableText checks the structure once, in its constructor, but
// leaves the masks packed until a glyph is asked for.
constexpr char kMagic[4] = {'O', 'S', 'G', 'T'};
constexpr std::uint32_t kVersion = 1;

class Writer {
 public:
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  // Low byte first whatever the machine's own order: 258 in four bytes becomes 2, 1, 0, 0.
  void u(std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(int v) { u(static_cast<std::uint32_t>(v), 4); }
  std::vector<std::uint8_t> out;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::span<const std::uint8_t> take(std::size_t n) {
    // Compares with what is left instead of adding n to at_, which could wrap for a huge n; at_
    // never passes the end, so the subtraction cannot.
    if (n > in_.size() - at_) throw std::runtime_error("the glyph table is cut short");
    const auto s = in_.subspan(at_, n);
    at_ += n;
    return s;
  }
  std::uint32_t u(int size) {
    const auto s = take(static_cast<std::size_t>(size));
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(s[i]) << (8 * i);
    return v;
  }
  int i32() { return static_cast<int>(u(4)); }
  bool done() const { return at_ == in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace

FontMetrics RecordingText::metrics(const FontSpec& font) {
  // Enters the font with an empty set of codes, so one that was only measured still gets its
  // metrics into the table.
  seen_[font];
  return inner_.metrics(font);
}

const Glyph& RecordingText::glyph(const FontSpec& font, char32_t code) {
  seen_[font].insert(code);
  return inner_.glyph(font, code);
}

std::vector<std::uint8_t> make_glyph_table(TextService& source, const GlyphSets& wanted) {
  Writer w;
  w.bytes(kMagic, sizeof kMagic);
  w.u(kVersion, 4);
  w.u(static_cast<std::uint32_t>(wanted.size()), 4);
  for (const auto& [font, codes] : wanted) {
    w.u(static_cast<std::uint32_t>(font.face.size()), 4);
    w.bytes(font.face.data(), font.face.size());
    // Sizes are whole hundredths of a point in every program.
    w.i32(static_cast<int>(std::lround(font.size_pt * 100)));
    w.u(font.bold ? 1 : 0, 1);
    const FontMetrics m = source.metrics(font);
    w.i32(m.ascent);
    w.i32(m.line_height);
    w.u(static_cast<std::uint32_t>(codes.size()), 4);
    // The set yields codes in ascending order without duplicates, which the constructor of
    // TableText insists on.
    for (char32_t code : codes) {
      const Glyph& g = source.glyph(font, code);
      w.u(code, 4);
      w.i32(g.left);
      w.i32(g.top);
      w.i32(g.width);
      w.i32(g.height);
      w.i32(g.advance);
      // Rounded up to whole bytes: ten pixels take two, and pixel 9 is bit 1 of the second. No
      // mask length is written; the reader works it out from width times height, so the mask must
      // hold exactly that many pixels.
      std::vector<std::uint8_t> bits((g.mask.size() + 7) / 8, 0);
      for (std::size_t i = 0; i < g.mask.size(); ++i) {
        if (g.mask[i]) bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      }
      w.bytes(bits.data(), bits.size());
    }
  }
  // A member is not moved out by a plain return, so without std::move the whole table would be
  // copied.
  return std::move(w.out);
}

TableText::TableText(std::span<const std::uint8_t> table) {
  Reader r(table);
  const auto magic = r.take(sizeof kMagic);
  if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0 || r.u(4) != kVersion) {
    throw std::runtime_error("not a glyph table of this version");
  }
  const std::uint32_t fonts = r.u(4);
  for (std::uint32_t f = 0; f < fonts; ++f) {
    FontSpec spec;
    const auto face = r.take(r.u(4));
    spec.face.assign(face.begin(), face.end());
    // Fonts are looked up by exact size: 12.25 is stored as 1225 and found again, while 10.333
    // comes back as 10.33 and would not match.
    spec.size_pt = r.i32() / 100.0;
    spec.bold = r.u(1) != 0;
    Font& font = fonts_[spec];
    font.metrics.ascent = r.i32();
    font.metrics.line_height = r.i32();
    const std::uint32_t glyphs = r.u(4);
    // Each glyph takes at least its six numbers: a count beyond that is damage, not a size.
    font.glyphs.reserve(std::min<std::size_t>(glyphs, table.size() / 24));
    for (std::uint32_t k = 0; k < glyphs; ++k) {
      const char32_t code = r.u(4);
      // The lookup is a binary search, so codes must strictly rise; a repeated code is refused
      // too.
      if (!font.glyphs.empty() && code <= font.glyphs.back().code) {
        throw std::runtime_error("the glyph table's codes are out of order");
      }
      Glyph g;
      g.left = r.i32();
      g.top = r.i32();
      g.width = r.i32();
      g.height = r.i32();
      g.advance = r.i32();
      // Checked before the sizes are multiplied: a negative one would turn into a huge unsigned
      // count.
      if (g.width < 0 || g.height < 0 || g.width > 4096 || g.height > 4096) {
        throw std::runtime_error("a glyph in the glyph table has an impossible size");
      }
      // The masks are unpacked when a glyph is first drawn: a page shows a few of them at once.
      const std::size_t pixels = static_cast<std::size_t>(g.width) * g.height;
      const auto bits = r.take((pixels + 7) / 8);
      // Keeps a pointer into the caller's bytes, not a copy of the mask.
      font.glyphs.push_back(Entry{code, std::move(g), bits.data(), false});
    }
  }
  if (!r.done()) throw std::runtime_error("the glyph table has bytes after its end");
}

// An unknown font gets default metrics and does not add to the missing count.
FontMetrics TableText::metrics(const FontSpec& font) {
  const auto f = fonts_.find(font);
  return f == fonts_.end() ? FontMetrics{} : f->second.metrics;
}

// The returned reference stays good for the life of this object, since no font or entry is added
// after construction.
const Glyph& TableText::glyph(const FontSpec& font, char32_t code) {
  const auto f = fonts_.find(font);
  if (f != fonts_.end()) {
    std::vector<Entry>& glyphs = f->second.glyphs;
    const auto g = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                                    [](const Entry& e, char32_t c) { return e.code < c; });
    if (g != glyphs.end() && g->code == code) {
      Entry& e = *g;
      if (!e.unpacked) {
        const std::size_t pixels = static_cast<std::size_t>(e.glyph.width) * e.glyph.height;
        e.glyph.mask.resize(pixels);
        // Undoes the packing of make_glyph_table, lowest bit first.
        for (std::size_t i = 0; i < pixels; ++i) e.glyph.mask[i] = (e.bits[i / 8] >> (i % 8)) & 1;
        e.unpacked = true;
      }
      return e.glyph;
    }
  }
  // Counts requests, not distinct glyphs: asking twice for the same absent one adds two.
  ++missing_;
  return empty_;
}

}  // namespace runtime
