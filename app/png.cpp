// PNG through stb's header-only encoder, the same code on every platform. Files are written here,
// not by stb: the image is encoded in memory first and then replaces the target whole, so a
// failed write leaves what was there; errors name the file and the reason.
#include "app/png.h"

#include "runtime/system/output_file.h"

// The one translation unit that holds stb's implementation; PNG only, no file access of its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <new>
#include <vector>

namespace app {

using namespace runtime;
namespace {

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

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool write_png(const Frame& frame, const std::string& path, std::string& error) {
  if (frame.width() <= 0 || frame.height() <= 0) {
    error = "no frame to write";
    return false;
  }
  const std::vector<unsigned char> rgb = to_rgb(frame);
  std::vector<unsigned char> encoded;
  // With a size that is there and whole rows, the encoder fails only when it cannot allocate:
  // that is reported as running out of memory, like every other allocation.
  if (stbi_write_png_to_func(append, &encoded, frame.width(), frame.height(), 3, rgb.data(),
                             frame.width() * 3) == 0) {
    throw std::bad_alloc();
  }
  if (encoded.empty()) {
    error = "cannot encode PNG of " + std::to_string(frame.width()) + "x" +
            std::to_string(frame.height()) + " pixels";
    return false;
  }
  if (path == kStandardOutput) return write_standard_output(encoded, error);
  return replace_file(path, encoded, error);
}

}  // namespace app
