// Whole-process measurements: the program is a child on its own Xvfb, the screen is read back
// pixel by pixel with Xlib, memory and CPU time come from /proc.
#include "probe_measures.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/color.h"
#include "process.h"
#include "x_screen.h"
#include "xdotool.h"

namespace probe {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr runtime::Color kRed = runtime::RGB(255, 0, 0);
constexpr runtime::Color kBlack = runtime::RGB(0, 0, 0);
constexpr auto kStartTimeout = 30s;
// Short enough to time a start to a fraction of a millisecond, long enough to leave the
// program and the server the cores they need.
constexpr auto kPollEvery = 200us;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::unique_ptr<e2e::Process> spawn(const e2e::Xvfb& server, const Subject& subject) {
  e2e::ProcessOptions o;
  o.argv = {subject.path};
  if (subject.frame_stats) o.argv.emplace_back("--frame-stats");
  // The program finds the display as it would in a session.
  o.unset_env = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
  o.set_env = {{"DISPLAY", server.display()}};
  return std::make_unique<e2e::Process>(std::move(o));
}

bool all_black(const runtime::Frame& f) {
  for (int y = 0; y < f.height(); ++y) {
    for (int x = 0; x < f.width(); ++x) {
      if (f.at(x, y) != kBlack) return false;
    }
  }
  return true;
}

// A few pixels, not the whole screen: a 4K grab takes longer than the start it would time.
bool shows_first_frame(const e2e::XScreen& screen, FirstFrame kind) {
  const int w = screen.width();
  const int h = screen.height();
  switch (kind) {
    case FirstFrame::Black:
      return all_black(screen.grab(0, 0, 2, 2)) && all_black(screen.grab(w / 2, h / 2, 2, 2)) &&
             all_black(screen.grab(w - 2, h - 2, 2, 2));
    case FirstFrame::Crosshair:
      return screen.pixel(0, h - 1) == kRed && screen.pixel(w - 1, 0) == kRed;
  }
  return false;
}

std::string ended_message(e2e::Process& p, const Subject& subject) {
  return subject.name + " ended before its first frame (" + describe(*p.wait(0ms)) +
         "): " + p.err();
}

// Waits until the screen no longer shows what the subject's first frame looks like, so a frame
// left by the run before cannot be taken for this run's.
void wait_for_empty_screen(const e2e::XScreen& screen, const Subject& subject) {
  const auto deadline = Clock::now() + 10s;
  while (shows_first_frame(screen, subject.first_frame)) {
    if (Clock::now() > deadline) {
      throw std::runtime_error("the screen still shows a frame before " + subject.name + " starts");
    }
    std::this_thread::sleep_for(5ms);
  }
}

// Returns when the first frame is on the screen; throws if the program ends or never shows it.
Clock::time_point wait_for_first_frame(const e2e::XScreen& screen, e2e::Process& p,
                                       const Subject& subject, Clock::time_point started) {
  while (!shows_first_frame(screen, subject.first_frame)) {
    if (!p.running()) throw std::runtime_error(ended_message(p, subject));
    if (Clock::now() - started > kStartTimeout) {
      throw std::runtime_error(subject.name + " showed no first frame within 30 s: " + p.err());
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  return Clock::now();
}

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error(std::string("cannot read /proc/<pid>/") + name);
  return text.str();
}

long peak_resident_kib(pid_t pid) {
  std::istringstream lines(proc_file(pid, "status"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmHWM in /proc/<pid>/status");
}

// utime + stime in clock ticks. The command name in parentheses may hold spaces, so the fields
// are counted from the last ')'.
long cpu_ticks(pid_t pid) {
  const std::string stat = proc_file(pid, "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::stol(field);
    if (n == 15) stime = std::stol(field);
  }
  return utime + stime;
}

void ensure_running(e2e::Process& p, const Subject& subject, const char* when) {
  if (!p.running()) {
    throw std::runtime_error(subject.name + " ended " + when + " (" + describe(*p.wait(0ms)) +
                             "): " + p.err());
  }
}

// A ramp of red in steps of one from 0 up to 255 and down again shows 255 twice (the step that
// reaches it and the one that turns back), so a value seen on the way down lies 511 - v steps
// from the start.
long ramp_index(int red, bool falling) { return falling ? 511 - red : red; }

// Ends the program at once: how it ends is not measured, and waiting for it only slows the runs.
void end(e2e::Process& p) {
  p.signal(SIGKILL);
  p.wait(10s);
}

}  // namespace

void paint_root(const e2e::Xvfb& server) {
  Display* display = XOpenDisplay(server.display().c_str());
  if (display == nullptr) throw std::runtime_error("cannot open X display " + server.display());
  const int screen = DefaultScreen(display);
  XColor grey{};
  grey.red = grey.green = grey.blue = 0x8080;
  XAllocColor(display, DefaultColormap(display, screen), &grey);
  XSetWindowBackground(display, RootWindow(display, screen), grey.pixel);
  XClearWindow(display, RootWindow(display, screen));
  XSync(display, False);
  XCloseDisplay(display);
}

StartRun measure_start(const e2e::Xvfb& server, const Subject& subject,
                       std::chrono::milliseconds settle) {
  const e2e::XScreen screen(server.display());
  wait_for_empty_screen(screen, subject);
  const auto started = Clock::now();
  const auto p = spawn(server, subject);
  const auto shown = wait_for_first_frame(screen, *p, subject, started);
  std::this_thread::sleep_for(settle);
  ensure_running(*p, subject, "after its first frame");
  StartRun run{seconds_between(started, shown), peak_resident_kib(p->pid())};
  end(*p);
  return run;
}

double measure_idle(const e2e::Xvfb& server, const Subject& subject,
                    const std::vector<std::string>& keys, std::chrono::milliseconds after_keys,
                    std::chrono::milliseconds duration) {
  const e2e::XScreen screen(server.display());
  wait_for_empty_screen(screen, subject);
  const auto p = spawn(server, subject);
  wait_for_first_frame(screen, *p, subject, Clock::now());
  std::this_thread::sleep_for(1s);
  if (!keys.empty()) {
    const runtime::Frame before = screen.grab();
    e2e::Xdotool(server.display()).key(keys);
    std::this_thread::sleep_for(after_keys);
    const runtime::Frame after = screen.grab();
    // An idle figure after keys that never arrived would only repeat the one before.
    if (std::equal(before.data(), before.data() + std::size_t(before.width()) * before.height(),
                   after.data())) {
      throw std::runtime_error("the keys changed nothing on the screen");
    }
  }
  ensure_running(*p, subject, "before the idle time");
  const long before = cpu_ticks(p->pid());
  const auto from = Clock::now();
  std::this_thread::sleep_for(duration);
  const long after = cpu_ticks(p->pid());
  const double wall = seconds_between(from, Clock::now());
  ensure_running(*p, subject, "during the idle time");
  end(*p);
  return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

Pacing measure_pacing(const e2e::Xvfb& server, const Subject& subject,
                      std::chrono::milliseconds duration) {
  const e2e::XScreen screen(server.display());
  wait_for_empty_screen(screen, subject);
  const auto p = spawn(server, subject);
  wait_for_first_frame(screen, *p, subject, Clock::now());
  std::this_thread::sleep_for(500ms);
  // Away from every label that stays in view while the ramp runs.
  const int x = screen.width() / 3;
  const int y = screen.height() / 3;
  if (screen.pixel(x, y) != kBlack) {
    throw std::runtime_error(subject.name + ": the background is not black before the ramp");
  }
  e2e::Xdotool(server.display()).key("a");

  Pacing pacing;
  const auto pressed = Clock::now();
  Clock::time_point first_at{};
  Clock::time_point last_at{};
  long first_index = 0;
  long last_index = 0;
  int red = 0;
  bool falling = false;
  while (true) {
    const auto now = Clock::now();
    if (pacing.changes > 0 && now - first_at > duration) break;
    if (pacing.changes == 0 && now - pressed > 5s) {
      pacing.stopped = "the ramp did not start within 5 s of A";
      break;
    }
    std::this_thread::sleep_for(kPollEvery);
    const runtime::Color c = screen.pixel(x, y);
    const auto seen = Clock::now();
    if (runtime::red_of(c) == red && runtime::green_of(c) == 0 && runtime::blue_of(c) == 0) {
      continue;
    }
    if (runtime::green_of(c) != 0 || runtime::blue_of(c) != 0) {
      pacing.stopped = "the ramp left red";
      break;
    }
    const int next = runtime::red_of(c);
    if (!falling && next < red) falling = true;
    if (falling && next > red) {
      pacing.stopped = "red rose again on the way down";
      break;
    }
    const long index = ramp_index(next, falling);
    if (pacing.changes == 0) {
      first_at = seen;
      first_index = index;
    } else {
      // Steps skipped between two changes seen; the repeated 255 is no change to see.
      const bool over_repeat = last_index < 256 && index > 256;
      pacing.unseen += index - last_index - 1 - (over_repeat ? 1 : 0);
    }
    last_at = seen;
    last_index = index;
    red = next;
    ++pacing.changes;
  }
  ensure_running(*p, subject, "during the ramp");
  if (subject.frame_stats) {
    // Ended by Esc, the program says how many frames it presented: steps per presented frame.
    pacing.last_step = last_index;
    e2e::Xdotool(server.display()).key("Escape");
    p->wait(10s);
    const std::string err = p->err();
    const std::string label = "frames presented: ";
    const auto at = err.find(label);
    if (at != std::string::npos) pacing.frames = std::stol(err.substr(at + label.size()));
  }
  end(*p);
  pacing.steps = last_index - first_index;
  pacing.seconds = seconds_between(first_at, last_at);
  return pacing;
}

}  // namespace probe
