// SPDX-License-Identifier: MIT
// Unicode building blocks: UTF-8 decoding, cell widths, search folding and
// search, encoding detection and UTF-16 conversion.
#include <QtTest>
#include <random>

#include "cp1251.h"
#include "fold.h"
#include "unicode.h"

using namespace chromapane;

namespace {
// Runs the decoding, width, folding, searching, detection and UTF-16 functions on tables of small
// inputs and on generated ones. A slot ending in _data fills named rows, and QtTest then runs its
// partner once per row, where QFETCH reads the columns by name and type. The helpers above the
// class turn text into forms that are easy to compare: decoded items, folded needles and a slow
// reference search. They call DecodeUtf8 and FoldForSearch themselves, so a fault in either can
// also show up as a failing search test.
constexpr std::size_t npos = std::string_view::npos;

// Bytes of a literal, embedded NULs included.
template <std::size_t N>
QByteArray Bytes(const char (&Literal)[N]) {
  // N counts the terminating NUL that the compiler adds: Bytes("A\0") has N = 3 and yields two
  // bytes.
  return QByteArray(Literal, int(N - 1));
}

// Decodes all of Text as "code/length" items, each from a buffer of exactly the
// bytes left, so that a read past the end shows under the sanitizers.
QStringList DecodeAll(const QByteArray& Text) {
  QStringList Items;
  for (qsizetype Pos = 0; Pos < Text.size();) {
    const std::vector<unsigned char> Rest(Text.begin() + Pos, Text.end());
    const TDecodedChar Decoded = DecodeUtf8(Rest.data(), Rest.size());
    // The code point is in upper-case hex and the length in decimal, so E4 B8 AD becomes "4E2D/3".
    Items << QString::number(uint(Decoded.Ch), 16).toUpper() + "/" +
                 QString::number(Decoded.Length);
    // A length of zero would keep Pos where it is and loop forever. The item is added first, so
    // the failed comparison shows the "/0".
    if (Decoded.Length == 0) break;
    Pos += Decoded.Length;
  }
  return Items;
}

// FindFoldedUtf8 takes its needle already folded. Going through UCS-4 makes a surrogate pair one
// element, as it is one character when the haystack is decoded.
std::u32string FoldedNeedle(const QString& Needle) {
  std::u32string Folded;
  for (const char32_t Ch : Needle.toUcs4()) Folded.push_back(FoldForSearch(Ch));
  return Folded;
}

// The search done the slow way: decode and fold the whole haystack, then compare
// at every character.
std::size_t ReferenceFind(std::string_view Haystack, std::u32string_view Needle,
                          std::size_t& MatchBytes) {
  std::vector<char32_t> Chars;
  // Grows in step with Chars: Offsets[I] is the byte where Chars[I] begins.
  std::vector<std::size_t> Offsets;
  const auto* Data = reinterpret_cast<const unsigned char*>(Haystack.data());
  for (std::size_t Pos = 0; Pos < Haystack.size();) {
    const TDecodedChar Decoded = DecodeUtf8(Data + Pos, Haystack.size() - Pos);
    Chars.push_back(FoldForSearch(Decoded.Ch));
    Offsets.push_back(Pos);
    // The loop ends because DecodeUtf8 is expected to consume at least one byte while bytes
    // remain, even for invalid input.
    Pos += Decoded.Length;
  }
  // One extra entry for the end of the text, so that a match on the last character has an end
  // offset. For "ab" the offsets are 0, 1, 2, and a match of "b" is 2 - 1 = 1 byte long.
  Offsets.push_back(Haystack.size());
  // The sizes are unsigned, so the test adds to Start; subtracting a needle longer than the text
  // would wrap around. An empty needle matches at once, at 0 with no bytes.
  for (std::size_t Start = 0; Start + Needle.size() <= Chars.size(); ++Start)
    if (std::equal(Needle.begin(), Needle.end(), Chars.begin() + std::ptrdiff_t(Start))) {
      // The length is measured in the haystack, since folding can join characters of different
      // sizes: the needle "k" covers three bytes when it meets the Kelvin sign.
      MatchBytes = Offsets[Start + Needle.size()] - Offsets[Start];
      return Offsets[Start];
    }
  // A miss reports zero bytes, which the callers compare along with the position.
  MatchBytes = 0;
  return npos;
}
}  // namespace

class TestUnicode : public QObject {
  Q_OBJECT

 private slots:
  void decodesUtf8_data();
  void decodesUtf8();
  // Slots with no _data partner run once and loop over their inputs themselves. QFAIL returns from
  // the slot, so the first bad input ends the run.
  void encodesEveryCodePointBack();
  void countsCells_data();
  void countsCells();
  void foldsForSearch_data();
  void foldsForSearch();
  void foldsAsTheCodePageSearchDoes();
  void findsFoldedText_data();
  void findsFoldedText();
  void findAgreesWithPlainSearch();
  void detectsEncoding_data();
  void detectsEncoding();
  void detectsEncodingAtEveryBlockOffset_data();
  void detectsEncodingAtEveryBlockOffset();
  void convertsUtf16_data();
  void convertsUtf16();
};

void TestUnicode::decodesUtf8_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QStringList>("chars");  // code point in hex / length
  // The streamed values must come in the order and with the types of the addColumn calls.
  auto Row = [](const char* Name, const QByteArray& Text, const QStringList& Chars) {
    QTest::newRow(Name) << Text << Chars;
  };
  // The item for a replacement that consumed a single byte.
  const QString Bad = "FFFD/1";
  // NUL is an ordinary character of length one and does not end the text.
  Row("ascii and NUL", Bytes("A\0"), {"41/1", "0/1"});
  // After e acute come the lowest and highest code points that take two bytes, 80 and 7FF.
  Row("two bytes", Bytes("\xC3\xA9\xC2\x80\xDF\xBF"), {"E9/2", "80/2", "7FF/2"});
  // 800 is the lowest code point of three bytes, D7FF and E000 stand on either side of the
  // surrogates, and FFFF is the highest.
  Row("three bytes", Bytes("\xE4\xB8\xAD\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"),
      {"4E2D/3", "800/3", "D7FF/3", "E000/3", "FFFF/3"});
  Row("four bytes", Bytes("\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
      {"1F600/4", "10000/4", "10FFFF/4"});
  // C0 and C1 can begin no valid sequence, so no byte here joins another and each gets its own
  // replacement.
  Row("overlong two", Bytes("\xC0\x80\xC1\xBF"), {Bad, Bad, Bad, Bad});
  // After E0 the second byte must be A0 to BF. 80 is refused there, so the lead is replaced alone
  // and both continuations are then stray. The surrogate row (ED takes 80 to 9F) and the F0 and F4
  // rows work the same way.
  Row("overlong three", Bytes("\xE0\x80\x80"), {Bad, Bad, Bad});
  Row("overlong four", Bytes("\xF0\x8F\xBF\xBF"), {Bad, Bad, Bad, Bad});
  Row("surrogate", Bytes("\xED\xA0\x80"), {Bad, Bad, Bad});
  Row("above U+10FFFF", Bytes("\xF4\x90\x80\x80"), {Bad, Bad, Bad, Bad});
  Row("never a lead", Bytes("\xF5\xFE\xFF"), {Bad, Bad, Bad});
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xBF escape.
  Row("lone continuations",
      Bytes("\x80\xBF"
            "a"),
      {Bad, Bad, "61/1"});
  Row("cut two at end", Bytes("a\xD0"), {"61/1", Bad});
  // A lead and the continuations that could still complete it are one maximal
  // subpart: one replacement for all of them.
  Row("cut three at end", Bytes("\xE4\xB8"), {"FFFD/2"});
  Row("cut four at end", Bytes("\xF0\x9F\x98"), {"FFFD/3"});
  Row("cut three before ascii",
      Bytes("a\xEF\xBC"
            "b"),
      {"61/1", "FFFD/2", "62/1"});
  Row("broken by ascii",
      Bytes("\xE4\xB8"
            "a\xF0\x9F\x98 "),
      {"FFFD/2", "61/1", "FFFD/3", "20/1"});
  // D0 cannot continue E4, so E4 is replaced alone and decoding resumes at D0, which must not be
  // swallowed: D0 9F is 41F.
  Row("broken by a lead", Bytes("\xE4\xD0\x9F"), {Bad, "41F/2"});
  Row("cut four broken by a lead", Bytes("\xF0\x9F\xC3\xA9"), {"FFFD/2", "E9/2"});
  Row("cut last-plane character",
      Bytes("\xF4\x8F\xBF"
            "A"),
      {"FFFD/3", "41/1"});
  // Both items have the same code point, but the second is a real U+FFFD written in three bytes.
  // The length is what tells them apart.
  Row("cut replacement character", Bytes("\xEF\xBF\xEF\xBF\xBD"), {"FFFD/2", "FFFD/3"});
  Row("character then a lone continuation", Bytes("\xE1\x80\x80\x80"), {"1000/3", Bad});
  // F1 80 80 is cut by E1 (three bytes), E1 80 by C2 (two), and C2 by 62 (one). The later 80, 80
  // and BF are stray continuations with one replacement apiece.
  Row("the standard's example of maximal subparts",
      Bytes("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
      {"61/1", "FFFD/3", "FFFD/2", Bad, "62/1", Bad, "63/1", Bad, Bad, "64/1"});
}

void TestUnicode::decodesUtf8() {
  QFETCH(QByteArray, text);
  QFETCH(QStringList, chars);
  QCOMPARE(DecodeAll(text), chars);
}

void TestUnicode::encodesEveryCodePointBack() {
  // Goes one past the last code point, so that a value with no encoding is tried as well.
  for (char32_t Ch = 0; Ch <= kMaxCodePoint + 1; ++Ch) {
    std::string Encoded;
    AppendUtf8(Encoded, Ch);
    // Surrogates and values past the end have no UTF-8 form; AppendUtf8 must write U+FFFD for
    // them, and that is what has to come back.
    const bool Valid = Ch <= kMaxCodePoint && (Ch < 0xD800 || Ch > 0xDFFF);
    const TDecodedChar Decoded =
        DecodeUtf8(reinterpret_cast<const unsigned char*>(Encoded.data()), Encoded.size());
    // Comparing Length with the whole size also proves that exactly one sequence was appended.
    if (Decoded.Ch != (Valid ? Ch : kReplacementChar) || Decoded.Length != Encoded.size())
      QFAIL(qPrintable(QString("U+%1 does not come back").arg(uint(Ch), 0, 16)));
  }
}

void TestUnicode::countsCells_data() {
  QTest::addColumn<uint>("ch");
  QTest::addColumn<int>("cells");
  auto Row = [](const char* Name, char32_t Ch, int Cells) {
    // The column is declared as uint, so the char32_t is converted to match the type that QFETCH
    // asks for.
    QTest::newRow(Name) << uint(Ch) << Cells;
  };
  Row("latin a", U'a', 1);
  Row("e acute", 0xE9, 1);
  Row("cyrillic zhe", 0x416, 1);
  Row("combining acute", 0x301, 0);
  Row("enclosing circle", 0x20DD, 0);
  // A mark that takes up space of its own keeps a cell, unlike the combining acute above.
  Row("spacing mark stays one", 0x903, 1);
  Row("cjk", 0x4E2D, 2);
  Row("cjk extension b", 0x20000, 2);
  // U+3099 sits among the wide kana, so the zero width of a mark must win over the width of its
  // block.
  Row("combining kana mark in a wide block", 0x3099, 0);
  Row("emoji", 0x1F600, 2);
  // Of the pictographs, those shown as emoji by default take two cells and those shown as text
  // take one, as the next row does.
  Row("watch, emoji by default", 0x231A, 2);
  Row("heart, text by default", 0x2764, 1);
  // Width is counted per code point, so the two indicators of a flag add up to four cells.
  Row("regional indicator", 0x1F1E6, 2);
  Row("variation selector 16", 0xFE0F, 0);
  Row("variation selector 17", 0xE0100, 0);
  Row("zero width space", 0x200B, 0);
  Row("word joiner", 0x2060, 0);
  Row("line separator", 0x2028, 1);
  Row("byte order mark", 0xFEFF, 0);
  // An initial jamo of two cells followed by a medial one of none fills two cells, the same as a
  // ready-made syllable such as U+AC00.
  Row("hangul medial jamo", 0x1160, 0);
  Row("hangul initial jamo", 0x1100, 2);
  Row("hangul syllable", 0xAC00, 2);
  Row("fullwidth A", 0xFF21, 2);
  Row("halfwidth katakana", 0xFF76, 1);
  Row("box drawing", 0x2500, 1);
  Row("last code point", kMaxCodePoint, 1);
  // A value outside Unicode must still give a usable width.
  Row("beyond the last", kMaxCodePoint + 1, 1);
}

void TestUnicode::countsCells() {
  QFETCH(uint, ch);
  QFETCH(int, cells);
  QCOMPARE(CharCells(ch), cells);
}

void TestUnicode::foldsForSearch_data() {
  QTest::addColumn<uint>("left");
  QTest::addColumn<uint>("right");
  QTest::addColumn<bool>("same");
  auto Row = [](const char* Name, char32_t Left, char32_t Right, bool Same) {
    QTest::newRow(Name) << uint(Left) << uint(Right) << Same;
  };
  Row("latin case", U'A', U'a', true);
  // The two differ in script and case at once, so both foldings have to apply.
  Row("cyrillic A as latin a", 0x410, U'a', true);
  Row("cyrillic a as latin A", 0x430, U'A', true);
  Row("cyrillic er as latin p", 0x440, U'P', true);
  Row("cyrillic case", 0x416, 0x436, true);
  Row("io case", 0x401, 0x451, true);
  // The rows that expect false mark the limits of folding: io stays apart from ie, and letters
  // that are merely similar stay apart too.
  Row("io is not ie", 0x451, 0x435, false);
  Row("cyrillic u is not latin y", 0x443, U'y', false);
  Row("cyrillic de is not latin d", 0x434, U'd', false);
  Row("greek sigma", 0x3A3, 0x3C3, true);
  Row("greek final sigma", 0x3C2, 0x3C3, true);
  // Look-alikes are joined between Cyrillic and Latin, but Greek letters fold by case within their
  // own script.
  Row("greek omicron is not latin o", 0x3BF, U'o', false);
  Row("kelvin sign", 0x212A, U'k', true);
  Row("capital sharp s", 0x1E9E, 0xDF, true);
  Row("sharp s is not s", 0xDF, U's', false);
  // These code points need more than 16 bits, so folding must not narrow its argument.
  Row("deseret", 0x10400, 0x10428, true);
}

void TestUnicode::foldsForSearch() {
  QFETCH(uint, left);
  QFETCH(uint, right);
  QFETCH(bool, same);
  // The folds are compared with each other, so a row does not fix which character stands for the
  // group.
  QCOMPARE(FoldForSearch(left) == FoldForSearch(right), same);
  QCOMPARE(FoldForSearch(0xDF), char32_t(0xDF));  // simple folding keeps sharp s one character
}

void TestUnicode::foldsAsTheCodePageSearchDoes() {
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char16_t Ch = Cp1251ToUnicode((unsigned char)Byte);
    const char16_t FoldedCh = Cp1251ToUnicode(FoldTable[std::size_t(Byte)]);
    if (Ch == 0) continue;  // the unassigned byte
    // Whatever pair FoldTable joins, FoldForSearch must join too. The reverse is not checked, so
    // FoldForSearch may join more than the table does.
    QVERIFY2(FoldForSearch(Ch) == FoldForSearch(FoldedCh), qPrintable(QString::number(Byte, 16)));
  }
  // Folding twice changes nothing, and ASCII folds to ASCII.
  for (char32_t Ch = 0; Ch <= kMaxCodePoint; ++Ch) {
    const char32_t Folded = FoldForSearch(Ch);
    // A needle is folded before the search, so folding a folded character again must give the same
    // one. As Cyrillic A has to equal "a", the ASCII rule also means that it folds to an ASCII
    // character.
    if (FoldForSearch(Folded) != Folded || (Ch < 0x80 && Folded >= 0x80))
      QFAIL(qPrintable(QString("U+%1").arg(uint(Ch), 0, 16)));
  }
}

void TestUnicode::findsFoldedText_data() {
  QTest::addColumn<QByteArray>("haystack");
  QTest::addColumn<QString>("needle");
  // A byte offset into the haystack, or -1 for no match; "bytes" is the length of the match there,
  // not that of the needle.
  QTest::addColumn<int>("pos");
  QTest::addColumn<int>("bytes");
  auto Row = [](const char* Name, const QByteArray& Haystack, const QString& Needle, int Pos,
                int MatchBytes) { QTest::newRow(Name) << Haystack << Needle << Pos << MatchBytes; };
  const QString Bad(QChar(0xFFFD));
  Row("mixed case", "Hello World", "wORLD", 6, 5);
  // Six letters of two bytes and a blank come first, 6 * 2 + 1 = 13; the three letters matched
  // take 6 bytes.
  Row("cyrillic case", "Привет мир", "МИР", 13, 6);
  Row("latin needle, cyrillic text", "СОК", "cok", 0, 6);
  Row("cyrillic needle, latin text", "xx TOP", "тор", 3, 3);
  Row("look-alikes across scripts in one word", "мAma", "MАМA", 0, 5);
  Row("io is not ie", "все", "всё", -1, 0);
  Row("greek", "ΟΔΟΣ", "οδος", 0, 8);
  Row("kelvin sign", "\xE2\x84\xAA", "k", 0, 3);
  // The match is 3 + 3 + 1 = 7 bytes, after the one byte of "x".
  Row("wide characters", "x中文y", "中文Y", 1, 7);
  Row("four-byte character", "a😀b", "😀B", 1, 5);
  // An invalid byte counts as a character, so the letters around it are not neighbours.
  Row("split by an invalid byte",
      "ab\xFF"
      "cd",
      "abcd", -1, 0);
  Row("split by a cut sequence",
      "ab\xE4\xB8"
      "cd",
      "abcd", -1, 0);
  Row("replacement meets an invalid byte", "ab\xFF", "b" + Bad, 1, 2);
  // C3 A9 is a whole character and its second byte must not pass for a replacement; the lone 80 at
  // offset 2 is the match.
  Row("replacement not inside a character", "\xC3\xA9\x80x", Bad + "x", 2, 2);
  // E4 B8 is one replacement of two bytes, so the match is 1 + 2 = 3 bytes. The next two rows show
  // that a second U+FFFD in the needle needs another bad byte.
  Row("cut sequence at the end", "ab\xE4\xB8", "b" + Bad, 1, 3);
  Row("cut sequence is one replacement", "ab\xE4\xB8", "b" + Bad + Bad, -1, 0);
  Row("cut sequence then a bad byte", "ab\xE4\xB8\xFF", "b" + Bad + Bad, 1, 4);
  // The match begins at F0 and covers 3 + 1 bytes; it must not begin at 98 in the middle of the
  // cut sequence.
  Row("replacement not inside a cut sequence", "\xF0\x9F\x98x", Bad + "x", 0, 4);
  Row("at the very end", "abc", "C", 2, 1);
  Row("longer than the text", "ab", "abc", -1, 0);
  Row("absent", "the quick brown fox", "cat", -1, 0);
  Row("empty needle", "abc", "", 0, 0);
  Row("empty text", "", "a", -1, 0);
  // Forty bytes are two blocks of sixteen and eight more. The filler is also the first letter of
  // "needle", so every byte of it looks like a possible start.
  const QByteArray Filler(40, 'n');
  Row("after whole blocks", Filler + "Needle", "needle", 40, 6);
  // The match starts on byte 15 and ends on byte 16, on both sides of a sixteen-byte edge.
  Row("across a block edge", QByteArray(15, 'x') + "NE", "ne", 15, 2);
  Row("cyrillic after whole blocks", Filler + "Щит", "щит", 40, 6);
  Row("look-alike after whole blocks", Filler + "Тор", "top", 40, 6);
}

void TestUnicode::findsFoldedText() {
  QFETCH(QByteArray, haystack);
  QFETCH(QString, needle);
  QFETCH(int, pos);
  QFETCH(int, bytes);
  // Starts at a value that no row expects, so a miss passes only if the search itself writes zero.
  std::size_t MatchBytes = 99;
  const std::size_t Found =
      FindFoldedUtf8(std::string_view(haystack.data(), std::size_t(haystack.size())),
                     FoldedNeedle(needle), MatchBytes);
  QCOMPARE(Found, pos < 0 ? npos : std::size_t(pos));
  QCOMPARE(MatchBytes, std::size_t(bytes));
}

void TestUnicode::findAgreesWithPlainSearch() {
  // Texts built from pieces that stress the scan: letters and their look-alikes,
  // cut and lone bytes, at lengths that cross the scan's blocks.
  const std::vector<std::string> Pieces = {"a",    "A",    "n",    "e",        "k",
                                           "x",    " ",    "а",    "е",        "к",
                                           "Х",    "ё",    "中",   "😀",        "\xE2\x84\xAA",
                                           "\xFF", "\x80", "\xD0", "\xE4\xB8", "\xF0\x9F\x98"};
  // The seed is fixed and the standard defines this generator's sequence, so a round number in a
  // failure message leads back to the same texts.
  std::mt19937 Random(20240607);
  for (int Round = 0; Round < 4000; ++Round) {
    std::string Haystack;
    const int Count = int(Random() % 48);
    // Joined pieces can form characters that no single piece holds: D0 followed by 80 is U+0400. A
    // count of zero gives an empty haystack.
    for (int Piece = 0; Piece < Count; ++Piece) Haystack += Pieces[Random() % Pieces.size()];
    std::string NeedleText;
    const int NeedleCount = 1 + int(Random() % 3);
    for (int Piece = 0; Piece < NeedleCount; ++Piece)
      NeedleText += Pieces[Random() % Pieces.size()];
    std::u32string Needle;
    const auto* Data = reinterpret_cast<const unsigned char*>(NeedleText.data());
    // The needle is decoded from its raw bytes, so broken sequences become U+FFFD by the same
    // rules as in the haystack.
    for (std::size_t Pos = 0; Pos < NeedleText.size();) {
      const TDecodedChar Decoded = DecodeUtf8(Data + Pos, NeedleText.size() - Pos);
      Needle.push_back(FoldForSearch(Decoded.Ch));
      Pos += Decoded.Length;
    }
    std::size_t Bytes = 0;
    std::size_t ExpectedBytes = 0;
    const std::size_t Found = FindFoldedUtf8(Haystack, Needle, Bytes);
    const std::size_t Expected = ReferenceFind(Haystack, Needle, ExpectedBytes);
    if (Found != Expected || Bytes != ExpectedBytes)
      QFAIL(qPrintable(QString("round %1: found %2, expected %3")
                           .arg(Round)
                           .arg(qint64(Found))
                           .arg(qint64(Expected))));
  }
}

void TestUnicode::detectsEncoding_data() {
  QTest::addColumn<QByteArray>("head");
  QTest::addColumn<int>("encoding");
  QTest::addColumn<int>("bomLength");
  auto Row = [](const char* Name, const QByteArray& Head, TDetectedEncoding Encoding, int Bom = 0) {
    QTest::newRow(Name) << Head << int(Encoding) << Bom;
  };
  const QByteArray Ascii(40, 'a');
  Row("utf-8 mark", Bytes("\xEF\xBB\xBFplain"), deUtf8, 3);
  Row("utf-16 le mark", Bytes("\xFF\xFEh\0i\0"), deUtf16Le, 2);
  Row("utf-16 be mark", Bytes("\xFE\xFF\0h\0i"), deUtf16Be, 2);
  // CF F0 is no sign of UTF-16, but the mark decides before the content is looked at.
  Row("mark beats content", Bytes("\xFF\xFE\xCF\xF0"), deUtf16Le, 2);
  Row("empty", "", deCp1251);
  // Pure ASCII reads the same either way and falls to the code page, as does empty input.
  Row("plain ascii", Ascii, deCp1251);
  Row("utf-8 cyrillic", "Привет, мир", deUtf8);
  Row("code page cyrillic", Bytes("\xCF\xF0\xE8\xE2\xE5\xF2"), deCp1251);
  // These bytes are also legal in the code page; well-formed multi-byte UTF-8 wins.
  Row("code page bytes that are valid utf-8", Bytes("\xD0\x9F"), deUtf8);
  Row("utf-8 after whole ascii blocks", Ascii + "ё", deUtf8);
  Row("code page after whole ascii blocks", Ascii + "\xB8", deCp1251);
  // One invalid byte outweighs all the valid characters before it.
  Row("utf-8 then an invalid byte", Ascii + "ё" + Ascii + "\xB8", deCp1251);
  Row("overlong", Bytes("\xC0\xAF"), deCp1251);
  Row("surrogate", Bytes("\xED\xA0\x80"), deCp1251);
  // The input may be just the start of a file, so a character cut by its end does not count
  // against UTF-8; the two letters before it are the evidence.
  Row("cut sequence at the end", QByteArray("ёж") + Bytes("\xE4\xB8"), deUtf8);
  Row("cut sequence alone is no evidence", Ascii + Bytes("\xD0"), deCp1251);
  // E0 can never be followed by 80, so no further bytes could complete this one and it counts as
  // invalid.
  Row("cut but already invalid", QByteArray("ёж") + Bytes("\xE0\x80"), deCp1251);
  Row("cut four at the end", QByteArray("ёж") + Bytes("\xF0\x9F\x98"), deUtf8);
  Row("cut before the end",
      QByteArray("ёж") + Bytes("\xE4\xB8"
                               "a"),
      deCp1251);
}

void TestUnicode::detectsEncoding() {
  QFETCH(QByteArray, head);
  QFETCH(int, encoding);
  QFETCH(int, bomLength);
  const TDetection Detection =
      DetectEncoding(std::string_view(head.data(), std::size_t(head.size())));
  QCOMPARE(int(Detection.Encoding), encoding);
  QCOMPARE(Detection.BomLength, std::size_t(bomLength));
}

void TestUnicode::detectsEncodingAtEveryBlockOffset_data() {
  QTest::addColumn<QByteArray>("piece");
  QTest::addColumn<bool>("atTheEnd");
  QTest::addColumn<int>("encoding");
  auto Row = [](const char* Name, const QByteArray& Piece, bool AtTheEnd,
                TDetectedEncoding Encoding) {
    QTest::newRow(Name) << Piece << AtTheEnd << int(Encoding);
  };
  Row("two-byte characters", "жж", false, deUtf8);
  Row("a three-byte character among two-byte ones", "ж中ж", false, deUtf8);
  Row("a four-byte character", "ж😀", false, deUtf8);
  Row("a lead before ascii",
      Bytes("\xD0"
            "a"),
      false, deCp1251);
  Row("a lone continuation", Bytes("\x96"), false, deCp1251);
  // The last two bytes form a valid character, so a check that merely looks for a lead before each
  // continuation would miss the stray first D0.
  Row("two leads", Bytes("\xD0\xD0\x96"), false, deCp1251);
  Row("code page letters", Bytes("\xCF\xF0\xE8"), false, deCp1251);
  Row("overlong", Bytes("\xC1\xBF"), false, deCp1251);
  Row("surrogate", Bytes("\xED\xA0\x80"), false, deCp1251);
  // E6 would need two continuations, but the text that follows starts with the lead of a two-byte
  // letter.
  Row("a code page letter before two-byte characters", Bytes("\xE6"), false, deCp1251);
  Row("cut two-byte character at the end", Bytes("\xD0"), true, deUtf8);
  Row("cut three-byte character at the end", Bytes("\xE4\xB8"), true, deUtf8);
}

// The detection skips whole blocks of ASCII and two-byte characters: what
// it finds must not depend on where a character falls in a block, or on a
// character straddling two.
void TestUnicode::detectsEncodingAtEveryBlockOffset() {
  QFETCH(QByteArray, piece);
  QFETCH(bool, atTheEnd);
  QFETCH(int, encoding);
  constexpr int kOffsets = 34;  // past two blocks of sixteen bytes
  // 26 bytes three times over, so whole blocks still follow the piece wherever it falls.
  const QByteArray Cyrillic = QByteArray("жизнь и слово, ").repeated(3);
  // The leads are 2 and 5 bytes long, so pieces start at bytes 2 to 35 and 5 to 38. They also
  // supply the valid character that the rows with a cut end need as evidence.
  for (const QByteArray& Lead : {QByteArray("ё"), QByteArray("ёaж")}) {
    for (int Offset = 0; Offset < kOffsets; ++Offset) {
      const QByteArray Head =
          Lead + QByteArray(Offset, 'a') + piece + (atTheEnd ? QByteArray() : Cyrillic);
      const TDetection Detection =
          DetectEncoding(std::string_view(Head.data(), std::size_t(Head.size())));
      // Percent encoding keeps the invalid bytes readable in the message.
      if (int(Detection.Encoding) != encoding)
        QFAIL(qPrintable(
            QString("offset %1: %2").arg(Offset).arg(QString(Head.toPercentEncoding()))));
    }
  }
}

void TestUnicode::convertsUtf16_data() {
  QTest::addColumn<QByteArray>("utf16");
  QTest::addColumn<bool>("bigEndian");
  QTest::addColumn<QByteArray>("utf8");
  auto Row = [](const char* Name, const QByteArray& Utf16, bool BigEndian, const QByteArray& Utf8) {
    QTest::newRow(Name) << Utf16 << BigEndian << Utf8;
  };
  const QByteArray Bad = "\xEF\xBF\xBD";
  Row("empty", "", false, "");
  Row("ascii le", Bytes("h\0i\0"), false, "hi");
  Row("ascii be", Bytes("\0h\0i"), true, "hi");
  Row("cyrillic le", Bytes("\x1F\x04"), false, "П");
  Row("cjk be", Bytes("\x4E\x2D"), true, "中");
  // D83D and DE00 combine as 10000 + (3D << 10) + 200 = 1F600, in hex.
  Row("pair le", Bytes("\x3D\xD8\x00\xDE"), false, "😀");
  Row("pair be", Bytes("\xD8\x3D\xDE\x00"), true, "😀");
  // Only the unpaired unit is replaced; the "h" after it must not be swallowed as its other half.
  Row("unpaired high before ascii", Bytes("\x3D\xD8h\0"), false, Bad + "h");
  Row("unpaired high at the end", Bytes("\xD8\x3D"), true, Bad);
  Row("lone low", Bytes("\xDE\x00\0h"), true, Bad + "h");
  Row("pair in the wrong order", Bytes("\x00\xDE\x3D\xD8"), false, Bad + Bad);
  // A last byte with no partner becomes one replacement and is not dropped.
  Row("odd last byte", Bytes("h\0i"), false, "h" + Bad);
  Row("NUL kept", Bytes("\0\0h\0"), false, Bytes("\0h"));
}

void TestUnicode::convertsUtf16() {
  QFETCH(QByteArray, utf16);
  QFETCH(bool, bigEndian);
  QFETCH(QByteArray, utf8);
  const std::string Result =
      Utf16ToUtf8(std::string_view(utf16.data(), std::size_t(utf16.size())), bigEndian);
  // Built with an explicit size, so a NUL in the result does not cut the comparison short.
  QCOMPARE(QByteArray(Result.data(), qsizetype(Result.size())), utf8);
}

QTEST_MAIN(TestUnicode)
#include "test_unicode.moc"
