// SPDX-License-Identifier: MIT
// Queries: what each term and operator matches in lines read by either set of
// rules, colours named against classic, 256-colour and 24-bit codes, and where
// and why a malformed query is refused.
#include <QtTest>

#include "query/contextfilter.h"
#include "query/query.h"
#include "query/regexterm.h"
#include "rowcells.h"

using namespace chromapane;
using namespace chromapane::query;

namespace {
// Takes queries the whole way: the query text is parsed, a line of raw bytes becomes a row of
// cells, and the two are matched with a palette. The mode picks both the rules for reading the
// line and the palette, so CellsOf and InkFor must be given the same one, as QueryMatches does.
// matchesLines is the broad table; smaller tests look at refusals, nesting, the text a regular
// expression requires and the limit on its effort. contextFilterShowsGroups stands apart and works
// on match flags and line numbers, with no query.
enum TMode { Classic, Terminal };

TCellRow CellsOf(const QByteArray& Line, TMode Mode) {
  TRowReading Reading;
  Reading.Terminal = Mode == Terminal;
  // Set in both modes; the rows with Cyrillic, Chinese and accented text rely on it.
  Reading.Options.Utf8 = true;
  TCellRow Row;
  StandaloneRowCells(std::string_view(Line.constData(), std::size_t(Line.size())), Reading, Row);
  return Row;
}

TQueryInk InkFor(TMode Mode) {
  TQueryInk Ink;
  // The ink holds a pointer to the palette, not a copy, so the palette has to outlive the match.
  Ink.Palette = Mode == Classic ? &ClassicPalette() : &XtermPalette();
  return Ink;
}

bool QueryMatches(const QByteArray& Query, const QByteArray& Line, TMode Mode) {
  const TQuery Parsed = TQuery::Parse(Query.toStdString());
  // Matching goes on after a refusal and gives false, so a row that expects a match fails and the
  // log tells why.
  if (!Parsed.Valid()) qWarning() << "refused:" << Parsed.Error().Message.c_str();
  return Parsed.Matches(CellsOf(Line, Mode), InkFor(Mode));
}
}  // namespace

class TestQuery : public QObject {
  Q_OBJECT

 private slots:
  void matchesLines_data();
  void matchesLines();
  void refusesMalformedQueries_data();
  void refusesMalformedQueries();
  void emptyQueryMatchesEverything();
  void knowsWhetherItReadsRendering();
  void catastrophicRegexGivesUp();
  void regexRequiredText_data();
  void regexRequiredText();
  void visibleTextSkipsEscapesAndCoveredCells();
  void contextFilterShowsGroups_data();
  void contextFilterShowsGroups();
};

void TestQuery::matchesLines_data() {
  QTest::addColumn<QByteArray>("Query");
  QTest::addColumn<QByteArray>("Line");
  // The mode travels as an int, a type Qt's tables already know, and is cast back in matchesLines.
  QTest::addColumn<int>("Mode");
  QTest::addColumn<bool>("Expected");

  const auto Row = [](const char* Name, const char* Query, const QByteArray& Line, TMode Mode,
                      bool Expected) {
    QTest::newRow(Name) << QByteArray(Query) << Line << int(Mode) << Expected;
  };
  // Text, folded as the search folds it.
  Row("word, other case", "error", "An ERROR here", Terminal, true);
  Row("word absent", "error", "all fine", Terminal, false);
  // The line holds Cyrillic capitals that look like C, O and P, so folding has to join look-alike
  // letters as well as upper and lower case.
  Row("Latin word finds Cyrillic look-alikes", "cop", "\xd0\xa1\xd0\x9e\xd0\xa0", Terminal, true);
  Row("Cyrillic folds case", "\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0",
      "\xd0\x9e\xd0\xa8\xd0\x98\xd0\x91\xd0\x9a\xd0\x90!", Terminal, true);
  // The line has two spaces where the query has one; runs of blanks are not squeezed together.
  Row("quoted text keeps its spaces", "\"disk full\"", "the disk  full", Terminal, false);
  Row("quoted text found", "\"disk full\"", "the DISK FULL now", Terminal, true);
  Row("escaped quote inside quotes", "\"say \\\"hi\\\"\"", "they say \"hi\"", Terminal, true);
  Row("exact case matches", "case:Error", "an Error", Terminal, true);
  Row("exact case refuses other case", "case:Error", "an ERROR", Terminal, false);
  Row("exact case quoted", "case:\"Disk Full\"", "Disk Full", Terminal, true);
  Row("escape bytes are not text", "31m", "\x1b[31mred", Terminal, false);
  Row("escape bytes are not text (classic)", "31m", "\x1b[31mred", Classic, false);
  // The colour changes between the two words, but the text is searched as one run.
  Row("text across colour change", "redblue", "\x1b[31mred\x1b[34mblue", Terminal, true);
  // Unquoted, this word would be the operator and the query would be refused for want of a term
  // before it.
  Row("keyword-like words quoted", "\"and\"", "this and that", Terminal, true);
  // Regular expressions over the visible text.
  Row("regex", "/^[0-9]+ ms$/", "250 ms", Terminal, true);
  // The opposite of plain words: a regular expression minds case unless the i flag follows it.
  Row("regex is case-sensitive", "/warn/", "WARN", Terminal, false);
  Row("regex with i", "/warn/i", "WARN", Terminal, true);
  // Both anchors hold only if the escape sequences around the word are gone before matching.
  Row("regex sees no escape bytes", "/^red$/", "\x1b[31mred\x1b[0m", Terminal, true);
  Row("regex with escaped slash", "/a\\/b/", "path a/b", Terminal, true);
  // Three characters in six bytes: the dot has to count characters, or {3} between the anchors
  // would fail.
  Row("regex over UTF-8", "/^.{3}$/", "\xd0\x90\xd0\x91\xd0\x92", Terminal, true);
  // Operators.
  Row("side by side means and", "disk full", "full disk", Terminal, true);
  Row("and needs both", "disk and full", "disk only", Terminal, false);
  Row("or takes either", "disk or full", "full only", Terminal, true);
  Row("not", "not debug", "info line", Terminal, true);
  Row("not refuses", "not debug", "DEBUG line", Terminal, false);
  // Read as a1 or (b1 and c1), so a1 is enough. With the parentheses of the next row c1 is needed
  // as well, and the same line fails.
  Row("and binds tighter than or", "a1 or b1 c1", "a1", Terminal, true);
  Row("parentheses group", "(a1 or b1) c1", "a1", Terminal, false);
  Row("not of a group", "not (a1 or b1)", "c1", Terminal, true);
  Row("not not", "not not a1", "a1", Terminal, true);
  // Colours in terminal mode: basic, bright, 256 and 24-bit.
  Row("fg:red, basic", "fg:red", "\x1b[31mE", Terminal, true);
  Row("fg:red, bright form", "fg:red", "\x1b[91mE", Terminal, true);
  Row("fg:red, bold as bright", "fg:red", "\x1b[1;31mE", Terminal, true);
  Row("fg:red, 256-colour index 1", "fg:red", "\x1b[38;5;1mE", Terminal, true);
  Row("fg:red, 256-colour cube red", "fg:red", "\x1b[38;5;196mE", Terminal, true);
  Row("fg:red, 24-bit near red", "fg:red", "\x1b[38;2;220;20;30mE", Terminal, true);
  Row("fg:red refuses green", "fg:red", "\x1b[32mE", Terminal, false);
  Row("fg:red refuses 24-bit blue", "fg:red", "\x1b[38;2;0;0;230mE", Terminal, false);
  // The red cells are all blank and the x comes after the reset, so no visible glyph is red.
  Row("fg:red needs a glyph, not a blank", "fg:red", "\x1b[31m   \x1b[0mx", Terminal, false);
  Row("fg:red of hidden text", "fg:red", "\x1b[8;31mE", Terminal, false);
  Row("fg:default", "fg:default", "plain", Terminal, true);
  // Text with no colour set answers to fg:default alone, whatever shade it is drawn in.
  Row("default text is no named colour", "fg:white", "plain", Terminal, false);
  // A background shows without a glyph, so blanks count here though they do not for fg.
  Row("bg:blue on blanks", "bg:blue", "\x1b[44m   ", Terminal, true);
  Row("bg:blue refuses fg blue", "bg:blue", "\x1b[34mx", Terminal, false);
  Row("reverse video swaps colours", "bg:red", "\x1b[7;31mx", Terminal, true);
  // #ff8800 is 255, 136, 0. This colour is off by 15, 4 and 10, within the tolerance; the next row
  // is off by 55 in red and fails.
  Row("hex within 32", "fg:#ff8800", "\x1b[38;2;240;140;10mx", Terminal, true);
  Row("hex beyond 32", "fg:#ff8800", "\x1b[38;2;200;136;0mx", Terminal, false);
  // Code 31 carries no RGB value, so the hex colour is compared with what the palette gives for
  // it.
  Row("hex of a palette entry", "fg:#cd0000", "\x1b[31mx", Terminal, true);
  // Colours in the classic rules, against the classic palette.
  Row("classic fg:red", "fg:red", "\x1b[31mE", Classic, true);
  Row("classic fg:red refuses cyan", "fg:red", "\x1b[36mE", Classic, false);
  // Attributes and links.
  Row("bold", "bold", "\x1b[1mB\x1b[0m plain", Terminal, true);
  Row("bold refuses plain", "bold", "plain", Terminal, false);
  // Bold changes nothing on a blank, so the cell does not count, while the line under a blank in
  // the next row can be seen.
  Row("bold of a blank only", "bold", "\x1b[1m \x1b[0mx", Terminal, false);
  Row("underline of a blank shows", "underline", "\x1b[4m \x1b[0mx", Terminal, true);
  Row("italic", "italic", "\x1b[3mi", Terminal, true);
  // The second sequence, with an empty address, closes the link, so only the word here carries it.
  Row("link", "link", "see \x1b]8;;https://example.org\x1b\\here\x1b]8;;\x1b\\", Terminal, true);
  Row("no link", "link", "see here", Terminal, false);
  // Text and rendering together.
  Row("red error", "fg:red error", "\x1b[31mERROR\x1b[0m disk", Terminal, true);
  // Each term is asked of the whole line, not of the same cells: WARN supplies the red and the
  // plain error supplies the word.
  Row("red but another word", "fg:red error", "\x1b[31mWARN\x1b[0m error", Terminal, true);
  Row("not red", "error not fg:red", "\x1b[33mERROR", Terminal, true);
}

void TestQuery::matchesLines() {
  QFETCH(QByteArray, Query);
  QFETCH(QByteArray, Line);
  QFETCH(int, Mode);
  QFETCH(bool, Expected);
  QCOMPARE(QueryMatches(Query, Line, TMode(Mode)), Expected);
}

void TestQuery::refusesMalformedQueries_data() {
  QTest::addColumn<QByteArray>("Query");
  QTest::addColumn<int>("Position");
  QTest::addColumn<QString>("Message");

  // Position counts from 0 in the query text, and the query doubles as the row's name.
  const auto Row = [](const char* Query, int Position, const char* Message) {
    QTest::newRow(Query) << QByteArray(Query) << Position << QString(Message);
  };
  // Something left open is reported where it opens, not at the end of the query where the lack is
  // noticed.
  Row("\"unclosed", 0, "unclosed quote");
  Row("a \"\"", 2, "empty text");
  Row("/abc", 0, "unclosed regular expression");
  Row("//", 0, "empty regular expression");
  // The pattern a(b starts at 1 and fails at its own end, offset 3; 1 + 3 gives 4 in the query.
  Row("/a(b/", 4, "missing closing parenthesis");
  Row("/ab/x", 4, "unknown regular expression flag 'x'");
  Row("(a or b", 0, "unclosed '('");
  Row("a )", 2, "unexpected ')'");
  Row("()", 0, "empty parentheses");
  // A missing operand after an operator is reported at the end of the query: "a or" is four
  // characters long, so 4.
  Row("a or", 4, "'or' needs a term after it");
  Row("a and", 5, "'and' needs a term after it");
  Row("not", 3, "'not' needs a term after it");
  Row("or a", 0, "'or' needs a term before it");
  // The second operator is the one at fault, and it starts at 6.
  Row("a and and b", 6, "'and' needs a term before it");
  // The position skips the three characters of the prefix and points at the colour name.
  Row("fg:reed", 3, "unknown colour 'reed'");
  Row("bg:", 3, "a colour is missing");
  Row("fg:#12345", 3, "unknown colour '#12345'");
  Row("case:", 5, "case: needs a word");
}

void TestQuery::refusesMalformedQueries() {
  QFETCH(QByteArray, Query);
  QFETCH(int, Position);
  QFETCH(QString, Message);
  const TQuery Parsed = TQuery::Parse(Query.toStdString());
  QVERIFY(!Parsed.Valid());
  QCOMPARE(int(Parsed.Error().Position), Position);
  // Only the start is compared, so a message may go on with more detail.
  QVERIFY2(QString::fromStdString(Parsed.Error().Message).startsWith(Message),
           Parsed.Error().Message.c_str());
  // A query that could not be read matches nothing, not everything.
  QVERIFY(!Parsed.Matches(CellsOf("a b reed", Terminal), InkFor(Terminal)));
}

void TestQuery::emptyQueryMatchesEverything() {
  for (const char* Text : {"", "   "}) {
    const TQuery Parsed = TQuery::Parse(Text);
    QVERIFY(Parsed.Valid());
    // Empty and refused queries have to stay apart: this one is valid and lets every line through,
    // a refused one lets none through.
    QVERIFY(Parsed.Empty());
    QVERIFY(Parsed.Matches(CellsOf("anything", Terminal), InkFor(Terminal)));
  }
  // Nesting is bounded, so no query runs the reader out of stack.
  const std::string Deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  QVERIFY(!TQuery::Parse(Deep).Valid());
  std::string Nots;
  for (int Index = 0; Index < 100000; ++Index) Nots += "not ";
  // Each not opens a level of its own, so the limit has to hold for chains without a single
  // parenthesis.
  QCOMPARE(TQuery::Parse(Nots + "a").Error().Message, std::string("nested too deeply"));
}

void TestQuery::knowsWhetherItReadsRendering() {
  // Words and regular expressions need only the text. One colour or attribute term anywhere, even
  // under or or not, makes the answer true.
  QVERIFY(!TQuery::Parse("error or /x+/ not \"a b\"").NeedsRendering());
  QVERIFY(TQuery::Parse("error or fg:red").NeedsRendering());
  QVERIFY(TQuery::Parse("not bold").NeedsRendering());
}

void TestQuery::regexRequiredText_data() {
  QTest::addColumn<QString>("Pattern");
  QTest::addColumn<QString>("Required");
  const auto Row = [](const char* Name, const char* Pattern, const char* Required) {
    QTest::newRow(Name) << QString::fromUtf8(Pattern) << QString::fromUtf8(Required);
  };
  Row("a plain word", "timeout", "timeout");
  // The certain runs are "id=9" with four characters and " in 1" with five; blanks count, and the
  // longer run wins.
  Row("the longest run", "id=9[0-9]+ in 1", " in 1");
  // The s may be missing, so it leaves the first run at "error", five characters against the six
  // of " found".
  Row("a quantified letter drops out", "errors? found", " found");
  // The runs are "abc", "ef" and "hijk": the letter before a star or braces is left out of its
  // run.
  Row("star and braces too", "abcd*efg{2}hijk", "hijk");
  // The c occurs at least once and stays, but it may repeat, so the run ends there. "abc" and
  // "def" are equally long and the first wins.
  Row("plus keeps its letter", "abc+def", "abc");
  Row("a group is skipped, optional or not", "(abcdef)?xyz", "xyz");
  Row("a class is skipped", "[a-z]+ request", " request");
  // A ] right after the opening bracket is a member of the class, and the one in [:alpha:] ends
  // only the name. Taking either for the end would leak class text into the run.
  Row("a class with ] and a POSIX name", "[]x[:alpha:]]abc", "abc");
  Row("escaped punctuation is itself", "a\\.log", "a.log");
  // What stood before the escape is kept, but nothing after it is read, so the longer wxyz is not
  // found.
  Row("an escaped letter stops the scan", "abc\\d{3}wxyz", "abc");
  Row("braces of a code are not text", "\\x{41}bcdef", "");
  // Either branch can match without the other, so neither word is sure to be in the line.
  Row("alternation: nothing is certain", "alpha|beta", "");
  Row("inline options: nothing is certain", "(?i)alpha", "");
  // The longest run has two characters and is dropped, while rows above accept three.
  Row("too short to help", "ab.c", "");
  // The literal is split in two because a hex escape in C++ would otherwise swallow the d that
  // follows it.
  Row("non-ASCII ends a run", "abc\xc3\xa9" "defg", "defg");
}

void TestQuery::regexRequiredText() {
  QFETCH(QString, Pattern);
  QFETCH(QString, Required);
  QCOMPARE(QString::fromStdString(RequiredLiteral(Pattern.toStdString())), Required);
  // A compiled expression carries it, unless it ignores case.
  std::string Error;
  std::size_t Offset = 0;
  const auto Exact = TRegexTerm::Compile(Pattern.toStdString(), false, Error, Offset);
  const auto AnyCase = TRegexTerm::Compile(Pattern.toStdString(), true, Error, Offset);
  QVERIFY(Exact && AnyCase);
  QCOMPARE(QString::fromStdString(Exact->RequiredText()), Required);
  // The required text is exact. With case ignored, a line in other letters could match without
  // containing it, so none may be offered.
  QVERIFY(AnyCase->RequiredText().empty());
}

void TestQuery::catastrophicRegexGivesUp() {
  // The nested plus signs can share out a run of a's in exponentially many ways. With 40 of them
  // and a final ! that defeats the $, plain backtracking would try them all.
  const TQuery Parsed = TQuery::Parse("/(a+)+$/");
  QVERIFY(Parsed.Valid());
  const QByteArray Line = QByteArray(40, 'a') + "!";
  bool LimitHit = false;
  // Giving up counts as no match, and the flag is what tells it from a real one.
  QVERIFY(!Parsed.Matches(CellsOf(Line, Terminal), InkFor(Terminal), &LimitHit));
  QVERIFY(LimitHit);
  // Cleared by hand, so the next match shows that an ordinary line leaves the flag alone.
  LimitHit = false;
  QVERIFY(Parsed.Matches(CellsOf("aaa", Terminal), InkFor(Terminal), &LimitHit));
  QVERIFY(!LimitHit);
}

void TestQuery::visibleTextSkipsEscapesAndCoveredCells() {
  // A wide character takes two cells but is one character; a combining
  // accent follows its letter.
  const TCellRow Row = CellsOf("\x1b[31m\xe4\xb8\xad|e\xcc\x81|\x1b[0m", Terminal);
  QCOMPARE(VisibleText(Row), std::string("\xe4\xb8\xad|e\xcc\x81|"));
}

void TestQuery::contextFilterShowsGroups_data() {
  // Matches: one character per line, 'x' for a matching line. Shown: the
  // lines shown, "--" for a separator.
  QTest::addColumn<QString>("Matches");
  QTest::addColumn<int>("Context");
  QTest::addColumn<QString>("Shown");
  QTest::newRow("no match") << "....." << 2 << "";
  QTest::newRow("no context") << ".x.x." << 0 << "1 -- 3";
  QTest::newRow("adjacent matches, no separator") << ".xx.." << 0 << "1 2";
  QTest::newRow("context clipped at both ends") << "x...x" << 1 << "0 1 -- 3 4";
  // With one line of context the groups are 0 to 1 and 2 to 4. No line is left out between them,
  // so no separator appears.
  QTest::newRow("groups that touch merge") << "x..x." << 1 << "0 1 2 3 4";
  QTest::newRow("groups with a gap") << "x...x..." << 1 << "0 1 -- 3 4 5";
  QTest::newRow("match inside after-context extends it") << "x.x...." << 1 << "0 1 2 3";
  QTest::newRow("before-context holds only N lines") << "......x" << 2 << "4 5 6";
  QTest::newRow("widest context") << "x...................x" << 9
                                  << "0 1 2 3 4 5 6 7 8 9 -- 11 12 13 14 15 16 17 18 19 20";
}

void TestQuery::contextFilterShowsGroups() {
  QFETCH(QString, Matches);
  QFETCH(int, Context);
  QFETCH(QString, Shown);
  query::TContextFilter<int> Filter(Context);
  QStringList Out;
  // Lines go in one at a time, so those before a match come out only once the match arrives.
  // Nothing is called after the loop: whatever is shown has to come out during Take.
  for (int Index = 0; Index < Matches.size(); ++Index)
    Filter.Take(
        Index, Matches[Index] == QLatin1Char('x'), Index,
        [&](int Line, int Payload) {
          // A failed QCOMPARE returns from this lambda only; the test is marked as failed but the
          // loop runs on.
          QCOMPARE(Payload, Line);  // each line keeps its own payload
          Out << QString::number(Line);
        },
        [&] { Out << QStringLiteral("--"); });
  QCOMPARE(Out.join(QLatin1Char(' ')), Shown);
}

// Builds a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
