// The key palette of each edition offers exactly the keys the program acts on, each under a key
// name of its own: a key acts when, from a state, it leaves another state or screen than a key
// the program does not know (Space) leaves.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/key_names.h"
#include "app/key_palette.h"
#include "app/state_json.h"
#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "support/harness.h"

namespace {

namespace vk = runtime::vk;

// The state and the screen of a run, as text to compare.
template <typename Program>
std::string seen(const testing_support::Harness<Program>& h) {
  if (h.ended()) return "ended";
  const runtime::Frame& f = h.frame();
  std::string screen;
  for (int y = 0; y < f.height(); ++y) {
    for (int x = 0; x < f.width(); ++x) {
      const runtime::Color c = f.at(x, y);
      screen.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
  }
  return app::format_state_json(h.program.program_state(), {}) + screen;
}

// What a run shows after `before` and then `key`: how many frames the key took (an animation
// such as the centre finder's runs inside it), the state and screen a few frames on, and once
// any printing or sweep has run out (the full edition's ramp never does, and its state says
// that it runs).
template <typename Program>
std::string outcome(const std::vector<int>& before, int key) {
  testing_support::Harness<Program> h(160, 120);
  for (const int k : before) h.key(k);
  h.settle(4000);
  const long frames = h.platform.frames_presented();
  h.key(key);
  std::string out = std::to_string(h.platform.frames_presented() - frames) + ';';
  h.frames(3);
  out += seen(h);
  h.settle(4000);
  return out + seen(h);
}

// The keys that act: every code from a state where every value is off its start and off its
// bounds (the crosshair moved, the step 5, the background and the line 250, 250, 250, so that
// every step, preset and move shows); the offered keys that leave that state as it was (5, and
// the compact edition's white crosshair) also from the start.
template <typename Program>
std::set<int> acting_keys(const std::set<int>& offered) {
  const std::vector<int> moved = {vk::Right, vk::Down, vk::digit(5), 'U', 'X', 'C',
                                  'V',       vk::F8,   'B',          'N', 'M'};
  const std::string unknown = outcome<Program>(moved, vk::Space);
  std::set<int> acting;
  for (int key = 1; key < 256; ++key) {
    if (outcome<Program>(moved, key) != unknown) acting.insert(key);
  }
  const std::string at_start = outcome<Program>({}, vk::Space);
  for (const int key : offered) {
    if (!acting.count(key) && outcome<Program>({}, key) != at_start) acting.insert(key);
  }
  return acting;
}

template <typename Program>
void expect_palette_is_the_acting_keys(std::span<const app::PaletteKey> palette) {
  std::set<int> offered;
  std::set<std::string> names;
  for (const app::PaletteKey& k : palette) {
    EXPECT_TRUE(offered.insert(k.vk).second) << "key " << k.vk << " is offered twice";
    const std::string name = app::key_name(k.vk);
    EXPECT_FALSE(name.empty()) << "key " << k.vk << " has no name";
    EXPECT_TRUE(names.insert(name).second) << name << " names two buttons";
    EXPECT_FALSE(k.what.empty()) << name << " does not say what it does";
  }
  const std::set<int> acting = acting_keys<Program>(offered);
  for (const int k : acting) {
    EXPECT_TRUE(offered.count(k)) << "key " << k << " (" << app::key_name(k)
                                  << ") acts but is not offered";
  }
  for (const int k : offered) {
    EXPECT_TRUE(acting.count(k)) << "key " << k << " (" << app::key_name(k)
                                 << ") is offered but never acts";
  }
}

TEST(KeyPalette, FullEditionOffersEveryKeyItActsOn) {
  expect_palette_is_the_acting_keys<full::Ostiv>(full::kKeyPalette);
}

TEST(KeyPalette, CompactEditionOffersEveryKeyItActsOn) {
  expect_palette_is_the_acting_keys<compact::Ostiv>(compact::kKeyPalette);
}

}  // namespace
