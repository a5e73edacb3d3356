// The software compositor: turns the form into a frame and reports the rectangles that changed.
#pragma once

#include <string>
#include <vector>

#include "base/frame.h"
#include "base/geometry.h"
#include "base/text.h"
#include "runtime/controls.h"
#include "runtime/form.h"
#include "runtime/text_layout.h"

namespace runtime {

// Label, line and shape footprints: what a control can paint, clipped to nothing yet.
Rect label_box(const Label& l);
Rect shape_box(const Shape& s);
Rect line_box(const Line& l, const Rect& frame);

class Compositor {
 public:
  explicit Compositor(TextService& text) : text_(text) {}

  // Brings `frame` up to date with `form` and returns what changed since the last call. A frame
  // whose size differs from the form's surface is resized and repainted whole.
  const std::vector<Rect>& compose(Form& form, Frame& frame);

  // The next compose repaints the whole frame.
  void invalidate() { full_ = true; }

 private:
  struct Painted {
    ControlRef control;
    bool visible = false;
    Rect bounds;
    Label label;
    Line line;
    Shape shape;
    TextLines lines;  // laid-out caption, for labels
  };
  // `before` gives up its laid-out lines when the caption's layout is the same.
  Painted snapshot(const ControlRef& ref, const Rect& frame, Painted* before);
  void repaint(const Form& form, Frame& frame, std::size_t patch, const Rect& area);
  void paint(const Painted& p, Frame& frame, std::size_t patch, const Rect& clip);

  TextService& text_;
  bool full_ = true;
  Color last_back_ = 0;
  std::vector<Painted> painted_;
  Rect drawing_;  // the last frame's drawing patch
  std::vector<Rect> changed_;
};

}  // namespace runtime
