// The key-name table: the keys the programs know, plus the usual keys a sequence may want to
// show have no effect (Space, Shift, the keypad's digits).
#include "app/key_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/keys.h"

namespace app {

using namespace runtime;
namespace {

// Maps key names to key codes and back through one table, and builds scripted steps on top of it.
// key_names holds the table, and both lookups scan it from the front and take the first match.
// parse_key_steps cuts its text into words, tries each as a wait and otherwise asks key_from_name,
// giving up the whole list at the first bad word.
std::vector<KeyName> build_table() {
  // Order matters where two names share a code: key_name returns the earlier one, so "Esc" must
  // stay before "Escape" and "Enter" before "Return".
  std::vector<KeyName> t = {
      {"Up", vk::Up},           {"Down", vk::Down},     {"Left", vk::Left},
      {"Right", vk::Right},     {"Esc", vk::Escape},    {"Escape", vk::Escape},
      {"Space", vk::Space},     {"Shift", vk::Shift},   {"Ctrl", vk::Control},
      {"Control", vk::Control}, {"Alt", vk::Menu},      {"Enter", vk::Return},
      {"Return", vk::Return},   {"Tab", vk::Tab},       {"Backspace", vk::Back},
      {"Home", vk::Home},       {"End", vk::End},       {"PageUp", vk::Prior},
      {"PageDown", vk::Next},   {"Insert", vk::Insert}, {"Delete", vk::Delete},
  };
  // Appended rather than "F" + ...: GCC 12 at -O3 warns wrongly (-Wrestrict) on the latter.
  for (int n = 1; n <= 12; ++n)
    t.push_back({std::string("F").append(std::to_string(n)), vk::function(n)});
  for (int d = 0; d <= 9; ++d) t.push_back({std::to_string(d), vk::digit(d)});
  for (char c = 'A'; c <= 'Z'; ++c) t.push_back({std::string(1, c), vk::letter(c)});
  for (int d = 0; d <= 9; ++d)
    t.push_back({std::string("Num").append(std::to_string(d)), vk::numpad(d)});
  return t;
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

const std::vector<KeyName>& key_names() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // between calls.
  static const std::vector<KeyName> table = build_table();
  return table;
}

std::optional<int> key_from_name(std::string_view name) {
  for (const KeyName& k : key_names()) {
    if (same_name(k.name, name)) return k.vk;
  }
  return std::nullopt;
}

std::string key_name(int vk) {
  for (const KeyName& k : key_names()) {
    if (k.vk == vk) return k.name;
  }
  return {};
}

// Text with no words gives an empty list, not a failure; `error` is written only when none is
// returned.
std::optional<std::vector<KeyStep>> parse_key_steps(std::string_view text, std::string& error) {
  constexpr std::string_view kBlanks = " \t\r\n";
  constexpr std::string_view kWait = "wait:";
  std::vector<KeyStep> steps;
  std::size_t pos = 0;
  while ((pos = text.find_first_not_of(kBlanks, pos)) != std::string_view::npos) {
    const std::size_t end = std::min(text.find_first_of(kBlanks, pos), text.size());
    const std::string_view word = text.substr(pos, end - pos);
    // Moved on before either branch, so the `continue` after a wait cannot read the same word
    // again.
    pos = end;
    // The size test keeps shorter words such as "W" for the key lookup; the prefix matches in any
    // case, so "WAIT:500" is a wait.
    if (word.size() >= kWait.size() && same_name(word.substr(0, kWait.size()), kWait)) {
      const std::string_view digits = word.substr(kWait.size());
      int ms = -1;
      const auto [last, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
      // from_chars stops at the first character it cannot use, so `last` is what catches "5s".
      // `ec` catches numbers too big for an int, and "-5" parses but fails the range test. Both 0
      // and kMaxWaitMs pass.
      if (digits.empty() || ec != std::errc() || last != digits.data() + digits.size() || ms < 0 ||
          ms > kMaxWaitMs) {
        error = "bad step \"" + std::string(word) + "\": wait takes whole milliseconds from 0 to " +
                std::to_string(kMaxWaitMs);
        return std::nullopt;
      }
      steps.push_back({KeyStep::Kind::Wait, 0, ms});
      continue;
    }
    const std::optional<int> vk = key_from_name(word);
    if (!vk) {
      error = "unknown key name \"" + std::string(word) +
              "\" (known: Up Down Left Right Esc F1..F12 0..9 A..Z Num0..Num9 Space Shift Ctrl Alt "
              "Enter Tab Backspace Home End PageUp PageDown Insert Delete, and wait:MS)";
      return std::nullopt;
    }
    steps.push_back({KeyStep::Kind::Key, *vk, 0});
  }
  return steps;
}

}  // namespace app
