// SPDX-License-Identifier: MIT
// The control's interface: each call handed to the control's inside.
#include "chromapane_p.h"

namespace chromapane {

// The inside is made with a pointer back to this control, but Construct waits for the body: by
// then d is set, so whatever Construct calls back on the control can go through d again.
TChromapane::TChromapane(QWidget* Owner)
    : TCustomControl(Owner), d(std::make_unique<TChromapanePrivate>(this)) {
  d->Construct();
}

// Destroy runs while the control and its inside are both whole. The language then frees d after
// this body, and the TCustomControl base after d.
TChromapane::~TChromapane() {
  d->Destroy();
}

TFont* TChromapane::Font() const {
  return d->Font();
}

void TChromapane::SetFont(TFont* Value) {
  d->SetFont(Value);
}

TColor TChromapane::Color() const {
  return d->Color();
}

// The background colour is one of the values HighlightRuleOf compares before it trusts a
// remembered rule. When the colour differs, the remembered rules are dropped and the lines matched
// again as they are painted.
void TChromapane::SetColor(TColor Value) {
  d->SetColor(Value);
}

TStringList* TChromapane::Lines() const {
  return d->Lines();
}

void TChromapane::SetLines(TStringList* Value) {
  d->SetLines(Value);
}

TColor TChromapane::SelectColor() const {
  return d->SelectColor();
}

void TChromapane::SetSelectColor(TColor Value) {
  d->SetSelectColor(Value);
}

TColor TChromapane::TextColor() const {
  return d->TextColor();
}

void TChromapane::SetTextColor(TColor Value) {
  d->SetTextColor(Value);
}

TBorderStyle TChromapane::BorderStyle() const {
  return d->BorderStyle();
}

void TChromapane::SetBorderStyle(TBorderStyle Value) {
  d->SetBorderStyle(Value);
}

TScrollStyle TChromapane::ScrollBars() const {
  return d->ScrollBars();
}

void TChromapane::SetScrollBars(TScrollStyle Value) {
  d->SetScrollBars(Value);
}

bool TChromapane::ShowPages() const {
  return d->ShowPages();
}

// While markers are shown, a row's index is not its document line, so code that holds one and
// needs the other must go through DocumentLineOfRow or RowOfDocumentLine.
void TChromapane::SetShowPages(bool Value) {
  d->SetShowPages(Value);
}

TBitmap* TChromapane::BackgroundBitmap() const {
  return d->BackgroundBitmap();
}

void TChromapane::SetBackgroundBitmap(TBitmap* Value) {
  d->SetBackgroundBitmap(Value);
}

TBackgroundStyle TChromapane::BackgroundStyle() const {
  return d->BackgroundStyle();
}

void TChromapane::SetBackgroundStyle(TBackgroundStyle Value) {
  d->SetBackgroundStyle(Value);
}

TEscapeMode TChromapane::EscapeMode() const {
  return d->EscapeMode();
}

void TChromapane::SetEscapeMode(TEscapeMode Value) {
  d->SetEscapeMode(Value);
}

const TPalette& TChromapane::Palette() const {
  return d->Palette();
}

void TChromapane::SetPalette(const TPalette& Value) {
  d->SetPalette(Value);
}

QString TChromapane::PaletteName() const {
  return d->PaletteName();
}

void TChromapane::SetPaletteName(const QString& Value) {
  d->SetPaletteName(Value);
}

double TChromapane::MinimumContrast() const {
  return d->MinimumContrast();
}

void TChromapane::SetMinimumContrast(double Value) {
  d->SetMinimumContrast(Value);
}

bool TChromapane::ShowControlChars() const {
  return d->ShowControlChars();
}

void TChromapane::SetShowControlChars(bool Value) {
  d->SetShowControlChars(Value);
}

TTextEncoding TChromapane::Encoding() const {
  return d->Encoding();
}

// The same value again does nothing. A new one reads a file's text again, while a document not
// loaded from a file is only measured and laid out afresh. Together with emClassic, teCp1251 also
// makes a NUL end the text; other pairs keep NUL bytes.
void TChromapane::SetEncoding(TTextEncoding Value) {
  d->SetEncoding(Value);
}

TDetectedEncoding TChromapane::DocumentEncoding() const {
  return d->DocumentEncoding();
}

const std::shared_ptr<TDocument>& TChromapane::Document() const {
  return d->Document();
}

// A null Value becomes a new empty document, so the inside is not left without one, and the
// document already shown is ignored. Otherwise the scans of the old lines stop and its signals are
// disconnected before the new document takes its place.
void TChromapane::SetDocument(std::shared_ptr<TDocument> Value) {
  d->SetDocument(Value);
}

void TChromapane::LineCells(int Index, TCellRow& Row) {
  d->LineCells(Index, Row);
}

TColor TChromapane::DefaultForeground() const {
  return d->DefaultForeground();
}

std::string TChromapane::LinkAt(int X, int Y) {
  return d->LinkAt(X, Y);
}

void TChromapane::LoadFromFile(const std::string& FileName) {
  d->LoadFromFile(FileName);
}

// The result is handed on from the document's BeginLoad. A problem is told apart from it, by a
// non-empty cause that goes to ReportError. Before the inside is constructed this returns false
// and reads nothing.
bool TChromapane::BeginLoadFromFile(const std::string& FileName) {
  return d->BeginLoadFromFile(FileName);
}

bool TChromapane::FollowLoad() {
  return d->FollowLoad();
}

TNulCut TChromapane::HiddenAfterNul() const {
  return d->HiddenAfterNul();
}

void TChromapane::PrintDocument(const std::string& FileName, int FromPage, int ToPage, bool ToFile,
                                bool AllPages) {
  d->PrintDocument(FileName, FromPage, ToPage, ToFile, AllPages);
}

bool TChromapane::WrapPrintedLines() const {
  return d->WrapPrintedLines();
}

void TChromapane::SetWrapPrintedLines(bool Value) {
  d->SetWrapPrintedLines(Value);
}

bool TChromapane::SearchText(const std::string& Text, bool Down, int StartLine, int& FoundLine) {
  return d->SearchText(Text, Down, StartLine, FoundLine);
}

// A search still running when the document starts to grow is cancelled, because its worker reads
// the lines about to change.
void TChromapane::BeginSearchText(const std::string& Text, bool Down, int StartLine) {
  d->BeginSearchText(Text, Down, StartLine);
}

void TChromapane::CancelSearch() {
  d->CancelSearch();
}

bool TChromapane::Searching() const {
  return d->Searching();
}

int TChromapane::GetTopLine() const {
  return d->GetTopLine();
}

int TChromapane::LineHeight() const {
  return d->LineHeight();
}

int TChromapane::CellWidth() const {
  return d->CellWidth();
}

int TChromapane::GetLeftCol() const {
  return d->GetLeftCol();
}

int TChromapane::DocumentLineCount() const {
  return d->DocumentLineCount();
}

int TChromapane::TopDocumentLine() const {
  return d->TopDocumentLine();
}

void TChromapane::ScrollToDocumentLine(int Line) {
  d->ScrollToDocumentLine(Line);
}

// The inside asks the same question just before the document grows. If the answer was yes and
// lines were appended to an unfiltered view, it scrolls to the new end; a view scrolled back is
// left where the reader put it.
bool TChromapane::AtEnd() const {
  return d->AtEnd();
}

void TChromapane::ScrollToEnd() {
  d->ScrollToEnd();
}

std::string TChromapane::FileName() const {
  return d->FileName();
}

void TChromapane::AppendLines(const std::vector<std::string>& Lines, bool ReplacesLast) {
  d->AppendLines(Lines, ReplacesLast);
}

// Without a file name nothing happens. Otherwise an unfiltered view keeps its top line: the old
// one is looked up among the new lines, or remembered in FRereadTop until the index reaches it. If
// the file cannot be read, the old lines stay and the cause is reported.
void TChromapane::ReloadFile() {
  d->ReloadFile();
}

// Waited makes ReloadDocument call ReadAgain even when FBackgroundReread is set.
void TChromapane::ReloadFileAndWait() {
  d->ReloadFile(TChromapanePrivate::TReread::Waited);
}

bool TChromapane::BackgroundReread() const {
  return d->BackgroundReread();
}

void TChromapane::SetBackgroundReread(bool Value) {
  d->SetBackgroundReread(Value);
}

bool TChromapane::Follow() const {
  return d->Follow();
}

void TChromapane::SetFollow(bool Value) {
  d->SetFollow(Value);
}

bool TChromapane::Decompress() const {
  return d->FDecompress;
}

// Only the flag changes here; the shown text stays. The next load or re-read picks it up through
// DocumentReading.
void TChromapane::SetDecompress(bool Value) {
  d->FDecompress = Value;
}

// While a filter stands, a reset, re-read or edit of the document restarts it instead of laying
// the view out directly.
void TChromapane::SetLineFilter(const QString& Query) {
  d->SetLineFilter(Query);
}

QString TChromapane::LineFilter() const {
  return d->LineFilter();
}

bool TChromapane::Filtering() const {
  return d->Filtering();
}

// Highlighting takes a negative answer to mean that the row shows no document line, so test for it
// before using the result as an index.
int TChromapane::DocumentLineOfListRow(int Row) const {
  return d->DocumentLineOfListRow(Row);
}

int TChromapane::ListRowOfDocumentLine(int Line) const {
  return d->ListRowOfDocumentLine(Line);
}

void TChromapane::SetFilterContext(int Lines) {
  d->SetFilterContext(Lines);
}

int TChromapane::FilterContext() const {
  return d->FilterContext();
}

void TChromapane::StopLineFilter() {
  d->StopLineFilter();
}

bool TChromapane::FilterStopped() const {
  return d->FilterStopped();
}

bool TChromapane::ShowLineNumbers() const {
  return d->ShowLineNumbers();
}

void TChromapane::SetShowLineNumbers(bool Value) {
  d->SetShowLineNumbers(Value);
}

// In pixels, and 0 when numbers are off. With cells 8 pixels wide, 80 lines take the minimum of 3
// digits plus a space, 4 * 8 = 32; 25000 lines take 5 digits plus a space, 6 * 8 = 48.
int TChromapane::GutterWidth() const {
  return d->GutterWidth();
}

bool TChromapane::WordWrap() const {
  return d->WordWrap();
}

// While lines are wrapped, ScrollCommand ignores the horizontal axis and sends vertical codes to
// WrappedScrollCommand, which works without the column and line clamping of Scrolled.
void TChromapane::SetWordWrap(bool Value) {
  d->SetWordWrap(Value);
}

int TChromapane::TopRowOfLine() const {
  return d->TopRowOfLine();
}

void TChromapane::ToggleMark(int DocumentLine) {
  d->ToggleMark(DocumentLine);
}

bool TChromapane::IsMarked(int DocumentLine) const {
  return d->IsMarked(DocumentLine);
}

std::vector<int> TChromapane::MarkedLines() const {
  return d->MarkedLines();
}

bool TChromapane::NextMark() {
  return d->NextMark();
}

bool TChromapane::PreviousMark() {
  return d->PreviousMark();
}

// Queries are parsed in the order of the rules, so one index serves both lists and the first rule
// that matches a line wins. An empty set removes the highlighter; any other set replaces it, with
// nothing remembered from the old one.
void TChromapane::SetHighlighters(const THighlightSet& Value) {
  d->SetHighlighters(Value);
}

// With no highlighter this refers to a static empty set. Otherwise it refers into the current
// highlighter, so the reference must not be kept across SetHighlighters.
const THighlightSet& TChromapane::Highlighters() const {
  return d->Highlighters();
}

bool TChromapane::ShowOverview() const {
  return d->ShowOverview();
}

void TChromapane::SetShowOverview(bool Value) {
  d->SetShowOverview(Value);
}

std::vector<int> TChromapane::OverviewLines(bool Highlights) const {
  return d->OverviewLines(Highlights);
}

bool TChromapane::OverviewScanning() const {
  return d->OverviewScanning();
}

bool TChromapane::HasSelection() const {
  return d->HasSelection();
}

const chromapane::TSelection& TChromapane::Selection() const {
  return d->Selection();
}

void TChromapane::SetSelection(const chromapane::TSelection& Value) {
  d->SetSelection(Value);
}

std::string TChromapane::SelectedText() {
  return d->SelectedText();
}

void TChromapane::SelectAll() {
  d->SelectAll();
}

void TChromapane::ClearSelection() {
  d->ClearSelection();
}

void TChromapane::CopyToClipboard() {
  d->CopyToClipboard();
}

bool TChromapane::Copying() const {
  return d->Copying();
}

chromapane::TTextPos TChromapane::CaretPos() const {
  return d->CaretPos();
}

chromapane::TTextPos TChromapane::TextPosAt(int X, int Y) {
  return d->TextPosAt(X, Y);
}

std::string TChromapane::ExportHtml(const std::string& Title) {
  return d->ExportHtml(Title);
}

chromapane::TRowReading TChromapane::RowReading() const {
  return d->RowReading();
}

void TChromapane::SetFindHighlight(const chromapane::TFindQuery& Query) {
  d->SetFindHighlight(Query);
}

const chromapane::TFindQuery& TChromapane::FindHighlight() const {
  return d->FindHighlight();
}

bool TChromapane::FindNext(const chromapane::TFindQuery& Query, bool Down) {
  return d->FindNext(Query, Down);
}

void TChromapane::StartMatchCount(const chromapane::TFindQuery& Query) {
  d->StartMatchCount(Query);
}

void TChromapane::CancelMatchCount() {
  d->CancelMatchCount();
}

std::int64_t TChromapane::CurrentMatchNumber() const {
  return d->CurrentMatchNumber();
}

void TChromapane::CreateParams(TCreateParams& Params) {
  d->CreateParams(Params);
}

void TChromapane::Paint() {
  d->Paint();
}

// The inside calls TCustomControl::KeyDown by its qualified name, since a virtual call would come
// back here without end. Key is a reference so that a handler can set it to 0, which stops the key
// before selection and scrolling see it.
void TChromapane::KeyDown(Word& Key, TShiftState Shift) {
  d->KeyDown(Key, Shift);
}

void TChromapane::WMSize(TWMSize& Message) {
  d->WMSize(Message);
}

void TChromapane::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  d->WMEraseBkgnd(Message);
}

void TChromapane::WMHScroll(TWMScroll& Message) {
  d->WMHScroll(Message);
}

// A thumb at 40000 arrives in the 16-bit Pos as 40000 - 65536 = -25536. TrackPos cut to 16 bits
// gives the same number, so the full 40000 is used.
void TChromapane::WMVScroll(TWMScroll& Message) {
  d->WMVScroll(Message);
}

// The answer claims arrow keys and characters for the control; in a dialog the arrows would
// otherwise move the focus instead of scrolling.
void TChromapane::WMGetDlgCode(TWMGetDlgCode& Message) {
  d->WMGetDlgCode(Message);
}

// Three deltas of 50 leave remainders of 50 and 100, then reach 150: one notch, three lines
// towards the start, and 30 kept for the next. The result is true even when no full notch has
// gathered, so a partial turn counts as handled.
bool TChromapane::DoMouseWheel(TShiftState Shift, int WheelDelta, bool Horizontal) {
  return d->DoMouseWheel(Shift, WheelDelta, Horizontal);
}

void TChromapane::mousePressEvent(QMouseEvent* Event) {
  d->mousePressEvent(Event);
}

void TChromapane::mouseMoveEvent(QMouseEvent* Event) {
  d->mouseMoveEvent(Event);
}

void TChromapane::mouseReleaseEvent(QMouseEvent* Event) {
  d->mouseReleaseEvent(Event);
}

void TChromapane::mouseDoubleClickEvent(QMouseEvent* Event) {
  d->mouseDoubleClickEvent(Event);
}

}  // namespace chromapane
