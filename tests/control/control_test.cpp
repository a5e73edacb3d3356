// The control channel: its line parser and splitter as functions, then both programs driven
// through the channel on the headless backend, as launch wires it to standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/cli.h"
#include "app/control_channel.h"
#include "app/control_command.h"
#include "app/launch_snapshot.h"
#include "app/printable.h"
#include "app/state_json.h"
#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "support/frame_diff.h"
#include "support/harness.h"
#include "support/png_reader.h"
#include "support/random_control_lines.h"
#include "support/scratch_dir.h"

namespace {

using app::BadLine;
using app::ControlCommand;
using app::KeyStep;
using app::parse_control_line;
namespace vk = runtime::vk;

std::string reason_of(const ControlCommand& c) {
  const auto* bad = std::get_if<BadLine>(&c);
  return bad != nullptr ? bad->reason : "";
}

TEST(ControlParser, TakesEachCommandInAnyCaseAndBlanks) {
  using app::KeysCommand;
  EXPECT_EQ(parse_control_line("keys Q"),
            ControlCommand(KeysCommand{{{KeyStep::Kind::Key, vk::letter('Q'), 0}}}));
  EXPECT_EQ(parse_control_line("  KEYS  right wait:250 f5  "),
            ControlCommand(KeysCommand{{{KeyStep::Kind::Key, vk::Right, 0},
                                        {KeyStep::Kind::Wait, 0, 250},
                                        {KeyStep::Kind::Key, vk::function(5), 0}}}));
  EXPECT_EQ(parse_control_line("shown"), ControlCommand(app::ShownCommand{}));
  EXPECT_EQ(parse_control_line("State "), ControlCommand(app::StateCommand{}));
  EXPECT_EQ(parse_control_line("quit"), ControlCommand(app::QuitCommand{}));
  EXPECT_EQ(parse_control_line("snapshot out dir/a b.PNG"),
            ControlCommand(app::SnapshotCommand{"out dir/a b.PNG"}));
}

TEST(ControlParser, RefusesBadLinesWithAPlainReason) {
  const struct {
    std::string line;
    std::string reason_has;
  } cases[] = {
      {"", "empty line"},
      {"   ", "empty line"},
      {"jump", "unknown command \"jump\""},
      {"keys", "at least one key"},
      {"keys Q Foo", "unknown key name \"Foo\""},
      {"keys wait:-1", "wait takes whole milliseconds"},
      {"shown now", "shown takes no arguments"},
      {"state x", "state takes no arguments"},
      {"quit 0", "quit takes no arguments"},
      {"snapshot", "needs a file name"},
      {"snapshot a.jpg", "must end in .png"},
      {"snapshot -", "standard output carries the answers"},
      {"keys\tQ", "control byte 0x09 at byte 5"},
      {std::string("keys Q\0", 7), "control byte 0x00"},
      {"keys Q\x7f", "control byte 0x7f"},
      {"keys \xc2\x85", "control character U+0085"},
      {"keys \xff", "not UTF-8 at byte 6"},
      {"keys \xc0\xaf", "not UTF-8"},      // overlong "/"
      {"keys \xed\xa0\x80", "not UTF-8"},  // a surrogate
      {"keys \xe2\x82", "not UTF-8"},      // cut short
      {std::string(app::kMaxControlLine + 1, 'a'), "line too long"},
  };
  for (const auto& c : cases) {
    const std::string reason = reason_of(parse_control_line(c.line));
    EXPECT_NE(reason.find(c.reason_has), std::string::npos)
        << app::printable(c.line) << " gave \"" << reason << "\"";
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
  // Text that is clean UTF-8 is only refused for what it says.
  EXPECT_EQ(reason_of(parse_control_line("keys 굴림")),
            "unknown key name \"굴림\" (known: Up Down "
            "Left Right Esc F1..F12 0..9 A..Z Num0..Num9 "
            "Space Shift Ctrl Alt Enter Tab Backspace "
            "Home End PageUp PageDown Insert Delete, and "
            "wait:MS)");
}

TEST(ControlLines, SplitsAtLineEndsAcrossReadsAndMarksLongLines) {
  app::LineSplitter splitter;
  std::vector<app::LineSplitter::Line> lines;
  splitter.feed("keys Q\r\nsta", lines);
  splitter.feed("te\n\n", lines);
  const std::string max(app::kMaxControlLine, 'x');
  splitter.feed(max + "\r\n", lines);  // just fits: the CR is not counted
  splitter.feed(max + "yy", lines);    // too long, in two reads
  splitter.feed(std::string(10000, 'z') + "\nquit", lines);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "keys Q");
  EXPECT_EQ(lines[1].text, "state");
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[3].text, max);
  EXPECT_FALSE(lines[3].too_long);
  EXPECT_TRUE(lines[4].too_long);
  splitter.finish(lines);  // the last line has no LF
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5].text, "quit");
  EXPECT_NE(reason_of(parse_control_line(lines[4])).find("too long"), std::string::npos);
}

TEST(ControlState, NumbersReadBackExactlyAndMissingFeaturesAreNull) {
  app::ProgramState s;
  s.program = "ostiv";
  s.centre_x = 300.5f;
  s.centre_y = -3;
  s.origin_x = -32768;
  s.background = runtime::RGB(1, 2, 3);
  s.line = runtime::RGB(255, 255, 255);
  s.ramp_running = true;
  s.ramp_colour = runtime::RGB(0, 0, 128);
  runtime::Shown shown;
  shown.width = 639;
  shown.height = 480;
  shown.display = {640, 480, 60};
  const std::string json = app::format_state_json(s, {640, 480, false, 2, 60, true, false, shown, true});
  EXPECT_EQ(json,
            "{\"program\":\"ostiv\",\"crosshair\":{\"x\":300.5,\"y\":-3},\"origin\":{\"x\":-32768,"
            "\"y\":0},\"step\":1,\"background\":[1,2,3],\"line\":[255,255,255],\"ramp\":{"
            "\"running\":true,\"colour\":[0,0,128]},\"help\":false,\"grid\":null,"
            "\"centre_finder\":null,\"mouse_follow\":null,\"window\":{\"width\":640,\"height\":"
            "480,\"full_screen\":false},\"display\":2,\"frame_clock\":{\"hz\":60,\"refresh\":"
            "\"display\",\"paced_by\":\"clock\"},\"shown\":{\"width\":639,\"height\":480,"
            "\"display_width\":640,\"display_height\":480,\"scaled\":false,\"one_to_one\":false},"
            "\"kept_awake\":true}");
  // A display with no rate of its own, and presents trusted to wait for one.
  const std::string clock =
      app::format_state_json(s, {640, 480, true, 0, 59.9400001, false, true, {}, false});
  EXPECT_NE(clock.find(",\"frame_clock\":{\"hz\":59.94,\"refresh\":\"unknown\",\"paced_by\":"
                       "\"display\"},"),
            std::string::npos)
      << clock;
  // Every float comes back as itself, in the fewest digits that do it.
  for (const float x : {0.1f, 1e7f, 12345.678f, -0.3333333f, 16777216.0f}) {
    s.centre_x = x;
    const std::string text = app::format_state_json(s, {});
    const std::size_t at = text.find("\"x\":") + 4;
    EXPECT_EQ(std::strtof(text.c_str() + at, nullptr), x) << text.substr(at, 16);
  }
  s.centre_x = 0.1f;
  EXPECT_NE(app::format_state_json(s, {}).find("\"x\":0.1,"), std::string::npos);
}

// A program on the headless backend with a channel, as --control runs it; lines go in through
// the inbox as the reader thread would put them.
template <typename Program>
struct Rig {
  testing_support::Harness<Program> h;
  app::ControlInbox inbox{nullptr};
  std::vector<std::string> answers;
  app::ControlChannel channel{h.rt,
                              inbox,
                              &h.program,
                              0,
                              [this](const std::string& a) {
                                answers.push_back(a);
                                return true;
                              },
                              nullptr};
  Rig() { h.rt.set_control(&channel); }

  // Sends lines and runs the loop until each has its answer (or the program ends).
  std::vector<std::string> send(const std::string& lines) {
    const std::size_t before = answers.size();
    inbox.add(lines);
    const std::size_t expected =
        before + static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    while (!h.rt.ended() && answers.size() < expected) {
      if (h.rt.step() == runtime::Runtime::Step::Idle) break;
    }
    return {answers.begin() + static_cast<long>(before), answers.end()};
  }
};

TEST(ControlChannel, FullEditionKeysStateShownAndSnapshotAsTheSnapshotOption) {
  testing_support::ScratchDir dir("control");
  Rig<full::Ostiv> rig;
  const std::string png = (dir.path() / "q.png").string();
  const auto a = rig.send("keys Right Right Q\nstate\nshown\nsnapshot " + png + "\n");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], "ok");
  EXPECT_EQ(
      a[1],
      "ok {\"program\":\"ostiv23\",\"crosshair\":{\"x\":2,\"y\":0},\"origin\":{\"x\":0,"
      "\"y\":0},\"step\":1,\"background\":[255,0,0],\"line\":[255,0,0],\"ramp\":{"
      "\"running\":false,\"colour\":null},\"help\":false,\"grid\":false,\"centre_finder\":"
      "false,\"mouse_follow\":false,\"window\":{\"width\":1024,\"height\":768,"
      "\"full_screen\":true},\"display\":0,\"frame_clock\":{\"hz\":60,\"refresh\":\"display\","
      "\"paced_by\":\"clock\"},"
      "\"shown\":{\"width\":1024,\"height\":768,\"display_width\":1024,\"display_height\":768,"
      "\"scaled\":false,\"one_to_one\":true},\"kept_awake\":false}");
  // The frame with the keys' result went out, and the answer waited for its refresh.
  EXPECT_EQ(a[2].rfind("ok shown=", 0), 0u) << a[2];
  EXPECT_NE(a[2].find(" source=clock"), std::string::npos);
  const long presented = rig.h.platform.frames_presented();
  EXPECT_NE(a[2].find("frame=" + std::to_string(presented)), std::string::npos)
      << a[2] << " after " << presented << " frames";
  EXPECT_EQ(a[3], "ok " + png);
  EXPECT_EQ(rig.h.pixel(900, 700), runtime::RGB(255, 0, 0));

  // What --snapshot --keys "Right Right Q" writes, pixel for pixel.
  const std::string expected_png = (dir.path() / "expected.png").string();
  std::string error;
  ASSERT_TRUE(app::take_snapshot({expected_png,
                                  {{KeyStep::Kind::Key, vk::Right, 0},
                                   {KeyStep::Kind::Key, vk::Right, 0},
                                   {KeyStep::Kind::Key, vk::letter('Q'), 0}}},
                                 rig.h.text, app::make_program<full::Ostiv>(), error))
      << error;
  const auto got = testing_support::read_png(png, error);
  ASSERT_TRUE(got) << error;
  const auto expected = testing_support::read_png(expected_png, error);
  ASSERT_TRUE(expected) << error;
  EXPECT_EQ(testing_support::describe(testing_support::compare_frames(*got, *expected)), "");
}

TEST(ControlChannel, BadLinesChangeNothingAndTheProgramGoesOn) {
  Rig<full::Ostiv> rig;
  const std::string before = rig.send("keys 3 Down E\nstate\n")[1];
  const auto a = rig.send(std::string("keys Q Nope\nkeys\tQ\nkeys \xff\nfly\nsnapshot x.bmp\n") +
                          "snapshot /nonexistent-folder/x.png\nstate\n");
  ASSERT_EQ(a.size(), 7u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i].rfind("error ", 0), 0u) << a[i];
  EXPECT_EQ(a[6], before);  // the Q before the unknown name was not pressed either
  EXPECT_FALSE(rig.h.ended());
}

TEST(ControlChannel, EndOfInputClosesOnlyTheChannel) {
  Rig<full::Ostiv> rig;
  rig.inbox.add("keys E\nstate");  // the last line has no LF
  rig.inbox.end();
  rig.h.settle(100);
  ASSERT_EQ(rig.answers.size(), 2u);
  EXPECT_NE(rig.answers[1].find("\"background\":[0,0,255]"), std::string::npos);
  EXPECT_TRUE(rig.channel.input_ended());
  EXPECT_FALSE(rig.h.ended());
  rig.h.key(vk::Escape);  // the keyboard still ends it
  EXPECT_TRUE(rig.h.ended());
}

// A rig that stops reading: one warning, the keys still act, and the program runs on.
TEST(ControlChannel, AnswersThatCannotBeWrittenStopWithOneWarning) {
  testing_support::Harness<full::Ostiv> h;
  app::ControlInbox inbox{nullptr};
  std::vector<std::string> warnings;
  int writes = 0;
  app::ControlChannel channel{h.rt,
                              inbox,
                              &h.program,
                              0,
                              [&](const std::string&) {
                                ++writes;
                                return false;
                              },
                              [&](const std::string& w) { warnings.push_back(w); }};
  h.rt.set_control(&channel);
  inbox.add("state\nkeys E\nstate\n");
  h.settle(100);
  EXPECT_EQ(writes, 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("standard output"), std::string::npos);
  EXPECT_TRUE(channel.settled());
  EXPECT_EQ(h.pixel(900, 700), runtime::RGB(0, 0, 255));
  EXPECT_FALSE(h.ended());
}

// A rig that sends faster than the program takes is held up once the inbox is full, and every
// line still gets its answer; closing the inbox lets a held-up reader go.
TEST(ControlChannel, AFullInboxHoldsTheReaderUpAndLosesNothing) {
  Rig<full::Ostiv> rig;
  constexpr std::size_t kLines = 3 * app::ControlInbox::kMaxWaiting;
  std::thread reader([&] {
    for (std::size_t i = 0; i < kLines; ++i) rig.inbox.add(i % 2 ? "state\n" : "keys Q\n");
  });
  while (rig.answers.size() < kLines) rig.h.rt.step();
  reader.join();
  EXPECT_EQ(rig.answers.size(), kLines);

  app::ControlInbox full{nullptr};
  for (std::size_t i = 0; i < app::ControlInbox::kMaxWaiting; ++i) full.add("state\n");
  std::thread held([&] { full.add("state\n"); });
  full.close();
  held.join();  // would hang if close() did not let it go
}

// shown between plain lines at any rate: a shown answered by the frame that ends a turn, with
// the queue then empty and the rest waiting in a full inbox, still lets the loop go on at once
// (the reader held up by the full inbox would never wake it again).
TEST(ControlChannel, ShownAtAnyRateAmongFullInboxesLeavesNoLineUnanswered) {
  constexpr std::size_t kBatch = app::ControlInbox::kMaxWaiting;
  for (const int every : {2, 3, 12, 255, 256, 257, 511, 512, 513}) {
    SCOPED_TRACE("shown every " + std::to_string(every) + " lines");
    Rig<full::Ostiv> rig;
    int line = 0;
    for (int batch = 0; batch < 3; ++batch) {
      std::string lines;
      for (std::size_t i = 0; i < kBatch; ++i) lines += ++line % every == 0 ? "shown\n" : "state\n";
      const auto a = rig.send(lines);
      ASSERT_EQ(a.size(), kBatch) << "batch " << batch;
      for (std::size_t i = 0; i < kBatch; ++i) ASSERT_EQ(a[i].rfind("ok ", 0), 0u) << a[i];
    }
    EXPECT_TRUE(rig.channel.settled());
  }
}

// Memory whose first block of 64 KiB or more fails, once, as a machine short of memory would.
class FirstBigBlockFails final : public app::EncoderMemory {
 public:
  void* allocate(std::size_t bytes) noexcept override {
    if (bytes >= (std::size_t{64} << 10) && !failed_.exchange(true)) return nullptr;
    return std::malloc(bytes);
  }
  void release(void* block) noexcept override { std::free(block); }

 private:
  std::atomic<bool> failed_{false};
};

// A snapshot that runs out of memory in its writer fails alone: its answer says so, the file
// there is kept, and the next snapshot and every other command work.
TEST(ControlChannel, ASnapshotOutOfMemoryAnswersSoAndTheProgramRunsOn) {
  testing_support::ScratchDir dir("control-oom");
  const std::string png = (dir.path() / "shot.png").string();
  std::ofstream(png) << "old";
  Rig<full::Ostiv> rig;
  FirstBigBlockFails memory;
  rig.channel.encode_with(memory);
  const auto a = rig.send("keys Q\nsnapshot " + png + "\nstate\nsnapshot " + png + "\n");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[1], "error out of memory");
  EXPECT_EQ(a[2].rfind("ok {", 0), 0u) << a[2];
  EXPECT_EQ(a[3], "ok " + png);
  std::string error;
  const auto got = testing_support::read_png(png, error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->at(900, 700), runtime::RGB(255, 0, 0));
  EXPECT_FALSE(rig.h.ended());
}

TEST(ControlChannel, QuitAndEscAnswerThenEnd) {
  for (const std::string line : {"quit\n", "keys E Escape Q\n"}) {
    Rig<full::Ostiv> rig;
    const auto a = rig.send(line + "state\n");
    ASSERT_EQ(a.size(), 1u) << line;
    EXPECT_EQ(a[0], "ok");
    EXPECT_TRUE(rig.h.ended());
  }
}

TEST(ControlChannel, FullRampRunsAndStopsThroughKeys) {
  Rig<full::Ostiv> rig;
  const auto a = rig.send("keys A\nkeys wait:500\nstate\nkeys A\nstate\n");
  ASSERT_EQ(a.size(), 5u);
  // Half a second of ticks at 60 Hz, one step each, from black: red at about 30.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(a[2], m, std::regex(R"("ramp":\{"running":true,"colour":\[(\d+),0,0\])")))
      << a[2];
  EXPECT_GE(std::stoi(m[1]), 27);
  EXPECT_LE(std::stoi(m[1]), 31);
  EXPECT_NE(a[4].find("\"ramp\":{\"running\":false,\"colour\":null}"), std::string::npos);
  EXPECT_NE(a[4].find("\"background\":[0,0,0]"), std::string::npos);
}

// The compact sweep blocks inside its key; the channel is served from its steps, so commands
// are answered while it runs, keys sent then act inside it, and it keeps one step a frame.
TEST(ControlChannel, CompactSweepServesCommandsBetweenItsSteps) {
  testing_support::on_program_stack([] {
    // The frames a sweep at step 9 takes, with `during` sent right after its key.
    auto sweep = [](const std::string& during, std::vector<std::string>& answers) {
      Rig<compact::Ostiv> rig;
      rig.send("keys 9\n");
      const long start = rig.h.platform.frames_presented();
      answers = rig.send("keys A\n" + during);
      EXPECT_EQ(answers.front(), "ok");
      rig.h.settle();
      EXPECT_NE(rig.send("state\n")[0].find("\"running\":false"), std::string::npos);
      return rig.h.platform.frames_presented() - start;
    };
    std::vector<std::string> a;
    const long plain = sweep("state\n", a);
    EXPECT_NE(a[1].find("\"ramp\":{\"running\":true"), std::string::npos) << a[1];
    EXPECT_GT(plain, 150);
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "state\n";
    lines += "keys wait:300\nstate\n";
    EXPECT_EQ(sweep(lines, a), plain);  // the same pace with commands coming
    ASSERT_EQ(a.size(), 303u);
    EXPECT_NE(a[302].find("\"running\":true"), std::string::npos) << a[302];
    // F1 sent during the sweep is handled inside its steps: the help label shows under it.
    sweep("keys wait:100 F1\nstate\n", a);
    EXPECT_NE(a[2].find("\"help\":true"), std::string::npos) << a[2];
    EXPECT_NE(a[2].find("\"running\":true"), std::string::npos) << a[2];
  });
}

template <typename Program>
void random_lines_then_esc(bool compact) {
  Rig<Program> rig;
  std::mt19937 rng(compact ? 31 : 23);
  constexpr int kLines = 100'000;
  constexpr int kBatch = 1000;
  for (int sent = 0; sent < kLines; sent += kBatch) {
    std::string lines;
    for (int i = 0; i < kBatch; ++i)
      lines += testing_support::random_control_line(rng, compact, {}) + "\n";
    const auto a = rig.send(lines);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(kBatch))
        << "after " << sent << " lines; the last answer: " << (a.empty() ? "" : a.back());
    for (const auto& answer : a) {
      ASSERT_TRUE(answer.rfind("ok", 0) == 0 || answer.rfind("error ", 0) == 0) << answer;
    }
    ASSERT_FALSE(rig.h.ended());
  }
  EXPECT_EQ(rig.send("state\n")[0].rfind("ok {", 0), 0u);
  rig.h.key(vk::Escape);
  EXPECT_TRUE(rig.h.ended());
}

TEST(ControlChannel, HundredThousandRandomLinesThenEscEnds) {
  testing_support::on_program_stack([] {
    random_lines_then_esc<full::Ostiv>(false);
    random_lines_then_esc<compact::Ostiv>(true);
  });
}

}  // namespace
