// PNG through stb's header-only encoder and decoder, the same code on every platform. Files are
// read and written here, not by stb: the image is encoded in memory first and then replaces the
// target whole, so a failed write leaves what was there; errors name the file and the reason.
#include "app/png.h"

#include "runtime/platform/output_file.h"

// The one translation unit that holds stb's implementation; PNG only, no file access of its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <cerrno>
#include <climits>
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

struct ImageFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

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

// The whole file, or none with the reason in `error`.
std::optional<std::vector<unsigned char>> read_file(const std::string& path, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (std::ferror(file.get()) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return bytes;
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
  if (path == kStandardOutput) return write_standard_output(encoded, error);
  return replace_file(path, encoded, error);
}

std::optional<Frame> read_png(const std::string& path, std::string& error) {
  const auto bytes = read_file(path, error);
  if (!bytes) return std::nullopt;
  if (bytes->size() > static_cast<std::size_t>(INT_MAX)) {
    error = "cannot read " + path + ": too large";
    return std::nullopt;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<unsigned char, ImageFree> rgb(stbi_load_from_memory(
      bytes->data(), static_cast<int>(bytes->size()), &width, &height, &channels, 3));
  if (!rgb) {
    error = "cannot read " + path + ": " + stbi_failure_reason();
    return std::nullopt;
  }
  Frame frame(width, height);
  const unsigned char* in = rgb.get();
  for (int y = 0; y < frame.height(); ++y) {
    Pixel* row = frame.row(y);
    for (int x = 0; x < frame.width(); ++x, in += 3) {
      row[x] = (Pixel{in[0]} << 16) | (Pixel{in[1]} << 8) | Pixel{in[2]};
    }
  }
  return frame;
}

}  // namespace runtime
