// Held keys on the virtual clock: A in the compact edition and L in the full edition nest a whole
// animation inside the one before at every auto-repeat, P draws and clears the grid, A in the
// full edition toggles dimming. Nesting stops at the runtime's bound, the stack and memory stay
// bounded, and Esc ends the program within a frame at the deepest level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "runtime/system/program_thread.h"
#include "runtime/system/stack.h"
#include "support/harness.h"
#include "tests/fuzz/invariants.h"
#include "tests/fuzz/runner.h"

namespace {

using namespace std::chrono_literals;
using runtime::Time;
namespace vk = runtime::vk;

// AddressSanitizer's quarantine keeps freed memory on purpose, so resident memory says nothing
// about growth in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
constexpr bool kMemoryMeasurable = !__has_feature(address_sanitizer);
#else
constexpr bool kMemoryMeasurable = true;
#endif

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Held {
  long keys = 0;
  int deepest = 0;
  int deepest_at_half = 0;
  long kib_at_half = 0;         // resident memory halfway through the hold
  long kib_at_end = 0;          // and when the key is let go
  std::size_t stack_bytes = 0;  // stack used by the deepest frame, measured from the first
  std::string broken;           // the first invariant that failed at a frame, if any
  bool ended = false;
  long frames_after_esc = -1;
  Time esc_at{0};
  Time ended_by{0};
};

// Holds `key` for `duration` at the auto-repeat rate, then presses Esc, with every step on the
// program's own stack.
template <typename Program>
Held hold(int key, Time duration, Time repeat = 33ms) {
  Held out;
  testing_support::on_program_stack([&] {
    testing_support::Harness<Program> h(64, 48);
    for (Time t = 0ns; t < duration; t += repeat) {
      h.platform.push_key(key, t);
      ++out.keys;
    }
    out.esc_at = duration;
    h.platform.push_key(vk::Escape, out.esc_at);
    const auto* base = reinterpret_cast<const char*>(__builtin_frame_address(0));
    long frames_after = 0;
    h.platform.on_present = [&](const runtime::Frame&, long) {
      const auto* here = reinterpret_cast<const char*>(__builtin_frame_address(0));
      out.stack_bytes = std::max(out.stack_bytes, static_cast<std::size_t>(base - here));
      out.deepest = std::max(out.deepest, h.rt.nesting());
      if (out.broken.empty()) out.broken = fuzz::broken_invariants(h.program);
      const Time now = h.platform.now();
      if (out.kib_at_half == 0 && now >= duration / 2) {
        out.kib_at_half = resident_kib();
        out.deepest_at_half = out.deepest;
      }
      if (out.kib_at_end == 0 && now >= duration - repeat) out.kib_at_end = resident_kib();
      if (now >= out.esc_at) ++frames_after;
    };
    while (!h.rt.ended()) {
      if (h.rt.step() == runtime::Runtime::Step::Idle) break;
    }
    out.ended = h.rt.ended();
    out.ended_by = h.platform.now();
    out.frames_after_esc = frames_after;
  });
  return out;
}

// The centre finder nests; until it is built, L is a key without an action.
template <typename Program>
constexpr bool kHasCentreFinder = requires(Program& p) {
  p.LineFind();
};

void expect_bounded_and_ended(const Held& held) {
  EXPECT_TRUE(held.broken.empty()) << held.broken;
  EXPECT_LE(held.deepest, runtime::Runtime::kMaxNesting);
  // The deepest nesting must fit the program thread's stack with room to spare.
  EXPECT_LT(held.stack_bytes, runtime::kProgramStackBytes / 4) << held.stack_bytes;
  ASSERT_TRUE(held.ended) << "Esc did not end the program";
  EXPECT_LE(held.frames_after_esc, 1);
  EXPECT_LE(held.ended_by - held.esc_at, 17ms);
}

TEST(HeldKeys, CompactAForTenMinutesNestsSweepsUpToTheBoundAndEscStillEnds) {
  const Held held = hold<compact::Ostiv>('A', 10min);
  expect_bounded_and_ended(held);
  // Every auto-repeat of A starts a sweep inside the last, until the bound: then keys other
  // than Esc are dropped and the depth, and the memory, stay where they are.
  EXPECT_EQ(held.deepest, runtime::Runtime::kMaxNesting);
  EXPECT_EQ(held.deepest_at_half, runtime::Runtime::kMaxNesting);
  if (kMemoryMeasurable) {
    EXPECT_LT(held.kib_at_end - held.kib_at_half, 2048);
  }
  RecordProperty("stack_bytes", std::to_string(held.stack_bytes));
}

TEST(HeldKeys, FullLForTenMinutesNestsCentreFindersUpToTheBoundAndEscStillEnds) {
  const Held held = hold<full::Ostiv>('L', 10min);
  expect_bounded_and_ended(held);
  if constexpr (kHasCentreFinder<full::Ostiv>) {
    EXPECT_EQ(held.deepest, runtime::Runtime::kMaxNesting);
    EXPECT_EQ(held.deepest_at_half, runtime::Runtime::kMaxNesting);
    if (kMemoryMeasurable) {
      EXPECT_LT(held.kib_at_end - held.kib_at_half, 2048);
    }
  }
  RecordProperty("stack_bytes", std::to_string(held.stack_bytes));
}

TEST(HeldKeys, FullPForAMinuteDrawsAndClearsTheGridAndEscStillEnds) {
  const Held held = hold<full::Ostiv>('P', 1min);
  expect_bounded_and_ended(held);
}

TEST(HeldKeys, FullAForTenMinutesTogglesDimmingAndEscStillEnds) {
  const Held held = hold<full::Ostiv>('A', 10min);
  expect_bounded_and_ended(held);
  EXPECT_EQ(held.deepest, 0);  // A in the full edition never yields
}

// Everything queued at once, as after a stall: thousands of keys in one instant nest to the bound
// in one go without a frame between them, and the Esc queued behind them still ends the program.
template <typename Program>
void burst_beyond_the_bound(int key, bool nests) {
  SCOPED_TRACE(static_cast<char>(key));
  testing_support::on_program_stack([&] {
    testing_support::Harness<fuzz::Checked<Program>> h(32, 24);
    for (int i = 0; i < runtime::Runtime::kMaxNesting + 500; ++i) h.platform.push_key(key, 1s);
    h.platform.push_key(vk::Escape, 1s);
    while (!h.rt.ended() && h.rt.step() != runtime::Runtime::Step::Idle) {
    }
    EXPECT_TRUE(h.rt.ended());
    EXPECT_LE(h.platform.now(), 1s + 17ms);
    EXPECT_EQ(h.program.deepest, nests ? runtime::Runtime::kMaxNesting : 0);
  });
}

TEST(HeldKeys, ABurstBeyondTheBoundInOneInstantEndsOnTheEscBehindIt) {
  burst_beyond_the_bound<compact::Ostiv>('A', true);
  burst_beyond_the_bound<full::Ostiv>('L', kHasCentreFinder<full::Ostiv>);
  burst_beyond_the_bound<full::Ostiv>('A', false);
}

}  // namespace

namespace {

// A small machine gives the program a small stack (it refuses the large one): the bound follows
// the stack the runtime is on, and a burst of keys nests to it and no further, then Esc ends.
TEST(HeldKeys, OnASmallStackTheBoundFollowsTheStackAndEscStillEnds) {
  constexpr std::size_t kSmallStack = std::size_t{1} << 20;
  int limit = 0;
  int deepest = 0;
  bool ended = false;
  runtime::run_on_program_thread(
      [&] {
        testing_support::Harness<fuzz::Checked<compact::Ostiv>> h(32, 24);
        h.rt.limit_nesting(runtime::Runtime::nesting_limit(runtime::stack_left()));
        limit = h.rt.max_nesting();
        for (int i = 0; i < runtime::Runtime::kMaxNesting + 500; ++i) h.platform.push_key('A', 1s);
        h.platform.push_key(vk::Escape, 1s);
        while (!h.rt.ended() && h.rt.step() != runtime::Runtime::Step::Idle) {
        }
        ended = h.rt.ended();
        deepest = h.program.deepest;
      },
      kSmallStack);
  EXPECT_TRUE(ended);
  EXPECT_GT(limit, 1);
  EXPECT_LT(limit, runtime::Runtime::kMaxNesting) << "a 1 MiB stack allowed the full bound";
  EXPECT_EQ(deepest, limit);
}

TEST(NestingLimit, FollowsTheStackLeft) {
  using runtime::Runtime;
  const std::size_t per = Runtime::kStackPerNesting;
  EXPECT_EQ(Runtime::nesting_limit(std::nullopt), Runtime::kMaxNesting);
  EXPECT_EQ(Runtime::nesting_limit(std::size_t{1} << 30), Runtime::kMaxNesting);
  EXPECT_EQ(Runtime::nesting_limit(0), 1);
  EXPECT_EQ(Runtime::nesting_limit(256 * 1024 + 10 * per), 10);
  EXPECT_EQ(Runtime::nesting_limit(256 * 1024 + 10 * per + per - 1), 10);
}

}  // namespace
