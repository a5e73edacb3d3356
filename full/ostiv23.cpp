// The full edition: design, start-up, key dispatch and status refresh.
#include "full/ostiv23.h"

#include "base/keys.h"
#include "core/color.h"
#include "core/label.h"
#include "core/readout.h"

namespace full {

using runtime::RGB;

namespace {
constexpr runtime::Color kWhite = RGB(255, 255, 255);
constexpr runtime::Color kRed = RGB(255, 0, 0);
}  // namespace

// Me is initialised from the parameter, not from rt: members are built in declaration order and rt
// is declared after Me, so it is not yet bound at that point. The window keeps a reference to the
// runtime, which must outlive it.
Ostiv::Ostiv(runtime::Runtime& runtime) : Me(runtime.text()), rt(runtime) {
  // The window as designed.
  Me.Caption = "OSTIV POSITION";
  Me.BackColor(0);
  Me.FontName = "돋움체";
  Me.FontSize = 9;
  Me.FontBold = false;

  Timer1.Interval = 1;
  Timer1.Enabled = false;
  TmrHelpview.Interval = 50;
  TmrHelpview.Enabled = false;

  Label6 = core::make_label(735, 540, 58, 16, kWhite, {"굴림", 12, true}, "Ver 2.3");
  Shape2.Shape = runtime::Shape::Circle;
  Shape2.BorderColor = kWhite;
  Shape2.Visible = false;
  Label5 = core::make_label(599, 563, 216, 13, kWhite, {"Arial", 9, false});
  Label4 = core::make_label(599, 579, 216, 13, kWhite, {"Arial", 9, false});
  Label3 = core::make_label(10, 27, 63, 17, kWhite, {"Fixedsys", 12, false}, "Y:0");
  Label2 = core::make_label(10, 10, 63, 17, kWhite, {"Fixedsys", 12, false}, "X:0");
  // crosshair() returns a struct of references, so the core functions write straight into this
  // window's controls. It needs a named variable because they take a non-const reference, which a
  // temporary cannot bind to.
  auto c = crosshair();
  core::design_crosshair(c, kRed);

  // The handlers capture this, so the window must stay at the same address while its timers can
  // fire.
  Timer1.handler = [this] { Timer1_Timer(); };
  TmrHelpview.handler = [this] { TmrHelpview_Timer(); };

  Me.add(Timer1);
  Me.add(TmrHelpview);
  Me.add(Label6);
  Me.add(Shape2);
  Me.add(Label5);
  Me.add(Label4);
  Me.add(Label3);
  Me.add(Label2);
  Me.add(Shape1[1]);
  Me.add(Shape1[0]);
  Me.add(Line2);
  Me.add(Line1);
}

void Ostiv::Form_Load() {
  Me.WindowState = 2;
  auto c = crosshair();
  // Runs after WindowState is set, since the lines' far ends come from the window's width and
  // height.
  core::start_crosshair(c, Me.Width, Me.Height);
  lred = 255;
  lgreen = 0;
  lblue = 0;
  gap = 1;
  Line1.BorderColor = kRed;
  Line2.BorderColor = kRed;
  Shape1[0].BorderColor = kRed;
  Shape1[1].BorderColor = kRed;
  // The on/off fields hold 0 or -1, because they are toggled with ~. A stored 1 would turn into
  // -2, still nonzero, and the flag would never go off.
  autodim = 0;
  zerox = 0;
  zeroy = 0;
  // Reads the line components, so it must follow their assignment: the line readout starts as
  // "Line R:255  G:000  B:000".
  write_colour_readouts();
  helpon = 0;
  patternon = 0;
  // helptext has more slots than there are help lines; the remaining ones stay empty, and
  // TmrHelpview_Timer stops before reaching them.
  for (std::size_t slot = 0; slot < kHelpLines.size(); ++slot) {
    helptext[slot] = kHelpLines[slot];
  }
}

// The branches mostly just change state; the refresh_status at the end makes the change visible,
// and it runs for unmatched keys too.
void Ostiv::Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) {
  (void)Shift;  // a key acts the same with Shift or Ctrl held
  namespace vk = runtime::vk;
  const int key = KeyCode;
  // One chain of tests in the table's order; the first match acts.
  if (core::is_arrow(key)) {
    auto c = crosshair();
    core::move_crosshair(c, key, gap);
  } else if (key == vk::Escape) {
    rt.End();
  } else if (key == vk::F1) {
    help_view();
  } else if (key == vk::F5) {
    line_preset(255, 0, 0);
  } else if (key == vk::F6) {
    line_preset(0, 255, 0);
  } else if (key == vk::F7) {
    line_preset(0, 0, 255);
  } else if (key == vk::F8) {
    line_preset(255, 255, 255);
  } else if (const auto digit = core::gap_from_key(key)) {
    gap = *digit;
  } else if (key == 'A') {
    autodim = static_cast<std::int16_t>(~autodim);
    // The ramp restarts with red rising, but from the present background: red climbs from its
    // current value while green and blue keep theirs until their phases.
    if (autodim != 0) {
      dimphase = 0;
      hide_marks();
      Timer1.Enabled = true;
    } else {
      // Stopping leaves a black background, not the colour the ramp had reached.
      show_marks();
      Timer1.Enabled = false;
      bred = 0;
      bgreen = 0;
      bblue = 0;
    }
  } else if (key == 'K') {
    // The pointer's shape does not change here; Form_MouseMove sets it on the next mouse movement.
    mousemode = static_cast<std::int16_t>(~mousemode);
  } else if (key == 'L') {
    // LineFind calls DoEvents for each frame, so other handlers, this one included, can run and
    // change the state before it returns.
    LineFind();
  } else if (key == 'Z') {
    // The origin is a whole number while the centre may not be: a centre at 10.5 gives origin 10,
    // and the readout then shows "X:0.5".
    zerox = core::to_origin(Line1.X1);
    zeroy = core::to_origin(Line2.Y1);
  } else if (const auto preset = core::background_preset(key)) {
    bred = preset->red;
    bgreen = preset->green;
    bblue = preset->blue;
  } else if (const auto step = core::background_step(key)) {
    core::apply_step(*step, gap, bred, bgreen, bblue);
  } else if (key == 'G' || key == 'B' || key == 'H' || key == 'N' || key == 'J' || key == 'M') {
    // The line colour's pairs, in the same order as the background's: G/B red, H/N green, J/M blue.
    const core::Step step{key == 'G' || key == 'B'   ? 0
                          : key == 'H' || key == 'N' ? 1
                                                     : 2,
                          key == 'G' || key == 'H' || key == 'J'};
    core::apply_step(step, gap, lred, lgreen, lblue);
  } else if (key == 'P') {
    pattern_key();
  }
  refresh_status();
}

void Ostiv::line_preset(int red, int green, int blue) {
  lred = static_cast<std::int16_t>(red);
  lgreen = static_cast<std::int16_t>(green);
  lblue = static_cast<std::int16_t>(blue);
}

void Ostiv::place_readouts() {
  auto c = crosshair();
  core::place_readouts(c);
}

// Mouse moves do not pass through refresh_status, so this handler updates the two coordinate
// captions itself.
void Ostiv::Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
  (void)Button, (void)Shift;
  if (mousemode == 0) {
    Me.MousePointer = 0;
    return;
  }
  Me.MousePointer = 2;
  // Only the coordinate across each line changes; the ends set at start-up keep their length.
  Line1.X1 = X;
  Line1.X2 = X;
  Line2.Y1 = Y;
  Line2.Y2 = Y;
  // The offsets are half the marker sizes rounded down: X = 100 puts the outer marker's left at
  // 95, covering 95 to 105.
  Shape1[0].Top = Y - 2.0f;
  Shape1[1].Top = Y - 5.0f;
  Shape1[0].Left = X - 2.0f;
  Shape1[1].Left = X - 5.0f;
  // Comes after the lines have moved, because the readouts are placed from the centre they define.
  place_readouts();
  Label2.Caption = core::axis_readout("X", Line1.X1, zerox, rt.decimal_separator());
  Label3.Caption = core::axis_readout("Y", Line2.Y1, zeroy, rt.decimal_separator());
}

// One step of the automatic ramp: up or down by `gap` on the phase's component; the tick that
// would pass the bound shows the bound and moves to the next phase.
void Ostiv::Timer1_Timer() {
  // dimphase runs from 0 to 5: half of it picks the component and its parity the direction, so 0
  // and 1 are red up and down, 2 and 3 green, 4 and 5 blue.
  std::int16_t* const components[3] = {&bred, &bgreen, &bblue};
  std::int16_t& c = *components[dimphase / 2];
  const bool up = dimphase % 2 == 0;
  const auto value = static_cast<std::int16_t>(up ? c + gap : c - gap);
  // With gap 7, 252 would become 259, so red shows 255 and the phase advances. Landing exactly on
  // 255 does not advance it; the next tick does, showing 255 once more.
  if (up && value > 255) {
    c = 255;
    dimphase = static_cast<std::int16_t>((dimphase + 1) % 6);
  } else if (!up && value < 0) {
    c = 0;
    dimphase = static_cast<std::int16_t>((dimphase + 1) % 6);
  } else {
    c = value;
  }
  // Only the background is painted per tick; the colour captions catch up at the next
  // refresh_status.
  Me.BackColor(RGB(bred, bgreen, bblue));
}

void Ostiv::refresh_status() {
  Me.BackColor(RGB(bred, bgreen, bblue));
  write_colour_readouts();
  Label2.Caption = core::axis_readout("X", Line1.X1, zerox, rt.decimal_separator());
  Label3.Caption = core::axis_readout("Y", Line2.Y1, zeroy, rt.decimal_separator());
  const runtime::Color inverse = RGB(255 - bred, 255 - bgreen, 255 - bblue);
  Label2.ForeColor = inverse;
  Label3.ForeColor = inverse;
  Label4.ForeColor = inverse;
  Label5.ForeColor = inverse;
  Label6.ForeColor = inverse;
  const runtime::Color line = RGB(lred, lgreen, lblue);
  Line1.BorderColor = line;
  Line2.BorderColor = line;
  Shape1[0].BorderColor = line;
  Shape1[1].BorderColor = line;
}

void Ostiv::write_colour_readouts() {
  Label4.Caption = "Back R:" + core::three_digit(bred) + "  G:" + core::three_digit(bgreen) +
                   "  B:" + core::three_digit(bblue);
  Label5.Caption = "Line R:" + core::three_digit(lred) + "  G:" + core::three_digit(lgreen) +
                   "  B:" + core::three_digit(lblue);
}

app::ProgramState Ostiv::program_state() const {
  app::ProgramState s;
  s.program = "ostiv23";
  s.centre_x = Line1.X1;
  s.centre_y = Line2.Y1;
  s.origin_x = zerox;
  s.origin_y = zeroy;
  s.step = gap;
  s.background = RGB(bred, bgreen, bblue);
  s.line = RGB(lred, lgreen, lblue);
  s.ramp_running = autodim != 0;
  s.ramp_colour = s.background;  // each tick writes the ramp's colour into the background
  s.help = helpon != 0;
  s.grid = patternon != 0;
  // Counted rather than read from Shape2.Visible, since a nested LineFind hides the circle while
  // the outer one is still running.
  s.centre_finder = linefind_depth_ > 0;
  s.mouse_follow = mousemode != 0;
  return s;
}

// Used while the ramp runs or the grid is up. Shape2 is left out because LineFind shows and hides
// it.
void Ostiv::hide_marks() {
  for (runtime::Label* l : {&Label2, &Label3, &Label4, &Label5, &Label6}) l->Visible = false;
  Line1.Visible = false;
  Line2.Visible = false;
  Shape1[0].Visible = false;
  Shape1[1].Visible = false;
}

void Ostiv::show_marks() {
  for (runtime::Label* l : {&Label2, &Label3, &Label4, &Label5, &Label6}) l->Visible = true;
  Line1.Visible = true;
  Line2.Visible = true;
  Shape1[0].Visible = true;
  Shape1[1].Visible = true;
}

}  // namespace full
