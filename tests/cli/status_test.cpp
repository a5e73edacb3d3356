// The real programs' exit status and message for bad command lines and failures: one line on
// stderr (plus the usage for a bad command line), nothing raw from the user echoed to a terminal,
// and nothing a failed snapshot touches lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/support/environment.h"
#include "e2e/support/process.h"
#include "e2e/support/wait.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kPrograms = {"ostiv23", "ostiv"};

// Address space limits and AddressSanitizer's shadow memory do not mix. GCC says it is there with
// a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OSTIV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTIV_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(OSTIV_TEST_ADDRESS_SANITIZER)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Shell {
  std::string before;    // shell commands before the program runs: limits
  std::string redirect;  // where its standard output goes
};

e2e::RunResult run(const std::string& binary, const std::vector<std::string>& args,
                   const Shell& shell = {}, std::map<std::string, std::string> env = {}) {
  std::vector<std::string> argv;
  if (shell.before.empty() && shell.redirect.empty()) {
    argv = {binary};
  } else {
    argv = {"bash", "-c", shell.before + "exec \"$0\" \"$@\"" + shell.redirect, binary};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run({argv, std::move(env), {"DISPLAY", "WAYLAND_DISPLAY"}, {}}, 60s);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

using testing_support::names_in;

using testing_support::file_bytes;

class ProgramStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::output_dir() / "files";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(ProgramStatus, BadCommandLinesAndFailuresGiveTheirStatusAndOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // the first line on stderr holds this
    Shell shell;
    std::map<std::string, std::string> env;
  };
  const std::string ulimit = "ulimit -v 1000000; ";  // less than one 16384x16384 frame
  const Shell full{"", " >/dev/full"};
  const Shell closed{"", " >&-"};
  std::vector<Case> cases = {
      {{"--frobnicate"}, 2, "--frobnicate", {}, {}},
      {{"--", "--help", "a"}, 2, "unexpected argument '--help'", {}, {}},
      {{"--bogus", "--help"}, 2, "unrecognized option '--bogus'", {}, {}},
      {{}, 2, "OSTIV_BACKEND=bogus names no backend (use wayland, sdl or kms, or unset it)", {},
       {{"OSTIV_BACKEND", "bogus"}}},
      {{"--list-displays"}, 2, "OSTIV_BACKEND=Wayland names no backend", {},
       {{"OSTIV_BACKEND", "Wayland"}}},
      // The display the session names is named when it cannot be reached.
      {{}, 1, "no display to draw on: the X server DISPLAY=:65000 names cannot be reached", {},
       {{"DISPLAY", ":65000"}}},
      // A backend the environment forces says which variable asked for it.
      {{},
       1,
       "OSTIV_BACKEND=wayland: cannot connect to the Wayland compositor ostiv-none",
       {},
       {{"OSTIV_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "ostiv-none"}}},
      {{"--display"}, 2, "option '--display' requires an argument", {}, {}},
      {{"--snapshot", "--keys"}, 2, "--keys is an option, not a file name", {}, {}},
      {{"--snapshot", path("shot.txt")}, 2, "must end in .png", {}, {}},
      {{"--snapshot", path("shot.png"), "--frame-stats"}, 2, "--frame-stats", {}, {}},
      {{"--list-displays", "--frame-stats"}, 2, "--frame-stats", {}, {}},
      {{"--snapshot", path("shot.png"), "--keys", "Q \x1b]0;owned\x07"},
       2,
       "\\x1b]0;owned\\x07",
       {},
       {}},
      {{"--help"}, 1, "cannot write to standard output: No space left on device", full, {}},
      {{"--version"}, 1, "cannot write to standard output: No space left on device", full, {}},
      // SDL's drivers that show nothing: refused, never a made-up display nor a run unseen.
      {{"--list-displays"},
       1,
       "SDL_VIDEODRIVER=dummy: that driver shows nothing",
       {},
       {{"SDL_VIDEODRIVER", "dummy"}}},
      {{},
       1,
       "SDL_VIDEODRIVER=offscreen: that driver shows nothing",
       {},
       {{"SDL_VIDEODRIVER", "offscreen"}}},
      {{"--control"},
       1,
       "SDL_VIDEODRIVER=dummy: that driver shows nothing",
       {},
       {{"SDL_VIDEODRIVER", "dummy"}}},
      {{"--list-displays"},
       1,
       "SDL_VIDEODRIVER=evdev: that driver shows nothing",
       {},
       {{"SDL_VIDEODRIVER", "evdev"}}},
      {{"--snapshot", "-", "--size", "64x48"}, 1, "cannot write to standard output", full, {}},
      // A standard output closed at start stays one that cannot be written.
      {{"--snapshot", "-", "--size", "64x48"},
       1,
       "cannot write to standard output: Bad file descriptor",
       closed,
       {}},
      {{"--version"}, 1, "cannot write to standard output: Bad file descriptor", closed, {}},
      {{"--snapshot", path("missing/shot.png")},
       1,
       "cannot write " + path("missing/shot.png"),
       {},
       {}},
  };
  // Where the machine has no KMS device (this one's CI), a console asked for names the variable,
  // not a session that is there.
  if (!fs::exists("/dev/dri/card0") && !fs::exists("/dev/dri/card1")) {
    cases.push_back({{},
                     1,
                     "no display to draw on: OSTIV_BACKEND=kms asks for the console's KMS device, "
                     "and there is no KMS device (/dev/dri/card*)",
                     {},
                     {{"OSTIV_BACKEND", "kms"}, {"DISPLAY", ":0"}}});
  }
  if (!kSanitized) {
    cases.push_back({{"--snapshot", path("big.png"), "--size", "16384x16384"},
                     1,
                     "out of memory for a 16384x16384 screen",
                     {ulimit, ""},
                     {}});
    // The path is checked before the run, which here would run out of memory.
    cases.push_back({{"--snapshot", path("missing/big.png"), "--size", "16384x16384"},
                     1,
                     "cannot write " + path("missing/big.png"),
                     {ulimit, ""},
                     {}});
  }
  for (const std::string& program : kPrograms) {
    if (!e2e::program_built(program)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + ::testing::PrintToString(c.args));
      const auto r = run(e2e::program_path(program), c.args, c.shell, c.env);
      ASSERT_TRUE(r.status.has_value()) << "still running";
      EXPECT_EQ(*r.status, (e2e::ExitStatus{true, c.status})) << r.err;
      const auto err = lines(r.err);
      ASSERT_FALSE(err.empty());
      EXPECT_EQ(err[0].rfind(program + ": ", 0), 0u) << r.err;
      EXPECT_NE(err[0].find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(err.size(), c.status == 2 ? 2u : 1u) << r.err;
      if (c.status == 2) {
        EXPECT_EQ(err[1], "Try '" + program + " --help' for more information.") << r.err;
      }
      EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end(), [](char ch) {
        return ch != '\n' && ch >= 0 && ch < 0x20;
      })) << "a raw control character on stderr";
      EXPECT_FALSE(fs::exists("--keys")) << "an option name became a file";
      EXPECT_TRUE(names_in(dir_).empty()) << "a failed run left a file";
    }
  }
}

// Not in the sanitizer build, where address space limits and the shadow memory do not mix.
#if !defined(OSTIV_TEST_ADDRESS_SANITIZER)
// Address space that runs out at any point of a snapshot, the encoding of its file included: the
// run ends 0 with the file written, or 1 with one line, the older file as it was; never a crash.
// The limit where the run first succeeds is found by halving, and the last few MiB below it, where
// only the encoder's allocations are left to fail, are tried in steps of 256 KiB.
TEST_F(ProgramStatus, RunningOutOfMemoryDuringASnapshotEndsOneWithTheOlderFileKept) {
  const std::string program = "ostiv23";
  if (!e2e::program_built(program)) GTEST_SKIP() << program << " is not built";
  const std::string target = path("r.png");
  const auto attempt = [&](long kib) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    std::ofstream(target, std::ios::binary) << "the older image";
    const Shell limited{"ulimit -v " + std::to_string(kib) + "; ", ""};
    const auto r = run(e2e::program_path(program),
                       {"--snapshot", target, "--size", "3840x2160", "--keys", "P"}, limited);
    EXPECT_TRUE(r.status == (e2e::ExitStatus{true, 0}) || r.status == (e2e::ExitStatus{true, 1}))
        << (r.status ? e2e::describe(*r.status) : "still running") << "\n"
        << r.err;
    if (r.status == (e2e::ExitStatus{true, 1})) {
      EXPECT_EQ(r.err.rfind(program + ": out of memory", 0), 0u) << r.err;
      EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
      EXPECT_EQ(file_bytes(target), "the older image");
    } else if (r.status == (e2e::ExitStatus{true, 0})) {
      EXPECT_EQ(file_bytes(target).rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    }
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"}) << "a temporary file was left";
    return r.status == (e2e::ExitStatus{true, 0});
  };
  long fails = 60000;  // enough to load the program, not to draw
  long succeeds = 2000000;
  ASSERT_FALSE(attempt(fails));
  ASSERT_TRUE(attempt(succeeds));
  while (succeeds - fails > 256 && !HasFailure()) {
    const long middle = (fails + succeeds) / 2;
    (attempt(middle) ? succeeds : fails) = middle;
  }
  for (long kib = succeeds - 6 * 1024; kib < succeeds && !HasFailure(); kib += 256) attempt(kib);
}
#endif

// SIGTERM, SIGINT or SIGHUP at any moment of a snapshot: before its file is in place the run ends
// by that signal with the older file kept; after, it ends 0 with the new file. Never 0 with the
// older file, never a failure with the new one, never another file left beside it.
TEST_F(ProgramStatus, AnInterruptedSnapshotEndsByTheSignalUnlessItsFileIsInPlace) {
  const std::string program = "ostiv23";
  if (!e2e::program_built(program)) GTEST_SKIP() << program << " is not built";
  const std::string target = path("r.png");
  const std::vector<std::string> argv = {e2e::program_path(program),
                                         "--snapshot",
                                         target,
                                         "--size",
                                         "3840x2160",
                                         "--keys",
                                         "P F1 wait:1000"};
  const auto started = std::chrono::steady_clock::now();
  const auto whole = e2e::run({argv, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, {}}, 60s);
  ASSERT_EQ(whole.status, (e2e::ExitStatus{true, 0})) << whole.err;
  const auto duration = std::chrono::steady_clock::now() - started;
  const std::string written = file_bytes(target);

  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  bool interrupted = false;
  for (int i = 0; i <= 12; ++i) {
    const int sig = signals[i % 3];
    SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(i) + "/10 of a run");
    std::ofstream(target, std::ios::binary) << "the good older image";
    e2e::Process p({argv, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, {}});
    std::this_thread::sleep_for(duration * i / 10);
    p.signal(sig);
    const auto status = p.wait(60s);
    ASSERT_TRUE(status.has_value()) << "still running";
    if (*status == (e2e::ExitStatus{false, sig})) {
      interrupted = true;
      EXPECT_EQ(file_bytes(target), "the good older image");
    } else {
      EXPECT_EQ(*status, (e2e::ExitStatus{true, 0})) << p.err();
      EXPECT_EQ(file_bytes(target), written) << "ended " << *status << " with the older file";
    }
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
  }
  // The first signal comes before the keys are done, whatever the machine's load.
  EXPECT_TRUE(interrupted) << "no signal fell before the file was in place";
  // Once the new file is in place, a signal changes nothing: the run ends 0. Waited for by the
  // file itself rather than timed, so that a loaded machine cannot move it.
  std::ofstream(target, std::ios::binary) << "the good older image";
  e2e::Process late({argv, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, {}});
  ASSERT_TRUE(e2e::wait_until([&] { return file_bytes(target) == written; }, 60s, 1ms))
      << "the file never came";
  late.signal(SIGTERM);
  EXPECT_EQ(late.wait(60s), (e2e::ExitStatus{true, 0})) << late.err();
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
}

// Started as nohup and a script's background job leave it (SIGHUP and SIGINT ignored), a
// snapshot takes those signals as nothing at any moment of its run, its write included: it ends
// 0 with the new file, never "interrupted by a signal".
TEST_F(ProgramStatus, AnIgnoredSignalNeverInterruptsASnapshot) {
  const std::string program = "ostiv23";
  if (!e2e::program_built(program)) GTEST_SKIP() << program << " is not built";
  const std::string target = path("r.png");
  e2e::ProcessOptions o{{e2e::program_path(program), "--snapshot", target, "--size", "3840x2160",
                         "--keys", "P F1 wait:1000"},
                        {},
                        {"DISPLAY", "WAYLAND_DISPLAY"},
                        {}};
  o.ignored_signals = {SIGHUP, SIGINT};
  const auto started = std::chrono::steady_clock::now();
  const auto whole = e2e::run(o, 60s);
  ASSERT_EQ(whole.status, (e2e::ExitStatus{true, 0})) << whole.err;
  const auto duration = std::chrono::steady_clock::now() - started;
  const std::string written = file_bytes(target);
  for (int i = 0; i <= 10; i += 2) {
    SCOPED_TRACE("signals after " + std::to_string(i) + "/10 of a run");
    std::ofstream(target, std::ios::binary) << "the good older image";
    e2e::Process p(o);
    std::this_thread::sleep_for(duration * i / 10);
    p.signal(SIGHUP);
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(60s), (e2e::ExitStatus{true, 0})) << p.err();
    EXPECT_EQ(p.err(), "");
    EXPECT_EQ(file_bytes(target), written);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"r.png"});
  }
}

// As nobody, root's file in a sticky folder that anyone may write in is refused with one line
// before the keys run: here drawing would need more memory than the run may have.
TEST_F(ProgramStatus, AnotherUsersFileInAStickyFolderIsRefusedBeforeDrawing) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as nobody on root's file needs root";
  const fs::path sticky =
      fs::temp_directory_path() / ("ostiv-sticky-" + std::to_string(::getpid()));
  fs::create_directories(sticky);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const std::string target = (sticky / "theirs.png").string();
  std::ofstream(target) << "theirs";
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  const Shell limited{kSanitized ? "" : "ulimit -v 1000000; ", ""};
  // Copies nobody can read and run, whatever folder this build is in.
  std::map<std::string, std::string> env;
  if (const auto lsan = e2e::sanitizer_options_for_other_user(sticky); !lsan.empty()) {
    env["LSAN_OPTIONS"] = lsan;
  }
  for (const std::string& program : kPrograms) {
    if (!e2e::program_built(program)) continue;
    SCOPED_TRACE(program);
    const std::string copy = e2e::copy_program_for_other_user(e2e::program_path(program), sticky);
    const auto r = run("setpriv",
                       {"--reuid=65534", "--regid=65534", "--clear-groups", copy, "--snapshot",
                        target, "--size", "16384x16384"},
                       limited, env);
    EXPECT_EQ(r.status, (e2e::ExitStatus{true, 1})) << r.err;
    EXPECT_EQ(r.err, program + ": cannot write " + target +
                         ": it is another user's file in a folder where only its owner may "
                         "replace it (sticky)\n");
    EXPECT_EQ(file_bytes(target), "theirs");
  }
  fs::remove_all(sticky);
}

// Another user's link in a sticky folder that anyone may write in, pointing at the writer's own
// file (the system's rule for protected links off or on): one line and status 1 before the keys
// run, nothing written through it.
TEST_F(ProgramStatus, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
  const fs::path sticky = dir_ / "shared";
  fs::create_directories(sticky);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const fs::path profile = dir_ / "profile";
  const fs::path link = sticky / "report.png";
  fs::create_symlink(profile, link);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  const std::string refused = ": cannot write " + link.string() +
                              ": it is a symbolic link another user owns in a folder that anyone "
                              "may write in (sticky); it is not followed";
  for (const std::string& program : kPrograms) {
    if (!e2e::program_built(program)) continue;
    SCOPED_TRACE(program);
    std::ofstream(profile) << "the victim's profile";
    const auto r = run(e2e::program_path(program), {"--snapshot", link.string(), "--keys", "Q"});
    EXPECT_EQ(r.status, (e2e::ExitStatus{true, 1})) << r.err;
    EXPECT_EQ(r.err, program + refused + "\n");
    EXPECT_EQ(file_bytes(profile), "the victim's profile");
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A file system that fills up is a file size limit here (SIGXFSZ ignored, so the write fails
// with EFBIG as a full disk fails with ENOSPC): needs no privileges.
TEST_F(ProgramStatus, ASnapshotThatCannotBeWrittenLeavesWhatWasThere) {
  const Shell full_disk{"trap '' XFSZ; ulimit -f 1; ", ""};
  for (const std::string& program : kPrograms) {
    if (!e2e::program_built(program)) continue;
    SCOPED_TRACE(program);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string binary = e2e::program_path(program);
    auto good = run(binary, {"--snapshot", path("r.png"), "--keys", "Q"});
    ASSERT_EQ(good.status, (e2e::ExitStatus{true, 0})) << good.err;
    const std::string before = file_bytes(path("r.png"));
    ASSERT_EQ(before.rfind("\x89PNG", 0), 0u);

    const auto failed =
        run(binary, {"--snapshot", path("r.png"), "--keys", "F1 W wait:1000"}, full_disk);
    EXPECT_EQ(failed.status, (e2e::ExitStatus{true, 1})) << failed.err;
    EXPECT_EQ(failed.err, program + ": cannot write " + path("r.png") + ": File too large\n");
    EXPECT_EQ(file_bytes(path("r.png")), before) << "the older image was lost";

    std::ofstream(path("notes.txt")) << "notes";
    fs::create_symlink("notes.txt", path("link.png"));
    const auto through_link =
        run(binary, {"--snapshot", path("link.png"), "--keys", "F1 W wait:1000"}, full_disk);
    EXPECT_EQ(through_link.status, (e2e::ExitStatus{true, 1})) << through_link.err;
    EXPECT_EQ(file_bytes(path("notes.txt")), "notes");
    EXPECT_TRUE(fs::is_symlink(path("link.png")));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"link.png", "notes.txt", "r.png"}))
        << "a temporary file was left";

    const auto linked = run(binary, {"--snapshot", path("link.png")});
    EXPECT_EQ(linked.status, (e2e::ExitStatus{true, 0})) << linked.err;
    EXPECT_EQ(file_bytes(path("notes.txt")).rfind("\x89PNG", 0), 0u) << "the link was not followed";
    EXPECT_TRUE(fs::is_symlink(path("link.png")));

    const auto to_stdout = run(binary, {"--snapshot", "-", "--size", "64x48"});
    EXPECT_EQ(to_stdout.status, (e2e::ExitStatus{true, 0})) << to_stdout.err;
    EXPECT_EQ(to_stdout.out.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  }
}

}  // namespace
