// Text service on GDI: the faces the programs name, Windows substitutes where they are missing,
// glyphs rendered unsmoothed into one-bit masks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/platform/text/font_service.h"

namespace runtime {

class GdiText final : public FontService {
 public:
  // Warnings (a missing face, a character no face covers) go to `warn`, once each.
  explicit GdiText(Warn warn);
  ~GdiText() override;
  GdiText(const GdiText&) = delete;
  GdiText& operator=(const GdiText&) = delete;

 private:
  std::optional<FaceRef> find_face(const std::string& family, bool bold) override;
  std::optional<FaceRef> closest_face(const std::string& family, bool bold) override;
  std::optional<FontMetrics> face_metrics(const FaceRef& face, const FontSpec& font) override;
  bool render(const FaceRef& face, const FontSpec& font, char32_t code, Glyph& out) override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
