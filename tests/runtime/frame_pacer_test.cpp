// The frame pacer on times of the test's own: which runs of presents earn the display's trust,
// the frame clock around them, a change of refresh, the display's reports and the report's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/frame_pacer.h"

namespace {

using runtime::FramePacer;
using runtime::FrameReport;
using runtime::PresentTimes;
using runtime::Time;
using namespace std::chrono_literals;

constexpr Time k60(16'666'667);
constexpr Time k75(13'333'333);

// When a present called at `before` returns: the i-th one's answer, for the case's display.
using Returns = std::function<Time(int i, Time before, Time last_return)>;

// The next refresh after `t` of a display refreshing every `period` from time `phase` on.
Time next_refresh(Time t, Time period, Time phase = Time(0)) {
  return ((t - phase) / period + 1) * period + phase;
}

// A loop that calls present at the frame time, as the runtime does, on a clock the test sets.
struct Loop {
  FramePacer pacer;
  Time now{0};
  Time last_return{0};
  explicit Loop(double hz) : pacer(hz) { pacer.start(now); }

  // Presents once; returns what the pacer made of it.
  const runtime::PresentedFrame& present(const Returns& returns, int i, bool claims_wait = true,
                                         bool shown = true) {
    PresentTimes p;
    p.before = std::max(now, pacer.next_frame());
    p.after = std::max(p.before, returns(i, p.before, last_return));
    p.shown = shown;
    p.claims_wait = claims_wait;
    p.animation = true;
    pacer.presented(p);
    now = last_return = p.after;
    return pacer.last_presented();
  }
};

Returns waits_on(Time display_period, Time phase = Time(0)) {
  return [display_period, phase](int, Time before, Time) {
    return next_refresh(before, display_period, phase);
  };
}
Returns at_once() {
  return [](int, Time before, Time) { return before + 500us; };
}
// An emulation that sleeps whole milliseconds after the last present returned, as SDL's does
// when the driver gives no vsync: `pattern` in turn.
Returns whole_ms(std::vector<Time> pattern) {
  return [pattern](int i, Time, Time last) {
    return last + pattern[static_cast<std::size_t>(i) % pattern.size()];
  };
}

// Which runs of presents count as paced by the display: the first present after which they do
// (counted from 0), or -1 when none does, and whether they still do after 40.
TEST(FramePacerTrust, OnlyPresentsThatWaitOnTheDisplaysRefreshesEarnIt) {
  struct Case {
    const char* name;
    double hz;  // what the platform reports
    bool claims_wait;
    Returns returns;
    int first_trusted;
    bool trusted_at_end;
  };
  const Returns every_second = waits_on(2 * k60);
  const Returns one_slip = [](int i, Time before, Time) {
    return i == 6 ? before + 500us : next_refresh(before, k60);
  };
  const Case cases[] = {
      {"waits on each 60 Hz refresh", 60, true, waits_on(k60), FramePacer::kTrustAfter - 1, true},
      {"waits on each 75 Hz refresh", 75, true, waits_on(k75), FramePacer::kTrustAfter - 1, true},
      {"waits on every second refresh", 60, true, every_second, FramePacer::kTrustAfter - 1, true},
      {"the same waits where the backend claims none (SDL's emulated vsync)", 60, false,
       waits_on(k60), -1, false},
      {"returns at once", 60, true, at_once(), -1, false},
      {"whole milliseconds, 16 at a time, at 60 Hz", 60, true, whole_ms({16ms}), -1, false},
      {"whole milliseconds at 60 Hz on a 75 Hz display", 75, true, whole_ms({17ms, 17ms, 16ms}), -1,
       false},
      {"60 Hz waits on an 85 Hz display", 85, true, waits_on(k60), -1, false},
      {"a present that returned at once starts the run again", 60, true, one_slip,
       7 + FramePacer::kTrustAfter - 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loop loop(c.hz);
    int first = -1;
    for (int i = 0; i < 40; ++i) {
      loop.present(c.returns, i, c.claims_wait);
      if (first < 0 && loop.pacer.display_paces()) first = i;
    }
    EXPECT_EQ(first, c.first_trusted);
    EXPECT_EQ(loop.pacer.display_paces(), c.trusted_at_end);
    EXPECT_EQ(loop.pacer.report(c.hz).display_paced, c.first_trusted < 0 ? 0 : 40 - first);
  }
}

// A present that waited wakes the next one half a period after its refresh, and the frame is on
// the screen at that refresh; without a wait the clock keeps its cadence, and after a late frame
// the next is never due within half a period of it.
TEST(FramePacerClock, FrameTimesAndWhenEachFrameIsOnTheScreen) {
  Loop loop(60);
  const Time half = (k60 + Time(1)) / 2;

  const auto& waited = loop.present(waits_on(k60), 0);
  EXPECT_EQ(waited.shown, k60);
  EXPECT_TRUE(waited.by_display);
  EXPECT_EQ(loop.pacer.next_frame(), k60 + half);

  Loop clock(60);
  clock.present(at_once(), 0);
  EXPECT_EQ(clock.pacer.next_frame(), k60);
  const auto& paced = clock.present(at_once(), 1);
  EXPECT_EQ(paced.number, 2);
  EXPECT_FALSE(paced.by_display);
  EXPECT_EQ(paced.shown, 2 * k60) << "the frame clock's next tick";
  const Returns a_little_late = [](int, Time before, Time) { return before + 3ms; };
  clock.present(a_little_late, 2, false);
  EXPECT_EQ(clock.pacer.next_frame(), 3 * k60) << "the cadence kept";
  const Returns late = [](int, Time before, Time) { return before + 30ms; };
  clock.present(late, 3, false);
  EXPECT_EQ(clock.pacer.next_frame(), 3 * k60 + 30ms + half);

  // A frame with nothing new moves the clock a period on, or to now when that is later.
  const Time due = clock.pacer.next_frame();
  clock.pacer.idle_frame(due);
  EXPECT_EQ(clock.pacer.next_frame(), due + k60);
  clock.pacer.idle_frame(due + 5 * k60);
  EXPECT_EQ(clock.pacer.next_frame(), due + 5 * k60);

  // A frame the backend failed to show is not presented, and breaks a run of waits.
  Loop failing(60);
  for (int i = 0; i < FramePacer::kTrustAfter; ++i) failing.present(waits_on(k60), i);
  ASSERT_TRUE(failing.pacer.display_paces());
  const long number = failing.pacer.last_presented().number;
  failing.present(waits_on(k60), 0, true, false);
  EXPECT_EQ(failing.pacer.last_presented().number, number);
  EXPECT_FALSE(failing.pacer.display_paces());
  EXPECT_EQ(failing.pacer.report(60).not_shown, 1);

  // The display's own time of the frame (a page flip's) is when it was shown.
  PresentTimes flip;
  flip.before = failing.now;
  flip.after = flip.before + 1ms;
  flip.shown = true;
  flip.shown_at = flip.before + 3ms;
  failing.pacer.presented(flip);
  EXPECT_EQ(failing.pacer.last_presented().shown, flip.before + 3ms);
  EXPECT_TRUE(failing.pacer.last_presented().by_display);
}

// After a change of refresh the clock runs at the new period at once, and presents are trusted
// again only once they have waited on the new refreshes; a rate that gives the same period
// changes nothing, and a display that reports none is paced at 60 Hz.
TEST(FramePacerRefresh, ANewRateIsTimedAgainBeforeItIsTrusted) {
  Loop loop(60);
  for (int i = 0; i < 20; ++i) loop.present(waits_on(k60), i);
  ASSERT_TRUE(loop.pacer.display_paces());

  loop.pacer.refresh_changed(60, loop.now);
  EXPECT_TRUE(loop.pacer.display_paces()) << "the same rate: a change of size only";

  const Time due = loop.pacer.next_frame();
  loop.pacer.refresh_changed(75, loop.now);
  EXPECT_EQ(loop.pacer.period(), k75);
  EXPECT_FALSE(loop.pacer.display_paces());
  EXPECT_EQ(loop.pacer.next_frame(), std::min(due, loop.now + k75));
  const Returns at_75 = waits_on(k75, loop.now);
  for (int i = 0; i < FramePacer::kTrustAfter - 1; ++i) loop.present(at_75, i);
  EXPECT_FALSE(loop.pacer.display_paces());
  loop.present(at_75, 0);
  EXPECT_TRUE(loop.pacer.display_paces());

  // A frame due further off than one new period is due a new period from now.
  loop.pacer.idle_frame(loop.now + 200ms);
  loop.pacer.refresh_changed(0, loop.now);
  EXPECT_EQ(loop.pacer.period(), k60);
  EXPECT_EQ(loop.pacer.next_frame(), loop.now + k60);
  EXPECT_FALSE(loop.pacer.display_paces());

  for (const double unknown : {0.0, 1.0, -5.0}) {
    FramePacer none(unknown);
    EXPECT_EQ(none.period(), k60) << unknown;
    const FrameReport r = none.report(unknown);
    EXPECT_EQ(r.source, FrameReport::RefreshSource::Default);
    const std::string heading = "p frame timing\nrefresh rate: unknown, paced at 60 Hz\n";
    EXPECT_EQ(runtime::format_frame_report("p", r).substr(0, heading.size()), heading);
  }
}

// Reports from the display time the frames instead of the presents' returns: the interval
// between animation frames, a frame the display dropped as a step never shown, the refresh the
// display reports; the frames the backend failed to show are added to those not shown.
TEST(FramePacerReports, TheDisplaysReportsTimeTheFrames) {
  Loop loop(0);
  EXPECT_FALSE(loop.pacer.reports_presentations());
  for (int i = 0; i < 5; ++i) loop.present(at_once(), i);
  loop.present(at_once(), 5, true, false);  // failed: not reported on
  EXPECT_EQ(loop.pacer.reported_shown(1), std::nullopt);

  const Time refresh = 10ms;  // the display's, though the platform gave no rate
  for (std::uint64_t frame = 0; frame < 5; ++frame) {
    runtime::Presentation p;
    p.frame = frame;
    p.shown = frame != 3;  // the display dropped the fourth for the fifth
    p.at = Time(1s) + static_cast<long>(frame) * refresh;
    p.refresh = refresh;
    loop.pacer.presentation(p);
  }
  EXPECT_TRUE(loop.pacer.reports_presentations());
  EXPECT_EQ(loop.pacer.reported_shown(4), Time(1s) + 4 * refresh) << "shown by the fifth";
  EXPECT_EQ(loop.pacer.reported_shown(5), Time(1s) + 4 * refresh);
  EXPECT_EQ(loop.pacer.reported_shown(6), std::nullopt);

  const FrameReport r = loop.pacer.report(0);
  EXPECT_EQ(r.source, FrameReport::RefreshSource::Compositor);
  EXPECT_DOUBLE_EQ(r.refresh_hz, 100.0);
  EXPECT_EQ(r.presented, 4);
  EXPECT_EQ(r.intervals, 3);
  EXPECT_EQ(r.min, refresh);
  EXPECT_EQ(r.max, 2 * refresh);
  EXPECT_EQ(r.replaced, 1) << "the dropped step";
  EXPECT_EQ(r.not_shown, 2) << "the dropped step and the one that failed";
  EXPECT_EQ(r.first, Time(1s));
  EXPECT_EQ(r.last, Time(1s) + 4 * refresh);
}

TEST(FrameReportWords, EachSourceAndFigureInItsOwnWords) {
  FrameReport measured;
  measured.refresh_hz = 59.94;
  measured.source = FrameReport::RefreshSource::Measured;
  measured.presented = 120;
  measured.not_shown = 2;
  measured.display_paced = 100;
  measured.intervals = 118;
  measured.min = Time(16'500'000);
  measured.median = Time(16'625'000);
  measured.p99 = Time(17'125'000);
  measured.max = Time(33'375'000);
  measured.late = 1;
  measured.replaced = 3;
  FrameReport display;
  display.refresh_hz = 75;
  display.source = FrameReport::RefreshSource::Display;
  display.presented = 1;
  FrameReport compositor = display;
  compositor.source = FrameReport::RefreshSource::Compositor;
  FrameReport none;
  none.refresh_hz = 60;
  none.source = FrameReport::RefreshSource::Default;

  const std::string no_intervals =
      "frames presented: 1\nframes not shown: 0\nframes paced by the display: 0\n"
      "animation frames timed: 0\nlate frames: 0\nsteps never shown: 0\n";
  const std::pair<FrameReport, std::string> cases[] = {
      {measured,
       "ostiv23 frame timing\nrefresh rate: 59.94 Hz (measured)\nframes presented: 120\n"
       "frames not shown: 2\nframes paced by the display: 100\nanimation frames timed: 118\n"
       "frame interval min: 16.500 ms\nframe interval median: 16.625 ms\n"
       "frame interval p99: 17.125 ms\nframe interval max: 33.375 ms\nlate frames: 1\n"
       "steps never shown: 3\n"},
      {display, "ostiv23 frame timing\nrefresh rate: 75.00 Hz (display)\n" + no_intervals},
      {compositor, "ostiv23 frame timing\nrefresh rate: 75.00 Hz (compositor)\n" + no_intervals},
      {none,
       "ostiv23 frame timing\nrefresh rate: unknown, paced at 60 Hz\nframes presented: 0\n"
       "frames not shown: 0\nframes paced by the display: 0\nanimation frames timed: 0\n"
       "late frames: 0\nsteps never shown: 0\n"},
  };
  for (const auto& [report, words] : cases) {
    EXPECT_EQ(runtime::format_frame_report("ostiv23", report), words);
  }
}

}  // namespace
