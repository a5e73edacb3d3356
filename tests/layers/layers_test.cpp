// The layer check the build runs before compiling: the tree as it is passes, and each kind of
// wrong include, placed in a file of the tree, fails with its file, line and reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The status is the raw wait status from pclose, so 0 means cmake exited normally with code 0. The
// -1 stays when the pipe can't be opened, and then no case can pass: an allowed include needs 0,
// and a wrong one needs its message in the output, which is empty.
struct Result {
  int status = -1;
  std::string output;
};

// Runs the check over the source tree, with `include` added to a file at `as` when given.
Result check(const std::string& as = "", const std::string& include = "") {
  // Single quotes keep a path with spaces as one shell argument. Both macros have to be string
  // literals defined by the build.
  std::string command = std::string("'") + OSTIV_CMAKE + "' -DROOT='" + OSTIV_SOURCE_DIR + "'";
  if (!as.empty()) {
    // The process id keeps test processes running side by side from writing over each other's
    // file; calls within one process follow one another and rewrite the same file.
    const fs::path extra =
        fs::temp_directory_path() / ("ostiv-layers-" + std::to_string(::getpid()) + ".cpp");
    // The include under test lands on the third line, which is why the expected messages say ":3".
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // cmake starts.
    std::ofstream(extra) << "// a file of the tree\n#include <string>\n" << include << "\n";
    // EXTRA is where the text really lies and EXTRA_AS the tree path it is judged as, so the
    // messages name the latter and nothing is written into the source tree.
    command += " -DEXTRA='" + extra.string() + "' -DEXTRA_AS='" + as + "'";
  }
  // cmake takes -D definitions for a script only when they come before -P. Errors go to stderr,
  // which popen doesn't capture, so it is joined to stdout.
  command += " -P '" + std::string(OSTIV_SOURCE_DIR) + "/cmake/check_layers.cmake' 2>&1";
  Result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  // A line longer than the buffer arrives in pieces that join up again in the output.
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) r.output += buffer;
  // The output is read to its end first, so cmake never blocks on a full pipe; pclose then waits
  // for it to exit.
  r.status = pclose(pipe);
  return r;
}

// With no arguments neither EXTRA definition is passed. The allowed cases below rest on this one,
// since a tree that fails by itself would fail them too.
TEST(Layers, TheSourceTreePasses) {
  const Result r = check();
  EXPECT_EQ(r.status, 0) << r.output;
}

// The message is a fragment looked for anywhere in the output, so a case may quote the file and
// line or only the reason.
struct Case {
  const char* file;
  const char* include;
  const char* message;  // "" when the include is allowed
};

// The verdict depends on the pair, not on the header alone: font_service.h passes from
// win32/gdi_text.h and fails from runtime/runtime.cpp. Put a new rule in with both a wrong and an
// allowed pair.
TEST(Layers, EachWrongArrowIsNamedWithItsFileAndLine) {
  const Case cases[] = {
      {"runtime/form.cpp", "#include \"app/cli.h\"",
       "runtime/form.cpp:3 includes \"app/cli.h\" from a higher layer"},
      {"core/crosshair.cpp", "#include \"full/ostiv23.h\"", "from a higher layer"},
      {"runtime/platform/platform.h", "#include \"runtime/runtime.h\"", "from a higher layer"},
      {"base/geometry.h", "#include \"runtime/system/output_file.h\"", "from a higher layer"},
      {"core/crosshair.cpp", "#include <SDL2/SDL.h>",
       "core/crosshair.cpp:3 includes <SDL2/SDL.h>, a platform header, outside "
       "runtime/platform/sdl/"},
      {"runtime/platform/headless/headless.cpp", "#include <X11/Xlib.h>", "a platform header"},
      {"app/png.cpp", "#include <emscripten.h>", "a platform header"},
      {"runtime/runtime.cpp", "#include <ft2build.h>", "a platform header"},
      {"core/crosshair.cpp", "#include \"runtime/platform/sdl/sdl_x11.h\"",
       "a backend's header, outside its backend and the entry point"},
      {"runtime/runtime.cpp", "#include \"runtime/platform/headless/headless.h\"",
       "a backend's header"},
      {"runtime/platform/sdl/sdl.cpp", "#include \"runtime/platform/win32/win32.h\"",
       "a backend's header"},
      {"app/cli.cpp", "#include \"runtime/system/win32_api.h\"",
       "outside runtime/platform/win32/ and the system's Windows files"},
      {"runtime/platform/win32/win32.cpp", "#include <windows.h>",
       "comes in through \"runtime/system/win32_api.h\" alone"},
      {"runtime/platform/win32/gdi_text.cpp", "#include <dwmapi.h>",
       "before \"runtime/system/win32_api.h\""},
      {"app/launch.cpp", "#include <windows.h>", "a platform header"},
      {"full/help.cpp", "#include \"compact/ostiv.h\"", "one edition includes the other"},
      {"core/readout.cpp", "#include \"nowhere/thing.h\"", "which is in no layer"},
      // System headers: each layer only those listed for it.
      {"core/readout.cpp", "#include <xkbcommon/xkbcommon.h>",
       "core/readout.cpp:3 includes <xkbcommon/xkbcommon.h>, which core/ may not include"},
      {"app/cli.cpp", "#include <libevdev/libevdev.h>", "which app/ may not include"},
      {"full/help.cpp", "#include <unistd.h>", "which full/ may not include"},
      {"runtime/system/console_posix.cpp", "#include <xkbcommon/xkbcommon.h>",
       "which runtime/system/ may not include"},
      {"runtime/platform/headless/headless.cpp", "#include <unistd.h>",
       "which runtime/platform/headless/ may not include"},
      {"runtime/platform/kms/kms.cpp", "#include <wayland-client.h>", "a platform header"},
      {"runtime/platform/xkb/keys.h", "#include <SDL.h>", "a platform header"},
      // What the layers allow.
      {"app/launch_native_linux.cpp", "#include \"runtime/platform/sdl/sdl.h\"", ""},
      {"runtime/platform/sdl/sdl.cpp", "#include <SDL.h>", ""},
      {"runtime/platform/sdl/sdl.cpp", "#include \"runtime/platform/sdl/sdl_keys.h\"", ""},
      {"runtime/system/console_win32.cpp", "#include \"runtime/system/win32_api.h\"", ""},
      {"runtime/platform/win32/gdi_text.h", "#include \"runtime/platform/text/font_service.h\"",
       ""},
      {"runtime/runtime.cpp", "#include \"runtime/platform/text/font_service.h\"",
       "a backend's header"},
      {"runtime/platform/kms/input.cpp", "#include \"runtime/platform/xkb/keys.h\"", ""},
      {"runtime/platform/kms/input.cpp", "#include \"runtime/platform/wayland/input.h\"",
       "a backend's header"},
      {"full/help.cpp", "#include \"app/launch.h\"", ""},
      {"full/help.cpp", "#include <string_view>", ""},
      {"app/png.cpp", "#include <zlib.h>", ""},
      {"runtime/platform/wayland/input.cpp", "#include <xkbcommon/xkbcommon.h>", ""},
      {"runtime/system/console_posix.cpp", "#include <sys/ioctl.h>", ""},
  };
  for (const Case& c : cases) {
    const Result r = check(c.file, c.include);
    if (*c.message == '\0') {
      EXPECT_EQ(r.status, 0) << c.file << ": " << c.include << " should pass:\n" << r.output;
    } else {
      // A nonzero status alone could come from any failure, such as a script error, so the message
      // must also show that the intended rule fired.
      EXPECT_NE(r.status, 0) << c.file << ": " << c.include << " should fail";
      EXPECT_NE(r.output.find(c.message), std::string::npos)
          << c.file << ": " << c.include << " should say \"" << c.message << "\"; it said:\n"
          << r.output;
    }
  }
}

}  // namespace
