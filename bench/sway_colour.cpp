// sway_colour: the full-screen colour's pace on sway 1.7 headless at 1920x1080, 3840x2160 and
// 7680x4320 (scale 1, 60 Hz): the programs' A ramp (their own frame report; the full edition's
// frames whole, as sway headless gets them, and stretched, as OSTIV_WAYLAND_STRETCH=always makes
// them) beside yardstick_colour, a bare client that commits one new colour per frame, as one
// pixel stretched by wp_viewporter (ARGB and XRGB) and as a full-size buffer. Needs no display.
// Usage: sway_colour [SECONDS] [WIDTHxHEIGHT ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control_client.h"
#include "session.h"

namespace {

using namespace std::chrono_literals;

// The value after "name: " in a report, up to the end of its line; "-" where it is missing.
std::string field(const std::string& report, const std::string& name) {
  const std::size_t at = report.find(name + ": ");
  if (at == std::string::npos) return "-";
  const std::size_t from = at + name.size() + 2;
  return report.substr(from, report.find('\n', from) - from);
}

void row(const std::string& size, const std::string& who, const std::string& report) {
  std::printf("%-10s  %-28s  median %-10s  late %s of %s\n", size.c_str(), who.c_str(),
              field(report, "frame interval median").c_str(), field(report, "late frames").c_str(),
              field(report, who.rfind("ostiv", 0) == 0 ? "animation frames timed" : "frames timed")
                  .c_str());
}

std::string program_ramp(wayland_e2e::Sway& sway, const std::string& program,
                         const std::string& stretch, double seconds) {
  e2e::ProcessOptions o = sway.client({sway.program(program), "--control", "--frame-stats"});
  if (!stretch.empty()) o.set_env["OSTIV_WAYLAND_STRETCH"] = stretch;
  o.stdin_pipe = true;
  e2e::Process process(o);
  e2e::ControlClient control(process);
  control.send("state");
  std::this_thread::sleep_for(1s);
  control.send("keys A");
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  control.send("quit");
  process.wait(30s);
  return process.err();
}

std::string yardstick(wayland_e2e::Sway& sway, const std::string& path, const std::string& way,
                      double seconds) {
  std::vector<std::string> argv = {path, way};
  if (way != "globals") argv.push_back(std::to_string(seconds));
  e2e::Process process(sway.client(argv));
  process.wait(std::chrono::seconds(static_cast<int>(seconds) + 30));
  return process.out() + process.err();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 4.0;
  std::vector<std::string> sizes;
  for (int i = 2; i < argc; ++i) sizes.emplace_back(argv[i]);
  if (sizes.empty()) sizes = {"1920x1080", "3840x2160", "7680x4320"};
  for (const std::string& size : sizes) {
    wayland_e2e::Sway sway(1, {"output HEADLESS-1 mode " + size + "@60Hz position 0 0 scale 1"});
    const std::string bare = sway.copy_program(YARDSTICK_COLOUR);
    if (std::getenv("SWAY_COLOUR_VERBOSE") != nullptr) {
      std::fputs(yardstick(sway, bare, "globals", 0).c_str(), stderr);
    }
    // The compact sweep's frames carry its colour readout: never one colour, always whole.
    const std::pair<const char*, const char*> runs[] = {
        {"ostiv23", ""}, {"ostiv23", "always"}, {"ostiv", ""}};
    for (const auto& [program, stretch] : runs) {
      const std::string report = program_ramp(sway, program, stretch, seconds);
      row(size, std::string(program) + (*stretch != 0 ? ", stretched" : ", whole"), report);
      if (std::getenv("SWAY_COLOUR_VERBOSE") != nullptr) std::fputs(report.c_str(), stderr);
    }
    for (const std::string way : {"pixel", "pixel-xrgb", "full"}) {
      row(size, "bare client, " + way, yardstick(sway, bare, way, seconds));
    }
  }
  return 0;
}
