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
#include <set>
#include <utility>
#include <vector>

namespace runtime {
namespace {

using win32::narrow;
using win32::widen;

// The face the executables carry (NanumGothicCoding under the name its licence leaves free): the
// Linux build's stand-in for 굴림 and 돋움체, so where those are missing the help texts keep the
// layout they have there, half-em Latin and blanks included.
constexpr const wchar_t* kEmbeddedFace = L"Ostiv Coding";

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
struct Substitute {
  const wchar_t* face;
  std::vector<const wchar_t*> names;
  std::vector<const wchar_t*> stand_ins;
};

const std::vector<Substitute>& substitutes() {
  static const std::vector<Substitute> table = {
      {L"굴림", {L"굴림", L"Gulim"}, {kEmbeddedFace, L"Malgun Gothic"}},
      {L"Gulim", {L"Gulim", L"굴림"}, {kEmbeddedFace, L"Malgun Gothic"}},
      {L"돋움체", {L"돋움체", L"DotumChe"}, {kEmbeddedFace, L"굴림체", L"Malgun Gothic"}},
      {L"DotumChe", {L"DotumChe", L"돋움체"}, {kEmbeddedFace, L"GulimChe", L"Malgun Gothic"}},
      {L"Arial", {L"Arial"}, {L"Microsoft Sans Serif", L"Tahoma"}},
      {L"Fixedsys", {L"Fixedsys"}, {L"Consolas", L"Courier New", L"Lucida Console"}},
      {L"MS Sans Serif", {L"MS Sans Serif"}, {L"Microsoft Sans Serif", L"Tahoma"}},
  };
  return table;
}

// Tried in order for characters the chosen face lacks: Hangul first, then wide coverage. The last
// one is what Wine on a Linux machine offers for Hangul.
const std::vector<const wchar_t*> kFallbackFaces = {
    L"Malgun Gothic",        L"Gulim",  L"Segoe UI",
    L"Microsoft Sans Serif", L"Arial",  L"Segoe UI Symbol",
    L"Arial Unicode MS",     L"Tahoma", L"NanumGothic"};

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
  Warn warn;
  EmbeddedFonts embedded;  // before the fonts made from it, so it goes after them
  HDC dc = nullptr;
  std::set<std::string> warned;
  std::map<std::wstring, bool> installed;

  // One GDI font per face name and size; sizes are few, so this stays small.
  struct Font {
    HFONT handle = nullptr;
    TEXTMETRICW tm{};
    std::vector<std::pair<wchar_t, wchar_t>> ranges;  // covered code points; empty = unknown
  };
  std::map<std::pair<std::wstring, FontSpec>, Font> fonts;

  struct Resolved {
    std::vector<Font*> chain;  // chosen face first, then fallbacks for missing characters
    std::wstring chosen;
    FontMetrics metrics;
  };
  std::map<FontSpec, Resolved> resolved;
  std::map<std::pair<FontSpec, char32_t>, Glyph> glyphs;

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

  void warn_once(const std::string& key, const std::string& message) {
    if (warned.insert(key).second && warn) warn(message);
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

  Resolved& resolve(const FontSpec& spec) {
    auto it = resolved.find(spec);
    if (it != resolved.end()) return it->second;
    Resolved r;
    const std::wstring face = widen(spec.face);
    std::vector<std::wstring> names{face};
    std::vector<std::wstring> stand_ins;
    for (const auto& s : substitutes()) {
      if (face == s.face) {
        names.assign(s.names.begin(), s.names.end());
        stand_ins.assign(s.stand_ins.begin(), s.stand_ins.end());
      }
    }
    for (const auto& name : names) {
      if (is_installed(name)) {
        r.chosen = name;
        break;
      }
    }
    if (r.chosen.empty()) {
      for (const auto& name : stand_ins) {
        if (is_installed(name)) {
          r.chosen = name;
          break;
        }
      }
      if (r.chosen.empty()) {
        for (const wchar_t* name : kFallbackFaces) {
          if (is_installed(name)) {
            r.chosen = name;
            break;
          }
        }
      }
      if (r.chosen.empty()) {
        // Nothing we know of: GDI's own mapping still gives some face.
        r.chosen = face;
        warn_once("face:" + spec.face, "font \"" + spec.face + "\" is not installed");
      } else {
        warn_once("face:" + spec.face, "font \"" + spec.face + "\" is not installed; using \"" +
                                           narrow(r.chosen) + "\"");
      }
    }
    std::vector<std::wstring> order{r.chosen};
    for (const wchar_t* name : kFallbackFaces) {
      if (std::find(order.begin(), order.end(), name) == order.end() && is_installed(name)) {
        order.emplace_back(name);
      }
    }
    for (const auto& name : order) {
      if (Font* f = font(name, spec)) r.chain.push_back(f);
    }
    if (!r.chain.empty()) {
      const TEXTMETRICW& tm = r.chain.front()->tm;
      r.metrics.ascent = tm.tmAscent;
      r.metrics.line_height = tm.tmHeight + tm.tmExternalLeading;
    }
    if (r.metrics.line_height <= 0) {
      r.metrics.line_height = static_cast<int>(std::lround(spec.size_pt * 96.0 / 72.0 * 1.2));
      r.metrics.ascent = static_cast<int>(std::lround(spec.size_pt * 96.0 / 72.0));
    }
    return resolved.emplace(spec, std::move(r)).first->second;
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

  Glyph render(const FontSpec& spec, char32_t code) {
    Glyph g;
    Resolved& r = resolve(spec);
    if (code == U'\t') code = U' ';
    for (Font* f : r.chain) {
      if (!covers(*f, code)) continue;
      if (draw(*f, code, g)) return g;
    }
    if (code != U' ') {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
      warn_once(std::string("glyph:") + hex,
                std::string("no installed font has a glyph for ") + hex + "; it is left blank");
    }
    // Nothing covers it: a blank half an em wide rather than a misleading box.
    g = Glyph{};
    g.advance = std::max(1, static_cast<int>(std::lround(spec.size_pt * 96.0 / 72.0 / 2.0)));
    return g;
  }
};

GdiText::GdiText(Warn warn) : impl_(std::make_unique<Impl>()) {
  impl_->warn = std::move(warn);
  impl_->dc = CreateCompatibleDC(nullptr);
}

GdiText::~GdiText() = default;

FontMetrics GdiText::metrics(const FontSpec& font) { return impl_->resolve(font).metrics; }

const Glyph& GdiText::glyph(const FontSpec& font, char32_t code) {
  auto key = std::make_pair(font, code);
  auto it = impl_->glyphs.find(key);
  if (it == impl_->glyphs.end()) it = impl_->glyphs.emplace(key, impl_->render(font, code)).first;
  return it->second;
}

std::string GdiText::resolved_face(const FontSpec& font) {
  return narrow(impl_->resolve(font).chosen);
}

}  // namespace runtime
