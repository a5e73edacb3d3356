// A form with a label, two lines, a marker and a ring, changed at random one step at a time, for
// tests that recompose and present it piece by piece.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/color.h"
#include "runtime/controls.h"
#include "runtime/form.h"

namespace testing_support {

// Keeps a form with five controls and makes one random change to it per step(), either to a
// control's properties or to what is drawn on the form itself. The caller composes the public form
// between steps. All choices come from one seeded generator, so a failing step can be reached
// again with the same seed and size. Many positions reach past the edges, which brings clipping
// into play.
class RandomScene {
 public:
  RandomScene(runtime::TextService& text, int width, int height, unsigned seed)
      : form(text), width_(width), height_(height), rng_(seed) {
    form.surface().resize(width, height);
    label.Width = 40;
    label.Height = 20;
    ring.Shape = runtime::Shape::Circle;
    form.add(label);
    form.add(ring);
    form.add(marker);
    form.add(horizontal);
    form.add(vertical);
  }

  // Moves, resizes, recolours or hides one control, plots a point, draws a line or rows, or clears
  // the form.
  void step() {
    using runtime::RGB;
    const int w = width_;
    const int h = height_;
    switch (any(0, 9)) {
      case 0:
        label.Left = static_cast<float>(any(-30, w + 20));
        label.Top = static_cast<float>(any(-30, h + 10));
        // Two to 14 characters, with one blank before the last.
        label.Caption = std::string(static_cast<std::size_t>(any(0, 12)), 'x') + " y";
        break;
      case 1:
        // Both ends share one X, so the line stays vertical wherever it moves; it is hidden about
        // one time in five.
        vertical.X1 = vertical.X2 = static_cast<float>(any(-5, w + 5));
        vertical.Y2 = 3000;
        vertical.Visible = any(0, 4) != 0;
        break;
      case 2:
        horizontal.Y1 = horizontal.Y2 = static_cast<float>(any(-5, h + 5));
        horizontal.X2 = 3000;
        horizontal.BorderColor = RGB(any(0, 255), 0, 0);
        break;
      case 3:
        marker.Left = static_cast<float>(any(-10, w));
        marker.Top = static_cast<float>(any(-10, h));
        marker.Width = marker.Height = static_cast<float>(any(1, 12));
        break;
      case 4: {
        // An even size from 2 to 240. The border grows with it from 1 to 3: 98 gives 1, 100 gives
        // 2 and 200 gives 3.
        const int n = any(1, 120) * 2;
        ring.Left = static_cast<float>(any(-100, w));
        ring.Top = static_cast<float>(any(-100, h));
        ring.Width = ring.Height = static_cast<float>(n);
        ring.BorderWidth = static_cast<std::int16_t>(n / 100 + 1);
        ring.Visible = any(0, 3) != 0;
        break;
      }
      case 5:
        // Unlike the other positions, this one is kept within the form.
        form.PSet(static_cast<float>(any(0, w - 1)), static_cast<float>(any(0, h - 1)),
                  RGB(0, any(0, 255), 0));
        break;
      case 6:
        if (any(0, 5) == 0) form.BackColor(RGB(0, 0, any(0, 3)));
        break;
      case 7:
        form.Line(static_cast<float>(any(-10, w + 10)), static_cast<float>(any(-10, h + 10)),
                  static_cast<float>(any(-10, w + 10)), static_cast<float>(any(-10, h + 10)),
                  RGB(any(0, 255), 255, 0));
        break;
      case 8: {
        // Rows of 16-pixel cells, a tile for all or a tile each, anywhere.
        std::vector<runtime::Color> tiles(32, runtime::Form::kNoPixel);
        // The step is drawn anew each time round, leaving gaps of up to three entries at kNoPixel.
        // Steps of 3 and 1 colour entries 0, 3 and 4.
        for (int i = 0; i < 32; i += any(1, 4))
          tiles[static_cast<std::size_t>(i)] = RGB(255, 0, any(0, 255));
        // Either no cells or w / 16 + 2 of them, which is 8 for a width of 100. Each holds 0 or 1,
        // as the 32 entries make two tiles of 16.
        std::vector<std::uint16_t> cells(static_cast<std::size_t>(any(0, 1) * (w / 16 + 2)));
        for (auto& c : cells) c = static_cast<std::uint16_t>(any(0, 1));
        const runtime::Form::Row row(tiles, 16, any(1, w + 40), cells);
        // One row is repeated up to 20 times by pointer, so it has to live until PSetRows returns.
        std::vector<const runtime::Form::Row*> rows(static_cast<std::size_t>(any(1, 20)), &row);
        form.PSetRows(static_cast<float>(any(-40, w)), static_cast<float>(any(-10, h)), rows);
        break;
      }
      default:
        // Only a draw of 9 lands here, so the form is cleared in about one step in a hundred and
        // drawings can pile up in between.
        if (any(0, 9) == 0) form.Cls();
        break;
    }
  }

  runtime::Form form;
  runtime::Label label;
  runtime::Line vertical;
  runtime::Line horizontal;
  runtime::Shape marker;
  runtime::Shape ring;

 private:
  // Both ends are included, and lo must not exceed hi; any(0, w - 1) therefore needs a width of at
  // least 1.
  int any(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  int width_;
  int height_;
  std::mt19937 rng_;
};

}  // namespace testing_support
