// SPDX-License-Identifier: MIT
// Word wrap in the view: each line on as many rows as it needs at the view's
// width. The view stands on a line and a row of it; only the lines on screen
// (and those a move passes) are broken into rows.
#include <algorithm>

#include "chromapane_p.h"
#include "escape.h"
#include "ink.h"
#include "keytable.h"
#include "selection.h"
#include "terminal.h"
#include "wrap/wraprows.h"
#include "wrap/wrapstate.h"

namespace chromapane {

namespace {
// A continuation row's gutter shows a short dash where a number would end:
// one cell wide, an eighth of the row high, in the gutter's grey.
constexpr int kContinuationMarkHeightDivisor = 8;
constexpr TColor kContinuationMarkColour = 0x808080;
}  // namespace

// A fresh TWrapState drops the old layout and the kept huge lines, so the next WrapLayout call
// breaks rows anew and finds FTopRow from TopCell. TopCell has to take FLeftCol before that is
// zeroed below.
void TChromapanePrivate::SetWordWrap(bool Value) {
  if (Value == FWordWrap || !Constructed()) return;
  FWrap = std::make_unique<TWrapState>();
  // Switched on, the character at the left edge starts the top row.
  FWrap->TopCell = Value ? FLeftCol : 0;
  FWordWrap = Value;
  FTopRow = 0;
  FLeftCol = 0;
  RecreateWnd();  // the horizontal scroll bar comes and goes
  UpdateLayout();
  Repaint();
  emit q->ViewChanged();
}

// The x of a row's first cell. Painting, overlays and hit tests all start from it, so a click
// lands on the cell that was drawn there.
int TChromapanePrivate::TextLeft() const {
  return (FBorderStyle == bsSingle ? 1 : 0) + GutterWidth();
}

// Whole cells between gutter and right border: 660 pixels with a border of 1, a gutter of 40 and
// cells 8 wide give 618 / 8 = 77. A window narrower than its gutter still gets 1, so a row can
// hold something.
int TChromapanePrivate::WrapWidth() const {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  return IntMax(1, (ClientWidth() - 2 * Border - GutterWidth()) / IntMax(1, FCharWidth));
}

// Brings the layout up to date on demand, in two steps: a changed key discards the row breaks, and
// a changed key or page height finds the last full screen again. It may move FTopLine and FTopRow,
// so call it before relying on either.
TWrapLayout& TChromapanePrivate::WrapLayout() {
  if (!FWrap) FWrap = std::make_unique<TWrapState>();
  TWrapState& State = *FWrap;
  // Holds what decides where rows break. A setting that alters the cells of a line has to be part
  // of it, or old breaks stay in use; palette and contrast change colours only and are left out.
  const TWrapKey Key{FLines->ContentVersion(), FLines->Count(), WrapWidth(),
                     int(FEscapeMode),         Utf8Document(),  FShowControlChars};
  if (!State.Known || !(State.Key == Key)) {
    State.Key = Key;
    State.Known = true;
    State.Layout.Reset(
        [this, Width = Key.Width](int Line) {
          // A buffer of its own, so that breaking a line leaves FRowBuffer untouched.
          TCellRow Scratch;
          return RowStarts(PeekWrappedCells(Line, Scratch), Width);
        },
        Key.Count);
    // The same first character stays in the top row, at any width.
    if (FTopLine < Key.Count) FTopRow = State.Layout.RowOfCell(FTopLine, State.TopCell);
    // No page height is -1, so the step below runs for the new rows even when the height is
    // unchanged.
    State.LastTopRows = -1;
  }
  // The last full screen depends on the rows and on the page's height alone.
  if (State.LastTopRows == FPageLines) return State.Layout;
  State.LastTopRows = FPageLines;
  State.LastTop = State.Layout.LastTop(FPageLines);
  FMaxTopLine = State.LastTop.Line;
  if (State.LastTop < TWrapPos{FTopLine, FTopRow}) {
    FTopLine = State.LastTop.Line;
    FTopRow = State.LastTop.Row;
  }
  return State.Layout;
}

// Reads a line from the state passed in and leaves in it the state for the next line, so a caller
// that carries state must go in line order. The result lies in Scratch or in a cache slot, and
// holds only until that buffer is filled again.
const TCellRow& TChromapanePrivate::WrappedLineCells(int Line, TColourState& Classic,
                                                     TTermState& Term, TCellRow& Scratch) {
  const std::string_view Text = FLines->Strings(Line);
  const bool Terminal = FEscapeMode == emTerminal;
  const auto Read = [&](TCellRow& Cells) {
    if (Terminal)
      InterpretTerminalLine(Text, Term, TerminalOptions(), Cells);
    else
      ClassicCells(Text, Classic, Cells);
  };
  if (Text.size() < TWrapState::kCachedLineBytes || !FWrap) {
    Read(Scratch);
    return Scratch;
  }
  for (TWrapState::TCachedLine& Cached : FWrap->Cached) {
    if (Cached.Line != Line || !(Cached.Key == FWrap->Key)) continue;
    // The same text gives other cells when it starts in another colour or terminal state, so the
    // incoming state of the current mode must match too.
    if (Terminal ? !(Cached.TermIn == Term) : !(Cached.ClassicIn == Classic)) continue;
    // A hit must pass on the state the line ends in, just as reading it would, or the lines below
    // would start wrongly.
    Classic = Cached.ClassicOut;
    Term = Cached.TermOut;
    return Cached.Cells;
  }
  // Slots are refilled in turn, whichever was used last.
  TWrapState::TCachedLine& Cached = FWrap->Cached[FWrap->NextCached++ % FWrap->Cached.size()];
  Cached.Line = Line;
  Cached.Key = FWrap->Key;
  // The incoming states are saved before Read, which advances them.
  Cached.ClassicIn = Classic;
  Cached.TermIn = Term;
  Read(Cached.Cells);
  Cached.ClassicOut = Classic;
  Cached.TermOut = Term;
  return Cached.Cells;
}

// Cells for layout, hit tests and overlays, with the view's drawing state left alone. In classic
// mode the line starts from the view's current colours, not from those the lines above it would
// leave. A line out of range gives an empty row.
const TCellRow& TChromapanePrivate::PeekWrappedCells(int Line, TCellRow& Scratch) {
  Scratch.Clear();
  if (Line < 0 || Line >= FLines->Count()) return Scratch;
  TColourState Classic{FDrawColor, FDrawBkColor, FBright};  // a copy: reading is not drawing
  TTermState Term;
  if (FEscapeMode == emTerminal) Term = FLineStates.StateAt(*FLines, Line, TerminalOptions());
  return WrappedLineCells(Line, Classic, Term, Scratch);
}

TWrapPos TChromapanePrivate::WrapTop() const {
  return {FTopLine, FTopRow};
}

// The page height must be set before WrapLayout, which uses it to find FMaxTopLine; the scroll
// bars are updated after that.
void TChromapanePrivate::UpdateWrappedLayout() {
  FPageCols = WrapWidth();
  FPageLines = ClientHeight() / FLineHeight;
  // Only whole rows are drawn: a height of 410 with rows of 20 gives 20 rows and leaves 10 pixels
  // over.
  FDrawLines = FPageLines;
  FMaxLeftCol = 0;
  FLeftCol = 0;
  WrapLayout();
  UpdateScrollBars();
  emit q->ViewChanged();
}

// Limits the target to an existing row and then to the last full screen. A move that ends where
// the view already stands neither signals nor paints.
void TChromapanePrivate::ScrollToWrapped(TWrapPos Pos) {
  if (!Constructed()) return;
  TWrapLayout& Layout = WrapLayout();
  Pos = Layout.Clamped(Pos);
  if (FWrap->LastTop < Pos) Pos = FWrap->LastTop;
  if (Pos == WrapTop()) return;
  FTopLine = Pos.Line;
  FTopRow = Pos.Row;
  // Remembers the text at the top rather than the row number, which changes with the width. With
  // rows starting at 0, 38 and 77, row 1 stores 38; if a wider view starts rows at 0 and 77, cell
  // 38 is found on row 0. An empty document has no starts to index.
  FWrap->TopCell = FLines->Count() > 0 ? Layout.StartsOf(Pos.Line)[std::size_t(Pos.Row)] : 0;
  emit q->ViewChanged();
  // Without a window the new position is still kept; only the drawing is left out.
  if (!HandleAllocated()) return;
  SetScrollPos(Handle(), SB_VERT, FTopLine, true);
  InvalidateRect(Handle(), nullptr, true);
  Update();
}

void TChromapanePrivate::ScrollWrappedRows(long long Rows) {
  if (!Constructed()) return;
  ScrollToWrapped(WrapLayout().Moved(WrapTop(), Rows));
}

void TChromapanePrivate::ScrollToEnd() {
  if (!FWordWrap) {
    ScrollTo(FLeftCol, FMaxTopLine);
    return;
  }
  // Creates or refreshes the wrap state first, since LastTop is read straight from it.
  WrapLayout();
  ScrollToWrapped(FWrap->LastTop);
}

void TChromapanePrivate::WrappedScrollCommand(int Code, int ThumbPos) {
  switch (Code) {
    case SB_LINEUP:
    case SB_LINEDOWN:
    case SB_PAGEUP:
    case SB_PAGEDOWN:
      // The result is used as a distance in rows from the present top, not as a position.
      ScrollWrappedRows(NewScrollPos(Code, 0, 0, FPageLines, 0));
      return;
    case SB_TOP:
      ScrollToWrapped({0, 0});
      return;
    case SB_BOTTOM:
      ScrollToEnd();
      return;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The thumb counts lines, not rows. Ignoring its own line keeps a view in the middle of a
      // long line from jumping back to that line's row 0.
      if (ThumbPos != FTopLine) ScrollToWrapped({ThumbPos, 0});
      return;
    default:
      return;
  }
}

bool TChromapanePrivate::AtEnd() const {
  if (!FWordWrap || !FWrap || !FWrap->Known) return FTopLine >= FMaxTopLine;
  return !(WrapTop() < FWrap->LastTop);
}

std::vector<TScreenRow> TChromapanePrivate::WrappedScreenRows() {
  return WrapLayout().ScreenRows(WrapTop(), FDrawLines);
}

// Walks the screen rows from the top and carries the colour or terminal state from line to line.
void TChromapanePrivate::PaintWrappedRows(TCanvas* Canvas, int Border) {
  const std::vector<TScreenRow> Rows = WrappedScreenRows();
  if (Rows.empty()) return;
  const bool Terminal = FEscapeMode == emTerminal;
  const TTermOptions Options = TerminalOptions();
  TTermState TermState =
      Terminal ? FLineStates.StateAt(*FLines, Rows.front().Line, Options) : TTermState{};
  TColourState Colours{FDrawColor, FDrawBkColor, FBright};
  const TCellInk Ink = ScreenInk();
  Canvas->Font()->Assign(*FFont);
  Canvas->Brush()->Style = bsClear;
  const int Left = TextLeft();
  int ReadLine = -1;
  const TCellRow* Cells = &FRowBuffer;
  for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
    const TScreenRow& Row = Rows[Index];
    // A line is read once for all its rows; reading it again for each row would advance the state
    // more than once.
    if (Row.Line != ReadLine) {
      ReadLine = Row.Line;
      Cells = &WrappedLineCells(Row.Line, Colours, TermState, FRowBuffer);
      if (FHighlighter) {
        // A highlighter recolours the cells: a kept huge line is copied first.
        if (Cells != &FRowBuffer) FRowBuffer = *Cells;
        HighlightRow(Row.Line, FRowBuffer);
        Cells = &FRowBuffer;
      }
    }
    // The origin moves left so that the row's first cell lands at Left: with First 80, cells 8
    // wide and Left 41, x is -599 and cell 80 is drawn at 41.
    DrawCellRow(Canvas, Left - Row.First * FCharWidth, int(Index) * FLineHeight + Border,
                FLineHeight, *Cells, Row.First, Row.End, Ink);
  }
  // Classic colours run on into the next paint; the terminal state is looked up afresh from
  // FLineStates each time.
  if (!Terminal) {
    FDrawColor = Colours.DrawColor;
    FDrawBkColor = Colours.DrawBkColor;
    FBright = Colours.Bright;
  }
  Canvas->Font()->Assign(*FFont);
}

void TChromapanePrivate::PaintWrappedGutterRows(TCanvas* Canvas, int Width) {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const std::vector<TScreenRow> Rows = WrappedScreenRows();
  for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
    const int Y = int(Index) * FLineHeight + Border;
    if (Rows[Index].Row == 0) {
      PaintGutterNumber(Canvas, Rows[Index].Line, Y, Width);
      continue;
    }
    // A row 20 high gets a mark of 2 pixels; below 8 the division gives 0, so 1 is the least.
    const int MarkHeight = IntMax(1, FLineHeight / kContinuationMarkHeightDivisor);
    const int Right = Border + Width - FCharWidth;  // where a number's last digit ends
    const int Top = Y + (FLineHeight - MarkHeight) / 2;
    Canvas->Brush()->Style = bsSolid;
    Canvas->Brush()->Color = kContinuationMarkColour;
    Canvas->FillRect(TRect{Right - FCharWidth, Top, Right, Top + MarkHeight});
    Canvas->Brush()->Style = bsClear;
  }
}

void TChromapanePrivate::PaintWrappedOverlays(TCanvas* Canvas, const TFinder& Finder) {
  const std::vector<TScreenRow> Rows = WrappedScreenRows();
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const int Left = TextLeft();
  std::vector<TCellSpan> Spans;
  int SelectedFirst = 0, SelectedLast = 0;
  bool Selected = false;
  int ReadLine = -1;
  const TCellRow* Cells = &FRowBuffer;
  for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
    const TScreenRow& Row = Rows[Index];
    if (Row.Line != ReadLine) {
      ReadLine = Row.Line;
      // Peeking keeps this second pass over the rows from advancing the classic colours again.
      Cells = &PeekWrappedCells(Row.Line, FRowBuffer);
      Spans.clear();
      if (Finder.Valid()) Finder.Matches(FLines->Strings(Row.Line), Spans);
      Selected = SelectedCells(FSelection, Row.Line, int(Cells->Cells.size()), SelectedFirst,
                               SelectedLast);
    }
    const int X = Left - Row.First * FCharWidth;
    const int Y = int(Index) * FLineHeight + Border;
    // Clips a span to the current row. Cells 75 to 85 over rows that break at 80 are drawn as 75
    // to 80 on one row and 80 to 85 on the next.
    const auto DrawPart = [&](int First, int Last, TColor Fill, TColor Text) {
      First = IntMax(First, Row.First);
      Last = IntMin(Last, Row.End);
      if (First < Last) DrawCellSpanAt(Canvas, *Cells, X, Y, First, Last, Fill, Text);
    };
    for (const TCellSpan& Span : Spans)
      DrawPart(Span.First, Span.Last, FindHighlightColor, FindHighlightTextColor);
    // Drawn after the matches, so the selection shows where both cover a cell.
    if (Selected) DrawPart(SelectedFirst, SelectedLast, clActiveCaption, clWhite);
  }
}

// Any point above the text counts as one row above the top, however far away it is; a point below
// the page counts on by its distance.
TWrapPos TChromapanePrivate::WrapPosAtY(int Y) {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const int Row = Y < Border ? -1 : (Y - Border) / IntMax(1, FLineHeight);
  return WrapLayout().Moved(WrapTop(), Row);
}

TTextPos TChromapanePrivate::WrappedTextPosAt(int X, int Y) {
  const TWrapPos Pos = WrapPosAtY(Y);
  const std::vector<int> Starts = WrapLayout().StartsOf(Pos.Line);
  const TCellRow& Cells = PeekWrappedCells(Pos.Line, FRowBuffer);
  const int RowEnd =
      Pos.Row + 1 < int(Starts.size()) ? Starts[std::size_t(Pos.Row) + 1] : int(Cells.Cells.size());
  // A point nearer a cell's right edge stands after that cell.
  const int Offset = X - TextLeft() + FCharWidth / 2;
  // With cells 8 wide, a point 11 pixels in gives 15 / 8 = 1, before cell 1; at 13 it gives 17 / 8
  // = 2, after it.
  const int Column = Starts[std::size_t(Pos.Row)] + (Offset <= 0 ? 0 : Offset / FCharWidth);
  return {Pos.Line, CharacterStart(Cells, IntMin(Column, RowEnd))};
}

// Finds the cell under the point itself, without the rounding and limiting of WrappedTextPosAt.
// Line is set only when a cell is found.
int TChromapanePrivate::WrappedCellAt(int X, int Y, int& Line) {
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  const int Index = Y < Border ? -1 : (Y - Border) / IntMax(1, FLineHeight);
  const int Offset = X - TextLeft();
  const std::vector<TScreenRow> Rows = WrappedScreenRows();
  if (Index < 0 || Index >= int(Rows.size()) || Offset < 0) return -1;
  const TScreenRow& Row = Rows[std::size_t(Index)];
  const int Cell = Row.First + Offset / FCharWidth;
  if (Cell >= Row.End) return -1;
  Line = Row.Line;
  return Cell;
}

// Scrolls no further than needed: a caret above the view comes to the top row, one below it to the
// bottom row. With a page of 30, the latter puts the top 29 rows before the caret.
void TChromapanePrivate::ScrollWrappedToCaret() {
  TWrapLayout& Layout = WrapLayout();
  const TTextPos Caret = FSelection.Caret;
  if (Caret.Line < 0 || Caret.Line >= FLines->Count()) return;
  // kLineEnd marks the end of the line and is no cell index, so it stands for the last row.
  const int Row = Caret.Column == kLineEnd ? Layout.RowCount(Caret.Line) - 1
                                           : Layout.RowOfCell(Caret.Line, Caret.Column);
  const TWrapPos At{Caret.Line, Row};
  if (At < WrapTop())
    ScrollToWrapped(At);
  else if (!(At < Layout.Moved(WrapTop(), FPageLines)))
    ScrollToWrapped(Layout.Moved(At, -(IntMax(1, FPageLines) - 1)));
}

void TChromapanePrivate::ShowWrappedHit(int Line, std::size_t MatchPos, std::size_t MatchLength) {
  // A copy: the paint below may read other huge lines in place of this one.
  TCellRow Scratch;
  const TCellRow Cells = PeekWrappedCells(Line, Scratch);
  int First = -1, Last = -1;
  for (int Cell = 0; Cell < int(Cells.Cells.size()); ++Cell) {
    const std::uint32_t Offset = Cells.Cells[std::size_t(Cell)].Offset;
    // Maps the hit's bytes to cells: for position 10 and length 3, offsets 10 to 12 pass and 13
    // does not. Testing against MatchPos first keeps the unsigned subtraction from wrapping.
    if (Offset == kNoOffset || Offset < MatchPos || Offset - MatchPos >= MatchLength) continue;
    if (First < 0) First = Cell;
    Last = Cell + 1;
  }
  // The hit's line from its first row, or from the hit's row when the line is
  // taller than the view.
  const int HitRow = First < 0 ? 0 : WrapLayout().RowOfCell(Line, First);
  // On a page of 30, a hit on row 12 shows the line from row 0, while one on row 45 puts row 45 at
  // the top.
  ScrollToWrapped({Line, HitRow < FPageLines ? 0 : HitRow});
  if (First < 0) return;  // nothing of the hit shows
  // The rows are painted before the hit is drawn over them, as a later paint would cover it.
  // ScrollToWrapped alone may not paint, since it returns early when the top stays the same.
  Repaint();
  TCanvas* Canvas = this->Canvas();
  Canvas->Font()->Assign(*FFont);
  const std::vector<TScreenRow> Rows = WrappedScreenRows();
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
    const TScreenRow& Row = Rows[Index];
    // A hit that wraps is drawn in parts, one on each row it touches.
    const int From = IntMax(First, Row.First), To = IntMin(Last, Row.End);
    if (Row.Line != Line || From >= To) continue;
    DrawCellSpanAt(Canvas, Cells, TextLeft() - Row.First * FCharWidth,
                   int(Index) * FLineHeight + Border, From, To, clActiveCaption, clWhite);
  }
  Canvas->Font()->Assign(*FFont);
}

}  // namespace chromapane
