// Text service on fontconfig and FreeType: maps the faces the programs name to installed ones.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/platform/text/font_service.h"

namespace runtime {

class FreeTypeText final : public FontService {
 public:
  // Warnings (a face with no close substitute, text no installed face covers) go to `warn`, once
  // each.
  explicit FreeTypeText(Warn warn);
  ~FreeTypeText() override;
  FreeTypeText(const FreeTypeText&) = delete;
  FreeTypeText& operator=(const FreeTypeText&) = delete;

 private:
  std::optional<FaceRef> find_face(const std::string& family, bool bold) override;
  std::optional<FaceRef> closest_face(const std::string& family, bool bold) override;
  std::optional<FontMetrics> face_metrics(const FaceRef& face, const FontSpec& font) override;
  bool render(const FaceRef& face, const FontSpec& font, char32_t code, Glyph& out) override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
