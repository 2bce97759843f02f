// SPDX-License-Identifier: MIT
// Palettes, colour resolution and contrast arithmetic, and which glyphs
// minimum contrast leaves alone.
#include <QtTest>

#include <cmath>
#include <limits>
#include <set>

#include "escape.h"
#include "ink.h"
#include "palette.h"

using namespace chromapane;

namespace {
// Colours below are written $RRGGBB, the way palettes are published.
constexpr TColor Hex(std::uint32_t RrGgBb) {
  // TColor keeps red in the lowest byte and blue in the highest, the reverse of the $RRGGBB order,
  // so each channel is picked out and repacked. Hex(0x0000ee) becomes 0xee0000. A TColor literal
  // written without this function is read as $BBGGRR.
  return RGB((RrGgBb >> 16) & 0xFF, (RrGgBb >> 8) & 0xFF, RrGgBb & 0xFF);
}

constexpr TColor kBlack = Hex(0x000000);
constexpr TColor kWhite = Hex(0xffffff);
// Absorbs floating-point rounding only, so a ratio that should come out at exactly 21 is not
// judged short of 21.
constexpr double kRatioTolerance = 1e-9;

// Colour as RRGGBB text, for readable failures.
QString Describe(TColor Colour) {
  // Puts the channels back in published order, undoing what Hex does, so a failure message can be
  // compared directly with the tables below.
  const unsigned RrGgBb = GetRValue(Colour) << 16 | GetGValue(Colour) << 8 | GetBValue(Colour);
  // Padding to six hex digits keeps leading zero channels visible: pure blue prints as 0000ff, not
  // ff.
  return QString("%1").arg(RrGgBb, 6, 16, QChar('0'));
}

// Holds only when no channel of A exceeds the same channel of B. Two colours can fail it in both
// directions, as red and blue do, and EnsureContrastFault relies on that to spot a result that
// raised one channel while lowering another.
bool ChannelsAtMost(TColor A, TColor B) {
  return GetRValue(A) <= GetRValue(B) && GetGValue(A) <= GetGValue(B) &&
         GetBValue(A) <= GetBValue(B);
}

// What is wrong with EnsureContrast(Fg, Bg, MinRatio), or an empty string.
QString EnsureContrastFault(TColor Fg, TColor Bg, double MinRatio) {
  const TColor Result = EnsureContrast(Fg, Bg, MinRatio);
  const QString Case = Describe(Fg) + " on " + Describe(Bg) + " at " + QString::number(MinRatio) +
                       " gave " + Describe(Result) + ": ";
  // The first of three cases: a colour that already meets the minimum must come back untouched,
  // not merely close to what it was.
  if (ContrastRatio(Fg, Bg) >= MinRatio)
    return Result == Fg ? QString() : Case + "changed a colour that had enough contrast";
  // Contrast against a fixed background peaks at black or at white, so the better of the two is
  // the most that any foreground can reach.
  const double Best = std::max(ContrastRatio(kBlack, Bg), ContrastRatio(kWhite, Bg));
  // The second case is a minimum out of reach. On 777777 black gives about 4.69 and white about
  // 4.48, so a minimum of 7 can only be answered with the better end. When both ends tie, either
  // is accepted.
  if (Best + kRatioTolerance < MinRatio) {
    // The exact comparison with Best is sound because Best came from the same call with the same
    // arguments.
    const bool IsBestEnd =
        (Result == kBlack || Result == kWhite) && ContrastRatio(Result, Bg) == Best;
    return IsBestEnd ? QString() : Case + "not the end with the most contrast";
  }
  // The third case is a reachable minimum: the result must meet it and must also be a plain
  // darkening or lightening of Fg.
  if (ContrastRatio(Result, Bg) + kRatioTolerance < MinRatio) return Case + "ratio not reached";
  // Mixed towards black every channel falls, towards white every channel rises.
  if (!ChannelsAtMost(Result, Fg) && !ChannelsAtMost(Fg, Result))
    return Case + "not a mix of the colour towards black or white";
  return QString();
}
}  // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row and
// reads the columns with QFETCH. The column names and types must therefore match in both.
class TestPalette : public QObject {
  Q_OBJECT

 private slots:
  void presetsAreNamedAndFound();
  void presetColoursAreDistinctAndInAnsiOrder();
  void paletteColour_data();
  void paletteColour();
  void resolvesColours_data();
  void resolvesColours();
  void contrastRatio_data();
  void contrastRatio();
  void ensureContrast_data();
  void ensureContrast();
  void ensureContrastReachesRatioOnGrid();
  void printColour_data();
  void printColour();
  void dimColourIsHalfway();
  void contrastClassOfGlyphs_data();
  void contrastClassOfGlyphs();
  void minimumContrastLeavesGraphicsAlone_data();
  void minimumContrastLeavesGraphicsAlone();
};

void TestPalette::presetsAreNamedAndFound() {
  const auto& Presets = PalettePresets();
  QCOMPARE(Presets.size(), std::size_t(5));
  QCOMPARE(Presets.front().Name, std::string("classic"));
  QCOMPARE(Presets.front().Colours, SgrPalette);
  // Compares addresses, not contents: the accessor must return the entry in the preset list
  // itself, not an equal copy. The FindPalette check below asks the same of every preset.
  QCOMPARE(&ClassicPalette(), &Presets.front());
  QCOMPARE(XtermPalette().Name, std::string("xterm"));

  std::set<std::string> Names;
  for (const TPalette& Preset : Presets) {
    Names.insert(Preset.Name);
    QCOMPARE(FindPalette(Preset.Name), &Preset);
  }
  // The set drops duplicates, so equal sizes mean that no two presets share a name.
  QCOMPARE(Names.size(), Presets.size());
  // With the count of five, the unique names and "classic" checked above, these four pin down the
  // complete list of names.
  for (const char* Name : {"xterm", "vga", "tango", "solarized"}) QVERIFY(Names.count(Name));
  // Lookup is case-sensitive, and a name that is not found gives a null pointer rather than a
  // default palette.
  QCOMPARE(FindPalette("Xterm"), nullptr);
  QCOMPARE(FindPalette(""), nullptr);
}

void TestPalette::presetColoursAreDistinctAndInAnsiOrder() {
  constexpr unsigned kRed = 1;
  constexpr unsigned kBlue = 4;
  for (const TPalette& Preset : PalettePresets()) {
    // Equal entries collapse in the set, so a smaller size reveals a colour repeated within one
    // preset.
    const std::set<TColor> Distinct(Preset.Colours.begin(), Preset.Colours.end());
    QVERIFY2(Distinct.size() == Preset.Colours.size(), Preset.Name.c_str());
    // Red is entry 1 and blue entry 4, and neither has its channels swapped.
    const TColor Red = Preset.Colours[kRed];
    const TColor Blue = Preset.Colours[kBlue];
    QVERIFY2(GetRValue(Red) > GetBValue(Red), Preset.Name.c_str());
    QVERIFY2(GetBValue(Blue) > GetRValue(Blue), Preset.Name.c_str());
  }
  const TPalette& Xterm = XtermPalette();
  // Raw TColor values, not Hex: the high byte is blue, so this is 0000ee in published order and
  // the next one is 5c5cff.
  QCOMPARE(Xterm.Colours[kBlue], TColor(0xee0000));
  QCOMPARE(Xterm.Colours[12], TColor(0xff5c5c));
  QCOMPARE(FindPalette("vga")->Colours[3], Hex(0xaa5500));
  QCOMPARE(FindPalette("tango")->Colours[0], Hex(0x2e3436));
  QCOMPARE(FindPalette("solarized")->Colours[8], Hex(0x002b36));
}

void TestPalette::paletteColour_data() {
  QTest::addColumn<uint>("index");
  QTest::addColumn<uint>("colour");

  const TPalette& Xterm = XtermPalette();
  QTest::newRow("first of the 16") << 0u << Xterm.Colours[0];
  QTest::newRow("last of the 16") << 15u << Xterm.Colours[15];
  QTest::newRow("cube black") << 16u << Hex(0x000000);
  QTest::newRow("cube pure blue") << 21u << Hex(0x0000ff);
  QTest::newRow("cube pure red") << 196u << Hex(0xff0000);
  // Cube entries are 16 + 36 * red + 6 * green + blue, with steps from 0 to 5. Here 16 + 72 + 18 +
  // 4 = 110, and steps 2, 3 and 4 are the levels 87, af and d7. Three different steps would expose
  // swapped channels.
  QTest::newRow("cube red 2 green 3 blue 4") << 110u << Hex(0x87afd7);
  QTest::newRow("cube white") << 231u << Hex(0xffffff);
  QTest::newRow("first grey") << 232u << Hex(0x080808);
  // Greys start at 8 and rise by 10 for each index: 8 + 10 * (244 - 232) = 128, which is 80 in
  // hex.
  QTest::newRow("middle grey") << 244u << Hex(0x808080);
  QTest::newRow("last grey") << 255u << Hex(0xeeeeee);
  // Indexes past 255 keep only their low eight bits, so no index can read outside the palette.
  QTest::newRow("256 wraps to 0") << 256u << Xterm.Colours[0];
  QTest::newRow("largest index wraps to 255") << 0xFFFFFFFFu << Hex(0xeeeeee);
}

void TestPalette::paletteColour() {
  QFETCH(uint, index);
  QFETCH(uint, colour);
  QCOMPARE(Describe(PaletteColour(XtermPalette(), index)), Describe(colour));
}

void TestPalette::resolvesColours_data() {
  QTest::addColumn<uint>("named");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<uint>("foreground");
  QTest::addColumn<uint>("background");

  // Must equal the constant of the same name in resolvesColours, which passes it in as the default
  // that these rows expect back.
  constexpr TColor kDefault = 0x123456;
  const auto& Colours = XtermPalette().Colours;
  auto Row = [](const char* Name, TColourSpec Named, bool Bold, TColor Fg, TColor Bg) {
    // The casts matter: Qt Test requires the type of each streamed value to match its column
    // exactly.
    QTest::newRow(Name) << uint(Named) << Bold << uint(Fg) << uint(Bg);
  };
  Row("default", kDefaultColour, false, kDefault, kDefault);
  Row("default stays default with bold", kDefaultColour, true, kDefault, kDefault);
  Row("red", IndexedColour(1), false, Colours[1], Colours[1]);
  // Bold moves a foreground index from 0-7 up by 8, here from 1 to 9. The background keeps entry
  // 1, and indexes of 8 and above do not move.
  Row("bold red is bright red", IndexedColour(1), true, Colours[9], Colours[1]);
  Row("bold black is dark grey", IndexedColour(0), true, Colours[8], Colours[0]);
  Row("bold white is bright white", IndexedColour(7), true, Colours[15], Colours[7]);
  Row("bold bright red stays", IndexedColour(9), true, Colours[9], Colours[9]);
  Row("bold grey stays", IndexedColour(8), true, Colours[8], Colours[8]);
  Row("bold cube colour stays", IndexedColour(196), true, Hex(0xff0000), Hex(0xff0000));
  Row("rgb", RgbColour(0x010203), false, 0x010203, 0x010203);
  // The value 1 would be red if it were taken for an index, so this row shows that bold leaves
  // direct colours alone.
  Row("bold rgb", RgbColour(0x000001), true, 0x000001, 0x000001);
  // The low bits again hold 1, but the top byte is neither the indexed nor the RGB tag, so both
  // resolvers fall back to the default.
  Row("unknown tag is default", 0x07000001, true, kDefault, kDefault);
}

void TestPalette::resolvesColours() {
  QFETCH(uint, named);
  QFETCH(bool, bold);
  QFETCH(uint, foreground);
  QFETCH(uint, background);
  constexpr TColor kDefault = 0x123456;
  const TPalette& Palette = XtermPalette();
  QCOMPARE(Describe(ResolveForeground(named, bold, Palette, kDefault)), Describe(foreground));
  QCOMPARE(Describe(ResolveBackground(named, Palette, kDefault)), Describe(background));
}

void TestPalette::contrastRatio_data() {
  QTest::addColumn<uint>("a");
  QTest::addColumn<uint>("b");
  QTest::addColumn<double>("ratio");

  // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white against black
  // gives 1.05 / 0.05 = 21. Swapping the arguments must not change it.
  QTest::newRow("black on white") << kBlack << kWhite << 21.0;
  QTest::newRow("white on black") << kWhite << kBlack << 21.0;
  QTest::newRow("same colour") << Hex(0x3465a4) << Hex(0x3465a4) << 1.0;
  QTest::newRow("777 on white") << Hex(0x777777) << kWhite << 4.478;
  QTest::newRow("767676 on white") << Hex(0x767676) << kWhite << 4.542;
  // Red has luminance 0.2126, giving 1.05 / 0.2626 = 3.998. Together with the blue row, this
  // catches channel weights applied in the wrong order.
  QTest::newRow("red on white") << Hex(0xff0000) << kWhite << 3.998;
  QTest::newRow("blue on black") << Hex(0x0000ff) << kBlack << 2.444;
}

void TestPalette::contrastRatio() {
  QFETCH(uint, a);
  QFETCH(uint, b);
  QFETCH(double, ratio);
  // The expected ratios are rounded to three decimals, an error of at most 0.0005, so this margin
  // covers it.
  constexpr double kWorkedPrecision = 0.001;
  const double Ratio = ContrastRatio(a, b);
  QVERIFY2(std::abs(Ratio - ratio) < kWorkedPrecision, qPrintable(QString::number(Ratio)));
}

void TestPalette::ensureContrast_data() {
  QTest::addColumn<uint>("fg");
  QTest::addColumn<uint>("bg");
  QTest::addColumn<double>("minRatio");
  QTest::addColumn<uint>("result");

  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Infinity = std::numeric_limits<double>::infinity();
  const TColor Grey77 = Hex(0x777777);
  auto Row = [](const char* Name, TColor Fg, TColor Bg, double MinRatio, TColor Result) {
    QTest::newRow(Name) << uint(Fg) << uint(Bg) << MinRatio << uint(Result);
  };
  Row("already enough", Hex(0xcd0000), kWhite, 4.5, Hex(0xcd0000));
  // Identical colours have a ratio of 1, the lowest possible, so a minimum of 1 or less is met by
  // any pair.
  Row("minimum 1 changes nothing", kWhite, kWhite, 1.0, kWhite);
  Row("minimum below 1 changes nothing", kWhite, kWhite, -3.0, kWhite);
  // Every ordered comparison with NaN is false, so code that only asks whether the ratio is too
  // low or high enough can go either way. The row fixes the outcome: NaN counts as no minimum.
  Row("NaN minimum changes nothing", kWhite, kWhite, NaN, kWhite);
  // The change stops at the first step that suffices: 008a00 gives about 4.53 on white, while
  // 008b00 gives about 4.47.
  Row("green darkened just enough", Hex(0x00cd00), kWhite, 4.5, Hex(0x008a00));
  Row("grey lightened on a dark background", Hex(0x606060), Hex(0x202020), 4.5, Hex(0x878787));
  Row("21 on white is black", Hex(0x101010), kWhite, 21.0, kBlack);
  Row("21 on black is white", Hex(0xfefefe), kBlack, 21.0, kWhite);
  Row("out of reach either way picks black", Hex(0x303030), Grey77, 7.0, kBlack);
  Row("above 21 picks the better end", Hex(0x101010), Hex(0x808080), 25.0, kBlack);
  Row("infinite minimum picks the better end", Hex(0x808080), Hex(0x101010), Infinity, kWhite);
  // Both ways reach the ratio: the one that changes the colour less wins,
  // even when it crosses over to the background's other side.
  Row("equal luminance darkens", Hex(0x0000ff), Hex(0x0000ff), 1.5, Hex(0x0000b0));
  // Black would give about 3.4 here, so darkening could also reach 3, but only close to black.
  // Mixing 60% towards white is the smaller change: 00 becomes 99 and 40 becomes b3.
  Row("darker than background lightens", Hex(0x0040ff), Hex(0x4040ff), 3.0, Hex(0x99b3ff));
}

void TestPalette::ensureContrast() {
  QFETCH(uint, fg);
  QFETCH(uint, bg);
  QFETCH(double, minRatio);
  QFETCH(uint, result);
  QCOMPARE(Describe(EnsureContrast(fg, bg, minRatio)), Describe(result));
}

void TestPalette::ensureContrastReachesRatioOnGrid() {
  const std::array<std::uint8_t, 5> Levels = {0x00, 0x40, 0x80, 0xc0, 0xff};
  std::vector<TColor> Grid;
  for (std::uint8_t Red : Levels)
    for (std::uint8_t Green : Levels)
      for (std::uint8_t Blue : Levels) Grid.push_back(RGB(Red, Green, Blue));
  // The ratios of black and white against one background multiply to 21, so the better one is at
  // least about 4.58. The first three minimums are thus always reachable, while 7 and 21 also
  // exercise the fallback to the better end.
  for (double MinRatio : {1.5, 3.0, 4.5, 7.0, 21.0})
    for (TColor Fg : Grid)
      for (TColor Bg : Grid) {
        const QString Fault = EnsureContrastFault(Fg, Bg, MinRatio);
        QVERIFY2(Fault.isEmpty(), qPrintable(Fault));
      }
}

void TestPalette::printColour_data() {
  QTest::addColumn<uint>("fg");
  QTest::addColumn<uint>("printed");

  // White becomes black, not the mid grey that light grey ends up as.
  QTest::newRow("white is black") << kWhite << kBlack;
  QTest::newRow("black stays") << kBlack << kBlack;
  QTest::newRow("yellow is dark yellow") << Hex(0xffff00) << Hex(0x7a7a00);
  // 767676 has a ratio of 4.542 on white and 777777 only 4.478, so this is the lightest grey that
  // still reaches 4.5.
  QTest::newRow("light grey is mid grey") << Hex(0xc0c0c0) << Hex(0x767676);
  QTest::newRow("dark red stays") << Hex(0xcd0000) << Hex(0xcd0000);
}

void TestPalette::printColour() {
  QFETCH(uint, fg);
  QFETCH(uint, printed);
  QCOMPARE(Describe(PrintColour(fg)), Describe(printed));
}

void TestPalette::dimColourIsHalfway() {
  // Halfway between 0 and 255 is 127.5, which must round up to 128. The next row checks that it
  // does so whether the channel rises or falls.
  QCOMPARE(Describe(DimColour(kWhite, kBlack)), Describe(Hex(0x808080)));
  QCOMPARE(Describe(DimColour(Hex(0xff0000), Hex(0x0000ff))), Describe(Hex(0x800080)));
  QCOMPARE(Describe(DimColour(Hex(0x102030), Hex(0x102030))), Describe(Hex(0x102030)));
}

void TestPalette::contrastClassOfGlyphs_data() {
  QTest::addColumn<uint>("Glyph");
  QTest::addColumn<int>("Class");
  // The classes travel through the table as int, which spares the enum a metatype declaration.
  const int Text = int(TContrastClass::Text);
  const int Graphic = int(TContrastClass::Graphic);
  const int Blank = int(TContrastClass::Blank);
  QTest::newRow("space") << 0x20u << Blank;
  QTest::newRow("letter") << uint('x') << Text;
  QTest::newRow("no-break space draws as text") << 0xA0u << Text;
  QTest::newRow("replacement character") << 0xFFFDu << Text;
  // Rows sit on both sides of range edges, such as 24FF and 2500 or 259F and 25A0, so a bound that
  // is off by one fails.
  QTest::newRow("just before box drawing") << 0x24FFu << Text;
  QTest::newRow("first box drawing") << 0x2500u << Graphic;
  QTest::newRow("last box drawing") << 0x257Fu << Graphic;
  QTest::newRow("first block element") << 0x2580u << Graphic;
  QTest::newRow("full block") << 0x2588u << Graphic;
  QTest::newRow("light shade") << 0x2591u << Graphic;
  QTest::newRow("last block element") << 0x259Fu << Graphic;
  QTest::newRow("geometric shape after the blocks") << 0x25A0u << Text;
  QTest::newRow("braille stays text") << 0x2800u << Text;
  QTest::newRow("private use before Powerline") << 0xE0AFu << Text;
  QTest::newRow("Powerline arrow") << 0xE0B0u << Graphic;
  QTest::newRow("last Powerline separator") << 0xE0D7u << Graphic;
  QTest::newRow("private use after Powerline") << 0xE0D8u << Text;
  // From here on the code points need more than 16 bits. Cut to 16, 1FB00 would become FB00 and
  // miss its range.
  QTest::newRow("legacy computing supplement") << 0x1CC00u << Graphic;
  QTest::newRow("legacy computing sextant") << 0x1FB00u << Graphic;
  QTest::newRow("last legacy computing") << 0x1FBFFu << Graphic;
  QTest::newRow("after legacy computing") << 0x1FC00u << Text;
}

void TestPalette::contrastClassOfGlyphs() {
  QFETCH(uint, Glyph);
  QFETCH(int, Class);
  QCOMPARE(int(ContrastClassOf(char32_t(Glyph))), Class);
}

void TestPalette::minimumContrastLeavesGraphicsAlone_data() {
  QTest::addColumn<uint>("Glyph");
  QTest::addColumn<bool>("Paper");
  QTest::addColumn<bool>("Adjusted");
  QTest::newRow("letter") << uint('x') << false << true;
  QTest::newRow("full block") << 0x2588u << false << false;
  QTest::newRow("upper half block") << 0x2580u << false << false;
  QTest::newRow("box drawing") << 0x2502u << false << false;
  // Paper has no backgrounds: a block prints as readable as text does.
  QTest::newRow("full block on paper") << 0x2588u << true << true;
}

void TestPalette::minimumContrastLeavesGraphicsAlone() {
  QFETCH(uint, Glyph);
  QFETCH(bool, Paper);
  QFETCH(bool, Adjusted);
  // Too dark for the dark screen, too light for white paper.
  const TColor Colour = Paper ? Hex(0xffff80) : Hex(0x000050);
  TCellInk Ink;
  Ink.Palette = &XtermPalette();
  // The cell below sets no background, so this is the colour its text is expected to be measured
  // against.
  Ink.Behind = Hex(0x101010);
  Ink.MinimumContrast = 4.5;
  Ink.Paper = Paper;
  TCell Cell;
  Cell.Ch = char32_t(Glyph);
  Cell.Fg = RgbColour(Colour);
  const TColor Foreground = ResolveCellColours(Cell, Ink).Foreground;
  // The paper case uses neither Behind nor MinimumContrast: printing has its own rule in
  // PrintColour.
  const TColor Expected = !Adjusted ? Colour
                          : Paper   ? PrintColour(Colour)
                                    : EnsureContrast(Colour, Ink.Behind, Ink.MinimumContrast);
  QCOMPARE(Describe(Foreground), Describe(Expected));
  // Without this check the one above could pass for the wrong reason, if the expected adjustment
  // happened to leave the colour as it was.
  QCOMPARE(Foreground != Colour, Adjusted);
}

// Supplies main and runs the slots. The .moc include after it is needed because the Q_OBJECT class
// is defined in a source file, not a header.
QTEST_MAIN(TestPalette)
#include "test_palette.moc"
