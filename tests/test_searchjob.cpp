// SPDX-License-Identifier: MIT
// The search on a worker thread: it finds and shows what the synchronous
// search does, reports its end once, and is stopped without a report by a
// cancel, a newer search or any change of the document under it.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

#include "linesearch.h"
#include "mappedlines.h"
#include "mappedtext.h"
#include "testhooks.h"
#include "testsupport.h"

namespace {
constexpr int kColumns = 40;
constexpr int kRows = 10;
// Enough lines for the search to run on two threads.
constexpr int kTwoThreadLines = 100000;
// Enough lines for the search to be still under way when the test acts.
constexpr int kLongLines = 3000000;
constexpr int kFinishTimeoutMs = 20000;

std::unique_ptr<TStringList> Document(int Count, const QList<int>& Hits) {
  auto Lines = std::make_unique<TStringList>();
  for (int Index = 0; Index < Count; ++Index)
    Lines->Add(Hits.contains(Index) ? "a Target here" : "filler " + std::to_string(Index));
  return Lines;
}

struct TView : TChromapaneProbe {
  TView() { ShowWithClientSize(kColumns * FCharWidth, kRows * FLineHeight); }
};

// Holds a search's worker before it reads a line, until the search is
// stopped or the test lets it go.
struct THeldWorker {
  static inline std::atomic<bool> Released{false};
  static void Hold(const TSearchControl& Control) {
    while (!Released.load() && !Control.Stopped()) QThread::msleep(1);
  }
  THeldWorker() {
    Released = false;
    testhooks::SearchWorkerStarts = Hold;
  }
  ~THeldWorker() { testhooks::SearchWorkerStarts = nullptr; }
};

enum TChange { chCancel, chLoadFromFile, chAppendLines, chShowPages, chNewSearch, chSetLines };
}  // namespace

Q_DECLARE_METATYPE(TChange)

class TestSearchJob : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void findsAndShowsWhatSearchTextDoes_data();
  void findsAndShowsWhatSearchTextDoes();
  void reportsRisingProgress();
  void changeStopsTheSearchWithoutAnEnd_data();
  void changeStopsTheSearchWithoutAnEnd();
  void backgroundLoadWaitsForTheSearch();

 private:
  QTemporaryDir FFolder;
  std::unique_ptr<TStringList> FLong;
};

void TestSearchJob::initTestCase() {
  FLong = Document(kLongLines, {});
}

void TestSearchJob::findsAndShowsWhatSearchTextDoes_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<QList<int>>("hits");
  QTest::addColumn<bool>("down");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("scrolledTo");  // the first visible column at the search
  QTest::addColumn<bool>("mapped");     // the lines are a file read through a mapping

  QTest::newRow("down from before the first line")
      << 300 << QList<int>{120, 200} << true << -1 << 0 << false;
  QTest::newRow("down from a hit to the next")
      << 300 << QList<int>{120, 200} << true << 120 << 0 << false;
  QTest::newRow("up from past the end")
      << 300 << QList<int>{120, 200} << false << 300 << 0 << false;
  QTest::newRow("up, nothing before") << 300 << QList<int>{120, 200} << false << 120 << 0 << false;
  QTest::newRow("down, nothing after") << 300 << QList<int>{120} << true << 150 << 0 << false;
  QTest::newRow("keeps the column of its start")
      << 300 << QList<int>{250} << true << 0 << 3 << false;
  QTest::newRow("two threads, hit in the second half")
      << kTwoThreadLines << QList<int>{90000, 95000} << true << 10 << 0 << false;
  QTest::newRow("two threads, up to the first half")
      << kTwoThreadLines << QList<int>{5, 40000} << false << 60000 << 0 << false;
  QTest::newRow("two threads, nothing")
      << kTwoThreadLines << QList<int>{} << false << 60000 << 0 << false;
  QTest::newRow("mapped file, two threads, down")
      << kTwoThreadLines << QList<int>{70000, 90000} << true << 70000 << 0 << true;
  QTest::newRow("mapped file, up") << 300 << QList<int>{10, 20} << false << 20 << 0 << true;
  QTest::newRow("mapped file, nothing")
      << kTwoThreadLines << QList<int>{} << true << 0 << 0 << true;
}

void TestSearchJob::findsAndShowsWhatSearchTextDoes() {
  QFETCH(int, lines);
  QFETCH(QList<int>, hits);
  QFETCH(bool, down);
  QFETCH(int, start);
  QFETCH(int, scrolledTo);
  QFETCH(bool, mapped);

  TView Sync, Async;
  const auto Lines = Document(lines, hits);
  const std::string Path = FFolder.filePath(QStringLiteral("searched.txt")).toStdString();
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  if (mapped) {
    QFile File(QString::fromStdString(Path));
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(QByteArray::fromStdString(Lines->Text()));
    TStringList::MapFilesFrom = 1;
  }
  for (TView* View : {&Sync, &Async}) {
    if (mapped)
      View->LoadFromFile(Path);
    else
      View->SetLines(Lines.get());
    View->SetMaxLineLength(kColumns * 2);
    View->ScrollTo(scrolledTo, 0);
  }
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(!mapped || TMappedLinesAccess::MappedLines(*Async.Lines()));
  int Expected = -1;
  const bool Found = Sync.SearchText("TARGET", down, start, Expected);

  QSignalSpy Finished(&Async, &TChromapane::SearchFinished);
  Async.BeginSearchText("TARGET", down, start);
  QVERIFY(Async.Searching());
  QVERIFY(Finished.wait(kFinishTimeoutMs));
  QTest::qWait(50);  // a second report would come by now
  QCOMPARE(Finished.count(), 1);
  QCOMPARE(Finished.first().at(0).toBool(), Found);
  QCOMPARE(Finished.first().at(1).toInt(), Found ? Expected : -1);
  QVERIFY(!Async.Searching());
  QCOMPARE(Async.GetTopLine(), Sync.GetTopLine());
  QCOMPARE(Async.GetLeftCol(), Sync.GetLeftCol());
  QCOMPARE(Async.Surface(), Sync.Surface());  // the same highlight in the same place
}

void TestSearchJob::reportsRisingProgress() {
  TView View;
  View.SetLines(FLong.get());
  QSignalSpy Progress(&View, &TChromapane::SearchProgress);
  QSignalSpy Finished(&View, &TChromapane::SearchFinished);
  {
    // Held long enough for the timer to report the start.
    THeldWorker Held;
    View.BeginSearchText("TARGET", true, -1);
    QTRY_VERIFY(!Progress.isEmpty());
    THeldWorker::Released = true;
    QVERIFY(Finished.wait(kFinishTimeoutMs));
  }
  int Previous = -1;
  for (const QList<QVariant>& Report : Progress) {
    const int Percent = Report.at(0).toInt();
    QVERIFY(Percent > Previous && Percent <= 100);
    Previous = Percent;
  }
  QCOMPARE(Finished.first().at(0).toBool(), false);
}

void TestSearchJob::changeStopsTheSearchWithoutAnEnd_data() {
  QTest::addColumn<TChange>("change");
  QTest::addColumn<bool>("held");  // the worker is held before its first line, else it runs
  const std::pair<const char*, TChange> Changes[] = {
      {"CancelSearch", chCancel},     {"LoadFromFile", chLoadFromFile},
      {"AppendLines", chAppendLines}, {"SetShowPages", chShowPages},
      {"a new search", chNewSearch},  {"SetLines", chSetLines}};
  for (const auto& [Name, Change] : Changes) {
    QTest::addRow("%s, held", Name) << Change << true;
    QTest::addRow("%s, running", Name) << Change << false;
  }
}

void TestSearchJob::changeStopsTheSearchWithoutAnEnd() {
  QFETCH(TChange, change);
  QFETCH(bool, held);

  const QString Small = FFolder.filePath(QStringLiteral("small.txt"));
  QFile File(Small);
  QVERIFY(File.open(QIODevice::WriteOnly));
  File.write("one\r\ntwo Target\r\n");
  File.close();

  TView View;
  View.SetLines(FLong.get());
  QSignalSpy Finished(&View, &TChromapane::SearchFinished);
  QSignalSpy Cancelled(&View, &TChromapane::SearchCancelled);
  std::unique_ptr<THeldWorker> Held(held ? new THeldWorker : nullptr);
  View.BeginSearchText("TARGET", true, -1);
  QVERIFY(View.Searching());
  switch (change) {
    case chCancel:
      View.CancelSearch();
      break;
    case chLoadFromFile:
      View.LoadFromFile(Small.toStdString());
      break;
    case chAppendLines:
      View.AppendLines({"the Target at the end"}, false);
      break;
    case chShowPages:
      View.SetShowPages(true);
      break;
    case chNewSearch:
      Held.reset();
      View.BeginSearchText("two", true, -1);
      break;
    case chSetLines:
      View.SetLines(nullptr);
      break;
  }
  QCOMPARE(Cancelled.count(), 1);
  if (change == chNewSearch) {
    // Only the newer search ends.
    QVERIFY(Finished.wait(kFinishTimeoutMs));
    QTest::qWait(50);
    QCOMPARE(Finished.count(), 1);
    QCOMPARE(Finished.first().at(0).toBool(), false);
    return;
  }
  QVERIFY(!View.Searching());
  QTest::qWait(50);  // a late report of the stopped search would come by now
  QCOMPARE(Finished.count(), 0);
  QCOMPARE(Cancelled.count(), 1);
}

void TestSearchJob::backgroundLoadWaitsForTheSearch() {
  const QString Path = FFolder.filePath(QStringLiteral("mapped.txt"));
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly));
  constexpr int kFileLines = 5000;
  for (int Index = 0; Index < kFileLines; ++Index)
    File.write(Index == kFileLines - 1 ? "the Target\n" : "filler\n");
  File.close();

  TView View;
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  const std::shared_ptr<TMappedText> Mapped =
      testhooks::BeginLoadIndexedByCaller(View, Path.toStdString());
  TStringList::MapFilesFrom = MapFrom;
  QVERIFY(Mapped);
  const int Before = View.Lines()->Count();
  QVERIFY(Before < kFileLines);

  QSignalSpy Finished(&View, &TChromapane::SearchFinished);
  THeldWorker Held;
  View.BeginSearchText("TARGET", true, -1);
  Mapped->Index(1);
  // The list does not change under the search's worker.
  QVERIFY(!View.FollowLoad());
  QCOMPARE(View.Lines()->Count(), Before);
  THeldWorker::Released = true;
  QVERIFY(Finished.wait(kFinishTimeoutMs));
  // The search read the lines there were; the rest came in at its end.
  QCOMPARE(Finished.first().at(0).toBool(), false);
  QCOMPARE(View.Lines()->Count(), kFileLines);
}

QTEST_MAIN(TestSearchJob)
#include "test_searchjob.moc"
