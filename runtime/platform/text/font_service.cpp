// Face resolution, fallback chains, caches and warnings, shared by the text services.
#include "runtime/platform/text/font_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace runtime {

// Both tables are kept by reference, not copied, so they must outlive the service.
FontService::FontService(Warn warn, const std::vector<FaceSubstitute>& substitutes,
                         const std::vector<const char*>& fallbacks)
    : warn_(std::move(warn)), substitutes_(substitutes), fallbacks_(fallbacks) {}

// The key, not the text, decides what counts as a repeat, and it is recorded even when no callback
// is set.
void FontService::warn_once(const std::string& key, const std::string& message) {
  if (warned_.insert(key).second && warn_) warn_(message);
}

// Each distinct font is resolved once. The reference stays good because map elements never move
// and none is erased.
FontService::Resolved& FontService::resolve(const FontSpec& font) {
  if (last_resolved_font_ != nullptr && *last_resolved_font_ == font) return *last_resolved_;
  auto it = resolved_.find(font);
  if (it == resolved_.end()) {
    Resolved r;
    std::vector<std::string> families;
    for (const auto& s : substitutes_) {
      if (font.face == s.face) families.assign(s.families.begin(), s.families.end());
    }
    // A face listed in the table is tried under its listed families only; an unlisted one under
    // its own name.
    if (families.empty()) families.push_back(font.face);
    std::optional<FaceRef> chosen;
    for (const auto& family : families) {
      if ((chosen = find_face(family, font.bold))) break;
    }
    if (!chosen) {
      chosen = closest_face(font.face, font.bold);
      warn_once("face:" + font.face,
                chosen ? "no installed face close to \"" + font.face + "\"; using " + chosen->name
                       : "no font found for \"" + font.face + "\"");
    }
    if (chosen) r.chain.push_back(*chosen);
    for (const char* family : fallbacks_) {
      const auto face = find_face(family, font.bold);
      // A fallback may be the chosen face or repeat an earlier one; adding it again would only
      // repeat a failed render.
      if (face && std::find(r.chain.begin(), r.chain.end(), *face) == r.chain.end()) {
        r.chain.push_back(*face);
      }
    }
    if (!r.chain.empty()) {
      if (const auto m = face_metrics(r.chain.front(), font)) r.metrics = *m;
    }
    // With no usable metrics, the height is estimated from the size at 96 dpi: 12 pt gives an
    // ascent of 16 and a line height of 19 (19.2 rounded).
    if (r.metrics.line_height <= 0) {
      r.metrics.line_height = static_cast<int>(std::lround(font.size_pt * 96.0 / 72.0 * 1.2));
      r.metrics.ascent = static_cast<int>(std::lround(font.size_pt * 96.0 / 72.0));
    }
    it = resolved_.emplace(font, std::move(r)).first;
  }
  // Points at the map's own key, since the caller's font may be a temporary.
  last_resolved_font_ = &it->first;
  last_resolved_ = &it->second;
  return it->second;
}

Glyph FontService::render_from_chain(const FontSpec& font, char32_t code) {
  Glyph g;
  if (code == U'\t') code = U' ';
  for (const FaceRef& face : resolve(font).chain) {
    if (render(face, font, code, g)) return g;
    // Drops whatever a failed render left behind before the next face is tried.
    g = Glyph{};
  }
  if (code != U' ') {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    // One line for the whole run: a missing script would otherwise warn for every character.
    warn_once("glyph", std::string("no installed font has a glyph for ") + hex +
                           " (and perhaps others); such characters are left blank");
  }
  // Nothing covers it: leave a blank half an em wide rather than a misleading box.
  g.advance = std::max(1, static_cast<int>(std::lround(font.size_pt * 96.0 / 72.0 / 2.0)));
  return g;
}

FontMetrics FontService::metrics(const FontSpec& font) { return resolve(font).metrics; }

// The reference outlives later calls: rehashing an unordered_map does not move its elements, which
// the ASCII pointers rely on too.
const Glyph& FontService::glyph(const FontSpec& font, char32_t code) {
  if (last_font_ == nullptr || !(*last_font_ == font)) {
    auto it = glyphs_.try_emplace(font).first;
    last_font_ = &it->first;
    last_glyphs_ = &it->second;
  }
  Glyphs& cache = *last_glyphs_;
  if (code < cache.ascii.size() && cache.ascii[code] != nullptr) return *cache.ascii[code];
  auto g = cache.all.find(code);
  // Blanks for uncovered characters are cached as well, so the chain is walked once per font and
  // character.
  if (g == cache.all.end()) g = cache.all.emplace(code, render_from_chain(font, code)).first;
  if (code < cache.ascii.size()) cache.ascii[code] = &g->second;
  return g->second;
}

std::string FontService::resolved_face(const FontSpec& font) {
  const auto& chain = resolve(font).chain;
  // Empty when neither a face nor a fallback was found.
  return chain.empty() ? std::string() : chain.front().name;
}

}  // namespace runtime
