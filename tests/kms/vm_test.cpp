// The programs on a bare Linux console in a QEMU machine whose displays are KMS devices with no
// GPU (bochs-drm with the console, a second bochs display and a virtio-gpu), installed there from
// the Debian package: the screen read back against the program's own snapshot pixel for pixel, keys
// typed on the machine's keyboard, the ramp's timing from its page flips, and the console given
// back as it was after Esc and after SIGTERM; and sway on a KMS device, with the program as its
// client following the output's changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "environment.h"
#include "support/colours.h"
#include "support/frame_diff.h"
#include "support/image_assertion.h"
#include "vm.h"

namespace {

using namespace std::chrono_literals;
using kms_vm::Answer;
using kms_vm::Machine;
using runtime::Frame;
using namespace testing_support::colours;

std::string keys_of(const std::string& key, int times, const std::string& then = "") {
  std::string out;
  for (int i = 0; i < times; ++i) out += (out.empty() ? "" : " ") + key;
  if (!then.empty()) out += (out.empty() ? "" : " ") + then;
  return out;
}

// The "name: value" lines of a frame timing report.
std::map<std::string, std::string> report_of(const Answer& a) {
  std::map<std::string, std::string> out;
  for (const auto& line : a.err) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

// The lines only one of two texts has, as "+line" (in `actual`) and "-line" (in `expected`).
std::string line_differences(const std::string& actual, const std::string& expected) {
  auto lines = [](const std::string& text) {
    std::multiset<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
  };
  const auto a = lines(actual);
  const auto e = lines(expected);
  std::vector<std::string> only_a, only_e;
  std::set_difference(a.begin(), a.end(), e.begin(), e.end(), std::back_inserter(only_a));
  std::set_difference(e.begin(), e.end(), a.begin(), a.end(), std::back_inserter(only_e));
  std::string out;
  for (const auto& l : only_a) out += "+" + l + "\n";
  for (const auto& l : only_e) out += "-" + l + "\n";
  return out.empty() ? "the same lines in another order" : out;
}

class KmsConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* image = std::getenv("OSTIV_KMS_VM_IMAGE");
    ASSERT_NE(image, nullptr) << "OSTIV_KMS_VM_IMAGE names no machine image";
    vm_ = std::make_unique<Machine>(
        image, std::filesystem::path(OSTIV_KMS_VM_WORK), "std",
        std::vector<std::string>{"virtio-gpu-pci,id=virtio", "bochs-display,id=spare"}, 180s);
    console_ = vm_->screen();
    // The kernel sets up a console frame buffer's mode on a device without the console only when
    // the first program that opened it closes it: a listing does that before the state is taken.
    vm_->run("ostiv23 --list-displays");
    state_before_ = kms_state_becomes("");
  }
  static void TearDownTestSuite() { vm_.reset(); }

  // A program a test started and did not see end is ended, so the next test has the display.
  void TearDown() override {
    if (running_) end_program();
  }
  void launch(const std::string& command) {
    vm_->start(command);
    running_ = true;
  }
  Answer wait() {
    running_ = false;
    return vm_->wait();
  }
  // wait(), naming what did not come when the machine does not answer.
  Answer wait_for(const std::string& what) {
    try {
      return wait();
    } catch (const std::exception& e) {
      throw std::runtime_error(what + " never came: " + e.what());
    }
  }
  void end_program() {
    vm_->signal("TERM");
    wait();
  }
  bool running_ = false;

  // Every device's mode setting state as the kernel tells it: CRTCs, planes, frame buffers, modes,
  // less what only tells what the last commit changed.
  static std::string kms_state() {
    const Answer a = vm_->run("cat /sys/kernel/debug/dri/[0-9]/state | grep -v _changed=");
    EXPECT_EQ(a.status, 0) << a.err_text();
    std::string text;
    for (const auto& line : a.out) text += line + "\n";
    return text;
  }

  // Waits until the KMS state is `expected`: the kernel's console restores its own part of it a
  // moment after the program closed the device. "" then, else the lines that differ. With no
  // `expected`, waits until the state holds still and returns it.
  static std::string kms_state_becomes(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
      const std::string state = kms_state();
      if (expected.empty()) {
        // Settled: the same twice, a moment apart.
        std::this_thread::sleep_for(1s);
        if (kms_state() == state) return state;
        continue;
      }
      if (state == expected) return "";
      if (std::chrono::steady_clock::now() > deadline) return line_differences(state, expected);
      std::this_thread::sleep_for(500ms);
    }
  }

  // The program's own snapshot after `keys`, made in the machine, at the console's size or at
  // `size` ("1024x768").
  static Frame snapshot(const std::string& program, const std::string& keys,
                        std::string size = "") {
    if (size.empty())
      size = std::to_string(console_.width()) + "x" + std::to_string(console_.height());
    const Answer a = vm_->run(program + " --snapshot /tmp/expected.png --size " + size +
                              (keys.empty() ? "" : " --keys '" + keys + "'"));
    EXPECT_EQ(a.status, 0) << a.err_text();
    return vm_->fetch_png("/tmp/expected.png");
  }

  // Waits until the screen equals `expected`; on timeout the image assertion's words about the
  // last screen, with its images in the test's output folder (screen-N-actual.png, ..., one N
  // for each wait of the test).
  static testing::AssertionResult screen_becomes(const Frame& expected,
                                                 std::chrono::seconds timeout = 30s,
                                                 const std::string& device = "") {
    static int waits = 0;
    const std::string name =
        "screen-" + std::to_string(++waits) + (device.empty() ? "" : "-") + device;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const Frame last = vm_->screen(device);
      if (testing_support::compare_frames(last, expected).same() ||
          std::chrono::steady_clock::now() > deadline) {
        return testing_support::same_image(last, expected, e2e::output_dir(), name);
      }
      std::this_thread::sleep_for(300ms);
    }
  }

  // Waits until the screen is no longer `shown`; true once it is not.
  static bool screen_leaves(const Frame& shown, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (testing_support::compare_frames(vm_->screen(), shown).same()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(300ms);
    }
    return true;
  }

  // The text console is back and takes keys: a letter typed on the keyboard echoes on it, and a
  // backspace takes it away again.
  static void expect_a_working_text_console(const std::string& after) {
    EXPECT_TRUE(screen_becomes(console_, 10s)) << after << ": the console's text is not back";
    vm_->key("x");
    EXPECT_TRUE(screen_leaves(console_, 10s)) << after << ": a typed key did not reach the shell";
    vm_->key("backspace");
    EXPECT_TRUE(screen_becomes(console_, 10s)) << after << ": the typed key stayed";
  }

  // A command in the background beside the one start() runs: its status and standard error
  // land in /tmp/NAME.status and /tmp/NAME.err.
  static void run_beside(const std::string& name, const std::string& command) {
    const Answer a = vm_->run("(" + command + " </dev/null >/dev/null 2>/tmp/" + name +
                              ".err; echo $? >/tmp/" + name + ".status) &");
    ASSERT_EQ(a.status, 0) << a.err_text();
  }
  static Answer wait_beside(const std::string& name) {
    const Answer a =
        vm_->run("for _ in $(seq 300); do [ -s /tmp/" + name + ".status ] && break; sleep 0.1; " +
                 "done; cat /tmp/" + name + ".err >&2; exit $(cat /tmp/" + name + ".status)");
    return a;
  }

  static void expect_the_deepest_nesting_to_end_cleanly() {
    const Answer made = vm_->run(
        "{ for _ in 1 2 3; do printf keys; for _ in $(seq 1600); do printf ' A'; done; echo; "
        "done; echo 'keys Esc'; } >/tmp/deep.keys");
    ASSERT_EQ(made.status, 0) << made.err_text();
    const Answer deep = vm_->run("ostiv --control </tmp/deep.keys", 300s);
    EXPECT_EQ(deep.status, 0) << deep.err_text();
    EXPECT_EQ(deep.err_text(), "");
    EXPECT_EQ(std::count(deep.out.begin(), deep.out.end(), "ok"), 4) << deep.out.size();
  }

  // The keys that take the crosshair from (0, 0) to (x, y) in steps of 9, then 1, between
  // `before` and `after`, for a snapshot of a crosshair put there another way.
  static std::string keys_to(int x, int y, const std::string& before = "",
                             const std::string& after = "") {
    std::string keys = before.empty() ? "9" : before + " 9";
    keys += " " + keys_of("Right", x / 9, keys_of("Down", y / 9, "1"));
    if (x % 9 > 0) keys += " " + keys_of("Right", x % 9);
    if (y % 9 > 0) keys += " " + keys_of("Down", y % 9);
    return after.empty() ? keys : keys + " " + after;
  }

  // A touchscreen made in the machine through uinput (ostiv-touch-device), "multi" or "single",
  // with both axes from 0 to 999, before a program that is to read it starts.
  static void make_touchscreen(const std::string& kind) {
    const Answer a = vm_->run(
        "modprobe uinput && rm -f /tmp/touch.fifo /tmp/touch.fifo.ack && "
        "(/usr/local/bin/ostiv-touch-device " +
        kind +
        " 999 /tmp/touch.fifo </dev/null >/tmp/touch.log 2>&1 &) && for _ in $(seq 100); do "
        "grep -qx 'ostiv test touchscreen' /sys/class/input/event*/device/name 2>/dev/null && "
        "exit 0; sleep 0.1; done; cat /tmp/touch.log >&2; exit 1");
    ASSERT_EQ(a.status, 0) << "no touchscreen: " << a.err_text();
  }
  // Frames of the touchscreen's events, one a line (see touch_device.cpp), back once they have
  // reached its readers.
  static void touch(const std::vector<std::string>& frames) {
    std::string lines;
    for (const auto& f : frames) lines += " '" + f + "'";
    const Answer a =
        vm_->run("printf '%s\\n'" + lines + " >/tmp/touch.fifo && cat /tmp/touch.fifo.ack");
    ASSERT_EQ(a.status, 0) << a.err_text();
  }
  static void remove_touchscreen() { vm_->run("echo quit >/tmp/touch.fifo"); }
  // The touchscreen made, then the program started, K pressed and W, whose green screen shows K
  // has been taken.
  void start_with_touchscreen(const std::string& kind) {
    make_touchscreen(kind);
    launch("ostiv23");
    ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "")));
    vm_->key("k");
    vm_->key("w");
    ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "W")));
  }
  void end_with_touchscreen() {
    vm_->key("esc");
    EXPECT_EQ(wait().status, 0);
    remove_touchscreen();
  }

  // seatd gives sway the device; the user runs sway and the program as a desktop user would.
  static inline const std::string panel_ =
      "setpriv --reuid=panel --regid=panel --init-groups env HOME=/home/panel "
      "XDG_RUNTIME_DIR=/tmp/panel-run ";
  static inline const std::string client_ =
      panel_ + "WAYLAND_DISPLAY=wayland-1 SWAYSOCK=/tmp/panel-run/ipc ";

  // Starts sway on the virtio display with `backends` (WLR_BACKENDS) and gives its one output's
  // name as the program lists it.
  static void start_sway(const std::string& backends, std::string& name) {
    const Answer up = vm_->run(
        "rm -rf /tmp/panel-run && mkdir -m 700 /tmp/panel-run && "
        "chown panel:panel /tmp/panel-run && (seatd -g video >/tmp/seatd.log 2>&1 &) && "
        "card=$(for c in /sys/class/drm/card[0-9]; do "
        "readlink $c/device/driver | grep -q virtio && echo /dev/dri/${c##*/}; done) && "
        "printf 'xwayland disable\\n' >/tmp/sway.config && (" +
            panel_ + "SWAYSOCK=/tmp/panel-run/ipc LIBSEAT_BACKEND=seatd WLR_BACKENDS=" + backends +
            " WLR_DRM_DEVICES=$card WLR_RENDERER=pixman sway -c /tmp/sway.config "
            ">/tmp/sway.log 2>&1 &) && for _ in $(seq 150); do [ -S /tmp/panel-run/wayland-1 ] "
            "&& [ -S /tmp/panel-run/ipc ] && exit 0; sleep 0.2; done; cat /tmp/sway.log >&2; "
            "exit 1",
        90s);
    ASSERT_EQ(up.status, 0) << "sway did not start: " << up.err_text();
    // The one output as the program lists it under sway: "0  NAME  ...".
    const Answer listing = vm_->run(client_ + "ostiv23 --list-displays");
    ASSERT_EQ(listing.status, 0) << listing.err_text() << sway_log();
    ASSERT_EQ(listing.out.size(), 1u) << "one output under sway";
    std::istringstream fields(listing.out[0]);
    std::string index;
    fields >> index >> name;
  }
  static std::string sway_log() {
    std::string text;
    for (const auto& line : vm_->run("tail -n 20 /tmp/sway.log").out) text += line + "\n";
    return text;
  }
  static void stop_sway() { vm_->run("pkill -x sway; pkill -x seatd"); }

  static inline std::unique_ptr<Machine> vm_;
  static inline Frame console_;             // the text console before any program ran
  static inline std::string state_before_;  // every device's KMS state before any program ran
};

TEST_F(KmsConsole, ListsTheConnectorsAndRefusesAMissingOne) {
  const Answer list = vm_->run("ostiv23 --list-displays");
  EXPECT_EQ(list.status, 0) << list.err_text();
  ASSERT_EQ(list.out.size(), 3u) << "three connectors, three lines";
  const std::string mode =
      std::to_string(console_.width()) + "x" + std::to_string(console_.height());
  EXPECT_EQ(list.out[0].rfind("0  Virtual-1  " + mode + "  ", 0), 0u) << list.out[0];
  EXPECT_NE(list.out[0].find(" Hz"), std::string::npos) << list.out[0];
  EXPECT_EQ(list.out[1].rfind("1  card1:Virtual-", 0), 0u) << list.out[1];
  EXPECT_EQ(list.out[2].rfind("2  card2:Virtual-", 0), 0u) << list.out[2];

  const Answer missing = vm_->run("ostiv23 --display 3");
  EXPECT_EQ(missing.status, 2) << missing.err_text();
  EXPECT_NE(missing.err_text().find("--display 3"), std::string::npos) << missing.err_text();
}

// virtio-gpu (the third card: the machine loads the bochs driver first), chosen by --display 2,
// while the console's display stays as it is.
TEST_F(KmsConsole, DisplayTwoIsTheVirtioDeviceAndEscGivesItBack) {
  const Frame start = snapshot("ostiv23", "");
  launch("ostiv23 --display 2");
  ASSERT_TRUE(screen_becomes(start, 30s, "virtio")) << "the virtio display's first screen";
  EXPECT_TRUE(screen_becomes(console_, 1s)) << "the console's display changed";
  vm_->key("w");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", "W"), 30s, "virtio")) << "W did not turn it green";
  vm_->key("esc");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_EQ(kms_state_becomes(state_before_), "") << "the display was not given back as it was";
  EXPECT_TRUE(screen_becomes(console_, 1s));
}

TEST_F(KmsConsole, ShowsTheSnapshotTakesHeldKeysAndEscGivesTheConsoleBack) {
  const Frame start = snapshot("ostiv23", "");
  launch("ostiv23");
  ASSERT_TRUE(screen_becomes(start)) << "the first screen is not the snapshot\n"
                                     << vm_->console_log();

  // A held arrow repeats: the vertical line moves one step for each press and each repeat the
  // kernel gives, which a reader of the same keyboard device beside the program counts.
  // sendkey returns at once and lets go of the key after the hold.
  const Answer recording = vm_->run(
      "for d in /sys/class/input/event*; do grep -qx 'AT Translated Set 2 keyboard' "
      "$d/device/name && k=/dev/input/${d##*/}; done; cat $k >/tmp/kbd.ev & echo $! >/tmp/kbd.pid");
  ASSERT_EQ(recording.status, 0) << recording.err_text();
  vm_->key("right", 1500);
  // struct input_event on x86-64 in 16-bit words: the time (8), type, code, value (2). Read once
  // the reader has the arrow's release, however long a busy host made the guest take.
  const Answer released = vm_->run(
      "for i in $(seq 300); do od -An -v -t u2 -w24 /tmp/kbd.ev | "
      "awk '$9 == 1 && $10 == 106 && $11 == 0 && $12 == 0 {f = 1} END {exit !f}' && exit 0; "
      "sleep 0.2; done; exit 1");
  ASSERT_EQ(released.status, 0) << "the held arrow's release never reached the keyboard device";
  const Answer counted = vm_->run(
      "kill $(cat /tmp/kbd.pid); od -An -v -t u2 -w24 /tmp/kbd.ev | "
      "awk '$9 == 1 && $10 == 106 && $12 == 0 && ($11 == 1 || $11 == 2) {n++} END {print n+0}'");
  ASSERT_EQ(counted.status, 0) << counted.err_text();
  ASSERT_EQ(counted.out.size(), 1u);
  const int steps = std::stoi(counted.out[0]);
  ASSERT_GE(steps, 3) << "the kernel did not repeat the held arrow";
  // The program may still be taking the last of them: its screen is waited for first.
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_of("Right", steps))));
  const Frame held = vm_->screen();
  int column = -1;
  for (int x = 0; x < held.width(); ++x) {
    if (held.at(x, held.height() / 2) == kRed) column = x;
  }
  EXPECT_EQ(column, steps) << "the line did not move once for each press and repeat";
  const int column_after = steps;

  vm_->key("q");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_of("Right", column_after, "Q"))))
      << "Q did not turn the screen red";

  vm_->key("esc");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_EQ(end.err_text(), "");
  // Its mode and its text back, and none of the typed keys on it.
  EXPECT_TRUE(screen_becomes(console_, 10s)) << "the console did not come back as it was";
  EXPECT_EQ(kms_state_becomes(state_before_), "") << "the CRTC was not given back as it was";
}

TEST_F(KmsConsole, RampFollowsThePageFlipsAndSigtermGivesTheConsoleBack) {
  launch("ostiv23 --frame-stats");
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "")));
  vm_->key("a");
  // Counted in frames the display showed, not in time: the red has gone up one level a frame,
  // past 120 (or the ramp is on to green), whatever a busy host did to the guest's pace.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  runtime::Color centre = kBlack;
  while (std::chrono::steady_clock::now() < deadline) {
    const Frame running = vm_->screen();
    centre = running.at(running.width() / 2, running.height() / 2);
    if (runtime::red_of(centre) > 120 || runtime::green_of(centre) > 0) break;
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(runtime::red_of(centre) > 120 || runtime::green_of(centre) > 0)
      << "the ramp does not run: the middle shows " << testing_support::describe_color(centre);
  vm_->signal("TERM");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_TRUE(screen_becomes(console_, 10s)) << "the console did not come back as it was";
  EXPECT_EQ(kms_state_becomes(state_before_), "") << "the CRTC was not given back as it was";

  auto report = report_of(end);
  ASSERT_TRUE(report.count("refresh rate")) << end.err_text();
  const double hz = std::stod(report["refresh rate"]);
  EXPECT_NE(report["refresh rate"].find("(display)"), std::string::npos) << end.err_text();
  const double period_ms = 1000.0 / hz;
  EXPECT_EQ(report["frames not shown"], "0") << end.err_text();
  EXPECT_GE(std::stol(report["animation frames timed"]), 100) << end.err_text();
  // Never two steps within one refresh, by the flips' own times.
  EXPECT_GE(std::stod(report["frame interval min"]), period_ms / 2) << end.err_text();
  EXPECT_GE(std::stod(report["frame interval median"]), period_ms * 0.95) << end.err_text();
  EXPECT_EQ(report["steps never shown"], "0") << end.err_text();
  std::cout << end.err_text();
}

TEST_F(KmsConsole, WithoutPermissionOrWithTheDisplayTakenOneLineAndStatusOne) {
  const Answer outsider =
      vm_->run("setpriv --reuid=visitor --regid=visitor --clear-groups ostiv23");
  EXPECT_EQ(outsider.status, 1) << outsider.err_text();
  ASSERT_EQ(outsider.err.size(), 1u) << outsider.err_text();
  EXPECT_NE(outsider.err[0].find("video group"), std::string::npos) << outsider.err[0];

  const Frame start = snapshot("ostiv", "");
  launch("ostiv");
  ASSERT_TRUE(screen_becomes(start)) << "the compact edition's first screen";
  const Answer second = vm_->run("ostiv23");
  EXPECT_EQ(second.status, 1) << second.err_text();
  ASSERT_EQ(second.err.size(), 1u) << second.err_text();
  EXPECT_NE(second.err[0].find("another program is showing"), std::string::npos) << second.err[0];
  EXPECT_TRUE(screen_becomes(start, 5s)) << "the refused program changed the screen";

  vm_->signal("INT");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_TRUE(screen_becomes(console_, 10s)) << "SIGINT did not give the console back";
}

// K: the crosshair follows the machine's PS/2 mouse, from the middle of the screen.
TEST_F(KmsConsole, TheMouseMovesTheCrosshairAfterKAndSighupEnds) {
  launch("ostiv23");
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "")));
  vm_->key("k");
  std::this_thread::sleep_for(1s);
  vm_->mouse_move(100, 50);
  const int x = console_.width() / 2 + 100;
  const int y = console_.height() / 2 + 50;
  const auto red = kRed;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  Frame screen = vm_->screen();
  while (!(screen.at(x, 300) == red && screen.at(300, y) == red) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(300ms);
    screen = vm_->screen();
  }
  EXPECT_EQ(screen.at(x, 300), red) << "no vertical line at x " << x;
  EXPECT_EQ(screen.at(300, y), red) << "no horizontal line at y " << y;
  EXPECT_NE(screen.at(0, 300), red) << "the vertical line is still at x 0";

  vm_->signal("HUP");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_TRUE(screen_becomes(console_, 10s)) << "SIGHUP did not give the console back";
}

// A touchscreen moves the crosshair after K as the mouse does, to the pixel a finger falls in:
// the floor of its place on the screen (313 of 0 to 999 over 1024 columns is 320.512, column 320,
// and 660 over 768 rows is 506.88, row 506), where the nearest pixel would be the next one. A
// single-touch screen is an absolute pointer; of a multi-touch screen's fingers only the first
// moves it, and when it lifts no other takes over. A key after the touches, whose screen is
// awaited, shows the touches before it have been taken.
TEST_F(KmsConsole, AFingerMovesTheCrosshairAfterKToThePixelUnderIt) {
  const int w = console_.width();
  const int h = console_.height();
  const auto px = [](int value, int size) { return value * size / 1000; };

  ASSERT_NO_FATAL_FAILURE(start_with_touchscreen("single"));
  touch({"x 313 y 660 touch 1"});
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(313, w), px(660, h), "W"))))
      << "single-touch: the first touch";
  // Lifted and touched again on the same column: the kernel sends no ABS_X that did not change.
  touch({"touch 0", "y 100 touch 1"});
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(313, w), px(100, h), "W"))))
      << "single-touch: a touch on the same column";
  end_with_touchscreen();

  ASSERT_NO_FATAL_FAILURE(start_with_touchscreen("multi"));
  touch({"slot 0 id 1 x 313 y 660 touch 1"});
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(313, w), px(660, h), "W"))))
      << "multi-touch: the first finger";
  // A second finger touches and moves: nothing moves.
  touch({"slot 1 id 2 x 100 y 100", "x 150"});
  vm_->key("q");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(313, w), px(660, h), "W", "Q"))))
      << "multi-touch: the second finger moved the crosshair";
  // The first moves on, along its row.
  touch({"slot 0 x 400"});
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(400, w), px(660, h), "W", "Q"))))
      << "multi-touch: the first finger's move";
  // The first lifts; the second, still down, moves: nothing moves.
  touch({"slot 0 id -1", "slot 1 x 200 y 200"});
  vm_->key("e");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(400, w), px(660, h), "W", "Q E"))))
      << "multi-touch: the second finger took over";
  // All off, then a touch on the second finger's slot where it lifted: the kernel sends no
  // position for it.
  touch({"slot 1 id -1 touch 0", "slot 1 id 3 x 200 y 200 touch 1"});
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", keys_to(px(200, w), px(200, h), "W", "Q E"))))
      << "multi-touch: a new first finger";
  end_with_touchscreen();
}

// The console's layout from /etc/default/keyboard: on a German keyboard the key a US keyboard
// has Z on carries Y, which turns the screen cyan.
TEST_F(KmsConsole, LettersFollowTheConsolesLayout) {
  ASSERT_EQ(vm_->run("printf 'XKBMODEL=pc105\\nXKBLAYOUT=de\\n' >/etc/default/keyboard").status, 0);
  launch("ostiv23");
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "")));
  vm_->key("z");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", "Y"))) << "the key did not give Y";
  vm_->key("esc");
  EXPECT_EQ(wait().status, 0);

  // A layout xkbcommon does not know: the program's one line, none of the library's own.
  ASSERT_EQ(vm_->run("printf 'XKBLAYOUT=no-such-layout\\n' >/etc/default/keyboard").status, 0);
  launch("ostiv23");
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "")));
  vm_->key("esc");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_EQ(end.err_text(),
            "ostiv23: warning: the console's keyboard layout \"no-such-layout\" is unknown to "
            "xkbcommon: keys follow its default layout\n");
  vm_->run("rm /etc/default/keyboard");
}

// Signals other than the three that end the program through its loop, and SIGKILL, which
// nothing can catch, in the middle of the ramp: the console comes back at once where the signal
// can be caught, and after SIGKILL a new start and Esc give it back; either way it shows its
// text and takes keys again.
TEST_F(KmsConsole, AfterAnyEndingSignalOrSigkillTheConsoleComesBack) {
  const Frame start = snapshot("ostiv23", "");
  struct Case {
    const char* signal;
    int status;  // the shell's: 128 and the signal's number
  };
  for (const Case c : {Case{"QUIT", 131}, Case{"USR1", 138}, Case{"KILL", 137}}) {
    SCOPED_TRACE(c.signal);
    // The agent's shell starts it in the background, which ignores SIGQUIT, as a shell without
    // job control does; typed on a console it has every signal's default.
    launch("env --default-signal ostiv23");
    ASSERT_TRUE(screen_becomes(start));
    vm_->key("a");
    // The ramp under way, as the display shows it: on a busy host the guest may take a while
    // to start it, and a signal before then would leave the first screen standing, which the
    // next start's first screen could not be told from.
    ASSERT_TRUE(screen_leaves(start, 30s)) << "the ramp did not start";
    vm_->signal(c.signal);
    const Answer killed = wait_for("the end on the signal");
    EXPECT_EQ(killed.status, c.status) << killed.err_text();
    // The handler interrupts the program thread: nothing draws on after the display went back.
    EXPECT_EQ(killed.err_text(), "");
    if (std::string(c.signal) != "KILL") {
      expect_a_working_text_console(std::string("SIG") + c.signal);
    }
    launch("ostiv23");
    ASSERT_TRUE(screen_becomes(start)) << "the next start";
    // The next start takes keys: W turns it green, then Esc ends it.
    vm_->key("w");
    ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "W"))) << "the next start did not take W";
    vm_->key("esc");
    EXPECT_EQ(wait_for("the next start's end on Esc").status, 0);
    expect_a_working_text_console(std::string("a start and Esc after SIG") + c.signal);
    EXPECT_EQ(kms_state_becomes(state_before_), "") << "the display was not given back as it was";
  }
}

// Two programs on two cards, one keyboard: both take its keys, none reaches the shell while
// either runs, and the last to end gives the console back.
TEST_F(KmsConsole, TwoProgramsOnTwoCardsBothTakeTheKeysAndTheLastGivesTheConsoleBack) {
  const Frame start = snapshot("ostiv23", "");
  launch("ostiv23");
  ASSERT_TRUE(screen_becomes(start));
  run_beside("second", "ostiv23 --display 2");
  ASSERT_TRUE(screen_becomes(start, 30s, "virtio")) << "the second program's first screen";
  vm_->key("w");
  const Frame green = snapshot("ostiv23", "W");
  EXPECT_TRUE(screen_becomes(green)) << "the first program did not take W";
  EXPECT_TRUE(screen_becomes(green, 30s, "virtio")) << "the second program did not take W";

  end_program();  // the first ends; the second still runs
  EXPECT_TRUE(screen_becomes(console_, 10s)) << "the first display was not given back";
  vm_->key("q");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", "W Q"), 30s, "virtio"))
      << "the second program lost the keys when the first ended";
  vm_->key("esc");
  const Answer second = wait_beside("second");
  EXPECT_EQ(second.status, 0) << second.err_text();
  EXPECT_EQ(second.err_text(), "");
  // No Q, no Esc on the console: they never reached the shell.
  expect_a_working_text_console("the last program's end");
  EXPECT_EQ(kms_state_becomes(state_before_), "")
      << "the displays were not given back as they were";
}

// A user in the video group but not the input group reads no keyboard device: the console's
// keyboard stays on and the program reads its keys from the console's terminal, which the user
// logged in on it owns.
TEST_F(KmsConsole, WithoutTheInputGroupKeysComeThroughTheTerminalAndEscEnds) {
  ASSERT_EQ(vm_->run("chown panel /dev/tty1").status, 0);
  // The terminal a user logged in there owns; the right to set its modes, which a login gives
  // through the controlling terminal, as a capability, so that no session ends with the program
  // and hangs the console's terminal up.
  launch(
      "setpriv --reuid=panel --regid=panel --groups=video --inh-caps=+sys_tty_config "
      "--ambient-caps=+sys_tty_config ostiv23 </dev/tty1");
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "")));
  vm_->key("w");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", "W"))) << "W did not come through";
  vm_->key("esc");
  const Answer end = wait();
  vm_->run("chown root /dev/tty1");
  EXPECT_EQ(end.status, 0) << end.err_text();
  ASSERT_EQ(end.err.size(), 1u) << end.err_text();
  EXPECT_EQ(end.err[0].rfind("ostiv23: warning: no keyboard device to read (", 0), 0u)
      << end.err[0];
  EXPECT_NE(end.err[0].find("Esc ends the program"), std::string::npos) << end.err[0];
  expect_a_working_text_console("the end of a program without the input group");
}

// Thousands of A at once nest the compact edition's sweep as deep as the program allows; Esc
// behind them ends it cleanly, in the machine's memory.
TEST_F(KmsConsole, TheDeepestNestingEndsCleanly) { expect_the_deepest_nesting_to_end_cleanly(); }

// A frame as an output turned by wl_output's transform 90 scans it out: the picture turned a
// quarter clockwise, so that a panel mounted a quarter counter-clockwise shows it upright.
Frame turned_clockwise(const Frame& picture) {
  Frame out(picture.height(), picture.width());
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) out.row(y)[x] = picture.row(picture.height() - 1 - x)[y];
  }
  return out;
}

// Under sway on the virtio display, a compositor that sets real modes: the Wayland window
// covers the output again after each change of its mode, smaller and larger, and of its
// rotation, with one line each; the output switched off ends the test with status 1. sway's
// headless outputs cannot be switched off, which is why this runs here.
TEST_F(KmsConsole, UnderSwayTheWindowFollowsModesAndRotationAndEndsWhenTheOutputIsOff) {
  std::string name;
  ASSERT_NO_FATAL_FAILURE(start_sway("drm", name));
  const auto output = [&](const std::string& what) {
    const Answer a = vm_->run(client_ + "swaymsg output " + name + " " + what);
    EXPECT_EQ(a.status, 0) << what << ": " << a.err_text();
  };

  output("mode 1280x800");
  launch(client_ + "ostiv23");
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", "", "1280x800"), 60s, "virtio"))
      << "the first screen under sway\n"
      << sway_log();
  output("mode 1024x768@60Hz");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", "", "1024x768"), 30s, "virtio"))
      << "after a smaller mode\n"
      << sway_log();
  output("mode 1920x1080@60Hz");
  EXPECT_TRUE(screen_becomes(snapshot("ostiv23", "", "1920x1080"), 30s, "virtio"))
      << "after a larger mode";
  output("transform 90");
  EXPECT_TRUE(screen_becomes(turned_clockwise(snapshot("ostiv23", "", "1080x1920")), 30s, "virtio"))
      << "after a rotation";
  output("disable");
  const Answer end = wait();
  const std::string log = sway_log();
  stop_sway();
  EXPECT_EQ(end.status, 1) << end.err_text() << log;
  const std::string line = "ostiv23: display 0 (" + name + ") ";
  EXPECT_EQ(end.err_text(),
            line + "is now 1024x768 at 60 Hz\n" + line + "is now 1920x1080 at 60 Hz\n" + line +
                "is now 1080x1920 at 60 Hz\n" + line + "went away; the test ends\n");
}

// Under sway with its input from libinput, as on a desktop (udev telling libinput what each
// device is), the machine's touchscreen reaches the program as wl_touch: after K a finger puts
// the crosshair on the device pixel under it at output scales 1, 1.5 and 2 and on the output
// turned a quarter, the floor of its place (313 of 0 to 999 across 1920 columns is 600.96,
// column 600). Each output change is followed by a colour key whose screen is awaited, so that
// the touch after it comes once the program has the output as it is now.
TEST_F(KmsConsole, UnderSwayAFingerMovesTheCrosshairAtEveryScaleAndRotation) {
  // A board with a touchscreen and no mouse: sway moves its pointer over the window anew when
  // the scale changes, and in K mode the crosshair would follow it.
  const Answer udev = vm_->run(
      "rmmod psmouse && /lib/systemd/systemd-udevd --daemon && udevadm trigger --action=add "
      "--subsystem-match=input && udevadm settle");
  ASSERT_EQ(udev.status, 0) << udev.err_text();
  make_touchscreen("multi");
  vm_->run("udevadm settle");
  std::string name;
  ASSERT_NO_FATAL_FAILURE(start_sway("drm,libinput", name));
  const auto output = [&](const std::string& what) {
    const Answer a = vm_->run(client_ + "swaymsg output " + name + " " + what);
    EXPECT_EQ(a.status, 0) << what << ": " << a.err_text();
  };
  output("mode 1920x1080@60Hz");
  launch(client_ + "ostiv23");
  if (const testing::AssertionResult first =
          screen_becomes(snapshot("ostiv23", "", "1920x1080"), 60s, "virtio");
      !first) {
    vm_->signal("TERM");
    FAIL() << "the first screen: " << first.message() << "\n" << wait().err_text() << sway_log();
  }
  vm_->key("k");
  vm_->key("w");
  std::string colours = "W";
  ASSERT_TRUE(screen_becomes(snapshot("ostiv23", colours, "1920x1080"), 30s, "virtio"))
      << "the keys do not reach the program under sway\n"
      << sway_log();

  struct Case {
    const char* output;
    const char* colour;  // the key after the change
    int x, y;            // of 0 to 999
    bool turned;
  };
  const Case cases[] = {
      {"scale 1", "q", 313, 660, false},
      {"scale 1.5", "e", 421, 207, false},
      {"scale 2", "r", 587, 771, false},
      {"scale 1 transform 90", "t", 151, 333, true},
  };
  int id = 1;
  int at_x = 0;
  int at_y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string size = c.turned ? "1080x1920" : "1920x1080";
    const int w = c.turned ? 1080 : 1920;
    const int h = c.turned ? 1920 : 1080;
    const auto scanout = [&](const std::string& keys) {
      const Frame f = snapshot("ostiv23", keys, size);
      return c.turned ? turned_clockwise(f) : f;
    };
    output(c.output);
    vm_->key(c.colour);
    colours += std::string(" ") + static_cast<char>(std::toupper(c.colour[0]));
    ASSERT_TRUE(screen_becomes(scanout(keys_to(at_x, at_y, colours)), 30s, "virtio"))
        << "after the output's change" << sway_log();
    touch({"slot 0 id " + std::to_string(id++) + " x " + std::to_string(c.x) + " y " +
               std::to_string(c.y) + " touch 1",
           "slot 0 id -1 touch 0"});
    at_x = c.x * w / 1000;
    at_y = c.y * h / 1000;
    EXPECT_TRUE(screen_becomes(scanout(keys_to(at_x, at_y, colours)), 30s, "virtio"))
        << "the touch at " << c.x << ", " << c.y << sway_log();
  }
  vm_->key("esc");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  stop_sway();
  remove_touchscreen();
  vm_->run("udevadm control --exit; modprobe psmouse");
}

// Last: the machine has one display less afterwards.
TEST_F(KmsConsole, AConnectorUnpluggedWhileShownEndsWithOneLineNamingIt) {
  const Frame start = snapshot("ostiv23", "");
  launch("ostiv23 --display 1");
  ASSERT_TRUE(screen_becomes(start, 30s, "spare")) << "display 1's first screen";
  vm_->remove_device("spare");
  const Answer end = wait();
  EXPECT_EQ(end.status, 1) << end.err_text();
  ASSERT_EQ(end.err.size(), 1u) << end.err_text();
  // As every backend tells a lost display.
  EXPECT_EQ(end.err[0].rfind("ostiv23: display 1 (card1:Virtual-", 0), 0u) << end.err[0];
  EXPECT_NE(end.err[0].find(") went away; the test ends"), std::string::npos) << end.err[0];
  EXPECT_TRUE(screen_becomes(console_, 10s)) << "the console did not come back as it was";
}

// A small board: 512 MiB, the console on virtio-gpu (the boot VGA device) while a bochs card is
// enumerated before it, and the console blanking after 5 s of no typing.
class SmallMachine : public KmsConsole {
 protected:
  static void SetUpTestSuite() {
    const char* image = std::getenv("OSTIV_KMS_VM_IMAGE");
    ASSERT_NE(image, nullptr) << "OSTIV_KMS_VM_IMAGE names no machine image";
    vm_ = std::make_unique<Machine>(image, std::filesystem::path(OSTIV_KMS_VM_WORK) / "small",
                                    "virtio", std::vector<std::string>{"VGA,id=bochs"}, 300s, 512,
                                    "consoleblank=5");
    console_ = vm_->screen();
  }
  static void TearDownTestSuite() { vm_.reset(); }
};

TEST_F(SmallMachine, DisplayZeroIsTheConsolesCard) {
  const Answer cards = vm_->run(
      "for c in /sys/class/drm/card[0-9]; do echo ${c##*/} $(readlink $c/device/driver | "
      "sed 's|.*/||') $(cat $c/device/boot_vga 2>/dev/null || cat $c/device/../boot_vga); done");
  std::string text;
  for (const auto& line : cards.out) text += line + "\n";
  ASSERT_EQ(text, "card0 bochs-drm 0\ncard1 virtio-pci 1\n") << "not the machine this tests";
  const Answer list = vm_->run("ostiv23 --list-displays");
  ASSERT_EQ(list.status, 0) << list.err_text();
  ASSERT_EQ(list.out.size(), 2u);
  // The kernel numbers the Virtual connectors of all cards together, in the order they came up.
  EXPECT_EQ(list.out[0].rfind("0  Virtual-", 0), 0u) << list.out[0];
  EXPECT_EQ(list.out[1].rfind("1  card0:Virtual-", 0), 0u) << list.out[1];
}

// The console's blanking never touches the program's picture: a plain start shows on the
// console's card for 20 s, five past the blanking four times over.
TEST_F(SmallMachine, APlainStartShowsOnTheConsolesCardAndBlankingNeverTouchesIt) {
  const Frame bochs = vm_->screen("bochs");
  const Frame start = snapshot("ostiv23", "");
  launch("ostiv23");
  ASSERT_TRUE(screen_becomes(start, 60s)) << "the console's card's first screen";
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_TRUE(screen_becomes(bochs, 1s, "bochs")) << "the other card changed";
  for (const auto at : {7s, 14s, 20s}) {
    std::this_thread::sleep_until(shown + at);
    EXPECT_TRUE(screen_becomes(start, 1s)) << at.count() << " s after the first screen";
  }
  vm_->key("esc");
  const Answer end = wait();
  EXPECT_EQ(end.status, 0) << end.err_text();
  EXPECT_EQ(end.err_text(), "");
}

TEST_F(SmallMachine, TheDeepestNestingEndsCleanly) { expect_the_deepest_nesting_to_end_cleanly(); }

}  // namespace
