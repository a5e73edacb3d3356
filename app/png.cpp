// PNG through stb's header-only encoder, the same code on every platform. Files are written here,
// not by stb: the image is encoded in memory first, so a file is either written whole or not at
// all, and errors name the file and the system's reason.
#include "app/png.h"

// The one translation unit that holds stb's implementation; PNG only, no file access of its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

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
  if (stbi_write_png_to_func(append, &encoded, frame.width(), frame.height(), 3, rgb.data(),
                             frame.width() * 3) == 0 ||
      encoded.empty()) {
    error = "cannot encode PNG of " + std::to_string(frame.width()) + "x" +
            std::to_string(frame.height()) + " pixels";
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file.get()) == encoded.size();
  const int saved_errno = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : saved_errno);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace runtime
