// Names of keys as people type them ("Right", "F5", "Q", "Esc"), for scripted key sequences
// and tools; every name maps to the Windows virtual-key code a backend would deliver.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct KeyName {
  std::string name;  // as listed; lookups ignore case
  int vk = 0;
};

// Every key name, each key's usual name first, then other names it goes by.
const std::vector<KeyName>& key_names();

// The key code for a name, ignoring case; none for a name no key has.
std::optional<int> key_from_name(std::string_view name);

// A key's usual name, or empty when the table has none.
std::string key_name(int vk);

// One step of a scripted run: a key press, or a pause on the clock.
struct KeyStep {
  enum class Kind { Key, Wait };
  Kind kind = Kind::Key;
  int vk = 0;       // for Key
  int wait_ms = 0;  // for Wait
  friend bool operator==(const KeyStep&, const KeyStep&) = default;
};

inline constexpr int kMaxWaitMs = 3'600'000;

// Parses blank-separated steps: key names, or "wait:MS" with MS from 0 to kMaxWaitMs. On a bad
// step returns none and says why in `error`.
std::optional<std::vector<KeyStep>> parse_key_steps(std::string_view text, std::string& error);

}  // namespace app
