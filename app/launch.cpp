// What each command line does: run on a display, list the displays, or take a snapshot.
#include "app/launch.h"

#include <iostream>
#include <new>

#include "app/control_channel.h"
#include "app/help_text.h"
#include "app/native.h"
#include "app/out_of_memory.h"
#include "app/png.h"
#include "app/printable.h"
#include "app/scale_check.h"
#include "runtime/display_lines.h"
#include "runtime/system/console.h"
#include "runtime/system/locale.h"
#include "runtime/system/output_file.h"
#include "runtime/system/program_thread.h"
#include "runtime/system/stack.h"
#include "runtime/system/standard_input.h"

namespace app {

using namespace runtime;

namespace {

// The screen a run draws, once known, for the message when memory runs out.
struct Screen {
  int width = 0;
  int height = 0;
};

// One line on stderr, safe for a terminal whatever the user typed; returns `status`.
int fail(const std::string& name, const std::string& message, int status = 1) {
  std::cerr << printable(name + ": " + message) << '\n' << std::flush;
  return status;
}

int print(const std::string& name, const std::string& text) {
  std::string error;
  return write_standard_output(text, error) ? 0 : fail(name, error);
}

// The run with --control: a reader thread hands standard input's lines to the channel, which
// the loop serves between frames; the reader stops before the channel and the platform go.
int run_with_control(Runtime& rt, FormProgram& program, const Options& o,
                     const std::function<void(const std::string&)>& warn) {
  keep_running_on_broken_pipe();
  Platform& platform = rt.platform();
  ControlInbox inbox([&platform] { platform.wake(); });
  ControlChannel channel(
      rt, inbox, dynamic_cast<const ReportsState*>(&program), o.display,
      [](const std::string& line) {
        std::string error;
        return write_standard_output(line + "\n", error);
      },
      warn);
  rt.set_control(&channel);
  struct Detach {
    Runtime& rt;
    ~Detach() { rt.set_control(nullptr); }
  } detach{rt};
  const StandardInputReader reader([&inbox](std::string_view bytes) { inbox.add(bytes); },
                                   [&inbox] { inbox.end(); });
  // Destroyed before the reader: a reader held up by a full inbox lets go, then stops.
  struct Release {
    ControlInbox& inbox;
    ~Release() { inbox.close(); }
  } release{inbox};
  return rt.run(program);
}

int run_on_display(const Options& o, const ProgramInfo& info, const MakeProgram& make,
                   const std::function<void(const std::string&)>& warn, Screen& screen) {
  std::unique_ptr<Platform> platform;
  try {
    platform = open_native_platform({o.display, std::string(info.name), warn});
  } catch (const NoSuchDisplay& e) {
    std::cerr << info.name << ": --display " << e.asked << ": no such display (" << e.found
              << " found; see --list-displays)\n"
              << try_help(info) << '\n';
    return kUsageExit;
  } catch (const PlatformError& e) {
    return fail(std::string(info.name), e.what());
  }
  screen = {platform->width(), platform->height()};
  ScaleCheck scale_check;
  for (const std::string& line : scale_check.check(*platform)) warn(line);
  const auto text = make_native_text(warn);
  Runtime rt(*platform, *text, runtime::decimal_separator());
  // Nested handlers stay within the stack this thread got, which a small machine makes smaller.
  rt.limit_nesting(Runtime::nesting_limit(runtime::stack_left()));
  rt.on_warning = warn;
  rt.on_display = [&info](const std::string& line) {
    std::cerr << printable(std::string(info.name) + ": " + line) << '\n' << std::flush;
  };
  rt.on_screen_changed = [&] {
    for (const std::string& line : scale_check.check(*platform)) warn(line);
  };
  const std::unique_ptr<FormProgram> program = make(rt);
  const int status = o.control ? run_with_control(rt, *program, o, warn) : rt.run(*program);
  if (o.frame_stats) {
    std::cerr << format_frame_report(std::string(info.name), rt.frame_report());
    if (const std::string renderer = platform->renderer(); !renderer.empty()) {
      std::cerr << "renderer: " << renderer << '\n';
    }
  }
  return status;
}

int dispatch(int argc, const char* const* argv, const ProgramInfo& info, const MakeProgram& make,
             Screen& screen) {
  const std::string name(info.name);
  auto warn = [name](const std::string& message) {
    std::cerr << printable(name + ": warning: " + message) << '\n';
  };
  const Options o = parse_command_line(info, argc, argv);
  if (o.action == Options::Action::Run || o.action == Options::Action::ListDisplays) {
    // A mistyped choice of backend is a mistake in how the program was started, as an option's.
    if (const std::string problem = backend_choice_problem(); !problem.empty()) {
      std::cerr << printable(name + ": " + problem) << '\n' << try_help(info) << '\n';
      return kUsageExit;
    }
  }
  switch (o.action) {
    case Options::Action::Help:
    case Options::Action::Version:
      return print(name, o.text);
    case Options::Action::Error:
      std::cerr << o.text;
      return kUsageExit;
    case Options::Action::ListDisplays:
      return print(name, format_displays(list_native_displays({0, name, warn})));
    case Options::Action::Snapshot: {
      if (o.snapshot_path == kStandardOutput && standard_output_is_terminal()) {
        return fail(name,
                    "--snapshot -: standard output is a terminal; send it to a file or a pipe",
                    kUsageExit);
      }
      screen = {o.width, o.height};
      const auto text = make_native_text(warn);
      std::string error;
      // A snapshot shows what the user's screen would: numbers in the user's format.
      const SnapshotJob job{
          o.snapshot_path, o.steps, o.width, o.height, runtime::decimal_separator(), true};
      if (!take_snapshot(job, *text, make, error)) {
        return fail(name, error);
      }
      return 0;
    }
    case Options::Action::Run:
      break;
  }
  // The window, the event loop and every handler live on one program thread with a large
  // stack, so deeply nested key handlers fit; this thread only waits for it.
  int status = 1;
  run_on_program_thread([&] { status = run_on_display(o, info, make, warn, screen); });
  return status;
}

}  // namespace

int launch_program(int argc, const char* const* argv, const ProgramInfo& info,
                   const MakeProgram& make) {
  const std::string_view name = info.name;
  set_out_of_memory_name(name);
  Screen screen;
  // Reporting any other failure may itself run out of memory: that too ends in the one line.
  try {
    try {
      runtime::connect_console();
      return dispatch(argc, argv, info, make, screen);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const PlatformError& e) {
      return fail(std::string(name), e.what());
    } catch (const std::exception& e) {
      return fail(std::string(name), std::string("internal error: ") + e.what());
    } catch (...) {
      return fail(std::string(name), "internal error");
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory(name, screen.width, screen.height);
    return 1;
  }
}

}  // namespace app
