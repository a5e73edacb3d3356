// A label as the window designer lays it out, for the controls both editions' windows design.
#pragma once

#include <string>
#include <utility>

#include "runtime/controls.h"

namespace core {

inline runtime::Label make_label(float left, float top, float width, float height,
                                 runtime::Color colour, runtime::FontSpec font,
                                 std::string caption = {}) {
  runtime::Label l;
  l.Left = left;
  l.Top = top;
  l.Width = width;
  l.Height = height;
  l.ForeColor = colour;
  l.Font = std::move(font);
  l.Caption = std::move(caption);
  return l;
}

}  // namespace core
