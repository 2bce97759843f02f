// SPDX-License-Identifier: MIT
// Loading a document from a text file, and re-reading it when the mode changes.
#include "chromapane_p.h"
#include "documentloading.h"
#include "filterview.h"
#include "follower.h"
#include "mappedtext.h"
#include "testhooks.h"

namespace chromapane {

namespace {
// Terminal mode keeps a lone CR inside its line, where it returns to column 0.
TLineBreaks LineBreaksOf(TEscapeMode Mode) {
  return Mode == emTerminal ? lbLfOnly : lbCrOrLf;
}
}  // namespace

TNulBytes NulBytesOf(TEscapeMode Mode, TTextEncoding Encoding) {
  return Mode == emClassic && Encoding == teCp1251 ? nbEndText : nbKeep;
}

TReading ReadingOf(TEscapeMode Mode, TTextEncoding Encoding) {
  return {LineBreaksOf(Mode), NulBytesOf(Mode, Encoding), Encoding};
}

TReading TChromapanePrivate::DocumentReading() const {
  TReading Reading = ReadingOf(FEscapeMode, FEncoding);
  Reading.Decompress = FDecompress;
  return Reading;
}

namespace testhooks {
std::shared_ptr<TMappedText> BeginLoadIndexedByCaller(TChromapane& View,
                                                      const std::string& FileName) {
  std::string Cause;
  return TDocumentLoading::OpenIndexedByCaller(
      *View.Document(), FileName, ReadingOf(View.EscapeMode(), View.Encoding()), Cause);
}
}  // namespace testhooks

TDetectedEncoding TChromapanePrivate::DocumentEncoding() const {
  return FDocument ? FDocument->DetectedEncoding() : deCp1251;
}

TNulCut TChromapanePrivate::HiddenAfterNul() const {
  return FDocument ? FDocument->HiddenAfterNul() : TNulCut{};
}

void TChromapanePrivate::ReportHiddenBytes() {
  const TNulCut Cut = FDocument->HiddenAfterNul();
  if (Cut.HidesBytes()) ReportWarning(TErrorArea::Loading, HiddenAfterNulMessage(Cut));
}

void TChromapanePrivate::SetDocument(std::shared_ptr<TDocument> Value) {
  if (!Constructed()) return;
  if (!Value) Value = std::make_shared<TDocument>();
  if (Value == FDocument) return;
  DocumentChanging();
  StopOverview();
  if (FDocument) QObject::disconnect(FDocument.get(), nullptr, q, nullptr);
  FDocument = std::move(Value);
  FLines->ShowLinesOf(FDocument->SharedLines());
  // Loading notes whether the text holds marker-like lines, so that taking
  // the markers away needs no look through a large file.
  FLines->NotePhrase(PageMarkerPrefix);
  ConnectDocument();
  RestartOverview();
  ShowNewDocument();
  FollowAfterRead(true);
}

void TChromapanePrivate::ShowNewDocument() {
  if (FFilter) return RestartFilter();
  FMaxLineLength = MeasureLongestLine();
  // This view's markers are its own rows: the document's lines stay as they are.
  if (FShowPages)
    InsertPageMarkers();
  else
    ShowFromTopLeft();
}

void TChromapanePrivate::ConnectDocument() {
  TDocument* Document = FDocument.get();
  QObject::connect(Document, &TDocument::Changing, q, [this] { DocumentChanging(); });
  QObject::connect(Document, &TDocument::Changing, q, [this] { StopFilter(); });
  QObject::connect(Document, &TDocument::Reset, q, [this] { DocumentReset(false); });
  QObject::connect(Document, &TDocument::Reread, q, [this] { DocumentReset(true); });
  QObject::connect(Document, &TDocument::Growing, q, [this] { DocumentGrowing(); });
  QObject::connect(Document, &TDocument::LinesAdded, q,
                   [this](int First, bool Appended) { DocumentGrew(First, Appended); });
  QObject::connect(Document, &TDocument::Edited, q, [this] { DocumentEdited(); });
  QObject::connect(Document, &TDocument::NulCutKnown, q, [this] { ReportHiddenBytes(); });
  QObject::connect(Document, &TDocument::LoadCutShort, q,
                   [this] { ReportWarning(TErrorArea::Loading, FDocument->LoadProblem()); });
  QObject::connect(Document, &TDocument::LoadFinished, q, [this] { DocumentIndexed(); });
  QObject::connect(Document, &TDocument::LoadCancelled, q, [this] { DocumentIndexed(); });
  QObject::connect(Document, &TDocument::MarksChanged, q, [this] { DocumentMarksChanged(); });
  // The overview strip's scans read the lines too: stopped before a change, looked again after.
  QObject::connect(Document, &TDocument::Changing, q, [this] { StopOverview(); });
  for (const auto Changed : {&TDocument::Reset, &TDocument::Reread, &TDocument::Edited})
    QObject::connect(Document, Changed, q, [this] { RestartOverview(); });
  QObject::connect(Document, &TDocument::Growing, q, [this] { OverviewGrowing(); });
  QObject::connect(Document, &TDocument::LinesAdded, q, [this](int First) { OverviewGrew(First); });
  // Following goes on from the lines read anew, once they are all in; a
  // stopped index leaves the file unfollowed.
  QObject::connect(Document, &TDocument::Reset, q, [this] { FollowAfterRead(true); });
  QObject::connect(Document, &TDocument::Reread, q, [this] { FollowAfterRead(false); });
  QObject::connect(Document, &TDocument::LoadFinished, q, [this] { FollowOnceIndexed(); });
  QObject::connect(Document, &TDocument::LoadCancelled, q,
                   [this] { FFollowWait = TFollowWait::None; });
}

void TChromapanePrivate::LoadFromFile(const std::string& FileName) {
  if (!Constructed()) return;
  std::string Cause;
  if (!FDocument->Load(FileName, DocumentReading(), Cause))
    ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR, Cause);
}

bool TChromapanePrivate::BeginLoadFromFile(const std::string& FileName) {
  if (!Constructed()) return false;
  std::string Cause;
  const bool Background = FDocument->BeginLoad(FileName, DocumentReading(), Cause);
  if (!Cause.empty())
    ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR, Cause);
  return Background;
}

bool TChromapanePrivate::FollowLoad() {
  return Constructed() && FDocument->FollowIndex();
}

void TChromapanePrivate::DocumentReset(bool Reread) {
  if (FFilter) return RestartFilter();
  const int OldTop = FShowPages ? std::max(0, DocumentLineOfRow(FTopLine)) : FTopLine;
  // New lines come without markers, which are measured and placed afresh.
  FLines->ShowHeadingRows(0, nullptr);
  FRereadTop = -1;
  if (!Reread) {
    FinishLoad();
    return;
  }
  const int NewTop = FDocument->LineAfterReread(OldTop);
  if (NewTop < 0) FRereadTop = OldTop;  // not indexed yet
  const int KeepColumn = FLeftCol;
  FMaxLineLength = MeasureLongestLine();
  ReapplyPageMarkers();
  UpdateLayout();
  const int Top = std::max(NewTop, 0);
  ScrollTo(KeepColumn, FShowPages ? RowOfDocumentLine(Top) : Top);
}

void TChromapanePrivate::ShowRereadTop() {
  if (FRereadTop < 0) return;
  const int NewTop = FDocument->LineAfterReread(FRereadTop);
  if (NewTop < 0) return;
  FRereadTop = -1;
  ScrollTo(FLeftCol, FShowPages ? RowOfDocumentLine(NewTop) : NewTop);
}

void TChromapanePrivate::FinishLoad() {
  FMaxLineLength = MeasureLongestLine();
  ReapplyPageMarkers();
  ShowFromTopLeft();
}

void TChromapanePrivate::DocumentGrowing() {
  // The workers read the lines about to grow; a count is made again over
  // them, and a copy goes on after them.
  CancelSearch();
  FCopier.Pause();
  // A filter that has not looked through the lines yet looks again after.
  if (FFilter && FFilter->Holding) {
    StopFilter();
    FFilter->RestartAfterGrowth = true;
  }
  FRecountAfterGrowth = PauseMatchCount();
  FAtEndBeforeGrowth = AtEnd();
  FVersionBeforeGrowth = FLines->ContentVersion();
}

void TChromapanePrivate::DocumentGrew(int First, bool Appended) {
  FCopier.Resume();
  if (FFilter) {
    RecountMatches(FRecountAfterGrowth);
    if (FFilter->RestartAfterGrowth) return RestartFilter();
    if (FFilter->Job) StartFilterJob(First);  // looks on from where it ended
    return;
  }
  // The first row that changed: with markers shown by arithmetic, the row of
  // document line First (a marker row before it is one that was already there).
  const int FirstRow =
      std::min(FLines->Count(), FLines->HeadingRowSpacing() ? RowOfDocumentLine(First) : First);
  // The last lines a load's index found come while the load still runs:
  // DocumentIndexed measures them all next, in the background.
  const bool LoadGoesOn = FLines->Indexing() || (!Appended && FDocument->Loading());
  if (FEscapeMode == emTerminal && LoadGoesOn) {
    FMaxLineLength = int(std::clamp<long long>(FLines->KnownLongestLine(), 0, kMaxLineCells));
  } else if (FEscapeMode == emTerminal) {
    const int Widest =
        FLineStates.IndexChangedTail(*FLines, FVersionBeforeGrowth, FirstRow, TerminalOptions());
    FMaxLineLength = Widest < 0 ? MeasureLongestLine() : std::max(FMaxLineLength, Widest);
  } else if (!Appended) {
    FMaxLineLength = MeasureLongestLine();
  } else {
    for (int Index = FirstRow; Index < FLines->Count(); ++Index)
      FMaxLineLength = std::max<int>(
          FMaxLineLength, int(std::min<std::size_t>(FLines->Strings(Index).size(), INT32_MAX)));
  }
  UpdateLayout();
  // A view that showed the end of a followed document goes on showing it.
  if (Appended && FAtEndBeforeGrowth) ScrollToEnd();
  ShowRereadTop();
  Repaint();
  RecountMatches(FRecountAfterGrowth);
}

void TChromapanePrivate::DocumentIndexed() {
  FRereadTop = -1;  // a line the index never reached stays where the view is
  // Terminal mode measures lines in cells once their index is complete.
  if (FEscapeMode != emTerminal) return;
  FMaxLineLength = MeasureLongestLine();
  UpdateLayout();
  Repaint();
}

void TChromapanePrivate::DocumentEdited() {
  if (FFilter) return RestartFilter();
  if (FOwnEdit) return;  // the view that edits lays itself out as it always has
  FMaxLineLength = MeasureLongestLine();
  UpdateLayout();
  Repaint();
}

void TChromapanePrivate::ReportSourceDamage() {
  ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR,
              "the file \"" + FileName() + "\" became shorter while it was read");
}

int TChromapanePrivate::MeasureLongestLine() {
  if (FEscapeMode == emTerminal && FLines->Indexing()) {
    // While the document's index runs the lines are not all known: the range
    // follows their length in bytes until DocumentIndexed measures them.
    return int(std::clamp<long long>(FLines->KnownLongestLine(), 0, kMaxLineCells));
  }
  if (FEscapeMode == emTerminal) {
    // A mapped file's line states are indexed on a worker, so that the first
    // frame waits only for the lines it shows; until the widest line in cells
    // is known the range is set by the longest line in bytes (no line has more
    // cells than kMaxLineCells). Page markers
    // about to be shown renumber the lines: those are indexed at once.
    // The worker's report is posted to the window's thread.
    const auto Measured = [this] {
      int Widest = 0;
      if (FEscapeMode != emTerminal ||
          !FLineStates.FinishedWidth(*FLines, TerminalOptions(), Widest))
        return;
      FMaxLineLength = Widest;
      UpdateLayout();
    };
    if (!FShowPages && FLineStates.BeginIndexAll(*FLines, TerminalOptions(), Measured))
      return int(std::clamp<long long>(FLines->KnownLongestLine(), 0, kMaxLineCells));
    return FLineStates.IndexAll(*FLines, TerminalOptions());
  }
  // A mapped file's index measured its lines: reading them all would load every page.
  if (const long long Known = FLines->KnownLongestLine(); Known >= 0)
    return int(std::min<long long>(Known, INT32_MAX));
  int Longest = 0;
  for (int Index = 0; Index < FLines->Count(); ++Index) {
    const int Length = int(std::min<std::size_t>(FLines->Strings(Index).size(), INT32_MAX));
    if (Length > Longest) Longest = Length;
  }
  return Longest;
}

void TChromapanePrivate::ReloadForMode() {
  ReloadDocument();
}

void TChromapanePrivate::SetEncoding(TTextEncoding Value) {
  if (Value == FEncoding) return;
  FEncoding = Value;
  ReloadDocument();
  Repaint();
}

void TChromapanePrivate::ReloadFile(TReread How) {
  if (!Constructed() || FDocument->FileName().empty()) return;
  ReloadDocument(How);
  Repaint();
}

void TChromapanePrivate::ReloadDocument(TReread How) {
  if (!Constructed()) return;
  DocumentChanging();
  if (!FDocument->LoadedFromFile()) {
    FMaxLineLength = MeasureLongestLine();
    UpdateLayout();
    return;
  }
  std::string Cause;
  // Every view keeps its top line, at once or as the background index reaches it.
  if (FBackgroundReread && How == TReread::AsSet)
    FDocument->BeginReadAgain(DocumentReading(), Cause);
  else
    FDocument->ReadAgain(DocumentReading(), Cause);
  if (Cause.empty()) return;
  // The file went away: the lines stay as they were read.
  ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR, Cause);
  FMaxLineLength = MeasureLongestLine();
  UpdateLayout();
}

}  // namespace chromapane
