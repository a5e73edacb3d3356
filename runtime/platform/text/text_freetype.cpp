// fontconfig picks the files, FreeType renders unsmoothed glyphs at 96 dpi; glyphs are cached.
#include "runtime/platform/text/text_freetype.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace runtime {
namespace {

// The faces the programs name are Windows faces; these are the nearest free ones with the same
// role: 굴림 a Korean sans, 돋움체 a monospaced Korean face, Arial a metric-compatible sans,
// Fixedsys a bitmap monospaced face, and the default face a small sans.
//  - 굴림 draws its Latin letters and blanks half an em wide, which the designed layouts rely on:
//    "Ver 2.3" fits its 58-px box and the compact key help's runs of blanks put each item on a
//    line of its own, with an empty line after each group. NanumGothicCoding has the same
//    half-em Latin, a real bold and clear punctuation ("~" is a wave, ":" two dots apart).
//  - Fixedsys has 8 x 15 cells, so seven characters ("X:-1919") fill its 63-px readout boxes;
//    Terminus at 16 px has 8 x 16 cells, where an outline mono face at 12 pt needs 10 px.
const std::vector<FaceSubstitute>& substitutes() {
  static const std::vector<FaceSubstitute> table = {
      {"굴림", {"Gulim", "NanumGothicCoding", "Baekmuk Dotum", "NanumGothic"}},
      {"Gulim", {"Gulim", "NanumGothicCoding", "Baekmuk Dotum", "NanumGothic"}},
      {"돋움체", {"DotumChe", "NanumGothicCoding", "Baekmuk Dotum", "Noto Sans Mono CJK KR"}},
      {"DotumChe", {"DotumChe", "NanumGothicCoding", "Baekmuk Dotum", "Noto Sans Mono CJK KR"}},
      {"Arial", {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans"}},
      {"Fixedsys", {"Fixedsys", "Terminus", "DejaVu Sans Mono", "Liberation Mono"}},
      {"MS Sans Serif", {"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}},
  };
  return table;
}

// Faces tried, in order, for characters the chosen face lacks: Hangul first, then wide coverage.
const std::vector<const char*>& fallback_families() {
  static const std::vector<const char*> families = {"NanumGothic",   "NanumGothicCoding",
                                                    "Baekmuk Gulim", "Noto Sans CJK KR",
                                                    "DejaVu Sans",   "Liberation Sans"};
  return families;
}

// Bold for a face that has no bold file: every stroke one pixel wider to the right, the advance
// unchanged, as bold was simulated on the desktops the layouts were made for. Keeping the advance
// keeps captions inside the boxes they were designed for.
void embolden(Glyph& g) {
  if (g.width == 0) return;
  const int w = g.width + 1;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool here = x < g.width && g.mask[static_cast<std::size_t>(y) * g.width + x];
      const bool left = x > 0 && g.mask[static_cast<std::size_t>(y) * g.width + x - 1];
      mask[static_cast<std::size_t>(y) * w + x] = (here || left) ? 1 : 0;
    }
  }
  g.width = w;
  g.mask = std::move(mask);
}

// A bitmap face comes in a few pixel sizes: the one nearest the size asked for, the larger one
// on a tie.
int nearest_strike(const FT_FaceRec& face, double pixels) {
  int best = 0;
  double best_distance = 1e9;
  for (int i = 0; i < face.num_fixed_sizes; ++i) {
    const double size = static_cast<double>(face.available_sizes[i].y_ppem) / 64.0;
    const double distance = std::fabs(size - pixels);
    if (distance < best_distance ||
        (distance == best_distance && size > face.available_sizes[best].y_ppem / 64.0)) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Asks fontconfig for `family`. With `exact`, the file counts only if the match really is that
// family; without, whatever fontconfig thinks closest will do.
std::optional<FaceRef> match_face(const std::string& family, bool bold, bool exact) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  bool found = !exact;
  FaceRef out;
  FcChar8* matched_family = nullptr;
  for (int n = 0;
       !found && FcPatternGetString(match, FC_FAMILY, n, &matched_family) == FcResultMatch; ++n) {
    found =
        FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
  }
  FcChar8* file = nullptr;
  if (found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    out.name = reinterpret_cast<const char*>(file);
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    out.index = index;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // fontconfig reports a bold weight for a regular file it means to embolden.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    out.bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
  } else {
    found = false;
  }
  FcPatternDestroy(match);
  if (!found) return std::nullopt;
  return out;
}

}  // namespace

struct FreeTypeText::Impl {
  FT_Library library = nullptr;

  struct SizedFace {
    FT_Face face = nullptr;
    bool synthetic_bold = false;
  };
  // One FreeType face per (file, size in 1/64 pt): sizes are few, so this stays small.
  std::map<std::pair<FaceRef, long>, SizedFace> faces;

  SizedFace* sized(const FaceRef& file, double size_pt, bool want_bold) {
    const long size64 = std::lround(size_pt * 64.0);
    auto key = std::make_pair(file, size64);
    auto it = faces.find(key);
    if (it == faces.end()) {
      SizedFace sf;
      if (library == nullptr ||
          FT_New_Face(library, file.name.c_str(), file.index, &sf.face) != 0) {
        return nullptr;
      }
      if (FT_IS_SCALABLE(sf.face)) {
        FT_Set_Char_Size(sf.face, 0, size64, 96, 96);
      } else if (sf.face->num_fixed_sizes > 0) {
        FT_Select_Size(sf.face, nearest_strike(*sf.face, size_pt * 96.0 / 72.0));
      }
      it = faces.emplace(key, sf).first;
    }
    it->second.synthetic_bold = want_bold && !file.bold;
    return &it->second;
  }
};

FreeTypeText::FreeTypeText(Warn warn)
    : FontService(std::move(warn), substitutes(), fallback_families()),
      impl_(std::make_unique<Impl>()) {
  FcInit();
  if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
}

FreeTypeText::~FreeTypeText() {
  for (auto& [key, sf] : impl_->faces) FT_Done_Face(sf.face);
  if (impl_->library != nullptr) FT_Done_FreeType(impl_->library);
}

std::optional<FaceRef> FreeTypeText::find_face(const std::string& family, bool bold) {
  return match_face(family, bold, true);
}

std::optional<FaceRef> FreeTypeText::closest_face(const std::string& family, bool bold) {
  return match_face(family, bold, false);
}

std::optional<FontMetrics> FreeTypeText::face_metrics(const FaceRef& face, const FontSpec& font) {
  Impl::SizedFace* sf = impl_->sized(face, font.size_pt, font.bold);
  if (sf == nullptr) return std::nullopt;
  const FT_Size_Metrics& m = sf->face->size->metrics;
  return FontMetrics{static_cast<int>((m.ascender + 63) >> 6),
                     static_cast<int>((m.height + 63) >> 6)};
}

bool FreeTypeText::render(const FaceRef& face, const FontSpec& font, char32_t code, Glyph& g) {
  Impl::SizedFace* sf = impl_->sized(face, font.size_pt, font.bold);
  if (sf == nullptr) return false;
  const FT_UInt index = FT_Get_Char_Index(sf->face, code);
  if (index == 0 && code != 0) return false;
  if (FT_Load_Glyph(sf->face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  FT_GlyphSlot slot = sf->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
    return false;
  }
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  // A bitmap face has no outline advance; its strike's own advance is exact.
  g.advance = FT_IS_SCALABLE(sf->face) ? static_cast<int>((slot->linearHoriAdvance + 32768) >> 16)
                                       : static_cast<int>((slot->advance.x + 32) >> 6);
  g.mask.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
  for (int y = 0; y < g.height; ++y) {
    const unsigned char* src = bm.buffer + static_cast<long>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      bool ink = false;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        ink = (src[x >> 3] & (0x80 >> (x & 7))) != 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        ink = src[x] >= 128;
      }
      g.mask[static_cast<std::size_t>(y) * g.width + x] = ink ? 1 : 0;
    }
  }
  if (sf->synthetic_bold) embolden(g);
  return true;
}

}  // namespace runtime
