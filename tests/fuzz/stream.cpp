// The stream decoder: listed keys weighted up, auto-repeat bursts, mouse positions from inside
// the screen to far off it, and advances from a nanosecond to seconds.
#include "tests/fuzz/stream.h"

#include <array>
#include <cstdio>
#include <iterator>

#include "base/keys.h"

namespace fuzz {
namespace {

using namespace std::chrono_literals;
namespace vk = runtime::vk;

// Every key either edition acts on, Esc left out: Esc comes from the whole range now and then and
// always closes a stream.
constexpr std::array<int, 43> kListed = {
    vk::Up, vk::Down, vk::Left, vk::Right, vk::F1, vk::F5, vk::F6, vk::F7, vk::F8, '1', '2',
    '3',    '4',      '5',      '6',       '7',    '8',    '9',    'A',    'K',    'L', 'Z',
    'Q',    'W',      'E',      'R',       'T',    'Y',    'U',    'I',    'S',    'X', 'D',
    'C',    'F',      'V',      'G',       'B',    'H',    'N',    'J',    'M',    'P'};

constexpr runtime::Time kRepeat = 33ms;  // a held key's auto-repeat

runtime::Time nanoseconds(Source& s, runtime::Time most) {
  return runtime::Time(static_cast<long long>(s.below(static_cast<std::uint32_t>(most.count()))));
}

runtime::Time pause(Source& s) {
  switch (s.below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return 0ns;
    case 4:
    case 5:
    case 6:
    case 7:
      return nanoseconds(s, 33ms);
    default:
      return nanoseconds(s, 200ms);
  }
}

int key_code(Source& s) {
  if (s.below(10) < 7) return kListed[s.below(kListed.size())];
  return static_cast<int>(s.below(256));
}

float coordinate(Source& s, int side) {
  switch (s.below(8)) {
    case 0:
    case 1:
    case 2:
    case 3:  // on the screen, with a fraction
      return static_cast<float>(s.below(static_cast<std::uint32_t>(side) * 256u)) / 256.0f;
    case 4:
    case 5:  // just past an edge
      return static_cast<float>(static_cast<int>(s.below(static_cast<std::uint32_t>(side) + 200)) -
                                100) +
             static_cast<float>(s.below(4)) * 0.25f;
    case 6: {  // far off the screen
      float v = static_cast<float>(s.below(1000) + 1);
      for (std::uint32_t i = s.below(5); i > 0; --i) v *= 10.0f;
      return s.chance(2) ? -v : v;
    }
    default:  // a pixel's edge or centre, negative or positive
      return static_cast<float>(static_cast<int>(s.below(64)) - 32) +
             0.5f * static_cast<float>(s.below(2));
  }
}

int side(Source& s, int most) {
  switch (s.below(6)) {
    case 0:
      return 1 + static_cast<int>(s.below(4));  // degenerate screens
    case 1:
      return 1 + static_cast<int>(s.below(static_cast<std::uint32_t>(most)));
    default:
      return most / 2 + static_cast<int>(s.below(static_cast<std::uint32_t>(most / 2)));
  }
}

}  // namespace

std::uint32_t SeededSource::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
}

std::uint32_t ByteSource::next() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    v = (v << 8) | (pos_ < size_ ? data_[pos_] : 0u);
    ++pos_;
  }
  return v;
}

Stream decode_stream(Source& s, const Limits& limits) {
  Stream out;
  out.width = side(s, limits.max_side);
  out.height = side(s, limits.max_side * 3 / 4);
  int width = out.width;
  int height = out.height;
  while (out.steps.size() < limits.max_steps && !s.exhausted()) {
    Step step;
    step.before = pause(s);
    const std::uint32_t kind = s.below(100);
    if (kind < 62) {
      step.kind = Step::Kind::Key;
      step.key = key_code(s);
      const bool burst = s.chance(10);
      out.steps.push_back(step);
      if (burst) {
        // A held key: the same code again and again at the auto-repeat rate, or queued at once.
        const runtime::Time every = s.chance(4)   ? 0ns
                                    : s.chance(3) ? nanoseconds(s, 60ms)
                                                  : kRepeat;
        for (std::uint32_t n = 1 + s.below(40); n > 0; --n) {
          step.before = every;
          out.steps.push_back(step);
        }
      }
      continue;
    }
    if (kind < 85) {
      step.kind = Step::Kind::Mouse;
      step.x = coordinate(s, width);
      step.y = coordinate(s, height);
    } else if (kind < 93) {
      step.kind = Step::Kind::Frames;
      step.frames = s.chance(20) ? 10 + s.below(600) : 1 + s.below(10);
    } else if (kind < 99) {
      step.kind = Step::Kind::Time;
      step.time = s.chance(4) ? nanoseconds(s, 3s) : nanoseconds(s, 50ms);
    } else {
      step.kind = Step::Kind::Resize;
      step.width = width = side(s, limits.max_side);
      step.height = height = side(s, limits.max_side * 3 / 4);
      // Half of them the display's own mode changes, at one of the rates panels run at.
      constexpr double kRates[] = {24, 30, 50, 59.94, 60, 75, 120, 144, 240};
      if (s.chance(2)) step.refresh_hz = kRates[s.below(std::size(kRates))];
    }
    out.steps.push_back(step);
  }
  Step esc;
  esc.kind = Step::Kind::Key;
  esc.key = vk::Escape;
  out.steps.push_back(esc);
  return out;
}

Stream generate_stream(std::uint64_t seed, const Limits& limits) {
  SeededSource s(seed);
  return decode_stream(s, limits);
}

std::string describe(const Step& step) {
  char text[160];
  const double ms = static_cast<double>(step.before.count()) / 1e6;
  switch (step.kind) {
    case Step::Kind::Key:
      std::snprintf(text, sizeof text, "+%.6f ms key %d", ms, step.key);
      break;
    case Step::Kind::Mouse:
      std::snprintf(text, sizeof text, "+%.6f ms mouse %.9g %.9g", ms, static_cast<double>(step.x),
                    static_cast<double>(step.y));
      break;
    case Step::Kind::Resize:
      if (step.refresh_hz > 0) {
        std::snprintf(text, sizeof text, "+%.6f ms display %dx%d at %g Hz", ms, step.width,
                      step.height, step.refresh_hz);
      } else {
        std::snprintf(text, sizeof text, "+%.6f ms resize %dx%d", ms, step.width, step.height);
      }
      break;
    case Step::Kind::Frames:
      std::snprintf(text, sizeof text, "+%.6f ms frames %ld", ms, step.frames);
      break;
    case Step::Kind::Time:
      std::snprintf(text, sizeof text, "+%.6f ms time %.6f ms", ms,
                    static_cast<double>(step.time.count()) / 1e6);
      break;
  }
  return text;
}

}  // namespace fuzz
