// What each command line does: run on a display, list the displays, or take a snapshot.
#include "app/launch.h"

#include <cstdio>
#include <iostream>

#include "app/scale_check.h"
#include "runtime/platform/native.h"
#include "runtime/platform/program_thread.h"

namespace runtime {
namespace {

int run_on_display(const Options& o, const ProgramInfo& info, const MakeProgram& make,
                   const std::function<void(const std::string&)>& warn) {
  std::unique_ptr<Platform> platform;
  try {
    if (o.display_given) {
      // A display that is not there is a mistake on the command line, not a missing display.
      const auto displays = list_native_displays({o.display, info.name, warn});
      if (o.display >= static_cast<int>(displays.size())) {
        std::cerr << info.name << ": --display " << o.display << ": no such display ("
                  << displays.size() << " found; see --list-displays)\n"
                  << usage(info) << '\n';
        return kUsageExit;
      }
    }
    platform = open_native_platform({o.display, info.name, warn});
  } catch (const PlatformError& e) {
    std::cerr << info.name << ": " << e.what() << '\n';
    return 1;
  }
  if (const auto warning = scale_warning(*platform)) warn(*warning);
  const auto text = make_native_text(warn);
  Runtime rt(*platform, *text);
  rt.on_warning = warn;
  const std::unique_ptr<FormProgram> program = make(rt);
  const int status = rt.run(*program);
  if (o.frame_stats) std::cerr << format_frame_report(info.name, rt.frame_report());
  return status;
}

}  // namespace

std::string format_frame_report(const std::string& name, const FrameReport& r) {
  const char* source = r.source == FrameReport::RefreshSource::Display    ? "display"
                       : r.source == FrameReport::RefreshSource::Measured ? "measured"
                                                                          : "default";
  auto ms = [](Time t) { return std::chrono::duration<double, std::milli>(t).count(); };
  std::string out = name + " frame timing\n";
  char line[160];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };
  add("refresh rate: %.2f Hz (%s)\n", r.refresh_hz, source);
  add("frames presented: %ld\n", r.presented);
  add("frames not shown: %ld\n", r.not_shown);
  add("frames paced by the display: %ld\n", r.display_paced);
  add("animation frames timed: %ld\n", r.intervals);
  if (r.intervals > 0) {
    add("frame interval min: %.3f ms\n", ms(r.min));
    add("frame interval median: %.3f ms\n", ms(r.median));
    add("frame interval p99: %.3f ms\n", ms(r.p99));
    add("frame interval max: %.3f ms\n", ms(r.max));
  }
  add("late frames: %ld\n", r.late);
  add("steps never shown: %ld\n", r.replaced);
  return out;
}

int launch_program(int argc, const char* const* argv, const ProgramInfo& info,
                   const MakeProgram& make) {
  connect_native_console();
  const std::string name = info.name;
  auto warn = [name](const std::string& message) {
    std::cerr << name << ": warning: " << message << '\n';
  };
  const Options o = parse_command_line(info, argc, argv);
  switch (o.action) {
    case Options::Action::Help:
    case Options::Action::Version:
      std::cout << o.text << std::flush;
      return 0;
    case Options::Action::Error:
      std::cerr << o.text;
      return kUsageExit;
    case Options::Action::ListDisplays:
      try {
        std::cout << format_displays(list_native_displays({0, name, warn})) << std::flush;
        return 0;
      } catch (const PlatformError& e) {
        std::cerr << name << ": " << e.what() << '\n';
        return 1;
      }
    case Options::Action::Snapshot: {
      const auto text = make_native_text(warn);
      std::string error;
      if (!take_snapshot({o.snapshot_path, o.steps, o.width, o.height}, *text, make, error)) {
        std::cerr << name << ": " << error << '\n';
        return 1;
      }
      return 0;
    }
    case Options::Action::Run:
      break;
  }
  // The window, the event loop and every handler live on one program thread with a large
  // stack, so deeply nested key handlers fit; this thread only waits for it.
  int status = 1;
  run_on_program_thread([&] { status = run_on_display(o, info, make, warn); });
  return status;
}

}  // namespace runtime
