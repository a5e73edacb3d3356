// The form: window properties, the drawing methods and the controls in design order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/color.h"
#include "base/geometry.h"
#include "base/text.h"
#include "runtime/controls.h"
#include "runtime/surface.h"

namespace runtime {

inline constexpr int kTwipsPerPixel = 15;

using ControlRef = std::variant<Label*, Line*, Shape*>;

class Form {
 public:
  explicit Form(TextService& text) : text_(text) {}
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  std::string Caption;
  int WindowState = 0;  // 2 = maximised; the window always covers its display
  Color ForeColor = 0;  // ink of Print
  std::string FontName = "MS Sans Serif";
  double FontSize = 8.0;
  bool FontBold = false;
  float CurrentX = 0;
  float CurrentY = 0;
  int MousePointer = 0;  // 0 = arrow, 2 = crosshair
  // Outer size in twips; the runtime keeps it equal to the display's size.
  float Width = 0;
  float Height = 0;

  // BackColor is a method pair, not a field, because writing a new value erases the drawing.
  Color BackColor() const { return back_color_; }
  void BackColor(Color c) {
    if (c == back_color_) return;
    back_color_ = c;
    surface_.set_background(to_pixel(c));
  }

  // Inline: the pattern grid plots hundreds of thousands of pixels one call each.
  void PSet(float x, float y, Color c) {
    surface_.set(to_pixel_coord(x), to_pixel_coord(y), to_pixel(c));
  }
  // A small block of PSets in one call: colours row by row, w per row, with kNoPixel for the
  // pixels the block leaves alone. The same pixels as one PSet each, without the per-call cost.
  static constexpr Color kNoPixel = 0xffffffffu;
  static_assert(kNoPixel == Surface::kSkip);
  void PSetBlock(float x, float y, int w, int h, std::span<const Color> colours);
  // PSetBlock at (xs[i], y) for every i, written row by row across all the blocks: colours hold
  // one w x h block for all of them, or one block each, in the order of xs.
  void PSetBlocks(std::span<const float> xs, float y, int w, int h, std::span<const Color> colours);
  // A row of colours for PSetRows, made once and drawn many times: cells of `width` pixels from
  // the row's first pixel until it is `length` pixels long, cell i showing tile cells[i] of
  // `tiles` (`width` colours each, one after another), or the first tile in every cell when
  // `cells` is empty. kNoPixel leaves a pixel alone.
  class Row {
   public:
    Row() = default;
    Row(std::span<const Color> tiles, int width, int length,
        std::span<const std::uint16_t> cells = {}) {
      set(tiles, width, length, cells);
    }
    void set(std::span<const Color> tiles, int width, int length,
             std::span<const std::uint16_t> cells = {});

   private:
    friend class Form;
    Surface::Row pixels_;
  };
  // rows[k] from (x, y + k) rightwards. The same pixels as one PSet each at whole-pixel x and y;
  // a screen drawn this way from the top down is written once, not filled and then drawn over.
  void PSetRows(float x, float y, std::span<const Row* const> rows);
  void Line(float x1, float y1, float x2, float y2, Color c);
  // The pixels of Line(x, y1, x, y2, c) for every x, written row by row: many tall lines walk a
  // large screen once in memory order instead of once per line.
  void VerticalLines(std::span<const float> xs, float y1, float y2, Color c);
  void Print(std::string_view text);
  void Cls();

  // Controls paint in the order they are added, later ones on top, all above the drawing.
  void add(Label& c) { controls_.emplace_back(&c); }
  void add(runtime::Line& c) { controls_.emplace_back(&c); }
  void add(Shape& c) { controls_.emplace_back(&c); }
  void add(Timer& t) { timers_.push_back(&t); }

  const std::vector<ControlRef>& controls() const { return controls_; }
  const std::vector<Timer*>& timers() const { return timers_; }
  Surface& surface() { return surface_; }
  const Surface& surface() const { return surface_; }
  FontSpec font() const { return {FontName, FontSize, FontBold}; }
  TextService& text() { return text_; }

 private:
  TextService& text_;
  Color back_color_ = 0;
  Surface surface_;
  // PSetBlocks' pixels and the columns of PSetBlocks and VerticalLines, kept so that a row of
  // cells allocates nothing.
  std::vector<Pixel> blocks_;
  std::vector<int> columns_;
  std::vector<const Surface::Row*> rows_;
  std::vector<ControlRef> controls_;
  std::vector<Timer*> timers_;
};

}  // namespace runtime
