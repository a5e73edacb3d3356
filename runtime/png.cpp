// PNG through libpng's simplified interface, which reports errors by return value instead of
// jumping across C++ frames. The image is encoded in memory first, so a file is either written
// whole or not at all.
#include "runtime/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace runtime {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Packs the frame into rows of R, G, B bytes without padding, top row first, dropping each pixel's
// high byte: 0x00123456 becomes 12 34 56 in hex. The cast to size_t comes first so the product is
// not computed in int.
std::vector<unsigned char> to_rgb(const Frame& frame) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(frame.width()) * frame.height() * 3);
  unsigned char* out = rgb.data();
  for (int y = 0; y < frame.height(); ++y) {
    const Pixel* row = frame.row(y);
    for (int x = 0; x < frame.width(); ++x) {
      *out++ = static_cast<unsigned char>(row[x] >> 16);
      *out++ = static_cast<unsigned char>(row[x] >> 8);
      *out++ = static_cast<unsigned char>(row[x]);
    }
  }
  return rgb;
}

}  // namespace

bool write_png(const Frame& frame, const std::string& path, std::string& error) {
  if (frame.width() <= 0 || frame.height() <= 0) {
    error = "no frame to write";
    return false;
  }
  const std::vector<unsigned char> rgb = to_rgb(frame);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width());
  image.height = static_cast<png_uint_32>(frame.height());
  image.format = PNG_FORMAT_RGB;
  // Matches the unpadded rows of to_rgb(): a frame 100 pixels wide has a stride of 300. Being
  // positive, it tells libpng that the top row comes first.
  const png_int_32 stride = frame.width() * 3;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only works out the encoded size; the second call, with the
  // same arguments, fills a buffer of that size.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr) == 0) {
    error = std::string("cannot encode PNG: ") + image.message;
    return false;
  }
  std::vector<unsigned char> encoded(size);
  if (png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), stride, nullptr) ==
      0) {
    error = std::string("cannot encode PNG: ") + image.message;
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(encoded.data(), 1, size, file.get()) == size;
  // Kept because fclose may change errno; the message below uses this value when the write failed
  // and the later one when only the close did.
  const int saved_errno = errno;
  // Closed by hand, not by FileCloser, because buffered bytes may reach the disk only here and a
  // full disk then shows up as a failed close. release() prevents a second close.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : saved_errno);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

std::optional<Frame> read_png(const std::string& path, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = "cannot read " + path + ": " + image.message;
    return std::nullopt;
  }
  // Set before PNG_IMAGE_SIZE, which depends on it; libpng converts grey, palette or 16-bit images
  // to this format.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  // With no background colour, transparent pixels are blended onto what the buffer holds, and the
  // vector starts zeroed, so they come out over black.
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  Frame frame(static_cast<int>(image.width), static_cast<int>(image.height));
  const unsigned char* in = rgb.data();
  for (int y = 0; y < frame.height(); ++y) {
    Pixel* row = frame.row(y);
    for (int x = 0; x < frame.width(); ++x, in += 3) {
      // The reverse of to_rgb(): bytes 12 34 56 in hex give 0x00123456, with the high byte left 0.
      row[x] = (Pixel{in[0]} << 16) | (Pixel{in[1]} << 8) | Pixel{in[2]};
    }
  }
  return frame;
}

}  // namespace runtime
