// SPDX-License-Identifier: MIT
// The terminal interpreter: the parser's actions, the cells a line makes, the
// state lines hand on, the scan agreeing with the cells, and hostile lines.
#include <QtTest>
#include <random>

#include "terminal.h"
#include "termparser.h"

using namespace chromapane;

namespace {
// '~' stands for ESC in the lines of the tables.
std::string Esc(const QString& Text) {
  // Each QChar becomes one byte, so a table line written with "\xC0" reaches the parser as the
  // byte C0 and offsets count bytes. Since every '~' turns into ESC, no row can hold a real tilde.
  std::string Result = Text.toLatin1().toStdString();
  for (char& Ch : Result)
    if (Ch == '~') Ch = 27;
  return Result;
}

// Records the parser's actions as text; neighbouring printed bytes join into one entry.
struct TRecorder {
  static constexpr bool kWantsOsc = true;
  QStringList Actions;
  // The offset just past the last printed byte, or kNoOffset after any other action. Each of the
  // other callbacks resets it, so text that follows a control or a sequence starts an entry of its
  // own.
  std::uint32_t PrintEnd = kNoOffset;

  void PrintRun(std::string_view Bytes, std::uint32_t Offset) {
    const QString Text = QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
    // However the parser cuts a stretch of text into runs, adjoining runs give the same single
    // entry. That lets recordings with and without fast paths be compared directly. A gap in the
    // offsets, as a dropped sequence leaves, starts a new entry.
    if (Offset == PrintEnd && !Actions.isEmpty()) {
      QString& Last = Actions.last();
      // The text goes in before the last '@', because printed text may itself contain one. The
      // start offset stays: "P a@0" followed by "b" at 1 becomes "P ab@0".
      Last.insert(Last.lastIndexOf('@'), Text);
    } else {
      Actions << "P " + Text + "@" + QString::number(Offset);
    }
    PrintEnd = Offset + std::uint32_t(Bytes.size());
  }
  void Execute(std::uint8_t Byte, std::uint32_t Offset) {
    Actions << QString("X %1@%2").arg(Byte, 2, 16, QChar('0')).arg(Offset);
    PrintEnd = kNoOffset;
  }
  // Writes "CSI marker|parameters|intermediates|final", with an empty place for whatever is
  // absent. "ESC[?25h" reads "CSI ?|25||h".
  void CsiDispatch(const TCsiParams& Params, std::string_view Intermediates, char Marker,
                   char Final) {
    QString Text;
    for (int Index = 0; Index < Params.Count; ++Index) {
      // A missing value leaves nothing between its separators, which keeps it apart from an
      // explicit 0: "ESC[;m" gives ";", not "0;0".
      if (Params.Values[Index] != TCsiParams::kMissing)
        Text += QString::number(Params.Values[Index]);
      if (Index + 1 < Params.Count) Text += Params.HasSub(Index) ? ':' : ';';
    }
    // All four strings go into one arg() call, which fills the places at once. Chained calls would
    // search text already filled in, where an intermediate may be a '%'.
    Actions << QString("CSI %1|%2|%3|%4")
                   .arg(Marker ? QString(QChar(Marker)) : QString(), Text,
                        QString::fromLatin1(Intermediates.data(), qsizetype(Intermediates.size())),
                        QString(QChar(Final)));
    PrintEnd = kNoOffset;
  }
  void EscDispatch(std::string_view Intermediates, char Final) {
    Actions << QString("ESC %1|%2")
                   .arg(QString::fromLatin1(Intermediates.data(), qsizetype(Intermediates.size())),
                        QString(QChar(Final)));
    PrintEnd = kNoOffset;
  }
  // The suffix " (cut)" makes a shortened string visible in the recording, so a test can tell it
  // from one that arrived whole.
  void OscDispatch(std::string_view Data, bool Truncated) {
    Actions << "OSC " + QString::fromLatin1(Data.data(), qsizetype(Data.size())) +
                   (Truncated ? " (cut)" : "");
    PrintEnd = kNoOffset;
  }
};

// Recorder and parser are new for each line, so a sequence left unfinished by one line cannot
// affect the next recording.
QStringList Record(const std::string& Line, bool FastPaths) {
  TRecorder Recorder;
  TTermParser<TRecorder>(Recorder).Parse(Line, FastPaths);
  return Recorder.Actions;
}

// A colour that is neither indexed nor RGB gives a null string, which Tags() drops. RGB parts are
// two hex digits each, so 1, 2, 3 with the name "fg" gives "fg#010203".
QString ColourTag(const char* Name, TColourSpec Colour) {
  if (IsIndexedColour(Colour)) return Name + QString::number(ColourIndex(Colour));
  if (IsRgbColour(Colour)) {
    const TColor Rgb = ColourRgb(Colour);
    return QString("%1#%2%3%4")
        .arg(Name)
        .arg(GetRValue(Rgb), 2, 16, QChar('0'))
        .arg(GetGValue(Rgb), 2, 16, QChar('0'))
        .arg(GetBValue(Rgb), 2, 16, QChar('0'));
  }
  return {};
}

// "fg1 bg#102030 B U L1": the colours, flags and link that differ from the defaults.
QString Tags(TColourSpec Fg, TColourSpec Bg, TCellFlags Flags, int Link = 0) {
  QStringList Parts{ColourTag("fg", Fg), ColourTag("bg", Bg)};
  // This order fixes the order of the letters in every expected string, whatever order the
  // sequence set the flags in: "ESC[2;3;4;7;8;9m" reads "D I U R S H", with strike (9) before
  // invisible (8).
  const std::pair<TCellFlags, const char*> Letters[] = {
      {cfBold, "B"},    {cfDim, "D"},    {cfItalic, "I"},    {cfUnderline, "U"},
      {cfReverse, "R"}, {cfStrike, "S"}, {cfInvisible, "H"}, {cfControl, "C"}};
  for (const auto& [Flag, Letter] : Letters)
    if (Flags & Flag) Parts << Letter;
  if (Link) Parts << "L" + QString::number(Link);
  // Default colours left empty entries, and joining those would put stray spaces into the tag.
  Parts.removeAll(QString());
  return Parts.join(' ');
}

// The row as its characters ('.' for cells no character wrote), with "<tags>"
// wherever the attributes change.
QString Describe(const TCellRow& Row) {
  // Current starts empty, so a row that begins in the defaults has no tag in front. A later return
  // to the defaults shows as "<>", and nothing closes the last tag.
  QString Out, Current;
  for (const TCell& Cell : Row.Cells) {
    const QString CellTags = Tags(Cell.Fg, Cell.Bg, Cell.Flags, Cell.Link);
    if (CellTags != Current) Out += "<" + CellTags + ">";
    Current = CellTags;
    // The offset decides, not the character: a printed space shows as a space, while a skipped or
    // erased cell shows as '.', even if it has a background.
    Out += Cell.Offset == kNoOffset ? QString(".") : QString::fromUcs4(&Cell.Ch, 1);
  }
  return Out;
}

QString Describe(const TTermState& State) {
  // Only the pen and the character set bits are described, so "|0" is the default pen with no set
  // selected. Anything else in the state needs a comparison of the whole object.
  return Tags(State.Pen.Fg, State.Pen.Bg, State.Pen.Flags) + "|" + QString::number(State.Charsets);
}

// The row's combining marks as "cell:code point in hex".
QStringList DescribeMarks(const TCellRow& Row) {
  QStringList Marks;
  for (const TCellMark& Mark : Row.Marks)
    Marks << QString::number(Mark.Cell) + ":" + QString::number(uint(Mark.Ch), 16).toUpper();
  return Marks;
}

// Interprets and scans Line from the same state: the widths and the states they
// leave must agree, the row must stay bounded, its offsets, links and marks valid.
TCellRow InterpretChecked(const std::string& Line, TTermState& State, const TTermOptions& Options) {
  // The copy must be taken before interpreting, which changes State. Otherwise the scan would
  // start from the state the line left behind.
  TTermState ScanState = State;
  TCellRow Row;
  InterpretTerminalLine(Line, State, Options, Row);
  const int Width = ScanTerminalLine(Line, ScanState, Options);
  // QCOMPARE and QVERIFY return from the enclosing function without a value when they fail, so
  // they need a void lambda inside a function that returns a row. A failure only leaves the
  // lambda: the row is still returned, and a caller that wants to stop must ask
  // QTest::currentTestFailed().
  [&] {
    QCOMPARE(Width, int(Row.Cells.size()));
    QCOMPARE(Describe(ScanState), Describe(State));
    QVERIFY(Row.Cells.size() <= std::size_t(kMaxLineCells));
    for (const TCell& Cell : Row.Cells) {
      QVERIFY(Cell.Offset == kNoOffset || Cell.Offset < Line.size());
      // Links are numbered from 1, with 0 for no link. A value equal to the size is therefore
      // valid and names the last entry.
      QVERIFY(Cell.Link <= Row.Links.size());
    }
    for (const TCellMark& Mark : Row.Marks) QVERIFY(Mark.Cell < Row.Cells.size());
  }();
  return Row;
}

TCellRow InterpretChecked(const std::string& Line, TTermState& State, bool ShowControls = false) {
  return InterpretChecked(Line, State, TTermOptions{ShowControls});
}

// Controls hidden, UTF-8 decoding on.
constexpr TTermOptions kUtf8{false, true};

// Random lines rich in the bytes that make sequences.
std::string RandomLine(std::mt19937& Random) {
  // Spelled with a length: it holds a NUL.
  static const char kBytes[] =
      "\x1b\x1b\x1b[[[];:;0123456789mmmKXP@bCDGHsu78()0B\x07\x08\x09\x0d\x0e\x0f\\ ?>"
      "\0ab_\x98\xC0\x7F";
  // The minus one leaves out the literal's terminating NUL but keeps the one inside. Bytes that
  // appear several times, such as ESC, '[' and 'm', are drawn more often, so complete sequences
  // come up frequently.
  static const std::string Alphabet(kBytes, sizeof(kBytes) - 1);
  // Lengths run from 0 to 47, so empty lines are tried too.
  std::string Line(Random() % 48, '\0');
  for (char& Ch : Line)
    Ch = (Random() % 8 == 0) ? char(Random() % 256) : Alphabet[Random() % Alphabet.size()];
  return Line;
}

TTermState RandomState(std::mt19937& Random) {
  TTermState State;
  State.Pen.Fg = Random() % 2 ? IndexedColour(Random() % 256) : kDefaultColour;
  State.Pen.Bg = Random() % 2 ? RgbColour(Random() & 0xFFFFFF) : kDefaultColour;
  State.Pen.Flags = TCellFlags(Random() & 0x7F);
  // Values 0 to 7 combine line drawing in G0 (1), line drawing in G1 (2) and shifted out (4). The
  // UK bits, 8 and 16, are not drawn here; the cells table has rows for them.
  State.Charsets = std::uint8_t(Random() % 8);
  return State;
}
}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The parser tests compare recorded actions. The others go through
// InterpretChecked(), so their lines also check that the scan agrees with the cells.
class TestTerminal : public QObject {
  Q_OBJECT

 private slots:
  void parserActions_data();
  void parserActions();
  void parserFastPathsMatchTable();
  void parserBoundsParameters();
  void cells_data();
  void cells();
  void utf8Cells_data();
  void utf8Cells();
  void marksGoWithTheirCells_data();
  void marksGoWithTheirCells();
  void offsetsOfOverwrittenRepeatedAndControlCells();
  void hyperlinks();
  void stateCarriesAcrossLines();
  void scanAgreesOnRandomLines();
  void hostileLinesStayBounded_data();
  void hostileLinesStayBounded();
};

void TestTerminal::parserActions_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("actions");

  // The line is a C string and ends at its first NUL, so a row cannot contain that byte. Offsets
  // in the actions count from the start of the line with ESC as one byte: in "~[1;31mx" the x is
  // at 7.
  auto Row = [](const char* Name, const char* Line, QStringList Actions) {
    QTest::newRow(Name) << QString::fromLatin1(Line) << Actions;
  };
  Row("plain", "ab", {"P ab@0"});
  Row("empty", "", {});
  Row("sgr", "~[1;31mx", {"CSI |1;31||m", "P x@7"});
  Row("no parameters", "~[m", {"CSI |||m"});
  Row("empty parameters", "~[;m", {"CSI |;||m"});
  Row("sub-parameters", "~[38:2::1:2:3m", {"CSI |38:2::1:2:3||m"});
  Row("private marker", "~[?25h", {"CSI ?|25||h"});
  Row("greater-than marker", "~[>4;1m", {"CSI >|4;1||m"});
  // A spoiled sequence is still read up to its final byte. No CSI is reported, 'h' is not printed,
  // and text resumes with the x at 5.
  Row("marker after a digit spoils", "~[1?hx", {"P x@5"});
  Row("intermediate", "~[3 @", {"CSI |3| |@"});
  Row("three intermediates spoil", "~[1 !\"px", {"P x@7"});
  Row("digit after intermediate spoils", "~[ 1mx", {"P x@5"});
  // The value stops at 65535 rather than wrapping, so a huge count stays a large count.
  Row("number saturates", "~[99999999C", {"CSI |65535||C"});
  Row("leading zeros", "~[0031m", {"CSI |31||m"});
  // The control is reported before the sequence around it, and the parameter already read survives
  // it.
  Row("C0 inside CSI runs at once", "~[1\x07m", {"X 07@3", "CSI |1||m"});
  // The cancelling byte is itself executed, and what is left of the sequence becomes text, so the
  // 'm' prints.
  Row("CAN cancels", "~[1\x18m", {"X 18@3", "P m@4"});
  Row("SUB cancels", "~]0;t\x1ax", {"X 1a@5", "P x@6"});
  Row("ESC restarts", "~[1~[2m", {"CSI |2||m"});
  Row("DEL inside CSI skipped", "~[1\x7fm", {"CSI |1||m"});
  Row("DEL in text", "a\x7f", {"P a@0", "X 7f@1"});
  Row("high byte spoils CSI", "~[1\xC0mx", {"P x@5"});
  // The literal is split because a hex escape takes every hex digit that follows: "\xC0c" would be
  // read as one escape. Other rows below are split for the same reason.
  Row("high byte after ESC skipped",
      "~\xC0"
      "c",
      {"ESC |c"});
  Row("high bytes print", "\xC0\xFF", {QString::fromLatin1("P \xC0\xFF@0")});
  Row("designate", "~(0", {"ESC (|0"});
  Row("save cursor", "~7", {"ESC |7"});
  Row("ESC ESC", "~~7", {"ESC |7"});
  Row("OSC to BEL", "~]0;title\x07x", {"OSC 0;title", "P x@10"});
  Row("OSC to ST", "~]8;;http://a~\\x", {"OSC 8;;http://a", "P x@15"});
  Row("OSC skips C0",
      "~]0;a\x01"
      "b\x07",
      {"OSC 0;ab"});
  Row("OSC keeps high bytes", "~]2;\xC0\x07", {QString::fromLatin1("OSC 2;\xC0")});
  // An ESC that does not go on to form the terminator drops the string but still begins its own
  // sequence.
  Row("OSC then other ESC dropped", "~]0;t~[1m", {"CSI |1||m"});
  Row("OSC without end dropped", "ab~]0;title", {"P ab@0"});
  // The terminator of a DCS, APC, PM or SOS string shows up as an ordinary "ESC |\" action. For an
  // OSC string it is absorbed, and only the OSC action appears.
  Row("DCS consumed", "~P1$r~\\x", {"ESC |\\", "P x@7"});
  Row("DCS hides C0",
      "~Pa\x07"
      "b~\\",
      {"ESC |\\"});
  Row("APC consumed", "~_abc~\\x", {"ESC |\\", "P x@7"});
  Row("PM consumed", "~^abc~\\x", {"ESC |\\", "P x@7"});
  Row("SOS consumed", "~Xabc~\\x", {"ESC |\\", "P x@7"});
  Row("CSI cut off at the end", "ab~[1;3", {"P ab@0"});
  Row("ESC at the end", "ab~", {"P ab@0"});
  Row("ESC intermediate cut off", "~(", {});
}

// The same expected list must come out with the fast paths on and off, so neither way of parsing
// serves as the standard for the other.
void TestTerminal::parserActions() {
  QFETCH(QString, line);
  QFETCH(QStringList, actions);
  QCOMPARE(Record(Esc(line), true), actions);
  QCOMPARE(Record(Esc(line), false), actions);
}

void TestTerminal::parserFastPathsMatchTable() {
  // The fixed seed makes each run try the same lines, so a failure can be repeated.
  std::mt19937 Random(77);
  for (int Round = 0; Round < 20000; ++Round) {
    const std::string Line = RandomLine(Random);
    QCOMPARE(Record(Line, true), Record(Line, false));
  }
}

void TestTerminal::parserBoundsParameters() {
  std::string Many = "\x1b[";
  for (int Index = 1; Index <= 40; ++Index) Many += std::to_string(Index) + ";";
  // After 40 numbers, each followed by ';', the sequence holds more parameters than are kept. The
  // surplus is dropped without spoiling the sequence: it still arrives, with the first kMaxCount
  // values.
  Many += "m";
  const QStringList Actions = Record(Many, true);
  QCOMPARE(Actions.size(), 1);
  QStringList Expected;
  for (int Index = 1; Index <= TCsiParams::kMaxCount; ++Index) Expected << QString::number(Index);
  QCOMPARE(Actions[0], "CSI |" + Expected.join(';') + "||m");

  // An overlong string is still dispatched, with its Truncated flag set. The test does not fix how
  // much of it is kept.
  std::string LongOsc = "\x1b]0;" + std::string(10000, 'x') + "\x07";
  const QStringList Osc = Record(LongOsc, true);
  QCOMPARE(Osc.size(), 1);
  QVERIFY(Osc[0].endsWith(" (cut)"));
}

void TestTerminal::cells_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("showControls");
  QTest::addColumn<QString>("cells");
  QTest::addColumn<QString>("endState");

  // The defaults suit most rows: a line that ends in the default state with controls hidden. Cells
  // are written in UTF-8, while the line is taken byte by byte.
  auto Row = [](const char* Name, const char* Line, const char* Cells, const char* End = "|0",
                bool ShowControls = false) {
    QTest::newRow(Name) << QString::fromLatin1(Line) << ShowControls << QString::fromUtf8(Cells)
                        << QString::fromLatin1(End);
  };
  // Text and code page 1251.
  Row("plain", "hello", "hello");
  Row("code page 1251", "\xC0\xE1\xA8", "АбЁ");
  Row("unassigned byte",
      "a\x98"
      "b",
      "a\uFFFDb");
  // SGR.
  Row("bold red, reset", "~[1;31mA~[0mB", "<fg1 B>A<>B");
  Row("bold keeps the dark colour", "~[31;1mA", "<fg1 B>A", "fg1 B|0");
  // Bright codes map to palette entries 8 to 15: 91 gives 91 - 90 + 8 = 9 and 104 gives 104 - 100
  // + 8 = 12.
  Row("bright colours", "~[91;104mA", "<fg9 bg12>A", "fg9 bg12|0");
  Row("default colours", "~[31;44mA~[39mB~[49mC", "<fg1 bg4>A<bg4>B<>C");
  Row("each flag", "~[2;3;4;7;8;9mA", "<D I U R S H>A", "D I U R S H|0");
  Row("each flag off", "~[1;2;3;4;7;8;9m~[22;23;24;27;28;29mA", "A");
  Row("22 ends bold and dim", "~[1;2m~[22mA", "A");
  Row("21 underlines", "~[21mA", "<U>A", "U|0");
  Row("underline styles", "~[4:3mA~[4:0mB", "<U>A<>B");
  Row("empty parameters reset", "~[1m~[;mA", "A");
  Row("no parameters reset", "~[7m~[mA", "A");
  Row("unknown codes skipped", "~[1;60;3mA", "<B I>A", "B I|0");
  Row("256 colours", "~[38;5;200;48;5;17mA", "<fg200 bg17>A", "fg200 bg17|0");
  Row("rgb", "~[38;2;1;2;3mA", "<fg#010203>A", "fg#010203|0");
  // The empty place after the 2 is the colour space, which is skipped; the next row has no such
  // place. Both yield 16, 32, 48, which is 102030 in hex.
  Row("rgb colon with colour space", "~[48:2::16:32:48mA", "<bg#102030>A", "bg#102030|0");
  Row("rgb colon", "~[38:2:16:32:48mA", "<fg#102030>A", "fg#102030|0");
  Row("indexed colon", "~[38:5:9mA", "<fg9>A", "fg9|0");
  // All three components are consumed although 300 is out of range, so only the last 1 acts. Left
  // unconsumed, the 2 and 3 would have set dim and italic.
  Row("rgb out of range consumed", "~[38;2;300;2;3;1mA", "<B>A", "B|0");
  Row("index out of range consumed", "~[38;5;256;4mA", "<U>A", "U|0");
  Row("index missing", "~[31m~[38;5;mA", "<fg1>A", "fg1|0");
  Row("38 at the end", "~[1;38mA", "<B>A", "B|0");
  Row("rgb cut short", "~[38;2;1mA", "A");
  Row("unknown colour mode", "~[38;7;1mA", "<B>A", "B|0");
  Row("bad colon colour keeps later codes", "~[38:5:300;1mA", "<B>A", "B|0");
  // xterm knows no underline colour: 58 is an unknown code, its colon group skipped.
  Row("underline colour unknown", "~[58;5;4mA", "<U>A", "U|0");
  Row("underline colour group skipped", "~[58:2::1:2:3;4mA", "<U>A", "U|0");
  Row("private m is no SGR", "~[>4;1mA", "A");
  Row("intermediate m is no SGR", "~[1 mA", "A");
  // Cursor and editing on one row.
  Row("CR overwrites", "50%\r100%", "100%");
  Row("CR then shorter", "abcdef\rXY", "XYcdef");
  // Only a backspace makes overstrike. Reprinting the same letters after CR replaces them and must
  // not turn them bold.
  Row("progress reprint stays plain", "abc\rabc", "abc");
  Row("forward leaves a gap", "a~[3Cb", "a...b");
  Row("HPR", "a~[2aX", "a..X");
  Row("forward 0 is 1", "a~[0Cb", "a.b");
  Row("back", "abc~[2DX", "aXc");
  Row("back stops at 0", "abc~[9DX", "Xbc");
  Row("CHA", "abc~[2GX", "aXc");
  Row("CHA 0 is column 1", "abc~[0GX", "Xbc");
  Row("HPA", "abc~[3`X", "abX");
  Row("CUP takes the column", "abc~[5;2HX", "aXc");
  Row("CUP row only", "abc~[5HX", "Xbc");
  Row("HVP", "abc~[1;3fX", "abX");
  Row("vertical and modes do nothing", "a~[5Ab~[2Jc~[?25ld~[1;24re~[6n", "abcde");
  Row("scroll left is no insert", "abc~[1D~[1 @", "abc");
  Row("EL to end", "abcdef~[3D~[K", "abc");
  Row("EL to end, text after", "abcdef~[3D~[0KX", "abcX");
  Row("EL to end with background", "abcdef~[3D~[41m~[K", "abc<bg1>...", "bg1|0");
  // Beyond the last cell there is nothing to erase, so even a coloured pen adds no cells. ECH
  // differs: in its background row it extends the row by three cells.
  Row("EL past the end adds nothing", "ab~[5C~[41m~[K", "ab", "bg1|0");
  // The cell under the cursor is erased too: three back from column 6 is column 3, so cells 0 to 3
  // go.
  Row("EL to cursor", "abcdef~[3D~[1K", "....ef");
  // Erased cells in the default colours at the end of a row are not kept, so the row ends up
  // empty. A background colour, as in the next row, keeps them.
  Row("EL to cursor at the end", "abc~[1K", "");
  Row("EL to cursor with background", "a~[3C~[44m~[1K", "<bg4>.....", "bg4|0");
  Row("EL line", "abc~[2Kx", "...x");
  Row("EL line with background", "abc~[44m~[2K", "<bg4>...", "bg4|0");
  Row("ECH inside", "abcdef~[4D~[2X", "ab..ef");
  Row("ECH reaching the end", "abcdef~[2D~[5X", "abcd");
  Row("ECH with background extends", "ab~[41m~[3X", "ab<bg1>...", "bg1|0");
  Row("ICH", "abcdef~[4D~[2@", "ab..cdef");
  Row("ICH with background", "abc~[2D~[42m~[@", "a<bg2>.<>bc", "bg2|0");
  Row("ICH past the end", "ab~[3C~[2@", "ab");
  Row("DCH", "abcdef~[4D~[2P", "abef");
  Row("DCH with background", "abcdef~[4D~[41m~[2P", "abef", "bg1|0");
  Row("DCH past the end", "ab~[5P", "ab");
  Row("DCH more than there is", "abcdef~[4D~[99P", "ab");
  Row("REP", "a~[3b", "aaaa");
  Row("REP 0 is 1", "ab~[0b", "abb");
  Row("REP with nothing printed", "~[3bx", "x");
  Row("REP in the new pen", "a~[31m~[2b", "a<fg1>aa", "fg1|0");
  Row("gaps in default colours", "~[41ma~[2Cb", "<bg1>a<>..<bg1>b", "bg1|0");
  // The saved column is 2 and the saved pen the default one, so X replaces the red c in plain
  // colours while d stays red.
  Row("DECSC and DECRC", "ab~7~[31mcd~8X", "abX<fg1>d");
  Row("SCOSC and SCORC", "ab~[sc~[uX", "abX");
  Row("restore without save", "ab~[31m~8X", "Xb");
  Row("RIS resets the pen", "~[31m~(0~cq", "q");
  Row("DECSTR resets the pen", "~[1;3;7;38;5;200;44mA~[!pB", "<fg200 bg4 B I R>A<>B");
  Row("DECSTR resets the character sets", "~(0~)A\x0e~[!pq#", "q#");
  Row("DECSTR keeps the column and the cells", "abc~[2D~[!pX", "aXc");
  // After the reset the saved cursor is column 0 with the default pen. The restore therefore
  // undoes both the column 2 saved earlier and the green set later.
  Row("DECSTR reinitialises the saved cursor", "ab~[31m~7~[!p~[32m~8X", "Xb");
  Row("DECSTR ignores its parameters", "~[1m~[5!pA", "A");
  Row("other ! sequences do nothing", "~[1m~[!qA", "<B>A", "B|0");
  Row("private ! p is no DECSTR", "~[1m~[?!pA", "<B>A", "B|0");
  // C0 controls and overstrike.
  Row("tab", "a\tb", "a.......b");
  // At column 8, already a stop, a tab moves on to the next one at 16, leaving eight cells
  // between.
  Row("tab from a stop", "12345678\tx", "12345678........x");
  Row("trailing tab adds nothing", "a\t", "a");
  Row("backspace", "ab\bX", "aX");
  Row("backspace at column 0", "\bA", "A");
  Row("overstrike bold", "A\bA", "<B>A");
  Row("overstrike underline", "_\bA", "<U>A");
  Row("overstrike underline after", "A\b_", "<U>A");
  Row("overstrike bold underline", "_\bA\bA", "<B U>A");
  Row("overstrike other replaces", "A\bB", "B");
  // Overstriking treats a blank as nothing to combine with: the '_' replaces the space, then the
  // space replaces the '_', and no underline remains.
  Row("overstrike leaves blanks alone", "_ \b_\b ", "_ ");
  Row("overstrike needs the backspace last",
      "A\b\x07"
      "A",
      "A");
  Row("man page word", "B\bBo\bol\bld\bd", "<B>Bold");
  Row("controls show nothing",
      "a\x07\x0b\x0c\n\x7f"
      "b",
      "ab");
  Row("shown control",
      "a\x07"
      "b",
      "a<D C>^G<>b", "|0", true);
  Row("shown DEL and NUL", "\x7f\x01", "<D C>^?^A", "|0", true);
  Row("shown control in the pen", "~[31m\x1b", "", "fg1|0", true);
  Row("shown LF", "a\nb", "a<D C>^J<>b", "|0", true);
  Row("shown SO switches", "~)0\x0eq\x0fq", "<D C>^N<>─<D C>^O<>q", "|2", true);
  Row("tab not shown", "a\tb", "a.......b", "|0", true);
  // Character sets.
  Row("G0 line drawing", "~(0lqk~(Bq", "┌─┐q");
  Row("G0 line drawing full set", "~(0_`abcdefghijklmnopqrstuvwxyz{|}",
      "\u00A0◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£", "|1");
  Row("G1 by SO and SI", "~)0a\x0eq\x0fq", "a─q", "|2");
  Row("shifted out stays", "~)0\x0ex", "│", "|6");
  Row("G0 stays", "~(0x", "│", "|1");
  Row("other set is ASCII", "~(0~(Kq", "q");
  Row("G0 UK", "~(A#a~(B#", "£a#");
  Row("G0 UK stays", "~(A#", "£", "|8");
  Row("G1 UK by SO and SI", "~)A#\x0e#\x0f#", "#£#", "|16");
  Row("UK replaces line drawing", "~(0~(Aq#", "q£", "|8");
  Row("line drawing replaces UK", "~(A~(0#q", "#─", "|1");
  // The end state is a sum: UK in G0 (8), line drawing in G1 (2) and shifted out (4) make 14.
  // Before SO the '#' goes through G0 and becomes a pound sign; after it the q goes through G1.
  Row("UK in G0, line drawing in G1", "~(A~)0#q\x0e#q", "£q#─", "|14");
  Row("UK leaves high bytes", "~(A\xC0\xA3", "АЈ", "|8");
  Row("high bytes unmapped", "~(0\xC0", "А", "|1");
  // Strings.
  Row("title consumed",
      "~]0;title\x07"
      "ab",
      "ab");
  Row("DCS consumed", "a~P+q~\\b", "ab");
}

void TestTerminal::cells() {
  QFETCH(QString, line);
  QFETCH(bool, showControls);
  QFETCH(QString, cells);
  QFETCH(QString, endState);
  TTermState State;
  const TCellRow Row = InterpretChecked(Esc(line), State, showControls);
  QCOMPARE(Describe(Row), cells);
  QCOMPARE(Describe(State), endState);
}

void TestTerminal::utf8Cells_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QString>("cells");
  auto Row = [](const char* Name, const QByteArray& Line, const char* Cells) {
    QTest::newRow(Name) << Line << QString::fromUtf8(Cells);
  };
  Row("cut sequence is one replacement",
      "a\xEF\xBC"
      "b",
      "a\uFFFDb");
  // Each broken piece gives one replacement: F1 80 80, E1 80 and C2 make three before the b, then
  // each stray continuation byte makes one of its own.
  Row("the standard's example of maximal subparts",
      "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
      "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");
  // The unfinished sequence is given up before the escape acts, so its replacement still has the
  // old pen.
  Row("cut by an escape sequence", "a\xE4\xB8~[31mb", "a\uFFFD<fg1>b");
  Row("cut by a control", "a\xF0\x9F\x98\rX", "X\uFFFD");
  Row("cut at the line's end", "ab\xE4\xB8", "ab\uFFFD");
  // Only ASCII bytes go through the selected set; a decoded character passes unchanged.
  Row("UK pound among UTF-8", "~(A#\xC3\xA9#", "£é£");
  Row("line drawing among UTF-8", "~(0q\xC3\xA9q", "─é─");
}

void TestTerminal::utf8Cells() {
  QFETCH(QByteArray, line);
  QFETCH(QString, cells);
  TTermState State;
  QCOMPARE(Describe(InterpretChecked(Esc(QString::fromLatin1(line)), State, kUtf8)), cells);
}

void TestTerminal::marksGoWithTheirCells_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<int>("width");
  QTest::addColumn<QStringList>("marks");
  auto Row = [](const char* Name, const QByteArray& Line, int Width, const QStringList& Marks) {
    QTest::newRow(Name) << Line << Width << Marks;
  };
  // U+0301, the combining acute accent, in UTF-8.
  const QByteArray Acute = "\xCC\x81";
  Row("mark on its character", "e" + Acute + "x", 2, {"0:301"});
  Row("ICH moves a mark with its character", "e" + Acute + "x\r~[@", 3, {"1:301"});
  // The 'a' is the final byte of a forward move that ends on the last cell a row can have, not
  // text. There 9E, which cannot begin a character, leaves a replacement, and DE A8 is the
  // combining mark U+07A8 on it. The insert at column 0 then pushes that cell out, and the mark
  // must go with it or it would point past the row.
  Row("ICH pushes a marked last cell off the row", "~[330733a\x9e\xde\xa8\r~[@", kMaxLineCells, {});
  Row("DCH removes a mark with its character", "ab" + Acute + "c\r~[C~[P", 2, {});
  // Deleting cell 0 shifts the b from cell 1 to cell 0, and the mark's index has to follow.
  Row("DCH moves a later mark back", "ab" + Acute + "\r~[P", 1, {"0:301"});
  Row("EL removes a mark", "ab" + Acute + "\r~[C~[K", 1, {});
  Row("overwriting drops a mark", "ab" + Acute + "\r~[CX", 2, {});
}

void TestTerminal::marksGoWithTheirCells() {
  QFETCH(QByteArray, line);
  QFETCH(int, width);
  QFETCH(QStringList, marks);
  TTermState State;
  const TCellRow Row = InterpretChecked(Esc(QString::fromLatin1(line)), State, kUtf8);
  QCOMPARE(int(Row.Cells.size()), width);
  QCOMPARE(DescribeMarks(Row), marks);
}

void TestTerminal::offsetsOfOverwrittenRepeatedAndControlCells() {
  auto Offsets = [](const std::string& Line, bool ShowControls) {
    TTermState State;
    QList<qint64> Result;
    // The loop binds to a member of the returned temporary, which keeps the whole row alive until
    // the loop ends.
    for (const TCell& Cell : InterpretChecked(Line, State, ShowControls).Cells)
      Result << (Cell.Offset == kNoOffset ? -1 : qint64(Cell.Offset));
    return Result;
  };
  QCOMPARE(Offsets("ab\rX", false), (QList<qint64>{3, 1}));
  QCOMPARE(Offsets("a\x1b[2b", false), (QList<qint64>{0, 0, 0}));
  // Cells skipped by the move have no source byte, hence -1. The BEL at 5 is shown as the two
  // cells "^G", and both point back to it.
  QCOMPARE(Offsets("a\x1b[2C\x07", true), (QList<qint64>{0, -1, -1, 5, 5}));
  // The overstruck cell points to the letter, not the underscore, in either order: 2 here and 0 in
  // the next line.
  QCOMPARE(Offsets("_\bA", false), (QList<qint64>{2}));
  QCOMPARE(Offsets("A\b_", false), (QList<qint64>{0}));
  QCOMPARE(Offsets(std::string("a\0b", 3), false), (QList<qint64>{0, 2}));
  QCOMPARE(Offsets(std::string("a\0b", 3), true), (QList<qint64>{0, 1, 1, 2}));
}

void TestTerminal::hyperlinks() {
  TTermState State;
  const TCellRow Row = InterpretChecked(Esc("~]8;id=1;http://a~\\ab~]8;;~\\c~]8;;http://b\x07"
                                            "d~]8;;http://a~\\e"),
                                        State);
  // The last link has the same target as the first but gets a number of its own, since each
  // opening that covers text adds an entry.
  QCOMPARE(Describe(Row), QString("<L1>ab<>c<L2>d<L3>e"));
  QCOMPARE(Row.Links.size(), std::size_t(3));
  QCOMPARE(Row.Links[0].Target, std::string("http://a"));
  QCOMPARE(Row.Links[1].Target, std::string("http://b"));
  QCOMPARE(Row.Links[2].Target, std::string("http://a"));

  // An opening with no text under it makes no link; a link never carries to the next line.
  const TCellRow Unused = InterpretChecked(Esc("~]8;;http://a~\\~]8;;http://b~\\x"), State);
  QCOMPARE(Describe(Unused), QString("<L1>x"));
  QCOMPARE(Unused.Links[0].Target, std::string("http://b"));
  QCOMPARE(Describe(InterpretChecked("y", State)), QString("y"));

  // A target past the cap opens nothing, and closes the link that was open.
  const std::string Long =
      "\x1b]8;;http://a\x1b\\a\x1b]8;;" + std::string(5000, 'u') + "\x07" + "b";
  const TCellRow Capped = InterpretChecked(Long, State);
  QCOMPARE(Describe(Capped), QString("<L1>a<>b"));
  QCOMPARE(Capped.Links.size(), std::size_t(1));
}

void TestTerminal::stateCarriesAcrossLines() {
  TTermState State;
  InterpretChecked(Esc("~[1;31m~)0~(0\x0e~]8;;http://a~\\"), State);
  // 7 is line drawing in G0 (1) and G1 (2) plus shifted out (4). Both sets draw lines, so the q on
  // either side of the SI below becomes a line.
  QCOMPARE(Describe(State), QString("fg1 B|7"));
  QCOMPARE(Describe(InterpretChecked("q\x0fq", State)), QString("<fg1 B>──"));
  QCOMPARE(Describe(State), QString("fg1 B|3"));
  QCOMPARE(Describe(InterpretChecked(Esc("~(B~)B~[mq"), State)), QString("q"));
  // This compares the whole state, which is stricter than the text from Describe().
  QCOMPARE(State, TTermState{});

  // Scanning a line hands on the same state as interpreting it.
  TTermState Scanned;
  ScanTerminalLine(Esc("~[38;5;100;44m~)0"), Scanned, TTermOptions{});
  QCOMPARE(Describe(InterpretChecked("x", Scanned)), QString("<fg100 bg4>x"));
}

void TestTerminal::scanAgreesOnRandomLines() {
  std::mt19937 Random(4321);
  for (int Round = 0; Round < 30000; ++Round) {
    TTermState State = RandomState(Random);
    InterpretChecked(RandomLine(Random), State, Round % 2 == 0);
    // A failed check inside InterpretChecked() does not leave this function, so without this line
    // the remaining rounds would go on and pile up failures.
    if (QTest::currentTestFailed()) return;
  }
}

void TestTerminal::hostileLinesStayBounded_data() {
  QTest::addColumn<QByteArray>("line");
  constexpr int kHuge = 1000000;
  auto Repeat = [](const std::string& Piece, int Times) {
    std::string Result;
    Result.reserve(Piece.size() * std::size_t(Times));
    for (int Index = 0; Index < Times; ++Index) Result += Piece;
    return QByteArray::fromStdString(Result);
  };
  auto Row = [](const char* Name, const QByteArray& Line) { QTest::newRow(Name) << Line; };
  Row("million-digit parameter", Repeat("\x1b[", 1) + Repeat("9", kHuge) + "mx");
  Row("million parameters", Repeat("\x1b[", 1) + Repeat("1;", kHuge) + "mx");
  Row("OSC never ends", Repeat("\x1b]0;", 1) + Repeat("x", kHuge));
  Row("DCS never ends", Repeat("\x1bP", 1) + Repeat("x", kHuge));
  Row("intermediates never end", Repeat("\x1b[", 1) + Repeat(" ", kHuge));
  Row("flood of ESC", Repeat("\x1b", kHuge));
  Row("flood of CSI", Repeat("\x1b[", kHuge));
  Row("tabs", Repeat("\t", kHuge) + "x");
  Row("backspaces", Repeat("\b", kHuge) + "x");
  Row("returns", Repeat("a\r", kHuge));
  Row("text past the last cell", Repeat("x", kMaxLineCells + 100));
  Row("huge forward", Repeat("a\x1b[999999999Cx", 1));
  Row("huge insert", Repeat("a\x1b[999999999@", 1));
  Row("huge repeat", Repeat("a\x1b[999999999b", 1));
  // A short piece asks for a great deal of work: 20000 rounds of 65535 repeats are over 1.3
  // billion cell writes, each round starting again at column 0.
  Row("repeat over and over", Repeat("x\x1b[65535b\r", 20000));
  // The row is filled once, then each of the 50000 inserts at column 0 has all the cells to its
  // right to shift.
  Row("insert over and over", Repeat("x\x1b[65535b\r", 1) + Repeat("\x1b[9@", 50000));
  Row("coloured erase over and over", Repeat("\x1b[41m\x1b[65535X\x1b[1K", 20000));
  // 200000 openings, each with text under it, are more than the 65535 links a row may hold.
  Row("links over and over", Repeat("\x1b]8;;u\x07x", 200000));
  Row("shown controls", Repeat("\x07", kHuge));
}

void TestTerminal::hostileLinesStayBounded() {
  QFETCH(QByteArray, line);
  // Showing controls turns bytes that otherwise leave nothing into cells, so the limits have to
  // hold both ways. InterpretChecked() checks the number of cells, and the loop adds the number of
  // links.
  for (const bool ShowControls : {false, true}) {
    TTermState State;
    const TCellRow Row = InterpretChecked(line.toStdString(), State, ShowControls);
    QVERIFY(Row.Links.size() <= 0xFFFF);
  }
}

QTEST_MAIN(TestTerminal)
#include "test_terminal.moc"
