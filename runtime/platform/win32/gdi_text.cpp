// GDI text: faces chosen from what is installed, each glyph drawn unsmoothed into a scratch DIB
// section and cut out as a one-bit mask. Drawing through ExtTextOutW, rather than reading
// outlines, serves the raster faces (Fixedsys, MS Sans Serif) and the TrueType ones alike.
#include "runtime/platform/win32/gdi_text.h"

#include "runtime/platform/win32/embedded_fonts.h"
#include "runtime/system/win32_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace runtime {
namespace {

using win32::widen;

// The face the executables carry (NanumGothicCoding under the name its licence leaves free): the
// Linux build's stand-in for 굴림 and 돋움체, so where those are missing the help texts keep the
// layout they have there, half-em Latin and blanks included.
constexpr const wchar_t* kEmbeddedFace = L"Ostiv Coding";  // also in the table below

// Loads the embedded font files for this process only; they go when it ends or this does.
class EmbeddedFonts {
 public:
  EmbeddedFonts() {
    for (const int id : {OSTIV_FONT_CODING_REGULAR, OSTIV_FONT_CODING_BOLD}) {
      HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
      if (resource == nullptr) continue;  // RT_RCDATA; absent in a build without the resources
      HGLOBAL data = LoadResource(nullptr, resource);
      const DWORD size = SizeofResource(nullptr, resource);
      void* bytes = data != nullptr ? LockResource(data) : nullptr;
      if (bytes == nullptr || size == 0) continue;
      DWORD fonts = 0;
      if (HANDLE h = AddFontMemResourceEx(bytes, size, nullptr, &fonts); h != nullptr) {
        handles_.push_back(h);
      }
    }
  }
  ~EmbeddedFonts() {
    for (HANDLE h : handles_) RemoveFontMemResourceEx(h);
  }
  EmbeddedFonts(const EmbeddedFonts&) = delete;
  EmbeddedFonts& operator=(const EmbeddedFonts&) = delete;
  bool loaded() const { return !handles_.empty(); }

 private:
  std::vector<HANDLE> handles_;
};

// A face the programs name: the names it goes by (Korean and English), then the faces of like
// shape that stand in for it when it is not installed.
const std::vector<FaceSubstitute>& substitutes() {
  static const std::vector<FaceSubstitute> table = {
      {"굴림", {"굴림", "Gulim", "Ostiv Coding", "Malgun Gothic"}},
      {"Gulim", {"Gulim", "굴림", "Ostiv Coding", "Malgun Gothic"}},
      {"돋움체", {"돋움체", "DotumChe", "Ostiv Coding", "굴림체", "Malgun Gothic"}},
      {"DotumChe", {"DotumChe", "돋움체", "Ostiv Coding", "GulimChe", "Malgun Gothic"}},
      {"Arial", {"Arial", "Microsoft Sans Serif", "Tahoma"}},
      {"Fixedsys", {"Fixedsys", "Consolas", "Courier New", "Lucida Console"}},
      {"MS Sans Serif", {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma"}},
  };
  return table;
}

// Tried in order for characters the chosen face lacks: Hangul first, then wide coverage. The last
// one is what Wine on a Linux machine offers for Hangul.
const std::vector<const char*>& fallback_faces() {
  static const std::vector<const char*> faces = {
      "Malgun Gothic",        "Gulim",  "Segoe UI",
      "Microsoft Sans Serif", "Arial",  "Segoe UI Symbol",
      "Arial Unicode MS",     "Tahoma", "NanumGothic"};
  return faces;
}

int CALLBACK note_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

int pixel_height(double size_pt) {
  // Points at 96 pixels per inch, the character height (negative: without internal leading).
  return -static_cast<int>(std::lround(size_pt * 96.0 / 72.0));
}

}  // namespace

struct GdiText::Impl {
  EmbeddedFonts embedded;  // before the fonts made from it, so it goes after them
  HDC dc = nullptr;
  std::map<std::wstring, bool> installed;

  // One GDI font per face name and size; sizes are few, so this stays small.
  struct Font {
    HFONT handle = nullptr;
    TEXTMETRICW tm{};
    std::vector<std::pair<wchar_t, wchar_t>> ranges;  // covered code points; empty = unknown
  };
  std::map<std::pair<std::wstring, FontSpec>, Font> fonts;

  // Scratch canvas glyphs are drawn on: white ink on black.
  HBITMAP canvas = nullptr;
  HGDIOBJ old_canvas = nullptr;
  std::uint32_t* canvas_bits = nullptr;
  int canvas_w = 0;
  int canvas_h = 0;

  ~Impl() {
    if (canvas != nullptr) {
      SelectObject(dc, old_canvas);
      DeleteObject(canvas);
    }
    for (auto& [key, font] : fonts) DeleteObject(font.handle);
    if (dc != nullptr) DeleteDC(dc);
  }

  bool is_installed(const std::wstring& face) {
    // Fonts loaded from memory are private to the process and never enumerated.
    if (face == kEmbeddedFace) return embedded.loaded();
    auto it = installed.find(face);
    if (it != installed.end()) return it->second;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::wmemcpy(lf.lfFaceName, face.data(), n);
    bool found = false;
    EnumFontFamiliesExW(dc, &lf, note_found, reinterpret_cast<LPARAM>(&found), 0);
    installed.emplace(face, found);
    return found;
  }

  Font* font(const std::wstring& face, const FontSpec& spec) {
    auto key = std::make_pair(face, spec);
    auto it = fonts.find(key);
    if (it != fonts.end()) return &it->second;
    Font f;
    f.handle =
        CreateFontW(pixel_height(spec.size_pt), 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, FALSE,
                    FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    if (f.handle == nullptr) return nullptr;
    SelectObject(dc, f.handle);
    GetTextMetricsW(dc, &f.tm);
    if (const DWORD size = GetFontUnicodeRanges(dc, nullptr); size > 0) {
      std::vector<unsigned char> buffer(size);
      auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
      if (GetFontUnicodeRanges(dc, set) > 0) {
        for (DWORD i = 0; i < set->cRanges; ++i) {
          const WCRANGE& r = set->ranges[i];
          f.ranges.emplace_back(r.wcLow, static_cast<wchar_t>(r.wcLow + r.cGlyphs - 1));
        }
      }
    }
    return &fonts.emplace(key, std::move(f)).first->second;
  }

  static bool covers(const Font& f, char32_t code) {
    if (f.ranges.empty() || code > 0xFFFF) return true;  // nothing to go by: let GDI draw it
    const auto c = static_cast<wchar_t>(code);
    return std::any_of(f.ranges.begin(), f.ranges.end(),
                       [c](const auto& r) { return c >= r.first && c <= r.second; });
  }

  bool ensure_canvas(int w, int h) {
    if (canvas != nullptr && canvas_w >= w && canvas_h >= h) return true;
    if (canvas != nullptr) {
      SelectObject(dc, old_canvas);
      DeleteObject(canvas);
      canvas = nullptr;
    }
    w = std::max(w, canvas_w);
    h = std::max(h, canvas_h);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    canvas = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas == nullptr) return false;
    old_canvas = SelectObject(dc, canvas);
    canvas_bits = static_cast<std::uint32_t*>(bits);
    canvas_w = w;
    canvas_h = h;
    return true;
  }

  // Draws one character of `f` and cuts its ink out; false when GDI cannot draw it.
  bool draw(const Font& f, char32_t code, Glyph& g) {
    wchar_t units[2];
    int count = 1;
    if (code > 0xFFFF) {
      const char32_t v = code - 0x10000;
      units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
      units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
      count = 2;
    } else {
      units[0] = static_cast<wchar_t>(code);
    }
    SelectObject(dc, f.handle);
    SIZE extent{};
    if (!GetTextExtentPoint32W(dc, units, count, &extent)) return false;
    // Room on every side for overhangs, as wide as the widest glyph could reach.
    const int margin = static_cast<int>(f.tm.tmHeight) / 2 + 2;
    const int w = std::max<int>(extent.cx, f.tm.tmMaxCharWidth) + f.tm.tmOverhang + 2 * margin;
    const int h = static_cast<int>(f.tm.tmHeight) + 2 * margin;
    if (!ensure_canvas(w, h)) return false;
    for (int y = 0; y < h; ++y)
      std::memset(canvas_bits + static_cast<std::size_t>(y) * canvas_w, 0,
                  static_cast<std::size_t>(w) * 4);
    SetTextColor(dc, 0x00FFFFFF);  // white
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    const int baseline = margin + static_cast<int>(f.tm.tmAscent);
    if (!ExtTextOutW(dc, margin, baseline, 0, nullptr, units, static_cast<UINT>(count), nullptr)) {
      return false;
    }
    GdiFlush();
    int x0 = w;
    int y0 = h;
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* row = canvas_bits + static_cast<std::size_t>(y) * canvas_w;
      for (int x = 0; x < w; ++x) {
        if ((row[x] & 0xFFFFFF) != 0) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
      }
    }
    g = Glyph{};
    g.advance = static_cast<int>(extent.cx);
    if (x1 < 0) return true;  // a blank
    g.left = x0 - margin;
    g.top = baseline - y0;
    g.width = x1 - x0 + 1;
    g.height = y1 - y0 + 1;
    g.mask.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      const std::uint32_t* row = canvas_bits + static_cast<std::size_t>(y0 + y) * canvas_w + x0;
      for (int x = 0; x < g.width; ++x) {
        // Unsmoothed text is all ink or none; half a channel is the threshold should a
        // driver smooth it anyway.
        const std::uint32_t p = row[x];
        const int level = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        g.mask[static_cast<std::size_t>(y) * g.width + x] = level >= 3 * 128 ? 1 : 0;
      }
    }
    return true;
  }
};

GdiText::GdiText(Warn warn)
    : FontService(std::move(warn), substitutes(), fallback_faces()),
      impl_(std::make_unique<Impl>()) {
  impl_->dc = CreateCompatibleDC(nullptr);
}

GdiText::~GdiText() = default;

std::optional<FaceRef> GdiText::find_face(const std::string& family, bool) {
  if (!impl_->is_installed(widen(family))) return std::nullopt;
  return FaceRef{family};
}

// The first installed fallback face; with none, GDI's own mapping of the name still gives one.
std::optional<FaceRef> GdiText::closest_face(const std::string& family, bool bold) {
  for (const char* name : fallback_faces()) {
    if (auto face = find_face(name, bold)) return face;
  }
  return FaceRef{family};
}

std::optional<FontMetrics> GdiText::face_metrics(const FaceRef& face, const FontSpec& font) {
  const Impl::Font* f = impl_->font(widen(face.name), font);
  if (f == nullptr) return std::nullopt;
  return FontMetrics{static_cast<int>(f->tm.tmAscent),
                     static_cast<int>(f->tm.tmHeight + f->tm.tmExternalLeading)};
}

bool GdiText::render(const FaceRef& face, const FontSpec& font, char32_t code, Glyph& out) {
  const Impl::Font* f = impl_->font(widen(face.name), font);
  return f != nullptr && Impl::covers(*f, code) && impl_->draw(*f, code, out);
}

}  // namespace runtime
