// Both programs' snapshots with the help and (full edition) the grid, run out of memory at one
// allocation, or at every allocation from one on, anywhere in the run: in the programs, in
// FreeType, in fontconfig, in the C and C++ libraries, before main too. A preloaded allocator fails
// them. The only results taken: status 0 with the very image of a run that had its memory, or
// status 1 with the one out-of-memory line and no file. fontconfig, and FreeType in a few places,
// do not check every one of their own allocations and crash on some of them whatever their caller
// does (fontconfig also leaves a lock of its own taken and waits on it forever); such an end is
// taken only with its backtrace showing it inside that library, and with no file written.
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
using e2e::ExitStatus;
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
  // A run makes a few allocations more or fewer from one to the next: one well past the end
  // fails none.
  out.push_back(total + 1000);
  return out;
}

// The first frame of a crash's backtrace (as the preloaded allocator prints it) that is neither
// the allocator's handler nor the C library's own signal, lock, abort and string functions: where
// the crash comes from.
std::string crash_site(const std::string& err) {
  const std::vector<std::string> all = lines(err);
  const auto start = std::find(all.begin(), all.end(), "failing_alloc: crashed here:");
  if (start == all.end()) return "";
  for (auto it = start + 1; it != all.end(); ++it) {
    if (it->find("/libostiv_failing_alloc.so(") == std::string::npos &&
        it->find("/libc.so.6(") == std::string::npos) {
      return *it;
    }
  }
  return "";
}

// The library a crash comes from, where it is one that crashes on its own failed allocations
// whatever its caller does: fontconfig and FreeType; "" for any other place.
std::string crashing_library(const std::string& err) {
  const std::string site = crash_site(err);
  for (const char* library : {"libfontconfig.so", "libfreetype.so"}) {
    if (site.find(std::string("/") + library) != std::string::npos) return library;
  }
  return "";
}

// What a run under a memory shortage may end with.
enum class Outcome {
  Image,         // status 0, the image of a run with all its memory
  OutOfMemory,   // status 1, the one line, no file
  LibraryCrash,  // a crash inside fontconfig or FreeType, no file
  LibraryHang,   // fontconfig waiting forever on a lock of its own, no file
  NotLoaded,     // the dynamic loader could not map the program's libraries
  Wrong,         // anything else: a failure of the test
};

class AllocationFailure : public ::testing::TestWithParam<Sweep> {
 protected:
  void SetUp() override {
    if (!e2e::program_built(program())) GTEST_SKIP() << "not built";
    dir_ = e2e::output_dir() / "files";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = (dir_ / "shot.png").string();
  }

  const std::string& program() const { return GetParam().edition.program; }

  // A snapshot with the preloaded allocator, `env` added; with an address-space limit in KiB
  // when `limit_kib` is not 0.
  e2e::RunResult snapshot(const std::map<std::string, std::string>& env, long limit_kib = 0) {
    std::map<std::string, std::string> all = env;
    all["OSTIV_ALLOC_BACKTRACE"] = "1";
    std::vector<std::string> argv = {e2e::program_path(program()), "--snapshot", target_, "--keys",
                                     GetParam().edition.keys};
    if (limit_kib == 0) {
      all["LD_PRELOAD"] = OSTIV_FAILING_ALLOC;
    } else {
      // The shell sets the limit and is replaced by the program: only the program is preloaded.
      argv.insert(argv.begin(),
                  {"bash", "-c",
                   "ulimit -v " + std::to_string(limit_kib) +
                       " && LD_PRELOAD='" OSTIV_FAILING_ALLOC "' exec \"$0\" \"$@\""});
    }
    // A run takes a tenth of a second; one still running after half a minute is shown where it
    // waits by the backtrace SIGABRT makes it print.
    e2e::Process p({argv, all, {"DISPLAY", "WAYLAND_DISPLAY"}, {}});
    e2e::RunResult r;
    r.status = p.wait(30s);
    hung_ = !r.status;
    if (hung_) {
      p.signal(SIGABRT);
      r.status = p.wait(30s);
    }
    r.out = p.out();
    r.err = p.err();
    return r;
  }

  // A run with all its memory: the image every run that ends 0 must give.
  void take_reference(const std::map<std::string, std::string>& env = {}) {
    const auto normal = snapshot(env);
    ASSERT_EQ(normal.status, (e2e::ExitStatus{true, 0})) << normal.err;
    image_ = file_bytes(target_);
    ASSERT_EQ(image_.rfind("\x89PNG", 0), 0u);
    fs::remove(target_);
  }

  // Classifies a run, failing the test where it ended in a way no run may end. Under an address
  // limit a run may warn before its out-of-memory line: fontconfig skips a configuration file it
  // has no memory to read (saying so only in its own words), and the program then warns that no
  // face like the one asked for is installed.
  Outcome judge(const e2e::RunResult& r, bool address_limit) {
    const std::string& name = program();
    if (!r.status) {
      ADD_FAILURE() << "still running, even after SIGABRT\n" << r.err;
      return Outcome::Wrong;
    }
    std::vector<std::string> own, other;
    for (const std::string& l : lines(r.err))
      (l.rfind(name + ":", 0) == 0 ? own : other).push_back(l);
    Outcome outcome = Outcome::Wrong;
    const ExitStatus& status = *r.status;
    if (status == ExitStatus{true, 0}) {
      EXPECT_TRUE(own.empty()) << r.err;
      EXPECT_TRUE(file_bytes(target_) == image_) << "status 0 with another image";
      fs::remove(target_);
      outcome = Outcome::Image;
    } else if (status == ExitStatus{true, 1}) {
      const std::vector<std::string> out_of_memory = {
          name + ": out of memory",
          name + ": out of memory for a 1024x768 screen (3 MiB for each of its frames)"};
      EXPECT_TRUE(!own.empty() && std::find(out_of_memory.begin(), out_of_memory.end(),
                                            own.back()) != out_of_memory.end())
          << r.err;
      for (std::size_t i = 0; i + 1 < own.size(); ++i) {
        EXPECT_TRUE(address_limit && own[i].rfind(name + ": warning: ", 0) == 0)
            << "more than the one line:\n"
            << r.err;
      }
      outcome = Outcome::OutOfMemory;
    } else if (address_limit && status == ExitStatus{true, 127} && own.empty()) {
      // The dynamic loader's own status and words ("error while loading shared libraries",
      // "out of memory"): the program never started.
      outcome = Outcome::NotLoaded;
    } else if (!status.exited &&
               (status.code == SIGSEGV || status.code == SIGBUS || status.code == SIGABRT)) {
      if (const std::string library = crashing_library(r.err); !library.empty()) {
        outcome = hung_ ? Outcome::LibraryHang : Outcome::LibraryCrash;
        ++library_ends_[library];
      }
    }
    if (outcome == Outcome::Wrong) {
      ADD_FAILURE() << (hung_ ? "still running after half a minute, then " : "")
                    << e2e::describe(status) << "\n"
                    << r.err;
    }
    if (outcome == Outcome::LibraryCrash || outcome == Outcome::LibraryHang) {
      if (!printed_crash_) std::cout << "a crash taken, with its backtrace:\n" << r.err;
      printed_crash_ = true;
    }
    EXPECT_TRUE(names_in(dir_).empty()) << "a run that failed left a file";
    ++counts_[outcome];
    return outcome;
  }

  void print_counts(const std::string& what) const {
    std::cout << program() << ", " << what << ": " << count(Outcome::Image) << " ended 0, "
              << count(Outcome::OutOfMemory) << " ended 1 out of memory, "
              << count(Outcome::LibraryCrash) << " crashed and " << count(Outcome::LibraryHang)
              << " hung inside a library (";
    for (const auto& [library, n] : library_ends_) std::cout << library << ": " << n << " ";
    std::cout << "), " << count(Outcome::NotLoaded) << " could not be loaded\n";
  }
  long count(Outcome o) const { return counts_.count(o) ? counts_.at(o) : 0; }

  fs::path dir_;
  std::string target_;
  std::string image_;
  std::map<Outcome, long> counts_;
  std::map<std::string, long> library_ends_;
  bool printed_crash_ = false;
  bool hung_ = false;
};

TEST_P(AllocationFailure, EndsWithTheRightImageOrTheOneLineNeverASubstituteOrACrashOfItsOwn) {
  // How many allocations a run with all its memory makes.
  const std::string count_file = (dir_ / "count").string();
  ASSERT_NO_FATAL_FAILURE(take_reference({{"OSTIV_COUNT_ALLOC_TO", count_file}}));
  long total = 0;
  std::ifstream(count_file) >> total;
  ASSERT_GT(total, 1000) << "the preloaded allocator counted nothing";
  fs::remove(count_file);

  const bool from = GetParam().mode == Mode::From;
  for (const long n : allocations_to_fail(total)) {
    SCOPED_TRACE("failing allocation " + std::to_string(n) +
                 (from ? " and every one after it" : " only"));
    const Outcome o = judge(snapshot({{"OSTIV_FAIL_ALLOC_AT", std::to_string(n)},
                                      {"OSTIV_FAIL_ALLOC_MODE", from ? "from" : ""}}),
                            false);
    if (o == Outcome::Wrong || HasFatalFailure()) return;
  }
  print_counts(std::to_string(total) + " allocations");
  EXPECT_GT(count(Outcome::Image), 0);
  EXPECT_GT(count(Outcome::OutOfMemory), 0);
}

// Address space short (ulimit -v) from where the program first loads to where its snapshot first
// succeeds, in steps of 256 KiB: mappings fail too here (the font files FreeType reads), which a
// failing malloc never shows. The edges are found by halving.
class AddressSpaceLimit : public AllocationFailure {};

TEST_P(AddressSpaceLimit, EndsTheSameWays) {
  ASSERT_NO_FATAL_FAILURE(take_reference());
  const auto outcome = [&](long kib) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    return judge(snapshot({}, kib), true);
  };
  // The lowest limit at which the program runs at all, then the lowest at which it succeeds.
  long below = 4096, above = 4 * 1024 * 1024;
  ASSERT_EQ(outcome(below), Outcome::NotLoaded);
  ASSERT_EQ(outcome(above), Outcome::Image);
  while (above - below > 64 && !HasFailure()) {
    const long middle = (below + above) / 2;
    (outcome(middle) == Outcome::NotLoaded ? below : above) = middle;
  }
  const long loads = above;
  above = 4 * 1024 * 1024;
  below = loads;
  while (above - below > 64 && !HasFailure()) {
    const long middle = (below + above) / 2;
    (outcome(middle) == Outcome::Image ? above : below) = middle;
  }
  for (long kib = loads; kib < above + 1024 && !HasFailure(); kib += 256) outcome(kib);
  print_counts("limits from " + std::to_string(loads) + " KiB to " + std::to_string(above) +
               " KiB");
  EXPECT_GT(count(Outcome::OutOfMemory), 0);
}

const Edition kFull{"ostiv23", "Right Q P F1 wait:200"};
const Edition kCompact{"ostiv", "Right Q F1 wait:200"};

INSTANTIATE_TEST_SUITE_P(Editions, AllocationFailure,
                         ::testing::Values(Sweep{kFull, Mode::Once}, Sweep{kFull, Mode::From},
                                           Sweep{kCompact, Mode::Once},
                                           Sweep{kCompact, Mode::From}),
                         sweep_name);
INSTANTIATE_TEST_SUITE_P(Editions, AddressSpaceLimit,
                         ::testing::Values(Sweep{kFull, Mode::Once}, Sweep{kCompact, Mode::Once}),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return info.param.edition.program;
                         });

}  // namespace
