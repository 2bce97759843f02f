// SPDX-License-Identifier: MIT
// Scroll bars, keys and the mouse wheel: every road ends in ScrollCommand.
#include "chromapane_p.h"
#include "keytable.h"

namespace chromapane {

namespace {
constexpr int kWheelNotch = 120;
constexpr int kLinesPerNotch = 3;

// The thumb position of a scroll message. Pos keeps 16 bits only, so a thumb
// past 32767 would arrive negative and send the view to the start; the bar's
// full position is taken instead whenever Pos is its low 16 bits.
int ThumbPosOf(const TWMScroll& Message) {
  return short(Message.TrackPos) == Message.Pos ? Message.TrackPos : Message.Pos;
}
}  // namespace

void TChromapanePrivate::WMHScroll(TWMScroll& Message) {
  ScrollCommand(SB_HORZ, Message.ScrollCode, ThumbPosOf(Message));
}

void TChromapanePrivate::WMVScroll(TWMScroll& Message) {
  ScrollCommand(SB_VERT, Message.ScrollCode, ThumbPosOf(Message));
}

void TChromapanePrivate::WMGetDlgCode(TWMGetDlgCode& Message) {
  Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TChromapanePrivate::KeyDown(Word& Key, TShiftState Shift) {
  q->TCustomControl::KeyDown(Key, Shift);
  if (Key == VK_F1) {
    Application()->HelpContext(HelpContext());
    return;
  }
  if (Key == 0) return;
  if (SelectionKey(Key, Shift)) return;
  const bool CtrlOnly = (Shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl;
  if (const TScrollKey* Row = FindScrollKey(Key, CtrlOnly)) ScrollCommand(Row->Bar, Row->Code, 0);
}

void TChromapanePrivate::ScrollCommand(int Bar, int Code, int ThumbPos) {
  if (FWordWrap) {
    if (Bar == SB_VERT) WrappedScrollCommand(Code, ThumbPos);
    return;
  }
  const TGridPos To = Scrolled(Bar, Code, ThumbPos);
  ScrollTo(To.Column, To.Line);
}

// Each notch scrolls three lines, or three columns with Shift or a sideways
// wheel; partial notches of high-resolution wheels add up, on each axis apart.
bool TChromapanePrivate::DoMouseWheel(TShiftState Shift, int WheelDelta, bool Horizontal) {
  const int Bar = Horizontal || (Shift & ssShift) ? SB_HORZ : SB_VERT;
  int& Remainder = FWheelRemainder[Bar];
  Remainder += WheelDelta;
  const int Notches = Remainder / kWheelNotch;
  Remainder -= Notches * kWheelNotch;
  if (Notches == 0) return true;
  // Wheel up (positive) moves towards the start; a sideways push to the right
  // arrives negative and moves right.
  const int Steps = -Notches * kLinesPerNotch;
  // Wrapped lines scroll by rows.
  if (FWordWrap && Bar == SB_VERT) {
    ScrollWrappedRows(Steps);
    return true;
  }
  ScrollCommand(Bar, SB_THUMBPOSITION, (Bar == SB_HORZ ? FLeftCol : FTopLine) + Steps);
  return true;
}

}  // namespace chromapane
