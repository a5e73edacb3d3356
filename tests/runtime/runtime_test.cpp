// The form runtime: erase rules, timers at frame resolution, nesting, End, idling and the
// compositor's changed rectangles.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "base/keys.h"
#include "runtime/compositor.h"
#include "runtime/raster.h"
#include "support/fake_text.h"
#include "support/harness.h"
#include "support/random_scene.h"

namespace {

using runtime::RGB;
using namespace std::chrono_literals;

// A bare form whose key handler a test supplies.
class Probe final : public runtime::FormProgram {
 public:
  // The rt in the initialisers and the body is the parameter. The member of that name is declared
  // last, so it is not yet set when Me is built from rt.text().
  explicit Probe(runtime::Runtime& rt) : Me(rt.text()), rt(rt) {
    Me.add(Timer1);
    Me.add(Timer2);
    Me.add(Label1);
    Me.add(Line1);
  }
  runtime::Form& form() override { return Me; }
  void Form_Load() override {}
  // The key is recorded before on_key runs, so keys lists handlers in the order they started,
  // nested ones after the one they interrupted, and still holds a key whose handler ends the
  // program.
  void Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override {
    keys.push_back(KeyCode);
    shifts.push_back(Shift);
    if (on_key) on_key(KeyCode);
  }
  void Form_MouseMove(std::int16_t, std::int16_t, float X, float Y) override {
    moves.emplace_back(X, Y);
  }

  runtime::Form Me;
  runtime::Timer Timer1;
  runtime::Timer Timer2;
  runtime::Label Label1;
  runtime::Line Line1;
  // May stay empty; a key then only gets recorded, which lets a test send one just to run the
  // loop.
  std::function<void(int)> on_key;
  std::vector<int> keys;
  std::vector<int> shifts;
  std::vector<std::pair<float, float>> moves;
  runtime::Runtime& rt;
};

using ProbeHarness = testing_support::Harness<Probe>;

TEST(FormBackground, NewColourErasesDrawingSameColourKeepsIt) {
  ProbeHarness h(64, 48);
  auto& me = h.program.Me;
  h.program.on_key = [&](int k) {
    if (k == 'P') {
      me.PSet(3, 4, RGB(255, 255, 0));
      me.Line(0, 10, 63, 10, RGB(0, 0, 255));
    }
    // Assigns the colour the form already has, which must count as no change.
    if (k == 'S') me.BackColor(me.BackColor());
    if (k == 'N') me.BackColor(RGB(0, 128, 0));
  };
  h.key('P');
  EXPECT_EQ(h.pixel(3, 4), RGB(255, 255, 0));
  EXPECT_EQ(h.pixel(63, 10), RGB(0, 0, 255));
  h.key('S');
  EXPECT_EQ(h.pixel(3, 4), RGB(255, 255, 0)) << "the same value must leave the drawing";
  h.key('N');
  EXPECT_EQ(h.pixel(3, 4), RGB(0, 128, 0));
  EXPECT_EQ(h.pixel(63, 10), RGB(0, 128, 0));
  // The erased surface must also report that nothing is drawn on it, not merely hold pixels of the
  // background colour.
  EXPECT_TRUE(me.surface().empty());
}

TEST(FormBackground, ChangeAndChangeBackWithinOneFrameStillErases) {
  ProbeHarness h(32, 32);
  auto& me = h.program.Me;
  h.program.on_key = [&](int k) {
    if (k == 'P') me.PSet(1, 1, RGB(255, 0, 0));
    if (k == 'B') {
      // By the end of the handler the colour is what it was at the start. Comparing the two ends
      // of a frame would find no change, so the erase has to follow from the assignments
      // themselves.
      me.BackColor(RGB(1, 2, 3));
      me.BackColor(0);
    }
  };
  h.key('P');
  h.key('B');
  EXPECT_EQ(h.pixel(1, 1), RGB(0, 0, 0));
}

TEST(FormDrawing, PrintMovesThePenDownOneLineAndClsResetsIt) {
  ProbeHarness h(400, 200);
  auto& me = h.program.Me;
  h.program.on_key = [&](int k) {
    if (k == 'P') {
      me.ForeColor = RGB(255, 255, 255);
      me.FontName = "Arial";
      me.FontSize = 16;
      me.CurrentX = 100;
      me.CurrentY = 20;
      me.Print("HI");
    }
    if (k == 'C') me.Cls();
  };
  h.key('P');
  // The line height is taken from the same text object the form draws with, so the expected pen
  // position follows the font metrics instead of a fixed number.
  const int line = h.text.metrics({"Arial", 16, false}).line_height;
  EXPECT_GT(line, 16);
  EXPECT_FLOAT_EQ(me.CurrentY, 20.0f + static_cast<float>(line));
  // Print puts the pen back at the left edge of the form, not at the x = 100 where the text began.
  EXPECT_FLOAT_EQ(me.CurrentX, 0.0f);
  const auto ink = testing_support::count_ink(h.frame(), RGB(255, 255, 255), {100, 20, 60, line},
                                              h.frame().bounds());
  EXPECT_GT(ink.inside, 20);
  EXPECT_EQ(ink.outside, 0);
  h.key('C');
  EXPECT_EQ(me.CurrentX, 0.0f);
  EXPECT_EQ(me.CurrentY, 0.0f);
  // With an empty rectangle no ink can lie inside, so the outside count is the ink of the whole
  // frame.
  EXPECT_EQ(
      testing_support::count_ink(h.frame(), RGB(255, 255, 255), {}, h.frame().bounds()).outside, 0);
}

TEST(FormDrawing, StraightLinesTakeTheSamePixelsAsTheLineRule) {
  // Vertical and horizontal lines have fast paths; they must match the general rule, both ends
  // included and clipped to the surface, in either direction.
  struct Case {
    float x1, y1, x2, y2;
  };
  // The cases take in a line leaving the top, one drawn upwards, one that starts in the last row
  // and runs far below it, a single pixel, both horizontal directions, and two lines wholly off
  // the surface, for which the wanted set is empty.
  for (const Case& c : std::vector<Case>{{5, -3, 5, 20},
                                         {7, 30, 7, 2},
                                         {0, 47, 0, 5000},
                                         {63, 10, 63, 10},
                                         {-2, 8, 80, 8},
                                         {40, 12, 3, 12},
                                         {70, 5, 70, 9},
                                         {10, -1, 10, -9}}) {
    ProbeHarness h(64, 48);
    auto& me = h.program.Me;
    me.Line(c.x1, c.y1, c.x2, c.y2, RGB(255, 255, 0));
    std::set<std::pair<int, int>> want;
    runtime::raster_line(static_cast<int>(c.x1), static_cast<int>(c.y1), static_cast<int>(c.x2),
                         static_cast<int>(c.y2), {0, 0, 64, 48}, [&](int x, int y) {
                           want.insert({x, y});
                         });
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        // The surface is read directly, without running a frame, so this compares the drawing
        // before any composing. It stores pixels in another form than RGB values, hence the
        // conversion.
        if (me.surface().at(x, y) == runtime::to_pixel(RGB(255, 255, 0))) got.insert({x, y});
      }
    }
    EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST(FormDrawing, BlocksAlongARowTakeTheSamePixelsAsOnePSetEach) {
  // Rows of small blocks have their own path; clipped at every edge, skipping kNoPixel, with one
  // block for all positions or one block each, they must leave what one PSet a pixel leaves.
  constexpr int kW = 3, kH = 4;
  const runtime::Color skip = runtime::Form::kNoPixel;
  std::vector<runtime::Color> each;
  // Makes 48 colours, four blocks of 3 x 4, with a skipped pixel at 2, 7, 12 and so on. The stride
  // of 5 shares no factor with the block's width or height, so the gaps fall in different places
  // from row to row.
  for (int i = 0; i < 4 * kW * kH; ++i) each.push_back(i % 5 == 2 ? skip : RGB(i * 9, 255 - i, 7));
  const std::vector<runtime::Color> one(each.begin(), each.begin() + kW * kH);
  struct Case {
    std::vector<float> xs;
    float y;
    bool shared;
  };
  // On a 64 x 48 form, a block at x = -2 keeps its last column and one at 62 its first two; x =
  // -40 and 100 draw nothing. With y = -1 the first row is cut, and with y = 46 just two of four
  // rows remain.
  for (const Case& c : std::vector<Case>{{{-2, 10, 30, 62}, -1, false},
                                         {{-2, 10, 30, 62}, 46, true},
                                         {{-5, 62, 100, -40}, 20, false},
                                         {{0, 4, 8, 61}, 0, true},
                                         {{3, 20, 40, 50}, -2, false}}) {
    const std::vector<runtime::Color>& colours = c.shared ? one : each;
    ProbeHarness rows(64, 48);
    rows.program.Me.PSetBlocks(c.xs, c.y, kW, kH, colours);
    ProbeHarness pixels(64, 48);
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      for (int r = 0; r < kH; ++r) {
        for (int k = 0; k < kW; ++k) {
          // Colours run along a row, then down the block, then on to the next block. With separate
          // blocks, i = 2, r = 1, k = 2 reads 2 * 12 + 3 + 2 = 29; with a shared one the block
          // offset is 0 and it reads 5.
          const runtime::Color colour = colours[(c.shared ? 0 : i * kW * kH) + r * kW + k];
          if (colour != skip) pixels.program.Me.PSet(c.xs[i] + k, c.y + r, colour);
        }
      }
    }
    rows.frames(1);
    pixels.frames(1);
    int drawn = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(rows.pixel(x, y), pixels.pixel(x, y)) << x << "," << y << " y " << c.y;
        // Counts pixels that differ from the background, so that two blank forms cannot pass as
        // equal.
        drawn += pixels.pixel(x, y) != pixels.program.Me.BackColor() ? 1 : 0;
      }
    }
    EXPECT_GT(drawn, 0);
  }
}

TEST(FormDrawing, RowsTakeTheSamePixelsAsOnePSetEach) {
  // Rows have their own paths: written whole, background and all, outside everything drawn so
  // far, over it inside; a tile for every cell or one each, periods that divide 16 or not,
  // clipped at every edge. They must leave what one PSet a pixel leaves, on any background.
  const runtime::Color skip = runtime::Form::kNoPixel;
  // Three tiles of 16 colours one after another, with a skipped pixel at 1, 4, 7 and so on. 16 is
  // not a multiple of 3, so the gaps sit at different offsets in each tile.
  std::vector<runtime::Color> tiles;
  for (int i = 0; i < 3 * 16; ++i) tiles.push_back(i % 3 == 1 ? skip : RGB(200, i * 5, 40));
  const std::vector<std::uint16_t> cells{2, 0, 0, 1, 2, 1};
  struct Case {
    const char* what;
    int width;  // of a cell
    bool per_cell;
    float x, y;
    int length;
    std::function<void(runtime::Form&)> before;
  };
  const auto nothing = [](runtime::Form&) {};
  // The drawing made beforehand decides where the rows fall. They cover y to y + 5: 18 to 23 takes
  // in the point at row 20 and 38 to 43 the line at row 40, while -2 to 3 stays above the point at
  // row 30 and 40 to 45 below the line at row 2.
  for (const Case& c : std::vector<Case>{
           {"first drawing, one tile", 16, false, 0, 0, 64, nothing},
           {"below a point, a tile each", 16, true, -5, 18, 90,
            [](runtime::Form& f) { f.PSet(30, 20, RGB(0, 0, 255)); }},
           {"across a line, period 5", 5, false, 3, 38, 70,
            [](runtime::Form& f) { f.Line(0, 40, 63, 40, RGB(9, 9, 9)); }},
           {"above and off the top", 16, false, 10, -2, 40,
            [](runtime::Form& f) { f.PSet(2, 30, RGB(1, 1, 1)); }},
           {"far below, wider", 16, true, -20, 40, 200,
            [](runtime::Form& f) { f.Line(20, 2, 30, 2, RGB(3, 3, 3)); }},
       }) {
    // Without a cell list a single tile repeats along the row, so just its first c.width colours
    // are passed. The period-5 case therefore uses five of the 48.
    const std::span<const runtime::Color> used(tiles.data(), c.per_cell ? tiles.size() : c.width);
    const std::span<const std::uint16_t> which =
        c.per_cell ? std::span<const std::uint16_t>(cells) : std::span<const std::uint16_t>();
    const runtime::Form::Row row(used, c.width, c.length, which);
    // The same row six times, one under the other, which is why the reference below picks its
    // colour without looking at k.
    const std::vector<const runtime::Form::Row*> rows(6, &row);
    ProbeHarness fast(64, 48);
    ProbeHarness slow(64, 48);
    // Both forms get the same background and earlier drawing, and a frame is run before the rows,
    // so the rows are drawn on forms that start out alike.
    for (ProbeHarness* h : {&fast, &slow}) {
      h->program.Me.BackColor(RGB(10, 20, 30));
      c.before(h->program.Me);
      h->frames(1);
    }
    fast.program.Me.PSetRows(c.x, c.y, rows);
    // A cell list ends the row when it runs out. Six cells of 16 make 96 columns, so length 200 is
    // cut to 96, while length 90 stays 90 and ends inside the last cell.
    const int end = which.empty() ? c.length : std::min<int>(c.length, 6 * c.width);
    for (int k = 0; k < 6; ++k) {
      for (int i = 0; i < end; ++i) {
        const std::size_t tile = which.empty() ? 0 : which[static_cast<std::size_t>(i / c.width)];
        // For width 16, i = 53 is in cell 3 at offset 5. That cell names tile 1, so the colour is
        // used[1 * 16 + 5], number 21.
        const runtime::Color colour = used[tile * c.width + i % c.width];
        if (colour != skip) slow.program.Me.PSet(c.x + i, c.y + k, colour);
      }
    }
    fast.frames(1);
    slow.frames(1);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(fast.pixel(x, y), slow.pixel(x, y)) << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(Labels, CaptionWrapsAtBlanksAndIsClippedToTheBox) {
  ProbeHarness h(300, 200);
  auto& label = h.program.Label1;
  label.Left = 20;
  label.Top = 30;
  label.Width = 60;
  label.Height = 25;
  label.ForeColor = RGB(0, 255, 0);
  label.Font = {"Arial", 9, false};
  label.Caption = "one two three four five six seven eight nine ten";
  // No handler is set here, so the key changes nothing itself; it runs the loop, and the label is
  // painted with the properties just assigned.
  h.key(0);
  const auto ink =
      testing_support::count_ink(h.frame(), RGB(0, 255, 0), {20, 30, 60, 25}, h.frame().bounds());
  EXPECT_GT(ink.inside, 30);
  EXPECT_EQ(ink.outside, 0) << "text beyond the label's box must not show";
  // More than one line shows: there is ink in the lower half of the box.
  EXPECT_GT(
      testing_support::count_ink(h.frame(), RGB(0, 255, 0), {20, 45, 60, 10}, h.frame().bounds())
          .inside,
      0);
  // Hiding the label has to remove the text already on the frame, not just stop painting it again.
  label.Visible = false;
  h.key(0);
  EXPECT_EQ(testing_support::count_ink(h.frame(), RGB(0, 255, 0), {}, h.frame().bounds()).outside,
            0);
}

TEST(Timers, TickAtMostOncePerFrameAndNeverCatchUp) {
  ProbeHarness h(16, 16, 60.0);
  int fast = 0;
  int slow = 0;
  auto& p = h.program;
  p.Timer1.Interval = 1;
  p.Timer1.handler = [&] {
    ++fast;
    // The new colour gives the loop something to present after a tick. Without a visible change,
    // frames could go by unpresented and the count of 120 below would not hold.
    p.Me.BackColor(RGB(fast & 0xff, 0, 0));  // a visible change every tick
  };
  p.Timer2.Interval = 50;
  p.Timer2.handler = [&] { ++slow; };
  p.on_key = [&](int k) {
    if (k == 'A') {
      p.Timer1.Enabled = true;
      p.Timer2.Enabled = true;
    }
    if (k == 'W') {
      // A handler that keeps the loop busy for a whole second.
      h.platform.sleep_until(h.platform.now() + 1s);
    }
  };
  h.key('A');
  const long start = h.platform.frames_presented();
  h.frames(120);
  EXPECT_EQ(h.platform.frames_presented() - start, 120);
  EXPECT_NEAR(fast, 120, 1) << "a 1 ms timer ticks once per frame";
  // At 60 Hz a frame lasts about 16.7 ms, so 1 ms is over by the next frame, and 50 ms is three
  // frames: 120 / 3 = 40 ticks. The tolerance of one covers where the first tick falls.
  EXPECT_NEAR(slow, 40, 1) << "a 50 ms timer ticks every third frame at 60 Hz";
  const int before_fast = fast;
  const int before_slow = slow;
  h.key('W');
  h.frames(1);
  EXPECT_LE(fast - before_fast, 2);
  EXPECT_LE(slow - before_slow, 1) << "missed ticks must not come in a burst";
}

TEST(Loop, IdleWithNothingToDoDoesNotRepaint) {
  ProbeHarness h(16, 16);
  // Lets the first paint happen before the frames are counted, so that a later present would be
  // one too many.
  h.settle();
  const long frames = h.platform.frames_presented();
  EXPECT_EQ(h.rt.step(), runtime::Runtime::Step::Idle);
  h.key(runtime::vk::Space);  // a key that changes nothing
  EXPECT_EQ(h.platform.frames_presented(), frames);
}

TEST(Loop, KeyInsideDoEventsRunsItsWholeHandlerAndEndUnwindsFromAnyDepth) {
  ProbeHarness h(16, 16);
  auto& p = h.program;
  int depth = 0;
  int max_depth = 0;
  int unwound = 0;
  // Counts handlers that are left, by a normal return or by unwinding, since the destructor runs
  // either way.
  struct Guard {
    int& n;
    ~Guard() { ++n; }
  };
  p.on_key = [&](int k) {
    Guard g{unwound};
    if (k == 'L') {
      ++depth;
      max_depth = std::max(max_depth, depth);
      // Keeps the handler on the stack long enough for keys that fall due later to arrive inside
      // it.
      for (int i = 0; i < 10; ++i) p.rt.DoEvents();
      // End leaves the handler from inside the loop above, so this line is not reached in this
      // test and depth stays at 2. That is why max_depth is what gets checked.
      --depth;
    }
    if (k == runtime::vk::Escape) p.rt.End();
  };
  const auto period = h.platform.frame_period();
  // The first L starts looping, the second arrives inside it three periods later, and Escape
  // arrives inside the second after six. Three handlers are then on the stack, but Escape does not
  // raise depth, so max_depth is 2 while unwound is 3.
  h.platform.push_key('L');
  h.platform.push_key('L', 3 * period);
  h.platform.push_key(runtime::vk::Escape, 6 * period);
  h.settle();
  EXPECT_TRUE(h.ended());
  EXPECT_EQ(max_depth, 2);
  EXPECT_EQ(unwound, 3) << "every handler on the stack unwinds";
  EXPECT_EQ(p.keys, (std::vector<int>{'L', 'L', runtime::vk::Escape}));
}

TEST(Loop, AfterEndTheFrameIsTheFormAsTheProgramLeftIt) {
  // The frame shows the drawing from the form's own pixels: a handler that erases, draws and
  // ends must not leave a frame that mixes the last one shown with what came after.
  ProbeHarness h(64, 48);
  auto& me = h.program.Me;
  h.program.on_key = [&](int k) {
    if (k == 'D') me.Line(0, 5, 63, 5, RGB(255, 0, 0));
    if (k == runtime::vk::Escape) {
      // Erase, draw and end happen in one handler, so no frame is due between them. The red line
      // from the earlier frame must be gone and the green pixel present all the same.
      me.Cls();
      me.PSet(7, 30, RGB(0, 255, 0));
      h.program.rt.End();
    }
  };
  h.key('D');
  ASSERT_EQ(h.pixel(40, 5), RGB(255, 0, 0));
  h.key(runtime::vk::Escape);
  ASSERT_TRUE(h.ended());
  EXPECT_EQ(h.pixel(40, 5), me.BackColor());
  EXPECT_EQ(h.pixel(7, 30), RGB(0, 255, 0));
}

// The close request alone must end the program, without the form's code calling End.
TEST(Loop, CloseRequestEndsTheProgram) {
  ProbeHarness h(16, 16);
  runtime::Event close;
  close.kind = runtime::Event::Kind::Close;
  h.platform.push(close);
  h.settle();
  EXPECT_TRUE(h.ended());
}

TEST(Loop, ShiftStateIsPassedAndMouseMovesArriveInPixels) {
  ProbeHarness h(16, 16);
  runtime::Event e;
  e.kind = runtime::Event::Kind::KeyDown;
  e.key = 'Q';
  // The flag reaches the handler as the number 1 in Shift.
  e.shift = true;
  h.platform.push(e);
  // y = 700.25 is far below a form 16 pixels high. The position must arrive neither rounded nor
  // held to the form's bounds. Both numbers are exact as floats, so they can be compared for
  // equality.
  h.mouse(2.5f, 700.25f);
  h.settle();
  EXPECT_EQ(h.program.shifts, (std::vector<int>{1}));
  ASSERT_EQ(h.program.moves.size(), 1u);
  EXPECT_EQ(h.program.moves[0], std::make_pair(2.5f, 700.25f));
}

// Changed rectangles recomposed one by one must give exactly the frame a full recomposition
// gives, and a backend that uploads only the changed parts of the patches must show it too;
// anything else shows stale pixels on a real screen.
TEST(Compositor, PartialRecompositionEqualsFullRecomposition) {
  testing_support::FakeText text;
  testing_support::RandomScene scene(text, 200, 150, 1234);
  runtime::Form& form = scene.form;
  runtime::Compositor incremental(text);
  runtime::Frame frame;
  // Stands for a texture that lives through the whole run. It starts in a marker colour, so a
  // pixel that should have been uploaded and was not shows up as a mismatch.
  std::vector<runtime::Pixel> texture(200 * 150, 0xdeadbe);
  for (int step = 0; step < 400; ++step) {
    scene.step();
    // The compositor and its frame are kept from step to step and repaint only what changed. The
    // pair made new below has no earlier state to rely on, so it paints the whole form and serves
    // as the reference.
    const std::vector<runtime::Rect> changed = incremental.compose(form, frame);
    runtime::Compositor fresh(text);
    runtime::Frame expected;
    fresh.compose(form, expected);
    // What a backend that keeps the patches' pixels in a texture shows: it uploads only what
    // changed inside the patches, clears to the background and draws the patches.
    for (std::size_t i = 0; i < frame.patches().size(); ++i) {
      for (const auto& c : changed) {
        const runtime::Rect r = runtime::intersect(c, frame.patches()[i]);
        for (int y = r.y; y < r.bottom(); ++y) {
          for (int x = r.x; x < r.right(); ++x) {
            // A patch's row starts at the patch's own left edge, while the texture is addressed in
            // frame coordinates. For a patch at x = 30, frame column 34 is element 4 of the row.
            texture[y * 200 + x] = frame.patch_row(i, y)[x - frame.patches()[i].x];
          }
        }
      }
    }
    const runtime::Pixel* materialised = frame.data();
    std::vector<runtime::Pixel> copied(200 * 150, 0xdeadbe);
    // Copies a part that touches no edge of the frame. The pixels land at their frame coordinates
    // in a buffer 200 wide, so the loops compare x from 13 to 162 and y from 7 to 126.
    frame.copy_to({13, 7, 150, 120}, copied.data(), 200);
    for (int y = 7; y < 127; ++y) {
      for (int x = 13; x < 163; ++x) {
        ASSERT_EQ(runtime::from_pixel(copied[y * 200 + x]), expected.at(x, y))
            << "copied, step " << step << " at " << x << "," << y;
      }
    }
    for (int y = 0; y < 150; ++y) {
      for (int x = 0; x < 200; ++x) {
        ASSERT_EQ(frame.at(x, y), expected.at(x, y)) << "step " << step << " at " << x << "," << y;
        ASSERT_EQ(runtime::from_pixel(materialised[y * 200 + x]), expected.at(x, y))
            << "materialised, step " << step << " at " << x << "," << y;
        // Outside the patches the background shows. Where patches overlap, their order does not
        // matter here, since they read the same place in the one texture.
        runtime::Pixel shown = frame.background();
        for (const auto& patch : frame.patches()) {
          if (patch.contains(x, y)) shown = texture[y * 200 + x];
        }
        ASSERT_EQ(runtime::from_pixel(shown), expected.at(x, y))
            << "as a texture-caching backend shows it, step " << step << " at " << x << "," << y;
      }
    }
  }
}

TEST(Compositor, AFrameCopyKeepsItsPixelsWhileTheDrawingGoesOn) {
  // A composed frame shows the drawing as it is; a copy of it holds its own pixels.
  testing_support::FakeText text;
  runtime::Form form(text);
  form.surface().resize(40, 30);
  runtime::Label label;
  label.Caption = "x";
  label.Left = 5;
  label.Top = 5;
  label.Width = 20;
  label.Height = 16;
  label.ForeColor = RGB(255, 255, 255);
  form.add(label);
  form.Line(0, 10, 39, 10, RGB(0, 0, 200));
  runtime::Compositor compositor(text);
  runtime::Frame frame;
  compositor.compose(form, frame);
  // Taken before the form is drawn on again. The frame itself goes on to follow the drawing, while
  // the copy must keep the blue line at row 10.
  const runtime::Frame copy = frame;
  std::vector<runtime::Color> before;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) before.push_back(frame.at(x, y));
  }
  form.Cls();
  form.Line(0, 20, 39, 20, RGB(0, 200, 0));
  compositor.compose(form, frame);
  EXPECT_EQ(frame.at(30, 10), form.BackColor());
  EXPECT_EQ(frame.at(30, 20), RGB(0, 200, 0));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(copy.at(x, y), before[static_cast<std::size_t>(y * 40 + x)]) << x << "," << y;
      // The copy is read pixel by pixel and as one block of memory, and both must still give the
      // old picture after the form has changed.
      ASSERT_EQ(runtime::from_pixel(copy.data()[y * 40 + x]), copy.at(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(copy.at(30, 10), RGB(0, 0, 200));
}

TEST(Compositor, AFrameWrittenByHandIsRepaintedWhole) {
  // Writing pixels makes a frame plain; the compositor must not take the patches it remembers
  // as still holding their pixels.
  testing_support::FakeText text;
  testing_support::RandomScene scene(text, 120, 90, 99);
  runtime::Compositor compositor(text);
  runtime::Frame frame;
  for (int step = 0; step < 60; ++step) {
    scene.step();
    compositor.compose(scene.form, frame);
    // Overwrites the composed frame at steps 3, 10, 17 and so on. Those steps are not compared, as
    // the frame no longer shows the form. The test lies in the step after, where composing must
    // replace the filled pixels even in places the scene did not change.
    if (step % 7 == 3) frame.fill({0, 0, 120, 90}, 0x123456);
    if (step % 7 != 3) {
      runtime::Compositor fresh(text);
      runtime::Frame expected;
      fresh.compose(scene.form, expected);
      for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
          ASSERT_EQ(frame.at(x, y), expected.at(x, y))
              << "step " << step << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Compositor, MovingAThinLineRepaintsOnlyStrips) {
  testing_support::FakeText text;
  runtime::Form form(text);
  form.surface().resize(1920, 1080);
  runtime::Line vertical;
  // The line runs far beyond the 1080 rows of the surface, so the changed area stays within the
  // limit below only if it is cut to the surface.
  vertical.Y2 = 16200;
  form.add(vertical);
  runtime::Compositor c(text);
  runtime::Frame frame;
  c.compose(form, frame);
  vertical.X1 = vertical.X2 = 1;
  long long area = 0;
  for (const auto& r : c.compose(form, frame)) area += r.area();
  // The old and the new position are one column of 1080 pixels each, 2160 together, against
  // 2,073,600 for the whole surface.
  EXPECT_LE(area, 2LL * 1080);
  EXPECT_TRUE(c.compose(form, frame).empty()) << "nothing changed, nothing to repaint";
}

// A backend may send a frame of one colour as that colour alone: the frame says so exactly while
// nothing but the background shows (a hidden line, an erased drawing), and not once anything
// lies over it.
TEST(Compositor, AFrameIsOneColourOnlyWhileNothingButTheBackgroundShows) {
  testing_support::FakeText text;
  runtime::Form form(text);
  form.surface().resize(64, 48);
  runtime::Line line;
  line.X2 = 63;
  line.Visible = false;
  form.add(line);
  runtime::Compositor c(text);
  runtime::Frame frame;
  // The steps build on one another with the same form, compositor and frame: the background set in
  // the second stays for the rest, and the line is hidden again before the pixel is drawn. Their
  // order therefore matters.
  const struct {
    const char* what;
    std::function<void()> change;
    bool one_colour;
  } steps[] = {
      {"a hidden line", [] {}, true},
      {"a new background", [&] { form.BackColor(RGB(9, 0, 0)); }, true},
      {"the line shown", [&] { line.Visible = true; }, false},
      {"the line hidden again", [&] { line.Visible = false; }, true},
      {"a pixel drawn", [&] { form.PSet(3, 4, RGB(1, 2, 3)); }, false},
      {"the drawing erased", [&] { form.Cls(); }, true},
  };
  for (const auto& step : steps) {
    step.change();
    c.compose(form, frame);
    EXPECT_EQ(frame.one_colour(), step.one_colour) << step.what;
    if (frame.one_colour()) {
      // The far corner is clear of the line in row 0 and the pixel at 3,4, so it shows whether the
      // one colour is the form's present background and not an earlier one.
      EXPECT_EQ(frame.at(63, 47), form.BackColor()) << step.what;
    }
  }
}

}  // namespace
