// SPDX-License-Identifier: MIT
// Word wrap: where the rows of a line start at a width, in either set of
// rules: blanks and punctuation in a row's last third, the edge otherwise,
// wide characters whole, tabs and cursor moves as the cells they became.
#include <QtTest>

#include "rowcells.h"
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

QTEST_GUILESS_MAIN(TestWrapRows)
#include "test_wraprows.moc"
