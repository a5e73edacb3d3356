// P: a one-pixel grid every 16 pixels over the whole screen, with each cell's row and column
// numbers plotted in the grid's own digit font.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/rounding.h"
#include "full/digit_font.h"
#include "full/ostiv23.h"

namespace full {

using runtime::RGB;

namespace {

// The grid's positions and counters are 16-bit and fail on overflow, which only a screen beyond
// 32767 pixels reaches.
std::int16_t add16(int a, int b) {
  const int sum = a + b;
  if (sum < std::numeric_limits<std::int16_t>::min() ||
      sum > std::numeric_limits<std::int16_t>::max()) {
    throw std::overflow_error("16-bit overflow in the pattern grid");
  }
  return static_cast<std::int16_t>(sum);
}

// A screen side in twips as the last grid position: pixels rounded to the nearest integer, a
// half to the even neighbour.
std::int16_t grid_extent(float twips) {
  const double whole = core::round_half_even(static_cast<double>(twips) / 15.0);
  if (!(whole >= std::numeric_limits<std::int16_t>::min() &&
        whole <= std::numeric_limits<std::int16_t>::max())) {
    throw std::overflow_error("screen too large for the pattern grid");
  }
  return static_cast<std::int16_t>(whole);
}

// One digit's 13 pixels into a block of `stride` colours a row, at column `at`: ink or paper,
// the two middle pixels left as they are. Only 0 … 9 draw.
void put_glyph(std::span<runtime::Color> block, int stride, int at, int number,
               runtime::Color color, runtime::Color paper) {
  if (number < 0 || number > 9) return;
  for (int k = 0; k < static_cast<int>(digit_font::kOrder.size()); ++k) {
    const digit_font::Place p = digit_font::kOrder[static_cast<std::size_t>(k)];
    block[static_cast<std::size_t>(p.r * stride + at + p.c)] =
        digit_font::ink(number, k) ? color : paper;
  }
}

// A cell's pair of digits, tens then units, as one 7 x 5 block with a blank column between.
constexpr int kPairWidth = 7;
constexpr std::size_t kPairArea = kPairWidth * 5;
void put_pair(std::span<runtime::Color> block, int number, runtime::Color color,
              runtime::Color paper) {
  std::fill(block.begin(), block.end(), runtime::Form::kNoPixel);
  put_glyph(block, kPairWidth, 0, static_cast<int>(std::floor(number / 10.0)), color, paper);
  put_glyph(block, kPairWidth, 4, number % 10, color, paper);
}

}  // namespace

// The flag changes after the drawing, so a second P handled in the DoEvents still sees it off
// and draws too; the outer P then draws again and turns the flag back off.
void Ostiv::pattern_key() {
  if (patternon == 0) {
    hide_marks();
    rt.DoEvents();  // the screen without the marks shows before the long drawing starts
    patterndraw();
  } else {
    Me.Cls();
    show_marks();
  }
  patternon = static_cast<std::int16_t>(~patternon);
}

void Ostiv::patterndraw() {
  const runtime::Color line = RGB(lred, lgreen, lblue);
  const runtime::Color complement = RGB(255 - lred, 255 - lgreen, 255 - lblue);
  const runtime::Color paper = RGB(bred, bgreen, bblue);
  const std::int16_t W = grid_extent(rt.Screen.Width);
  const std::int16_t H = grid_extent(rt.Screen.Height);
  // No position the drawing reaches (a digit's last pixel lies 8 right of and 12 below its
  // cell's corner) overflows: the lines and numbers are drawn one row of cells at a time, the
  // same pixels in another order, as nothing the drawing writes is written twice in different
  // colours. Otherwise the whole drawing walks as the original does, to fail where it fails.
  const bool fits = W >= 0 && H >= 0 && W <= std::numeric_limits<std::int16_t>::max() - 8 &&
                    H <= std::numeric_limits<std::int16_t>::max() - 12;
  if (!fits) {
    patterndraw_unbanded(line, complement, paper, W, H);
    return;
  }
  const float bottom = static_cast<float>(rt.Screen.Height / 15.0);
  const float right = static_cast<float>(rt.Screen.Width / 15.0);
  std::vector<float> xs;
  for (int x = 0; x <= W; x += 16) xs.push_back(static_cast<float>(x));
  // The numbers go in as rows of pixels across each row of cells: the row's number, the same in
  // every cell, and below it each column's number, the same in every row of cells.
  std::vector<float> digit_xs;
  for (float x : xs) digit_xs.push_back(x + 2);
  std::vector<runtime::Color> column_numbers(kPairArea * xs.size());
  for (std::size_t col = 0; col < xs.size(); ++col) {
    put_pair(std::span(column_numbers).subspan(col * kPairArea, kPairArea), static_cast<int>(col),
             complement, paper);
  }
  std::array<runtime::Color, kPairArea> row_number{};
  // Whole rows, cell by cell: 16 pixels a cell from x = 0, its vertical line's pixel first and,
  // in the rows with numbers, its pair of digits from the third pixel on. A row of cells whose
  // lines run through all 16 of its rows goes in as 16 such rows, top to bottom, so the screen is
  // written once; the rows without numbers, and those with the column numbers, are the same in
  // every row of cells, and the rows with the row's number repeat one cell.
  const std::size_t cells = xs.size();
  const int length = static_cast<int>(cells * 16);
  auto cell = [&](runtime::Color* at, const runtime::Color* pair) {
    at[0] = line;
    std::fill(at + 1, at + 16, runtime::Form::kNoPixel);
    if (pair != nullptr) std::copy_n(pair, kPairWidth, at + 2);
  };
  std::array<runtime::Color, 16> tile;
  cell(tile.data(), nullptr);
  const runtime::Form::Row plain(tile, 16, length);
  // A column's number rows come from one tile per number the columns show: 0 … 99 and, from 100
  // on, the units digit alone. Columns 0 to 109 each show a different one, so tile t is column t's
  // digits; every later column shows what column 100 + its units digit shows.
  std::array<runtime::Form::Row, 5> column_rows;
  std::array<runtime::Form::Row, 5> number_rows;
  const std::size_t tile_count = std::min<std::size_t>(cells, 110);
  std::vector<std::uint16_t> column_tile(cells);
  for (std::size_t c = 0; c < cells; ++c) {
    column_tile[c] = static_cast<std::uint16_t>(c < 100 ? c : 100 + c % 10);
  }
  std::vector<runtime::Color> tiles(tile_count * 16);
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t t = 0; t < tile_count; ++t) {
      cell(tiles.data() + t * 16, column_numbers.data() + t * kPairArea + r * kPairWidth);
    }
    column_rows[r].set(tiles, 16, length, column_tile);
  }
  // A row of cells starts with its horizontal line, from 0 to `right`. Where the line ends inside
  // the row, it goes in with the row's first row of pixels: whole cells of line, then the cell it
  // ends in, then plain cells.
  const int line_end = runtime::to_pixel_coord(right);  // its last pixel
  const bool line_in_row = line_end >= 0 && line_end < length;
  runtime::Form::Row top;
  if (line_in_row) {
    std::vector<runtime::Color> top_tiles(3 * 16, line);
    cell(top_tiles.data() + 16, nullptr);
    for (int k = line_end % 16 + 1; k < 16; ++k)
      top_tiles[32 + static_cast<std::size_t>(k)] = top_tiles[16 + static_cast<std::size_t>(k)];
    std::vector<std::uint16_t> top_cells(cells);
    for (std::size_t c = 0; c < cells; ++c) {
      const long long first = static_cast<long long>(c) * 16;
      top_cells[c] = first + 15 <= line_end ? 0 : first <= line_end ? 2 : 1;
    }
    top.set(top_tiles, 16, length, top_cells);
  }
  std::array<const runtime::Form::Row*, 16> band;
  for (std::size_t k : {0, 1, 7, 13, 14, 15}) band[k] = &plain;
  if (line_in_row) band[0] = &top;
  for (std::size_t r = 0; r < 5; ++r) {
    band[2 + r] = &number_rows[r];
    band[8 + r] = &column_rows[r];
  }
  cellrow = 0;
  Me.ForeColor = line;
  Me.FontSize = 10;
  int row = 0;
  for (int y = 0; y <= H; y += 16, ++row) {
    put_pair(row_number, row, line, paper);
    if (static_cast<float>(y + 15) <= bottom) {
      for (std::size_t r = 0; r < 5; ++r) {
        cell(tile.data(), row_number.data() + r * kPairWidth);
        number_rows[r].set(tile, 16, length);
      }
      Me.PSetRows(0, static_cast<float>(y), band);
      if (!line_in_row) Me.Line(0, static_cast<float>(y), right, static_cast<float>(y), line);
      continue;
    }
    // The vertical lines run from 0 to `bottom`; this band holds their rows y to y + 15.
    const float band_end = std::min(bottom, static_cast<float>(y + 15));
    if (static_cast<float>(y) <= band_end)
      Me.VerticalLines(xs, static_cast<float>(y), band_end, line);
    Me.Line(0, static_cast<float>(y), right, static_cast<float>(y), line);
    Me.PSetBlocks(digit_xs, static_cast<float>(y + 2), kPairWidth, 5, row_number);
    Me.PSetBlocks(digit_xs, static_cast<float>(y + 8), kPairWidth, 5, column_numbers);
  }
  cellcol = static_cast<std::int16_t>(xs.size());
}

// The numbers of one row of cells.
void Ostiv::number_row(std::int16_t y, std::int16_t row, std::int16_t W, runtime::Color line,
                       runtime::Color complement, runtime::Color paper) {
  const auto row_tens = static_cast<std::int16_t>(std::floor(row / 10.0));
  const auto row_units = static_cast<std::int16_t>(row % 10);
  std::int16_t col = 0;
  for (std::int16_t x = 0; x <= W; x = add16(x, 16), col = add16(col, 1)) {
    const auto col_tens = static_cast<std::int16_t>(std::floor(col / 10.0));
    printnum(add16(x, 2), add16(y, 2), row_tens, line, paper);
    printnum(add16(x, 6), add16(y, 2), row_units, line, paper);
    printnum(add16(x, 2), add16(y, 8), col_tens, complement, paper);
    printnum(add16(x, 6), add16(y, 8), static_cast<std::int16_t>(col % 10), complement, paper);
  }
}

// The drawing in its original order: every line first, then the numbers row of cells by row of
// cells, each position walked with 16-bit checks.
void Ostiv::patterndraw_unbanded(runtime::Color line, runtime::Color complement,
                                 runtime::Color paper, std::int16_t W, std::int16_t H) {
  // The lines. Drawing both lines at every crossing, as the numbering walks the cells, gives the
  // pixels of each line drawn once, all in one colour; so each line is drawn once, walking the
  // same positions so that the same overflow fails the same way.
  if (W >= 0 && H >= 0) {
    const float bottom = static_cast<float>(rt.Screen.Height / 15.0);
    const float right = static_cast<float>(rt.Screen.Width / 15.0);
    std::vector<float> columns;
    for (std::int16_t x = 0; x <= W; x = add16(x, 16)) columns.push_back(x);
    Me.VerticalLines(columns, 0, bottom, line);
    for (std::int16_t y = 0; y <= H; y = add16(y, 16)) Me.Line(0, y, right, y, line);
  }

  // The numbers. Cells are numbered column by column, top to bottom; their digit boxes are
  // disjoint and nothing runs in between, so they are plotted row of cells by row of cells. The
  // counters end as the column walk leaves them.
  cellrow = 0;
  cellcol = 0;
  Me.ForeColor = line;
  Me.FontSize = 10;
  std::int16_t columns = 0;
  for (std::int16_t x = 0; x <= W; x = add16(x, 16)) columns = add16(columns, 1);
  std::int16_t row = 0;
  for (std::int16_t y = 0; y <= H; y = add16(y, 16), row = add16(row, 1)) {
    number_row(y, row, W, line, complement, paper);
  }
  cellcol = columns;
}

// Only 0 … 9 draw: a counter of 100 or more keeps its units digit and loses its tens.
void Ostiv::printnum(std::int16_t dx, std::int16_t dy, std::int16_t number, runtime::Color color,
                     runtime::Color bcolor) {
  if (number < 0 || number > 9) return;
  // The largest sums overflow first: checked once, every smaller one fits.
  add16(dx, 2);
  add16(dy, 4);
  // The glyph's 13 PSets as one block; the two middle pixels stay unwritten.
  std::array<runtime::Color, 15> block;
  block.fill(runtime::Form::kNoPixel);
  put_glyph(block, 3, 0, number, color, bcolor);
  Me.PSetBlock(dx, dy, 3, 5, block);
}

}  // namespace full
