// The pieces of the loops that wait on descriptors: the ending signals read from a descriptor
// (one ignored from the start stays ignored, the thread's mask is put back or kept as asked),
// and a deadline turned into a wait that never ends before it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "runtime/system/clock.h"
#include "runtime/system/ending_signals.h"

namespace {

using namespace std::chrono_literals;

bool blocked_here(int sig) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 1000) == 1 && (p.revents & POLLIN) != 0;
}

TEST(EndingSignals, EachIsReadOnceFromTheDescriptorAndTheMaskIsPutBack) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    {
      runtime::EndingSignals signals;
      ASSERT_GE(signals.fd(), 0);
      EXPECT_FALSE(signals.take()) << "none came yet";
      ASSERT_EQ(kill(getpid(), sig), 0);
      EXPECT_TRUE(readable(signals.fd())) << strsignal(sig);
      EXPECT_TRUE(signals.take()) << strsignal(sig);
      EXPECT_FALSE(signals.take()) << strsignal(sig) << " read twice";
    }
    EXPECT_FALSE(blocked_here(sig)) << strsignal(sig) << " left blocked";
  }
}

TEST(EndingSignals, OneIgnoredFromTheStartStaysIgnoredAndKeptBlockedStaysSo) {
  signal(SIGINT, SIG_IGN);
  {
    runtime::EndingSignals signals;
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    EXPECT_FALSE(signals.take()) << "an ignored interrupt was taken as an ending";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGINT), 0) << "an ignored interrupt waits";
    signals.keep_blocked();
  }
  signal(SIGINT, SIG_DFL);
  EXPECT_TRUE(blocked_here(SIGTERM)) << "kept blocked past its end";
  EXPECT_FALSE(blocked_here(SIGINT)) << "the ignored one was blocked";
  const sigset_t all = runtime::ending_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
}

TEST(WaitTimeout, ADeadlineBecomesAWaitThatNeverEndsBeforeIt) {
  struct Case {
    std::optional<std::chrono::nanoseconds> deadline;
    std::chrono::nanoseconds now;
    int expected;
  };
  const Case cases[] = {
      {std::nullopt, 5s, -1},                  // no deadline: no end
      {5s, 5s, 0},                             // reached
      {5s, 6s, 0},                             // passed
      {5s + 1ns, 5s, 1},                       // a nanosecond left: a whole millisecond
      {5s + 1ms, 5s, 1},                       // exactly one
      {5s + 1ms + 1ns, 5s, 2},                 // rounded up, never down
      {std::chrono::hours(1), 0s, 1'000'000},  // capped, to fit an int
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::wait_timeout_ms(c.deadline, c.now), c.expected)
        << (c.deadline ? c.deadline->count() : -1) << " at " << c.now.count();
  }
}

}  // namespace
