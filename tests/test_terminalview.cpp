// SPDX-License-Identifier: MIT
// The view in terminal mode: what it paints, where its columns are, the state
// a line starts in whatever was painted before, re-reading on a mode change,
// links under the mouse and dotted under links, the search highlight over
// visible cells, and minimum contrast sparing graphics.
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
  // The one-pixel-high lines drawn over view row 0 (underlines, link dots) when
  // the view repaints.
  std::vector<TPlatformCall> ThinLines() {
    TPlatformCallRecorder Recorder;
    View.Repaint();
    std::vector<TPlatformCall> Lines;
    for (const TPlatformCall& Call : Recorder.Named("Canvas.FillRect"))
      if (Call.Args[3] - Call.Args[1] == 1 && Call.Args[1] < View.FLineHeight)
        Lines.push_back(Call);
    return Lines;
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
  void linksAreDottedUnderneath_data();
  void linksAreDottedUnderneath();
  void minimumContrastSparesGraphics_data();
  void minimumContrastSparesGraphics();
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

void TestTerminalView::linksAreDottedUnderneath_data() {
  QTest::addColumn<QByteArray>("Before");  // what the line sets before the link
  QTest::addColumn<bool>("Dotted");        // else one solid underline
  QTest::addColumn<uint>("Colour");
  const TColor Red = PaletteColour(XtermPalette(), 1);
  QTest::newRow("plain link") << QByteArray() << true << uint(clWhite);
  QTest::newRow("coloured link, dots in its colour") << QByteArray("\x1b[31m") << true << uint(Red);
  QTest::newRow("underlined link keeps its underline")
      << QByteArray("\x1b[4m") << false << uint(clWhite);
}

void TestTerminalView::linksAreDottedUnderneath() {
  QFETCH(QByteArray, Before);
  QFETCH(bool, Dotted);
  QFETCH(uint, Colour);
  // Cells 4 to 7, "here", are the link; "see " and " now" are plain.
  TTerminalView Shown({"see " + Before.toStdString() + kEsc + "]8;;https://example.org/a" + kEsc +
                       "\\here" + kEsc + "]8;;" + kEsc + "\\" + kEsc + "[m now"});
  const int W = Shown.View.FCharWidth;
  const std::vector<TPlatformCall> Lines = Shown.ThinLines();
  if (!Dotted) {
    QCOMPARE(Lines.size(), std::size_t(1));
    QCOMPARE(Lines[0].Args[0], 4LL * W);
    QCOMPARE(Lines[0].Args[2], 8LL * W);
    QCOMPARE(TColor(Lines[0].Args[4]), TColor(Colour));
    return;
  }
  // One dot on every even pixel under the link's four cells, and none elsewhere.
  QCOMPARE(Lines.size(), std::size_t(2 * W));
  const QImage& Surface = Shown.View.Surface();
  for (const TPlatformCall& Dot : Lines) {
    const long long X = Dot.Args[0], Y = Dot.Args[1];
    QVERIFY(X >= 4 * W && X < 8 * W && X % 2 == 0);
    QCOMPARE(Dot.Args[2], X + 1);
    QCOMPARE(Y, Lines[0].Args[1]);
    QCOMPARE(PixelColor(Surface, int(X), int(Y)), TColor(Colour));
    QCOMPARE(PixelColor(Surface, int(X) + 1, int(Y)), kPaper);
  }
}

void TestTerminalView::minimumContrastSparesGraphics_data() {
  QTest::addColumn<QString>("Glyphs");  // underlined, in navy, on the dark paper
  QTest::addColumn<double>("Ratio");
  // Each underline: the cells it spans, and whether it is in the cells' own
  // colour or one made readable.
  QTest::addColumn<QStringList>("Underlines");
  QTest::newRow("off: one run in its own colour") << "▀▀ab██" << 1.0 << QStringList{"0-6 own"};
  QTest::newRow("blocks around text")
      << "▀▀ab██" << 4.5 << QStringList{"0-2 own", "2-4 readable", "4-6 own"};
  QTest::newRow("box drawing frame")
      << "│ab│" << 4.5 << QStringList{"0-1 own", "1-3 readable", "3-4 own"};
  QTest::newRow("shades and Powerline")
      << "░▒\uE0B0x" << 4.5 << QStringList{"0-3 own", "3-4 readable"};
  QTest::newRow("spaces go with text") << "a b" << 4.5 << QStringList{"0-3 readable"};
  QTest::newRow("spaces go with graphics") << "█ █" << 4.5 << QStringList{"0-3 own"};
  QTest::newRow("leading spaces take what follows")
      << "  █a" << 4.5 << QStringList{"0-3 own", "3-4 readable"};
  QTest::newRow("spaces alone") << "   " << 4.5 << QStringList{"0-3 own"};
}

void TestTerminalView::minimumContrastSparesGraphics() {
  QFETCH(QString, Glyphs);
  QFETCH(double, Ratio);
  QFETCH(QStringList, Underlines);
  constexpr TColor kNavy = RGB(0, 0, 80);
  QTemporaryDir Folder;
  const QString Path = Folder.filePath("graphics.txt");
  WriteFile(Path, kEsc + "[4;38;2;0;0;80m" + Glyphs.toStdString() + "\n");
  TTerminalView Shown;
  Shown.View.SetEncoding(teUtf8);
  Shown.View.SetMinimumContrast(Ratio);
  Shown.View.LoadFromFile(Path.toStdString());
  const int W = Shown.View.FCharWidth;
  QStringList Drawn;
  for (const TPlatformCall& Line : Shown.ThinLines()) {
    const TColor Colour = TColor(Line.Args[4]);
    const QString Kind = Colour == kNavy                                 ? "own"
                         : ContrastRatio(Colour, kPaper) + 1e-9 >= Ratio ? "readable"
                                                                         : "other";
    Drawn << QString("%1-%2 %3").arg(Line.Args[0] / W).arg(Line.Args[2] / W).arg(Kind);
  }
  QCOMPARE(Drawn, Underlines);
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
