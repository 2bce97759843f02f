// SPDX-License-Identifier: MIT
// Selection and copy: which cells a selection covers on coloured and wide
// lines in both modes, word and line selection, the mouse and keys that
// select, the clipboard's formats, a copy large enough to be read in slices,
// and the line-number gutter that moves the text right.
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include "rowcells.h"
#include "selection.h"
#include "testhooks.h"
#include "testsupport.h"

using namespace chromapane;

namespace {
// The cells of Line read on its own, as a terminal or classically, as UTF-8 or 8-bit.
TCellRow CellsOf(const QByteArray& Line, bool Terminal, bool Utf8) {
  TRowReading Reading;
  Reading.Terminal = Terminal;
  Reading.Options.Utf8 = Utf8;
  TCellRow Row;
  StandaloneRowCells(Line.toStdString(), Reading, Row);
  return Row;
}

std::unique_ptr<TStringList> LinesOf(const QStringList& Texts) {
  auto Lines = std::make_unique<TStringList>();
  for (const QString& Text : Texts) Lines->Add(Text.toStdString());
  return Lines;
}

// A shown view of 40 columns and 10 rows holding Texts.
struct TShownView {
  explicit TShownView(const QStringList& Texts) {
    View.ShowWithClientSize(40 * View.FCharWidth, 10 * View.FLineHeight);
    const auto Lines = LinesOf(Texts);
    View.SetLines(Lines.get());
    View.SetMaxLineLength(200);
  }
  // The client point in the middle of cell Column of view row Row.
  QPoint CellPoint(int Column, int Row) const {
    return QPoint(Column * View.FCharWidth + View.FCharWidth / 2,
                  Row * View.FLineHeight + View.FLineHeight / 2);
  }
  // The client point on the left edge of cell Column of view row Row.
  QPoint EdgePoint(int Column, int Row) const {
    return QPoint(Column * View.FCharWidth, Row * View.FLineHeight + View.FLineHeight / 2);
  }
  TChromapaneProbe View;
};

QByteArray ClipboardFormat(const QString& Type) {
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return Data ? Data->data(Type) : QByteArray();
}
}  // namespace

class TestSelection : public QObject {
  Q_OBJECT
 private slots:
  void selectedTextOfCells_data();
  void selectedTextOfCells();
  void wordCells_data();
  void wordCells();
  void selectionAcrossLines();
  void mouseSelects();
  void keysSelect();
  void copyPutsEveryFormat();
  void ansiCopyEndsWithReset_data();
  void ansiCopyEndsWithReset();
  void largeCopyIsReadInSlices_data();
  void largeCopyIsReadInSlices();
  void copyGoesOnAcrossGrowth_data();
  void copyGoesOnAcrossGrowth();
  void documentChangeDropsSelection();
  void gutterMovesText();
};

void TestSelection::selectedTextOfCells_data() {
  QTest::addColumn<QByteArray>("Line");
  QTest::addColumn<bool>("Terminal");
  QTest::addColumn<bool>("Utf8");
  QTest::addColumn<int>("First");
  QTest::addColumn<int>("Last");
  QTest::addColumn<QString>("Text");

  const QByteArray Coloured = "\x1b[31mred\x1b[0m and \x1b[1;32mgreen\x1b[0m";
  const QByteArray Wide = "a\xe6\x97\xa5\xe6\x9c\xac" "b";  // a, two wide characters, b
  for (const bool Terminal : {false, true}) {
    const char* Mode = Terminal ? "terminal" : "classic";
    QTest::addRow("%s: escape bytes take no cell", Mode)
        << Coloured << Terminal << false << 0 << 3 << "red";
    QTest::addRow("%s: across colour changes", Mode)
        << Coloured << Terminal << false << 2 << 10 << "d and gr";
    QTest::addRow("%s: past the line's end", Mode)
        << Coloured << Terminal << false << 8 << 500 << "green";
    QTest::addRow("%s: wide characters whole", Mode)
        << Wide << Terminal << true << 1 << 5 << QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac");
    QTest::addRow("%s: cell after a wide character", Mode)
        << Wide << Terminal << true << 5 << 6 << "b";
    QTest::addRow("%s: combining mark with its letter", Mode)
        << QByteArray("xe\xcc\x81y") << Terminal << true << 1 << 2 << QString::fromUtf8("e\xcc\x81");
  }
  QTest::newRow("code page 1251 letters") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 x") << false
                                          << false << 0 << 6 << QString::fromUtf8("Привет");
}

void TestSelection::selectedTextOfCells() {
  QFETCH(QByteArray, Line);
  QFETCH(bool, Terminal);
  QFETCH(bool, Utf8);
  QFETCH(int, First);
  QFETCH(int, Last);
  QFETCH(QString, Text);
  const TCellRow Row = CellsOf(Line, Terminal, Utf8);
  int From = 0, To = 0;
  const TSelection Selection{{4, First}, {4, Last}};
  QVERIFY(SelectedCells(Selection, 4, int(Row.Cells.size()), From, To));
  std::string Out;
  AppendCellText(Row, From, To, Out);
  QCOMPARE(QString::fromStdString(Out), Text);
}

void TestSelection::wordCells_data() {
  QTest::addColumn<QByteArray>("Line");
  QTest::addColumn<int>("Column");
  QTest::addColumn<int>("First");
  QTest::addColumn<int>("Last");
  QTest::newRow("letters, digits and underscore") << QByteArray("x foo_b4r, baz") << 3 << 2 << 9;
  QTest::newRow("punctuation alone") << QByteArray("foo,, bar") << 3 << 3 << 5;
  QTest::newRow("spaces") << QByteArray("a   b") << 2 << 1 << 4;
  QTest::newRow("coloured word") << QByteArray("\x1b[31mre\x1b[32md\x1b[0m x") << 1 << 0 << 3;
  QTest::newRow("covered half of a wide word")
      << QByteArray("\xe6\x97\xa5\xe6\x9c\xac x") << 1 << 0 << 4;
  QTest::newRow("past the end") << QByteArray("abc") << 7 << 3 << 3;
}

void TestSelection::wordCells() {
  QFETCH(QByteArray, Line);
  QFETCH(int, Column);
  QFETCH(int, First);
  QFETCH(int, Last);
  const TCellRow Row = CellsOf(Line, true, true);
  int From = -1, To = -1;
  WordCells(Row, Column, From, To);
  QCOMPARE(From, First);
  QCOMPARE(To, Last);
}

void TestSelection::selectionAcrossLines() {
  TShownView Shown({"first line", "\x1b[31msecond\x1b[0m", "third"});
  Shown.View.SetSelection(TSelection{{2, 3}, {0, 6}});  // anchor after the caret
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()), QString("line\nsecond\nthi"));
  Shown.View.SelectAll();
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()),
           QString("first line\nsecond\nthird"));
  Shown.View.ClearSelection();
  QVERIFY(!Shown.View.HasSelection());
}

void TestSelection::mouseSelects() {
  TShownView Shown({"alpha beta gamma", "second line here", "third"});
  QWidget* Port = Shown.View.viewport();
  QSignalSpy Changes(&Shown.View, &TChromapane::SelectionChanged);

  QTest::mousePress(Port, Qt::LeftButton, {}, Shown.EdgePoint(6, 0));
  QTest::mouseMove(Port, Shown.EdgePoint(3, 1));
  QTest::mouseRelease(Port, Qt::LeftButton, {}, Shown.EdgePoint(3, 1));
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()), QString("beta gamma\nsec"));
  QCOMPARE(Shown.View.CaretPos(), (TTextPos{1, 3}));
  QVERIFY(!Changes.isEmpty());

  QTest::mouseClick(Port, Qt::LeftButton, Qt::ShiftModifier, Shown.EdgePoint(5, 2));
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()),
           QString("beta gamma\nsecond line here\nthird"));

  QTest::mouseDClick(Port, Qt::LeftButton, {}, Shown.CellPoint(8, 0));
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()), QString("beta"));
  // A press right after a double-click selects the line.
  QTest::mousePress(Port, Qt::LeftButton, {}, Shown.CellPoint(8, 0));
  QTest::mouseRelease(Port, Qt::LeftButton, {}, Shown.CellPoint(8, 0));
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()), QString("alpha beta gamma"));
}

void TestSelection::keysSelect() {
  TShownView Shown({"one two", "three four"});
  Shown.View.setFocus();
  // Without a selection Shift+Down scrolls as the key table says; nothing is selected.
  QTest::keyClick(&Shown.View, Qt::Key_Down, Qt::ShiftModifier);
  QVERIFY(!Shown.View.HasSelection());

  Shown.View.SetSelection(TSelection{{0, 4}, {0, 5}});
  QTest::keyClick(&Shown.View, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&Shown.View, Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()), QString("two\nthree "));
  QTest::keyClick(&Shown.View, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(QString::fromStdString(Shown.View.SelectedText()), QString("one two\nthree four"));
  QTest::keyClick(&Shown.View, Qt::Key_C, Qt::ControlModifier);
  QTRY_COMPARE(ClipboardFormat("text/plain"), QByteArray("one two\nthree four"));
}

void TestSelection::copyPutsEveryFormat() {
  const QString Line = "a <b> & \x1b[31mred\x1b[0m";
  TShownView Shown({"skip", Line, "tail"});
  Shown.View.SetSelection(TSelection{{1, 0}, {2, 2}});
  QSignalSpy Finished(&Shown.View, &TChromapane::CopyFinished);
  Shown.View.CopyToClipboard();
  QTRY_COMPARE(Finished.size(), 1);
  QCOMPARE(ClipboardFormat("text/plain"), QByteArray("a <b> & red\nta"));
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("a <b> & red\nta"));
  // The stored bytes, colour codes and all, then a reset: the copy carries colours.
  QCOMPARE(ClipboardFormat("application/x-chromapane-ansi"), Line.toUtf8() + "\nta\x1b[0m");
  const QByteArray Html = ClipboardFormat("text/html");
  QVERIFY(Html.contains("a &lt;b&gt; &amp; <span class=\"c0\">red</span>"));
  QVERIFY(Html.contains(".c0{color:#800000;}"));
}

void TestSelection::ansiCopyEndsWithReset_data() {
  QTest::addColumn<QByteArray>("Raw");
  QTest::addColumn<QByteArray>("Ending");
  const QByteArray Reset("\x1b[0m");
  QTest::newRow("plain text") << QByteArray("plain\ntext") << QByteArray();
  QTest::newRow("empty") << QByteArray() << QByteArray();
  QTest::newRow("colour left on") << QByteArray("\x1b[31mred") << Reset;
  QTest::newRow("reset before more text") << QByteArray("\x1b[31mred\x1b[0m plain") << Reset;
  QTest::newRow("colour on an earlier line") << QByteArray("\x1b[1mbold\nnext") << Reset;
  QTest::newRow("ends with a reset") << QByteArray("\x1b[31mred\x1b[0m") << QByteArray();
  QTest::newRow("ends with a short reset") << QByteArray("\x1b[31mred\x1b[m") << QByteArray();
  QTest::newRow("other sequence only") << QByteArray("a\x1b[5Cb") << Reset;
  QTest::newRow("link left open") << QByteArray("\x1b]8;;http://a\x1b\\a") << Reset;
}

void TestSelection::ansiCopyEndsWithReset() {
  QFETCH(QByteArray, Raw);
  QFETCH(QByteArray, Ending);
  const std::string_view Found = AnsiCopyEnding(std::string_view(Raw.constData(), Raw.size()));
  QCOMPARE(QByteArray(Found.data(), qsizetype(Found.size())), Ending);
}

void TestSelection::largeCopyIsReadInSlices_data() {
  QTest::addColumn<bool>("Html");
  // Without HTML, whole lines of plain colour sequences are read without cells.
  QTest::newRow("with HTML, from cells") << true;
  QTest::newRow("text only, plain lines") << false;
}

void TestSelection::largeCopyIsReadInSlices() {
  QFETCH(bool, Html);
  QStringList Texts;
  constexpr int kLines = 300000;
  for (int Index = 0; Index < kLines; ++Index)
    Texts << QStringLiteral("\x1b[3%1mline %2 of the copy").arg(Index % 8).arg(Index);
  Texts[7] = "\ttab and \x1b[5Cmove";  // a line only cells can tell
  TShownView Shown(Texts);
  Shown.View.SelectAll();
  const std::size_t Limit = TChromapane::HtmlCopyLimit;
  TChromapane::HtmlCopyLimit = Html ? Limit : 0;
  // Slices short enough to be several on the fastest machine.
  testhooks::CopySliceLines = kLines / 10;
  QSignalSpy Finished(&Shown.View, &TChromapane::CopyFinished);
  Shown.View.CopyToClipboard();
  // The first slice returns before the whole document is read.
  QVERIFY(Shown.View.Copying());
  const bool Done = Finished.wait(60000);
  TChromapane::HtmlCopyLimit = Limit;
  testhooks::CopySliceLines = 0;
  QVERIFY(Done);
  const QByteArray Text = ClipboardFormat("text/plain");
  QCOMPARE(Text.count('\n'), kLines - 1);
  QVERIFY(Text.startsWith("line 0 of the copy\nline 1 of"));
  Shown.View.SetSelection(TSelection{{7, 0}, {7, kLineEnd}});
  QVERIFY(Text.contains("\nline 6 of the copy\n" + QByteArray::fromStdString(Shown.View.SelectedText()) +
                        "\nline 8 of"));
  QVERIFY(Text.endsWith("line 299999 of the copy"));
  QCOMPARE(ClipboardFormat("text/html").isEmpty(), !Html);
  const QByteArray Ansi = ClipboardFormat("application/x-chromapane-ansi");
  QVERIFY(Ansi.startsWith("\x1b[30mline 0 of"));
  QVERIFY(Ansi.endsWith("line 299999 of the copy\x1b[0m"));
}

void TestSelection::copyGoesOnAcrossGrowth_data() {
  QTest::addColumn<bool>("Filtered");
  QTest::newRow("lines appended") << false;
  QTest::newRow("rows a filter finds") << true;
}

// Rows added while the copy's worker reads pause it; it goes on at the first
// row it had not read, and copies the rows selected, each once.
void TestSelection::copyGoesOnAcrossGrowth() {
  QFETCH(bool, Filtered);
  constexpr int kLines = 200000;
  constexpr int kAppends = 20;
  QStringList Texts;
  for (int Index = 0; Index < kLines; ++Index)
    Texts << QStringLiteral("\x1b[3%1mline %2").arg(Index % 8).arg(Index);
  TShownView Shown(Texts);
  if (Filtered) {
    // Half the lines shown, found in the background while the copy runs.
    Shown.View.SetLineFilter(QStringLiteral("/[02468]$/"));
    QTRY_VERIFY(!Shown.View.Filtering());
  }
  Shown.View.SelectAll();
  const int Rows = Shown.View.Lines()->Count();
  testhooks::CopySliceLines = 1;
  QSignalSpy Finished(&Shown.View, &TChromapane::CopyFinished);
  Shown.View.CopyToClipboard();
  // A second growth while the filter still looks through the first starts it
  // again from the top, which drops the selection: one growth for a filter.
  const int Appends = Filtered ? 1 : kAppends;
  for (int Round = 0; Round < Appends; ++Round)
    Shown.View.AppendLines({"appended " + std::to_string(Round * 2)}, false);
  const bool Done = Finished.wait(60000);
  testhooks::CopySliceLines = 0;
  QVERIFY(Done);
  QCOMPARE(Finished.count(), 1);
  const QList<QByteArray> Copied = ClipboardFormat("text/plain").split('\n');
  QCOMPARE(Copied.size(), Rows);
  const int Step = Filtered ? 2 : 1;
  for (int Row = 0; Row < Rows; Row += 997)
    QCOMPARE(Copied[Row], "line " + QByteArray::number(Row * Step));
  QCOMPARE(Copied.last(), "line " + QByteArray::number((Rows - 1) * Step));
}

void TestSelection::documentChangeDropsSelection() {
  TShownView Shown({"one", "two"});
  Shown.View.SelectAll();
  const auto Lines = LinesOf({"other"});
  Shown.View.SetLines(Lines.get());
  QVERIFY(!Shown.View.HasSelection());
  QVERIFY(!Shown.View.Copying());
}

void TestSelection::gutterMovesText() {
  TShownView Shown({"XXXX", "XXXX"});
  Shown.View.Repaint();
  const QImage Before = Shown.View.Surface().copy();
  Shown.View.SetShowLineNumbers(true);
  QVERIFY(Shown.View.GutterWidth() >= 4 * Shown.View.FCharWidth);  // "999" and a space
  const QImage After = Shown.View.Surface().copy();
  // The text's pixels, shifted right by the gutter, and no text left where it was.
  const int Shift = Shown.View.GutterWidth();
  const int Width = 4 * Shown.View.FCharWidth;
  for (int Y = 0; Y < Shown.View.FLineHeight; ++Y)
    for (int X = 0; X < Width; ++X)
      QCOMPARE(After.pixel(X + Shift, Y), Before.pixel(X, Y));
  QCOMPARE(Shown.View.TextPosAt(Shift + Shown.View.FCharWidth, 1), (TTextPos{0, 1}));
  // The gutter holds the line's number where the text stood.
  QVERIFY(After.copy(0, 0, Shift, Shown.View.FLineHeight) !=
          Before.copy(0, 0, Shift, Shown.View.FLineHeight));
}

QTEST_MAIN(TestSelection)
#include "test_selection.moc"
