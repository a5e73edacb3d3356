// Comparison through frame_diff, images through libpng's simplified API.
#include "support/image_assertion.h"

#include <png.h>

#include <vector>

#include "support/frame_diff.h"

namespace testing_support {

// Compares two frames and, on a mismatch, leaves pictures of it on disk. same_image gets its
// verdict from compare_frames; equal frames clear old pictures, while differing ones pass through
// write_png, which repacks pixels into tight RGB bytes for libpng. A failed write only changes the
// message, since the assertion has failed already.
bool write_png(const runtime::Frame& frame, const std::filesystem::path& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(frame.width());
  png.height = static_cast<png_uint_32>(frame.height());
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes;
  // Widening first keeps the product out of int; a 100 by 50 frame reserves 15000 bytes.
  bytes.reserve(static_cast<std::size_t>(frame.width()) * frame.height() * 3);
  for (int y = 0; y < frame.height(); ++y) {
    const runtime::Pixel* row = frame.row(y);
    for (int x = 0; x < frame.width(); ++x) {
      const runtime::Color c = runtime::from_pixel(row[x]);
      bytes.push_back(static_cast<png_byte>(runtime::red_of(c)));
      bytes.push_back(static_cast<png_byte>(runtime::green_of(c)));
      bytes.push_back(static_cast<png_byte>(runtime::blue_of(c)));
    }
  }
  // A row stride of 0 tells libpng the rows are packed without padding, as the loop above built
  // them.
  if (png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    error = "cannot write " + path.string() + ": " + png.message;
    return false;
  }
  return true;
}

testing::AssertionResult same_image(const runtime::Frame& actual, const runtime::Frame& expected,
                                    const std::filesystem::path& folder, const std::string& name) {
  const auto file = [&](const char* what) { return folder / (name + "-" + what + ".png"); };
  const FrameDiff diff = compare_frames(actual, expected);
  std::error_code ignored;
  if (diff.same()) {
    for (const char* what : {"actual", "expected", "difference"}) {
      std::filesystem::remove(file(what), ignored);
    }
    return testing::AssertionSuccess();
  }
  auto failure = testing::AssertionFailure();
  failure << name << ": " << describe(diff);
  std::filesystem::create_directories(folder, ignored);
  std::string error;
  // Writing stops at the first failure, so error holds that file's reason, and pictures written
  // before it remain.
  if (write_png(actual, file("actual"), error) && write_png(expected, file("expected"), error) &&
      write_png(difference_image(actual, expected), file("difference"), error)) {
    // The star makes a pattern covering the three names, such as name-*.png, not a real file.
    failure << "\nactual, expected and difference images: " << file("*").string();
  } else {
    failure << "\nimages not saved: " << error;
  }
  return failure;
}

}  // namespace testing_support
