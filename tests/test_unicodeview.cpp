// SPDX-License-Identifier: MIT
// The view over UTF-8 and UTF-16 documents: where wide characters and
// combining marks are drawn, search across look-alikes and cases with the
// highlight over the hit's own cells, UTF-16 files kept and written as UTF-8,
// and the top line kept when the encoding changes.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "cp1251.h"
#include "testfiles.h"
#include "testsupport.h"

using namespace chromapane;

// Puts a real view on screen, feeds it documents through a temporary file and checks what comes
// out: painted pixels, search hits, stored lines, exported bytes and terminal cells. TDocumentView
// does the common setup, and the tests then find cells on the painted surface by multiplying rows
// and columns by the view's own line height and character width. Drawing tests mostly compare two
// rows of one document, so they need no stored reference images.
Q_DECLARE_METATYPE(TEscapeMode)

namespace {
// The ink tests take any other colour for ink, so this must differ from the white of the text.
constexpr TColor kPaper = 0x203040;
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 200;

std::string Utf8(const char16_t* Text) {
  // Reads up to the terminating NUL, so Text cannot hold a NUL of its own.
  return QString::fromUtf16(Text).toUtf8().toStdString();
}

// A shown view in Mode on a plain background, white text, reading Bytes from a
// file in Encoding.
struct TDocumentView {
  // The view is configured and shown before the file is loaded, and the closing Repaint puts the
  // document on the surface that the pixel helpers read.
  TDocumentView(TEscapeMode Mode, const std::string& Bytes, TTextEncoding Encoding = teUtf8) {
    View.SetColor(kPaper);
    View.SetEscapeMode(Mode);
    View.Font()->SetColor(clWhite);
    View.SetEncoding(Encoding);
    View.ShowWithClientSize(kClientWidth, kClientHeight);
    Path = Folder.filePath("doc.txt");
    WriteFile(Path, Bytes);
    View.LoadFromFile(Path.toStdString());
    View.Repaint();
  }
  // The pixels of cell Column of view row Row.
  QImage CellImage(int Row, int Column) const {
    // Row counts from the top of the view, not of the document; callers subtract FTopLine once the
    // view may have scrolled.
    return View.Surface().copy(Column * View.FCharWidth, Row * View.FLineHeight, View.FCharWidth,
                               View.FLineHeight);
  }
  // The colour near the top of the middle of cell Column of view row Row.
  TColor CellColour(int Row, int Column) const {
    // One pixel below the cell's top edge, to read the background behind a letter and not its
    // strokes.
    return PixelColor(View.Surface(), Column * View.FCharWidth + View.FCharWidth / 2,
                      Row * View.FLineHeight + 1);
  }
  // Members are destroyed in reverse order, so View goes first and the directory with its file is
  // removed after it.
  QTemporaryDir Folder;
  QString Path;
  TChromapaneProbe View;
};

// The topmost pixel row of Cell holding ink (anything but the paper), or -1.
int TopInkRow(const QImage& Cell) {
  // Rows are scanned from the top, so the first ink found is the highest; a smaller result means
  // ink higher up.
  for (int Y = 0; Y < Cell.height(); ++Y)
    for (int X = 0; X < Cell.width(); ++X)
      if (PixelColor(Cell, X, Y) != kPaper) return Y;
  return -1;
}

bool HasInk(const QImage& Cell) {
  return TopInkRow(Cell) >= 0;
}

void AddBothModes() {
  // An enum can be a column type because it is declared as a metatype at the top.
  QTest::addColumn<TEscapeMode>("mode");
  QTest::newRow("classic") << emClassic;
  QTest::newRow("terminal") << emTerminal;
}
}  // namespace

class TestUnicodeView : public QObject {
  Q_OBJECT
 private slots:
  // The drawing tests share one table, so each runs once per escape mode.
  void wideCharacterTakesTwoCells_data() { AddBothModes(); }
  void wideCharacterTakesTwoCells();
  void combiningMarkDrawsOverItsCharacter_data() { AddBothModes(); }
  void combiningMarkDrawsOverItsCharacter();
  void searchFoldsLookAlikesAndCase_data();
  void searchFoldsLookAlikesAndCase();
  void highlightAfterWideCharacters_data() { AddBothModes(); }
  void highlightAfterWideCharacters();
  void utf16FileIsKeptAndWrittenAsUtf8_data();
  void utf16FileIsKeptAndWrittenAsUtf8();
  void encodingChangeKeepsTheTopLine_data();
  void encodingChangeKeepsTheTopLine();
  void editingKeepsMarksWithTheirCells_data();
  void editingKeepsMarksWithTheirCells();
};

void TestUnicodeView::wideCharacterTakesTwoCells() {
  // Row 0 has the wide character; row 1 the same x after two blanks.
  QFETCH(TEscapeMode, mode);
  TDocumentView Shown(mode, Utf8(u"\u4E2Dx\n  x\n"));
  QVERIFY(Shown.View.Utf8Document());
  QVERIFY(HasInk(Shown.CellImage(0, 0)));
  // The second cell must hold ink too, or the character was squeezed into or clipped to one cell.
  QVERIFY(HasInk(Shown.CellImage(0, 1)));
  // The same x in the same column of both rows must match pixel for pixel, which also shows that
  // the wide character does not spill into cell 2.
  QCOMPARE(Shown.CellImage(0, 2), Shown.CellImage(1, 2));
  // Ink here would mean that the x was drawn a cell too far right.
  QVERIFY(!HasInk(Shown.CellImage(0, 3)));
}

void TestUnicodeView::combiningMarkDrawsOverItsCharacter() {
  // Row 0 is e with a combining acute, row 1 the bare e; both then x.
  QFETCH(TEscapeMode, mode);
  TDocumentView Shown(mode, Utf8(u"e\u0301x\nex\n"));
  const QImage Accented = Shown.CellImage(0, 0);
  const QImage Bare = Shown.CellImage(1, 0);
  QVERIFY(Accented != Bare);
  QVERIFY(HasInk(Bare));
  // The accent adds ink above the letter, so the accented cell starts on a smaller pixel row.
  QVERIFY2(TopInkRow(Accented) < TopInkRow(Bare), "no ink above the e");
  // The mark takes no cell: x stands in cell 1 on both rows, and the check after this finds cell 2
  // blank.
  QCOMPARE(Shown.CellImage(0, 1), Shown.CellImage(1, 1));
  QVERIFY(!HasInk(Shown.CellImage(0, 2)));
}

void TestUnicodeView::searchFoldsLookAlikesAndCase_data() {
  QTest::addColumn<QString>("document");
  QTest::addColumn<QString>("needle");
  QTest::addColumn<int>("found");      // the line, -1 for none
  QTest::addColumn<bool>("inCp1251");  // the code page holds the text: its search agrees
  const QString Lines = QString::fromUtf16(
      u"dog\n\u0441\u0430\u0442 sat\n\u041F\u0420\u0418\u0412"
      u"\u0415\u0422 all\nnull \u043F\u0440\u0438\n");
  QTest::newRow("Latin finds Cyrillic look-alikes") << Lines << "CAT" << 1 << true;
  QTest::newRow("lower case finds upper Cyrillic")
      << Lines << QString::fromUtf16(u"\u043F\u0440\u0438\u0432\u0435\u0442") << 2 << true;
  QTest::newRow("upper case finds lower Cyrillic")
      << QString::fromUtf16(u"x\n\u043F\u0440\u0438\u0432\u0435\u0442\n")
      << QString::fromUtf16(u"\u041F\u0420\u0418\u0412\u0415\u0422") << 1 << true;
  QTest::newRow("no look-alike for d") << Lines << QString::fromUtf16(u"\u0434og") << -1 << true;
  // The code page has no bytes for these characters, so the second half of the test is skipped.
  QTest::newRow("wide needle") << QString::fromUtf16(u"a\nxx\u4E2D\u6587\n")
                               << QString::fromUtf16(u"\u6587") << 1 << false;
}

void TestUnicodeView::searchFoldsLookAlikesAndCase() {
  QFETCH(QString, document);
  QFETCH(QString, needle);
  QFETCH(int, found);
  QFETCH(bool, inCp1251);
  TDocumentView Shown(emClassic, document.toUtf8().toStdString());
  int Found = -1;
  QCOMPARE(Shown.View.SearchText(needle.toUtf8().toStdString(), true, -1, Found), found >= 0);
  // The line number is checked just for a hit; on a miss the return value alone decides.
  if (found >= 0) QCOMPARE(Found, found);
  if (!inCp1251) return;

  // The same text and needle again in the code page. The needle is encoded like the document, and
  // the answer must be the same as for UTF-8.
  TDocumentView Cp1251(emClassic, EncodeCp1251(document), teCp1251);
  QVERIFY(!Cp1251.View.Utf8Document());
  Found = -1;
  QCOMPARE(Cp1251.View.SearchText(EncodeCp1251(needle), true, -1, Found), found >= 0);
  if (found >= 0) QCOMPARE(Found, found);
}

void TestUnicodeView::highlightAfterWideCharacters() {
  // "target" stands after two wide characters and a blank: from cell 5.
  QFETCH(TEscapeMode, mode);
  // Two wide characters take cells 0 to 3 and the blank cell 4. The six letters of "target" then
  // fill cells 5 to 10.
  constexpr int kFirstCell = 5;
  constexpr int kLastCell = kFirstCell + 5;
  TDocumentView Shown(mode, Utf8(u"first\n\u4E2D\u6587 target end\n"));
  int Found = -1;
  QVERIFY(Shown.View.SearchText("TARGET", true, -1, Found));
  QCOMPARE(Found, 1);
  // The search may have scrolled the view, so the hit's line is turned into a view row.
  const int Row = Found - Shown.View.FTopLine;
  const TColor Highlight = ColorToRGB(clActiveCaption);
  QCOMPARE(Shown.CellColour(Row, kFirstCell), Highlight);
  QCOMPARE(Shown.CellColour(Row, kLastCell), Highlight);
  // Counting characters instead of cells would start the highlight at 3, and counting bytes would
  // start it at 7; either way a wrong cell shows up here or past the end.
  for (int Column = 0; Column < kFirstCell; ++Column)
    QVERIFY2(Shown.CellColour(Row, Column) != Highlight, qPrintable(QString::number(Column)));
  QVERIFY(Shown.CellColour(Row, kLastCell + 1) != Highlight);
}

void TestUnicodeView::utf16FileIsKeptAndWrittenAsUtf8_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("encoding");  // TDetectedEncoding
  const QString Text = QString::fromUtf16(u"plain\r\n\u043F\u0440\u0438 \U0001F600\r\nlast\r\n");
  const auto Utf16 = [&](bool BigEndian) {
    // The byte order mark, with its length given, as both bytes lie outside ASCII.
    QByteArray Bytes = BigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    // Goes by UTF-16 units, so the emoji is written as its two surrogates, each in the chosen byte
    // order.
    for (const QChar Unit : Text) {
      const char High = char(Unit.unicode() >> 8), Low = char(Unit.unicode() & 0xFF);
      Bytes += BigEndian ? High : Low;
      Bytes += BigEndian ? Low : High;
    }
    return Bytes;
  };
  QTest::newRow("little-endian") << Utf16(false) << int(deUtf16Le);
  QTest::newRow("big-endian") << Utf16(true) << int(deUtf16Be);
}

void TestUnicodeView::utf16FileIsKeptAndWrittenAsUtf8() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, encoding);
  // With automatic encoding, the mark in the file is what selects UTF-16.
  TDocumentView Shown(emClassic, bytes.toStdString(), teAutomatic);
  QCOMPARE(int(Shown.View.DocumentEncoding()), encoding);
  // The view reports the file's encoding as UTF-16 but holds the text as UTF-8, which is how the
  // lines are compared below.
  QVERIFY(Shown.View.Utf8Document());
  // The line ending after "last" does not open a fourth line.
  QCOMPARE(Shown.View.Lines()->Count(), 3);
  const std::string Second = Utf8(u"\u043F\u0440\u0438 \U0001F600");
  QCOMPARE(std::string(Shown.View.Lines()->Strings(1)), Second);

  const QString Exported = Shown.Folder.filePath("export.txt");
  Shown.View.PrintDocument(Exported.toStdString(), 0, 0, true, true);
  // The export is plain UTF-8: no mark in front, and the CR LF endings kept.
  QCOMPARE(ReadFile(Exported).toStdString(), "plain\r\n" + Second + "\r\nlast\r\n");
}

void TestUnicodeView::encodingChangeKeepsTheTopLine_data() {
  QTest::addColumn<TEscapeMode>("mode");
  QTest::addColumn<bool>("pages");
  QTest::newRow("classic") << emClassic << false;
  QTest::newRow("terminal") << emTerminal << false;
  QTest::newRow("classic with page markers") << emClassic << true;
}

void TestUnicodeView::encodingChangeKeepsTheTopLine() {
  QFETCH(TEscapeMode, mode);
  QFETCH(bool, pages);
  constexpr int kLines = 200;
  constexpr int kTopLine = 120;
  std::string Text;
  for (int Line = 0; Line < kLines; ++Line)
    Text += Utf8(u"\u0441\u0442\u0440\u043E\u043A\u0430 ") + std::to_string(Line) + "\n";
  // The bytes are UTF-8 but are first read as the code page, so the switch below changes how the
  // same bytes are taken.
  TDocumentView Shown(mode, Text, teCp1251);
  Shown.View.SetShowPages(pages);
  Shown.View.ScrollTo(0, kTopLine);
  // Read back from the view and not assumed to be kTopLine, so the test holds wherever the scroll
  // really ended.
  const int Top = Shown.View.FTopLine;
  QVERIFY(Top > 0);
  const std::string TopText(Shown.View.Lines()->Strings(Top));
  // Ends with the encoding it began with, so the switch is checked in both directions. Automatic
  // must find UTF-8, as the Cyrillic letters are valid multi-byte characters.
  for (const TTextEncoding Encoding : {teUtf8, teAutomatic, teCp1251}) {
    Shown.View.SetEncoding(Encoding);
    QCOMPARE(Shown.View.Utf8Document(), Encoding != teCp1251);
    QCOMPARE(Shown.View.FTopLine, Top);
    // Lines are compared as stored bytes, which no change of encoding may alter.
    QCOMPARE(std::string(Shown.View.Lines()->Strings(Top)), TopText);
  }
}

void TestUnicodeView::editingKeepsMarksWithTheirCells_data() {
  // Terminal lines where a combining acute (CC 81) stands on b or e, and then
  // the cursor returns and the line is edited under or before it.
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QString>("shown");  // each cell's character followed by its marks
  // The carriage return puts the cursor on cell 0, where x replaces e; the acute must go with it
  // and not settle on the x.
  QTest::newRow("overwritten") << QByteArray("e\xCC\x81\rx") << QStringLiteral("x");
  QTest::newRow("erased to the line's end") << QByteArray("e\xCC\x81\r\x1b[K") << QString();
  // Two characters are erased from cell 0, so both "a" and the marked "e" are blanked and the mark
  // goes too.
  QTest::newRow("erased characters") << QByteArray("ae\xCC\x81\r\x1b[2X") << QString();
  // Deleting "a" moves b from cell 1 to cell 0, and its mark has to move along.
  QTest::newRow("character deleted before it")
      << QByteArray("ab\xCC\x81\r\x1b[P") << QString::fromUtf16(u"b\u0301");
  // The inserted blank pushes b from cell 1 to cell 2, and the mark must follow it there.
  QTest::newRow("character inserted before it")
      << QByteArray("ab\xCC\x81\r\x1b[@") << QString::fromUtf16(u" ab\u0301");
}

void TestUnicodeView::editingKeepsMarksWithTheirCells() {
  QFETCH(QByteArray, line);
  QFETCH(QString, shown);
  TDocumentView Shown(emTerminal, line.toStdString() + "\n");
  TCellRow Row;
  Shown.View.LineCells(0, Row);
  // A mark left behind by an edit could point past the cells that remain.
  for (const TCellMark& Mark : Row.Marks) QVERIFY(Mark.Cell < Row.Cells.size());
  std::u32string Text;
  for (std::size_t Cell = 0; Cell < Row.Cells.size(); ++Cell) {
    Text.push_back(Row.Cells[Cell].Ch);
    // Marks are kept apart from the cells and name their cell by index, so each is put back right
    // after its character.
    for (const TCellMark& Mark : Row.Marks)
      if (Mark.Cell == Cell) Text.push_back(Mark.Ch);
  }
  while (!Text.empty() && Text.back() == U' ') Text.pop_back();
  // Trailing blanks have been removed, so an erased line compares as empty whether its cells are
  // gone or just blank.
  QCOMPARE(QString::fromStdU32String(Text), shown);
}

QTEST_MAIN(TestUnicodeView)
#include "test_unicodeview.moc"
