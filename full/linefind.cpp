// L: a circle shrinking onto the crosshair centre, one displayed frame per size.
#include "full/ostiv23.h"

namespace full {

// The ring colour is taken once, the centre anew every frame: the circle follows a crosshair
// moved during the animation but keeps its colour through a background change. A nested L runs
// its own animation inside a frame's DoEvents and hides the circle at its end; this one goes on
// with the circle hidden, since only its start shows it.
void Ostiv::LineFind() {
  struct Running {
    int& depth;
    explicit Running(int& d) : depth(d) { ++depth; }
    ~Running() { --depth; }
  } running(linefind_depth_);
  Shape2.Visible = true;
  Shape2.BorderColor = runtime::RGB(255 - bred, 255 - bgreen, 255 - bblue);
  for (std::int16_t n = 500; n >= 1; n = static_cast<std::int16_t>(n - 2)) {
    const double half = n / 2.0;
    Shape2.Left = static_cast<float>(Line1.X1 - half);
    Shape2.Top = static_cast<float>(Line2.Y1 - half);
    Shape2.Width = n;
    Shape2.Height = n;
    Shape2.BorderWidth = static_cast<std::int16_t>(n / 100 + 1);
    rt.DoEvents();
  }
  Shape2.Visible = false;
}

}  // namespace full
