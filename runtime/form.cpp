// The form's drawing methods.
#include "runtime/form.h"

#include "runtime/geometry.h"
#include "runtime/raster.h"

namespace runtime {

void Form::Line(float x1, float y1, float x2, float y2, Color c) {
  const Pixel p = to_pixel(c);
  const int ax = to_pixel_coord(x1);
  const int ay = to_pixel_coord(y1);
  const int bx = to_pixel_coord(x2);
  const int by = to_pixel_coord(y2);
  const Rect clip{0, 0, surface_.width(), surface_.height()};
  if (ay == by) {
    const Rect span = intersect({std::min(ax, bx), ay, std::abs(bx - ax) + 1, 1}, clip);
    if (!span.empty()) surface_.set_span(span.x, span.right(), span.y, p);
    return;
  }
  if (ax == bx) {
    const Rect span = intersect({ax, std::min(ay, by), 1, std::abs(by - ay) + 1}, clip);
    if (!span.empty()) surface_.set_column(span.x, span.y, span.bottom(), p);
    return;
  }
  raster_line(ax, ay, bx, by, clip, [&](int x, int y) { surface_.set(x, y, p); });
}

void Form::Print(std::string_view text) {
  const FontSpec f = font();
  const Pixel p = to_pixel(ForeColor);
  const int x = to_pixel_coord(CurrentX);
  const int y = to_pixel_coord(CurrentY);
  for_each_ink(text_, f, x, y, utf8_to_u32(text), [&](int px, int py) { surface_.set(px, py, p); });
  CurrentY += static_cast<float>(text_.metrics(f).line_height);
  CurrentX = 0;
}

void Form::Cls() {
  surface_.clear();
  CurrentX = 0;
  CurrentY = 0;
}

}  // namespace runtime
