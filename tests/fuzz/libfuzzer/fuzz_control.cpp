// libFuzzer target: any bytes, cut into lines as standard input is, through the control parser.
// Every line gets a command or one plain reason, and a command's parts are what the line said.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "app/control_command.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzz_control: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  app::LineSplitter splitter;
  std::vector<app::LineSplitter::Line> lines;
  // Fed in two reads, cut where the first byte says, as a pipe may deliver it.
  const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  splitter.feed(bytes.substr(0, cut), lines);
  splitter.feed(bytes.substr(cut), lines);
  splitter.finish(lines);
  for (const auto& line : lines) {
    if (line.text.size() > app::kMaxControlLine) broken("a line over the limit was kept");
    const app::ControlCommand c = app::parse_control_line(line);
    if (const auto* bad = std::get_if<app::BadLine>(&c)) {
      if (bad->reason.empty()) broken("a refusal without a reason");
      for (const char ch : bad->reason) {
        if (ch == '\n' || ch == '\r') broken("a reason that would break the answer line");
      }
      continue;
    }
    if (line.too_long) broken("a line too long was taken");
    for (const unsigned char ch : line.text) {
      if (ch < 0x20 || ch == 0x7f) broken("a line with a control byte was taken");
    }
    if (const auto* keys = std::get_if<app::KeysCommand>(&c)) {
      if (keys->steps.empty()) broken("keys without a step was taken");
      for (const auto& s : keys->steps) {
        if (s.kind == app::KeyStep::Kind::Wait && (s.wait_ms < 0 || s.wait_ms > app::kMaxWaitMs)) {
          broken("a wait out of range was taken");
        }
      }
    }
    if (const auto* snap = std::get_if<app::SnapshotCommand>(&c)) {
      if (snap->path.size() < 4 || snap->path == "-") broken("a snapshot name without .png");
    }
  }
  return 0;
}
