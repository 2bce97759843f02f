// SPDX-License-Identifier: MIT
// The search: the code-page folding, which lines a search tests, what counts
// as a match, and where the highlight of a hit lands on the control.
#include <QPainter>
#include <QtTest>
#include <climits>
#include <memory>

#include "rawsearch.h"
#include "testsupport.h"

namespace {
// FoldChar of every byte value, row by row from 0x00 to 0xF0: small letters to
// capitals, and the Latin capitals A B C E H K M O P T X to the Cyrillic ones of
// the same shape; everything else stays.
// clang-format off
constexpr unsigned char kExpectedFold[256] = {
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
  0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
  0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
  0x40, 0xC0, 0xC2, 0xD1, 0x44, 0xC5, 0x46, 0x47, 0xCD, 0x49, 0x4A, 0xCA, 0x4C, 0xCC, 0x4E, 0xCE,
  0xD0, 0x51, 0x52, 0x53, 0xD2, 0x55, 0x56, 0x57, 0xD5, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
  0x60, 0xC0, 0xC2, 0xD1, 0x44, 0xC5, 0x46, 0x47, 0xCD, 0x49, 0x4A, 0xCA, 0x4C, 0xCC, 0x4E, 0xCE,
  0xD0, 0x51, 0x52, 0x53, 0xD2, 0x55, 0x56, 0x57, 0xD5, 0x59, 0x5A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
  0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
  0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
  0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
  0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xA8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
  0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
  0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
  0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
  0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
};
// clang-format on

std::string Bytes(const QByteArray& Array) {
  return Array.toStdString();
}

// A document of Count filler lines with the line Hit at each index of Hits.
std::unique_ptr<TStringList> Document(int Count, const QList<int>& Hits,
                                      const std::string& Hit = "a target here") {
  auto Lines = std::make_unique<TStringList>();
  for (int Index = 0; Index < Count; ++Index)
    Lines->Add(Hits.contains(Index) ? Hit : "filler " + std::to_string(Index));
  return Lines;
}

// A shown view with a client area of 40 columns and 10 rows.
struct TSearchView {
  explicit TSearchView(std::unique_ptr<TStringList> Lines, TBorderStyle Border = bsNone) {
    View.SetBorderStyle(Border);
    View.ShowWithClientSize(40 * View.FCharWidth, 10 * View.FLineHeight);
    SetDocument(std::move(Lines));
  }
  void SetDocument(std::unique_ptr<TStringList> Lines) {
    View.SetLines(Lines.get());
    View.SetMaxLineLength(200);  // lays out the new line count too
  }
  TChromapaneProbe View;
};

// The text output of the highlight: the last one a search made.
// The bytes of Line from First to First + Count - 1 that are drawn: those
// outside colour sequences (ESC [ digits and ; up to m).
QByteArray Drawn(const QByteArray& Line, int First, int Count) {
  QByteArray Result;
  for (int Index = 0; Index < Line.size(); ++Index) {
    if (Line[Index] == '\x1b') {
      Index = Line.indexOf('m', Index);
      if (Index < 0) break;
      continue;
    }
    if (Index >= First && Index < First + Count) Result += Line[Index];
  }
  return Result;
}

TPlatformCall LastTextOut(const TPlatformCallRecorder& Recorder) {
  const auto Outputs = Recorder.Named("TextOut");
  return Outputs.empty() ? TPlatformCall{} : Outputs.back();
}

TColor HighlightColor() {
  return ColorToRGB(clActiveCaption);
}

int CountHighlightPixels(const QImage& Image) {
  int Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) Count += PixelColor(Image, X, Y) == HighlightColor();
  return Count;
}

// Text drawn as a highlight is drawn, white on the caption colour, at (0, 0) of
// a picture of its own size.
QImage HighlightPicture(const TFont& Font, std::string_view Text) {
  TCanvas Canvas;
  Canvas.Font()->Assign(Font);
  Canvas.Font()->SetColor(clWhite);
  Canvas.Brush()->Style = bsSolid;
  Canvas.Brush()->Color = clActiveCaption;
  QImage Picture(IntMax(1, Canvas.TextWidth(Text)), IntMax(1, Canvas.TextHeight(Text)),
                 QImage::Format_RGB32);
  Picture.fill(Qt::black);
  Canvas.SetDeviceProvider([&Picture](const std::function<void(HDC)>& Draw) {
    QPainter Painter(&Picture);
    TDeviceContext DC(&Painter, QRegion(Picture.rect()));
    Draw(&DC);
  });
  Canvas.TextOut(0, 0, Text);
  return Picture;
}

// Whether the part of Picture placed at (X, Y) that falls on the surface shows
// the same pixels there, and the highlight colour appears nowhere else.
bool SurfaceShows(const QImage& Surface, const QImage& Picture, int X, int Y) {
  int Inside = 0;
  for (int Row = 0; Row < Picture.height(); ++Row)
    for (int Col = 0; Col < Picture.width(); ++Col) {
      if (!Surface.rect().contains(X + Col, Y + Row)) continue;
      if (Surface.pixel(X + Col, Y + Row) != Picture.pixel(Col, Row)) return false;
      Inside += PixelColor(Picture, Col, Row) == HighlightColor();
    }
  return CountHighlightPixels(Surface) == Inside;
}
}  // namespace

class TestSearch : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void foldTableMatchesExpectation();
  void foldsNamedLetters_data();
  void foldsNamedLetters();
  void foldStringKeepsLengthAndOrder();
  void testsLinesNextToStartLine_data();
  void testsLinesNextToStartLine();
  void matchesFoldedText_data();
  void matchesFoldedText();
  void finderAgreesWithPlainComparison();
  void highlightsFirstMatchOnceAndMovesOn();
  void findsPageMarkersAsText();
  void missChangesNothingButRemovesHighlight();
  void keepsTheColumn();
  void highlightLandsOnTheLinesPlace_data();
  void highlightLandsOnTheLinesPlace();
  void highlightShowsTheStoredCase();
  void hitWithoutWholeRowIsFoundButNotDrawn();
};

void TestSearch::initTestCase() {
  // The highlight is told apart from the page by its colour.
  QVERIFY(HighlightColor() != clWhite && HighlightColor() != clBlack);
}

void TestSearch::foldTableMatchesExpectation() {
  int Changed = 0;
  for (int Byte = 0; Byte < 256; ++Byte) {
    const auto Folded = static_cast<unsigned char>(FoldChar(char(Byte)));
    QVERIFY2(Folded == kExpectedFold[Byte], qPrintable(QString::number(Byte, 16)));
    Changed += Folded != Byte;
  }
  QCOMPARE(Changed, 70);
}

void TestSearch::foldsNamedLetters_data() {
  QTest::addColumn<int>("byte");
  QTest::addColumn<int>("folded");

  QTest::newRow("a") << int('a') << 0xC0;
  QTest::newRow("A") << int('A') << 0xC0;
  QTest::newRow("Cyrillic a") << 0xE0 << 0xC0;
  QTest::newRow("Cyrillic A") << 0xC0 << 0xC0;
  QTest::newRow("d") << int('d') << 0x44;
  QTest::newRow("D") << int('D') << 0x44;
  QTest::newRow("y") << int('y') << 0x59;
  QTest::newRow("Y") << int('Y') << 0x59;
  QTest::newRow("Cyrillic u") << 0xF3 << 0xD3;
  QTest::newRow("Cyrillic U") << 0xD3 << 0xD3;
  QTest::newRow("Cyrillic io") << 0xB8 << 0xA8;
  QTest::newRow("Cyrillic IO") << 0xA8 << 0xA8;
  QTest::newRow("Cyrillic ie") << 0xE5 << 0xC5;
  QTest::newRow("x") << int('x') << 0xD5;
  QTest::newRow("Ukrainian i stays") << 0xB3 << 0xB3;
  QTest::newRow("Ukrainian I stays") << 0xB2 << 0xB2;
  QTest::newRow("ESC stays") << 0x1B << 0x1B;
  QTest::newRow("brace stays") << int('{') << int('{');
  QTest::newRow("ya") << 0xFF << 0xDF;
}

void TestSearch::foldsNamedLetters() {
  QFETCH(int, byte);
  QFETCH(int, folded);
  QCOMPARE(int(static_cast<unsigned char>(FoldChar(char(byte)))), folded);
}

void TestSearch::foldStringKeepsLengthAndOrder() {
  std::string Every;
  for (int Byte = 255; Byte >= 0; --Byte) Every += char(Byte);
  const std::string Folded = FoldString(Every);
  QCOMPARE(Folded.size(), Every.size());
  for (std::size_t Index = 0; Index < Every.size(); ++Index)
    QCOMPARE(Folded[Index], FoldChar(Every[Index]));
  QCOMPARE(FoldString(""), std::string());
  QCOMPARE(FoldString(std::string("a\0b", 3)), std::string("\xC0\0\xC2", 3));
}

void TestSearch::testsLinesNextToStartLine_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<QList<int>>("hits");
  QTest::addColumn<int>("startLine");
  QTest::addColumn<bool>("down");
  QTest::addColumn<int>("found");  // -1: not found

  QTest::newRow("down from 5 passes over 5") << 100 << QList<int>{5} << 5 << true << -1;
  QTest::newRow("down from 5 finds the nearest after")
      << 100 << QList<int>{5, 30, 6} << 5 << true << 6;
  QTest::newRow("down from 5 reaches the last line") << 100 << QList<int>{99} << 5 << true << 99;
  QTest::newRow("down from the last retests it") << 100 << QList<int>{99} << 99 << true << 99;
  QTest::newRow("down from the last tests nothing else")
      << 100 << QList<int>{0, 98} << 99 << true << -1;
  QTest::newRow("down from the one line of one") << 1 << QList<int>{0} << 0 << true << 0;
  QTest::newRow("up from 0 retests it") << 100 << QList<int>{0} << 0 << false << 0;
  QTest::newRow("up from 0 tests nothing else") << 100 << QList<int>{1, 50} << 0 << false << -1;
  QTest::newRow("up from 10 finds the nearest before")
      << 100 << QList<int>{3, 7, 10} << 10 << false << 7;
  QTest::newRow("up from 10 reaches line 0") << 100 << QList<int>{0, 10, 11} << 10 << false << 0;
  QTest::newRow("up from 10 passes over 10") << 100 << QList<int>{10, 11} << 10 << false << -1;
  QTest::newRow("down in an empty document") << 0 << QList<int>{} << 0 << true << -1;
  QTest::newRow("up in an empty document") << 0 << QList<int>{} << 0 << false << -1;
  QTest::newRow("down from beyond the end") << 100 << QList<int>{99} << 150 << true << -1;
  QTest::newRow("down from the count") << 100 << QList<int>{99} << 100 << true << -1;
  QTest::newRow("up from beyond the end") << 100 << QList<int>{20, 99} << 150 << false << 99;
  QTest::newRow("up from the count") << 100 << QList<int>{20, 99} << 100 << false << 99;
  QTest::newRow("up from INT_MAX") << 100 << QList<int>{99} << INT_MAX << false << 99;
  QTest::newRow("down from -1") << 100 << QList<int>{0} << -1 << true << 0;
  QTest::newRow("down from -5") << 100 << QList<int>{0} << -5 << true << 0;
  QTest::newRow("down from INT_MIN") << 100 << QList<int>{0} << INT_MIN << true << 0;
  QTest::newRow("up from -1") << 100 << QList<int>{0} << -1 << false << -1;
  QTest::newRow("up from INT_MIN") << 100 << QList<int>{0} << INT_MIN << false << -1;
}

void TestSearch::testsLinesNextToStartLine() {
  QFETCH(int, lines);
  QFETCH(QList<int>, hits);
  QFETCH(int, startLine);
  QFETCH(bool, down);
  QFETCH(int, found);

  TSearchView Shown(Document(lines, hits));
  TChromapaneProbe& View = Shown.View;
  View.ScrollTo(0, 2);
  const int TopBefore = View.FTopLine;
  constexpr int kUntouched = 12345;
  int FoundLine = kUntouched;
  const bool Result = View.SearchText("TARGET", down, startLine, FoundLine);
  QCOMPARE(Result, found >= 0);
  QCOMPARE(FoundLine, found >= 0 ? found : kUntouched);
  QCOMPARE(View.FTopLine, found >= 0 ? IntMin(found, View.FMaxTopLine) : TopBefore);
}

void TestSearch::matchesFoldedText_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("at");  // where the match starts; -1: no match

  QTest::newRow("cat in CAT") << QByteArray("a CAT") << QByteArray("cat") << 2;
  QTest::newRow("cat in Cat") << QByteArray("Cat!") << QByteArray("cat") << 0;
  QTest::newRow("cat in Cyrillic small") << QByteArray("x \xF1\xE0\xF2") << QByteArray("cat") << 2;
  QTest::newRow("cat in Cyrillic capital") << QByteArray("\xD1\xC0\xD2") << QByteArray("cat") << 0;
  QTest::newRow("Cyrillic in Latin") << QByteArray("-cAt-") << QByteArray("\xF1\xC0\xF2") << 1;
  QTest::newRow("h in H") << QByteArray("H") << QByteArray("h") << 0;
  QTest::newRow("h in h") << QByteArray("oh") << QByteArray("h") << 1;
  QTest::newRow("h in Cyrillic en") << QByteArray("\xED") << QByteArray("h") << 0;
  QTest::newRow("h in Cyrillic EN") << QByteArray("\xCD") << QByteArray("h") << 0;
  QTest::newRow("d in D") << QByteArray("D") << QByteArray("d") << 0;
  QTest::newRow("d not Cyrillic de") << QByteArray("\xE4\xC4") << QByteArray("d") << -1;
  QTest::newRow("y not Cyrillic u") << QByteArray("\xF3\xD3") << QByteArray("y") << -1;
  QTest::newRow("Cyrillic u in U") << QByteArray("\xD3") << QByteArray("\xF3") << 0;
  QTest::newRow("ie not io") << QByteArray("\xB8\xA8") << QByteArray("\xE5") << -1;
  QTest::newRow("io in IO") << QByteArray("\xA8") << QByteArray("\xB8") << 0;
  QTest::newRow("Ukrainian i not I") << QByteArray("\xB2") << QByteArray("\xB3") << -1;
  QTest::newRow("inside an escape sequence")
      << QByteArray("\x1b[31mred") << QByteArray("[31m") << 1;
  QTest::newRow("split by an escape sequence")
      << QByteArray("red\x1b[0mtext") << QByteArray("redtext") << -1;
  QTest::newRow("empty text") << QByteArray("anything") << QByteArray() << -1;
  QTest::newRow("text longer than the line") << QByteArray("abc") << QByteArray("abcd") << -1;
  QTest::newRow("cut off at the end") << QByteArray("zzab") << QByteArray("abx") << -1;
  QTest::newRow("after a false start") << QByteArray("aaab") << QByteArray("aab") << 1;
  QTest::newRow("punctuation is exact") << QByteArray("v1,5 v1.5") << QByteArray("1.5") << 6;
}

void TestSearch::matchesFoldedText() {
  QFETCH(QByteArray, line);
  QFETCH(QByteArray, text);
  QFETCH(int, at);

  auto Lines = std::make_unique<TStringList>();
  Lines->Add("-");
  Lines->Add(Bytes(line));
  TSearchView Shown(std::move(Lines));
  TChromapaneProbe& View = Shown.View;
  int FoundLine = -1;
  TPlatformCallRecorder Recorder;
  QCOMPARE(View.SearchText(Bytes(text), true, 0, FoundLine), at >= 0);
  if (at < 0) return;
  QCOMPARE(FoundLine, 1);
  // The highlight shows the stored characters, placed after the stored prefix.
  // The highlight shows the drawn characters of the hit, placed after the
  // drawn characters before it; a hit that nothing draws is not highlighted.
  const TPlatformCall Output = LastTextOut(Recorder);
  const QByteArray Hit = Drawn(line, at, int(text.size()));
  if (Hit.isEmpty()) {
    QVERIFY(Output.Args.size() < 3 || Output.Args[2] != clWhite);
    return;
  }
  QCOMPARE(Output.Text, Bytes(Hit));
  const int X = View.Canvas()->TextWidth(Bytes(Drawn(line, 0, at)));
  QCOMPARE(Output.Args, (std::vector<long long>{X, View.FLineHeight, clWhite}));
}

// The finder compares many bytes at a time at both ends of a place; it must
// give the first place a byte-by-byte comparison of folded bytes gives, for
// haystacks short and long (the wide and narrow loops and the tail), from any
// start. Random texts over bytes of one fold group and their neighbours.
void TestSearch::finderAgreesWithPlainComparison() {
  const unsigned char Alphabet[] = {'a', 'A', 0xC0, 0xE0, 'e', 0xC5, 'x', '\r', 0xB8, 0xA8};
  auto Plain = [](std::string_view Haystack, std::string_view Folded, std::size_t From) {
    for (std::size_t Pos = From; Pos + Folded.size() <= Haystack.size(); ++Pos)
      if (FoldString(Haystack.substr(Pos, Folded.size())) == Folded) return Pos;
    return std::string_view::npos;
  };
  QRandomGenerator Random(20261216);
  auto RandomText = [&](int Length) {
    std::string Text;
    for (int Index = 0; Index < Length; ++Index) Text += char(Alphabet[Random.bounded(int(sizeof Alphabet))]);
    return Text;
  };
  for (int Round = 0; Round < 3000; ++Round) {
    const std::string Haystack = RandomText(Random.bounded(200));
    const std::string Needle = FoldString(RandomText(1 + Random.bounded(4)));
    const std::size_t From = std::size_t(Random.bounded(int(Haystack.size()) + 2));
    const TFoldedFinder Finder(Needle);
    if (Finder.Find(Haystack, From) != Plain(Haystack, Needle, From))
      QFAIL(qPrintable(QString("haystack %1, needle %2, from %3")
                           .arg(QByteArray::fromStdString(Haystack).toHex(), QByteArray::fromStdString(Needle).toHex())
                           .arg(From)));
  }
}

void TestSearch::highlightsFirstMatchOnceAndMovesOn() {
  auto Lines = Document(50, {3}, "abc ABC abc");
  Lines->Delete(7);
  Lines->Insert(7, "xx ABC");
  TSearchView Shown(std::move(Lines));
  TChromapaneProbe& View = Shown.View;

  // One variable as start and result, stepping from hit to hit.
  int Line = 0;
  TPlatformCallRecorder First;
  QVERIFY(View.SearchText("abc", true, Line, Line));
  QCOMPARE(Line, 3);
  QCOMPARE(LastTextOut(First).Args.at(0), 0LL);
  QCOMPARE(LastTextOut(First).Text, std::string("abc"));
  QVERIFY(View.SearchText("abc", true, Line, Line));
  QCOMPARE(Line, 7);
  TPlatformCallRecorder Back;
  QVERIFY(View.SearchText("abc", false, Line, Line));
  QCOMPARE(Line, 3);
  QCOMPARE(LastTextOut(Back).Args.at(0), 0LL);
}

void TestSearch::findsPageMarkersAsText() {
  TSearchView Shown(Document(100, {}));
  TChromapaneProbe& View = Shown.View;
  View.SetShowPages(true);
  int FoundLine = 0;
  QVERIFY(View.SearchText("page 2-", true, 0, FoundLine));
  QCOMPARE(FoundLine, 45);
}

void TestSearch::missChangesNothingButRemovesHighlight() {
  TSearchView Shown(Document(100, {40}));
  TChromapaneProbe& View = Shown.View;
  int FoundLine = 0;
  QVERIFY(View.SearchText("target", true, 0, FoundLine));
  QVERIFY(CountHighlightPixels(View.Surface()) > 0);

  TPlatformCallRecorder Recorder;
  QVERIFY(!View.SearchText("absent", true, FoundLine, FoundLine));
  QCOMPARE(FoundLine, 40);
  QCOMPARE(View.FTopLine, 40);
  // Every search repaints first, so the earlier highlight is gone.
  QVERIFY(!Recorder.Calls.empty());
  QCOMPARE(Recorder.Named("Repaint").size(), std::size_t(1));
  QCOMPARE(Recorder.Named("ScrollWindowEx").size(), std::size_t(0));
  QApplication::processEvents();
  QCOMPARE(CountHighlightPixels(View.Surface()), 0);
}

void TestSearch::keepsTheColumn() {
  TSearchView Shown(Document(100, {60}, "target at the start"));
  TChromapaneProbe& View = Shown.View;
  View.ScrollTo(7, 0);
  int FoundLine = 0;
  QVERIFY(View.SearchText("target", true, 0, FoundLine));
  QCOMPARE(View.FLeftCol, 7);
  QCOMPARE(View.FTopLine, 60);
}

void TestSearch::highlightLandsOnTheLinesPlace_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("hitLine");
  QTest::addColumn<bool>("singleBorder");
  QTest::addColumn<int>("leftCol");
  QTest::addColumn<int>("topLine");  // expected after the search
  QTest::addColumn<int>("prefix");   // characters ahead of the match

  const QByteArray Plain("xx TARGET yy");
  const QByteArray Escaped("\x1b[31mred\x1b[0m TARGET");
  QTest::newRow("top row") << Plain << 40 << false << 0 << 40 << 3;
  QTest::newRow("escapes before the match") << Escaped << 40 << false << 0 << 40 << 13;
  QTest::newRow("near the end, below the top") << Plain << 95 << false << 0 << 90 << 3;
  QTest::newRow("single border") << Plain << 40 << true << 0 << 40 << 3;
  QTest::newRow("single border near the end") << Plain << 95 << true << 0 << 91 << 3;
  QTest::newRow("scrolled right") << QByteArray(20, '.') + "target" << 40 << false << 3 << 40 << 20;
  QTest::newRow("scrolled right past the match") << Plain << 40 << false << 30 << 40 << 3;
}

void TestSearch::highlightLandsOnTheLinesPlace() {
  QFETCH(QByteArray, line);
  QFETCH(int, hitLine);
  QFETCH(bool, singleBorder);
  QFETCH(int, leftCol);
  QFETCH(int, topLine);
  QFETCH(int, prefix);

  TSearchView Shown(Document(100, {hitLine}, Bytes(line)), singleBorder ? bsSingle : bsNone);
  TChromapaneProbe& View = Shown.View;
  View.ScrollTo(leftCol, 0);
  int FoundLine = 0;
  TPlatformCallRecorder Recorder;
  QVERIFY(View.SearchText("target", true, 0, FoundLine));
  QApplication::processEvents();
  QCOMPARE(FoundLine, hitLine);
  QCOMPARE(View.FTopLine, topLine);

  const int B = singleBorder ? 1 : 0;
  // The hit's place counts the drawn characters before it, not escape bytes.
  const int X =
      B - leftCol * (View.FCharWidth - 1) + View.Canvas()->TextWidth(Bytes(Drawn(line, 0, prefix)));
  const int Y = (hitLine - topLine) * View.FLineHeight + B;
  const TPlatformCall Output = LastTextOut(Recorder);
  QCOMPARE(Output.Text, Bytes(line.mid(prefix, 6)));
  QCOMPARE(Output.Args, (std::vector<long long>{X, Y, clWhite}));
  QVERIFY(SurfaceShows(View.Surface(), HighlightPicture(*View.Font(), Output.Text), X, Y));
}

void TestSearch::highlightShowsTheStoredCase() {
  TSearchView Shown(Document(30, {12}, "xx ABC xx"));
  TChromapaneProbe& View = Shown.View;
  int FoundLine = 0;
  QVERIFY(View.SearchText("abc", true, 0, FoundLine));
  QApplication::processEvents();
  const int X = View.Canvas()->TextWidth("xx ");
  const int Y = (12 - View.FTopLine) * View.FLineHeight;
  const QImage Stored = HighlightPicture(*View.Font(), "ABC");
  QVERIFY(Stored != HighlightPicture(*View.Font(), "abc"));
  QVERIFY(SurfaceShows(View.Surface(), Stored, X, Y));
  // The letters themselves are white on the caption colour: smoothed glyphs
  // leave at least some nearly white pixels.
  int NearlyWhite = 0;
  for (int Row = 0; Row < Stored.height(); ++Row)
    for (int Col = 0; Col < Stored.width(); ++Col) {
      const QRgb Pixel = View.Surface().pixel(X + Col, Y + Row);
      NearlyWhite += qRed(Pixel) >= 0xE0 && qGreen(Pixel) >= 0xE0 && qBlue(Pixel) >= 0xE0;
    }
  QVERIFY(NearlyWhite > 0);
}

void TestSearch::hitWithoutWholeRowIsFoundButNotDrawn() {
  // Less than one row high: the hit is found and scrolled to, but has no row to
  // be highlighted in. It still counts as found, so that the caller goes on
  // from it rather than reporting the text missing.
  TChromapaneProbe View;
  View.ShowWithClientSize(300, View.FLineHeight - 1);
  View.SetLines(Document(100, {60}).get());
  View.UpdateLayout();
  QCOMPARE(View.FDrawLines, 0);
  int FoundLine = 0;
  TPlatformCallRecorder Recorder;
  QVERIFY(View.SearchText("target", true, 0, FoundLine));
  QCOMPARE(FoundLine, 60);
  QCOMPARE(View.FTopLine, 60);
  QVERIFY(Recorder.Named("TextOut").empty());
  QCOMPARE(CountHighlightPixels(View.Surface()), 0);
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
