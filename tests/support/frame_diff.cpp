// Pixel-for-pixel comparison of frames, on their materialised rows.
#include "support/frame_diff.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace testing_support {

// Compares two frames a row at a time and looks at single pixels only where a row's bytes differ,
// so equal frames cost one memcmp per row. The result holds both sizes, a count and the first
// difference, and describe() turns it into text for a failure message. difference_image() takes
// the frames themselves, not this result, and so can also show frames of unequal size.
FrameDiff compare_frames(const runtime::Frame& actual, const runtime::Frame& expected) {
  FrameDiff d;
  d.actual_width = actual.width();
  d.actual_height = actual.height();
  d.expected_width = expected.width();
  d.expected_height = expected.height();
  // With unequal sizes the count stays 0 and the first position (-1, -1); same() is still false
  // because it tests the sizes too.
  if (!d.same_size()) return d;
  const auto row_bytes = static_cast<std::size_t>(actual.width()) * sizeof(runtime::Pixel);
  for (int y = 0; y < actual.height(); ++y) {
    const runtime::Pixel* a = actual.row(y);
    const runtime::Pixel* e = expected.row(y);
    if (std::memcmp(a, e, row_bytes) == 0) continue;
    for (int x = 0; x < actual.width(); ++x) {
      if (a[x] == e[x]) continue;
      // The count is 0 only at the first difference, and rows are scanned top down, left to right,
      // so later ones never overwrite it.
      if (d.differing++ == 0) {
        d.first_x = x;
        d.first_y = y;
        d.first_actual = runtime::from_pixel(a[x]);
        d.first_expected = runtime::from_pixel(e[x]);
      }
    }
  }
  return d;
}

std::string describe_color(runtime::Color c) {
  std::ostringstream s;
  s << "RGB(" << runtime::red_of(c) << ", " << runtime::green_of(c) << ", " << runtime::blue_of(c)
    << ")";
  return s.str();
}

std::string describe(const FrameDiff& d) {
  std::ostringstream s;
  // Sizes come first: when they disagree, differing is 0 and the frames would otherwise pass as
  // equal. Equal frames take neither branch and give "".
  if (!d.same_size()) {
    s << "size " << d.actual_width << "x" << d.actual_height << ", expected " << d.expected_width
      << "x" << d.expected_height;
  } else if (d.differing > 0) {
    s << d.differing << (d.differing == 1 ? " pixel differs" : " pixels differ")
      << "; first difference at (" << d.first_x << ", " << d.first_y
      << "): " << describe_color(d.first_actual) << ", expected "
      << describe_color(d.first_expected);
  }
  return s.str();
}

runtime::Frame difference_image(const runtime::Frame& actual, const runtime::Frame& expected) {
  constexpr runtime::Pixel kMarked = runtime::to_pixel(runtime::RGB(255, 0, 255));
  runtime::Frame out(std::max(actual.width(), expected.width()),
                     std::max(actual.height(), expected.height()));
  for (int y = 0; y < out.height(); ++y) {
    runtime::Pixel* row = out.row(y);
    for (int x = 0; x < out.width(); ++x) {
      const bool in_actual = x < actual.width() && y < actual.height();
      const bool in_expected = x < expected.width() && y < expected.height();
      // The bounds tests must stand before the pixel reads, as the output can be larger than
      // either frame. The mask below drops bits shifted into the neighbouring channel: 0xff0080
      // becomes 0x3fc020, then 0x3f0020.
      if (in_actual && in_expected && actual.row(y)[x] == expected.row(y)[x]) {
        // A quarter of each channel: nothing left can be mistaken for the marking.
        row[x] = (expected.row(y)[x] >> 2) & 0x3f3f3f;
      } else {
        row[x] = kMarked;
      }
    }
  }
  return out;
}

}  // namespace testing_support
