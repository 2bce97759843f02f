// SPDX-License-Identifier: MIT
// Word wrap in the view: the rows on screen are the lines' rows, in every
// reading; moves by rows, resizes and zooms keep the top character; the end,
// a search hit and a drag across a wrap land where they should.
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "testsupport.h"
#include "wrap/wraprows.h"

namespace {
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 300;

std::string LongLine(int Words, const std::string& Prefix = "word") {
  std::string Line;
  for (int Index = 0; Index < Words; ++Index) {
    if (Index > 0) Line += ' ';
    Line += Prefix + std::to_string(1000 + Index);
  }
  return Line;
}

// A document of short and long lines, coloured across the places they break.
std::string MixedText() {
  std::string Text;
  for (int Line = 0; Line < 40; ++Line) {
    if (Line % 3 == 0)
      Text += "\x1b[31m" + LongLine(30 + Line) + "\x1b[0m\n";
    else
      Text += "short " + std::to_string(Line) + "\n";
  }
  return Text;
}

struct TWrappedView {
  explicit TWrappedView(const std::string& Text, TEscapeMode Mode = emClassic,
                        TTextEncoding Encoding = teCp1251) {
    View.SetEscapeMode(Mode);
    View.SetEncoding(Encoding);
    View.SetScrollBars(ssBoth);
    View.ShowWithClientSize(kClientWidth, kClientHeight);
    View.Lines()->SetText(Text);
    View.SetWordWrap(true);
    QApplication::processEvents();
  }
  int RowTop(int Row) const { return Row * View.LineHeight() + View.LineHeight() / 2; }
  // The character at the left edge of screen row Row.
  TTextPos RowStart(int Row) { return View.TextPosAt(View.GutterWidth() + 1, RowTop(Row)); }
  int Width() const { return (View.ClientWidth() - View.GutterWidth()) / View.CellWidth(); }
  // Where each row of the document starts, from line First: what the screen should show.
  std::vector<TTextPos> ExpectedRows(int First, int Rows) {
    std::vector<TTextPos> Starts;
    TCellRow Cells;
    for (int Line = First; Line < View.Lines()->Count() && int(Starts.size()) < Rows; ++Line) {
      View.LineCells(Line, Cells);
      for (int Start : RowStarts(Cells, Width())) Starts.push_back({Line, Start});
    }
    if (int(Starts.size()) > Rows) Starts.resize(std::size_t(Rows));
    return Starts;
  }
  TChromapaneProbe View;
};

bool AnyPixelOf(const QImage& Surface, QRect Box, TColor Colour) {
  const COLORREF Rgb = ColorToRGB(Colour);
  const QRgb Wanted = qRgb(int(Rgb & 0xFF), int((Rgb >> 8) & 0xFF), int((Rgb >> 16) & 0xFF));
  Box &= Surface.rect();
  for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
    for (int X = Box.left(); X <= Box.right(); ++X)
      if ((Surface.pixel(X, Y) & 0xFFFFFF) == (Wanted & 0xFFFFFF)) return true;
  return false;
}
}  // namespace

class TestWordWrap : public QObject {
  Q_OBJECT

 private slots:
  void screenRowsAreTheLinesRows_data();
  void screenRowsAreTheLinesRows();
  void resizeAndZoomKeepTheTopCharacter();
  void keysAndWheelMoveByRows();
  void growthAtTheEndStaysAtTheEnd();
  void searchShowsTheHitOnItsRow();
  void dragAcrossAWrapSelectsOneLine();
  void gutterAndScrollBars();
  void switchingOffRestoresTheUnwrappedView();
};

void TestWordWrap::screenRowsAreTheLinesRows_data() {
  QTest::addColumn<int>("Mode");
  QTest::addColumn<int>("Encoding");
  QTest::addColumn<QByteArray>("Text");
  const QByteArray Mixed = QByteArray::fromStdString(MixedText());
  const QByteArray Wide = QByteArray::fromStdString(
      "\xe4\xb8\xad\xe6\x96\x87" + LongLine(20) + "\t\xe5\xad\x97\n" + LongLine(50, "x") + "\n");
  QTest::newRow("classic, code page 1251") << int(emClassic) << int(teCp1251) << Mixed;
  QTest::newRow("classic, UTF-8 with wide characters") << int(emClassic) << int(teUtf8) << Wide;
  QTest::newRow("terminal") << int(emTerminal) << int(teUtf8) << Mixed;
  QTest::newRow("terminal, wide characters and tabs") << int(emTerminal) << int(teUtf8) << Wide;
  QTest::newRow("terminal, cursor moves")
      << int(emTerminal) << int(teUtf8)
      << QByteArray("abc\x1b[60Cdef ghi\x1b[3Djk " + QByteArray::fromStdString(LongLine(20)) +
                    "\n");
}

void TestWordWrap::screenRowsAreTheLinesRows() {
  QFETCH(int, Mode);
  QFETCH(int, Encoding);
  QFETCH(QByteArray, Text);
  // Short lines after the sample: enough rows to scroll.
  for (int Line = 0; Line < 40; ++Line) Text += "tail\n";
  TWrappedView Shown(Text.toStdString(), TEscapeMode(Mode), TTextEncoding(Encoding));
  const std::vector<TTextPos> Expected = Shown.ExpectedRows(0, Shown.View.FPageLines);
  QVERIFY(Expected.size() > std::size_t(Shown.View.Lines()->Count()) ||
          Expected.size() == std::size_t(Shown.View.FPageLines));
  for (int Row = 0; Row < int(Expected.size()); ++Row) {
    const TTextPos Start = Shown.RowStart(Row);
    QVERIFY2(Start == Expected[std::size_t(Row)],
             qPrintable(QStringLiteral("row %1 shows %2:%3, not %4:%5")
                            .arg(Row)
                            .arg(Start.Line)
                            .arg(Start.Column)
                            .arg(Expected[std::size_t(Row)].Line)
                            .arg(Expected[std::size_t(Row)].Column)));
  }
  // Scrolled into the middle of a long line, the rows go on from there.
  Shown.View.ScrollCommand(SB_VERT, SB_LINEDOWN, 0);
  Shown.View.ScrollCommand(SB_VERT, SB_LINEDOWN, 0);
  QCOMPARE(Shown.RowStart(0), Expected[2]);
}

void TestWordWrap::resizeAndZoomKeepTheTopCharacter() {
  TWrappedView Shown(MixedText());
  for (int Step = 0; Step < 3; ++Step) Shown.View.ScrollCommand(SB_VERT, SB_LINEDOWN, 0);
  const TTextPos Top = Shown.RowStart(0);
  QVERIFY(Top.Column > 0);  // inside a wrapped line
  // The top row holds the same character: it starts at or before it, and the
  // row below starts after it.
  const auto KeepsTop = [&](const char* What) {
    const TTextPos Now = Shown.RowStart(0), Next = Shown.RowStart(1);
    QVERIFY2(Now.Line == Top.Line && Now.Column <= Top.Column, What);
    QVERIFY2(Next.Line > Top.Line || Next.Column > Top.Column, What);
  };
  Shown.View.ShowWithClientSize(kClientWidth / 2, kClientHeight);
  KeepsTop("narrower");
  Shown.View.ShowWithClientSize(kClientWidth * 3 / 2, kClientHeight);
  KeepsTop("wider");
  Shown.View.ShowWithClientSize(kClientWidth, kClientHeight);
  TFont Larger;
  Larger.Assign(*Shown.View.Font());
  Larger.SetSize(Larger.Size() + 4);
  Shown.View.SetFont(&Larger);
  KeepsTop("zoomed in");
  // A resize does not move the place the view stands on: back at the first
  // width, the top row starts at the same character again.
  Shown.View.Font()->SetSize(Larger.Size() - 4);
  QCOMPARE(Shown.RowStart(0), Top);
}

void TestWordWrap::keysAndWheelMoveByRows() {
  TWrappedView Shown(MixedText());
  const std::vector<TTextPos> Rows = Shown.ExpectedRows(0, 200);
  const int Page = Shown.View.FPageLines;
  Word Key = VK_NEXT;
  Shown.View.KeyDown(Key, 0);
  QCOMPARE(Shown.RowStart(0), Rows[std::size_t(Page)]);
  Key = VK_DOWN;
  Shown.View.KeyDown(Key, 0);
  QCOMPARE(Shown.RowStart(0), Rows[std::size_t(Page) + 1]);
  Key = VK_PRIOR;
  Shown.View.KeyDown(Key, 0);
  QCOMPARE(Shown.RowStart(0), Rows[1]);
  QTest::qWait(0);
  QWheelEvent Wheel(QPointF(10, 10), Shown.View.mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Shown.View.viewport(), &Wheel);
  QCOMPARE(Shown.RowStart(0), Rows[4]);  // three rows a notch

  Shown.View.ScrollCommand(SB_VERT, SB_BOTTOM, 0);
  QVERIFY(Shown.View.AtEnd());
  const int Last = Shown.View.Lines()->Count() - 1;
  QCOMPARE(Shown.RowStart(Page - 1).Line, Last);
  TCellRow Cells;
  Shown.View.LineCells(Last, Cells);
  QCOMPARE(Shown.RowStart(Page - 1).Column, RowStarts(Cells, Shown.Width()).back());
  Shown.View.ScrollCommand(SB_VERT, SB_TOP, 0);
  QCOMPARE(Shown.RowStart(0), (TTextPos{0, 0}));
  // The scroll bar moves over lines: its thumb sends the view to a line's first row.
  Shown.View.ScrollCommand(SB_VERT, SB_THUMBPOSITION, 9);
  QCOMPARE(Shown.RowStart(0), (TTextPos{9, 0}));
  QCOMPARE(Shown.View.verticalScrollBar()->value(), 9);
}

void TestWordWrap::growthAtTheEndStaysAtTheEnd() {
  TWrappedView Shown(MixedText());
  Shown.View.ScrollToEnd();
  QVERIFY(Shown.View.AtEnd());
  Shown.View.AppendLines({LongLine(40, "new"), "after"}, false);
  QVERIFY(Shown.View.AtEnd());
  QCOMPARE(Shown.RowStart(Shown.View.FPageLines - 1).Line, Shown.View.Lines()->Count() - 1);
  // Go to a line past the last is the end too.
  Shown.View.ScrollCommand(SB_VERT, SB_TOP, 0);
  Shown.View.ScrollToDocumentLine(Shown.View.DocumentLineCount());
  QVERIFY(Shown.View.AtEnd());
}

void TestWordWrap::searchShowsTheHitOnItsRow() {
  std::string Text = MixedText();
  Text += LongLine(40) + " needle " + LongLine(10) + "\n";
  for (int Line = 0; Line < 30; ++Line) Text += "tail\n";
  TWrappedView Shown(Text);
  int Found = -1;
  QVERIFY(Shown.View.SearchText("needle", true, 0, Found));
  QCOMPARE(Found, 40);
  QCOMPARE(Shown.RowStart(0), (TTextPos{40, 0}));
  // The hit lies on a later row of its line, and is highlighted there.
  TCellRow Cells;
  Shown.View.LineCells(40, Cells);
  const std::vector<int> Starts = RowStarts(Cells, Shown.Width());
  const int HitCell = int(LongLine(40).size()) + 1;
  const int HitRow =
      int(std::upper_bound(Starts.begin(), Starts.end(), HitCell) - Starts.begin()) - 1;
  QVERIFY(HitRow > 0);
  const int Y = HitRow * Shown.View.LineHeight();
  const int X = (HitCell - Starts[std::size_t(HitRow)]) * Shown.View.CellWidth();
  QVERIFY(AnyPixelOf(Shown.View.Surface(),
                     QRect(X, Y, 6 * Shown.View.CellWidth(), Shown.View.LineHeight()),
                     clActiveCaption));
  QVERIFY(!AnyPixelOf(Shown.View.Surface(),
                      QRect(0, Y - Shown.View.LineHeight(), kClientWidth, Shown.View.LineHeight()),
                      clActiveCaption));
}

void TestWordWrap::dragAcrossAWrapSelectsOneLine() {
  TWrappedView Shown(LongLine(60) + "\nsecond\n");
  QWidget* Viewport = Shown.View.viewport();
  const QPoint From(2, Shown.RowTop(0)), To(kClientWidth / 2, Shown.RowTop(1));
  QTest::mousePress(Viewport, Qt::LeftButton, Qt::NoModifier, From);
  QTest::mouseMove(Viewport, To);
  QTest::mouseRelease(Viewport, Qt::LeftButton, Qt::NoModifier, To);
  const std::string Selected = Shown.View.SelectedText();
  QVERIFY(Selected.size() > std::size_t(Shown.Width()));
  QVERIFY(Selected.find('\n') == std::string::npos);
  QCOMPARE(LongLine(60).rfind(Selected, 0), std::size_t(0));
  // A double click on a word in a continuation row selects that word.
  QTest::mouseDClick(Viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, Shown.RowTop(1)));
  QCOMPARE(Shown.View.SelectedText().substr(0, 4), std::string("word"));
  QCOMPARE(Shown.View.SelectedText().size(), std::size_t(8));
}

void TestWordWrap::gutterAndScrollBars() {
  TWrappedView Shown(LongLine(60) + "\nsecond\n");
  QVERIFY(!Shown.View.horizontalScrollBar()->isVisible());
  QVERIFY(Shown.View.verticalScrollBar()->isVisible());
  Shown.View.SetShowLineNumbers(true);
  Shown.View.Repaint();
  const int Gutter = Shown.View.GutterWidth();
  const int Height = Shown.View.LineHeight();
  // The first row has its number, a continuation row only a grey mark.
  const QImage& Surface = Shown.View.Surface();
  QVERIFY(AnyPixelOf(Surface, QRect(0, Height, Gutter, Height), 0x808080));
  QVERIFY(!AnyPixelOf(Surface, QRect(0, 0, Gutter, Height), 0x808080));
  QVERIFY(Surface.copy(0, 0, Gutter, Height) != Surface.copy(0, 2 * Height, Gutter, Height));
  QCOMPARE(Shown.RowStart(0), (TTextPos{0, 0}));
  QVERIFY(Shown.RowStart(1).Line == 0 && Shown.RowStart(1).Column > 0);
  Shown.View.SetWordWrap(false);
  QVERIFY(Shown.View.horizontalScrollBar()->isVisible());
}

void TestWordWrap::switchingOffRestoresTheUnwrappedView() {
  TChromapaneProbe Plain;
  Plain.ShowWithClientSize(kClientWidth, kClientHeight);
  Plain.Lines()->SetText(MixedText());
  Plain.Repaint();
  const QImage Before = Plain.Surface().copy();
  Plain.SetWordWrap(true);
  Plain.ScrollCommand(SB_VERT, SB_LINEDOWN, 0);
  Plain.SetWordWrap(false);
  Plain.ScrollTo(0, 0);
  Plain.Repaint();
  QCOMPARE(Plain.Surface(), Before);
  QVERIFY(!TChromapane().WordWrap());
}

QTEST_MAIN(TestWordWrap)
#include "test_wordwrap.moc"
