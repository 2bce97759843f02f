// SPDX-License-Identifier: MIT
// How the mouse selects, without a window: cells, Shift, a word drag in both
// directions, a line drag, and when a click after a double click is a third.
#include <QtTest>

#include "view/dragselection.h"

using namespace chromapane;

Q_DECLARE_METATYPE(chromapane::TSelection)

namespace {
constexpr TDragSelection::TClickLimits kLimits{500, 4};

// Words are five cells wide with one blank between: 0-5, 6-11, 12-17, ...
TSelection WordAt(TTextPos Pos) {
  const int First = Pos.Column / 6 * 6;
  return TSelection{{Pos.Line, First}, {Pos.Line, First + 5}};
}

TSelection Sel(int AnchorLine, int AnchorColumn, int CaretLine, int CaretColumn) {
  return TSelection{{AnchorLine, AnchorColumn}, {CaretLine, CaretColumn}};
}
}  // namespace

class TestDragSelection : public QObject {
  Q_OBJECT

 private slots:
  void pressPlacesOrExtends();
  void dragGrowsByTheUnitItBeganWith_data();
  void dragGrowsByTheUnitItBeganWith();
  void thirdClick_data();
  void thirdClick();
};

void TestDragSelection::pressPlacesOrExtends() {
  TDragSelection Drag;
  const TSelection Current = Sel(1, 2, 1, 4);
  QCOMPARE(Drag.Press({3, 7}, {70, 30}, 10000, false, Current, kLimits, WordAt), Sel(3, 7, 3, 7));
  QVERIFY(Drag.Dragging());
  QCOMPARE(Drag.Press({3, 7}, {70, 30}, 20000, true, Current, kLimits, WordAt), Sel(1, 2, 3, 7));
  Drag.Release();
  QVERIFY(!Drag.Dragging());
}

void TestDragSelection::dragGrowsByTheUnitItBeganWith_data() {
  QTest::addColumn<bool>("lines");
  QTest::addColumn<int>("toLine");
  QTest::addColumn<int>("toColumn");
  QTest::addColumn<TSelection>("expected");
  // The word 6-11 of line 2 (or line 2 whole) was double (or triple) clicked.
  QTest::newRow("word, forward") << false << 2 << 14 << Sel(2, 6, 2, 17);
  QTest::newRow("word, backward") << false << 2 << 3 << Sel(2, 11, 2, 0);
  QTest::newRow("word, inside it") << false << 2 << 8 << Sel(2, 6, 2, 11);
  QTest::newRow("word, a later line") << false << 4 << 1 << Sel(2, 6, 4, 5);
  QTest::newRow("line, forward") << true << 5 << 3 << Sel(2, 0, 5, kLineEnd);
  QTest::newRow("line, backward") << true << 0 << 3 << Sel(2, kLineEnd, 0, 0);
}

void TestDragSelection::dragGrowsByTheUnitItBeganWith() {
  QFETCH(bool, lines);
  QFETCH(int, toLine);
  QFETCH(int, toColumn);
  QFETCH(TSelection, expected);
  TDragSelection Drag;
  TSelection Current = Drag.DoubleClick({80, 20}, 10000, WordAt({2, 8}));
  if (lines) Current = Drag.Press({2, 8}, {81, 21}, 10100, false, Current, kLimits, WordAt);
  QCOMPARE(Drag.Extended({toLine, toColumn}, true, Current, WordAt), expected);
  // Keys move the caret by cells whatever the drag began with.
  Drag.SelectByCells();
  QCOMPARE(Drag.Extended({toLine, toColumn}, true, Current, WordAt).Caret,
           (TTextPos{toLine, toColumn}));
}

void TestDragSelection::thirdClick_data() {
  QTest::addColumn<int>("afterMs");
  QTest::addColumn<int>("dx");
  QTest::addColumn<bool>("line");
  QTest::newRow("soon and near") << 200 << 3 << true;
  QTest::newRow("at the limits") << 500 << 4 << true;
  QTest::newRow("too late") << 501 << 0 << false;
  QTest::newRow("too far") << 100 << 5 << false;
}

void TestDragSelection::thirdClick() {
  QFETCH(int, afterMs);
  QFETCH(int, dx);
  QFETCH(bool, line);
  TDragSelection Drag;
  const TSelection Word = Drag.DoubleClick({80, 20}, 10000, WordAt({2, 8}));
  const TSelection After =
      Drag.Press({2, 8}, {80 + dx, 20}, 10000 + afterMs, false, Word, kLimits, WordAt);
  QCOMPARE(After, line ? Sel(2, 0, 2, kLineEnd) : Sel(2, 8, 2, 8));
}

QTEST_GUILESS_MAIN(TestDragSelection)
#include "test_dragselection.moc"
