// Text service on fontconfig and FreeType: maps the faces the programs name to installed ones.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/text.h"

namespace runtime {

class FreeTypeText final : public TextService {
 public:
  using Warn = std::function<void(const std::string&)>;
  // Warnings (a face with no close substitute, text no installed face covers) go to `warn`, once
  // each.
  explicit FreeTypeText(Warn warn);
  ~FreeTypeText() override;
  FreeTypeText(const FreeTypeText&) = delete;
  FreeTypeText& operator=(const FreeTypeText&) = delete;

  FontMetrics metrics(const FontSpec& font) override;
  const Glyph& glyph(const FontSpec& font, char32_t code) override;

  // The file a face resolves to, for the README's table and for tests.
  std::string resolved_file(const FontSpec& font);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
