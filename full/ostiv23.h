// The full edition's window "Ostiv": its controls in design order, its state record and its
// event handlers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/key_palette.h"
#include "app/program_state.h"
#include "core/crosshair.h"
#include "runtime/controls.h"
#include "runtime/form.h"
#include "runtime/runtime.h"

namespace full {

// The lines of the key help, in slot order; Form_Load copies them into helptext.
extern const std::array<std::string_view, 18> kHelpLines;

// Every key Form_KeyDown acts on, as a touch screen's key palette offers them.
extern const std::array<app::PaletteKey, 44> kKeyPalette;

class Ostiv final : public runtime::FormProgram, public app::ReportsState {
 public:
  explicit Ostiv(runtime::Runtime& rt);

  runtime::Form& form() override { return Me; }
  void Form_Load() override;
  void Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override;
  void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override;
  void Timer1_Timer();
  app::ProgramState program_state() const override;

  // F1: the key help, printed one line per tick of TmrHelpview.
  void help_view();
  void TmrHelpview_Timer();
  // L: the shrinking circle on the crosshair centre.
  void LineFind();
  // P: the numbered 16-pixel grid on and off.
  void pattern_key();
  void patterndraw();
  void patterndraw_unbanded(runtime::Color line, runtime::Color complement, runtime::Color paper,
                            std::int16_t W, std::int16_t H);
  void number_row(std::int16_t y, std::int16_t row, std::int16_t W, runtime::Color line,
                  runtime::Color complement, runtime::Color paper);
  void printnum(std::int16_t dx, std::int16_t dy, std::int16_t number, runtime::Color color,
                runtime::Color bcolor);

  void refresh_status();
  void hide_marks();
  void show_marks();
  void place_readouts();

  // The form and its controls, in the order the window's design lists them.
  runtime::Form Me;
  runtime::Timer Timer1;
  runtime::Timer TmrHelpview;
  runtime::Label Label6;
  runtime::Shape Shape2;
  runtime::Label Label5;
  runtime::Label Label4;
  runtime::Label Label3;
  runtime::Label Label2;
  std::array<runtime::Shape, 2> Shape1;
  runtime::Line Line2;
  runtime::Line Line1;

  // The state record.
  std::int16_t gap = 0;
  std::int16_t bred = 0, bgreen = 0, bblue = 0;
  std::int16_t lred = 0, lgreen = 0, lblue = 0;
  std::int32_t zerox = 0, zeroy = 0;
  std::int16_t autodim = 0;
  std::int16_t dimphase = 0;
  std::int16_t mousemode = 0;
  std::int16_t helpon = 0;
  std::int16_t helpline = 0;
  std::array<std::string, 21> helptext;
  std::int16_t patternon = 0;
  std::int16_t cellrow = 0, cellcol = 0;

 private:
  void line_preset(int red, int green, int blue);
  // Label4 and Label5 from the background and line colours, at start-up and in every refresh.
  void write_colour_readouts();
  core::Crosshair crosshair() { return {Line1, Line2, Shape1, Label2, Label3}; }

  runtime::Runtime& rt;
  int linefind_depth_ = 0;  // LineFind calls running, nested ones included
};

}  // namespace full
