// PNG files through libpng's simplified API: 8-bit RGB, no colour management.
#include "golden/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace golden {

// Converts frames to and from 8-bit RGB PNG files by way of a packed byte buffer, three bytes a
// pixel, top row first. A failed write prints libpng's message and returns false; a failed read
// prints nothing and returns nothing.
bool write_png(const std::string& path, const runtime::Frame& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes;
  bytes.reserve(static_cast<std::size_t>(image.width()) * image.height() * 3);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const runtime::Color c = image.at(x, y);
      bytes.push_back(static_cast<png_byte>(runtime::red_of(c)));
      bytes.push_back(static_cast<png_byte>(runtime::green_of(c)));
      bytes.push_back(static_cast<png_byte>(runtime::blue_of(c)));
    }
  }
  // The stride of 0 tells libpng that the rows follow each other without padding, which is how the
  // loop filled the buffer.
  if (png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}

std::optional<runtime::Frame> read_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
  // Must stand between the two read calls: the first sets the file's own format, and both the
  // buffer size and the conversion in the second go by this one.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  runtime::Frame image(static_cast<int>(png.width), static_cast<int>(png.height));
  std::size_t i = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x, i += 3) {
      image.put(x, y, runtime::to_pixel(runtime::RGB(bytes[i], bytes[i + 1], bytes[i + 2])));
    }
  }
  return image;
}

}  // namespace golden
