// Wayland keys through xkbcommon: letters follow the layout, digits and the keypad keep their
// place, and a virtual keyboard's keymap, whose keycodes are arbitrary, is read by its keysyms.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/keys.h"
#include "runtime/platform/named_keys.h"
#include "runtime/platform/xkb/keys.h"

namespace {

namespace vk = runtime::vk;

// One deleter serves the three xkbcommon types by overload. Each call drops one reference, and
// unique_ptr skips it for a null pointer.
struct Unref {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// evdev codes of the keys the cases press.
constexpr xkb_keycode_t kEvdev = 8;
// These are kernel codes, without the offset of 8 that xkb keycodes carry: KEY_Q is 16 here and 24
// in the keymap. code() and hold() add the offset, so callers must not.
constexpr xkb_keycode_t KEY_1 = 2, KEY_6 = 7, KEY_Q = 16, KEY_W = 17, KEY_Y = 21, KEY_A = 30,
                        KEY_Z = 44, KEY_M = 50, KEY_SEMICOLON = 39, KEY_KP1 = 79, KEY_KP5 = 76,
                        KEY_LEFTSHIFT = 42, KEY_ESC = 1, KEY_F5 = 63;

class Keyboard {
 public:
  explicit Keyboard(const char* layout, const char* variant = "") {
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  explicit Keyboard(const std::string& keymap_text) {
    keymap_.reset(xkb_keymap_new_from_string(context_.get(), keymap_text.c_str(),
                                             XKB_KEYMAP_FORMAT_TEXT_V1,
                                             XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap_) state_.reset(xkb_state_new(keymap_.get()));
  }
  bool ok() const { return state_ != nullptr; }
  int code(xkb_keycode_t evdev) { return runtime::xkb::virtual_key(state_.get(), evdev + kEvdev); }
  void hold(xkb_keycode_t evdev) {
    xkb_state_update_key(state_.get(), evdev + kEvdev, XKB_KEY_DOWN);
  }

 private:
  // Declared first and built by its initializer, so the context exists before either constructor
  // body compiles a keymap with it.
  std::unique_ptr<xkb_context, Unref> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
  std::unique_ptr<xkb_keymap, Unref> keymap_;
  std::unique_ptr<xkb_state, Unref> state_;
};

struct Case {
  const char* layout;
  xkb_keycode_t key;
  int expected;
  const char* what;
};

TEST(WaylandKeys, LettersFollowTheLayoutDigitsAndKeypadTheirPlace) {
  // The French rows separate the two rules: KEY_M gives a comma and so OemComma, while KEY_6 gives
  // a minus and stays digit 6, because the digit row goes by place.
  const Case cases[] = {
      {"us", KEY_Q, vk::letter('Q'), "US Q"},
      {"us", KEY_1, vk::digit(1), "US 1"},
      {"us", KEY_ESC, vk::Escape, "Esc"},
      {"us", KEY_F5, vk::F5, "F5"},
      {"us", KEY_KP1, vk::numpad(1), "keypad 1 with NumLock off is still keypad 1"},
      {"us", KEY_KP5, vk::numpad(5), "keypad 5"},
      {"us", KEY_SEMICOLON, vk::OemSemicolon, "US ;"},
      {"de", KEY_Y, vk::letter('Z'), "German: the key right of T gives Z"},
      {"de", KEY_Z, vk::letter('Y'), "German: the key left of X gives Y"},
      {"fr", KEY_Q, vk::letter('A'), "French: A where US has Q"},
      {"fr", KEY_A, vk::letter('Q'), "French: Q where US has A"},
      {"fr", KEY_W, vk::letter('Z'), "French: Z where US has W"},
      {"fr", KEY_M, vk::OemComma, "French: the key right of N gives ,"},
      {"fr", KEY_1, vk::digit(1), "French: & on the digit row is still 1"},
      {"fr", KEY_6, vk::digit(6), "French: - on the digit row is still 6"},
      {"ru", KEY_Q, vk::letter('Q'), "Russian: a Cyrillic letter gives its position's Latin one"},
  };
  for (const Case& c : cases) {
    // A new keyboard for each case starts with no key held and no modifier or lock set.
    Keyboard k(c.layout);
    ASSERT_TRUE(k.ok()) << "no keymap for layout " << c.layout << " (package xkb-data)";
    EXPECT_EQ(k.code(c.key), c.expected) << c.what;
  }
}

TEST(WaylandKeys, ShiftChangesNoCode) {
  Keyboard k("us");
  ASSERT_TRUE(k.ok());
  // With Shift down the keysyms become Q and exclam, yet the codes expected below are those of the
  // unshifted keys.
  k.hold(KEY_LEFTSHIFT);
  EXPECT_EQ(k.code(KEY_Q), vk::letter('Q'));
  EXPECT_EQ(k.code(KEY_1), vk::digit(1)) << "Shift+1 gives ! and is still the key 1";
}

// A keymap as wtype makes one: a keycode for each keysym typed, from the first keycode on, so
// that positions mean nothing (the first key sits where a real keyboard has Esc).
TEST(WaylandKeys, VirtualKeyboardKeymapIsReadByKeysyms) {
  // The keycodes include the offset: K1 is 9, so code(1) reaches it, and K5 is 13, reached by
  // code(5).
  const std::string keymap = R"xkb(xkb_keymap {
xkb_keycodes "(unnamed)" {
    minimum = 8;
    maximum = 13;
    <K1> = 9;
    <K2> = 10;
    <K3> = 11;
    <K4> = 12;
    <K5> = 13;
  };
  xkb_types "(unnamed)" {include "complete"};
  xkb_compatibility "(unnamed)" {include "complete"};
  xkb_symbols "(unnamed)" {
    key<K1>{[e]};
    key<K2>{[q]};
    key<K3>{[5]};
    key<K4>{[KP_5]};
    key<K5>{[Escape]};
  };
};)xkb";
  Keyboard k(keymap);
  ASSERT_TRUE(k.ok());
  EXPECT_EQ(k.code(1), vk::letter('E')) << "e on the position of Esc";
  EXPECT_EQ(k.code(2), vk::letter('Q')) << "q on the position of 1";
  EXPECT_EQ(k.code(3), vk::digit(5)) << "5 on the position of 2";
  // K4 carries KP_5 where K3 carries 5, so the keysym alone must tell the keypad's 5 from the
  // digit row's.
  EXPECT_EQ(k.code(4), vk::numpad(5));
  // Evdev code 5 is the key 4 on a real keyboard; going by position would give a digit here.
  EXPECT_EQ(k.code(5), vk::Escape);
}

// The named-key table's positions and keysyms are the same keys: on a US keyboard the keysym a
// row names is on one of the levels of the key at the row's evdev position.
TEST(NamedKeys, EachPositionCarriesItsKeysymOnAUsKeyboard) {
  std::unique_ptr<xkb_context, Unref> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  std::unique_ptr<xkb_keymap, Unref> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  ASSERT_TRUE(keymap) << "no keymap for layout us (package xkb-data)";
  int checked = 0;
  for (const runtime::NamedKey& k : runtime::kNamedKeys) {
    if (k.evdev == 0 || k.keysym == 0) continue;
    // The US keymap gives F13 … F24's positions launcher keysyms: their place is the kernel's
    // KEY_F13 (183) on.
    if (k.keysym >= XKB_KEY_F13 && k.keysym <= XKB_KEY_F24) {
      EXPECT_EQ(k.evdev, 183 + (k.keysym - XKB_KEY_F13));
      continue;
    }
    const xkb_keycode_t key = k.evdev + kEvdev;
    bool found = false;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap.get(), key, 0);
    for (xkb_level_index_t level = 0; level < levels && !found; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, level, &syms);
      found = std::find(syms, syms + n, k.keysym) != syms + n;
    }
    char name[64] = "?";
    xkb_keysym_get_name(k.keysym, name, sizeof name);
    EXPECT_TRUE(found) << name << " is not on evdev key " << k.evdev;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no row has a position and a keysym";
}
}  // namespace
