// wayland_start: start to first frame on sway 1.7 headless, of each program and of the Wayland
// yardstick (a bare client's one black full-screen frame), read back through screencopy;
// alternating runs, medians and the ratio to the yardstick. Needs no display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "screencopy.h"
#include "session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether output 0 shows the subject's first frame: the programs start with red lines along the
// left and top edges on black, the yardstick all black (sway's own background is grey).
bool first_frame(const runtime::Frame& f, bool program) {
  if (f.width() < 600 || f.height() < 600) return false;
  const runtime::Color middle = f.at(500, 500);
  const runtime::Color edge = f.at(0, 300);
  return middle == 0 && (program ? edge == 0x0000ff : edge == 0);
}

double seconds_to_first_frame(wayland_e2e::Sway& sway, const std::string& path, bool program) {
  const auto start = Clock::now();
  e2e::Process p(sway.client({path}));
  std::string error;
  while (Clock::now() - start < std::chrono::seconds(20)) {
    const auto f = wayland_e2e::capture_output(sway.socket_path(), 0, error);
    if (f && first_frame(*f, program)) {
      return std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 9;
  wayland_e2e::Sway sway(1, {"output HEADLESS-1 mode 1920x1080 position 0 0 scale 1"});
  const std::string yardstick = sway.copy_program(YARDSTICK_WAYLAND);
  const std::vector<std::string> programs = {"ostiv23", "ostiv"};
  std::vector<double> base;
  std::vector<std::vector<double>> times(programs.size());
  for (int i = 0; i < runs; ++i) {
    base.push_back(seconds_to_first_frame(sway, yardstick, false));
    for (std::size_t p = 0; p < programs.size(); ++p) {
      times[p].push_back(seconds_to_first_frame(sway, sway.program(programs[p]), true));
    }
  }
  const double b = median(base);
  std::printf("wayland start to first frame, sway 1.7 headless 1920x1080, %d runs, medians\n",
              runs);
  std::printf("yardstick_wayland: %.1f ms\n", b * 1000);
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const double m = median(times[p]);
    std::printf("%s: %.1f ms (%.2f x the yardstick)\n", programs[p].c_str(), m * 1000, m / b);
  }
  return 0;
}
