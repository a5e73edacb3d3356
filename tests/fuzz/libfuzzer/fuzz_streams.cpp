// libFuzzer target: the input's first byte picks the edition, the rest is decoded into an event
// stream by the same decoder the seeded runner uses; a broken check aborts with the reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/platform/text/text_freetype.h"
#include "runtime/system/program_thread.h"
#include "tests/fuzz/editions.h"
#include "tests/fuzz/runner.h"

namespace {

// Fonts are loaded once for the whole run; one text service serves every input.
runtime::FreeTypeText& text() {
  static runtime::FreeTypeText service([](const std::string&) {});
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string edition =
      (data[0] & 1) != 0 && fuzz::has_edition("compact") ? "compact" : "full";
  fuzz::ByteSource source(data + 1, size - 1);
  fuzz::Limits limits;
  limits.max_steps = 600;
  limits.max_side = 160;
  const fuzz::Stream stream = fuzz::decode_stream(source, limits);
  fuzz::Outcome outcome;
  runtime::run_on_program_thread([&] { outcome = fuzz::run_edition(edition, stream, text()); });
  if (!outcome.failure.empty()) {
    std::fprintf(stderr, "fuzz_streams: %s: %s\n", edition.c_str(), outcome.failure.c_str());
    std::abort();
  }
  return 0;
}
