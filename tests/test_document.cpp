// SPDX-License-Identifier: MIT
// One document shown by two views: what is done to the document through one
// view shows in both, each view keeps its own position, selection and page
// markers, the second view copies nothing, and every kind of change of the
// document stops the work the other view does on its lines.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <memory>

#include "linesearch.h"
#include "mappedlines.h"
#include "mappedtext.h"
#include "testfiles.h"
#include "testhooks.h"
#include "testsupport.h"

namespace {
constexpr int kColumns = 40;
constexpr int kRows = 10;
constexpr int kFileLines = 300;
constexpr int kWaitMs = 20000;
// A job over the 200,000 lines of the change table, started again in the
// sanitizer build on a busy two-core machine: generous, and over once met.
constexpr int kJobWaitMs = 90000;

struct TView : TChromapaneProbe {
  TView() { ShowWithClientSize(kColumns * FCharWidth, kRows * FLineHeight); }
};

std::string NumberedLines(int Count, const char* Prefix = "line ") {
  std::string Text;
  for (int Index = 0; Index < Count; ++Index) Text += Prefix + std::to_string(Index) + "\r\n";
  return Text;
}

// Holds a background search's worker until the search is stopped.
struct THeldWorker {
  static void Hold(const TSearchControl& Control) {
    while (!Control.Stopped()) QThread::msleep(1);
  }
  THeldWorker() { testhooks::SearchWorkerStarts = Hold; }
  ~THeldWorker() { testhooks::SearchWorkerStarts = nullptr; }
};

// The ways the document changes, each made through the second view.
enum TChange { chLoad, chReread, chAppend, chSetLines, chSwitchDocument };
// The work that reads the lines, each running in the first view.
enum TJob { jbSearch, jbMatchCount, jbCopy, jbFilter, jbOverview, jbStateIndex };
}  // namespace

Q_DECLARE_METATYPE(TChange)
Q_DECLARE_METATYPE(TJob)

namespace {
// The installed document does not show how a large file is read: only the
// library's own documentloading.h opens one for its caller to index.
template <typename Document>
concept NamesItsIndexing = requires {
  typename Document::TIndexing;
};
template <typename Document>
concept OpensForItsCaller = requires {
  &Document::Open;
};
struct TDocumentShowingItsIndexing {
  enum TIndexing { ixCaller };
  void Open();
};
static_assert(NamesItsIndexing<TDocumentShowingItsIndexing> &&
              OpensForItsCaller<TDocumentShowingItsIndexing>);
static_assert(!NamesItsIndexing<TDocument> && !OpensForItsCaller<TDocument>);

// The lines holding "text" after Change to a document of Lines lines that all hold it.
int LinesWithText(TChange Change, int Lines) {
  switch (Change) {
    case chLoad:
    case chSetLines:
      return 1;  // "other text"
    case chReread:
      return Lines;
    case chAppend:
      return Lines + 1;  // and "more text"
    case chSwitchDocument:
      return 0;
  }
  return -1;
}

// The widest line in cells after Change to the document of "some text N" lines.
int WidestAfterChange(TChange Change) {
  constexpr int kWidestNumbered = 16;  // "some text 199999"
  constexpr int kOtherText = 10;       // "other text"
  switch (Change) {
    case chLoad:
    case chSetLines:
      return kOtherText;
    case chReread:
    case chAppend:
      return kWidestNumbered;
    case chSwitchDocument:
      return 0;
  }
  return -1;
}
}  // namespace

class TestDocument : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void loadThroughOneViewShowsInBoth();
  void viewsKeepTheirOwnPositionSelectionAndMarkers();
  void appendedLinesShowInBothAndFollowTheEnd();
  void rereadKeepsEachViewsTopLine();
  void backgroundRereadEndsAsAWaitedOne_data();
  void backgroundRereadEndsAsAWaitedOne();
  void backgroundRereadOfAFileGoneKeepsTheLines();
  void reloadAndWaitReadsTheWholeFile();
  void editThroughOneViewLaysOutTheOther();
  void secondViewCopiesNothing();
  void backgroundLoadShowsInBothViews();
  void terminalModeLoadsInTheBackgroundToo();
  void viewMayGoWhileTheDocumentLoads();
  void loadDropsTheIndexUnderWay();
  void nullDocumentIsAFreshEmptyOne();
  void filteredViewShowsTheMatchingLines();
  void filteredViewFollowsTheDocument();
  void malformedFilterShowsNothing();
  void filteredGutterFitsTheDocumentsNumbers();
  void changeStopsTheOtherViewsJob_data();
  void changeStopsTheOtherViewsJob();

 private:
  std::string Write(const QString& Name, const std::string& Text);
  QTemporaryDir FDir;
};

void TestDocument::initTestCase() {
  QVERIFY(FDir.isValid());
}

std::string TestDocument::Write(const QString& Name, const std::string& Text) {
  const QString Path = FDir.filePath(Name);
  WriteFile(Path, QByteArray::fromStdString(Text));
  return Path.toStdString();
}

void TestDocument::loadThroughOneViewShowsInBoth() {
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  QCOMPARE(Second.Document(), First.Document());
  First.LoadFromFile(Write("load.txt", NumberedLines(kFileLines)));
  for (TView* View : {&First, &Second}) {
    QCOMPARE(View->Lines()->Count(), kFileLines);
    QCOMPARE(QByteArray(View->Lines()->Strings(7).data(), 6), QByteArray("line 7"));
    QCOMPARE(View->FMaxTopLine, kFileLines - kRows);
    QCOMPARE(View->FileName(), First.FileName());
  }
}

void TestDocument::viewsKeepTheirOwnPositionSelectionAndMarkers() {
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  First.LoadFromFile(Write("own.txt", NumberedLines(kFileLines)));
  Second.SetShowPages(true);
  First.ScrollToDocumentLine(100);
  Second.ScrollToDocumentLine(200);
  First.SetSelection({{3, 0}, {3, 4}});

  QCOMPARE(First.TopDocumentLine(), 100);
  QCOMPARE(Second.TopDocumentLine(), 200);
  QVERIFY(First.HasSelection());
  QVERIFY(!Second.HasSelection());
  // The markers are the second view's rows, not lines of the document.
  QCOMPARE(First.Lines()->Count(), kFileLines);
  QCOMPARE(First.Document()->LineCount(), kFileLines);
  QCOMPARE(Second.Lines()->Count(), RowOfDocumentLine(kFileLines - 1) + 1);
  QVERIFY(Second.Lines()->Strings(0).starts_with(PageMarkerPrefix));
  QCOMPARE(Second.DocumentLineCount(), kFileLines);
  // The markers go again without taking a line of the document.
  Second.SetShowPages(false);
  QCOMPARE(Second.Lines()->Count(), kFileLines);
  QCOMPARE(First.TopDocumentLine(), 100);
}

void TestDocument::appendedLinesShowInBothAndFollowTheEnd() {
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  First.LoadFromFile(Write("grow.txt", NumberedLines(kFileLines)));
  Second.SetShowPages(true);
  Second.ScrollToDocumentLine(kFileLines);  // at the end
  QVERIFY(Second.AtEnd());
  First.ScrollToDocumentLine(10);

  First.AppendLines({"new a", "new b", "new c"}, false);
  for (TView* View : {&First, &Second}) {
    QCOMPARE(View->DocumentLineCount(), kFileLines + 3);
    QCOMPARE(View->Lines()->Strings(View->Lines()->Count() - 1), std::string_view("new c"));
  }
  QCOMPARE(First.TopDocumentLine(), 10);  // it was not at the end
  QVERIFY(Second.AtEnd());
  QCOMPARE(Second.FMaxTopLine, Second.Lines()->Count() - kRows);
  // A line whose end came replaces the last one in both.
  Second.AppendLines({"new c, ended"}, true);
  QCOMPARE(First.Lines()->Strings(kFileLines + 2), std::string_view("new c, ended"));
  QCOMPARE(First.DocumentLineCount(), kFileLines + 3);
  // The document stays the file's: a re-read brings the file's lines back.
  QVERIFY(First.Document()->LoadedFromFile());
}

void TestDocument::rereadKeepsEachViewsTopLine() {
  // Lone CRs split lines in the classic mode only: a mode change moves lines.
  std::string Text;
  for (int Index = 0; Index < kFileLines; ++Index)
    Text += "a" + std::to_string(Index) + (Index % 2 ? "\r" : "\n");
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  First.LoadFromFile(Write("cr.txt", Text));
  First.ScrollToDocumentLine(100);
  Second.ScrollToDocumentLine(201);

  // Terminal lines: "a0", then "a1\ra2", "a3\ra4", ... and the last "a299\r".
  First.SetEscapeMode(emTerminal);
  QCOMPARE(First.Lines()->Count(), kFileLines / 2 + 1);
  QCOMPARE(Second.Lines()->Count(), kFileLines / 2 + 1);
  QCOMPARE(First.TopDocumentLine(), 50);    // "a99\ra100"
  QCOMPARE(Second.TopDocumentLine(), 101);  // "a201\ra202"
}

void TestDocument::backgroundRereadEndsAsAWaitedOne_data() {
  QTest::addColumn<bool>("toTerminal");
  QTest::addColumn<bool>("pages");
  QTest::newRow("to terminal") << true << false;
  QTest::newRow("to classic") << false << false;
  QTest::newRow("to terminal, page markers") << true << true;
}

// A mode change of a large mapped file read again in the background ends
// where one that waits ends: the same lines, the top line and the marks on
// the lines that hold their first bytes, a top line and a mark beyond the
// first index chunk included.
void TestDocument::backgroundRereadEndsAsAWaitedOne() {
  QFETCH(bool, toTerminal);
  QFETCH(bool, pages);
  // Lone CRs split lines in the classic mode only: a mode change moves lines.
  constexpr int kLines = 4000000;  // past the first 16 MB that one index step reads
  std::string Text;
  Text.reserve(std::size_t(kLines) * 10);
  for (int Index = 0; Index < kLines; ++Index)
    Text += "a" + std::to_string(Index) + (Index % 2 ? "\r" : "\n");
  QVERIFY(Text.size() > 2 * TMappedText::kChunkBytes);
  const std::string Path = Write("reread.txt", Text);
  const int FromLines = toTerminal ? kLines : kLines / 2 + 1;
  const int Top = FromLines - 1000;
  const std::vector<int> Marks = {3, FromLines / 4, Top + 5};

  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TView Waited;
  TView Background;
  Background.SetBackgroundReread(true);
  for (TView* View : {&Waited, &Background}) {
    View->SetEscapeMode(toTerminal ? emClassic : emTerminal);
    View->SetShowPages(pages);
    View->LoadFromFile(Path);
    QCOMPARE(View->DocumentLineCount(), FromLines);
    View->ScrollToDocumentLine(Top);
    for (const int Line : Marks) View->ToggleMark(Line);
  }
  QSignalSpy Finished(Background.Document().get(), &TDocument::LoadFinished);
  Waited.SetEscapeMode(toTerminal ? emTerminal : emClassic);
  Background.SetEscapeMode(toTerminal ? emTerminal : emClassic);
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(Background.Document()->Loading() || Finished.count() == 1);
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));

  QCOMPARE(Background.DocumentLineCount(), Waited.DocumentLineCount());
  QCOMPARE(Background.TopDocumentLine(), Waited.TopDocumentLine());
  QCOMPARE(Background.MarkedLines(), Waited.MarkedLines());
  QCOMPARE(int(Background.MarkedLines().size()), int(Marks.size()));
  for (const int Line : {0, Waited.TopDocumentLine(), Waited.DocumentLineCount() - 1})
    QCOMPARE(Background.Document()->Lines()->Strings(Line),
             Waited.Document()->Lines()->Strings(Line));
}

// A file gone before it is read again leaves the lines as they were read,
// with the load's error.
void TestDocument::backgroundRereadOfAFileGoneKeepsTheLines() {
  const std::string Path = Write("gone.txt", NumberedLines(kFileLines));
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TView View;
  View.SetBackgroundReread(true);
  View.LoadFromFile(Path);
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(QFile::remove(QString::fromStdString(Path)));
  TMessageBoxRecorder Recorder;
  View.SetEscapeMode(emTerminal);
  QCOMPARE(Recorder.Boxes.size(), std::size_t(1));
  QCOMPARE(Recorder.Boxes[0].Text, std::string("Can`t load document from file !"));
  QVERIFY(!View.Document()->Loading());
  QCOMPARE(View.DocumentLineCount(), kFileLines);
  QCOMPARE(View.Lines()->Strings(7), std::string_view("line 7"));
}

// ReloadFileAndWait returns with the whole file read where re-reads go on in
// the background: a file follower appends from the end of what it read.
void TestDocument::reloadAndWaitReadsTheWholeFile() {
  constexpr int kLines = 3000000;  // past the first 16 MB that one index step reads
  std::string Text;
  Text.reserve(std::size_t(kLines) * 14);
  for (int Index = 0; Index < kLines; ++Index) Text += "line " + std::to_string(Index) + "\n";
  QVERIFY(Text.size() > TMappedText::kChunkBytes);
  const std::string Path = Write("waited.txt", Text);
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TView View;
  View.SetBackgroundReread(true);
  View.LoadFromFile(Path);
  TStringList::MapFilesFrom = MapFrom;
  // Replaced, as a rotated log is: the mapped file stays as it was read.
  const std::string Grown = Write("grown.txt", Text + "one more\n");
  QCOMPARE(std::rename(Grown.c_str(), Path.c_str()), 0);

  View.ReloadFileAndWait();
  QVERIFY(!View.Document()->Loading());
  QCOMPARE(View.DocumentLineCount(), kLines + 1);
  QCOMPARE(View.Lines()->Strings(kLines), std::string_view("one more"));
  QVERIFY(View.BackgroundReread());
}

void TestDocument::editThroughOneViewLaysOutTheOther() {
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  First.LoadFromFile(Write("edit.txt", NumberedLines(kFileLines)));
  const std::unique_ptr<TStringList> Short = ListOf({"one", "a longer line than before"});
  First.SetLines(Short.get());
  QCOMPARE(LinesOf(*Second.Lines()), LinesOf(*Short));
  QCOMPARE(Second.FMaxTopLine, 0);
  QCOMPARE(Second.FMaxLineLength, 25);
  QVERIFY(!Second.Document()->LoadedFromFile());
}

void TestDocument::secondViewCopiesNothing() {
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TView First;
  First.LoadFromFile(Write("mapped.txt", NumberedLines(kFileLines)));
  TStringList::MapFilesFrom = MapFrom;
  TView Second;
  Second.SetDocument(First.Document());
  QVERIFY(TMappedLinesAccess::MappedLines(*First.Lines()));
  QCOMPARE(TMappedLinesAccess::MappedLines(*Second.Lines()),
           TMappedLinesAccess::MappedLines(*First.Lines()));
  QCOMPARE(Second.Lines()->LinesShown(), First.Document()->SharedLines());
  // A line read through either view is the same bytes of the one mapping.
  QCOMPARE(static_cast<const void*>(Second.Lines()->Strings(5).data()),
           static_cast<const void*>(First.Lines()->Strings(5).data()));
}

void TestDocument::backgroundLoadShowsInBothViews() {
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  QSignalSpy Finished(First.Document().get(), &TDocument::LoadFinished);
  const bool Background = First.BeginLoadFromFile(Write("bg.txt", NumberedLines(kFileLines)));
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(Background);
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  QVERIFY(!First.Document()->Loading());
  for (TView* View : {&First, &Second}) {
    QCOMPARE(View->Lines()->Count(), kFileLines);
    QCOMPARE(View->FMaxTopLine, kFileLines - kRows);
  }
}

// A background load in terminal mode ends with what a load that waits gives:
// the same lines, cells and widest line in cells.
void TestDocument::terminalModeLoadsInTheBackgroundToo() {
  std::string Text;
  for (int Index = 0; Index < kFileLines; ++Index)
    Text += "\x1b[3" + std::to_string(Index % 8) + "m" + std::string(Index % 50, 'x') +
            (Index == 123 ? "\t\xe4\xb8\xad wide" : "") + "\r\n";
  const std::string Path = Write("term.txt", Text);
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TView Waited;
  Waited.SetEscapeMode(emTerminal);
  Waited.SetEncoding(teUtf8);
  Waited.LoadFromFile(Path);
  TView Background;
  Background.SetEscapeMode(emTerminal);
  Background.SetEncoding(teUtf8);
  QSignalSpy Finished(Background.Document().get(), &TDocument::LoadFinished);
  const bool Started = Background.BeginLoadFromFile(Path);
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(Started);
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  // The widest line in cells comes from the state index's worker.
  QTRY_COMPARE_WITH_TIMEOUT(Background.FMaxLineLength, Waited.FMaxLineLength, kWaitMs);
  QCOMPARE(LinesOf(*Background.Lines()), LinesOf(*Waited.Lines()));
  for (const int Line : {0, 1, 63, 64, 123, kFileLines - 1}) {
    TCellRow Expected;
    TCellRow Got;
    Waited.LineCells(Line, Expected);
    Background.LineCells(Line, Got);
    QVERIFY2(Got.Cells == Expected.Cells && Got.Marks == Expected.Marks,
             qPrintable(QString::number(Line)));
  }
}

void TestDocument::viewMayGoWhileTheDocumentLoads() {
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  std::shared_ptr<TDocument> Document;
  {
    TView Gone;
    Gone.BeginLoadFromFile(Write("gone.txt", NumberedLines(kFileLines)));
    Document = Gone.Document();
  }
  TStringList::MapFilesFrom = MapFrom;
  TView Later;
  Later.SetDocument(Document);
  if (Document->Loading()) {
    QSignalSpy Finished(Document.get(), &TDocument::LoadFinished);
    QVERIFY(Finished.wait(kWaitMs));
  }
  QCOMPARE(Later.Lines()->Count(), kFileLines);
}

// A load while the document's index job is under way stops it before the
// new file is read: what the stopped run posts back never arrives, and the
// document shows the new file alone.
void TestDocument::loadDropsTheIndexUnderWay() {
  constexpr int kIndexedLines = 200000;
  const std::string Indexed = Write("indexed.txt", NumberedLines(kIndexedLines));
  const std::string Other = Write("other.txt", NumberedLines(kFileLines, "other "));
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  TDocument Document;
  std::string Cause;
  const bool Background = Document.BeginLoad(Indexed, TReading{}, Cause);
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(Background);
  QSignalSpy Finished(&Document, &TDocument::LoadFinished);
  QSignalSpy Cancelled(&Document, &TDocument::LoadCancelled);
  QSignalSpy Added(&Document, &TDocument::LinesAdded);
  QVERIFY(Document.Load(Other, TReading{}, Cause));
  QVERIFY(!Document.Loading());
  // The stopped run's posts are queued by now: they are delivered and dropped.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCOMPARE(Finished.count(), 0);
  QCOMPARE(Cancelled.count(), 0);
  QCOMPARE(Added.count(), 0);
  QCOMPARE(Document.LineCount(), kFileLines);
  QCOMPARE(std::string(Document.Lines()->Strings(kFileLines - 1)),
           "other " + std::to_string(kFileLines - 1));
}

void TestDocument::nullDocumentIsAFreshEmptyOne() {
  TView First;
  First.LoadFromFile(Write("fresh.txt", NumberedLines(kFileLines)));
  const std::shared_ptr<TDocument> Old = First.Document();
  First.SetDocument(nullptr);
  QVERIFY(First.Document());
  QVERIFY(First.Document() != Old);
  QCOMPARE(First.Lines()->Count(), 0);
  QCOMPARE(First.FMaxTopLine, 0);
  QCOMPARE(Old->LineCount(), kFileLines);  // the old document is untouched
}

// Every seventh line is an error, drawn red; the others are plain.
std::string ErrorLog(int Count) {
  std::string Text;
  for (int Index = 0; Index < Count; ++Index)
    Text += Index % 7 == 3 ? "\x1b[31merror " + std::to_string(Index) + "\x1b[0m\r\n"
                           : "fine " + std::to_string(Index) + "\r\n";
  return Text;
}

void TestDocument::filteredViewShowsTheMatchingLines() {
  TView Main;
  TView Filtered;
  Filtered.SetDocument(Main.Document());
  Main.LoadFromFile(Write("errors.txt", ErrorLog(kFileLines)));
  Filtered.SetShowLineNumbers(true);
  for (const QString& Query : {QStringLiteral("ERROR"), QStringLiteral("fg:red"),
                               QStringLiteral("/error [0-9]+/ and not fine")}) {
    QSignalSpy Finished(&Filtered, &TChromapane::FilterFinished);
    Filtered.SetLineFilter(Query);
    QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
    QCOMPARE(Filtered.LineFilter(), Query);
    const int Expected = (kFileLines - 3 + 6) / 7;
    QCOMPARE(Finished.last().at(0).toLongLong(), qint64(Expected));
    QCOMPARE(Filtered.Lines()->Count(), Expected);
    for (int Row = 0; Row < Expected; ++Row) {
      QCOMPARE(Filtered.DocumentLineOfListRow(Row), 3 + 7 * Row);
      QVERIFY(Filtered.Lines()->Strings(Row).find("error") != std::string_view::npos);
    }
    QCOMPARE(Filtered.FMaxTopLine, Expected - kRows);
  }
  // The main view shows every line, and the filtered view's rows are not lines to change.
  QCOMPARE(Main.Lines()->Count(), kFileLines);
  QVERIFY_THROWS_EXCEPTION(EStringListError, Filtered.Lines()->Add("x"));
  Filtered.SetLineFilter(QString());
  QCOMPARE(Filtered.Lines()->Count(), kFileLines);
  QCOMPARE(Filtered.DocumentLineOfListRow(5), 5);
}

void TestDocument::filteredViewFollowsTheDocument() {
  TView Main;
  TView Filtered;
  Filtered.SetDocument(Main.Document());
  Main.LoadFromFile(Write("follow.txt", ErrorLog(kFileLines)));
  QSignalSpy Finished(&Filtered, &TChromapane::FilterFinished);
  Filtered.SetLineFilter(QStringLiteral("error"));
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  const int Before = Filtered.Lines()->Count();

  // Lines that come at the end are looked at; matching ones join the list.
  Main.AppendLines({"fine again", "an error at the end", "fine once more"}, false);
  QTRY_COMPARE_WITH_TIMEOUT(Filtered.Lines()->Count(), Before + 1, kWaitMs);
  QCOMPARE(Filtered.DocumentLineOfListRow(Before), kFileLines + 1);
  QTRY_VERIFY_WITH_TIMEOUT(!Filtered.Filtering(), kWaitMs);

  // New lines as a whole are looked through again.
  const std::unique_ptr<TStringList> Other = ListOf({"error one", "fine", "error two"});
  Main.SetLines(Other.get());
  QTRY_COMPARE_WITH_TIMEOUT(Filtered.Lines()->Count(), 2, kWaitMs);
  QCOMPARE(Filtered.DocumentLineOfListRow(1), 2);
}

// The few rows of a filtered view carry the numbers of a long document.
void TestDocument::filteredGutterFitsTheDocumentsNumbers() {
  constexpr int kLongLog = 2000;  // four digits; its errors fit in three
  TView Main;
  TView Filtered;
  Filtered.SetDocument(Main.Document());
  Main.LoadFromFile(Write("gutter.txt", ErrorLog(kLongLog)));
  Main.SetShowLineNumbers(true);
  Filtered.SetShowLineNumbers(true);
  QSignalSpy Finished(&Filtered, &TChromapane::FilterFinished);
  Filtered.SetLineFilter(QStringLiteral("error"));
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  QVERIFY(Filtered.Lines()->Count() < 1000);
  QCOMPARE(Filtered.GutterWidth(), Main.GutterWidth());
}

void TestDocument::malformedFilterShowsNothing() {
  TView Main;
  TView Filtered;
  Filtered.SetDocument(Main.Document());
  Main.LoadFromFile(Write("bad.txt", ErrorLog(50)));
  QSignalSpy Failed(&Filtered, &TChromapane::FilterFailed);
  Filtered.SetLineFilter(QStringLiteral("(error"));
  QCOMPARE(Failed.count(), 1);
  QVERIFY(!Failed.first().at(0).toString().isEmpty());
  QCOMPARE(Filtered.Lines()->Count(), 0);
  QVERIFY(!Filtered.Filtering());
}

void TestDocument::changeStopsTheOtherViewsJob_data() {
  QTest::addColumn<TJob>("job");
  QTest::addColumn<TChange>("change");
  const std::pair<TJob, const char*> Jobs[] = {
      {jbSearch, "search"}, {jbMatchCount, "match count"}, {jbCopy, "copy"},
      {jbFilter, "filter"}, {jbOverview, "overview scan"}, {jbStateIndex, "state index"}};
  const std::pair<TChange, const char*> Changes[] = {{chLoad, "load"},
                                                     {chReread, "re-read"},
                                                     {chAppend, "append"},
                                                     {chSetLines, "set lines"},
                                                     {chSwitchDocument, "other document"}};
  for (const auto& [Job, JobName] : Jobs)
    for (const auto& [Change, ChangeName] : Changes)
      QTest::addRow("%s, %s", JobName, ChangeName) << Job << Change;
}

// Each job runs in the first view while the second changes the shared
// document; the job stops (or, for a count, a filter, an overview scan and a
// state index, starts again over the new lines) and nothing reads lines that
// are gone (the sanitizer build checks that).
void TestDocument::changeStopsTheOtherViewsJob() {
  QFETCH(TJob, job);
  QFETCH(TChange, change);
  constexpr int kJobLines = 200000;
  TView First;
  TView Second;
  Second.SetDocument(First.Document());
  // The state index runs on a worker for a mapped file read in terminal mode;
  // the bold sequence makes a line's width in cells differ from its bytes.
  const bool Indexed = job == jbStateIndex;
  const std::string Path =
      Write("job.txt", NumberedLines(kJobLines, Indexed ? "\x1b[1msome text " : "some text "));
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  if (Indexed) {
    First.SetEscapeMode(emTerminal);
    TStringList::MapFilesFrom = 1;
  }
  First.LoadFromFile(Path);
  TStringList::MapFilesFrom = MapFrom;

  QSignalSpy Cancelled(&First, &TChromapane::SearchCancelled);
  QSignalSpy Counted(&First, &TChromapane::MatchCountFinished);
  QSignalSpy Copied(&First, &TChromapane::CopyFinished);
  THeldWorker Held;
  testhooks::CopySliceLines = 1;
  switch (job) {
    case jbSearch:
      First.BeginSearchText("absent", true, -1);
      break;
    case jbMatchCount:
      First.StartMatchCount(TFindQuery{QStringLiteral("text")});
      break;
    case jbCopy:
      First.SelectAll();
      First.CopyToClipboard();
      break;
    case jbFilter:
      First.SetLineFilter(QStringLiteral("text"));
      break;
    case jbOverview:
      First.SetShowOverview(true);
      First.SetFindHighlight(TFindQuery{QStringLiteral("text")});
      break;
    case jbStateIndex:
      break;  // started by the load
  }
  const std::unique_ptr<TStringList> Other = ListOf({"other text"});
  switch (change) {
    case chLoad:
      Second.LoadFromFile(Write("other.txt", "other text\r\n"));
      break;
    case chReread:
      Second.SetEscapeMode(emTerminal);
      break;
    case chAppend:
      Second.AppendLines({"more text"}, false);
      break;
    case chSetLines:
      Second.SetLines(Other.get());
      break;
    case chSwitchDocument:
      First.SetDocument(nullptr);
      break;
  }
  testhooks::CopySliceLines = 0;
  switch (job) {
    case jbSearch:
      QCOMPARE(Cancelled.count(), 1);
      QVERIFY(!First.Searching());
      break;
    case jbMatchCount:
      // A count over lines that grew is made again; any other change ends it.
      if (change == chAppend) {
        QVERIFY(Counted.wait(kWaitMs));
        QCOMPARE(Counted.last().at(0).toLongLong(), kJobLines + 1);
      } else {
        QTest::qWait(50);
        QCOMPARE(Counted.count(), 0);
      }
      break;
    case jbCopy:
      QTest::qWait(50);
      // An append leaves the selection (and so the copy) as it was.
      QCOMPARE(First.HasSelection(), change == chAppend);
      break;
    case jbFilter:
      // The lines are looked through again: the list holds the new lines with "text".
      QTRY_VERIFY_WITH_TIMEOUT(!First.Filtering(), kJobWaitMs);
      QCOMPARE(First.Lines()->Count(), LinesWithText(change, kJobLines));
      break;
    case jbOverview:
      QTRY_VERIFY_WITH_TIMEOUT(!First.OverviewScanning(), kJobWaitMs);
      QCOMPARE(int(First.OverviewLines(false).size()), LinesWithText(change, kJobLines));
      break;
    case jbStateIndex:
      // The widest line is measured in cells, over the new lines.
      QTRY_COMPARE_WITH_TIMEOUT(First.FMaxLineLength, WidestAfterChange(change), kJobWaitMs);
      break;
  }
  QVERIFY(First.Document()->LineCount() >= 0);
  Q_UNUSED(Copied);
}

QTEST_MAIN(TestDocument)
#include "test_document.moc"
