// SPDX-License-Identifier: MIT
// The escape interpreter and the line renderer: runs, colours and carried state.
#include <QtTest>

#include "escape.h"
#include "testsupport.h"

using namespace chromapane;

using Runs = std::vector<TColourRun>;
Q_DECLARE_METATYPE(TColourState)
Q_DECLARE_METATYPE(Runs)

namespace {
// Colours are 0xBBGGRR. Neither default is 0, so a background that a reset set to kBack can be
// told from the 0 of a fresh TColourState.
constexpr TColor kFont = 0xFFFFFF;
constexpr TColor kBack = 0x804000;
const TColourDefaults kDefaults{kFont, kBack};

// Every tilde becomes ESC, so a test text cannot hold a literal one.
std::string Esc(const std::string& Text) {
  std::string Result = Text;
  for (char& Ch : Result)
    if (Ch == '~') Ch = 27;
  return Result;
}

// State goes in and comes out changed. The runs hold offsets into Line, not text, so Describe must
// be given the same string.
Runs Interpret(const std::string& Line, TColourState& State) {
  Runs Result;
  InterpretLine(Line, State, kDefaults, [&](const TColourRun& Run) { Result.push_back(Run); });
  return Result;
}

// Runs as "text@colour" strings, easier to read in failures.
QStringList Describe(const std::string& Line, const Runs& Result) {
  QStringList Out;
  for (const auto& Run : Result)
    Out << QString::fromLatin1(Line.substr(Run.Offset, Run.Length).c_str()) + "@" +
               QString::number(Run.Color, 16);
  return Out;
}
}  // namespace

// The tests up to acceptsAnyBytes call the interpreter with a state of their own; the two drawing
// tests go through a view, which keeps the state between calls.
class TestEscape : public QObject {
  Q_OBJECT

 private slots:
  void interpretsLines_data();
  void interpretsLines();
  void carriesStateAcrossLines();
  void readParamKeepsFiveDigitsModulo256();
  void acceptsAnyBytes();
  void drawColoredLineMakesOneTextOutPerRun();
  void drawColoredLineLeavesCallerStringAndCarriesState();
};

void TestEscape::interpretsLines_data() {
  QTest::addColumn<QString>("line");  // '~' stands for ESC
  QTest::addColumn<QStringList>("runs");
  QTest::addColumn<uint>("endBack");
  QTest::addColumn<bool>("endBright");

  // Back and Bright default to what a fresh state holds, so a row names them only if its codes
  // change them.
  auto Row = [](const char* Name, const char* Line, QStringList Runs, uint Back = 0,
                bool Bright = false) {
    QTest::newRow(Name) << QString::fromLatin1(Line) << Runs << Back << Bright;
  };
  Row("plain", "hello world", {"hello world@ffffff"});
  Row("empty", "", {});
  Row("colon is teal", ":quoted", {":quoted@808000"});
  Row("angle is teal", ">quoted", {">quoted@808000"});
  Row("bright then red", "~[1;31mA", {"A@ff"}, 0, true);
  // Brightness affects only colours chosen after it: A stays dark red, while the later 32 gives
  // bright green.
  Row("red then bright", "~[31;1mA~[32mB", {"A@80", "B@ff00"}, 0, true);
  Row("reset after colon", ":a~[0mb", {":a@808000", "b@ffffff"}, kBack);
  Row("empty params reset", "~[31mx~[my~[31mz~[;mw", {"x@80", "y@ffffff", "z@80", "w@ffffff"},
      kBack);
  // 286 % 256 is 30, black.
  Row("modulo 256", "~[286mA", {"A@0"});
  // Only the first five digits count and they are all zero, so this is a reset and not 31.
  Row("five digits", "~[31mx~[0000031mA", {"x@80", "A@ffffff"}, kBack);
  Row("255 in slot 0 is applied", "~[255;31mA", {"A@80"});
  Row("255 ends the list", "~[0;255;31mA", {"A@ffffff"}, kBack);
  // The reset loads both defaults and 7 swaps them: text in kBack, background in kFont.
  Row("reverse after reset", "~[0;7mA", {"A@804000"}, kFont);
  Row("background alone", "~[44mA", {"A@ffffff"}, 0x800000);
  Row("ESC without bracket", "~(BA", {"BA@ffffff"});
  Row("ESC at end", "ab~", {"ab@ffffff"});
  Row("ESC [ at end", "ab~[", {"ab@ffffff"});
  Row("music to SO", "~[MFskip\x0Ekeep", {"keep@ffffff"});
  // With no 0x0E to end it, only the opening up to F is dropped and the rest is drawn.
  Row("music without SO", "~[MFall", {"all@ffffff"});
  // The blank after m makes it music and not a reset, so y stays red.
  Row("m blank is music", "~[31mx~[m y", {"x@80", "y@80"});
  Row("m b is music", "~[31mx~[mbz\x0Ew", {"x@80", "w@80"});
  Row("question mode", "~[?7hA~[=7lB", {"A@ffffff", "B@ffffff"});
  // After the question mark one parameter and one closing character are taken. The semicolon is
  // that character, so 2h is drawn as text.
  Row("question with params", "~[?1;2h", {"2h@ffffff"});
  Row("cursor and erase", "a~[2Jb~[10;20Hc~[Kd~[se~[uf~[1;24rg",
      {"a@ffffff", "b@ffffff", "c@ffffff", "d@ffffff", "e@ffffff", "f@ffffff", "g@ffffff"});
  Row("control chars stay", "a\tb\x01", {"a\tb\x01@ffffff"});
  Row("21 params", "~[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mA", {"A@ff"}, 0, true);
  // One parameter too many breaks the sequence off. None of the ones before is applied, so Bright
  // stays false, and the text from 31 on is drawn.
  Row("22 params", "~[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mA", {"31mA@ffffff"});
}

void TestEscape::interpretsLines() {
  QFETCH(QString, line);
  QFETCH(QStringList, runs);
  QFETCH(uint, endBack);
  QFETCH(bool, endBright);
  const std::string Line = Esc(line.toLatin1().toStdString());
  TColourState State;
  const Runs Result = Interpret(Line, State);
  QCOMPARE(Describe(Line, Result), runs);
  QCOMPARE(State.DrawBkColor, TColor(endBack));
  QCOMPARE(State.Bright, endBright);
}

void TestEscape::carriesStateAcrossLines() {
  TColourState State;
  Interpret(Esc("~[1m"), State);
  const std::string Second = Esc("~[34mX");
  // Bright came from a line without text; without it 34 would give 800000.
  QCOMPARE(Describe(Second, Interpret(Second, State)), QStringList{"X@ff0000"});
  // A line's colour codes start from the colour state the earlier lines left.
  const std::string Third = "plain";
  // Blue does not outlast its line, but Bright does.
  QCOMPARE(Describe(Third, Interpret(Third, State)), QStringList{"plain@ffffff"});
  QVERIFY(State.Bright);
}

void TestEscape::readParamKeepsFiveDigitsModulo256() {
  struct Case {
    std::string Text;
    int Value;
    std::string Rest;
  };
  for (const Case& C : std::vector<Case>{{"31m", 31, "m"},
                                         {"m", 0, "m"},
                                         {"99999999;", 99999 % 256, ";"},
                                         {"256", 0, ""},
                                         {"", 0, ""}}) {
    // ReadParam moves the front of Rest past the digits it reads. Surplus digits are skipped too:
    // 99999999 gives 99999 % 256 = 159 and leaves just the semicolon.
    std::string_view Rest = C.Text;
    QCOMPARE(int(ReadParam(Rest)), C.Value);
    QCOMPARE(std::string(Rest), C.Rest);
  }
}

void TestEscape::acceptsAnyBytes() {
  // Random byte lines, rich in ESC, '[', digits and ';', never read past the end.
  std::mt19937 Random(1234);
  // The count must match the literal, since this constructor reads exactly that many characters.
  const std::string Alphabet = std::string("\x1b[;0123456789mM?=bf \x0e", 21) + "xyzJH";
  for (int Round = 0; Round < 20000; ++Round) {
    std::string Line(Random() % 64, '\0');
    for (char& Ch : Line)
      Ch = (Random() % 4 == 0) ? char(Random() % 256) : Alphabet[Random() % Alphabet.size()];
    TColourState State;
    // End of the last run: runs must come in order, without overlap, and stay inside the line.
    std::size_t Covered = 0;
    InterpretLine(Line, State, kDefaults, [&](const TColourRun& Run) {
      QVERIFY(Run.Offset >= Covered && Run.Offset + Run.Length <= Line.size());
      Covered = Run.Offset + Run.Length;
    });
  }
}

void TestEscape::drawColoredLineMakesOneTextOutPerRun() {
  TChromapaneProbe View;
  View.Font()->SetColor(clWhite);
  TCanvas& Canvas = *View.Canvas();
  Canvas.Font()->Assign(*View.Font());
  TPlatformCallRecorder Recorder;
  View.DrawColoredLine(&Canvas, 10, 20, Esc("ab~[1;31mcde~[0mf"));
  const auto Outputs = Recorder.Named("TextOut");
  QCOMPARE(Outputs.size(), std::size_t(3));
  // Text is placed by whole cells: ab takes two, so cde starts at 10 + 2 * Cell, and f three cells
  // later.
  const int Cell = Canvas.TextWidth("a");
  QCOMPARE(Outputs[0].Args, (std::vector<long long>{10, 20, clWhite}));
  QCOMPARE(Outputs[0].Text, std::string("ab"));
  QCOMPARE(Outputs[1].Args, (std::vector<long long>{10 + 2 * Cell, 20, 0x0000FF}));
  QCOMPARE(Outputs[1].Text, std::string("cde"));
  QCOMPARE(Outputs[2].Args, (std::vector<long long>{10 + 5 * Cell, 20, clWhite}));
  QCOMPARE(Canvas.Font()->Color(), clWhite);
}

void TestEscape::drawColoredLineLeavesCallerStringAndCarriesState() {
  TChromapaneProbe View;
  TCanvas& Canvas = *View.Canvas();
  const std::string Line = Esc("~[1mbright on");
  const std::string Copy = Line;
  View.DrawColoredLine(&Canvas, 0, 0, Line);
  QCOMPARE(Line, Copy);
  QVERIFY(View.FBright);
  // Created after the first draw, so that entry 0 is the X of the second.
  TPlatformCallRecorder Recorder;
  View.DrawColoredLine(&Canvas, 0, 0, Esc("~[36mX"));
  QCOMPARE(Recorder.Named("TextOut").at(0).Args.at(2), (long long)0xFFFF00);
}

QTEST_MAIN(TestEscape)
#include "test_escape.moc"
