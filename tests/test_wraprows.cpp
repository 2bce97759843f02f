// SPDX-License-Identifier: MIT
// Word wrap: where the rows of a line start at a width, in either set of
// rules: blanks and punctuation in a row's last third, the edge otherwise,
// wide characters whole, tabs and cursor moves as the cells they became.
#include <QtTest>

#include "rowcells.h"
#include "terminal.h"
#include "wrap/wraplayout.h"
#include "wrap/wraprows.h"

using namespace chromapane;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {
TCellRow CellsOf(const QByteArray& Line, bool Terminal) {
  TRowReading Reading;
  Reading.Terminal = Terminal;
  Reading.Options.Utf8 = true;
  TCellRow Row;
  StandaloneRowCells(std::string_view(Line.constData(), std::size_t(Line.size())), Reading, Row);
  return Row;
}
}  // namespace

class TestWrapRows : public QObject {
  Q_OBJECT

 private slots:
  void rowsStartWhereExpected_data();
  void rowsStartWhereExpected();
  void rowsCoverTheLineOnceWhateverTheWidth();
  void aHugeLineBreaksTheCellsItShows();
  void aSliceKeepsItsMarksAndLinks();
  void layoutMovesByRowsAcrossLines_data();
  void layoutMovesByRowsAcrossLines();
  void layoutBreaksOnlyTheLinesItReaches();
};

void TestWrapRows::rowsStartWhereExpected_data() {
  QTest::addColumn<QByteArray>("Line");
  QTest::addColumn<bool>("Terminal");
  QTest::addColumn<int>("Width");
  QTest::addColumn<std::vector<int>>("Starts");

  const auto Row = [](const char* Name, const QByteArray& Line, bool Terminal, int Width,
                      std::vector<int> Starts) {
    QTest::newRow(Name) << Line << Terminal << Width << Starts;
  };
  Row("empty line: one row", "", true, 10, {0});
  Row("fits", "short", true, 10, {0});
  Row("exactly the width", "abcd", true, 4, {0});
  Row("after blanks in the last third", "hello world foo", true, 8, {0, 6, 12});
  Row("no break chance: at the edge", "abcdefghij", true, 4, {0, 4, 8});
  Row("blank too early: at the edge", "a bcdefghij", true, 6, {0, 6});
  Row("after punctuation", "one,two,three", true, 6, {0, 4, 8});
  Row("after a slash in a path", "/usr/lib/x86", true, 6, {0, 5, 9});
  Row("wide characters whole", "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6", true, 3,
      {0, 2, 4, 6});
  Row("a wide character wider than the row",
      "\xe4\xb8\xad"
      "a",
      true, 1, {0, 2});
  Row("combining marks ride with their letter",
      "e\xcc\x81"
      "e\xcc\x81"
      "e\xcc\x81"
      "e\xcc\x81"
      "e\xcc\x81",
      true, 2, {0, 2, 4});
  Row("a tab is its blanks", "a\tb", true, 4, {0, 4, 8});
  Row("a cursor move is its blanks", "abc\x1b[5Cdef", true, 6, {0, 6});
  Row("colour codes take no cells", "\x1b[31mabc\x1b[0m def\x1b[1mghi", true, 5, {0, 4, 9});
  Row("classic rules, same breaks", "hello world foo", false, 8, {0, 6, 12});
  Row("classic rules, escapes take no cells", "\x1b[31mhello\x1b[0m world", false, 6, {0, 6});
  Row("width below one counts as one", "abc", true, 0, {0, 1, 2});
}

void TestWrapRows::rowsStartWhereExpected() {
  QFETCH(QByteArray, Line);
  QFETCH(bool, Terminal);
  QFETCH(int, Width);
  QFETCH(std::vector<int>, Starts);
  QCOMPARE(RowStarts(CellsOf(Line, Terminal), Width), Starts);
}

// Every width from 1 up: rows start strictly later each time, never on the
// covered half of a wide character, and no row is wider than the width
// unless it holds a single wide character.
void TestWrapRows::rowsCoverTheLineOnceWhateverTheWidth() {
  const TCellRow Row = CellsOf(
      "2026-12-16 ERROR \xe4\xb8\xad\xe6\x96\x87 disk /var/log/syslog.1: no space left, "
      "retrying\tin 5s \xf0\x9f\x98\x80 done.",
      true);
  const int Cells = int(Row.Cells.size());
  for (int Width = 1; Width <= Cells + 1; ++Width) {
    const std::vector<int> Starts = RowStarts(Row, Width);
    for (std::size_t Index = 0; Index < Starts.size(); ++Index) {
      const int Start = Starts[Index];
      const int End = Index + 1 < Starts.size() ? Starts[Index + 1] : Cells;
      QVERIFY2(End > Start || (Cells == 0 && End == Start), qPrintable(QString::number(Width)));
      QVERIFY(Start == 0 || Row.Cells[std::size_t(Start)].Width != 0);
      QVERIFY(End - Start <= Width ||
              (End - Start == 2 && Row.Cells[std::size_t(Start)].Width == 2));
    }
  }
}

// A 200 MB line shows its first kMaxLineCells cells, as an unwrapped row
// does; wrapped, they fill rows of the width, cut at the edge where no blank is.
void TestWrapRows::aHugeLineBreaksTheCellsItShows() {
  constexpr int kWidth = 80;
  const QByteArray Huge(200 * 1024 * 1024, 'x');
  const TCellRow Row = CellsOf(Huge, true);
  QCOMPARE(int(Row.Cells.size()), kMaxLineCells);
  const std::vector<int> Starts = RowStarts(Row, kWidth);
  QCOMPARE(int(Starts.size()), (kMaxLineCells + kWidth - 1) / kWidth);
  for (std::size_t Index = 0; Index < Starts.size(); ++Index)
    QCOMPARE(Starts[Index], int(Index) * kWidth);
}

void TestWrapRows::aSliceKeepsItsMarksAndLinks() {
  const TCellRow Row =
      CellsOf("ab\x1b]8;;http://x\x1b\\cde\xcc\x81\x1b]8;;\x1b\\fg", true);
  const TCellRow Slice = RowSlice(Row, 3, 6);
  QCOMPARE(Slice.Cells.size(), std::size_t(3));
  QCOMPARE(Slice.Cells[0].Ch, U'd');
  QCOMPARE(Slice.Marks.size(), std::size_t(1));
  QCOMPARE(Slice.Marks[0].Cell, 1u);  // the accent rides on the e
  QCOMPARE(Slice.Links.size(), Row.Links.size());
  QCOMPARE(Slice.Cells[0].Link, Row.Cells[3].Link);
  QVERIFY(RowSlice(Row, 5, 99).Cells.size() == std::size_t(2));
  QVERIFY(RowSlice(Row, 9, 3).Cells.empty());
}

namespace {
// Lines whose rows are known without cells: line L takes RowsOf[L] rows of
// ten cells.
TWrapLayout::TRowStartsOf FakeRows(std::vector<int> RowsOf, std::vector<int>* Asked = nullptr) {
  return [RowsOf = std::move(RowsOf), Asked](int Line) {
    if (Asked) Asked->push_back(Line);
    std::vector<int> Starts;
    for (int Row = 0; Row < RowsOf[std::size_t(Line)]; ++Row) Starts.push_back(Row * 10);
    return Starts;
  };
}
}  // namespace

Q_DECLARE_METATYPE(TWrapPos)

void TestWrapRows::layoutMovesByRowsAcrossLines_data() {
  QTest::addColumn<TWrapPos>("From");
  QTest::addColumn<int>("Rows");
  QTest::addColumn<TWrapPos>("To");
  // Lines of 3, 1, 4 and 2 rows.
  QTest::newRow("within a line") << TWrapPos{0, 0} << 2 << TWrapPos{0, 2};
  QTest::newRow("into the next line") << TWrapPos{0, 2} << 1 << TWrapPos{1, 0};
  QTest::newRow("over a whole line") << TWrapPos{0, 1} << 4 << TWrapPos{2, 1};
  QTest::newRow("stops at the last row") << TWrapPos{2, 0} << 99 << TWrapPos{3, 1};
  QTest::newRow("back into the line before") << TWrapPos{2, 0} << -1 << TWrapPos{1, 0};
  QTest::newRow("back over lines") << TWrapPos{3, 1} << -8 << TWrapPos{0, 1};
  QTest::newRow("stops at the first row") << TWrapPos{1, 0} << -99 << TWrapPos{0, 0};
  QTest::newRow("a row past the line is clamped first") << TWrapPos{1, 7} << 1 << TWrapPos{2, 0};
}

void TestWrapRows::layoutMovesByRowsAcrossLines() {
  QFETCH(TWrapPos, From);
  QFETCH(int, Rows);
  QFETCH(TWrapPos, To);
  TWrapLayout Layout;
  Layout.Reset(FakeRows({3, 1, 4, 2}), 4);
  const TWrapPos Moved = Layout.Moved(From, Rows);
  QVERIFY2(Moved == To, qPrintable(QStringLiteral("%1:%2").arg(Moved.Line).arg(Moved.Row)));
}

void TestWrapRows::layoutBreaksOnlyTheLinesItReaches() {
  std::vector<int> RowsOf(1000000, 1);
  RowsOf[999998] = 5;
  std::vector<int> Asked;
  TWrapLayout Layout;
  Layout.Reset(FakeRows(RowsOf, &Asked), int(RowsOf.size()));
  // The last full screen of 4 rows starts in the long line before the last.
  QVERIFY(Layout.LastTop(4) == (TWrapPos{999998, 2}));
  const std::vector<TScreenRow> Rows = Layout.ScreenRows({999998, 3}, 10);
  QCOMPARE(Rows.size(), std::size_t(3));
  QCOMPARE(Rows[0].First, 30);
  QCOMPARE(Rows[0].End, 40);
  QCOMPARE(Rows[1].End, kRowToEnd);
  QCOMPARE(Rows[2].Line, 999999);
  QVERIFY(Asked.size() <= 3);
  // A document of fewer rows than a screen starts at its first row.
  Layout.Reset(FakeRows({2, 1}), 2);
  QVERIFY(Layout.LastTop(10) == (TWrapPos{0, 0}));
  Layout.Reset(nullptr, 0);
  QVERIFY(Layout.ScreenRows({5, 5}, 10).empty());
}

QTEST_GUILESS_MAIN(TestWrapRows)
#include "test_wraprows.moc"
