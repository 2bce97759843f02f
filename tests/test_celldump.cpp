// SPDX-License-Identifier: MIT
// The cell dump: text, trimming, runs, colours, flags and JSON escaping.
#include <QtTest>

#include "celldump.h"

using namespace chromapane;

// Builds rows of cells by hand and checks the JSON that CellRowJson returns for them. The table
// pairs rows with exact expected strings, so spacing, key order and hex case count as well as
// values, and each entry runs with the same palette and default foreground. A separate test sends
// many code points through and parses the result instead. The metatype declaration lets QTest
// carry a TCellRow in a data column.
Q_DECLARE_METATYPE(TCellRow)

namespace {
constexpr TColor kDefaultFg = 0xC0C0C0;
constexpr unsigned kRed = 1;
constexpr unsigned kBlue = 4;

// A palette whose entries are easy to tell apart in a dump: red as #800000,
// its bright form as #ff0000.
TPalette DumpPalette() {
  TPalette Palette;
  Palette.Name = "dump";
  // Red is in the low byte: entry 1, 0x000080, dumps as #800000, and entry 4, 0x800000, as
  // #000080. The bright form of entry n is entry n + 8, so bold red takes entry 9, 0x0000FF, and
  // dumps as #ff0000.
  Palette.Colours = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                     0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return Palette;
}

// Builds rows cell by cell.
class TRowBuilder {
 public:
  TRowBuilder& Text(std::u32string_view Text, TCellPen Pen = {}) {
    for (char32_t Ch : Text) Cell(Ch, Pen);
    return *this;
  }
  TRowBuilder& Cell(char32_t Ch, TCellPen Pen = {}, std::uint8_t Width = 1) {
    TCell Cell;
    Cell.Ch = Ch;
    Cell.Fg = Pen.Fg;
    Cell.Bg = Pen.Bg;
    Cell.Flags = Pen.Flags;
    Cell.Width = Width;
    FRow.Cells.push_back(Cell);
    return *this;
  }
  // A wide character: its first cell and the cell it covers.
  TRowBuilder& Wide(char32_t Ch, TCellPen Pen = {}) {
    // The covered cell has width 0 and holds a space that must not reach the text, yet it still
    // counts in the run's length.
    Cell(Ch, Pen, 2);
    return Cell(U' ', Pen, 0);
  }
  // Lets a chain of calls be passed straight to Row or CellRowJson; the row is copied.
  operator TCellRow() const { return FRow; }

 private:
  TCellRow FRow;
};

// The background stays at the default, which dumps as null.
TCellPen Fg(TColourSpec Colour, TCellFlags Flags = 0) {
  return TCellPen{Colour, kDefaultColour, Flags};
}
TCellPen Bg(TColourSpec Colour) {
  return TCellPen{kDefaultColour, Colour, 0};
}
TCellPen Flags(TCellFlags Flags) {
  return TCellPen{kDefaultColour, kDefaultColour, Flags};
}
}  // namespace

class TestCellDump : public QObject {
  Q_OBJECT

 private slots:
  void dumpsRows_data();
  void dumpsRows();
  void dumpIsValidJson();
};

void TestCellDump::dumpsRows_data() {
  QTest::addColumn<TCellRow>("row");
  QTest::addColumn<QString>("json");

  auto Row = [](const char* Name, TCellRow Cells, const char* Json) {
    QTest::newRow(Name) << Cells << QString::fromUtf8(Json);
  };
  Row("empty row", TRowBuilder(), R"({"text": "", "runs": []})");
  Row("plain text", TRowBuilder().Text(U"ab"),
      R"({"text": "ab", "runs": [[0, 2, "#c0c0c0", null, ""]]})");
  Row("only blanks", TRowBuilder().Text(U"    "), R"({"text": "", "runs": []})");
  Row("trailing blanks trimmed, inner kept", TRowBuilder().Text(U" a  b   "),
      R"({"text": " a  b", "runs": [[0, 5, "#c0c0c0", null, ""]]})");
  // A run is start, length, foreground, background and flag letters: the two blue blanks start at
  // cell 1, hence [1, 2, ...].
  Row("blank on a background kept", TRowBuilder().Text(U"a").Text(U"  ", Bg(IndexedColour(kBlue))),
      R"({"text": "a  ", "runs": [[0, 1, "#c0c0c0", null, ""], [1, 2, "#c0c0c0", "#000080", ""]]})");
  Row("underlined blank kept", TRowBuilder().Text(U"a").Text(U" ", Flags(cfUnderline)).Text(U"  "),
      R"({"text": "a ", "runs": [[0, 1, "#c0c0c0", null, ""], [1, 1, "#c0c0c0", null, "u"]]})");
  // A foreground alone does not show on a blank, so these cells are trimmed like plain ones.
  Row("coloured blank trimmed", TRowBuilder().Text(U"a").Text(U"  ", Fg(IndexedColour(kRed))),
      R"({"text": "a", "runs": [[0, 1, "#c0c0c0", null, ""]]})");
  Row("red first in colours", TRowBuilder().Text(U"x", Fg(RgbColour(0x332211))),
      R"({"text": "x", "runs": [[0, 1, "#112233", null, ""]]})");
  // Runs are compared after the palette lookup: index 1 and the direct 0x000080 are the same
  // colour.
  Row("equal resolved colours merge",
      TRowBuilder().Text(U"a", Fg(IndexedColour(kRed))).Text(U"b", Fg(RgbColour(0x000080))),
      R"({"text": "ab", "runs": [[0, 2, "#800000", null, ""]]})");
  // The first two cells share a run, as both foregrounds resolve to #c0c0c0. An explicit black
  // background is "#000000", not null.
  Row("default and explicit white differ",
      TRowBuilder().Text(U"a").Text(U"b", Fg(RgbColour(0xC0C0C0))).Text(U"c", Bg(RgbColour(0))),
      R"({"text": "abc", "runs": [[0, 2, "#c0c0c0", null, ""], [2, 1, "#c0c0c0", "#000000", ""]]})");
  Row("bold brightens the first eight", TRowBuilder().Text(U"a", Fg(IndexedColour(kRed), cfBold)),
      R"({"text": "a", "runs": [[0, 1, "#ff0000", null, "b"]]})");
  Row("flag letters in order",
      TRowBuilder().Text(U"a",
                         Flags(cfStrike | cfReverse | cfUnderline | cfItalic | cfDim | cfBold)),
      R"({"text": "a", "runs": [[0, 1, "#c0c0c0", null, "bdiurs"]]})");
  Row("flags split runs", TRowBuilder().Text(U"a", Flags(cfItalic)).Text(U"b", Flags(cfStrike)),
      R"({"text": "ab", "runs": [[0, 1, "#c0c0c0", null, "i"], [1, 1, "#c0c0c0", null, "s"]]})");
  // Flags without a letter do not split a run either: two cells of ^G and one of h make a single
  // run of 3.
  Row("control and invisible have no letter",
      TRowBuilder().Text(U"^G", Flags(cfControl)).Text(U"h", Flags(cfInvisible)),
      R"({"text": "^Gh", "runs": [[0, 3, "#c0c0c0", null, ""]]})");
  Row("wide character counts two cells", TRowBuilder().Text(U"a").Wide(U'漢').Text(U"b"),
      R"({"text": "a漢b", "runs": [[0, 4, "#c0c0c0", null, ""]]})");
  // Trimming drops the two plain blanks but must stop before the covered cell, or the length would
  // be 1.
  Row("wide character at the end", TRowBuilder().Wide(U'漢', Fg(IndexedColour(kRed))).Text(U"  "),
      R"({"text": "漢", "runs": [[0, 2, "#800000", null, ""]]})");
  Row("quotes and backslashes", TRowBuilder().Text(U"\"a\\b\""),
      R"({"text": "\"a\\b\"", "runs": [[0, 5, "#c0c0c0", null, ""]]})");
  Row("controls escaped", TRowBuilder().Text(U"\x01\x1B\n\x7F\x85"),
      R"({"text": "\u0001\u001b\u000a\u007f\u0085", "runs": [[0, 5, "#c0c0c0", null, ""]]})");
  Row("non-ASCII as UTF-8", TRowBuilder().Text(U"é€Ж😀"),
      R"({"text": "é€Ж😀", "runs": [[0, 4, "#c0c0c0", null, ""]]})");
  // Set as numbers, since a character literal cannot hold a surrogate or a value above 0x10FFFF.
  Row("no code point becomes U+FFFD", TRowBuilder().Cell(0xD800).Cell(0x110000),
      R"({"text": "��", "runs": [[0, 2, "#c0c0c0", null, ""]]})");
}

void TestCellDump::dumpsRows() {
  QFETCH(TCellRow, row);
  QFETCH(QString, json);
  QCOMPARE(QString::fromStdString(CellRowJson(row, DumpPalette(), kDefaultFg)), json);
}

// Whatever the characters, the dump parses as JSON and gives the text back.
void TestCellDump::dumpIsValidJson() {
  TRowBuilder Builder;
  QString Expected;
  // Steps of 7 take in NUL, other controls and UTF-8 of one to three bytes. The last value is
  // 0x2FFD, not a blank, so trimming removes nothing that Expected holds.
  for (char32_t Ch = 0; Ch < 0x3000; Ch += 7) {
    Builder.Cell(Ch);
    if (Ch >= 0xD800 && Ch <= 0xDFFF)
      Expected += QChar(0xFFFD);
    else
      Expected += QString::fromUcs4(&Ch, 1);
  }
  const std::string Json = CellRowJson(Builder, DumpPalette(), kDefaultFg);
  QJsonParseError Error;
  const QJsonDocument Document = QJsonDocument::fromJson(QByteArray::fromStdString(Json), &Error);
  QCOMPARE(Error.error, QJsonParseError::NoError);
  QCOMPARE(Document.object().value("text").toString(), Expected);
}

QTEST_APPLESS_MAIN(TestCellDump)

#include "test_celldump.moc"
