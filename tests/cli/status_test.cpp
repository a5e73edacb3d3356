// The real programs' exit status and message for bad command lines and failures: one line on
// stderr (plus the usage for a bad command line), nothing raw from the user echoed to a terminal,
// and nothing a failed snapshot touches lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "e2e/support/environment.h"
#include "e2e/support/process.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string> kPrograms = {"ostiv23", "ostiv"};

// Address space limits and AddressSanitizer's shadow memory do not mix.
#if defined(__SANITIZE_ADDRESS__)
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
  const std::string ulimit = "ulimit -v 2000000; ";
  const Shell full{"", " >/dev/full"};
  std::vector<Case> cases = {
      {{"--frobnicate"}, 2, "--frobnicate", {}, {}},
      {{"--", "--help", "a"}, 2, "unexpected argument '--help'", {}, {}},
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
      {{"--list-displays"},
       1,
       "cannot write to standard output: No space left on device",
       full,
       {{"SDL_VIDEODRIVER", "dummy"}}},
      {{"--snapshot", "-", "--size", "64x48"}, 1, "cannot write to standard output", full, {}},
      {{"--snapshot", path("missing/shot.png")},
       1,
       "cannot write " + path("missing/shot.png"),
       {},
       {}},
  };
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

// A file system that fills up is a file size limit here (SIGXFSZ ignored, so the write fails
// with EFBIG as a full disk fails with ENOSPC): needs no privileges.
TEST_F(ProgramStatus, ASnapshotThatCannotBeWrittenLeavesWhatWasThere) {
  const Shell full_disk{"trap '' XFSZ; ulimit -f 8; ", ""};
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
