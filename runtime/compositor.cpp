// Compositing: background, then the drawing surface, then the controls in design order, done
// only inside the rectangles that changed. The drawing is shown from the surface's own pixels;
// only where a control may lie over it are its pixels copied, into the control's patch.
#include "runtime/compositor.h"

#include <algorithm>
#include <variant>

#include "runtime/raster.h"
#include "runtime/text_layout.h"

namespace runtime {
namespace {

// Brings a frame up to date with a form by repainting only what differs from the last call.
// compose takes a snapshot of the controls, compares it with the one in painted_, and gathers old
// and new bounds and the drawing's own changes into a dirty list. It then lays out the patches,
// and repaint refills the dirty parts of the control patches from the surface before paint puts
// the controls on top. painted_, drawing_ and last_back_ carry the state from call to call. Boxes
// convert their edges, not their sizes, to pixels, so controls sharing an edge meet without a gap.
Rect box(float left, float top, float width, float height) {
  const int x0 = to_pixel_coord(left);
  const int y0 = to_pixel_coord(top);
  const int x1 = to_pixel_coord(static_cast<double>(left) + width);
  const int y1 = to_pixel_coord(static_cast<double>(top) + height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Drops patches that lie inside another one (keeping one of two equal ones).
std::vector<Rect> without_nested(std::vector<Rect> in) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    bool inside = false;
    for (std::size_t j = 0; j < in.size() && !inside; ++j) {
      if (i == j) continue;
      const bool contained = intersect(in[j], in[i]) == in[i];
      // For two equal patches the index decides: the later one sees j < i and goes, the earlier
      // one stays. Without that test each would drop the other.
      inside = contained && (in[j] != in[i] || j < i);
    }
    if (!inside) out.push_back(in[i]);
  }
  return out;
}

// These overloads decide whether a control is repainted, so a new field that affects how a control
// looks must be compared here too, or changing it will not show.
bool same(const Label& a, const Label& b) {
  return a.Caption == b.Caption && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
         a.Height == b.Height && a.ForeColor == b.ForeColor && a.Visible == b.Visible &&
         a.Font == b.Font;
}
bool same(const Line& a, const Line& b) {
  return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 &&
         a.BorderColor == b.BorderColor && a.Visible == b.Visible;
}
bool same(const Shape& a, const Shape& b) {
  return a.Shape == b.Shape && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
         a.Height == b.Height && a.BorderColor == b.BorderColor && a.BorderWidth == b.BorderWidth &&
         a.Visible == b.Visible;
}

}  // namespace

Rect label_box(const Label& l) { return box(l.Left, l.Top, l.Width, l.Height); }
Rect shape_box(const Shape& s) { return box(s.Left, s.Top, s.Width, s.Height); }

Rect line_box(const Line& l, const Rect& frame) {
  // Computed in long long so that the width of a line between far-apart endpoints cannot overflow
  // an int.
  const long long x1 = to_pixel_coord(l.X1);
  const long long y1 = to_pixel_coord(l.Y1);
  const long long x2 = to_pixel_coord(l.X2);
  const long long y2 = to_pixel_coord(l.Y2);
  // Clamps to one pixel beyond the frame on each side, which keeps the result small however long
  // the line is. With a frame starting at 0, a line from x -50 to -10 gives x0 = -1 and xn = -10,
  // so the test below finds it outside and returns an empty box.
  const long long x0 = std::max<long long>(std::min(x1, x2), frame.x - 1);
  const long long y0 = std::max<long long>(std::min(y1, y2), frame.y - 1);
  const long long xn = std::min<long long>(std::max(x1, x2), frame.right());
  const long long yn = std::min<long long>(std::max(y1, y2), frame.bottom());
  if (xn < x0 || yn < y0) return {};
  // Both endpoints belong to the line, hence the + 1: x from 5 to 2 covers columns 2 to 5, a width
  // of 4.
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(xn - x0 + 1),
          static_cast<int>(yn - y0 + 1)};
}

Compositor::Painted Compositor::snapshot(const ControlRef& ref, const Rect& frame,
                                         Painted* before) {
  Painted p;
  p.control = ref;
  if (const auto* label = std::get_if<Label*>(&ref)) {
    // A hidden label paints nothing: its caption is neither copied nor laid out.
    if (!(*label)->Visible) return p;
    p.label = **label;
    p.visible = true;
    p.bounds = intersect(label_box(p.label), frame);
    const bool layout_same = before != nullptr && before->label.Caption == p.label.Caption &&
                             before->label.Font == p.label.Font &&
                             before->label.Width == p.label.Width;
    if (layout_same) {
      // After this move compose may still read the old snapshot's visible flag, fields and bounds,
      // but not its lines.
      p.lines = std::move(before->lines);  // the old snapshot is dropped after this compose
    } else {
      const int width = label_box(p.label).w;
      p.lines = wrap_text(text_, p.label.Font, utf8_to_u32(p.label.Caption), width);
    }
  } else if (const auto* line = std::get_if<Line*>(&ref)) {
    p.line = **line;
    p.visible = p.line.Visible;
    p.bounds = intersect(line_box(p.line, frame), frame);
  } else if (const auto* shape = std::get_if<Shape*>(&ref)) {
    p.shape = **shape;
    p.visible = p.shape.Visible;
    p.bounds = intersect(shape_box(p.shape), frame);
  }
  // Empty bounds keep a hidden line or shape from getting a patch.
  if (!p.visible) p.bounds = {};
  return p;
}

const std::vector<Rect>& Compositor::compose(Form& form, Frame& frame) {
  // The caller gets a reference to this member, so the list it holds is overwritten by the next
  // compose.
  changed_.clear();
  Surface& surface = form.surface();
  if (frame.width() != surface.width() || frame.height() != surface.height()) {
    frame.resize(surface.width(), surface.height());
    full_ = true;
  }
  const Rect whole = frame.bounds();
  if (form.BackColor() != last_back_) full_ = true;

  RectList dirty;
  const RectList drawn = surface.take_changes();
  for (const Rect& r : drawn.rects()) dirty.add(intersect(r, whole));

  const auto& controls = form.controls();
  std::vector<Painted> now;
  now.reserve(controls.size());
  // A form only ever appends controls, so with an equal count index i is the same control as last
  // time and the snapshots can be compared pairwise.
  const bool same_list = painted_.size() == controls.size();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    Painted* before = same_list ? &painted_[i] : nullptr;
    Painted p = snapshot(controls[i], whole, before);
    bool changed = before == nullptr || p.visible != before->visible;
    if (!changed) {
      if (std::holds_alternative<Label*>(p.control)) changed = !same(p.label, before->label);
      if (std::holds_alternative<Line*>(p.control)) changed = !same(p.line, before->line);
      if (std::holds_alternative<Shape*>(p.control)) changed = !same(p.shape, before->shape);
    }
    // With full_ set the dirty list may stay incomplete, because `everything` below is then true
    // whatever it holds. Otherwise the old bounds are needed to erase the control where it was and
    // the new ones to show it where it is now.
    if (changed && !full_) {
      if (before != nullptr) dirty.add(before->bounds);
      dirty.add(p.bounds);
    }
    now.push_back(std::move(p));
  }
  // Must come before the repaint calls below, which paint from painted_.
  painted_ = std::move(now);

  // The patches: the drawing, then wherever a visible control may put something. Everything
  // else is the background and needs no pixel work.
  std::vector<Rect> patches;
  for (const Painted& p : painted_) {
    if (!p.bounds.empty()) patches.push_back(p.bounds);
  }
  patches = without_nested(std::move(patches));
  const Rect drawing = surface.empty() ? Rect{} : intersect(surface.bounds(), whole);
  // Added after the nesting pass on purpose: a drawing that encloses a control would otherwise
  // swallow its patch, and the control would vanish, since the drawing's patch is never painted
  // into. Being first also lets the loop below recognise it by index 0.
  if (!drawing.empty()) patches.insert(patches.begin(), drawing);

  // From three quarters of the frame upwards, one whole repaint replaces the piecewise one: in a
  // 100 x 100 frame, a dirty area of 7500 gives 30000 >= 30000.
  const bool everything = full_ || dirty.area() * 4 >= whole.area() * 3;
  // Compared before drawing_ is overwritten on the next line, while it still holds the last
  // frame's rectangle.
  const bool drawing_known = !drawing.empty() && drawing == drawing_;
  drawing_ = drawing;
  // The layout has to be in place before the loop, as kept(i) and repaint both use the indices of
  // the new patches.
  frame.set_layout(to_pixel(form.BackColor()), patches,
                   drawing.empty() ? nullptr : surface.pixels());
  std::vector<Rect> fresh;  // new patches: their pixels count as changed for whoever caches them
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const Rect& patch = patches[i];
    const bool shown_as_is = i == 0 && !drawing.empty();  // the drawing needs no pixel work
    // A patch the last frame had still holds its pixels; only what changed in it is painted.
    const bool known = shown_as_is ? drawing_known : frame.kept(i);
    if (everything || !known) {
      // A patch the last frame did not have holds no pixels yet: paint it whole.
      if (!shown_as_is) repaint(form, frame, i, patch);
      // A new patch inside a single dirty rectangle is already reported through the dirty list, so
      // it is not listed again as fresh.
      const bool covered = std::any_of(dirty.rects().begin(), dirty.rects().end(),
                                       [&](const Rect& d) { return intersect(d, patch) == patch; });
      if (!everything && !covered) fresh.push_back(patch);
      continue;
    }
    if (shown_as_is) continue;
    for (const Rect& d : dirty.rects()) repaint(form, frame, i, d);
  }
  last_back_ = form.BackColor();
  full_ = false;
  if (everything) {
    changed_.push_back(whole);
  } else {
    changed_ = dirty.rects();
    changed_.insert(changed_.end(), fresh.begin(), fresh.end());
  }
  return changed_;
}

// Rebuilds one piece of a patch from the bottom up. Copying the surface first wipes whatever ink
// the controls left there; then each visible control touching the piece is painted in design
// order. Patches may overlap, so each one receives all the controls that reach into it, not just
// the one it was made for.
void Compositor::repaint(const Form& form, Frame& frame, std::size_t patch, const Rect& area) {
  const Rect& box = frame.patches()[patch];
  const Rect r = intersect(area, box);
  if (r.empty()) return;
  // patch_pixels takes a row in frame coordinates, and the column offset is added by hand: for a
  // patch at x 100 and a piece at x 120, writing starts 20 pixels into the row.
  form.surface().compose_into(frame.patch_pixels(patch, r.y) + (r.x - box.x),
                              frame.patch_stride(patch), r);
  for (const Painted& p : painted_) {
    if (p.visible && !intersect(p.bounds, r).empty()) paint(p, frame, patch, r);
  }
}

// Paints a control into one patch, inside `clip`, which lies in the patch.
void Compositor::paint(const Painted& p, Frame& frame, std::size_t patch, const Rect& clip) {
  const Rect box = frame.patches()[patch];
  Pixel* const first = frame.patch_pixels(patch, box.y);
  const std::size_t stride = static_cast<std::size_t>(frame.patch_stride(patch));
  // Maps frame coordinates to a pixel of the patch. There is no bounds check, so callers must stay
  // inside clip.
  auto at = [first, stride, box](int x, int y) {
    return first + static_cast<std::size_t>(y - box.y) * stride + (x - box.x);
  };
  // Fills from x0 up to but not including x1.
  auto span = [&at](Pixel px) {
    return [&at, px](int x0, int x1, int y) { std::fill(at(x0, y), at(x0, y) + (x1 - x0), px); };
  };
  if (std::holds_alternative<Label*>(p.control)) {
    const Rect b = intersect(label_box(p.label), clip);
    if (b.empty()) return;
    const Pixel px = to_pixel(p.label.ForeColor);
    const FontMetrics m = text_.metrics(p.label.Font);
    const Rect full_box = label_box(p.label);
    // Lines are stacked from the top of the label's box, not of the clipped one, so the text lands
    // on the same rows whichever piece is repainted.
    int y = full_box.y;
    for (const auto& line : p.lines) {
      if (y >= b.bottom()) break;
      // Lines wholly above the piece are skipped but still advance y. With a line height of 13 and
      // a box at y 10, a piece covering rows 25 to 29 skips the line at 10, draws the one at 23
      // and stops at 36.
      if (y + m.line_height > b.y) {
        for_each_ink(text_, p.label.Font, full_box.x, y, line, b,
                     [&](int x, int yy) { *at(x, yy) = px; });
      }
      y += m.line_height;
    }
  } else if (std::holds_alternative<Line*>(p.control)) {
    const Pixel px = to_pixel(p.line.BorderColor);
    // The endpoints go in unclipped, with clip beside them, so that a partial repaint works from
    // the same slope as a whole one.
    raster_line(to_pixel_coord(p.line.X1), to_pixel_coord(p.line.Y1), to_pixel_coord(p.line.X2),
                to_pixel_coord(p.line.Y2), clip, [&](int x, int y) { *at(x, y) = px; });
  } else {
    const Pixel px = to_pixel(p.shape.BorderColor);
    const Rect b = shape_box(p.shape);
    if (p.shape.Shape == Shape::Circle) {
      raster_circle_outline(b, p.shape.BorderWidth, clip, span(px));
    } else {
      // Every Shape value other than Circle is drawn as a rectangle.
      raster_rect_outline(b, p.shape.BorderWidth, clip, span(px));
    }
  }
}

}  // namespace runtime
