// Random control lines for the channel's long runs, valid and not, from a seeded generator.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// Random lines, valid and not: key names (without the ones that end the program or run for
// seconds: Esc, L, and the compact sweep's A), pauses, every other command, and damaged text.
struct RandomLineMix {
  int max_wait_ms = 40;   // pauses of 0 to this many milliseconds
  int shown_one_in = 96;  // about one line in this many asks for shown
};

inline std::string random_control_line(std::mt19937& rng, bool compact, const RandomLineMix& mix) {
  static const std::vector<std::string> kKeys = {
      "Up", "Down", "Left", "Right", "1",     "5",     "9",    "Z",  "K", "Q", "W",
      "E",  "R",    "T",    "Y",     "U",     "I",     "S",    "X",  "D", "C", "F",
      "V",  "F1",   "F5",   "F6",    "F7",    "F8",    "G",    "B",  "H", "N", "J",
      "M",  "P",    "A",    "Num3",  "Space", "Shift", "Home", "Tab"};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  switch (pick(12)) {
    case 0:
    case 1:
    case 2:
    case 3: {
      std::string line = "keys";
      for (std::size_t n = 1 + pick(4); n > 0; --n) {
        const std::string& k = kKeys[pick(kKeys.size())];
        if (!(compact && k == "A")) line += " " + k;
      }
      if (line == "keys") line += " Q";
      return line;
    }
    case 4:
      return "keys wait:" + std::to_string(pick(static_cast<std::size_t>(mix.max_wait_ms) + 1));
    case 5:
    case 6:
      return "state";
    case 7:
      return pick(static_cast<std::size_t>(mix.shown_one_in) / 12 + 1) == 0 ? "shown" : "state";
    case 8:
      return "snapshot nowhere/" + std::to_string(pick(100)) + (pick(2) ? ".png" : ".gif");
    default: {
      std::string junk;
      for (std::size_t n = pick(24); n > 0; --n) junk += static_cast<char>(rng() & 0xff);
      junk.erase(std::remove(junk.begin(), junk.end(), '\n'), junk.end());
      return pick(3) == 0 ? "keys " + junk : junk;
    }
  }
}

}  // namespace testing_support
