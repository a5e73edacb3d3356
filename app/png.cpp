// PNG as zlib's deflate inside chunks written here, the same code on every platform. Every buffer,
// zlib's included, comes from one EncoderMemory, and any allocation that fails ends the encoding
// with std::bad_alloc. (stb's writer, used before, went on past a failed realloc and wrote outside
// its buffer; libpng would have to be cross-built for the Windows programs, while zlib is a Debian
// package for both.) The image is encoded in memory, then replaces the target whole.
#include "app/png.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

#include "runtime/system/output_file.h"

namespace app {

using namespace runtime;
namespace {

class Heap final : public EncoderMemory {
 public:
  void* allocate(std::size_t bytes) noexcept override { return std::malloc(bytes); }
  void release(void* block) noexcept override { std::free(block); }
};

constexpr std::size_t kIdatData = std::size_t{1} << 20;  // data bytes of one IDAT chunk at most
constexpr std::size_t kStaging = std::size_t{64} << 10;  // deflate's output between copies
constexpr int kLevel = 6;

void put32(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v >> 24);
  at[1] = static_cast<unsigned char>(v >> 16);
  at[2] = static_cast<unsigned char>(v >> 8);
  at[3] = static_cast<unsigned char>(v);
}

// The file's bytes, chunk by chunk: a chunk is opened, its data appended, and closed with its
// length and CRC.
class Chunks {
 public:
  explicit Chunks(EncoderMemory& memory) : bytes_(EncoderAllocator<unsigned char>(memory)) {}

  void signature() {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bytes_.insert(bytes_.end(), kSignature, kSignature + 8);
  }
  void open(const char (&type)[5]) {
    start_ = bytes_.size();
    bytes_.insert(bytes_.end(), 4, 0);
    bytes_.insert(bytes_.end(), type, type + 4);
  }
  std::size_t length() const { return bytes_.size() - start_ - 8; }
  void append(const unsigned char* data, std::size_t size) {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void close() {
    const std::size_t n = length();
    put32(bytes_.data() + start_, static_cast<std::uint32_t>(n));
    const uLong crc = crc32(0, bytes_.data() + start_ + 4, static_cast<uInt>(n + 4));
    unsigned char tail[4];
    put32(tail, static_cast<std::uint32_t>(crc));
    append(tail, 4);
  }
  // Image data: as many IDAT chunks as it takes.
  void image_data(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      if (length() == kIdatData) {
        close();
        open("IDAT");
      }
      const std::size_t part = std::min(size, kIdatData - length());
      append(data, part);
      data += part;
      size -= part;
    }
  }
  EncodedBytes take() { return std::move(bytes_); }

 private:
  EncodedBytes bytes_;
  std::size_t start_ = 0;
};

// A deflate stream whose memory comes from `memory`, ended whatever happens.
class Deflater {
 public:
  Deflater(EncoderMemory& memory, Chunks& out)
      : out_(out), staging_(kStaging, 0, EncoderAllocator<unsigned char>(memory)) {
    stream_.zalloc = [](voidpf opaque, uInt items, uInt size) -> voidpf {
      if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return Z_NULL;
      return static_cast<EncoderMemory*>(opaque)->allocate(std::size_t{items} * size);
    };
    stream_.zfree = [](voidpf opaque, voidpf block) {
      static_cast<EncoderMemory*>(opaque)->release(block);
    };
    stream_.opaque = &memory;
    // On failure deflateInit has freed what it took.
    const int status = deflateInit(&stream_, kLevel);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK) throw std::runtime_error("cannot start zlib's deflate");
    begun_ = true;
  }
  ~Deflater() {
    if (begun_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses `size` bytes into image data; Z_FINISH with the last of them.
  void feed(const unsigned char* data, std::size_t size, int flush) {
    stream_.next_in = data;
    stream_.avail_in = static_cast<uInt>(size);
    do {
      stream_.next_out = staging_.data();
      stream_.avail_out = static_cast<uInt>(staging_.size());
      if (deflate(&stream_, flush) == Z_STREAM_ERROR) {
        throw std::runtime_error("zlib's deflate failed");
      }
      out_.image_data(staging_.data(), staging_.size() - stream_.avail_out);
    } while (stream_.avail_out == 0);
  }

 private:
  Chunks& out_;
  EncodedBytes staging_;
  z_stream stream_{};
  bool begun_ = false;
};

// One row through one of PNG's filters (1 sub, 2 up, 3 average, 4 Paeth; 0 none) at 3 bytes a
// pixel, into `out` after its type byte; returns the sum of the bytes taken as signed, the usual
// measure of how well the row will compress.
template <int Type>
unsigned long filter_row(const unsigned char* row, const unsigned char* above, std::size_t n,
                         unsigned char* out) {
  out[0] = Type;
  unsigned long sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= 3 ? row[i - 3] : 0;
    const int b = above[i];
    const int c = i >= 3 ? above[i - 3] : 0;
    int predicted = 0;
    if constexpr (Type == 1) predicted = a;
    if constexpr (Type == 2) predicted = b;
    if constexpr (Type == 3) predicted = (a + b) / 2;
    if constexpr (Type == 4) {
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    const auto v = static_cast<unsigned char>(row[i] - predicted);
    out[i + 1] = v;
    sum += v < 128 ? v : 256u - v;
  }
  return sum;
}

}  // namespace

EncoderMemory& heap_memory() {
  static Heap heap;  // no state of its own
  return heap;
}

EncodedBytes encode_png(const Frame& frame, EncoderMemory& memory) {
  const auto width = static_cast<std::uint32_t>(frame.width());
  const auto height = static_cast<std::uint32_t>(frame.height());
  const std::size_t row_bytes = std::size_t{width} * 3;
  const EncoderAllocator<unsigned char> alloc(memory);

  Chunks out(memory);
  out.signature();
  out.open("IHDR");
  unsigned char header[13] = {};
  put32(header, width);
  put32(header + 4, height);
  header[8] = 8;  // bits a channel
  header[9] = 2;  // RGB
  out.append(header, sizeof header);
  out.close();

  out.open("IDAT");
  {
    Deflater deflater(memory, out);
    EncodedBytes above(row_bytes, 0, alloc);
    EncodedBytes row(row_bytes, 0, alloc);
    EncodedBytes trial(row_bytes + 1, 0, alloc);
    EncodedBytes best(row_bytes + 1, 0, alloc);
    for (std::uint32_t y = 0; y < height; ++y) {
      const Pixel* pixels = frame.row(static_cast<int>(y));
      for (std::uint32_t x = 0; x < width; ++x) {
        row[3 * x] = static_cast<unsigned char>(pixels[x] >> 16);
        row[3 * x + 1] = static_cast<unsigned char>(pixels[x] >> 8);
        row[3 * x + 2] = static_cast<unsigned char>(pixels[x]);
      }
      // The filter whose bytes are smallest as signed values, as libpng chooses.
      unsigned long least = filter_row<0>(row.data(), above.data(), row_bytes, best.data());
      auto consider = [&](auto filter) {
        const unsigned long sum = filter(row.data(), above.data(), row_bytes, trial.data());
        if (sum < least) {
          least = sum;
          std::swap(best, trial);
        }
      };
      consider(filter_row<1>);
      consider(filter_row<2>);
      consider(filter_row<3>);
      consider(filter_row<4>);
      deflater.feed(best.data(), best.size(), y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
      std::swap(above, row);
    }
    if (height == 0) deflater.feed(nullptr, 0, Z_FINISH);
  }
  out.close();
  out.open("IEND");
  out.close();
  return out.take();
}

bool write_png(const Frame& frame, const std::string& path, std::string& error,
               EncoderMemory& memory) {
  if (frame.width() <= 0 || frame.height() <= 0) {
    error = "no frame to write";
    return false;
  }
  const EncodedBytes encoded = encode_png(frame, memory);
  if (path == kStandardOutput) {
    if (ending_signal_pending()) {
      error = "standard output not written: interrupted by a signal";
      return false;
    }
    return write_standard_output(encoded, error);
  }
  return replace_file(path, encoded, error);
}

}  // namespace app
