// What every text service shares, whatever renders its glyphs: the faces the programs name
// resolved to installed ones through a table of stand-ins, a chain of fallback faces for
// characters the chosen face lacks, metrics and glyphs cached per font, and each warning once.
// A service (FreeType on Linux, GDI on Windows) supplies only finding a face and rendering a
// glyph from it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace runtime {

// A face a service found: its own name for it (a file for FreeType, a face name for GDI) and
// whether the face itself is bold.
struct FaceRef {
  std::string name;
  int index = 0;
  bool bold = false;
  auto operator<=>(const FaceRef&) const = default;
};

// The families tried for a face the programs name, in order: its own names, then stand-ins of
// like shape. The names installed differ by system, so each service has its table.
struct FaceSubstitute {
  const char* face;
  std::vector<const char*> families;
};

class FontService : public TextService {
 public:
  using Warn = std::function<void(const std::string&)>;

  FontMetrics metrics(const FontSpec& font) final;
  const Glyph& glyph(const FontSpec& font, char32_t code) final;

  // The service's name for the face a font resolves to, for messages and tests.
  std::string resolved_face(const FontSpec& font);

 protected:
  // Warnings (a face with no close substitute, text no installed face covers) go to `warn`, once
  // each.
  FontService(Warn warn, const std::vector<FaceSubstitute>& substitutes,
              const std::vector<const char*>& fallbacks);
  ~FontService() override = default;

  // The face of exactly this family, if installed.
  virtual std::optional<FaceRef> find_face(const std::string& family, bool bold) = 0;
  // Whatever the system thinks closest to `family`, where none of its substitutes is installed.
  virtual std::optional<FaceRef> closest_face(const std::string& family, bool bold) = 0;
  // The line metrics of `face` at the font's size; nothing when the face cannot be opened.
  virtual std::optional<FontMetrics> face_metrics(const FaceRef& face, const FontSpec& font) = 0;
  // Renders `code` from `face`; false when the face has no glyph for it.
  virtual bool render(const FaceRef& face, const FontSpec& font, char32_t code, Glyph& out) = 0;

 private:
  struct Resolved {
    std::vector<FaceRef> chain;  // chosen face first, then fallbacks for missing characters
    FontMetrics metrics;
  };
  // Glyphs per font, with the ASCII ones at hand: text comes a font at a time, mostly ASCII.
  struct Glyphs {
    std::unordered_map<char32_t, Glyph> all;
    std::array<const Glyph*, 128> ascii{};  // into `all`, whose elements never move
  };

  Resolved& resolve(const FontSpec& font);
  Glyph render_from_chain(const FontSpec& font, char32_t code);
  void warn_once(const std::string& key, const std::string& message);

  Warn warn_;
  const std::vector<FaceSubstitute>& substitutes_;
  const std::vector<const char*>& fallbacks_;
  std::set<std::string> warned_;
  std::map<FontSpec, Resolved> resolved_;
  std::map<FontSpec, Glyphs> glyphs_;
  const FontSpec* last_font_ = nullptr;
  Glyphs* last_glyphs_ = nullptr;
  const FontSpec* last_resolved_font_ = nullptr;
  Resolved* last_resolved_ = nullptr;
};

}  // namespace runtime
