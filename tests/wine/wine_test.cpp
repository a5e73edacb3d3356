// The Windows executables end to end under Wine in a private Xvfb: the first screen as drawn
// through GDI, keys typed into the window and read back from the screen, and Esc ending the
// process. Outside CI the tests skip where Wine cannot run; in CI that is a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "process.h"
#include "x_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using wine_e2e::Environment;
using wine_e2e::Process;
using wine_e2e::Screenshot;
using wine_e2e::XScreen;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a screen must show, as a list of named checks; the first one that fails names itself.
using Probe = std::function<std::string(const Screenshot&)>;

std::string expect_pixel(const Screenshot& s, int x, int y, std::uint32_t colour) {
  if (s.at(x, y) == colour) return {};
  char text[96];
  std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, not %06X", x, y, s.at(x, y), colour);
  return text;
}

std::string expect_ink(const Screenshot& s, int x, int y, int w, int h, std::uint32_t colour) {
  if (s.count(colour, x, y, w, h) > 8) return {};
  char text[96];
  std::snprintf(text, sizeof text, "no %06X text in the box at (%d, %d)", colour, x, y);
  return text;
}

// One Wine session: a temporary folder holding the prefix and the logs, a private X server, and
// the program under test.
class WineSession {
 public:
  explicit WineSession(const std::string& program) {
    char pattern[] = "/tmp/ostiv-wine-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    log_ = dir_ / (program + ".log");
    screen_ = std::make_unique<XScreen>(kWidth, kHeight, (dir_ / "xvfb.log").string());
    env_ = {{"DISPLAY", screen_->display()},
            {"WINEPREFIX", (dir_ / "prefix").string()},
            {"WINEDEBUG", "-all"},
            // No Mono or Gecko installer dialogs while the prefix is made.
            {"WINEDLLOVERRIDES", "mscoree=;mshtml="}};
  }

  ~WineSession() {
    program_.reset();
    wine_e2e::run({"wineserver", "-k"}, env_, 20s);
    screen_.reset();
    if (keep_) {
      std::cerr << "wine test files kept in " << dir_ << '\n';
    } else {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

  // Makes the prefix; false when Wine cannot start here (the reason in `why`).
  bool boot(std::string& why) {
    const auto status =
        wine_e2e::run({"wine", "wineboot", "-i"}, env_, 180s, (dir_ / "wineboot.log").string());
    if (!status) {
      why = "wineboot did not finish within 180 s";
      return false;
    }
    if (*status != 0) {
      why = "wineboot failed with status " + std::to_string(*status) + ": " +
            read_text(dir_ / "wineboot.log");
      return false;
    }
    return true;
  }

  void start(const fs::path& exe) {
    program_ = std::make_unique<Process>(std::vector<std::string>{"wine", exe.string()}, env_,
                                         log_.string());
  }

  // Waits until every probe passes; returns the last failure otherwise.
  std::string wait_for(const std::vector<Probe>& probes, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string failure;
    while (true) {
      if (program_ && !program_->running()) return "the program ended; its output: " + output();
      const Screenshot shot = screen_->grab();
      failure.clear();
      for (const Probe& p : probes) {
        failure = p(shot);
        if (!failure.empty()) break;
      }
      if (failure.empty() || std::chrono::steady_clock::now() >= deadline) return failure;
      std::this_thread::sleep_for(100ms);
    }
  }

  void key(const std::string& keysym) { screen_->key(keysym); }
  Process& program() { return *program_; }
  std::string output() const { return read_text(log_); }
  void keep() { keep_ = true; }

 private:
  fs::path dir_;
  fs::path log_;
  std::unique_ptr<XScreen> screen_;
  Environment env_;
  std::unique_ptr<Process> program_;
  bool keep_ = false;
};

class WineTest : public testing::Test {
 protected:
  // Starts `name`.exe from the Windows build under Wine; skips (fails in CI) where it cannot.
  void launch(const std::string& name) {
    for (const char* tool : {"wine", "wineserver", "Xvfb", "xdotool"}) {
      if (!wine_e2e::on_path(tool)) return unavailable(std::string(tool) + " is not installed");
    }
    const char* build = std::getenv("OSTIV_WINDOWS_BUILD_DIR");
    const fs::path exe = fs::path(build != nullptr ? build : "") / (name + ".exe");
    if (!fs::exists(exe)) {
      return unavailable(exe.string() +
                         " is missing: build it with cmake --preset windows && "
                         "cmake --build --preset windows");
    }
    session_ = std::make_unique<WineSession>(name);
    std::string why;
    if (!session_->boot(why)) return unavailable("Wine cannot start here: " + why);
    session_->start(exe);
  }

  void unavailable(const std::string& why) {
    if (in_ci()) {
      FAIL() << why;
    } else {
      GTEST_SKIP() << why;
    }
  }

  // Checks the screen, failing with what differs and the program's output.
  void expect_screen(const std::string& after, const std::vector<Probe>& probes,
                     std::chrono::seconds timeout = 20s) {
    const std::string failure = session_->wait_for(probes, timeout);
    EXPECT_EQ(failure, "") << "after " << after << "; program output:\n" << session_->output();
  }

  void press(const std::string& keysym) { session_->key(keysym); }

  void expect_esc_ends() {
    press("Escape");
    const auto status = session_->program().wait_for(30s);
    ASSERT_TRUE(status.has_value()) << "still running 30 s after Esc";
    EXPECT_EQ(*status, 0) << session_->output();
  }

  void TearDown() override {
    if (session_ && HasFailure()) session_->keep();
    session_.reset();
  }

  std::unique_ptr<WineSession> session_;
};

TEST_F(WineTest, FullEditionStartScreenKeysAndEsc) {
  launch("ostiv23");
  if (IsSkipped() || HasFatalFailure() || !session_) return;

  // The first start of a fresh prefix takes a while; later screens come within a few frames.
  expect_screen("start",
                {[](const Screenshot& s) { return expect_pixel(s, 0, 100, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 0, kHeight - 1, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 500, 0, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, kWidth - 1, 0, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 5, 5, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 1, 1, kBlack); },
                 [](const Screenshot& s) { return expect_pixel(s, 512, 384, kBlack); },
                 [](const Screenshot& s) { return expect_ink(s, 10, 10, 63, 17, kWhite); },
                 [](const Screenshot& s) { return expect_ink(s, 10, 27, 63, 17, kWhite); },
                 [](const Screenshot& s) { return expect_ink(s, 599, 563, 216, 13, kWhite); },
                 [](const Screenshot& s) { return expect_ink(s, 735, 540, 58, 16, kWhite); }},
                120s);
  if (HasFailure()) return;

  press("Right");
  expect_screen("Right", {[](const Screenshot& s) { return expect_pixel(s, 1, 300, kRed); },
                          [](const Screenshot& s) { return expect_pixel(s, 0, 300, kBlack); }});
  press("Down");
  expect_screen("Down", {[](const Screenshot& s) { return expect_pixel(s, 300, 1, kRed); },
                         [](const Screenshot& s) { return expect_pixel(s, 300, 0, kBlack); }});
  press("Right");
  press("Right");
  expect_screen("two more Right",
                {[](const Screenshot& s) { return expect_pixel(s, 3, 300, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 1, 300, kBlack); }});
  // Q: red background; the labels turn to its inverse, cyan.
  press("q");
  expect_screen("Q",
                {[](const Screenshot& s) { return expect_pixel(s, 512, 384, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 1023, 767, kRed); },
                 [](const Screenshot& s) { return expect_ink(s, 599, 579, 216, 13, 0x00FFFF); }});
  expect_esc_ends();
}

}  // namespace

#if OSTIV_HAS_COMPACT
// The background at the middle of the screen is a pure shade of one component strictly between
// 0 and 255: a sweep step, not a preset.
Probe mid_ramp(int component) {
  return [component](const Screenshot& s) -> std::string {
    const std::uint32_t p = s.at(512, 384);
    const int shift = component == 0 ? 16 : component == 1 ? 8 : 0;
    const std::uint32_t value = (p >> shift) & 0xFF;
    if (value > 0 && value < 255 && (p & ~(0xFFu << shift)) == 0) return {};
    char text[80];
    std::snprintf(text, sizeof text, "background %06X is no sweep step of component %d", p,
                  component);
    return text;
  };
}

TEST_F(WineTest, CompactEditionStartScreenSweepAndEsc) {
  launch("ostiv");
  if (IsSkipped() || HasFatalFailure() || !session_) return;

  expect_screen("start",
                {[](const Screenshot& s) { return expect_pixel(s, 0, 100, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 500, 0, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 5, 5, kRed); },
                 [](const Screenshot& s) { return expect_pixel(s, 1, 1, kBlack); },
                 [](const Screenshot& s) { return expect_pixel(s, 512, 384, kBlack); },
                 [](const Screenshot& s) { return expect_ink(s, 10, 10, 93, 17, kRed); },
                 // The colour readout in the default face, MS Sans Serif.
                 [](const Screenshot& s) { return expect_ink(s, 651, 585, 148, 13, kWhite); }},
                120s);
  if (HasFailure()) return;

  press("Right");
  expect_screen("Right", {[](const Screenshot& s) { return expect_pixel(s, 1, 300, kRed); },
                          [](const Screenshot& s) { return expect_pixel(s, 0, 300, kBlack); }});
  // A: the blocking sweep runs red up and down, then green; keys still reach the program
  // between its steps, so Esc ends it midway.
  press("a");
  expect_screen("A", {mid_ramp(0)});
  expect_screen("A, later", {mid_ramp(1)}, 40s);
  expect_esc_ends();
}
#endif
