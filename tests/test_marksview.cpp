// SPDX-License-Identifier: MIT
// Marks and highlighters in views: the mark drawn in the gutter and toggled
// by a click there, marks shared by the views of one document and kept as it
// is read again, going from mark to mark, marked lines listed in a filtered
// view, and highlighted lines drawn in their rule's colours in both modes.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "testsupport.h"

using namespace chromapane;

namespace {
constexpr int kColumns = 40;
constexpr int kRows = 10;
constexpr int kWaitMs = 20000;
constexpr TColor kRuleForeground = 0x00FFFF;  // yellow
constexpr TColor kRuleBackground = 0x800000;  // dark blue

struct TView : TChromapaneProbe {
  TView() { ShowWithClientSize(kColumns * FCharWidth, kRows * FLineHeight); }
  // Replaces the document's lines by Texts.
  void Show(const QStringList& Texts) {
    TStringList Lines;
    for (const QString& Text : Texts) Lines.Add(Text.toStdString());
    SetLines(&Lines);
    UpdateLayout();  // setting the lines leaves the scroll range as it was
    Repaint();
  }
  // The document line at the top of the view (through a filter too).
  int TopLine() const { return DocumentLineOfListRow(FTopLine); }
  // The middle of the gutter's last cell, where the mark stands, in view row Row.
  QPoint MarkPoint(int Row) const {
    return QPoint(GutterWidth() - FCharWidth / 2, Row * FLineHeight + FLineHeight / 2);
  }
  // How many pixels of view row Row, right of the gutter, are exactly Colour.
  int PixelsOf(int Row, TColor Colour) const {
    const QImage& Image = Surface();
    const QRgb Wanted = qRgb(int(Colour & 0xFF), int((Colour >> 8) & 0xFF), int(Colour >> 16));
    int Count = 0;
    for (int Y = Row * FLineHeight; Y < (Row + 1) * FLineHeight; ++Y)
      for (int X = GutterWidth(); X < Image.width(); ++X)
        if ((Image.pixel(X, Y) & RGB_MASK) == (Wanted & RGB_MASK)) ++Count;
    return Count;
  }
};

QStringList Numbered(int Count) {
  QStringList Lines;
  for (int Index = 0; Index < Count; ++Index) Lines << QStringLiteral("line %1").arg(Index);
  return Lines;
}

QRgb Rgb(TColor Colour) {
  return qRgb(int(Colour & 0xFF), int((Colour >> 8) & 0xFF), int(Colour >> 16));
}

void Click(TView& View, QPoint At) {
  QTest::mouseClick(View.viewport(), Qt::LeftButton, Qt::NoModifier, At);
}
}  // namespace

class TestMarksView : public QObject {
  Q_OBJECT

 private slots:
  void gutterShowsMarksAndAClickToggles();
  void marksAreTheDocumentsAndFollowIt();
  void nextAndPreviousMarkGoRound();
  void filteredViewListsMarkedLines();
  void highlightedLineTakesTheRuleColours_data();
  void highlightedLineTakesTheRuleColours();
  void highlightsFollowChangedLines();
  void noHighlightersPaintAsBefore();
  void overviewStripTicksAndScrolls();
  void overviewScansStopForEveryChange_data();
  void overviewScansStopForEveryChange();

 private:
  QString Write(const QString& Name, const QByteArray& Bytes);
  QTemporaryDir FDir;
};

QString TestMarksView::Write(const QString& Name, const QByteArray& Bytes) {
  const QString Path = FDir.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return {};
  File.write(Bytes);
  return Path;
}

void TestMarksView::gutterShowsMarksAndAClickToggles() {
  TView View;
  View.Show(Numbered(20));
  View.SetShowLineNumbers(true);
  QSignalSpy Changed(&View, &TChromapane::MarksChanged);
  View.ToggleMark(1);
  QCOMPARE(Changed.count(), 1);
  QCOMPARE(View.Surface().pixel(View.MarkPoint(1)), Rgb(TChromapane::MarkColor));
  QVERIFY(View.Surface().pixel(View.MarkPoint(0)) != Rgb(TChromapane::MarkColor));
  // A click in the gutter marks the row's line and leaves the selection alone.
  Click(View, View.MarkPoint(3));
  QVERIFY(View.IsMarked(3));
  QVERIFY(!View.HasSelection());
  QCOMPARE(View.Surface().pixel(View.MarkPoint(3)), Rgb(TChromapane::MarkColor));
  Click(View, View.MarkPoint(1));
  QCOMPARE(View.MarkedLines(), std::vector<int>{3});
  // A click on the text selects as before and marks nothing.
  Click(View, QPoint(View.GutterWidth() + 2 * View.FCharWidth, View.FLineHeight / 2));
  QCOMPARE(View.MarkedLines(), std::vector<int>{3});
  // Without line numbers there is no gutter to click.
  View.SetShowLineNumbers(false);
  Click(View, QPoint(1, View.FLineHeight / 2));
  QVERIFY(!View.IsMarked(0));
}

void TestMarksView::marksAreTheDocumentsAndFollowIt() {
  TView Main;
  TView Other;
  Other.SetDocument(Main.Document());
  Other.SetShowLineNumbers(true);
  // Classic mode ends lines at a lone CR too; terminal mode only at LF.
  Main.LoadFromFile(Write("breaks.txt", "zero\rone\ntwo\nthree\n").toStdString());
  QCOMPARE(Main.DocumentLineCount(), 4);
  QSignalSpy OtherChanged(&Other, &TChromapane::MarksChanged);
  Main.ToggleMark(2);
  Main.ToggleMark(3);
  QCOMPARE(OtherChanged.count(), 2);
  QVERIFY(Other.IsMarked(2));
  QCOMPARE(Other.Surface().pixel(Other.MarkPoint(2)), Rgb(TChromapane::MarkColor));
  // Read again with LF breaks: each mark moves to the line holding its first byte.
  Main.SetEscapeMode(emTerminal);
  QCOMPARE(Main.DocumentLineCount(), 3);
  QCOMPARE(Other.MarkedLines(), (std::vector<int>{1, 2}));
  // Lines taken away take their marks; a load replaces them all.
  Main.Show({"a", "b"});
  QCOMPARE(Other.MarkedLines(), std::vector<int>{1});
  Main.ToggleMark(5);  // no such line
  QCOMPARE(Other.MarkedLines(), std::vector<int>{1});
  Main.LoadFromFile(Write("other.txt", "x\ny\nz\n").toStdString());
  QVERIFY(Other.MarkedLines().empty());
}

void TestMarksView::nextAndPreviousMarkGoRound() {
  TView View;
  View.Show(Numbered(200));
  QVERIFY(!View.NextMark());
  for (const int Line : {30, 31, 120}) View.ToggleMark(Line);
  QVERIFY(View.NextMark());
  QCOMPARE(View.TopLine(), 30);
  View.NextMark();  // 31 is in view, but it is the next mark all the same
  QCOMPARE(View.TopLine(), 31);
  View.NextMark();
  QCOMPARE(View.TopLine(), 120);
  View.NextMark();  // round from the end
  QCOMPARE(View.TopLine(), 30);
  View.PreviousMark();  // round from the start
  QCOMPARE(View.TopLine(), 120);
  View.ScrollToDocumentLine(60);
  View.PreviousMark();  // from where the view was scrolled to
  QCOMPARE(View.TopLine(), 31);
}

void TestMarksView::filteredViewListsMarkedLines() {
  TView Main;
  TView Filtered;
  Filtered.SetDocument(Main.Document());
  QStringList Lines = Numbered(50);
  for (const int Error : {10, 20, 30}) Lines[Error] += QStringLiteral(" error");
  Main.Show(Lines);
  Main.ToggleMark(5);
  QSignalSpy Finished(&Filtered, &TChromapane::FilterFinished);
  Filtered.SetLineFilter(QStringLiteral("error"));
  QVERIFY(Finished.count() == 1 || Finished.wait(kWaitMs));
  QCOMPARE(Finished.last().at(0).toLongLong(), 3);  // the matches alone
  const auto Rows = [&Filtered] {
    std::vector<int> Shown;
    for (int Row = 0; Row < Filtered.Lines()->Count(); ++Row)
      Shown.push_back(Filtered.DocumentLineOfListRow(Row));
    return Shown;
  };
  QCOMPARE(Rows(), (std::vector<int>{5, 10, 20, 30}));
  Main.ToggleMark(25);
  Main.ToggleMark(20);  // a match that is marked is listed once
  QCOMPARE(Rows(), (std::vector<int>{5, 10, 20, 25, 30}));
  QCOMPARE(Filtered.Lines()->Strings(3), "line 25");
  Main.ToggleMark(5);
  Main.ToggleMark(20);
  QCOMPARE(Rows(), (std::vector<int>{10, 20, 25, 30}));
  Filtered.NextMark();
  QCOMPARE(Filtered.FTopLine, 0);  // a short list: nothing to scroll
  Filtered.SetLineFilter(QString());
  QCOMPARE(Filtered.Lines()->Count(), 50);
}

void TestMarksView::highlightedLineTakesTheRuleColours_data() {
  QTest::addColumn<bool>("Terminal");
  QTest::addColumn<bool>("Utf8");
  QTest::newRow("classic, 8-bit") << false << false;
  QTest::newRow("classic, UTF-8") << false << true;
  QTest::newRow("terminal") << true << false;
}

void TestMarksView::highlightedLineTakesTheRuleColours() {
  QFETCH(bool, Terminal);
  QFETCH(bool, Utf8);
  TView View;
  if (Terminal) View.SetEscapeMode(emTerminal);
  if (Utf8) View.SetEncoding(teUtf8);
  // The middle line is red of its own; the rule's colours are drawn over it.
  // A rule reads colours (from the cells) as well as text (from the bytes
  // where they tell).
  View.Show({"XXXX plain", "\x1b[31mXXXX beta\x1b[0m", "XXXX plain beta"});
  THighlightSet Set{QStringLiteral("test"),
                    {{"nomatch", TColor(0x00FF00), {}},
                     {"fg:red and beta", kRuleForeground, kRuleBackground},
                     {"XXXX", TColor(0x00FF00), {}}}};
  View.SetHighlighters(Set);
  QCOMPARE(View.Highlighters(), Set);
  // The first rule that matches colours the line: its background fills
  // behind its cells, its text is in the rule's foreground.
  const int CellPixels = View.FCharWidth * View.FLineHeight;
  QVERIFY(View.PixelsOf(1, kRuleBackground) >= CellPixels * 4);
  QVERIFY(View.PixelsOf(1, kRuleForeground) > 0);
  QCOMPARE(View.PixelsOf(1, 0x00FF00), 0);
  // The other lines take the third rule's foreground and no background.
  for (const int Row : {0, 2}) {
    QCOMPARE(View.PixelsOf(Row, kRuleBackground), 0);
    QVERIFY(View.PixelsOf(Row, TColor(0x00FF00)) > 0);
  }
  // The gutter moves the rows, and the colours go with them.
  View.SetShowLineNumbers(true);
  QVERIFY(View.PixelsOf(1, kRuleBackground) >= CellPixels * 4);
}

void TestMarksView::highlightsFollowChangedLines() {
  TView View;
  View.SetShowPages(true);
  View.Show({"XXXX plain", "XXXX other"});
  QCOMPARE(View.DocumentLineOfListRow(0), -1);  // a marker row: no line, never highlighted
  // The rule would match the marker's text ("---- Page 1"), were it a line.
  View.SetHighlighters(
      THighlightSet{QStringLiteral("x"), {{"plain or page", {}, kRuleBackground}}});
  const auto Highlighted = [&View](int Row) { return View.PixelsOf(Row, kRuleBackground) > 0; };
  QVERIFY(!Highlighted(0));
  const int First = 1;
  QVERIFY(Highlighted(First));
  QVERIFY(!Highlighted(First + 1));
  // The rules found for the lines before are not kept for the lines now.
  View.Show({"XXXX other", "XXXX plain"});
  QVERIFY(!Highlighted(First));
  QVERIFY(Highlighted(First + 1));
  View.SetEscapeMode(emTerminal);
  QVERIFY(Highlighted(First + 1));
}

void TestMarksView::noHighlightersPaintAsBefore() {
  TView View;
  View.Show({"\x1b[31mred\x1b[0m line", "plain"});
  const QImage Before = View.Surface().copy();
  View.SetHighlighters(THighlightSet{QStringLiteral("x"), {{"plain", kRuleForeground, {}}}});
  QVERIFY(View.Surface() != Before);
  View.SetHighlighters(THighlightSet{});
  QCOMPARE(View.Surface(), Before);
}

void TestMarksView::overviewStripTicksAndScrolls() {
  TView View;
  QStringList Lines = Numbered(1000);
  for (const int Line : {100, 500, 900}) Lines[Line] += QStringLiteral(" error");
  Lines[700] += QStringLiteral(" needle");
  View.Show(Lines);
  const int Width = View.ClientWidth();
  QVERIFY(!View.ShowOverview());
  QVERIFY(!View.findChild<QWidget*>(QStringLiteral("OverviewStrip")));
  View.SetHighlighters(THighlightSet{QStringLiteral("x"), {{"error", {}, kRuleBackground}}});
  View.SetFindHighlight(TFindQuery{QStringLiteral("NEEDLE"), false, false, false});
  View.ToggleMark(300);

  View.SetShowOverview(true);
  QWidget* Strip = View.findChild<QWidget*>(QStringLiteral("OverviewStrip"));
  QVERIFY(Strip && Strip->isVisible());
  QTRY_COMPARE(View.ClientWidth(), Width - Strip->width());  // the rows make room for it
  QTRY_VERIFY(!View.OverviewScanning());
  QCOMPARE(View.OverviewLines(true), (std::vector<int>{100, 500, 900}));
  QCOMPARE(View.OverviewLines(false), std::vector<int>{700});
  const QImage Ticks = Strip->grab().toImage();
  const auto TickAt = [&](int Line) {
    return Ticks.pixel(Strip->width() / 2, Line * Strip->height() / 1000);
  };
  QCOMPARE(TickAt(300), Rgb(TChromapane::MarkColor));
  QCOMPARE(TickAt(700), Rgb(TChromapane::FindHighlightColor));
  QVERIFY(TickAt(500) != TickAt(600));
  // Found again as the document changes.
  Lines[20] += QStringLiteral(" error");
  View.Show(Lines);
  QTRY_VERIFY(!View.OverviewScanning());
  QCOMPARE(View.OverviewLines(true), (std::vector<int>{20, 100, 500, 900}));
  // Lines that come at the end are looked at on from where the scan ended.
  View.AppendLines({"late error", "late needle"}, false);
  QTRY_VERIFY(!View.OverviewScanning());
  QCOMPARE(View.OverviewLines(true), (std::vector<int>{20, 100, 500, 900, 1000}));
  QCOMPARE(View.OverviewLines(false), (std::vector<int>{700, 1001}));
  // A click shows the line it stands for.
  QTest::mouseClick(Strip, Qt::LeftButton, Qt::NoModifier, QPoint(2, Strip->height() / 2));
  QVERIFY(std::abs(View.TopLine() - 501) <= 1002 / Strip->height() + 1);

  View.SetShowOverview(false);
  QVERIFY(!View.findChild<QWidget*>(QStringLiteral("OverviewStrip")));
  QTRY_COMPARE(View.ClientWidth(), Width);
}

void TestMarksView::overviewScansStopForEveryChange_data() {
  QTest::addColumn<int>("Change");
  QTest::newRow("load") << 0;
  QTest::newRow("read again in terminal mode") << 1;
  QTest::newRow("lines set") << 2;
  QTest::newRow("lines appended") << 3;
}

void TestMarksView::overviewScansStopForEveryChange() {
  QFETCH(int, Change);
  // Large enough that the scans are still reading when the change comes.
  constexpr int kLines = 400000;
  QByteArray Text;
  for (int Line = 0; Line < kLines; ++Line)
    Text += Line % 1000 == 7 ? "an error here\n" : "nothing much\n";
  const QString Path = Write(QStringLiteral("big.log"), Text);
  TView Overview;
  TView Other;
  Other.SetDocument(Overview.Document());
  Other.LoadFromFile(Path.toStdString());
  Overview.SetHighlighters(THighlightSet{QStringLiteral("x"), {{"error", {}, kRuleBackground}}});
  Overview.SetShowOverview(true);
  QVERIFY(Overview.OverviewScanning());
  switch (Change) {
    case 0:
      Other.LoadFromFile(Write(QStringLiteral("small.log"), "error\nfine\nerror\n").toStdString());
      break;
    case 1:
      Other.SetEscapeMode(emTerminal);
      break;
    case 2:
      Other.Show({"fine", "an error"});
      break;
    default:
      Other.AppendLines({"late error"}, false);
      break;
  }
  QTRY_VERIFY_WITH_TIMEOUT(!Overview.OverviewScanning(), kWaitMs);
  const std::vector<int> Expected = Change == 0   ? std::vector<int>{0, 2}
                                    : Change == 2 ? std::vector<int>{1}
                                                  : std::vector<int>();
  const std::vector<int> Found = Overview.OverviewLines(true);
  if (!Expected.empty()) {
    QCOMPARE(Found, Expected);
    return;
  }
  QCOMPARE(Found.size(), std::size_t(kLines / 1000 + (Change == 3 ? 1 : 0)));
  QCOMPARE(Found.front(), 7);
  if (Change == 3) QCOMPARE(Found.back(), kLines);
}

QTEST_MAIN(TestMarksView)
#include "test_marksview.moc"
