// A text service with fixed, known metrics: every glyph is a filled box of `advance` - 1 columns,
// so layout and clipping can be checked to the pixel without real fonts.
#pragma once

#include <map>

#include "base/text.h"

namespace testing_support {

class FakeText final : public runtime::TextService {
 public:
  explicit FakeText(int advance = 8, int line_height = 10)
      : advance_(advance), line_(line_height) {}
  runtime::FontMetrics metrics(const runtime::FontSpec&) override { return {line_ - 2, line_}; }
  const runtime::Glyph& glyph(const runtime::FontSpec&, char32_t c) override {
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    runtime::Glyph g;
    g.advance = advance_;
    if (c != U' ') {
      g.left = 0;
      g.top = line_ - 2;
      g.width = advance_ - 1;
      g.height = line_ - 2;
      g.mask.assign(static_cast<std::size_t>(g.width * g.height), 1);
    }
    return cache_.emplace(c, g).first->second;
  }

 private:
  int advance_;
  int line_;
  std::map<char32_t, runtime::Glyph> cache_;
};

}  // namespace testing_support
