// SPDX-License-Identifier: MIT
/// @file
/// The public header of the TChromapane view control: a view of text lines
/// coloured by ANSI escape sequences. Programs include <chromapane/chromapane.h>.
#pragma once

#include <QPoint>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cells.h"
#include "chromapane_export.h"
#include "control.h"
#include "dialogs.h"
#include "document.h"
#include "errors.h"
#include "findquery.h"
#include "graphics.h"
#include "highlight.h"
#include "palette.h"
#include "rowcells.h"
#include "selection.h"
#include "stringlist.h"
#include "types.h"
#include "unicode.h"

/// Everything the control's library declares.
namespace chromapane {

/// What the background picture does: nothing, stretch over the client area,
/// tile from its corner, or tile and move with the text when it scrolls.
enum TBackgroundStyle : std::uint8_t { bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled };
/// No frame, or a one-pixel black frame around the client area.
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };
/// Which scroll bars the control shows.
enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
/// How lines are read: the view's own colour codes, or as a terminal shows them.
enum TEscapeMode : std::uint8_t { emClassic, emTerminal };

/// Whether a NUL byte ends a document's text when it is read in Mode and
/// Encoding: only in the default reading (classic, code page 1251); elsewhere it
/// is a control character that shows nothing.
CHROMAPANE_EXPORT TNulBytes NulBytesOf(TEscapeMode Mode, TTextEncoding Encoding);
/// How a document is read for a view in Mode and Encoding: terminal mode ends
/// lines at LF and CR LF only, and NUL bytes as NulBytesOf says.
CHROMAPANE_EXPORT TReading ReadingOf(TEscapeMode Mode, TTextEncoding Encoding);

/// The window-style word of each ScrollBars value.
extern CHROMAPANE_EXPORT const unsigned ScrollBarStyles[4];

/// The larger of A and B.
CHROMAPANE_EXPORT int IntMax(int A, int B);
/// The smaller of A and B.
CHROMAPANE_EXPORT int IntMin(int A, int B);

/// What a page-marker line starts with, before the page number.
extern CHROMAPANE_EXPORT const std::string_view PageMarkerPrefix;
/// What a page-marker line ends with, after the page number.
extern CHROMAPANE_EXPORT const std::string_view PageMarkerSuffix;
/// With page markers shown: the document line in list row Row (a marker row
/// gives the line before it, -1 before the first).
CHROMAPANE_EXPORT int DocumentLineOfRow(int Row);
/// With page markers shown: the list row of document line Line.
CHROMAPANE_EXPORT int RowOfDocumentLine(int Line);

/// Search folding of a code page 1251 character: case and Latin/Cyrillic look-alikes.
CHROMAPANE_EXPORT char FoldChar(char Ch);
/// FoldChar applied to every character of S.
CHROMAPANE_EXPORT std::string FoldString(std::string_view S);
/// Search folding of UTF-8 text, character by character.
CHROMAPANE_EXPORT std::u32string FoldUtf8ForSearch(std::string_view Text);

class TChromapanePrivate;

/// TChromapane: a view of text lines coloured by ANSI escape sequences, drawn
/// over a solid colour or a stretched or tiled background picture, with
/// scrolling by whole columns and lines, page markers, search and printing.
///
/// Its published properties (Font, Color, Lines, SelectColor, TextColor, Align,
/// HelpContext, BorderStyle, ScrollBars, ShowPages, TabStop, BackgroundBitmap,
/// BackgroundStyle, EscapeMode, PaletteName, MinimumContrast, ShowControlChars,
/// Encoding) are Qt properties too, editable in Qt Designer.
class CHROMAPANE_EXPORT TChromapane : public TCustomControl {
  Q_OBJECT
  /// Published properties, in the order a stored layout writes and reads them.
  Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(uint Color READ Color WRITE SetColor)
  Q_PROPERTY(TStringList* Lines READ Lines WRITE SetLines)
  Q_PROPERTY(uint SelectColor READ SelectColor WRITE SetSelectColor)
  Q_PROPERTY(uint TextColor READ TextColor WRITE SetTextColor)
  Q_PROPERTY(int Align READ AlignValue WRITE SetAlignValue)
  Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
  Q_PROPERTY(int BorderStyle READ BorderStyleValue WRITE SetBorderStyleValue)
  Q_PROPERTY(int ScrollBars READ ScrollBarsValue WRITE SetScrollBarsValue)
  Q_PROPERTY(bool ShowPages READ ShowPages WRITE SetShowPages)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
  Q_PROPERTY(TBitmap* BackgroundBitmap READ BackgroundBitmap WRITE SetBackgroundBitmap)
  Q_PROPERTY(int BackgroundStyle READ BackgroundStyleValue WRITE SetBackgroundStyleValue)
  Q_PROPERTY(int EscapeMode READ EscapeModeValue WRITE SetEscapeModeValue)
  Q_PROPERTY(QString PaletteName READ PaletteName WRITE SetPaletteName)
  Q_PROPERTY(double MinimumContrast READ MinimumContrast WRITE SetMinimumContrast)
  Q_PROPERTY(bool ShowControlChars READ ShowControlChars WRITE SetShowControlChars)
  Q_PROPERTY(int Encoding READ EncodingValue WRITE SetEncodingValue)
  Q_PROPERTY(bool ShowLineNumbers READ ShowLineNumbers WRITE SetShowLineNumbers)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(bool Follow READ Follow WRITE SetFollow)
  Q_PROPERTY(bool Decompress READ Decompress WRITE SetDecompress)

 public:
  /// An empty document in the default font, colours and styles; Owner is the parent widget.
  explicit TChromapane(QWidget* Owner = nullptr);
  ~TChromapane() override;

  /// The font text is drawn in; setting copies it.
  TFont* Font() const;
  /// Copies Value into the font and lays the view out again.
  void SetFont(TFont* Value);
  /// The colour behind the text where no picture is drawn.
  TColor Color() const;
  /// Sets the colour behind the text.
  void SetColor(TColor Value);
  /// The document's lines; setting copies them.
  TStringList* Lines() const;
  /// Replaces the document by a copy of Value.
  void SetLines(TStringList* Value);
  /// The background of a search hit.
  TColor SelectColor() const;
  /// Sets the background of a search hit.
  void SetSelectColor(TColor Value);
  /// The text colour of a search hit.
  TColor TextColor() const;
  /// Sets the text colour of a search hit.
  void SetTextColor(TColor Value);
  /// Whether a frame is drawn.
  TBorderStyle BorderStyle() const;
  /// Sets whether a frame is drawn.
  void SetBorderStyle(TBorderStyle Value);
  /// The scroll bars shown.
  TScrollStyle ScrollBars() const;
  /// Sets the scroll bars shown.
  void SetScrollBars(TScrollStyle Value);
  /// Whether a page-marker line is shown after every page of lines.
  bool ShowPages() const;
  /// Shows or removes the page-marker lines.
  void SetShowPages(bool Value);
  /// The background picture; setting copies it.
  TBitmap* BackgroundBitmap() const;
  /// Copies Value into the background picture.
  void SetBackgroundBitmap(TBitmap* Value);
  /// How the background picture is drawn.
  TBackgroundStyle BackgroundStyle() const;
  /// Sets how the background picture is drawn.
  void SetBackgroundStyle(TBackgroundStyle Value);
  /// How lines are interpreted; switching re-reads a loaded file (terminal
  /// mode ends lines at LF and CR LF only) and keeps the top line in view.
  TEscapeMode EscapeMode() const;
  /// Sets how lines are interpreted.
  void SetEscapeMode(TEscapeMode Value);
  /// The colours that colour codes name.
  const TPalette& Palette() const;
  /// Sets the colours that colour codes name.
  void SetPalette(const TPalette& Value);
  /// The palette's name.
  QString PaletteName() const;
  /// Selects the preset palette named Value; other names are ignored.
  void SetPaletteName(const QString& Value);
  /// Foregrounds closer than this contrast ratio to what is behind them are
  /// lightened or darkened, in both modes; graphics (box drawing, blocks) keep
  /// their colours; 1 (the default) leaves every colour as it is.
  double MinimumContrast() const;
  /// Sets the minimum contrast ratio, 1 to 21.
  void SetMinimumContrast(double Value);
  /// In terminal mode, control characters that act on nothing show as ^X.
  bool ShowControlChars() const;
  /// Shows or hides control characters as ^X in terminal mode.
  void SetShowControlChars(bool Value);

  /// How documents are read; changing it re-reads a loaded file, keeping the
  /// top line. The lines of a UTF-16 file are kept as UTF-8.
  TTextEncoding Encoding() const;
  /// Sets how documents are read.
  void SetEncoding(TTextEncoding Value);
  /// The encoding the current document's lines are in: as set, or as detected.
  TDetectedEncoding DocumentEncoding() const;
  /// True when the lines hold UTF-8 (a UTF-8 or UTF-16 document); SearchText
  /// then takes its text as UTF-8 too.
  bool Utf8Document() const { return DocumentEncoding() != deCp1251; }

  /// The document the view shows; every view starts with an empty one of its own.
  const std::shared_ptr<TDocument>& Document() const;
  /// Shows Value (null: a new empty document) from its top, with this view's
  /// own position, selection, page markers and mode. Views that show one
  /// document share its lines: a load, a re-read or lines added through any of
  /// them shows in all, and a second view copies neither the text nor its index.
  void SetDocument(std::shared_ptr<TDocument> Value);

  /// The cells that line Index shows in the current mode, with the colour state
  /// the lines before it leave. An empty row for an index outside the document.
  void LineCells(int Index, TCellRow& Row);
  /// The colour a cell's default foreground is drawn in (the font's colour).
  TColor DefaultForeground() const;
  /// The hyperlink target under the client point (X, Y); empty when none.
  std::string LinkAt(int X, int Y);

  /// Replaces the document by the lines of a text file; a failure is reported in
  /// an error box and leaves an empty document.
  void LoadFromFile(const std::string& FileName);
  /// LoadFromFile that returns once the first lines are shown: a large file
  /// goes on being indexed in the background, and its lines join the view as
  /// they are found. True while that goes on: the document (Document()) then
  /// reports LoadProgress and LoadFinished or LoadCancelled.
  bool BeginLoadFromFile(const std::string& FileName);
  /// Takes in at once the lines a background index has found so far (the
  /// document does so by itself every few milliseconds); true when lines came.
  bool FollowLoad();
  /// Where a NUL byte ended the loaded document's text and how many bytes of the
  /// file after it are not shown; nothing hidden when no NUL did (the reading
  /// keeps NUL bytes), while a background load is under way, or once the lines
  /// are no longer those loaded. A load that hides bytes also sends WarningReported.
  TNulCut HiddenAfterNul() const;
  /// Prints the document, or pages FromPage to ToPage of 51 lines, or writes it
  /// to the text file FileName. File errors raise EInOutError.
  void PrintDocument(const std::string& FileName, int FromPage, int ToPage, bool ToFile,
                     bool AllPages);
  /// Called by PrintDocument before each printed page with the page's number
  /// (from 1) and the number of pages the job will have; false cancels the
  /// job, which then prints nothing more. Unset, every page prints.
  std::function<bool(int Page, int Pages)> OnPrintProgress;
  /// Whether PrintDocument wraps lines longer than the paper is wide onto
  /// rows below instead of cutting them, pages then holding 51 rows. Off by
  /// default; a file written by PrintDocument is never wrapped.
  bool WrapPrintedLines() const;
  /// Sets whether printed lines wrap.
  void SetWrapPrintedLines(bool Value);
  /// Finds Text in the lines next to StartLine, scrolls to it and highlights it.
  /// True whenever a line was found and FoundLine set, also when the view is
  /// too low to show a whole row and so nothing is highlighted.
  bool SearchText(const std::string& Text, bool Down, int StartLine, int& FoundLine);
  /// SearchText on a worker thread: returns at once, reports SearchProgress
  /// while it runs and SearchFinished once the hit is shown (at the column of
  /// this call) or nothing was found. A new search, CancelSearch or a change
  /// of the document stops the one under way, which then reports
  /// SearchCancelled instead. A caller that changes Lines() itself cancels first.
  void BeginSearchText(const std::string& Text, bool Down, int StartLine);
  /// Stops the search under way, if any, and waits for its worker.
  void CancelSearch();
  /// Whether a search that BeginSearchText started is still under way.
  bool Searching() const;
  /// The first visible line.
  int GetTopLine() const;
  /// The height of a row, in pixels.
  int LineHeight() const;
  /// The width of a cell, in pixels.
  int CellWidth() const;
  /// The first visible column.
  int GetLeftCol() const;

  /// The number of document lines, page markers not counted.
  int DocumentLineCount() const;
  /// The document line (from 0) in the first visible row; with page markers
  /// shown, a marker row gives the line after it.
  int TopDocumentLine() const;
  /// Scrolls document line Line (from 0, clamped to the document) to the top
  /// of the view, or as near to it as the end of the document allows; through
  /// a line filter, the shown line nearest to it.
  void ScrollToDocumentLine(int Line);
  /// Whether the view shows the document's last row: scrolled to the end.
  bool AtEnd() const;
  /// Scrolls to the end: the document's last row at the bottom.
  void ScrollToEnd();
  /// The file the document was read from; empty after a failed read.
  std::string FileName() const;

  /// Adds Lines at the end of the document without re-reading it; with
  /// ReplacesLast the first of them takes the place of the last line (a line
  /// whose end has now arrived). Ranges, page markers and the terminal state
  /// index follow; a view that showed the end goes on showing it.
  void AppendLines(const std::vector<std::string>& Lines, bool ReplacesLast);
  /// Re-reads the file the document came from, keeping the top line in view.
  void ReloadFile();
  /// ReloadFile that returns with the whole file read, whatever
  /// BackgroundReread says: for a caller that goes on from the file's end.
  void ReloadFileAndWait();
  /// Whether a re-read (ReloadFile, or a change of EscapeMode or Encoding)
  /// of a large file returns once the first lines are there, the rest being
  /// indexed in the background as BeginLoadFromFile indexes it; the top line
  /// comes back once the index reaches it. Off by default: the re-read is
  /// complete when the call returns.
  bool BackgroundReread() const;
  /// Sets BackgroundReread.
  void SetBackgroundReread(bool Value);
  /// Whether the view follows the file its document was read from, as tail -f
  /// does: bytes appended to the file come in as lines, a file truncated or
  /// replaced (rotated) is read again, and a view that shows the end goes on
  /// showing it. A file loaded while it is set is followed from its end once
  /// it is read whole. Views of one document may all follow its file; its
  /// growth comes in once. Off by default.
  bool Follow() const;
  /// Sets Follow.
  void SetFollow(bool Value);
  /// Whether a compressed file (gzip, bzip2, xz or zstd, told by its first
  /// bytes) is read as the text it holds. The text is indexed as it is
  /// decompressed, and read anywhere later from restart points kept on the
  /// way, with no copy of it on disk (except of a stretch that cannot be
  /// restarted). A text that stops short of its file (damage, the text limit)
  /// is reported as a loading warning. Off by default: a file's bytes are
  /// shown as they are. It applies to the loads after it is set, and to a
  /// document read again (ReloadFile), as a load option: a program may set it
  /// for files and clear it for a stream's spool without a re-read between.
  bool Decompress() const;
  /// Sets Decompress.
  void SetDecompress(bool Value);

  /// Shows only the document lines that Query matches, in the query language
  /// of `chromapane-render --filter` (words, "quoted text", /regex/, fg:red,
  /// bold, and/or/not). They are found in the background and shown as they
  /// are found, and found again as the document changes; an empty Query shows
  /// every line again. A malformed query shows no line and is told by
  /// FilterFailed. Page markers are not shown while a filter is set, and the
  /// lines of a filtered view cannot be changed through Lines().
  void SetLineFilter(const QString& Query);
  /// The query SetLineFilter set; empty while every line is shown.
  QString LineFilter() const;
  /// Whether a filter is still looking through the document.
  bool Filtering() const;
  /// The document line (from 0) that row Row of Lines() shows, through a
  /// filter and page markers; -1 for a page-marker row or a row outside.
  int DocumentLineOfListRow(int Row) const;
  /// The row of Lines() that shows document line Line; through a filter, the
  /// row of the shown line nearest to it; -1 when no row shows a line.
  int ListRowOfDocumentLine(int Line) const;
  /// Lists Lines lines (0-9) before and after each line the filter matches,
  /// with a separator row ("--", no line number, DocumentLineOfListRow -1)
  /// between groups that do not touch; a filter that is set looks again.
  void SetFilterContext(int Lines);
  /// The lines of context listed around each match of the filter.
  int FilterContext() const;
  /// Stops the filter's look through the document: the rows found so far stay,
  /// and FilterCancelled says how many. Nothing while no filter looks.
  void StopLineFilter();
  /// Whether StopLineFilter stopped the filter set last before it was done.
  bool FilterStopped() const;

  /// Document line numbers (from 1; none on page-marker rows) in a gutter at
  /// the left, the text starting after it. Off by default.
  bool ShowLineNumbers() const;
  /// Shows or hides the line-number gutter.
  void SetShowLineNumbers(bool Value);
  /// The gutter's width in pixels: 0 while line numbers are off.
  int GutterWidth() const;

  /// Word wrap: each line on as many rows as it needs at the view's width in
  /// cells, broken after a blank or a punctuation mark in a row's last third
  /// and at the edge otherwise, with no horizontal scrolling. The vertical
  /// scroll bar still moves over lines. Off by default.
  bool WordWrap() const;
  /// Switches word wrap on or off, keeping the first character shown at the top.
  void SetWordWrap(bool Value);
  /// With word wrap: which row of the top line is the first shown (0 otherwise).
  int TopRowOfLine() const;
  /// Marks document line DocumentLine (from 0), or unmarks it. Marks belong to
  /// the document: every view of it shows them, in the line-number gutter (a
  /// click there toggles too) and, in a filtered view, listed with the matches.
  void ToggleMark(int DocumentLine);
  /// Whether document line DocumentLine is marked.
  bool IsMarked(int DocumentLine) const;
  /// The marked document lines, ascending.
  std::vector<int> MarkedLines() const;
  /// Scrolls the next marked line below the last one gone to (or the top
  /// line) to the top, wrapping round from the end; false when none is marked.
  bool NextMark();
  /// The same upwards, wrapping round from the start.
  bool PreviousMark();
  /// The colour of a mark in the gutter.
  static constexpr TColor MarkColor = 0x00D07000;

  /// Draws the lines that the rules of Value match in their colours, over the
  /// document's own, in both modes: the first matching rule colours a line.
  /// An empty set (the default) draws every line as it is.
  void SetHighlighters(const THighlightSet& Value);
  /// The highlighter rules in use.
  const THighlightSet& Highlighters() const;

  /// An overview strip beside the vertical scroll bar: a tick for each line of
  /// the whole document that the find highlight matches, that a highlighter
  /// rule colours, and that is marked; a click shows the line it stands for.
  /// The matches and highlighted lines are found in the background and found
  /// again as the document changes. Off by default.
  bool ShowOverview() const;
  /// Shows or hides the overview strip.
  void SetShowOverview(bool Value);
  /// The document lines the strip ticks as highlighted (Highlights) or as
  /// find matches, found so far.
  std::vector<int> OverviewLines(bool Highlights) const;
  /// Whether the strip's lines are still being looked for.
  bool OverviewScanning() const;

  /// The selection: nothing is selected until the mouse or the keys select.
  bool HasSelection() const;
  /// The selected range: anchor and caret as (document line, cell column).
  const chromapane::TSelection& Selection() const;
  /// Selects Value's range and repaints.
  void SetSelection(const chromapane::TSelection& Value);
  /// The selected text as shown (no escape bytes), UTF-8, lines joined with "\n".
  std::string SelectedText();
  /// Selects the whole document.
  void SelectAll();
  /// Removes the selection.
  void ClearSelection();
  /// Puts the selection on the clipboard as plain text, as HTML and as the
  /// stored bytes ("application/x-chromapane-ansi"); a large selection is read
  /// a slice at a time between events, and CopyFinished tells when it is there.
  void CopyToClipboard();
  /// Above this many bytes of text a copy leaves the HTML flavour out: a page
  /// several times the size of the text would cost more memory than it helps.
  static std::size_t HtmlCopyLimit;
  /// Whether a copy is still being read.
  bool Copying() const;
  /// The moving end of the selection (line, cell column), for a status bar.
  chromapane::TTextPos CaretPos() const;
  /// The (document line, cell column) under the client point (X, Y), clamped
  /// into the document.
  chromapane::TTextPos TextPosAt(int X, int Y);

  /// The document as a standalone HTML page showing what the view shows.
  std::string ExportHtml(const std::string& Title);

  /// How the view reads lines now, for the find engine.
  chromapane::TRowReading RowReading() const;
  /// Highlights every visible match of Query in the find colour (an empty text
  /// clears it).
  void SetFindHighlight(const chromapane::TFindQuery& Query);
  /// The query whose matches are highlighted.
  const chromapane::TFindQuery& FindHighlight() const;
  /// Selects the next (Down) or previous match of Query from the selection,
  /// wrapping round the document, and scrolls it into view; false when none.
  bool FindNext(const chromapane::TFindQuery& Query, bool Down);
  /// Counts Query's matches on a worker thread; MatchCountProgress and
  /// MatchCountFinished report on the window's thread. A new count, a document
  /// change or CancelMatchCount stops the one under way.
  void StartMatchCount(const chromapane::TFindQuery& Query);
  /// Stops the match count under way, if any.
  void CancelMatchCount();
  /// The number (from 1) of the match FindNext last selected among a finished
  /// count's matches; 0 when unknown.
  std::int64_t CurrentMatchNumber() const;

  /// The background of highlighted find matches: yellow.
  static constexpr TColor FindHighlightColor = 0x0000FFFF;
  /// The text colour of highlighted find matches: black.
  static constexpr TColor FindHighlightTextColor = 0;

 signals:
  /// The selection changed (made, moved, extended or cleared).
  void SelectionChanged();
  /// A copy that CopyToClipboard started is on the clipboard.
  void CopyFinished();
  /// A match count under way has found Count matches in Percent of the document.
  void MatchCountProgress(qint64 Count, int Percent);
  /// A match count ended with Count matches in the whole document.
  void MatchCountFinished(qint64 Count);
  /// The first visible line or column, the document or the layout changed.
  void ViewChanged();
  /// A search under way has gone through Percent of its lines (at most ten
  /// reports a second).
  void SearchProgress(int Percent);
  /// A search under way ended: Found tells whether FoundLine holds the hit,
  /// which the view now shows.
  void SearchFinished(bool Found, int FoundLine);
  /// A search under way was stopped before it ended.
  void SearchCancelled();
  /// A filter under way has looked through Percent of the document.
  void FilterProgress(int Percent);
  /// A filter has looked through the whole document: Matches lines match.
  void FilterFinished(qint64 Matches);
  /// The query given to SetLineFilter is malformed: Message says where and why.
  void FilterFailed(const QString& Message);
  /// StopLineFilter stopped a filter under way; the Rows listed so far stay.
  void FilterCancelled(qint64 Rows);
  /// Lines of the document were marked or unmarked, or moved as it was read
  /// again; a load clears them without this signal.
  void MarksChanged();

 public:
  /// What failed is reported here instead of in an error box when set; every
  /// report is also logged in the area's category and sent as ErrorReported.
  TErrorEvent OnError;

  /// Colour state of the line renderer (foreground); code outside the control may set it.
  TColor FDrawColor = 0;
  /// Colour state of the line renderer (background); code outside the control may set it.
  TColor FDrawBkColor = 0;

 signals:
  /// A failure: its area (a TErrorArea), the text of the error box and the cause.
  void ErrorReported(int Area, const QString& Message, const QString& Cause);
  /// Something a user should know that shows no box: its area (a TErrorArea)
  /// and its text, as a load that a NUL byte cut short (HiddenAfterNul).
  void WarningReported(int Area, const QString& Message);

  /// @cond INTERNAL
 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void WMSize(TWMSize& Message) override;
  void WMEraseBkgnd(TWMEraseBkgnd& Message) override;
  void WMHScroll(TWMScroll& Message) override;
  void WMVScroll(TWMScroll& Message) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, bool Horizontal) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  friend class TChromapanePrivate;
  // Everything the control keeps and does beyond its interface: its parts.
  std::unique_ptr<TChromapanePrivate> d;

  // Integer forms of the enumerated properties, for stored layouts.
  int AlignValue() const { return Align(); }
  void SetAlignValue(int Value) { SetAlign(TAlign(Value)); }
  int BorderStyleValue() const { return BorderStyle(); }
  void SetBorderStyleValue(int Value) { SetBorderStyle(TBorderStyle(Value)); }
  int ScrollBarsValue() const { return ScrollBars(); }
  void SetScrollBarsValue(int Value) { SetScrollBars(TScrollStyle(Value)); }
  int BackgroundStyleValue() const { return BackgroundStyle(); }
  void SetBackgroundStyleValue(int Value) { SetBackgroundStyle(TBackgroundStyle(Value)); }
  int EscapeModeValue() const { return EscapeMode(); }
  void SetEscapeModeValue(int Value) {
    SetEscapeMode(Value == emTerminal ? emTerminal : emClassic);
  }
  int EncodingValue() const { return Encoding(); }
  void SetEncodingValue(int Value) {
    SetEncoding(Value == teUtf8 ? teUtf8 : Value == teAutomatic ? teAutomatic : teCp1251);
  }
  /// @endcond
};

}  // namespace chromapane
