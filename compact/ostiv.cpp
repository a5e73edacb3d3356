// The compact edition: design, start-up, key dispatch and status refresh.
#include "compact/ostiv.h"

#include "base/keys.h"
#include "compact/failure.h"
#include "core/color.h"
#include "core/label.h"
#include "core/readout.h"

namespace compact {

using runtime::RGB;

namespace {
constexpr runtime::Color kRed = RGB(255, 0, 0);
constexpr runtime::Color kGreen = RGB(0, 255, 0);
constexpr runtime::Color kBlue = RGB(0, 0, 255);
constexpr runtime::Color kWhite = RGB(255, 255, 255);

const runtime::FontSpec kGulim{"굴림", 12, true};
}  // namespace

std::string colour_readout(std::int16_t red, std::int16_t green, std::int16_t blue) {
  return "R: " + core::three_digit(red) + "     G: " + core::three_digit(green) +
         "     B: " + core::three_digit(blue);
}

Ostiv::Ostiv(runtime::Runtime& runtime) : Me(runtime.text()), rt(runtime) {
  // The window as designed; it sets no font of its own.
  Me.Caption = "OSTIV POSITION";
  Me.BackColor(0);

  // Start-up replaces this caption before the first frame.
  Label4 = core::make_label(651, 585, 148, 13, kWhite, runtime::FontSpec{},
                            "R: 000     G: 000    B: 000");
  Label3 = core::make_label(10, 27, 93, 17, kRed, kGulim, "Y:0");
  Label2 = core::make_label(10, 10, 93, 17, kRed, kGulim, "X:0");
  Label1 = core::make_label(50, 36, 224, 599, kGreen, kGulim, key_help_caption());
  auto c = crosshair();
  core::design_crosshair(c, kRed);

  Me.add(Label4);
  Me.add(Label3);
  Me.add(Label2);
  Me.add(Label1);
  Me.add(Shape1[1]);
  Me.add(Shape1[0]);
  Me.add(Line2);
  Me.add(Line1);
}

void Ostiv::Form_Load() {
  Me.WindowState = 2;
  auto c = crosshair();
  core::start_crosshair(c, Me.Width, Me.Height);
  gap = 1;
  crosshair_colour(kRed);
  zerox = 0;
  zeroy = 0;
  Label4.Caption = colour_readout(bred, bgreen, bblue);
  Label1.Visible = false;
}

void Ostiv::Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) {
  (void)Shift;  // a key acts the same with Shift or Ctrl held
  const int key = KeyCode;
  run_handler(key_depth_, [&] {
    key_action(key);
    refresh_status();
  });
}

// One chain of tests in the key table's order; the first match acts.
void Ostiv::key_action(int key) {
  namespace vk = runtime::vk;
  if (core::is_arrow(key)) {
    auto c = crosshair();
    core::move_crosshair(c, key, gap);
  } else if (key == vk::Escape) {
    rt.End();
  } else if (key == vk::F1) {
    Label1.Visible = !Label1.Visible;
  } else if (key == vk::F5) {
    crosshair_colour(kRed);
  } else if (key == vk::F6) {
    crosshair_colour(kGreen);
  } else if (key == vk::F7) {
    crosshair_colour(kBlue);
  } else if (key == vk::F8) {
    crosshair_colour(kWhite);
  } else if (const auto digit = core::gap_from_key(key)) {
    gap = *digit;
  } else if (key == 'A') {
    rgb_sweep();
  } else if (key == 'Z') {
    zerox = core::to_origin(Line1.X1);
    zeroy = core::to_origin(Line2.Y1);
  } else if (const auto preset = core::background_preset(key)) {
    bred = preset->red;
    bgreen = preset->green;
    bblue = preset->blue;
    Me.BackColor(RGB(bred, bgreen, bblue));
  } else if (const auto step = core::background_step(key)) {
    core::apply_step(*step, gap, bred, bgreen, bblue);
  }
}

// Written straight into the four controls; nothing else records it.
void Ostiv::crosshair_colour(runtime::Color colour) {
  Line1.BorderColor = colour;
  Line2.BorderColor = colour;
  Shape1[0].BorderColor = colour;
  Shape1[1].BorderColor = colour;
}

// Colours of labels and crosshair are left alone: the labels keep their designed colours.
void Ostiv::refresh_status() {
  Me.BackColor(RGB(bred, bgreen, bblue));
  Label4.Caption = colour_readout(bred, bgreen, bblue);
  Label2.Caption = core::axis_readout("X", Line1.X1, zerox, rt.decimal_separator());
  Label3.Caption = core::axis_readout("Y", Line2.Y1, zeroy, rt.decimal_separator());
}

// The key help goes too, but show_marks leaves it hidden; the colour readout stays in view.
void Ostiv::hide_marks() {
  Label1.Visible = false;
  Label2.Visible = false;
  Label3.Visible = false;
  Line1.Visible = false;
  Line2.Visible = false;
  Shape1[0].Visible = false;
  Shape1[1].Visible = false;
}

void Ostiv::show_marks() {
  Label2.Visible = true;
  Label3.Visible = true;
  Line1.Visible = true;
  Line2.Visible = true;
  Shape1[0].Visible = true;
  Shape1[1].Visible = true;
}

app::ProgramState Ostiv::program_state() const {
  app::ProgramState s;
  s.program = "ostiv";
  s.centre_x = Line1.X1;
  s.centre_y = Line2.Y1;
  s.origin_x = zerox;
  s.origin_y = zeroy;
  s.step = gap;
  s.background = RGB(bred, bgreen, bblue);
  s.line = Line1.BorderColor;  // the crosshair colour lives in its controls only
  s.ramp_running = sweep_depth_ > 0;
  s.ramp_colour = s.background;  // the sweep steps the background's own variables
  s.help = Label1.Visible;
  return s;
}

}  // namespace compact
