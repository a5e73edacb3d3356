// fontconfig picks the files, FreeType renders unsmoothed glyphs at 96 dpi; glyphs are cached.
#include "runtime/platform/text/text_freetype.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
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

struct ConfigDestroy {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using Config = std::unique_ptr<FcConfig, ConfigDestroy>;

// A configuration with its fonts. Loading fails only for want of memory: a configuration that
// cannot be read gives fontconfig's built-in one instead.
Config load_config() {
  Config config(FcInitLoadConfigAndFonts());
  if (!config) throw std::bad_alloc();
  return config;
}

// fontconfig's configuration, loaded by the program, twice, once for the process. fontconfig's
// own default one is not used: when memory runs out as it loads, fontconfig tries again forever,
// where this reports it. An allocation that fails inside fontconfig can also drop a font, a folder
// of them or a rule, while it loads or while it matches, with nothing returned but success (and
// at most a line of its own on stderr): that would put a substitute face into the image. So each
// face is looked up in both, and two answers that differ mean memory ran out. (About 5 ms more at
// start, and a few hundred KiB.)
struct FontConfigs {
  FcConfig* first;
  FcConfig* second;
};
const FontConfigs& font_configs() {
  static const FontConfigs configs = [] {
    Config first = load_config();
    Config second = load_config();
    return FontConfigs{first.release(), second.release()};
  }();
  return configs;
}

struct PatternDestroy {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

// fontconfig reports running out of memory only as a call that failed: each of these fails for
// nothing else, so each failure is that.
void need(FcBool done) {
  if (done == FcFalse) throw std::bad_alloc();
}

// Asks fontconfig for `family`. With `exact`, the file counts only if the match really is that
// family; without, whatever fontconfig thinks closest will do. Throws std::bad_alloc when memory
// runs out: a face found then would be a substitute for want of memory, not for want of a font.
std::optional<FaceRef> match_in(FcConfig* config, const std::string& family, bool bold,
                                bool exact) {
  const Pattern pattern(FcPatternCreate());
  if (!pattern) throw std::bad_alloc();
  need(FcPatternAddString(pattern.get(), FC_FAMILY,
                          reinterpret_cast<const FcChar8*>(family.c_str())));
  need(FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));
  need(FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN));
  need(FcConfigSubstitute(config, pattern.get(), FcMatchPattern));
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const Pattern match(FcFontMatch(config, pattern.get(), &result));
  if (!match) {
    // No match at all means no font is installed; any other failure is memory.
    if (result == FcResultNoMatch) return std::nullopt;
    throw std::bad_alloc();
  }
  bool found = !exact;
  FaceRef out;
  FcChar8* matched_family = nullptr;
  for (int n = 0;
       !found && FcPatternGetString(match.get(), FC_FAMILY, n, &matched_family) == FcResultMatch;
       ++n) {
    found =
        FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
  }
  FcChar8* file = nullptr;
  if (!found || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    return std::nullopt;
  }
  out.name = reinterpret_cast<const char*>(file);
  int index = 0;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  out.index = index;
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
  // fontconfig reports a bold weight for a regular file it means to embolden.
  FcBool embolden = FcFalse;
  FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden);
  out.bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
  return out;
}

// The face `family` matches in both configurations; throws std::bad_alloc when they differ.
std::optional<FaceRef> match_face(const std::string& family, bool bold, bool exact) {
  const FontConfigs& configs = font_configs();
  std::optional<FaceRef> face = match_in(configs.first, family, bold, exact);
  if (match_in(configs.second, family, bold, exact) != face) throw std::bad_alloc();
  return face;
}

// FreeType's memory, from the C heap, with every allocation that fails counted: FreeType reports
// some of them as other errors (a face that fails to open as "unknown format", a module that
// quietly goes missing), so the count, not the error code, tells that memory ran out.
class FreeTypeMemory {
 public:
  FreeTypeMemory() {
    record_.user = this;
    record_.alloc = [](FT_Memory m, long size) -> void* {
      void* block = std::malloc(static_cast<std::size_t>(size));
      if (block == nullptr && size > 0) ++static_cast<FreeTypeMemory*>(m->user)->failures_;
      return block;
    };
    record_.free = [](FT_Memory, void* block) { std::free(block); };
    record_.realloc = [](FT_Memory m, long, long size, void* block) -> void* {
      void* moved = std::realloc(block, static_cast<std::size_t>(size));
      if (moved == nullptr && size > 0) ++static_cast<FreeTypeMemory*>(m->user)->failures_;
      return moved;
    };
  }
  FreeTypeMemory(const FreeTypeMemory&) = delete;
  FreeTypeMemory& operator=(const FreeTypeMemory&) = delete;

  FT_Memory get() { return &record_; }
  long failures() const { return failures_; }

 private:
  FT_MemoryRec_ record_{};
  long failures_ = 0;
};

// Throws std::bad_alloc when a FreeType call since `mark` ran out of memory, whatever it returned.
class OutOfMemoryCheck {
 public:
  explicit OutOfMemoryCheck(const FreeTypeMemory& memory)
      : memory_(memory), mark_(memory.failures()) {}
  FT_Error operator()(FT_Error error) const {
    if (error == FT_Err_Out_Of_Memory || memory_.failures() != mark_) throw std::bad_alloc();
    return error;
  }

 private:
  const FreeTypeMemory& memory_;
  long mark_;
};

// A font file mapped into memory, as FreeType would map it itself; mapped here so that a mapping
// refused for want of memory (an address-space limit) is told from a file that cannot be read:
// FreeType reports both as a face that cannot be opened.
class MappedFile {
 public:
  // Nothing mapped when the file cannot be opened or is empty; throws std::bad_alloc when there
  // is no memory to map it.
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOMEM) throw std::bad_alloc();
      return;
    }
    struct stat st {};
    void* base = MAP_FAILED;
    int error = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      base = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      error = errno;
    }
    ::close(fd);
    if (base == MAP_FAILED) {
      if (error == ENOMEM) throw std::bad_alloc();
      return;
    }
    base_ = base;
    size_ = static_cast<std::size_t>(st.st_size);
  }
  MappedFile(MappedFile&& other) noexcept
      : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (base_ != nullptr) ::munmap(base_, size_);
  }

  const FT_Byte* data() const { return static_cast<const FT_Byte*>(base_); }
  FT_Long size() const { return static_cast<FT_Long>(size_); }
  explicit operator bool() const { return base_ != nullptr; }

 private:
  void* base_ = nullptr;
  std::size_t size_ = 0;
};

struct LibraryDone {
  void operator()(FT_Library library) const { FT_Done_Library(library); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

struct FreeTypeText::Impl {
  // Declared in the order they are made: destroyed faces first, then the library, then its memory.
  FreeTypeMemory memory;
  std::unique_ptr<FT_LibraryRec_, LibraryDone> library;

  struct SizedFace {
    MappedFile file;  // the face reads from it, so it goes after the face
    std::unique_ptr<FT_FaceRec_, FaceDone> face;
    bool synthetic_bold = false;
  };
  // One FreeType face per (file, size in 1/64 pt): sizes are few, so this stays small.
  std::map<std::pair<FaceRef, long>, SizedFace> faces;

  Impl() {
    const OutOfMemoryCheck check(memory);
    FT_Library made = nullptr;
    if (check(FT_New_Library(memory.get(), &made)) == 0) {
      library.reset(made);
      FT_Add_Default_Modules(made);
      FT_Set_Default_Properties(made);
      check(0);
    }
  }

  // The face of `file` at the size asked for; nullptr when it cannot be opened or sized. Throws
  // std::bad_alloc when memory runs out.
  SizedFace* sized(const FaceRef& file, double size_pt, bool want_bold) {
    const long size64 = std::lround(size_pt * 64.0);
    auto key = std::make_pair(file, size64);
    auto it = faces.find(key);
    if (it == faces.end()) {
      if (!library) return nullptr;
      const OutOfMemoryCheck check(memory);
      MappedFile mapped(file.name);
      if (!mapped) return nullptr;
      FT_Face opened = nullptr;
      if (check(FT_New_Memory_Face(library.get(), mapped.data(), mapped.size(), file.index,
                                   &opened)) != 0) {
        return nullptr;
      }
      SizedFace sf{std::move(mapped), {}, false};
      sf.face.reset(opened);
      FT_Error sizing = 0;
      if (FT_IS_SCALABLE(opened)) {
        sizing = FT_Set_Char_Size(opened, 0, size64, 96, 96);
      } else if (opened->num_fixed_sizes > 0) {
        sizing = FT_Select_Size(opened, nearest_strike(*opened, size_pt * 96.0 / 72.0));
      }
      // A face without its size would draw at whatever size it had: not a face to use.
      if (check(sizing) != 0) return nullptr;
      it = faces.emplace(key, std::move(sf)).first;
    }
    it->second.synthetic_bold = want_bold && !file.bold;
    return &it->second;
  }
};

FreeTypeText::FreeTypeText(Warn warn)
    : FontService(std::move(warn), substitutes(), fallback_families()),
      impl_(std::make_unique<Impl>()) {
  font_configs();
}

FreeTypeText::~FreeTypeText() = default;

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
  // Only a face that has no glyph is "no glyph": a glyph that memory ran out for is not missing,
  // and drawing another face's instead would put a substitute into the image.
  const OutOfMemoryCheck check(impl_->memory);
  FT_Face ft = sf->face.get();
  const FT_UInt index = FT_Get_Char_Index(ft, code);
  check(0);
  if (index == 0 && code != 0) return false;
  if (check(FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) != 0) return false;
  FT_GlyphSlot slot = ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      check(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) != 0) {
    return false;
  }
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  // A bitmap face has no outline advance; its strike's own advance is exact.
  g.advance = FT_IS_SCALABLE(ft) ? static_cast<int>((slot->linearHoriAdvance + 32768) >> 16)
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
