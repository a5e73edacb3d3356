// libpng's simplified API, asked for 8-bit RGB whatever the file holds.
#include "support/png_reader.h"

#include <png.h>

#include <vector>

namespace testing_support {

// Reads the header first, which gives the size of the buffer, then decodes into it and packs each
// three-byte group into one frame pixel. Either libpng step can fail; error is written only then.
std::optional<runtime::Frame> read_png(const std::string& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = "cannot read " + path + ": " + png.message;
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  // A row stride of 0 asks for rows without padding, so one index can run through the whole
  // buffer, three bytes a pixel.
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
    error = "cannot read " + path + ": " + png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  runtime::Frame image(static_cast<int>(png.width), static_cast<int>(png.height));
  std::size_t i = 0;
  for (int y = 0; y < image.height(); ++y) {
    runtime::Pixel* row = image.row(y);
    for (int x = 0; x < image.width(); ++x, i += 3) {
      row[x] = runtime::to_pixel(runtime::RGB(bytes[i], bytes[i + 1], bytes[i + 2]));
    }
  }
  return image;
}

}  // namespace testing_support
