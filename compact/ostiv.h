// The compact edition's window "Ostiv": its controls in design order, its state and its event
// handlers, with the blocking colour sweep of key A.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/key_palette.h"
#include "app/program_state.h"
#include "core/crosshair.h"
#include "runtime/controls.h"
#include "runtime/form.h"
#include "runtime/runtime.h"

namespace compact {

// The key-help caption: one line of text whose runs of blanks lay the items out in the label.
std::string key_help_caption();

// Every key Form_KeyDown acts on, as a touch screen's key palette offers them.
extern const std::array<app::PaletteKey, 35> kKeyPalette;

// "R: 000     G: 000     B: 000"
std::string colour_readout(std::int16_t red, std::int16_t green, std::int16_t blue);

class Ostiv final : public runtime::FormProgram, public app::ReportsState {
 public:
  explicit Ostiv(runtime::Runtime& rt);

  runtime::Form& form() override { return Me; }
  void Form_Load() override;
  void Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override;

  void refresh_status();
  void hide_marks();
  void show_marks();
  void rgb_sweep();
  app::ProgramState program_state() const override;

  // The form and its controls, in the order the window's design lists them.
  runtime::Form Me;
  runtime::Label Label4;  // colour readout
  runtime::Label Label3;  // Y readout
  runtime::Label Label2;  // X readout
  runtime::Label Label1;  // key help
  std::array<runtime::Shape, 2> Shape1;
  runtime::Line Line2;
  runtime::Line Line1;

  // The state. The crosshair colour has no variable: it lives in the four BorderColors.
  std::int16_t gap = 0;
  std::int16_t bred = 0, bgreen = 0, bblue = 0;
  std::int32_t zerox = 0, zeroy = 0;

 private:
  void key_action(int key);
  void crosshair_colour(runtime::Color colour);
  core::Crosshair crosshair() { return {Line1, Line2, Shape1, Label2, Label3}; }

  runtime::Runtime& rt;
  int key_depth_ = 0;    // how many Form_KeyDown calls are running, nested ones included
  int sweep_depth_ = 0;  // how many sweeps are running, nested ones included
};

}  // namespace compact
