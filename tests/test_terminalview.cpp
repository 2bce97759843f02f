// The view in terminal mode: what it paints, where its columns are, the state
// a line starts in whatever was painted before, re-reading on a mode change,
// links under the mouse and the search highlight over visible cells.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "testfiles.h"
#include "testsupport.h"

namespace {
constexpr TColor kPaper = 0x203040;
const std::string kEsc = "\x1b";

// A shown view in terminal mode on a plain background, with Texts as its lines.
struct TTerminalView {
  explicit TTerminalView(std::initializer_list<std::string> Texts = {}) {
    View.SetColor(kPaper);
    View.SetEscapeMode(emTerminal);
    View.SetPalette(XtermPalette());
    View.Font()->SetColor(clWhite);
    View.ShowWithClientSize(400, 200);
    if (Texts.size() > 0) View.SetLines(ListOf(Texts).get());
    View.Repaint();
  }
  // The colour in the middle of cell Column of view row Row.
  TColor CellColour(int Row, int Column) const {
    return PixelColor(View.Surface(), Column * View.FCharWidth + View.FCharWidth / 2,
                      Row * View.FLineHeight + 1);
  }
  TChromapaneProbe View;
};
}  // namespace

class TestTerminalView : public QObject {
  Q_OBJECT
 private slots:
  void paintsCellBackgrounds();
  void lineStartsInTheStateTheLinesBeforeLeave();
  void largeDocumentIndexAgreesWithReadingInOrder();
  void columnsCountCells();
  void modeChangeRereadsTheFileAndKeepsTheTopLine();
  void linkUnderThePoint();
  void highlightCoversTheHitsCells_data();
  void highlightCoversTheHitsCells();
};

void TestTerminalView::paintsCellBackgrounds() {
  TTerminalView Shown({kEsc + "[41m  " + kEsc + "[m  " + kEsc + "[48;2;0;128;255m  "});
  QCOMPARE(Shown.CellColour(0, 0), PaletteColour(XtermPalette(), 1));
  QCOMPARE(Shown.CellColour(0, 2), kPaper);
  QCOMPARE(Shown.CellColour(0, 4), RGB(0, 128, 255));
  QCOMPARE(Shown.CellColour(0, 7), kPaper);
}

void TestTerminalView::lineStartsInTheStateTheLinesBeforeLeave() {
  // Line 0 opens a background that runs on through the lines after it. A view
  // that never painted line 0 shows line 150 in it all the same.
  auto Lines = std::make_unique<TStringList>();
  Lines->Add(kEsc + "[44m");
  for (int Index = 1; Index < 200; ++Index) Lines->Add("xx");
  TTerminalView Fresh;
  Fresh.View.SetLines(Lines.get());
  Fresh.View.UpdateLayout();  // assigning lines leaves the scroll ranges as they were
  Fresh.View.ScrollTo(0, 150);
  Fresh.View.Repaint();
  QCOMPARE(Fresh.View.FTopLine, 150);
  QCOMPARE(Fresh.CellColour(0, 0), PaletteColour(XtermPalette(), 4));

  // And the same line shows the same after painting elsewhere first.
  Fresh.View.ScrollTo(0, 0);
  Fresh.View.Repaint();
  Fresh.View.ScrollTo(0, 150);
  Fresh.View.Repaint();
  QCOMPARE(Fresh.CellColour(0, 0), PaletteColour(XtermPalette(), 4));
}

void TestTerminalView::largeDocumentIndexAgreesWithReadingInOrder() {
  // Long enough to be indexed in two halves at once; the first half ends in a
  // colour the second half's own scan cannot guess, and a line far into the
  // second half is the widest.
  std::string Text;
  constexpr int kLines = 150000;
  for (int Line = 0; Line < kLines; ++Line) {
    if (Line % 1000 == 0)
      Text += kEsc + "[4" + std::to_string(Line / 1000 % 8) + "mx\n";
    else if (Line == 120001)
      Text += std::string(300, 'w') + "\n";
    else
      Text += Line % 7 == 0 ? kEsc + "[1mb\n" : "plain\n";
  }
  QTemporaryDir Folder;
  const QString Path = Folder.filePath("large.txt");
  WriteFile(Path, Text);
  TTerminalView Shown;
  Shown.View.LoadFromFile(Path.toStdString());
  QCOMPARE(Shown.View.Lines()->Count(), kLines);
  QCOMPARE(Shown.View.FMaxLineLength, 300);

  TTermState InOrder;
  const TTermOptions Options;
  TCellRow Row, Expected;
  for (int Line = 0; Line < kLines; ++Line) {
    if (Line % 997 == 0 || Line == kLines / 2 || Line == kLines - 1) {
      Shown.View.LineCells(Line, Row);
      TTermState Copy = InOrder;
      InterpretTerminalLine(Shown.View.Lines()->Strings(Line), Copy, Options, Expected);
      QVERIFY2(Row.Cells == Expected.Cells, qPrintable(QString::number(Line)));
    }
    ScanTerminalLine(Shown.View.Lines()->Strings(Line), InOrder, Options);
  }
}

void TestTerminalView::columnsCountCells() {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath("doc.txt");
  // 10 cells drawn from 40 stored bytes; a tab reaching column 16.
  WriteFile(Path, kEsc + "[1;31m0123456789" + kEsc + "[0m" + kEsc + "[38;5;200m\n\tx\n");
  TTerminalView Shown;
  Shown.View.LoadFromFile(Path.toStdString());
  QCOMPARE(Shown.View.FMaxLineLength, 10);
  QCOMPARE(Shown.View.Lines()->Count(), 2);

  // Scrolled by 3 columns, column 3 stands at the left edge.
  Shown.View.SetMaxLineLength(400);
  Shown.View.ScrollTo(3, 0);
  TCellRow Row;
  Shown.View.LineCells(0, Row);
  QCOMPARE(Shown.View.CellColumnAt(0), 3);
  QCOMPARE(Shown.View.CellColumnAt(Shown.View.FCharWidth * 2 + 1), 5);
}

void TestTerminalView::modeChangeRereadsTheFileAndKeepsTheTopLine() {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath("progress.txt");
  // Each of the 60 lines holds a progress count redrawn after a lone CR.
  std::string Text;
  for (int Line = 0; Line < 60; ++Line)
    Text += "step " + std::to_string(Line) + " 10%\r" + "step " + std::to_string(Line) + " done\n";
  WriteFile(Path, Text);

  TChromapaneProbe View;
  View.ShowWithClientSize(400, 200);
  View.LoadFromFile(Path.toStdString());
  QCOMPARE(View.Lines()->Count(), 120);  // classic: a lone CR ends a line
  View.ScrollTo(0, 81);                  // "step 40 done"
  View.SetEscapeMode(emTerminal);
  QCOMPARE(View.Lines()->Count(), 60);
  QCOMPARE(View.FTopLine, 40);
  TCellRow Row;
  View.LineCells(40, Row);
  std::u32string Shown;
  for (const TCell& Cell : Row.Cells) Shown.push_back(Cell.Ch);
  QCOMPARE(Shown, std::u32string(U"step 40 done"));

  View.SetEscapeMode(emClassic);
  QCOMPARE(View.Lines()->Count(), 120);
  QCOMPARE(View.FTopLine, 80);  // the line where line 40 starts
}

void TestTerminalView::linkUnderThePoint() {
  TTerminalView Shown({"see " + kEsc + "]8;;https://example.org/a" + kEsc + "\\here" + kEsc +
                       "]8;;" + kEsc + "\\ now"});
  const int Y = Shown.View.FLineHeight / 2;
  const int W = Shown.View.FCharWidth;
  QCOMPARE(Shown.View.LinkAt(W * 4 + 1, Y), std::string("https://example.org/a"));
  QCOMPARE(Shown.View.LinkAt(W * 7 + 1, Y), std::string("https://example.org/a"));
  QCOMPARE(Shown.View.LinkAt(W * 2 + 1, Y), std::string());
  QCOMPARE(Shown.View.LinkAt(W * 9 + 1, Y), std::string());
  QCOMPARE(Shown.View.LinkAt(W * 5, Shown.View.FLineHeight * 3), std::string());
}

void TestTerminalView::highlightCoversTheHitsCells_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("column");  // the first cell of "target"
  QTest::newRow("plain") << QByteArray("xx target") << 3;
  QTest::newRow("colours before") << QByteArray("\x1b[1;38;5;196mred\x1b[m target") << 4;
  QTest::newRow("tab before") << QByteArray("a\ttarget") << 8;
  QTest::newRow("overwritten by CR") << QByteArray("0123456789\rab target") << 3;
}

void TestTerminalView::highlightCoversTheHitsCells() {
  QFETCH(QByteArray, line);
  QFETCH(int, column);
  TTerminalView Shown({"first", line.toStdString()});
  int Found = -1;
  QVERIFY(Shown.View.SearchText("TARGET", true, -1, Found));
  QCOMPARE(Found, 1);
  const TColor Highlight = ColorToRGB(clActiveCaption);
  QCOMPARE(Shown.CellColour(1, column), Highlight);
  QCOMPARE(Shown.CellColour(1, column + 5), Highlight);
  QVERIFY(Shown.CellColour(1, column - 1) != Highlight);
  QVERIFY(Shown.CellColour(1, column + 6) != Highlight);
}

QTEST_MAIN(TestTerminalView)
#include "test_terminalview.moc"
