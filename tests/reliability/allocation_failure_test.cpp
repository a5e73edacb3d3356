// Both programs' snapshots with the help and (full edition) the grid, run out of memory at one
// allocation, or at every allocation from one on, anywhere in the run: in the programs, in
// FreeType, in fontconfig, in the C and C++ libraries, before main too. A preloaded allocator fails
// them. The only results taken: status 0 with the very image of a run that had its memory, or
// status 1 with the one out-of-memory line and no file. fontconfig does not check every one of
// its own allocations and crashes on some of them whatever its caller does; such a crash is taken
// only with its backtrace showing it inside fontconfig, and with no file written.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/environment.h"
#include "e2e/support/process.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::file_bytes;
using testing_support::names_in;

struct Edition {
  std::string program;
  std::string keys;
};

// Whether the allocation at n alone fails, or every one from n on.
enum class Mode { Once, From };

struct Sweep {
  Edition edition;
  Mode mode;
};

void PrintTo(const Sweep& s, std::ostream* out) {
  *out << s.edition.program << (s.mode == Mode::Once ? ", one allocation" : ", every one from n");
}

std::string sweep_name(const ::testing::TestParamInfo<Sweep>& info) {
  return info.param.edition.program +
         (info.param.mode == Mode::Once ? "_AllocationNOnly" : "_EveryAllocationFromN");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The allocations tried among `total`: every one of the first 64 (the C++ library, the
// command-line library's constants, the start), then about 120 spread over the rest, each at a
// different offset within its stride so no period of the run hides from all of them, and the last
// 16 (the image's encoding and its file).
std::vector<long> allocations_to_fail(long total) {
  std::vector<long> out;
  for (long n = 1; n <= std::min(total, 64L); ++n) out.push_back(n);
  const long stride = std::max(1L, (total - 80) / 120);
  for (long i = 0, n = 65; n < total - 16; ++i, n = 65 + i * stride + (i * 7919) % stride) {
    out.push_back(n);
  }
  for (long n = std::max(65L, total - 15); n <= total + 1; ++n) out.push_back(n);
  return out;
}

// The first frame of a crash's backtrace (as the preloaded allocator prints it) that is not in
// the C library's own signal, abort and string functions: where the crash comes from.
std::string crash_site(const std::string& err) {
  const std::vector<std::string> all = lines(err);
  const auto start = std::find(all.begin(), all.end(), "failing_alloc: crashed here:");
  if (start == all.end()) return "";
  // The handler itself, then the signal trampoline, then the crash.
  for (auto it = start + std::min<long>(3, all.end() - start); it != all.end(); ++it) {
    if (it->find("/libc.so.6(") == std::string::npos) return *it;
  }
  return "";
}

class AllocationFailure : public ::testing::TestWithParam<Sweep> {
 protected:
  e2e::RunResult snapshot(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all = env;
    all["LD_PRELOAD"] = OSTIV_FAILING_ALLOC;
    all["OSTIV_ALLOC_BACKTRACE"] = "1";
    const Edition& e = GetParam().edition;
    return e2e::run({{e2e::program_path(e.program), "--snapshot", target_, "--keys", e.keys},
                     all,
                     {"DISPLAY", "WAYLAND_DISPLAY"},
                     {}},
                    60s);
  }

  void SetUp() override {
    if (!e2e::program_built(GetParam().edition.program)) GTEST_SKIP() << "not built";
    dir_ = e2e::output_dir() / "files";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = (dir_ / "shot.png").string();
  }

  fs::path dir_;
  std::string target_;
};

TEST_P(AllocationFailure, EndsWithTheRightImageOrTheOneLineNeverASubstituteOrACrashOfItsOwn) {
  const std::string program = GetParam().edition.program;
  // A run with all its memory: the image to match, and how many allocations it makes.
  const std::string count_file = (dir_ / "count").string();
  const auto normal = snapshot({{"OSTIV_COUNT_ALLOC_TO", count_file}});
  ASSERT_EQ(normal.status, (e2e::ExitStatus{true, 0})) << normal.err;
  const std::string image = file_bytes(target_);
  ASSERT_EQ(image.rfind("\x89PNG", 0), 0u);
  long total = 0;
  std::ifstream(count_file) >> total;
  ASSERT_GT(total, 1000) << "the preloaded allocator counted nothing";
  fs::remove(count_file);
  fs::remove(target_);

  const std::vector<std::string> out_of_memory = {
      program + ": out of memory",
      program + ": out of memory for a 1024x768 screen (3 MiB for each of its frames)"};
  long ended_ok = 0, out_of_memory_runs = 0;
  std::vector<std::string> fontconfig_crashes;
  for (const long n : allocations_to_fail(total)) {
    SCOPED_TRACE("failing allocation " + std::to_string(n) +
                 (GetParam().mode == Mode::From ? " and every one after it" : " only"));
    const auto r =
        snapshot({{"OSTIV_FAIL_ALLOC_AT", std::to_string(n)},
                  {"OSTIV_FAIL_ALLOC_MODE", GetParam().mode == Mode::From ? "from" : ""}});
    ASSERT_TRUE(r.status.has_value()) << "still running after a minute\n" << r.err;
    // The program's own lines; fontconfig prints its own ("Fontconfig error: ...").
    std::vector<std::string> own, other;
    for (const std::string& l : lines(r.err)) {
      (l.rfind(program + ":", 0) == 0 ? own : other).push_back(l);
    }
    const bool crashed = !r.status->exited;
    for (const std::string& l : other) {
      if (crashed) break;
      EXPECT_EQ(l.rfind("Fontconfig ", 0), 0u) << "a line not from the program nor fontconfig";
    }
    if (*r.status == e2e::ExitStatus{true, 0}) {
      ++ended_ok;
      EXPECT_TRUE(own.empty()) << r.err;
      EXPECT_TRUE(file_bytes(target_) == image) << "status 0 with another image";
      fs::remove(target_);
    } else if (*r.status == e2e::ExitStatus{true, 1}) {
      ++out_of_memory_runs;
      ASSERT_EQ(own.size(), 1u) << r.err;
      EXPECT_NE(std::find(out_of_memory.begin(), out_of_memory.end(), own[0]), out_of_memory.end())
          << own[0];
    } else {
      const int sig = r.status->code;
      ASSERT_TRUE(crashed && (sig == SIGSEGV || sig == SIGBUS || sig == SIGABRT))
          << e2e::describe(*r.status) << "\n"
          << r.err;
      const std::string site = crash_site(r.err);
      ASSERT_NE(site.find("/libfontconfig.so"), std::string::npos)
          << "a crash outside fontconfig: " << e2e::describe(*r.status) << "\n"
          << r.err;
      if (fontconfig_crashes.empty()) std::cout << "fontconfig's own crash:\n" << r.err;
      fontconfig_crashes.push_back(std::to_string(n));
    }
    EXPECT_TRUE(names_in(dir_).empty()) << "a run that failed left a file";
    if (HasFatalFailure()) return;
  }
  std::cout << program << ": " << total << " allocations; " << ended_ok << " runs ended 0, "
            << out_of_memory_runs << " ended 1 out of memory, " << fontconfig_crashes.size()
            << " crashed inside fontconfig\n";
  EXPECT_GT(ended_ok, 0);
  EXPECT_GT(out_of_memory_runs, 0);
}

const Edition kFull{"ostiv23", "Right Q P F1 wait:200"};
const Edition kCompact{"ostiv", "Right Q F1 wait:200"};

INSTANTIATE_TEST_SUITE_P(Editions, AllocationFailure,
                         ::testing::Values(Sweep{kFull, Mode::Once}, Sweep{kFull, Mode::From},
                                           Sweep{kCompact, Mode::Once},
                                           Sweep{kCompact, Mode::From}),
                         sweep_name);

}  // namespace
