// SPDX-License-Identifier: MIT
// The view's geometry without a window: the page laid out over the rows, the
// range it may scroll over, where scroll codes and the caret move it.
#include <QtTest>
#include <climits>

#include "view/geometry.h"

using namespace chromapane;

// Checks how a text view turns pixels into cells and keeps its scroll position in range, with
// plain numbers in place of a window. The cell size goes in first, Measure then derives the page
// size and the furthest column and line, and Scrolled and ShowingCaret return a position worked
// out from those. A function ending in _data fills the table for the test it is named after. The
// three structs are declared as metatypes so that the tables can hold them.
Q_DECLARE_METATYPE(chromapane::TGridSpace)
Q_DECLARE_METATYPE(chromapane::TGridPos)
Q_DECLARE_METATYPE(chromapane::TTextPos)

namespace {
// The 800 by 480 pixel clients in the table below are 100 by 30 of these cells, so a change here
// alters the expected pages and ranges.
constexpr int kCharWidth = 8;
constexpr int kLineHeight = 16;
constexpr int kPageCols = 100;
constexpr int kPageLines = 30;

// A page of 100 by 30 cells over 100 rows of at most 200 cells, scrolled to
// column Column and line Line.
TViewGeometry PageAt(int Column, int Line) {
  TViewGeometry Geometry;
  Geometry.SetCellSize(kCharWidth, kLineHeight);
  Geometry.Measure({kPageCols * kCharWidth, kPageLines * kLineHeight, 200, 100, false});
  // Written straight into the fields, with no clamping: keep Column within 0 to 150 (200 plus a
  // quarter, less 100) and Line within 0 to 70 (100 less 30).
  Geometry.FLeftCol = Column;
  Geometry.FTopLine = Line;
  return Geometry;
}
}  // namespace

class TestGeometry : public QObject {
  Q_OBJECT

 private slots:
  void measure_data();
  void measure();
  void cellNeverMeasuresLessThanAPixel();
  void scrolled_data();
  void scrolled();
  void showingCaret_data();
  void showingCaret();
};

void TestGeometry::measure_data() {
  QTest::addColumn<TGridSpace>("Space");
  QTest::addColumn<int>("PageCols");
  QTest::addColumn<int>("PageLines");
  QTest::addColumn<int>("MaxLeftCol");
  QTest::addColumn<int>("MaxTopLine");
  // The horizontal range reaches a quarter past the longest line: 250 cells.
  QTest::newRow("longer than the page")
      << TGridSpace{800, 480, 200, 100, false} << 100 << 30 << 150 << 70;
  // The border widens the range, 150 to 151 and 70 to 71, but leaves the page at 100 by 30.
  QTest::newRow("border adds one each")
      << TGridSpace{800, 480, 200, 100, true} << 100 << 30 << 151 << 71;
  QTest::newRow("fits the page") << TGridSpace{800, 480, 40, 10, false} << 100 << 30 << 0 << 0;
  QTest::newRow("fits, bordered") << TGridSpace{800, 480, 40, 10, true} << 100 << 30 << 1 << 1;
  // 807 / 8 and 495 / 16 round down to 100 and 30.
  QTest::newRow("part cells not counted")
      << TGridSpace{807, 495, 200, 100, false} << 100 << 30 << 150 << 70;
  QTest::newRow("empty client") << TGridSpace{0, 0, 200, 100, false} << 0 << 0 << 250 << 100;
  // A quarter past INT_MAX does not fit an int, so the range must stop at INT_MAX - 1 and not wrap
  // round.
  QTest::newRow("line of billions of cells")
      << TGridSpace{800, 480, INT_MAX, 100, false} << 100 << 30 << INT_MAX - 1 << 70;
}

void TestGeometry::measure() {
  QFETCH(TGridSpace, Space);
  TViewGeometry Geometry;
  Geometry.SetCellSize(kCharWidth, kLineHeight);
  Geometry.Measure(Space);
  QTEST(Geometry.FPageCols, "PageCols");
  QTEST(Geometry.FPageLines, "PageLines");
  QTEST(Geometry.FDrawLines, "PageLines");
  QTEST(Geometry.FMaxLeftCol, "MaxLeftCol");
  QTEST(Geometry.FMaxTopLine, "MaxTopLine");
}

void TestGeometry::cellNeverMeasuresLessThanAPixel() {
  TViewGeometry Geometry;
  // Both sizes are raised to 1, so 50 by 20 pixels give 50 columns and 20 lines and nothing is
  // divided by zero.
  Geometry.SetCellSize(0, -3);
  QCOMPARE(Geometry.FCharWidth, 1);
  QCOMPARE(Geometry.FLineHeight, 1);
  Geometry.Measure({50, 20, 10, 100, false});
  QCOMPARE(Geometry.FPageCols, 50);
  QCOMPARE(Geometry.FDrawLines, 20);
}

void TestGeometry::scrolled_data() {
  QTest::addColumn<TGridPos>("From");
  QTest::addColumn<int>("Bar");
  QTest::addColumn<int>("Code");
  QTest::addColumn<int>("Thumb");
  QTest::addColumn<TGridPos>("To");
  QTest::newRow("line down") << TGridPos{5, 10} << SB_VERT << SB_LINEDOWN << 0 << TGridPos{5, 11};
  QTest::newRow("line up at the top")
      << TGridPos{5, 0} << SB_VERT << SB_LINEUP << 0 << TGridPos{5, 0};
  QTest::newRow("page down") << TGridPos{0, 10} << SB_VERT << SB_PAGEDOWN << 0 << TGridPos{0, 40};
  // 60 + 30 is 90, past the last top line, so the result is held at 70.
  QTest::newRow("page down near the end")
      << TGridPos{0, 60} << SB_VERT << SB_PAGEDOWN << 0 << TGridPos{0, 70};
  QTest::newRow("thumb past the end")
      << TGridPos{0, 0} << SB_VERT << SB_THUMBTRACK << 500 << TGridPos{0, 70};
  QTest::newRow("bottom") << TGridPos{3, 0} << SB_VERT << SB_BOTTOM << 0 << TGridPos{3, 70};
  // The bar picks the axis: the page code that added 30 lines above adds 100 columns here.
  QTest::newRow("page right") << TGridPos{10, 7} << SB_HORZ << SB_PAGEDOWN << 0 << TGridPos{110, 7};
  QTest::newRow("right end") << TGridPos{10, 7} << SB_HORZ << SB_RIGHT << 0 << TGridPos{150, 7};
  QTest::newRow("column left at 0")
      << TGridPos{0, 7} << SB_HORZ << SB_LINELEFT << 0 << TGridPos{0, 7};
}

void TestGeometry::scrolled() {
  QFETCH(TGridPos, From);
  QFETCH(int, Bar);
  QFETCH(int, Code);
  QFETCH(int, Thumb);
  QFETCH(TGridPos, To);
  QCOMPARE(PageAt(From.Column, From.Line).Scrolled(Bar, Code, Thumb), To);
}

void TestGeometry::showingCaret_data() {
  // Mind the order: TTextPos gives the line first, TGridPos the column.
  QTest::addColumn<TTextPos>("Caret");
  QTest::addColumn<TGridPos>("To");
  // The page shows lines 20 to 49 and columns 10 to 110.
  QTest::newRow("in the page") << TTextPos{25, 50} << TGridPos{10, 20};
  QTest::newRow("above") << TTextPos{5, 50} << TGridPos{10, 5};
  QTest::newRow("below") << TTextPos{60, 50} << TGridPos{10, 31};
  QTest::newRow("left") << TTextPos{25, 3} << TGridPos{3, 20};
  // No + 1 here: 130 - 100 = 30 leaves the caret on the right edge, which counts as shown.
  QTest::newRow("right") << TTextPos{25, 130} << TGridPos{30, 20};
  QTest::newRow("line end leaves the column") << TTextPos{25, kLineEnd} << TGridPos{10, 20};
  // 400 - 30 + 1 = 371 lies beyond the range and is held at 70.
  QTest::newRow("past the last line") << TTextPos{400, 50} << TGridPos{10, 70};
}

void TestGeometry::showingCaret() {
  QFETCH(TTextPos, Caret);
  QFETCH(TGridPos, To);
  QCOMPARE(PageAt(10, 20).ShowingCaret(Caret), To);
}

QTEST_MAIN(TestGeometry)
#include "test_geometry.moc"
