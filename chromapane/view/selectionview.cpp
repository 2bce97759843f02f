// SPDX-License-Identifier: MIT
// Selecting with the mouse and keys, drawing the selection, and copying it.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <limits>
#include <optional>

#include "chromapane_p.h"
#include "htmlexport.h"
#include "ink.h"
#include "plaintext.h"
#include "rowcells.h"
#include "terminal.h"
#include "testhooks.h"

namespace chromapane {

namespace {
// While a drag is held beyond an edge, the view scrolls a line this often.
constexpr int kAutoScrollMs = 50;
}  // namespace

// 16u << 20 is 16,777,216. StartCopy puts the value into each reading it makes, so a change counts
// from the next copy started.
std::size_t TChromapane::HtmlCopyLimit = 16u << 20;

// ---------------------------------------------------------------------------
// Positions and the selection

int TChromapanePrivate::RowLeft() const {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  // Classic rows start FLeftCol pixels further right (their start x is the
  // column count); terminal rows start at the border.
  const int Shift = FEscapeMode == emTerminal ? 0 : FLeftCol;
  // This is the client x where cell 0 would stand, often left of the window. With a border of 1,
  // no gutter, 8-pixel characters and FLeftCol 10, it is 1 + 10 - 80 = -69 in classic mode and 1 -
  // 80 = -79 in terminal mode. Hit testing and DrawCellSpan both build on it, so the two stay
  // aligned.
  return Border + GutterWidth() + Shift - FLeftCol * FCharWidth;
}

// Unwrapped, this reads the line into FRowBuffer, so a caller must not count on the buffer's
// earlier contents afterwards.
TTextPos TChromapanePrivate::TextPosAt(int X, int Y) {
  if (!Constructed() || FLines->Count() == 0) return {};
  if (FWordWrap) return WrappedTextPosAt(X, Y);
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  // A point above the text gives row -1 however far up it is, since division would round small
  // negative values to row 0. A drag above the view thus reaches the line before FTopLine.
  const int Row = Y < Border ? -1 : (Y - Border) / IntMax(1, FLineHeight);
  const int Line = IntMax(0, IntMin(FLines->Count() - 1, FTopLine + Row));
  // A point nearer a cell's right edge stands after that cell.
  const int Offset = X - RowLeft() + FCharWidth / 2;
  // The half width added above rounds to the nearest boundary. With 8-pixel characters, a point 19
  // pixels from the row's left gives 23 / 8 = 2, and one at 21 gives 25 / 8 = 3.
  int Column = Offset <= 0 ? 0 : Offset / FCharWidth;
  PeekLineCells(Line, FRowBuffer);
  // A point right of the text lands after the line's last cell.
  Column = IntMin(Column, int(FRowBuffer.Cells.size()));
  return {Line, chromapane::CharacterStart(FRowBuffer, Column)};
}

void TChromapanePrivate::PeekLineCells(int Index, TCellRow& Row) {
  if (FEscapeMode == emTerminal) {
    LineCells(Index, Row);
    return;
  }
  Row.Clear();
  if (Index < 0 || Index >= FLines->Count()) return;
  TColourState State{FDrawColor, FDrawBkColor, FBright};  // a copy: reading is not drawing
  ClassicCells(FLines->Strings(Index), State, Row);
}

void TChromapanePrivate::SetSelection(const TSelection& Value) {
  // Drag moves and timer ticks often yield the selection already held; returning here spares a
  // repaint and a signal for each.
  if (Value == FSelection) return;
  // Stored before the repaint and the signal, so both see the new selection.
  FSelection = Value;
  Repaint();
  emit q->SelectionChanged();
}

void TChromapanePrivate::ClearSelection() {
  // Both ends go to the caret, which keeps its place while the selection becomes empty.
  SetSelection(TSelection{FSelection.Caret, FSelection.Caret});
}

void TChromapanePrivate::SelectAll() {
  if (!Constructed() || FLines->Count() == 0) return;
  // The end column is the kLineEnd marker, so the last line need not be read to learn its length.
  SetSelection(TSelection{{0, 0}, {FLines->Count() - 1, chromapane::kLineEnd}});
  OfferPrimarySelection();
}

void TChromapanePrivate::DocumentChanging() {
  // The copier and the search work from pointers into the document, so they are stopped before
  // anything else here.
  FCopier.Cancel();
  CancelMatchCount();
  CancelSearch();
  FMatchCount.ForgetCurrent();
  FDrag.Release();
  if (FSelection != TSelection{}) {
    // Set directly and not through SetSelection, which would repaint while the document is
    // changing. The signal is sent only if there was something to reset.
    FSelection = TSelection{};
    emit q->SelectionChanged();
  }
}

// The result covers cells from First up to but not including Last, on one line. FRowBuffer is
// overwritten.
TSelection TChromapanePrivate::WordAt(TTextPos Pos) {
  PeekLineCells(Pos.Line, FRowBuffer);
  int First = 0, Last = 0;
  chromapane::WordCells(FRowBuffer, Pos.Column, First, Last);
  return TSelection{{Pos.Line, First}, {Pos.Line, Last}};
}

void TChromapanePrivate::SetCaret(TTextPos Caret, bool Extend) {
  SetSelection(
      FDrag.Extended(Caret, Extend, FSelection, [this](TTextPos Pos) { return WordAt(Pos); }));
}

void TChromapanePrivate::ScrollToCaret() {
  if (FWordWrap) return ScrollWrappedToCaret();
  const TGridPos To = ShowingCaret(FSelection.Caret);
  ScrollTo(To.Column, To.Line);
}

// ---------------------------------------------------------------------------
// Mouse

void TChromapanePrivate::mousePressEvent(QMouseEvent* Event) {
  q->TCustomControl::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton || !Constructed()) return;
  const QPoint At = Event->position().toPoint();
  // A click the gutter takes leaves the selection and the drag as they were.
  if (ClickGutter(At.x(), At.y())) return;
  const TDragSelection::TClickLimits Limits{QApplication::doubleClickInterval(),
                                            QApplication::startDragDistance()};
  SetSelection(FDrag.Press(TextPosAt(At.x(), At.y()), At, QDateTime::currentMSecsSinceEpoch(),
                           (Event->modifiers() & Qt::ShiftModifier) != 0, FSelection, Limits,
                           [this](TTextPos Pos) { return WordAt(Pos); }));
}

void TChromapanePrivate::mouseDoubleClickEvent(QMouseEvent* Event) {
  q->TCustomControl::mouseDoubleClickEvent(Event);
  if (Event->button() != Qt::LeftButton || !Constructed() || FLines->Count() == 0) return;
  const QPoint At = Event->position().toPoint();
  // The cell under the point, not the boundary nearest it.
  const TTextPos Pos = TextPosAt(At.x() - FCharWidth / 2, At.y());
  // Taking off half a character cancels the half that unwrapped TextPosAt adds. With 8-pixel
  // characters, a point 21 pixels into the row gives 21 / 8 = 2, the cell under it, where a plain
  // call would give 3.
  SetSelection(FDrag.DoubleClick(At, QDateTime::currentMSecsSinceEpoch(), WordAt(Pos)));
}

void TChromapanePrivate::mouseMoveEvent(QMouseEvent* Event) {
  q->TCustomControl::mouseMoveEvent(Event);
  if (!FDrag.Dragging() || !(Event->buttons() & Qt::LeftButton)) return;
  const QPoint At = Event->position().toPoint();
  // The point is kept for AutoScrollTick, since a pointer held still outside the view sends no
  // further move events.
  FDrag.MoveTo(At);
  SetCaret(TextPosAt(At.x(), At.y()), true);
  const bool Outside = !viewport()->rect().contains(At);
  // FAutoScroll is null whenever no timer runs, so each further move outside keeps the one timer
  // instead of starting another.
  if (Outside && !FAutoScroll) {
    FAutoScroll = new QTimer(q);
    QObject::connect(FAutoScroll, &QTimer::timeout, q, [this] { AutoScrollTick(); });
    FAutoScroll->start(kAutoScrollMs);
  }
  if (!Outside && FAutoScroll) {
    delete FAutoScroll;
    FAutoScroll = nullptr;
  }
}

void TChromapanePrivate::AutoScrollTick() {
  // DocumentChanging releases the drag without removing the timer, so a tick can come with no drag
  // under way.
  if (!FDrag.Dragging()) return;
  const QPoint At = FDrag.Point();
  const int Dy = At.y() < 0 ? -1 : At.y() >= ClientHeight() ? 1 : 0;
  const int Dx = At.x() < 0 ? -1 : At.x() >= ClientWidth() ? 1 : 0;
  if (FWordWrap)
    ScrollWrappedRows(Dy);
  else
    ScrollTo(FLeftCol + Dx, FTopLine + Dy);
  // This must follow the scroll: the pointer has not moved, but other text now lies under it.
  SetCaret(TextPosAt(At.x(), At.y()), true);
}

void TChromapanePrivate::mouseReleaseEvent(QMouseEvent* Event) {
  q->TCustomControl::mouseReleaseEvent(Event);
  if (Event->button() != Qt::LeftButton || !FDrag.Dragging()) return;
  FDrag.Release();
  delete FAutoScroll;
  FAutoScroll = nullptr;
  // Offered at release and not on each move, so one drag starts at most one copy.
  if (HasSelection()) OfferPrimarySelection();
}

// ---------------------------------------------------------------------------
// Keys

bool TChromapanePrivate::SelectionKey(Word Key, TShiftState Shift) {
  // Other state bits are masked off so that they cannot spoil the exact comparisons below.
  // Ctrl+Shift+C does not match the copy key.
  const TShiftState Modifiers = Shift & (ssShift | ssAlt | ssCtrl);
  if (Modifiers == ssCtrl && Key == 'A') {
    SelectAll();
    return true;
  }
  if (Modifiers == ssCtrl && Key == 'C') {
    CopyToClipboard();
    return true;
  }
  // Shift+arrows extend a selection; with none the keys scroll as before.
  if (Modifiers != ssShift || !HasSelection() || Key < VK_LEFT || Key > VK_DOWN) return false;
  TTextPos Caret = FSelection.Caret;
  PeekLineCells(Caret.Line, FRowBuffer);
  const int Cells = int(FRowBuffer.Cells.size());
  // The caret may stand beyond this line's cells, after SelectAll or after moving from a longer
  // line, so it is brought back before it steps.
  Caret.Column = IntMin(Caret.Column, Cells);
  if (Key == VK_LEFT) Caret.Column = chromapane::CharacterStart(FRowBuffer, Caret.Column - 1);
  if (Key == VK_RIGHT) {
    // Right steps over the zero-width second cell of a wide character: with one in cells 4 and 5,
    // a caret at 4 goes to 5 and then on to 6.
    ++Caret.Column;
    while (Caret.Column < Cells && FRowBuffer.Cells[std::size_t(Caret.Column)].Width == 0)
      ++Caret.Column;
  }
  if (Key == VK_UP) --Caret.Line;
  if (Key == VK_DOWN) ++Caret.Line;
  Caret.Line = IntMax(0, IntMin(FLines->Count() - 1, Caret.Line));
  // Left at column 0 stays on its line; it does not go to the end of the line above.
  Caret.Column = IntMax(0, Caret.Column);
  FDrag.SelectByCells();
  // ScrollToCaret and OfferPrimarySelection read FSelection, so the new caret must be stored
  // first.
  SetCaret(Caret, true);
  ScrollToCaret();
  OfferPrimarySelection();
  return true;
}

// ---------------------------------------------------------------------------
// Drawing

void TChromapanePrivate::DrawCellSpan(TCanvas* Canvas, const TCellRow& Row, int ViewRow, int First,
                                      int Last, TColor Fill, TColor Text) {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  DrawCellSpanAt(Canvas, Row, RowLeft(), ViewRow * FLineHeight + Border, First, Last, Fill, Text);
}

void TChromapanePrivate::DrawCellSpanAt(TCanvas* Canvas, const TCellRow& Row, int X, int Y,
                                        int First, int Last, TColor Fill, TColor Text) {
  const int Left = X + First * FCharWidth;
  const int Right = X + Last * FCharWidth;
  Canvas->Brush()->Style = bsSolid;
  Canvas->Brush()->Color = Fill;
  // The fill runs to Last even where the row has fewer cells. It must come before the text, which
  // it would otherwise cover.
  Canvas->FillRect(TRect{Left, Y, Right, Y + FLineHeight});
  std::u32string Shown;
  // The second cell of a wide character adds a blank, keeping one entry for each cell so that
  // later characters stay in their columns.
  for (int Cell = First; Cell < Last && Cell < int(Row.Cells.size()); ++Cell)
    Shown.push_back(Row.Cells[std::size_t(Cell)].Width == 0 ? U' '
                                                            : Row.Cells[std::size_t(Cell)].Ch);
  Canvas->Font()->SetColor(Text);
  Canvas->TextOutCells(Left, Y, Shown);
}

void TChromapanePrivate::PaintOverlays(TCanvas* Canvas) {
  if (FSelection.Empty() && FFindQuery.Text.isEmpty()) return;
  // Made for each paint: the mode or the encoding may have changed since.
  const chromapane::TFinder Finder(FFindQuery, RowReading());
  // The rows are drawn with the origin moved; the overlays use client x.
  SetViewportOrgEx(Canvas->Handle(), 0, 0, nullptr);
  Canvas->Font()->Assign(*FFont);
  if (FWordWrap) {
    PaintWrappedOverlays(Canvas, Finder);
    Canvas->Font()->Assign(*FFont);
    return;
  }
  std::vector<chromapane::TCellSpan> Spans;
  for (int Row = 0; Row < FDrawLines && FTopLine + Row < FLines->Count(); ++Row) {
    const int Line = FTopLine + Row;
    PeekLineCells(Line, FRowBuffer);
    if (Finder.Valid()) {
      Finder.Matches(FLines->Strings(Line), Spans);
      for (const chromapane::TCellSpan& Span : Spans)
        DrawCellSpan(Canvas, FRowBuffer, Row, Span.First, Span.Last, FindHighlightColor,
                     FindHighlightTextColor);
    }
    int First = 0, Last = 0;
    const int Cells = int(FRowBuffer.Cells.size());
    // Drawn after the find matches, so the selection shows on top where they overlap.
    if (chromapane::SelectedCells(FSelection, Line, Cells, First, Last))
      DrawCellSpan(Canvas, FRowBuffer, Row, First, Last, clActiveCaption, clWhite);
  }
  Canvas->Font()->Assign(*FFont);
}

// ---------------------------------------------------------------------------
// Copying

std::string TChromapanePrivate::SelectedText() {
  std::string Text;
  if (!HasSelection()) return Text;
  const TTextPos Start = FSelection.Start(), End = FSelection.End();
  for (int Line = Start.Line; Line <= End.Line && Line < FLines->Count(); ++Line) {
    PeekLineCells(Line, FRowBuffer);
    int First = 0, Last = 0;
    if (Line > Start.Line) Text += '\n';
    if (chromapane::SelectedCells(FSelection, Line, int(FRowBuffer.Cells.size()), First, Last))
      chromapane::AppendCellText(FRowBuffer, First, Last, Text);
  }
  return Text;
}

void TChromapanePrivate::CopyToClipboard() {
  if (HasSelection()) StartCopy(true, true);
}

void TChromapanePrivate::OfferPrimarySelection() {
  if (!HasSelection() || !QGuiApplication::clipboard()->supportsSelection()) return;
  // A copy to the clipboard under way sets the X11 selection when it ends.
  if (FCopier.CopyingToClipboard(FSelection)) return;
  StartCopy(false, true);
}

void TChromapanePrivate::StartCopy(bool ToClipboard, bool ToPrimary) {
  TCopyReading Reading;
  // A plain pointer into the view's lines, which is why DocumentChanging cancels the copier.
  Reading.Lines = FLines.get();
  Reading.Terminal = FEscapeMode == emTerminal;
  Reading.Options = TerminalOptions();
  if (Reading.Terminal)
    Reading.TerminalStart = FLineStates.StateAt(*FLines, FSelection.Start().Line, Reading.Options);
  // Classic reading starts from the view's current colours, while terminal reading starts from the
  // state worked out for the selection's first line.
  Reading.ClassicStart = TColourState{FDrawColor, FDrawBkColor, FBright};
  Reading.Defaults = TColourDefaults{FFont->Color(), FColor};
  Reading.Utf8 = Utf8Document();
  Reading.Ink = ScreenInk();
  Reading.HtmlLimit = TChromapane::HtmlCopyLimit;
  FCopier.Start(FDocument.get(), FSelection, Reading, ToClipboard, ToPrimary);
}

// ---------------------------------------------------------------------------
// HTML

std::string TChromapanePrivate::ExportHtml(const std::string& Title) {
  chromapane::THtmlWriter Writer(ScreenInk());
  if (!Constructed()) return Writer.Page(Title);
  // Both states live outside the loop because colours run on from line to line. They are local, so
  // exporting leaves the view's own colour state unchanged.
  TColourState Classic{FDrawColor, FDrawBkColor, FBright};
  TTermState Terminal;
  const TColourDefaults Defaults{FFont->Color(), FColor};
  TCellRow Row;
  for (int Line = 0; Line < FLines->Count(); ++Line) {
    if (FEscapeMode == emTerminal)
      InterpretTerminalLine(FLines->Strings(Line), Terminal, TerminalOptions(), Row);
    else
      chromapane::ClassicRowCells(FLines->Strings(Line), Classic, Defaults, Utf8Document(), Row);
    Writer.AddRow(Row);
  }
  return Writer.Page(Title);
}

}  // namespace chromapane
