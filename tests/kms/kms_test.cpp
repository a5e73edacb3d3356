// The KMS backend's rules that need no machine: keys through real xkbcommon keymaps of the
// layouts a console names, and the choice of a connector's mode.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <drm.h>
#include <linux/kd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/keys.h"
#include "runtime/platform/kms/console.h"
#include "runtime/platform/kms/device.h"
#include "runtime/platform/kms/flip_wait.h"
#include "runtime/platform/kms/input.h"
#include "runtime/platform/kms/keys.h"
#include "runtime/platform/kms/swap_damage.h"
#include "support/scratch_dir.h"

namespace {

using runtime::Event;
namespace vk = runtime::vk;

// Checks key translation, the console's keyboard file and the choice of a mode by calling the
// backend's functions directly, with evdev codes, a scratch file and hand-built mode records in
// place of devices. KeyCase is one row of the layout table: a position pressed under a layout, and
// the key code that must come out.
struct KeyCase {
  const char* layout;
  int code;  // evdev key position
  int expected;
};

// Letters follow the layout; digits of the main row stay digits whatever it puts there; the
// keypad's digits stay apart; punctuation on a letter position sends its OEM code.
TEST(KmsKeys, LayoutsDecideLettersAndPositionsDecideTheRest) {
  const KeyCase cases[] = {
      {"us", KEY_Q, vk::letter('Q')},
      {"us", KEY_Z, vk::letter('Z')},
      {"de", KEY_Y, vk::letter('Z')},
      {"de", KEY_Z, vk::letter('Y')},
      {"fr", KEY_Q, vk::letter('A')},
      {"fr", KEY_A, vk::letter('Q')},
      {"fr", KEY_SEMICOLON, vk::letter('M')},
      {"fr", KEY_M, vk::OemComma},
      {"fr", KEY_1, vk::digit(1)},
      {"fr", KEY_9, vk::digit(9)},
      {"us", KEY_KP1, vk::numpad(1)},
      {"us", KEY_ESC, vk::Escape},
      {"us", KEY_F5, vk::F5},
      {"us", KEY_F11, vk::function(11)},
      {"ru", KEY_Q, vk::letter('Q')},
      {"us", KEY_RIGHT, vk::Right},
  };
  for (const KeyCase& c : cases) {
    // A new keymap for each row, so neither the layout nor a held key carries over to the next.
    runtime::kms::Keymap keymap({"", c.layout, "", ""}, nullptr);
    Event e;
    // The second argument is evdev's value: 1 for a press, 2 for a repeat, 0 for a release.
    ASSERT_TRUE(keymap.key(c.code, 1, e)) << c.layout << " key " << c.code;
    EXPECT_EQ(e.key, c.expected) << c.layout << " key " << c.code;
    keymap.key(c.code, 0, e);
  }
}

// One keymap and one event serve the whole sequence, so each step depends on what the earlier ones
// left held down.
TEST(KmsKeys, ShiftAndCtrlComeWithTheKeyAndModifiersDoNotRepeat) {
  runtime::kms::Keymap keymap({"", "us", "", ""}, nullptr);
  Event e;
  EXPECT_TRUE(keymap.key(KEY_LEFTSHIFT, 1, e));
  EXPECT_FALSE(keymap.key(KEY_LEFTSHIFT, 2, e)) << "a held Shift repeated";
  ASSERT_TRUE(keymap.key(KEY_Q, 1, e));
  EXPECT_EQ(e.key, vk::letter('Q')) << "Shift changed the code";
  EXPECT_TRUE(e.shift);
  EXPECT_FALSE(e.ctrl);
  ASSERT_TRUE(keymap.key(KEY_Q, 2, e)) << "a held Q did not repeat";
  EXPECT_FALSE(keymap.key(KEY_Q, 0, e)) << "a release became a key press";
  keymap.key(KEY_LEFTSHIFT, 0, e);
  ASSERT_TRUE(keymap.key(KEY_W, 1, e));
  EXPECT_FALSE(e.shift) << "Shift stayed down after its release";
}

// The sample mixes a comment, both kinds of quotes, an indented line, an empty value and a
// variable that has nothing to do with the layout. A missing file must give an empty layout.
TEST(KmsKeys, TheConsoleLayoutFileIsReadAsTheShellWould) {
  const testing_support::ScratchDir dir("kms-keyboard");
  const auto path = dir.path() / "keyboard";
  // The unnamed stream closes at the end of this statement, so the text is on disk before it is
  // read back.
  std::ofstream(path) << "# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\nXKBLAYOUT='de'\n"
                         "XKBVARIANT=\"nodeadkeys\"\n  XKBOPTIONS=\"\"\n\nBACKSPACE=\"guess\"\n";
  const auto names = runtime::kms::read_keyboard_layout(path.string());
  EXPECT_EQ(names.model, "pc105");
  EXPECT_EQ(names.layout, "de");
  EXPECT_EQ(names.variant, "nodeadkeys");
  EXPECT_EQ(names.options, "");
  EXPECT_EQ(runtime::kms::read_keyboard_layout((dir.path() / "none").string()).layout, "");
}

// What the process writes on its standard error while `body` runs.
template <typename Body>
std::string stderr_of(Body&& body) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(capture);
  std::string out;
  for (int c; (c = std::fgetc(capture)) != EOF;) out += static_cast<char>(c);
  std::fclose(capture);
  return out;
}

// A layout xkbcommon does not know: the program's own line, once, and none of the library's.
TEST(KmsKeys, AnUnknownLayoutGivesOneLineAndTheDefaultLayout) {
  std::vector<std::string> warnings;
  const std::string raw = stderr_of([&] {
    runtime::kms::Keymap keymap({"", "no-such-layout", "", ""},
                                [&](const std::string& w) { warnings.push_back(w); });
    Event e;
    ASSERT_TRUE(keymap.key(KEY_Q, 1, e));
    EXPECT_EQ(e.key, vk::letter('Q')) << "not the default layout";
  });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "the console's keyboard layout \"no-such-layout\" is unknown to xkbcommon: keys follow "
            "its default layout");
  EXPECT_EQ(raw, "") << "xkbcommon's own diagnostics reached standard error";
}

// Without a keyboard device, keys come as the console's terminal sends them.
TEST(KmsKeys, TheTerminalsBytesGiveEscArrowsLettersAndDigits) {
  struct Case {
    const char* bytes;
    std::vector<std::pair<int, bool>> keys;  // code, Shift
  };
  const Case cases[] = {
      {"\x1b", {{vk::Escape, false}}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {{vk::Up, false}, {vk::Down, false}, {vk::Right, false}, {vk::Left, false}}},
      {"\x1bOC", {{vk::Right, false}}},
      {"\x1b[1;5C\x1b[11~", {{vk::Right, false}}},  // Ctrl+Right, then F1: no code
      {"qW7 \r",
       {{vk::letter('Q'), false},
        {vk::letter('W'), true},
        {vk::digit(7), false},
        {vk::Space, false},
        {vk::Return, false}}},
      {"\x1b\x1b", {{vk::Escape, false}, {vk::Escape, false}}},
      {"\t-\x7f\x1b[", {}},  // other bytes, and a sequence cut short, give nothing
  };
  for (const Case& c : cases) {
    std::deque<Event> out;
    runtime::kms::terminal_keys(c.bytes, out);
    std::vector<std::pair<int, bool>> got;
    for (const Event& e : out) got.emplace_back(e.key, e.shift);
    EXPECT_EQ(got, c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KmsConsoleModes, AKilledProgramsKeyboardOffComesBackAsTheLocalesMode) {
  EXPECT_EQ(runtime::kms::sane_keyboard_mode("UTF-8"), K_UNICODE);
  EXPECT_EQ(runtime::kms::sane_keyboard_mode("utf8"), K_UNICODE);
  EXPECT_EQ(runtime::kms::sane_keyboard_mode("ANSI_X3.4-1968"), K_XLATE);
  EXPECT_EQ(runtime::kms::sane_keyboard_mode("ISO-8859-1"), K_XLATE);
  EXPECT_EQ(runtime::kms::sane_keyboard_mode(nullptr), K_XLATE);
}

// A flip's completion as the kernel sends it on the device's descriptor.
void send_flip_event(int fd, void* data, unsigned sec, unsigned usec) {
  drm_event_vblank e{};
  e.base.type = DRM_EVENT_FLIP_COMPLETE;
  e.base.length = sizeof e;
  e.user_data = reinterpret_cast<std::uintptr_t>(data);
  e.tv_sec = sec;
  e.tv_usec = usec;
  ASSERT_EQ(write(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
}

// A flip that completes after its wait gave up: its event lands in the waiter that asked for it
// (the device's, which lives on), and the next wait takes it before anything new is shown. A
// descriptor that hangs up is a lost device.
TEST(KmsFlips, ALateFlipIsTakenByTheNextWaitAndAHangUpIsALostDevice) {
  using namespace std::chrono_literals;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  runtime::kms::FlipWait flip;
  void* data = flip.asked();
  std::string error;
  EXPECT_FALSE(flip.wait(pipe_fds[0], 10ms, "display 0 (TEST)", error));
  EXPECT_EQ(error, "display 0 (TEST) did not complete a page flip within a second");
  EXPECT_TRUE(flip.pending());

  send_flip_event(pipe_fds[1], data, 7, 250);
  EXPECT_TRUE(flip.wait(pipe_fds[0], 1000ms, "display 0 (TEST)", error)) << error;
  EXPECT_FALSE(flip.pending());
  EXPECT_EQ(flip.sec(), 7u);
  EXPECT_EQ(flip.usec(), 250u);

  close(pipe_fds[1]);
  EXPECT_EQ(flip.asked(), data);
  EXPECT_FALSE(flip.wait(pipe_fds[0], 1000ms, "display 0 (TEST)", error));
  EXPECT_EQ(error, "lost display 0 (TEST) while showing a frame");
  close(pipe_fds[0]);
}

// The present of two swapped buffers, as the device shows them: after every present the buffer
// shown is the frame, and only what changed in the two presents since that buffer was last
// written is rewritten. A failed flip rewrites both buffers whole, whatever they hold then.
TEST(KmsPresent, TheShownBufferIsTheFrameAndOnlyTheLastTwoChangesAreRewritten) {
  constexpr int kW = 32;
  constexpr int kH = 16;
  constexpr runtime::Pixel kUnwritten = 0xab000000;  // a mark no frame pixel carries
  using runtime::Rect;
  runtime::kms::SwapDamage damage;
  std::vector<runtime::Pixel> buffers[2] = {std::vector<runtime::Pixel>(kW * kH),
                                            std::vector<runtime::Pixel>(kW * kH)};
  int back = 0;
  runtime::Frame frame(kW, kH);
  std::vector<Rect> before;  // what the present before changed
  std::vector<Rect> many;
  for (int i = 0; i < 70; ++i) many.push_back({i % kW, i / kW, 1, 1});
  struct Present {
    const char* what;
    std::vector<Rect> changed;
    bool flips;
    long long rewritten;  // pixels; -1: every one
  };
  const Present presents[] = {
      {"the first: all of the first buffer", {}, true, -1},
      {"the second: all of the other buffer", {{0, 0, 4, 4}}, true, -1},
      {"a change and the one before", {{10, 2, 2, 3}}, true, 16 + 6},
      {"a change and the one before again", {{20, 8, 1, 1}}, true, 6 + 1},
      {"nothing changed: the one before", {}, true, 1},
      {"more areas than the cap", many, true, 70},
      {"a flip that fails", {{5, 5, 2, 2}}, false, 70 + 4},
      {"after it: all of the buffer", {{6, 6, 1, 1}}, true, -1},
      {"and all of the other one", {}, true, -1},
      {"then the last change alone", {{30, 15, 2, 1}}, true, 2},
  };
  runtime::Pixel colour = 0x010203;
  for (const Present& p : presents) {
    for (const Rect& r : p.changed) frame.fill(r, colour += 0x010101);
    for (runtime::Pixel& px : buffers[back]) px |= kUnwritten;
    damage.write(frame, p.changed, buffers[back].data(), kW);
    long long rewritten = 0;
    const runtime::Frame& shown = frame;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const runtime::Pixel px = buffers[back][static_cast<std::size_t>(y * kW + x)];
        if ((px & kUnwritten) == 0) ++rewritten;
        ASSERT_EQ(px & ~kUnwritten, shown.row(y)[x]) << p.what << ": pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(rewritten, p.rewritten < 0 ? kW * kH : p.rewritten) << p.what;
    if (p.flips) {
      damage.flipped();
      back = 1 - back;
    } else {
      damage.failed();
      // What the failed flip left in either buffer is not known.
      for (auto& b : buffers) std::fill(b.begin(), b.end(), 0x00ffffff);
    }
  }
}

// vrefresh is 60 whatever the timings say, so a result of 59.81 can only come from the clock and
// the totals.
drmModeModeInfo mode(int w, int h, int clock_khz, int htotal, int vtotal, unsigned type) {
  drmModeModeInfo m{};
  m.hdisplay = static_cast<std::uint16_t>(w);
  m.vdisplay = static_cast<std::uint16_t>(h);
  m.clock = static_cast<std::uint32_t>(clock_khz);
  m.htotal = static_cast<std::uint16_t>(htotal);
  m.vtotal = static_cast<std::uint16_t>(vtotal);
  m.vrefresh = 60;
  m.type = type;
  return m;
}

// The panel's native mode is the one marked preferred, wherever the driver lists it.
TEST(KmsModes, ThePreferredModeWinsAndTheTimingsGiveTheRefresh) {
  const drmModeModeInfo modes[] = {
      mode(1920, 1080, 148500, 2200, 1125, DRM_MODE_TYPE_DRIVER),
      mode(1280, 800, 83500, 1680, 831, DRM_MODE_TYPE_DRIVER | DRM_MODE_TYPE_PREFERRED),
  };
  EXPECT_EQ(runtime::kms::preferred_mode(modes, 2), 1u);
  // With a count of 1 the preferred mode, at index 1, is out of reach.
  EXPECT_EQ(runtime::kms::preferred_mode(modes, 1), 0u) << "none preferred: the first";
  EXPECT_EQ(runtime::kms::preferred_mode(modes, 0), std::nullopt);
  // 148,500,000 Hz over 2200 x 1125 pixels is exactly 60.
  EXPECT_DOUBLE_EQ(runtime::kms::refresh_of(modes[0]), 60.0);
  // 83,500,000 Hz over 1680 x 831 pixels is about 59.81.
  EXPECT_NEAR(runtime::kms::refresh_of(modes[1]), 59.81, 0.005);
  // 74,250,000 Hz over the same 2200 x 1125 is 30 full frames a second; interlacing makes that 60
  // fields, the rate expected here.
  drmModeModeInfo interlaced = mode(1920, 1080, 74250, 2200, 1125, 0);
  interlaced.flags = DRM_MODE_FLAG_INTERLACE;
  EXPECT_DOUBLE_EQ(runtime::kms::refresh_of(interlaced), 60.0);
}

}  // namespace
