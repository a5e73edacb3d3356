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
  Runtime rt(*platform, *text, native_decimal_separator());
  const std::unique_ptr<FormProgram> program = make(rt);
  const int status = rt.run(*program);
  if (o.frame_stats) std::cerr << format_frame_stats(info.name, rt.frame_stats()) << '\n';
  return status;
}

}  // namespace

std::string format_frame_stats(const std::string& name, const Runtime::FrameStats& s) {
  const double seconds = std::chrono::duration<double>(s.last - s.first).count();
  char line[160];
  std::snprintf(line, sizeof line, "%s: %ld frames presented in %.3f s (%.2f per second)",
                name.c_str(), s.presented, seconds,
                seconds > 0 ? static_cast<double>(s.presented - 1) / seconds : 0.0);
  return line;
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
      // A snapshot shows what the user's screen would: numbers in the user's format.
      const SnapshotJob job{o.snapshot_path, o.steps, o.width, o.height,
                            native_decimal_separator()};
      if (!take_snapshot(job, *text, make, error)) {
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
