// Scroll bars, keys and the mouse wheel: every road ends in ScrollCommand.
#include "chromapane.h"
#include "keytable.h"

namespace {
constexpr int kWheelNotch = 120;
constexpr int kLinesPerNotch = 3;
}  // namespace

void TChromapane::WMHScroll(TWMScroll& Message) {
  ScrollCommand(SB_HORZ, Message.ScrollCode, Message.Pos);
}

void TChromapane::WMVScroll(TWMScroll& Message) {
  ScrollCommand(SB_VERT, Message.ScrollCode, Message.Pos);
}

void TChromapane::WMGetDlgCode(TWMGetDlgCode& Message) {
  Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TChromapane::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == VK_F1) {
    Application()->HelpContext(HelpContext());
    return;
  }
  if (Key == 0) return;
  const bool CtrlOnly = (Shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl;
  if (const TScrollKey* Row = FindScrollKey(Key, CtrlOnly)) ScrollCommand(Row->Bar, Row->Code, 0);
}

void TChromapane::ScrollCommand(int Bar, int Code, int ThumbPos) {
  int Column = FLeftCol;
  int Line = FTopLine;
  if (Bar == SB_HORZ) Column = NewScrollPos(Code, ThumbPos, FLeftCol, FPageCols, FMaxLeftCol);
  if (Bar == SB_VERT) Line = NewScrollPos(Code, ThumbPos, FTopLine, FPageLines, FMaxTopLine);
  ScrollTo(Column, Line);
}

// Each notch scrolls three lines, or three columns with Shift or a sideways
// wheel; partial notches of high-resolution wheels add up.
bool TChromapane::DoMouseWheel(TShiftState Shift, int WheelDelta, bool Horizontal) {
  const bool Columns = Horizontal || (Shift & ssShift);
  FWheelRemainder += WheelDelta;
  const int Notches = FWheelRemainder / kWheelNotch;
  FWheelRemainder -= Notches * kWheelNotch;
  if (Notches == 0) return true;
  // Wheel up (positive) moves towards the start; a sideways push to the right
  // arrives negative and moves right.
  const int Steps = -Notches * kLinesPerNotch;
  if (Columns)
    ScrollCommand(SB_HORZ, SB_THUMBPOSITION, FLeftCol + Steps);
  else
    ScrollCommand(SB_VERT, SB_THUMBPOSITION, FTopLine + Steps);
  return true;
}
