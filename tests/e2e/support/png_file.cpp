// libpng writer for 8-bit RGB images.
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace e2e {

// Repacks the frame, row by row from the top, into one reused buffer of three bytes per pixel that
// libpng compresses to disk. The unique_ptr closes the file on every return path, while the two
// libpng structs are freed by hand.
bool write_png(const runtime::Frame& frame, const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Built before the setjmp below, since a jump out of libpng must not skip the construction or
  // destruction of a C++ object.
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width()) * 3);
  // With no error handler given, libpng reports a failure by jumping back here with a non-zero
  // result.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width()),
               static_cast<png_uint_32>(frame.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const runtime::Color c = frame.at(x, y);
      row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(runtime::red_of(c));
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(runtime::green_of(c));
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(runtime::blue_of(c));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace e2e
