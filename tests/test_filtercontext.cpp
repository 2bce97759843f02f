// SPDX-License-Identifier: MIT
// A line filter with context and beyond its first look: the rows around each
// match with separators between groups, the row nearest to a document line,
// a filter stopped part way, going to a line and copying through a filter.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "query/contextrows.h"
#include "testfiles.h"
#include "testsupport.h"

using chromapane::query::kSeparatorRow;
using chromapane::query::NearestRowOfLine;
using chromapane::query::TContextRows;

namespace {
constexpr int kColumns = 40;
constexpr int kRows = 10;
// Generous: a filter of two million lines in the sanitizer build on a busy
// two-core machine has taken more than 20 s. A wait ends as soon as it is met.
constexpr int kWaitMs = 90000;
constexpr int S = kSeparatorRow;

struct TView : TChromapaneProbe {
  TView() { ShowWithClientSize(kColumns * FCharWidth, kRows * FLineHeight); }
};

// Lines "hit N" at Hits and "line N" elsewhere, Count in all.
std::unique_ptr<TStringList> LinesWithHits(int Count, const std::vector<int>& Hits) {
  std::vector<std::string> Texts;
  for (int Line = 0; Line < Count; ++Line)
    Texts.push_back((std::find(Hits.begin(), Hits.end(), Line) != Hits.end() ? "hit " : "line ") +
                    std::to_string(Line));
  return ListOf(Texts);
}

// Sets Query on View and waits until it has looked through the document.
bool FilterAndWait(TChromapane& View, const QString& Query) {
  QSignalSpy Finished(&View, &TChromapane::FilterFinished);
  View.SetLineFilter(Query);
  return Finished.count() == 1 || Finished.wait(kWaitMs);
}

std::vector<int> ShownLines(const TChromapane& View) {
  std::vector<int> Lines;
  for (int Row = 0; Row < View.Lines()->Count(); ++Row)
    Lines.push_back(View.DocumentLineOfListRow(Row));
  return Lines;
}
}  // namespace

class TestFilterContext : public QObject {
  Q_OBJECT

 private slots:
  void contextRows_data();
  void contextRows();
  void contextAfterTheLastMatchGrowsWithTheDocument();
  void nearestRow_data();
  void nearestRow();
  void viewListsContextWithSeparators();
  void contextChangeLooksAgain();
  void linesAddedToAFilteredViewWithPagesOn();
  void stopKeepsTheRowsFound();
  void goToLineLandsOnTheNearestShownLine_data();
  void goToLineLandsOnTheNearestShownLine();
  void copyTakesTheShownRows();
  void wrappedFilteredViewGoesToLinesAndEnd();
};

void TestFilterContext::contextRows_data() {
  QTest::addColumn<int>("Context");
  QTest::addColumn<std::vector<int>>("Matches");
  QTest::addColumn<std::vector<int>>("Rows");
  QTest::newRow("no context: matches alone, no separator")
      << 0 << std::vector<int>{3, 10} << std::vector<int>{3, 10};
  QTest::newRow("groups apart") << 1 << std::vector<int>{3, 10}
                                << std::vector<int>{2, 3, 4, S, 9, 10, 11};
  QTest::newRow("groups that touch join")
      << 1 << std::vector<int>{3, 6} << std::vector<int>{2, 3, 4, 5, 6, 7};
  QTest::newRow("groups that overlap join")
      << 2 << std::vector<int>{3, 4} << std::vector<int>{1, 2, 3, 4, 5, 6};
  QTest::newRow("match inside the context before")
      << 3 << std::vector<int>{5, 6, 7} << std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10};
  QTest::newRow("cut at the document's ends")
      << 2 << std::vector<int>{0, 19} << std::vector<int>{0, 1, 2, S, 17, 18, 19};
  QTest::newRow("more than nine lines is nine")
      << 12 << std::vector<int>{10}
      << std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  QTest::newRow("negative is none") << -1 << std::vector<int>{3, 10} << std::vector<int>{3, 10};
}

void TestFilterContext::contextRows() {
  QFETCH(int, Context);
  QFETCH(std::vector<int>, Matches);
  QFETCH(std::vector<int>, Rows);
  constexpr int kLines = 20;  // the document's lines
  // All at once, and one match at a time as a background job hands them over.
  std::vector<int> Whole;
  TContextRows(Context).Take(Matches, kLines, Whole);
  QCOMPARE(Whole, Rows);
  std::vector<int> Piecewise;
  TContextRows OneByOne(Context);
  for (const int Match : Matches) OneByOne.Take({Match}, kLines, Piecewise);
  QCOMPARE(Piecewise, Rows);
}

void TestFilterContext::contextAfterTheLastMatchGrowsWithTheDocument() {
  TContextRows Context(2);
  std::vector<int> Rows;
  Context.Take({8}, 10, Rows);
  QCOMPARE(Rows, (std::vector<int>{6, 7, 8, 9}));
  Context.Take({}, 15, Rows);  // lines came at the end, no match among them
  QCOMPARE(Rows, (std::vector<int>{6, 7, 8, 9, 10}));
  Context.Take({14}, 16, Rows);
  QCOMPARE(Rows, (std::vector<int>{6, 7, 8, 9, 10, S, 12, 13, 14, 15}));
  // A match comes with the lines that grew after the one before.
  Context.Take({18}, 20, Rows);
  QCOMPARE(Rows, (std::vector<int>{6, 7, 8, 9, 10, S, 12, 13, 14, 15, 16, 17, 18, 19}));
}

void TestFilterContext::nearestRow_data() {
  QTest::addColumn<std::vector<int>>("Rows");
  QTest::addColumn<int>("Line");
  QTest::addColumn<int>("Row");
  const std::vector<int> Groups{2, 3, 4, S, 9, 10, 11};
  QTest::newRow("a shown line") << Groups << 10 << 5;
  QTest::newRow("first shown line") << Groups << 2 << 0;
  QTest::newRow("before every shown line") << Groups << 0 << 0;
  QTest::newRow("after every shown line") << Groups << 50 << 6;
  QTest::newRow("hidden, nearer the line before") << Groups << 6 << 2;
  QTest::newRow("hidden, nearer the line after") << Groups << 8 << 4;
  QTest::newRow("as near both ways: the earlier") << std::vector<int>{2, S, 6} << 4 << 0;
  QTest::newRow("no separators") << std::vector<int>{1, 5, 9, 13} << 10 << 2;
  QTest::newRow("nothing shown") << std::vector<int>{} << 4 << -1;
}

void TestFilterContext::nearestRow() {
  QFETCH(std::vector<int>, Rows);
  QFETCH(int, Line);
  QFETCH(int, Row);
  QCOMPARE(NearestRowOfLine(Rows, Line), Row);
}

void TestFilterContext::viewListsContextWithSeparators() {
  TView View;
  View.SetShowLineNumbers(true);
  const auto Lines = LinesWithHits(40, {5, 7, 20});
  View.SetLines(Lines.get());
  View.SetFilterContext(1);
  QSignalSpy Finished(&View, &TChromapane::FilterFinished);
  View.SetLineFilter(QStringLiteral("hit"));
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  QCOMPARE(Finished.last().at(0).toLongLong(), 3);  // matches, context not counted
  QCOMPARE(ShownLines(View), (std::vector<int>{4, 5, 6, 7, 8, -1, 19, 20, 21}));
  QCOMPARE(View.Lines()->Strings(5), "--");
  QCOMPARE(View.Lines()->Strings(6), "line 19");
  QCOMPARE(View.DocumentLineCount(), 40);  // the document's lines, not the rows
}

void TestFilterContext::contextChangeLooksAgain() {
  TView View;
  const auto Lines = LinesWithHits(40, {5, 20});
  View.SetLines(Lines.get());
  QVERIFY(FilterAndWait(View, QStringLiteral("hit")));
  QCOMPARE(View.Lines()->Count(), 2);
  QSignalSpy Finished(&View, &TChromapane::FilterFinished);
  View.SetFilterContext(2);
  QCOMPARE(View.FilterContext(), 2);
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  QCOMPARE(ShownLines(View), (std::vector<int>{3, 4, 5, 6, 7, -1, 18, 19, 20, 21, 22}));
  // Without a filter the context waits for the next one; every line shows.
  View.SetLineFilter(QString());
  View.SetFilterContext(0);
  QCOMPARE(View.Lines()->Count(), 40);
}

// A followed document grows through a view whose lines are filtered (and
// whose page markers wait for the filter to go): the lines join the document,
// the context after the last match grows, and new matches come in.
void TestFilterContext::linesAddedToAFilteredViewWithPagesOn() {
  TView View;
  const auto Lines = LinesWithHits(10, {9});
  View.SetLines(Lines.get());
  View.SetShowPages(true);
  View.SetFilterContext(1);
  QVERIFY(FilterAndWait(View, QStringLiteral("hit")));
  QCOMPARE(ShownLines(View), (std::vector<int>{8, 9}));
  View.AppendLines({"line 10", "line 11", "line 12", "hit 13"}, false);
  QCOMPARE(View.DocumentLineCount(), 14);
  QCOMPARE(View.Document()->LineCount(), 14);
  QTRY_COMPARE_WITH_TIMEOUT(ShownLines(View), (std::vector<int>{8, 9, 10, -1, 12, 13}), kWaitMs);
  // Every line shows again, under page markers.
  View.SetLineFilter(QString());
  QVERIFY(View.Lines()->Count() > 14);
  QCOMPARE(View.DocumentLineCount(), 14);
}

void TestFilterContext::stopKeepsTheRowsFound() {
  constexpr int kManyLines = 2000000;
  QTemporaryDir Dir;
  std::string Text;
  for (int Line = 0; Line < kManyLines; ++Line) Text += "hit " + std::to_string(Line) + "\n";
  const QString Path = Dir.filePath(QStringLiteral("many.txt"));
  WriteFile(Path, QByteArray::fromStdString(Text));
  TView View;
  View.LoadFromFile(Path.toStdString());
  QCOMPARE(View.DocumentLineCount(), kManyLines);

  QSignalSpy Finished(&View, &TChromapane::FilterFinished);
  QSignalSpy Cancelled(&View, &TChromapane::FilterCancelled);
  View.SetLineFilter(QStringLiteral("/hit [0-9]+$/"));
  QTRY_VERIFY_WITH_TIMEOUT(View.Lines()->Count() > 0, kWaitMs);
  if (!View.Filtering()) QSKIP("the filter looked through the document before it could be stopped");
  View.StopLineFilter();
  QVERIFY(!View.Filtering());
  QVERIFY(View.FilterStopped());
  QCOMPARE(Cancelled.count(), 1);
  const int Kept = View.Lines()->Count();
  QCOMPARE(Cancelled.first().at(0).toLongLong(), qint64(Kept));
  QVERIFY(Kept > 0);
  // The job may have looked through every line before its last rows were taken in.
  if (Kept == kManyLines) QSKIP("the filter looked through the document before it was stopped");
  QCOMPARE(View.DocumentLineOfListRow(Kept - 1), Kept - 1);  // the first lines, in order
  // Nothing more comes, and the stop is no finish.
  QTest::qWait(3 * 50);
  QCOMPARE(View.Lines()->Count(), Kept);
  QCOMPARE(Finished.count(), 0);
  View.StopLineFilter();  // again: nothing to stop
  QCOMPARE(Cancelled.count(), 1);
  // A filter set again looks through the whole document.
  QVERIFY(FilterAndWait(View, QStringLiteral("hit 1999999")));
  QVERIFY(!View.FilterStopped());
  QCOMPARE(ShownLines(View), (std::vector<int>{kManyLines - 1}));
}

void TestFilterContext::goToLineLandsOnTheNearestShownLine_data() {
  QTest::addColumn<int>("Line");
  QTest::addColumn<int>("TopLine");  // the document line then at the top
  // Hits on every tenth line from 5 to 295, with one line of context.
  QTest::newRow("a matching line") << 105 << 105;
  QTest::newRow("a context line") << 106 << 106;
  QTest::newRow("a hidden line nearer the group before") << 108 << 106;
  QTest::newRow("a hidden line nearer the group after") << 113 << 114;
  QTest::newRow("before the first shown line") << 0 << 4;
  QTest::newRow("negative") << -10 << 4;
}

void TestFilterContext::goToLineLandsOnTheNearestShownLine() {
  QFETCH(int, Line);
  QFETCH(int, TopLine);
  std::vector<int> Hits;
  for (int Hit = 5; Hit < 300; Hit += 10) Hits.push_back(Hit);
  TView View;
  const auto Lines = LinesWithHits(300, Hits);
  View.SetLines(Lines.get());
  View.SetFilterContext(1);
  QVERIFY(FilterAndWait(View, QStringLiteral("hit")));
  View.ScrollToDocumentLine(Line);
  QCOMPARE(View.TopDocumentLine(), TopLine);
  QCOMPARE(View.DocumentLineOfListRow(View.GetTopLine()), TopLine);
  QCOMPARE(View.DocumentLineOfListRow(View.ListRowOfDocumentLine(Line)), TopLine);
}

void TestFilterContext::copyTakesTheShownRows() {
  TView View;
  const auto Lines = LinesWithHits(40, {5, 7, 20});
  View.SetLines(Lines.get());
  View.SetFilterContext(1);
  QVERIFY(FilterAndWait(View, QStringLiteral("hit")));
  // From "hit 7" (row 3) over the separator to "hit 20" (row 7).
  View.SetSelection(TSelection{{3, 0}, {7, kLineEnd}});
  QCOMPARE(QString::fromStdString(View.SelectedText()),
           QStringLiteral("hit 7\nline 8\n--\nline 19\nhit 20"));
  View.SetFilterContext(0);
  QVERIFY(FilterAndWait(View, QStringLiteral("hit")));
  View.SelectAll();
  QCOMPARE(QString::fromStdString(View.SelectedText()), QStringLiteral("hit 5\nhit 7\nhit 20"));
}

// Word wrap lays out the rows a filter shows, separators among them.
void TestFilterContext::wrappedFilteredViewGoesToLinesAndEnd() {
  std::vector<int> Hits;
  for (int Hit = 5; Hit < 300; Hit += 10) Hits.push_back(Hit);
  std::vector<std::string> Texts;
  const std::string Long(3 * kColumns, 'x');  // three rows wrapped
  for (int Line = 0; Line < 300; ++Line)
    Texts.push_back((Line % 10 == 5 ? "hit " : "line ") + std::to_string(Line) + " " + Long);
  const auto Lines = ListOf(Texts);
  TView View;
  View.SetLines(Lines.get());
  View.SetWordWrap(true);
  View.SetFilterContext(1);
  QVERIFY(FilterAndWait(View, QStringLiteral("hit")));
  View.ScrollToDocumentLine(108);  // hidden: 106 is nearer than 114
  QCOMPARE(View.TopDocumentLine(), 106);
  View.ScrollToDocumentLine(View.DocumentLineCount());
  QVERIFY(View.AtEnd());
  QVERIFY(View.DocumentLineOfListRow(View.GetTopLine()) > 280);
}

QTEST_MAIN(TestFilterContext)
#include "test_filtercontext.moc"
