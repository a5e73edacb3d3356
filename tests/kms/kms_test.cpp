// The KMS backend's rules that need no machine: keys through real xkbcommon keymaps of the
// layouts a console names, and the choice of a connector's mode.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <fstream>

#include "base/keys.h"
#include "runtime/platform/kms/device.h"
#include "runtime/platform/kms/input.h"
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
