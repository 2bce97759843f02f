// SPDX-License-Identifier: MIT
// What TChromapane keeps and does behind its interface. Not installed: the
// control's own sources, its tests and its benchmarks include it.
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chromapane.h"
#include "copier.h"
#include "dragselection.h"
#include "findall.h"
#include "geometry.h"
#include "jobs/job.h"
#include "lineindex.h"
#include "matchcount.h"
#include "textsearch.h"

class QTimer;
class QMouseEvent;

namespace chromapane {

struct TCellInk;
struct TLineFilter;
struct TScreenRow;
struct TWrapPos;
struct TWrapState;
class TWrapLayout;
struct THighlighter;
struct THighlighterDrawing;
struct TOverview;
struct TOverviewScan;
namespace query {
struct TFilterReading;
}
struct TColourState;
/// A search's stop flag and progress counters: those of its background job.
using TSearchControl = jobs::TJobControl;
struct TTextHit;
class TFoldedFinder;
class TFileFollower;

// The inside of one TChromapane: its state, and the work its interface hands on.
// Its geometry is a part of its own, whose fields the view reads by the names
// they have always had.
class TChromapanePrivate : public TViewGeometry {
 public:
  explicit TChromapanePrivate(TChromapane* Pane);
  ~TChromapanePrivate();
  TChromapanePrivate(const TChromapanePrivate&) = delete;
  TChromapanePrivate& operator=(const TChromapanePrivate&) = delete;

  // The inside of Pane.
  static TChromapanePrivate& Of(TChromapane& Pane) { return *Pane.d; }
  static const TChromapanePrivate& Of(const TChromapane& Pane) { return *Pane.d; }

  // What the constructor does once the window exists, and what the destructor
  // does before it goes.
  void Construct();
  void Destroy();
  // Where the parts that work on their own report.
  TMatchCount::TListener MatchCountListener();
  TBackgroundSearch::TListener SearchListener();

  // The window the control is.
  TChromapane* const q;
  int Width() const { return q->Width(); }
  int Height() const { return q->Height(); }
  int ClientWidth() const { return q->ClientWidth(); }
  int ClientHeight() const { return q->ClientHeight(); }
  HWND Handle() { return q->Handle(); }
  bool HandleAllocated() const { return q->HandleAllocated(); }
  TCanvas* Canvas() { return q->Canvas(); }
  void Repaint() { q->Repaint(); }
  void Update() { q->Update(); }
  void RecreateWnd() { q->RecreateWnd(); }
  bool Designing() const { return q->Designing(); }
  int HelpContext() const { return q->HelpContext(); }
  TRect ParentClientRect() const { return q->ParentClientRect(); }
  QWidget* viewport() const { return q->viewport(); }
  void setViewportMargins(int Left, int Top, int Right, int Bottom) {
    q->setViewportMargins(Left, Top, Right, Bottom);
  }
  // The interface's own members that the inside uses.
  TColor& FDrawColor;
  TColor& FDrawBkColor;
  TErrorEvent& OnError;
  std::function<bool(int Page, int Pages)>& OnPrintProgress;
  static constexpr TColor MarkColor = TChromapane::MarkColor;
  static constexpr TColor FindHighlightColor = TChromapane::FindHighlightColor;
  static constexpr TColor FindHighlightTextColor = TChromapane::FindHighlightTextColor;

  // The interface's work.
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TStringList* Lines() const { return FLines.get(); }
  void SetLines(TStringList* Value);
  TColor SelectColor() const { return FSelectColor; }
  void SetSelectColor(TColor Value);
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool ShowPages() const { return FShowPages; }
  void SetShowPages(bool Value);
  TBitmap* BackgroundBitmap() const { return FBackgroundBitmap.get(); }
  void SetBackgroundBitmap(TBitmap* Value);
  TBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TBackgroundStyle Value);
  TEscapeMode EscapeMode() const { return FEscapeMode; }
  void SetEscapeMode(TEscapeMode Value);
  const TPalette& Palette() const { return FPalette; }
  void SetPalette(const TPalette& Value);
  QString PaletteName() const { return QString::fromStdString(FPalette.Name); }
  void SetPaletteName(const QString& Value);
  double MinimumContrast() const { return FMinimumContrast; }
  void SetMinimumContrast(double Value);
  bool ShowControlChars() const { return FShowControlChars; }
  void SetShowControlChars(bool Value);
  TTextEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TTextEncoding Value);
  TDetectedEncoding DocumentEncoding() const;
  bool Utf8Document() const { return DocumentEncoding() != deCp1251; }
  const std::shared_ptr<TDocument>& Document() const { return FDocument; }
  void SetDocument(std::shared_ptr<TDocument> Value);
  // Lays the view out over the document SetDocument gave it.
  void ShowNewDocument();
  void LineCells(int Index, TCellRow& Row);
  TColor DefaultForeground() const;
  std::string LinkAt(int X, int Y);
  void LoadFromFile(const std::string& FileName);
  bool BeginLoadFromFile(const std::string& FileName);
  bool FollowLoad();
  TNulCut HiddenAfterNul() const;
  void PrintDocument(const std::string& FileName, int FromPage, int ToPage, bool ToFile,
                     bool AllPages);
  bool WrapPrintedLines() const { return FWrapPrintedLines; }
  void SetWrapPrintedLines(bool Value) { FWrapPrintedLines = Value; }
  bool SearchText(const std::string& Text, bool Down, int StartLine, int& FoundLine);
  void BeginSearchText(const std::string& Text, bool Down, int StartLine);
  void CancelSearch();
  bool Searching() const { return FSearch.Running(); }
  int GetTopLine() const;
  int LineHeight() const { return FLineHeight; }
  int CellWidth() const { return FCharWidth; }
  int GetLeftCol() const { return FLeftCol; }
  int DocumentLineCount() const;
  int TopDocumentLine() const;
  void ScrollToDocumentLine(int Line);
  bool AtEnd() const;
  void ScrollToEnd();
  std::string FileName() const { return FDocument ? FDocument->FileName() : std::string(); }
  void AppendLines(const std::vector<std::string>& Lines, bool ReplacesLast);
  // How a re-read goes: as BackgroundReread says, or waited for whatever it says.
  enum class TReread : std::uint8_t { AsSet, Waited };
  void ReloadFile(TReread How = TReread::AsSet);
  bool BackgroundReread() const { return FBackgroundReread; }
  void SetBackgroundReread(bool Value) { FBackgroundReread = Value; }
  bool Follow() const { return FFollow; }
  void SetFollow(bool Value);
  // Follows the document's file once it is read whole: after a load from the
  // end, after a re-read from where the view is.
  void FollowAfterRead(bool Reread);
  void FollowOnceIndexed();
  void SetLineFilter(const QString& Query);
  QString LineFilter() const;
  bool Filtering() const;
  int DocumentLineOfListRow(int Row) const;
  int ListRowOfDocumentLine(int Line) const;
  void SetFilterContext(int Lines);
  int FilterContext() const { return FFilterContext; }
  void StopLineFilter();
  bool FilterStopped() const;
  bool ShowLineNumbers() const { return FShowLineNumbers; }
  void SetShowLineNumbers(bool Value);
  int GutterWidth() const;
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  int TopRowOfLine() const { return FWordWrap ? FTopRow : 0; }
  void ToggleMark(int DocumentLine);
  bool IsMarked(int DocumentLine) const;
  std::vector<int> MarkedLines() const;
  bool NextMark();
  bool PreviousMark();
  void SetHighlighters(const THighlightSet& Value);
  const THighlightSet& Highlighters() const;
  bool ShowOverview() const { return FOverview != nullptr; }
  void SetShowOverview(bool Value);
  std::vector<int> OverviewLines(bool Highlights) const;
  bool OverviewScanning() const;
  bool HasSelection() const { return !FSelection.Empty(); }
  const chromapane::TSelection& Selection() const { return FSelection; }
  void SetSelection(const chromapane::TSelection& Value);
  std::string SelectedText();
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  bool Copying() const { return FCopier.Running(); }
  chromapane::TTextPos CaretPos() const { return FSelection.Caret; }
  chromapane::TTextPos TextPosAt(int X, int Y);
  std::string ExportHtml(const std::string& Title);
  chromapane::TRowReading RowReading() const;
  void SetFindHighlight(const chromapane::TFindQuery& Query);
  const chromapane::TFindQuery& FindHighlight() const { return FFindQuery; }
  bool FindNext(const chromapane::TFindQuery& Query, bool Down);
  void StartMatchCount(const chromapane::TFindQuery& Query);
  void CancelMatchCount();
  std::int64_t CurrentMatchNumber() const;

  // Internal work.
  void CreateParams(TCreateParams& Params);
  void Paint();
  void KeyDown(Word& Key, TShiftState Shift);
  void WMSize(TWMSize& Message);
  void WMEraseBkgnd(TWMEraseBkgnd& Message);
  void WMHScroll(TWMScroll& Message);
  void WMVScroll(TWMScroll& Message);
  void WMGetDlgCode(TWMGetDlgCode& Message);
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, bool Horizontal);
  void mousePressEvent(QMouseEvent* Event);
  void mouseMoveEvent(QMouseEvent* Event);
  void mouseReleaseEvent(QMouseEvent* Event);
  void mouseDoubleClickEvent(QMouseEvent* Event);
  // Shift+arrows (with a selection), Ctrl+A and Ctrl+C; true when Key was one.
  bool SelectionKey(Word Key, TShiftState Shift);
  // Stops work on the document (copy, count) and drops the selection before
  // its lines change.
  void DocumentChanging();
  // Client x of cell 0 of every row.
  int RowLeft() const;
  // Draws the selection and the find highlight over the visible rows.
  void PaintOverlays(TCanvas* Canvas);
  // The rows of the document, as the mode and encoding draw them.
  void PaintRows(TCanvas* Canvas, int Border);
  void PaintGutter(TCanvas* Canvas);
  // The mark of document line Line in the gutter Width wide, on the row at Y.
  void PaintMark(TCanvas* Canvas, int Line, int Width, int Y);
  // A left click at client x X in the gutter toggles the mark of the row at Y;
  // true when it was in the gutter.
  bool ClickGutter(int X, int Y);
  // Scrolls to the next (Down) or previous mark; false when none.
  bool GoToMark(bool Down);
  // Scrolls document line Line to the top, through a filter too.
  void ShowDocumentLine(int Line);
  // The overview strip's scans: started afresh, one started or extended from
  // line First, what they found taken in, stopped (all or one), paused as the
  // document grows and taken on after; the strip shown anew.
  void RestartOverview();
  void StartOverviewScan(TOverviewScan& Scan, int First);
  void TakeOverviewResults();
  void StopOverview();
  void StopOverviewScan(TOverviewScan& Scan);
  void OverviewGrowing();
  void OverviewGrew(int First);
  void UpdateOverviewStrip();
  // The document's marks changed: repaint, and list them in a filtered view.
  void DocumentMarksChanged();
  // A filtered view lists the marked lines with the matching ones, Found
  // being lines the filter has just found.
  void UniteMarkedLines();
  // Recolours Row, the cells of list row ListRow, as the first highlighter
  // rule that matches it says; nothing without highlighters.
  void HighlightRow(int ListRow, TCellRow& Row);
  // The highlighter rule (index) that matches list row ListRow, whose cells
  // Cells gives when asked; -1 for none. Remembered per document line.
  int HighlightRuleOf(int ListRow, const std::function<const TCellRow&()>& Cells);
  // Forgets the rules found for lines, which are now drawn as Drawing says.
  void ResetHighlightMemory(const THighlighterDrawing& Drawing);
  // The first rule that matches Line, whose cells Cells gives when asked; -1 for none.
  int MatchHighlightRule(std::string_view Line, const std::function<const TCellRow&()>& Cells);
  // Classic 8-bit rows: Line (list row ListRow) drawn at (X, Y) in the colours
  // of the rule that matches it; false, drawing nothing, when none does.
  bool DrawHighlightedClassicLine(TCanvas* Canvas, int ListRow, int X, int Y,
                                  std::string_view Line);
  // Cells [First, Last) of Row, drawn at view row ViewRow in Fill with Text.
  void DrawCellSpan(TCanvas* Canvas, const TCellRow& Row, int ViewRow, int First, int Last,
                    TColor Fill, TColor Text);
  // Cells [First, Last) of Row with cell 0 at client x X, in the row at client y Y.
  void DrawCellSpanAt(TCanvas* Canvas, const TCellRow& Row, int X, int Y, int First, int Last,
                      TColor Fill, TColor Text);
  // Document line number of list row Line in the gutter at client y Y.
  void PaintGutterNumber(TCanvas* Canvas, int Line, int Y, int Width);
  // Word wrap (wrapview.cpp): the rows the lines break into at the view's
  // width, where the view stands among them, and what lies under a point.
  int TextLeft() const;
  int WrapWidth() const;
  TWrapLayout& WrapLayout();
  TWrapPos WrapTop() const;
  void UpdateWrappedLayout();
  // The cells line Line shows read from Classic or Term, which move on past
  // it: in Scratch, or kept from an earlier read of the same huge line.
  const TCellRow& WrappedLineCells(int Line, TColourState& Classic, TTermState& Term,
                                   TCellRow& Scratch);
  // The cells line Line shows, read as PeekLineCells reads them.
  const TCellRow& PeekWrappedCells(int Line, TCellRow& Scratch);
  void ScrollToWrapped(TWrapPos Pos);
  void ScrollWrappedRows(long long Rows);
  void WrappedScrollCommand(int Code, int ThumbPos);
  std::vector<TScreenRow> WrappedScreenRows();
  void PaintWrappedRows(TCanvas* Canvas, int Border);
  void PaintWrappedGutterRows(TCanvas* Canvas, int Width);
  void PaintWrappedOverlays(TCanvas* Canvas, const TFinder& Finder);
  TWrapPos WrapPosAtY(int Y);
  chromapane::TTextPos WrappedTextPosAt(int X, int Y);
  // The cell under (X, Y) and its line; -1 where no cell is.
  int WrappedCellAt(int X, int Y, int& Line);
  void ScrollWrappedToCaret();
  // Scrolls a search hit's line into view and highlights the hit on its rows.
  void ShowWrappedHit(int Line, std::size_t MatchPos, std::size_t MatchLength);
  // The cells line Index shows, read without moving the view's colour state.
  void PeekLineCells(int Index, TCellRow& Row);
  // The cells of the word at Pos, as the view reads its line.
  TSelection WordAt(TTextPos Pos);
  void SetCaret(chromapane::TTextPos Caret, bool Extend);
  void ScrollToCaret();
  void AutoScrollTick();
  // Puts the selection's text on the X11 selection (middle-click paste).
  void OfferPrimarySelection();
  void StartCopy(bool ToClipboard, bool ToPrimary);

  // What a load does after the lines are read: measure, markers, layout, paint.
  void FinishLoad();
  // Paint's work: the background, the frame and the visible rows.
  void PaintContent();
  // Tells that the document's file lost text while it was read: the load box.
  void ReportSourceDamage();
  void FontChanged(TObject* Sender);
  void UpdateLayout();
  void ScrollTo(int Column, int Line);
  void UpdateScrollBars();
  void ScrollCommand(int Bar, int Code, int ThumbPos);
  void DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line);
  // DrawColoredLine with every colour passed through Ink (for paper or minimum
  // contrast), or as is when Ink is empty.
  void DrawClassicLine(TCanvas* Canvas, int X, int Y, std::string_view Line,
                       const std::function<TColor(TColor)>& Ink);
  // The cells the classic interpretation draws for Line from State.
  void ClassicCells(std::string_view Line, TColourState& State, TCellRow& Row) const;
  // Draws cells FirstCell to EndCell - 1 of Row, cell 0 at (X, Y), rows Height high.
  void DrawCellRow(TCanvas* Canvas, int X, int Y, int Height, const TCellRow& Row, int FirstCell,
                   int EndCell, const TCellInk& Ink);
  // Reads document lines 0 to Last in order as they are printed, giving each
  // line's cells to Take.
  void ReadPaperCells(int Last, const std::function<void(int, const TCellRow&)>& Take);
  // PrintDocument with lines wrapped at the paper's width.
  void PrintWrapped(int FromPage, int ToPage, bool AllPages);
  // What prints document line Index at (X, Y) on a printer's canvas.
  std::function<void(TCanvas*, int, int, int)> PaperLineDrawer();
  // Classic mode over UTF-8 lines: the visible rows as cells, the colour state
  // running on as DrawColoredLine runs it.
  void PaintClassicCellRows(TCanvas* Canvas, int StartX, int Border);
  // Terminal mode: the visible rows, each line's state taken from the lines before it.
  void PaintTerminalRows(TCanvas* Canvas, int X, int Border);
  TTermOptions TerminalOptions() const;
  TCellInk ScreenInk();
  // What shows behind text on the default background: the colour, or the picture's average.
  TColor BackdropColour();
  // The cell column under client x X, and the document line under client y Y (-1: none).
  int CellColumnAt(int X) const;
  int LineAt(int Y);
  // The widest line in the current mode, in cells (terminal) or bytes (classic).
  int MeasureLongestLine();
  // Re-reads the loaded file with the current mode's line breaks, keeping the
  // top line in view.
  void ReloadForMode();
  // Re-reads the loaded file as the mode and encoding now say, each view of
  // the document keeping its top line.
  void ReloadDocument(TReread How = TReread::AsSet);
  // How the document is read in this view's mode and encoding.
  TReading DocumentReading() const;
  // Listens to the document's announcements.
  void ConnectDocument();
  // The document's lines were replaced: shown from the top, or (Reread) from
  // the line that holds the old top line's first byte.
  void DocumentReset(bool Reread);
  // The document is about to grow at its end / grew from document line First.
  void DocumentGrowing();
  void DocumentGrew(int First, bool Appended);
  // The document's background index ended (complete or stopped).
  void DocumentIndexed();
  // Scrolls to the line that holds the first byte of the top line read
  // before a background re-read, once the index has reached it.
  void ShowRereadTop();
  // Another view changed the lines through its Lines(): lay out again.
  void DocumentEdited();
  // The line filter: looks again from the first line, looks on at the lines
  // that came (Extend), takes in what the job found, and stops the job.
  void RestartFilter();
  void StartFilterJob(int First);
  void TakeFilterResults();
  // Takes in the lines the job found since the last look, as rows of the list.
  void TakeFoundLines();
  void StopFilter();
  // What the filter's job needs to read lines as this view reads them.
  query::TFilterReading FilterReading() const;
  void DrawBackground(HDC DC, TRect Rect);
  void InsertPageMarkers();
  void RemovePageMarkers();
  // Takes the lines that look like page markers out of the document; false
  // when that failed (and was reported).
  bool RemoveMarkerLikeLines();
  // False when the lines surely hold no line that looks like a page marker.
  bool MayHoldMarkerLikeLines();
  // Adds document line Line at the end, with the marker of a page it starts.
  void AddDocumentLine(std::string_view Line);
  // Removes the document's last line (not a marker).
  void DeleteLastDocumentLine();
  void ReapplyPageMarkers();
  // After the document changed as a whole: lays it out, repaints and shows it
  // from the top left corner.
  void ShowFromTopLeft();
  // The line SearchText would find, and where in it; no painting, so that a
  // worker thread may call it while the lines stay unchanged.
  TTextHit FindText(const std::string& Text, bool Down, int StartLine,
                    TSearchControl* Control) const;
  // Scrolls a found hit into view at Column and highlights it.
  void ShowTextHit(const TTextHit& Hit, int Column);
  // The end of a background search: shows Hit (none: nothing found) and signals.
  void FinishSearch(const TTextHit& Hit, int Column);
  // Stops the match count's worker before the lines grow; returns whether
  // the count is to be made again over the grown lines (RecountMatches).
  bool PauseMatchCount();
  void RecountMatches(bool Paused);
  // Highlights MatchLength stored bytes from MatchPos of Line, shown in view row Row.
  void HighlightMatch(int Line, int Row, std::size_t MatchPos, std::size_t MatchLength);
  // The highlight over cells: terminal rows, and classic rows of UTF-8 lines.
  void HighlightCellMatch(TCanvas* Canvas, int Line, int Y, std::size_t MatchPos,
                          std::size_t MatchLength);
  // Logs and signals a failure, then hands it to OnError or shows Message in
  // an error box with BoxFlags. Message is in code page 1251.
  void ReportError(TErrorArea Area, const std::string& Message, unsigned BoxFlags,
                   const std::string& Cause);
  // Logs and signals a warning; no box, and OnError is not called.
  void ReportWarning(TErrorArea Area, const std::string& Message);
  // Records where a NUL ended the loaded text and warns when it hid bytes.
  void ReportHiddenBytes();
  // False when construction stopped early (the line list could not be made);
  // such a control then draws and does nothing.
  bool Constructed() const { return FLines && FFont && FBackgroundBitmap; }

  // State.
  bool FBright = false;
  int FTileShiftRowHeight = 0;
  int FTileShiftX = 0;
  int FTileShiftRows = 0;
  std::unique_ptr<TBitmap> FBackgroundBitmap;
  TBackgroundStyle FBackgroundStyle = bsNoBitmap;
  int FLastClientWidth = 0;
  int FLastClientHeight = 0;
  TColor FColor = 0;
  TColor FTextColor = 0;
  TColor FSelectColor = 0;
  TBorderStyle FBorderStyle = bsNone;
  TScrollStyle FScrollBars = ssNone;
  bool FShowPages = false;
  int FMaxLineLength = 0;
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TFont> FFont;
  TEscapeMode FEscapeMode = emClassic;
  TTextEncoding FEncoding = teCp1251;
  TLineStateIndex FLineStates;
  TCellRow FRowBuffer;
  // The lines shown: the document's, under this view's page markers.
  std::shared_ptr<TDocument> FDocument;
  bool FOwnEdit = false;  // this view is changing the document through its Lines()
  // Taken as the document starts to grow, used once it has grown.
  bool FRecountAfterGrowth = false;
  bool FAtEndBeforeGrowth = false;
  std::uint64_t FVersionBeforeGrowth = 0;
  std::uint64_t FMarkerFreeVersion = 0;  // lines known to hold no marker-like line
  TColor FBackdropColour = 0;
  std::int64_t FBackdropKey = -1;
  TPalette FPalette = ClassicPalette();
  double FMinimumContrast = 1;
  bool FShowControlChars = false;
  bool FShowLineNumbers = false;
  chromapane::TSelection FSelection;
  TDragSelection FDrag;  // how the mouse selects
  QTimer* FAutoScroll = nullptr;
  chromapane::TFindQuery FFindQuery;
  TMatchCount FMatchCount;
  TCopier FCopier;
  TBackgroundSearch FSearch;             // the search BeginSearchText started
  std::unique_ptr<TLineFilter> FFilter;  // while lines are filtered
  int FFilterContext = 0;                // lines listed around each match
  bool FWordWrap = false;
  bool FWrapPrintedLines = false;
  bool FBackgroundReread = false;
  bool FFollow = false;
  bool FDecompress = false;
  std::unique_ptr<TFileFollower> FFollower;  // while the view exists
  // What a background read that ends is followed after: none, a load, a re-read.
  enum class TFollowWait : std::uint8_t { None, Load, Reread } FFollowWait = TFollowWait::None;
  // A top line read before a background re-read, until the index reaches it.
  int FRereadTop = -1;
  int FTopRow = 0;  // with word wrap: the top line's first row shown
  std::unique_ptr<TWrapState> FWrap;
  int FLastMark = -1;                          // the mark NextMark or PreviousMark went to last
  std::unique_ptr<THighlighter> FHighlighter;  // while highlighter rules are set
  std::unique_ptr<TOverview> FOverview;        // while the overview strip is shown
  // Wheel movement short of a whole notch, per axis (SB_HORZ, SB_VERT).
  int FWheelRemainder[2] = {0, 0};
};

}  // namespace chromapane
