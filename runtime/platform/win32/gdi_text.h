// Text service on GDI: the faces the programs name, Windows substitutes where they are missing,
// glyphs rendered unsmoothed into one-bit masks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/text.h"

namespace runtime {

class GdiText final : public TextService {
 public:
  using Warn = std::function<void(const std::string&)>;
  // Warnings (a missing face, a character no face covers) go to `warn`, once each.
  explicit GdiText(Warn warn);
  ~GdiText() override;
  GdiText(const GdiText&) = delete;
  GdiText& operator=(const GdiText&) = delete;

  FontMetrics metrics(const FontSpec& font) override;
  const Glyph& glyph(const FontSpec& font, char32_t code) override;

  // The installed face a font resolves to, for messages and tests.
  std::string resolved_face(const FontSpec& font);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
