// SPDX-License-Identifier: MIT
// Construction, properties, font measuring, layout and the scroll position.
#include "chromapane_p.h"
#include "filterview.h"
#include "follower.h"
#include "highlight/highlighter.h"
#include "overview/overviewstrip.h"
#include "queuedposter.h"
#include "testhooks.h"
#include "wrap/wrapstate.h"

namespace chromapane {

namespace {
// The horizontal range reaches a quarter past the longest line.
}  // namespace

// Indexed by FScrollBars in CreateParams: 1 is horizontal alone, 2 vertical alone, 3 both, so the
// order of the entries must match the scroll style values.
const unsigned ScrollBarStyles[4] = {0, WS_HSCROLL, WS_VSCROLL, WS_HSCROLL | WS_VSCROLL};

int IntMax(int A, int B) {
  return A > B ? A : B;
}
int IntMin(int A, int B) {
  return A < B ? A : B;
}

namespace testhooks {
// Construct calls through this pointer, so a replacement that throws takes it into its catch
// branch.
std::unique_ptr<TStringList> (*CreateLineList)() = [] { return std::make_unique<TStringList>(); };
}  // namespace testhooks

// The jobs get their listeners here, but the lines, the document and the font do not exist until
// Construct makes them.
TChromapanePrivate::TChromapanePrivate(TChromapane* Pane)
    : q(Pane),
      FDrawColor(Pane->FDrawColor),
      FDrawBkColor(Pane->FDrawBkColor),
      OnError(Pane->OnError),
      OnPrintProgress(Pane->OnPrintProgress),
      FMatchCount(jobs::QueuedPoster(Pane), MatchCountListener()),
      FCopier(jobs::QueuedPoster(Pane), [this] { emit q->CopyFinished(); }),
      FSearch(jobs::QueuedPoster(Pane), SearchListener()) {}

TMatchCount::TListener TChromapanePrivate::MatchCountListener() {
  return {[this](std::int64_t Count, int Percent) { emit q->MatchCountProgress(Count, Percent); },
          [this](std::int64_t Count) { emit q->MatchCountFinished(Count); }};
}

// A hit goes through FinishSearch before anyone hears of it; progress and cancellation go straight
// out as signals.
TBackgroundSearch::TListener TChromapanePrivate::SearchListener() {
  return {[this](int Percent) { emit q->SearchProgress(Percent); },
          [this](const TTextHit& Hit, int Column) { FinishSearch(Hit, Column); },
          [this] { emit q->SearchCancelled(); }};
}

TChromapanePrivate::~TChromapanePrivate() = default;

// The list and the document come first because the rest needs them. If making them throws, the
// error is reported, not passed on, and the method returns before the font and the bitmap are
// made; SetFont and Destroy therefore test their pointers.
void TChromapanePrivate::Construct() {
  // Background jobs report back on the window's thread.
  FLineStates.SetPoster(jobs::QueuedPoster(q));
  try {
    FLines = testhooks::CreateLineList();
    FDocument = std::make_shared<TDocument>();
    FLines->ShowLinesOf(FDocument->SharedLines());
    // Loading notes whether the text holds marker-like lines, so that taking
    // the markers away needs no look through a large file.
    FLines->NotePhrase(PageMarkerPrefix);
    ConnectDocument();
    FFollower = std::make_unique<TFileFollower>(q);
  } catch (...) {
    ReportError(TErrorArea::Construction, "Can`t create List for text lines", MB_OK,
                CurrentExceptionText());
    return;
  }
  FColor = clWhite;
  FSelectColor = 0x0000FF;
  FTextColor = clBlack;
  FFont = std::make_unique<TFont>();
  FFont->SetName("Courier New");
  FFont->SetColor(FTextColor);
  FBackgroundBitmap = std::make_unique<TBitmap>();
  FBackgroundStyle = bsNoBitmap;
  FMaxLineLength = 0;
  q->SetWidth(200);
  q->SetHeight(300);
  // Attached only now, so that setting the name and colour above does not measure a half-made
  // view; the direct call below does the first measuring.
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
  FontChanged(FFont.get());
  q->SetAlign(alNone);
  Repaint();
}

void TChromapanePrivate::Destroy() {
  // The count's and the search's workers read the lines: they stop before they go.
  FMatchCount.Cancel();
  FSearch.Drop();
  FCopier.Cancel();
  // Besides stopping the job, this gives back its hold on the document's lines, which other views
  // may share.
  StopFilter();
  StopOverview();
  FFollower.reset();
  // The document is shared and can outlive this view, so its signals must no longer reach q.
  if (FDocument) QObject::disconnect(FDocument.get(), nullptr, q, nullptr);
  // The handler captures this, so a later font change must not find it.
  if (FFont) FFont->OnChange = nullptr;
}

void TChromapanePrivate::CreateParams(TCreateParams& Params) {
  q->TCustomControl::CreateParams(Params);
  // Wrapped lines need no horizontal scrolling: the bar goes while they wrap.
  Params.Style |= ScrollBarStyles[FScrollBars & 3] & (FWordWrap ? ~unsigned(WS_HSCROLL) : ~0u);
}

// ---------------------------------------------------------------------------
// Write accessors

void TChromapanePrivate::SetFont(TFont* Value) {
  // Assigns into the view's own font object instead of taking Value over, so the caller still owns
  // Value; null is ignored.
  if (Value && FFont) FFont->Assign(*Value);
}

void TChromapanePrivate::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Repaint();
}

void TChromapanePrivate::SetSelectColor(TColor Value) {
  if (Value == FSelectColor) return;
  FSelectColor = Value;
  Repaint();
}

void TChromapanePrivate::SetTextColor(TColor Value) {
  if (Value == FTextColor) return;
  FTextColor = Value;
  // FilterReading takes the default ink from the font, so the font's colour has to follow
  // FTextColor.
  if (FFont) FFont->SetColor(Value);
  Repaint();
}

void TChromapanePrivate::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  Repaint();
}

void TChromapanePrivate::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  // The bars are window styles that CreateParams sets, so a change needs a new window.
  RecreateWnd();
}

// A null Value assigns nothing, yet still runs the edit and puts the page markers back.
void TChromapanePrivate::SetLines(TStringList* Value) {
  if (!Constructed()) return;
  FDocument->BeginEdit();
  // A filtered view's rows are not lines to set: the document's are set.
  if (Value) (FFilter ? FDocument->Lines() : FLines.get())->Assign(*Value);
  // Raised just around EndEdit, so that code running inside that call can tell this view made the
  // edit.
  FOwnEdit = true;
  FDocument->EndEdit();
  FOwnEdit = false;
  ReapplyPageMarkers();
  Repaint();
}

void TChromapanePrivate::SetBackgroundStyle(TBackgroundStyle Value) {
  FBackgroundStyle = Value;
}

void TChromapanePrivate::SetBackgroundBitmap(TBitmap* Value) {
  if (FBackgroundBitmap) FBackgroundBitmap->Assign(Value);
}

// ---------------------------------------------------------------------------
// Font and layout

void TChromapanePrivate::FontChanged(TObject*) {
  // The screen's device context serves here, so the font can be measured before the view has a
  // window. The previous font is selected back before the context is released, as GDI requires.
  HDC DC = GetDC(nullptr);
  HGDIOBJ Previous = SelectObject(DC, FFont->Handle());
  TEXTMETRIC Metrics;
  GetTextMetrics(DC, &Metrics);
  SelectObject(DC, Previous);
  ReleaseDC(nullptr, DC);
  // The line height includes the font's external leading: a height of 16 with a leading of 1 gives
  // lines of 17 pixels.
  SetCellSize(Metrics.tmAveCharWidth, Metrics.tmHeight + Metrics.tmExternalLeading);
  UpdateLayout();
  Repaint();
  ScrollTo(0, FTopLine);
}

void TChromapanePrivate::ShowFromTopLeft() {
  UpdateLayout();
  Repaint();
  ScrollTo(0, 0);
}

// Does nothing without a window, as the page size comes from the client area. The order matters:
// Measure sets the limits, ScrollTo brings the position within them, and the scroll bars then show
// both.
void TChromapanePrivate::UpdateLayout() {
  if (!HandleAllocated() || !Constructed()) return;
  if (FWordWrap) return UpdateWrappedLayout();
  Measure(
      {ClientWidth(), ClientHeight(), FMaxLineLength, FLines->Count(), FBorderStyle == bsSingle});
  ScrollTo(IntMin(FLeftCol, FMaxLeftCol), IntMin(FTopLine, FMaxTopLine));
  UpdateScrollBars();
  emit q->ViewChanged();
}

void TChromapanePrivate::ScrollTo(int Column, int Line) {
  // Wrapped, the view moves by lines and rows: a new line shows from its first row.
  if (FWordWrap) return ScrollToWrapped({Line, Line == FTopLine ? FTopRow : 0});
  const auto [NewCol, NewLine] = Clamped(Column, Line);
  // Compared after clamping, so scrolling past either end neither repaints nor emits ViewChanged.
  if (NewCol == FLeftCol && NewLine == FTopLine) return;
  const int OldCol = FLeftCol;
  const int OldLine = FTopLine;
  FLeftCol = NewCol;
  FTopLine = NewLine;
  emit q->ViewChanged();
  // Without a window the new position is already stored and announced; only the pixels and bars
  // are left out.
  if (!HandleAllocated()) return;

  TRect R = ParentClientRect();
  ScrollWindowEx(Handle(), (OldCol - NewCol) * FCharWidth, (OldLine - NewLine) * FLineHeight,
                 nullptr, &R, nullptr, &R, 0);
  if (NewLine != OldLine) SetScrollPos(Handle(), SB_VERT, NewLine, true);
  if (NewCol != OldCol) SetScrollPos(Handle(), SB_HORZ, NewCol, true);
  InvalidateRect(Handle(), nullptr, true);
  Update();
}

void TChromapanePrivate::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
    // Windows hides a standard scroll bar whose range is empty, so the range is at least 0 to 1
    // and the bar stays when everything fits. The range is set without redrawing, as SetScrollPos
    // redraws next.
    SetScrollRange(Handle(), SB_HORZ, 0, IntMax(1, FMaxLeftCol), false);
    SetScrollPos(Handle(), SB_HORZ, FLeftCol, true);
  }
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
    SetScrollRange(Handle(), SB_VERT, 0, IntMax(1, FMaxTopLine), false);
    SetScrollPos(Handle(), SB_VERT, FTopLine, true);
  }
}

void TChromapanePrivate::WMSize(TWMSize& Message) {
  // The base class handles the new size before the layout reads the client area.
  q->TCustomControl::WMSize(Message);
  UpdateLayout();
}

int TChromapanePrivate::GetTopLine() const {
  return FTopLine;
}

}  // namespace chromapane
