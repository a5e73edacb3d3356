// F1: the key help, printed onto the drawing surface one line per tick of TmrHelpview.
#include <array>
#include <string_view>

#include "full/ostiv23.h"

namespace full {

const std::array<std::string_view, 18> kHelpLines = {
    "<< Ostiv좌표 프로그램 도움말 >>    Build 2004/08/10",
    "",
    "Q~I : 빨강 초록 파랑 노랑 하늘 보라 하얀 검정",
    "A   : 빨강 초록 파랑 - 자동 디밍",
    "Z   : 좌표 영점 설정",
    "S/X : 빨강 증가/감소",
    "D/C : 초록 증가/감소",
    "F/V : 파랑 증가/감소",
    "G/B : 빨강(선) 증가/감소",
    "H/N : 초록(선) 증가/감소",
    "J/M : 파랑(선) 증가/감소",
    "K   : 좌표 마우스로 움직이기",
    "L   : 좌표 중심점 찾기",
    "P   : 패턴 표시(32픽셀단위)",
    "1~9 : 간격설정(좌표이동,컬러증가/감소)",
    "F5  : 빨강(선)",
    "F6  : 초록(선)",
    "F7  : 파랑(선)",
};

// A second F1 only clears: it leaves the timer running, so lines still due keep coming from the
// top of the cleared screen.
void Ostiv::help_view() {
  if (helpon != 0) {
    Me.Cls();
  } else {
    helpline = 0;
    Me.CurrentY = 100;
    Me.FontSize = 16;
    Me.FontBold = true;
    Me.ForeColor = runtime::RGB(255 - bred, 255 - bgreen, 255 - bblue);
    TmrHelpview.Enabled = true;
  }
  helpon = static_cast<std::int16_t>(~helpon);
}

void Ostiv::TmrHelpview_Timer() {
  Me.CurrentX = 100;
  Me.Print(helptext.at(static_cast<std::size_t>(helpline)));
  helpline = static_cast<std::int16_t>(helpline + 1);
  if (helpline > 17) TmrHelpview.Enabled = false;
}

}  // namespace full
