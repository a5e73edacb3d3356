// The full edition: design, start-up, key dispatch and status refresh.
#include "full/ostiv.h"

#include "core/readout.h"
#include "runtime/keys.h"

namespace full {

using runtime::RGB;

namespace {
constexpr runtime::Color kWhite = RGB(255, 255, 255);
constexpr runtime::Color kRed = RGB(255, 0, 0);

// Labels start white, which shows on the black background the constructor sets; refresh_status
// later recolours them to the inverse of the background. Label4 and Label5 take the empty default
// caption until Form_Load writes their colour readouts.
runtime::Label make_label(float left, float top, float width, float height,
                          runtime::FontSpec font, std::string caption = {}) {
  runtime::Label l;
  l.Left = left;
  l.Top = top;
  l.Width = width;
  l.Height = height;
  l.ForeColor = kWhite;
  l.Font = std::move(font);
  l.Caption = std::move(caption);
  return l;
}
}  // namespace

// Sets only what is fixed at design time. Whatever depends on the window's size, and the starting
// state, waits for Form_Load.
Ostiv::Ostiv(runtime::Runtime& runtime) : Me(runtime.text()), rt(runtime) {
  // The window as designed.
  Me.Caption = "OSTIV POSITION";
  Me.BackColor(0);
  Me.FontName = "돋움체";
  Me.FontSize = 9;
  Me.FontBold = false;

  // Both timers are configured but left stopped, so no tick comes before something enables them.
  Timer1.Interval = 1;
  Timer1.Enabled = false;
  TmrHelpview.Interval = 50;
  TmrHelpview.Enabled = false;

  Label6 = make_label(735, 540, 58, 16, {"굴림", 12, true}, "Ver 2.3");
  Shape2.Shape = runtime::Shape::Circle;
  Shape2.BorderColor = kWhite;
  Shape2.Visible = false;
  Label5 = make_label(599, 563, 216, 13, {"Arial", 9, false});
  Label4 = make_label(599, 579, 216, 13, {"Arial", 9, false});
  Label3 = make_label(10, 27, 63, 17, {"Fixedsys", 12, false}, "Y:0");
  Label2 = make_label(10, 10, 63, 17, {"Fixedsys", 12, false}, "X:0");
  // The sides are odd so that each marker has a middle pixel: 11 leaves 5 pixels on either side of
  // it, 5 leaves 2. Form_Load's offsets of -5 and -2 depend on these sizes.
  Shape1[1].Width = 11;
  Shape1[1].Height = 11;
  Shape1[1].BorderColor = kRed;
  Shape1[0].Width = 5;
  Shape1[0].Height = 5;
  Shape1[0].BorderColor = kRed;
  Line2.BorderColor = kRed;
  Line1.BorderColor = kRed;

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

// Puts the crosshair at (0, 0) and resets the state. The background components are not assigned
// here, so the Back readout shows the values they already hold.
void Ostiv::Form_Load() {
  Me.WindowState = 2;
  Line1.X1 = 0;
  Line1.X2 = 0;
  Line1.Y1 = 0;
  Line1.Y2 = Me.Height;
  Line2.X1 = 0;
  Line2.X2 = Me.Width;
  Line2.Y1 = 0;
  Line2.Y2 = 0;
  // Left -2 with width 5 covers pixels -2 to 2, and -5 with width 11 covers -5 to 5, so both
  // markers centre on 0.
  Shape1[0].Left = -2;
  Shape1[0].Top = -2;
  Shape1[1].Left = -5;
  Shape1[1].Top = -5;
  lred = 255;
  lgreen = 0;
  lblue = 0;
  gap = 1;
  Line1.BorderColor = kRed;
  Line2.BorderColor = kRed;
  Shape1[0].BorderColor = kRed;
  Shape1[1].BorderColor = kRed;
  autodim = 0;
  zerox = 0;
  zeroy = 0;
  Label4.Caption = "Back R:" + core::three_digit(bred) + "  G:" + core::three_digit(bgreen) +
                   "  B:" + core::three_digit(bblue);
  Label5.Caption = "Line R:" + core::three_digit(lred) + "  G:" + core::three_digit(lgreen) +
                   "  B:" + core::three_digit(lblue);
  helpon = 0;
  patternon = 0;
}

// Any key ends in refresh_status, whether or not it matched a test.
void Ostiv::Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) {
  (void)Shift;  // a key acts the same with Shift or Ctrl held
  const int key = KeyCode;
  namespace vk = runtime::vk;
  if (key == vk::Escape) {
    rt.End();
  }
  refresh_status();
}

// Rebuilds colours and captions from the state fields and the line positions, so code that changes
// a field has nothing to repaint itself as long as this runs afterwards.
void Ostiv::refresh_status() {
  Me.BackColor(RGB(bred, bgreen, bblue));
  Label4.Caption = "Back R:" + core::three_digit(bred) + "  G:" + core::three_digit(bgreen) +
                   "  B:" + core::three_digit(bblue);
  Label5.Caption = "Line R:" + core::three_digit(lred) + "  G:" + core::three_digit(lgreen) +
                   "  B:" + core::three_digit(lblue);
  // The readout is relative to the origin: a centre at 120 with zerox 100 shows "X:20".
  Label2.Caption = core::axis_readout("X", Line1.X1, zerox);
  Label3.Caption = core::axis_readout("Y", Line2.Y1, zeroy);
  // Each component is mirrored within 0 to 255, so a red background (255, 0, 0) gives cyan text
  // (0, 255, 255).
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

// Switches off the five labels, both lines and both markers. Shape2 is not touched.
void Ostiv::hide_marks() {
  for (runtime::Label* l : {&Label2, &Label3, &Label4, &Label5, &Label6}) l->Visible = false;
  Line1.Visible = false;
  Line2.Visible = false;
  Shape1[0].Visible = false;
  Shape1[1].Visible = false;
}

// Must name the same controls as hide_marks; one missing here would stay invisible after being
// hidden.
void Ostiv::show_marks() {
  for (runtime::Label* l : {&Label2, &Label3, &Label4, &Label5, &Label6}) l->Visible = true;
  Line1.Visible = true;
  Line2.Visible = true;
  Shape1[0].Visible = true;
  Shape1[1].Visible = true;
}

}  // namespace full
