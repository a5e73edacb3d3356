// The programs on a virtual arm64 board: QEMU's virt board (-cpu max, TCG) with 512 MiB, a
// virtio-gpu display and a virtio keyboard, Debian's arm64 kernel and a root made by debootstrap
// with the arm64 package installed by apt. On the bare console the first screen is the program's
// own snapshot pixel for pixel, keys come through the virtual keyboard, and Esc and SIGTERM give
// the text console back; under sway on the board's DRM output the first screen is 1:1 and Esc
// ends it; both programs run the ramp (and ostiv23 the grid) in the board's memory and end
// cleanly, with their peak resident memory and time to the first page flip printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/frame_diff.h"
#include "vm.h"

namespace {

using namespace std::chrono_literals;
using kms_vm::Answer;
using kms_vm::Machine;
using runtime::Frame;

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

class Arm64Board : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* image = std::getenv("OSTIV_ARM64_VM_IMAGE");
    ASSERT_NE(image, nullptr) << "OSTIV_ARM64_VM_IMAGE names no machine image";
    vm_ = std::make_unique<Machine>(
        image, std::filesystem::path(OSTIV_ARM64_VM_WORK), "",
        std::vector<std::string>{"virtio-gpu-pci,id=gpu", "virtio-keyboard-pci"}, 900s, 512, "",
        kms_vm::Arch::arm64);
    const Answer arch = vm_->run("uname -m; dpkg --print-architecture; ostiv23 --version");
    ASSERT_EQ(arch.status, 0) << arch.err_text();
    ASSERT_GE(arch.out.size(), 3u);
    ASSERT_EQ(arch.out[0] + " " + arch.out[1], "aarch64 arm64") << "not an arm64 board";
    ASSERT_EQ(arch.out[2].rfind("ostiv23 ", 0), 0u) << arch.out[2];
    console_ = vm_->screen();
  }
  static void TearDownTestSuite() { vm_.reset(); }

  void TearDown() override {
    if (running_) {
      vm_->signal("KILL");
      wait();
    }
  }
  void launch(const std::string& command) {
    vm_->start(command);
    running_ = true;
  }
  Answer wait(std::chrono::seconds timeout = 60s) {
    running_ = false;
    return vm_->wait(timeout);
  }

  // The program's own snapshot after `keys`, made on the board, at `size` or the console's.
  static Frame snapshot(const std::string& program, const std::string& keys,
                        std::string size = "") {
    if (size.empty())
      size = std::to_string(console_.width()) + "x" + std::to_string(console_.height());
    const Answer a = vm_->run(program + " --snapshot /tmp/expected.png --size " + size +
                                  (keys.empty() ? "" : " --keys '" + keys + "'"),
                              120s);
    EXPECT_EQ(a.status, 0) << a.err_text();
    return vm_->fetch_png("/tmp/expected.png");
  }

  // Waits until the screen equals `expected`; "" then, else how the last screen differed.
  static std::string screen_becomes(const Frame& expected, std::chrono::seconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto diff = testing_support::compare_frames(vm_->screen(), expected);
      if (diff.same()) return "";
      if (std::chrono::steady_clock::now() > deadline) return testing_support::describe(diff);
      std::this_thread::sleep_for(500ms);
    }
  }

  // The text console is back as it was and takes keys: a typed letter echoes on it, and a
  // backspace takes it away again.
  static void expect_the_text_console(const std::string& after) {
    EXPECT_EQ(screen_becomes(console_, 20s), "") << after << ": the console's text is not back";
    vm_->key("x");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (testing_support::compare_frames(vm_->screen(), console_).same() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(500ms);
    }
    EXPECT_FALSE(testing_support::compare_frames(vm_->screen(), console_).same())
        << after << ": a typed key did not reach the shell";
    vm_->key("backspace");
    EXPECT_EQ(screen_becomes(console_, 20s), "") << after << ": the typed key stayed";
  }

  bool running_ = false;
  static inline std::unique_ptr<Machine> vm_;
  static inline Frame console_;  // the text console before any program ran
};

TEST_F(Arm64Board, TheConsoleShowsTheSnapshotTakesKeysAndEscGivesItBack) {
  launch("ostiv23");
  ASSERT_EQ(screen_becomes(snapshot("ostiv23", "")), "") << "the first screen\n"
                                                         << vm_->console_log();
  for (const auto& [key, keys] : {std::pair{"right", "Right"}, std::pair{"down", "Right Down"},
                                  std::pair{"w", "Right Down W"}}) {
    vm_->key(key);
    EXPECT_EQ(screen_becomes(snapshot("ostiv23", keys)), "") << "after " << keys;
  }
  vm_->key("esc");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_EQ(end.err_text(), "");
  expect_the_text_console("Esc");
}

TEST_F(Arm64Board, SigtermInTheCompactSweepGivesTheConsoleBack) {
  launch("ostiv");
  ASSERT_EQ(screen_becomes(snapshot("ostiv", "")), "") << "the compact edition's first screen";
  vm_->key("q");
  EXPECT_EQ(screen_becomes(snapshot("ostiv", "Q")), "") << "Q";
  vm_->key("a");
  std::this_thread::sleep_for(3s);
  vm_->signal("TERM");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_EQ(end.err_text(), "");
  expect_the_text_console("SIGTERM in the sweep");
}

// sway on the virtio display through seatd, with the pixman renderer, as a desktop user runs it.
// Its keyboard comes through wlroots' libinput backend beside the DRM one, and libinput takes only
// the devices udev has described: udevd runs for this test. wlroots hands the keyboard's layout
// to clients in shared memory, from the /dev/shm the machine's agent mounts.
TEST_F(Arm64Board, UnderSwayTheFirstScreenIsOneToOneAndEscEnds) {
  const std::string panel =
      "setpriv --reuid=panel --regid=panel --init-groups env HOME=/home/panel "
      "XDG_RUNTIME_DIR=/tmp/panel-run ";
  const std::string client = panel + "WAYLAND_DISPLAY=wayland-1 ";
  const Answer up = vm_->run(
      "/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1 && udevadm trigger --action=add && "
      "udevadm settle -t 60 && mkdir -m 700 /tmp/panel-run && chown panel:panel /tmp/panel-run && "
      "(seatd -g video >/tmp/seatd.log 2>&1 &) && printf 'xwayland disable\\n' >/tmp/sway.config "
      "&& (" +
          panel +
          "LIBSEAT_BACKEND=seatd WLR_BACKENDS=drm,libinput WLR_RENDERER=pixman sway -c "
          "/tmp/sway.config "
          ">/tmp/sway.log 2>&1 &) && for _ in $(seq 300); do [ -S /tmp/panel-run/wayland-1 ] && "
          "exit 0; sleep 0.2; done; cat /tmp/sway.log >&2; exit 1",
      120s);
  ASSERT_EQ(up.status, 0) << "sway did not start: " << up.err_text();
  const auto sway_log = [] { return text_of(vm_->run("tail -n 20 /tmp/sway.log").out); };
  // "0  NAME  WIDTHxHEIGHT ...": the output's mode, the snapshot's size.
  const Answer listing = vm_->run(client + "ostiv23 --list-displays", 120s);
  ASSERT_EQ(listing.status, 0) << listing.err_text() << sway_log();
  ASSERT_EQ(listing.out.size(), 1u) << text_of(listing.out);
  std::istringstream fields(listing.out[0]);
  std::string index, name, mode;
  fields >> index >> name >> mode;

  launch(client + "ostiv23");
  const Frame start = snapshot("ostiv23", "", mode);
  EXPECT_EQ(screen_becomes(start, 120s), "") << "the first screen under sway\n" << sway_log();
  vm_->key("esc");
  const Answer ended = vm_->run(
      "for _ in $(seq 100); do pgrep -x ostiv23 >/dev/null || exit 0; sleep 0.3; done; "
      "pkill -KILL -x ostiv23; exit 1",
      120s);
  EXPECT_EQ(ended.status, 0) << "Esc did not end the program under sway";
  const Answer end = wait();
  vm_->run("pkill -x sway; pkill -x seatd; udevadm control --exit; sleep 2");
  EXPECT_EQ(end.status, 0) << end.err_text() << sway_log();
  EXPECT_EQ(end.err_text(), "");
  EXPECT_EQ(screen_becomes(console_, 30s), "") << "the console did not come back after sway";
}

// In the board's 512 MiB: through --control, the first shown frame's time from the start (as a
// line read from the program's output, timed on the board), the ramp run with step 9 and, for
// ostiv23, the grid; the peak resident memory just before Esc; status 0 and nothing on stderr.
TEST_F(Arm64Board, BothProgramsRunTheRampAndTheGridInTheBoardsMemoryAndEndCleanly) {
  struct Case {
    const char* program;
    const char* commands;   // sent one a line after the first shown frame
    const char* ramp_done;  // what the state says once the ramp has run
  };
  for (const Case c :
       {Case{"ostiv23", "keys 9 A|keys wait:3000|state|keys A|keys P|shown|state", "\"grid\":true"},
        Case{"ostiv", "keys 9 A|keys wait:6000|shown|state", "\"running\":false"}}) {
    SCOPED_TRACE(c.program);
    const std::string p = c.program;
    // The answers, each with the nanoseconds since the start at which the board read it.
    const Answer started = vm_->run(
        "rm -f /tmp/in /tmp/answers /tmp/status; mkfifo /tmp/in; (sleep 600 >/tmp/in & echo $! "
        ">/tmp/keeper) ; "
        "(t0=$(date +%s%N); { " +
        p +
        " --control </tmp/in 2>/tmp/control.err; echo $? >/tmp/status; } | while IFS= read -r "
        "l; do echo \"$(( $(date +%s%N) - t0 )) $l\"; done >/tmp/answers &) ; "
        "echo shown >/tmp/in");
    ASSERT_EQ(started.status, 0) << started.err_text();
    const auto answers = [](int count) {
      const Answer a =
          vm_->run("for _ in $(seq 600); do [ $(wc -l </tmp/answers) -ge " + std::to_string(count) +
                       " ] && break; sleep 0.2; done; cat /tmp/answers",
                   180s);
      return a.out;
    };
    const auto first = answers(1);
    ASSERT_GE(first.size(), 1u) << "no answer to the first shown";
    std::istringstream line(first[0]);
    long long ns = 0;
    std::string ok, shown;
    line >> ns >> ok >> shown;
    ASSERT_EQ(ok, "ok") << first[0];
    ASSERT_EQ(shown.rfind("shown=", 0), 0u) << first[0];
    EXPECT_EQ(screen_becomes(snapshot(p, "")), "") << "the first screen";

    std::string commands = c.commands;
    int sent = 1;
    for (std::size_t at = 0; at != std::string::npos;) {
      const auto bar = commands.find('|', at);
      const std::string command = commands.substr(at, bar == std::string::npos ? bar : bar - at);
      ASSERT_EQ(vm_->run("echo '" + command + "' >/tmp/in").status, 0);
      ++sent;
      at = bar == std::string::npos ? bar : bar + 1;
    }
    const auto all = answers(sent);
    ASSERT_EQ(static_cast<int>(all.size()), sent) << text_of(all);
    for (const auto& a : all) EXPECT_NE(a.find(" ok"), std::string::npos) << a;
    EXPECT_NE(all.back().find(c.ramp_done), std::string::npos) << all.back();
    if (p == "ostiv23") {
      EXPECT_NE(all[3].find("\"running\":true"), std::string::npos) << "the ramp ran: " << all[3];
    }

    const Answer peak = vm_->run("grep VmHWM /proc/$(pgrep -x " + p + ")/status");
    ASSERT_EQ(peak.status, 0) << peak.err_text();
    ASSERT_EQ(vm_->run("echo 'keys Esc' >/tmp/in").status, 0);
    const Answer end = vm_->run(
        "for _ in $(seq 300); do [ -s /tmp/status ] && break; sleep 0.2; done; "
        "cat /tmp/control.err >&2; kill $(cat /tmp/keeper); exit $(cat /tmp/status)",
        90s);
    EXPECT_EQ(end.status, 0) << end.err_text();
    EXPECT_EQ(end.err_text(), "");
    std::cout << p << " on the arm64 board (512 MiB, TCG): first page flip " << ns / 1000000
              << " ms after the start (" << shown << " on its own clock), peak resident "
              << peak.out.at(0) << "\n";
    expect_the_text_console(p + "'s Esc");
  }
}

}  // namespace
