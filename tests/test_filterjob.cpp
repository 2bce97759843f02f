// SPDX-License-Identifier: MIT
// The background filter: its lines are exactly those a plain per-line loop over
// the cells finds, in both readings and encodings, on one thread or two; a
// cancel leaves a sorted prefix; a grown document is scanned on in order.
#include <QtTest>
#include <random>

#include "cp1251.h"
#include "query/bytefilter.h"
#include "query/filterjob.h"
#include "rowcells.h"
#include "stringlist.h"

using namespace chromapane;
using namespace chromapane::query;

namespace {

// Enough lines for the job to cut the range between two threads.
constexpr int kTwoThreadLines = TFilterJob::kLinesForTwoThreads + 3 * TFilterJob::kChunkLines / 2;
constexpr int kSmallLines = 3000;
// A line gets from none to this many pieces, so empty lines occur as well.
constexpr int kFragmentsPerLine = 6;

// Pieces the generated lines are made of: words, words split by escapes,
// look-alikes, Cyrillic, combining and wide characters, controls, colours.
const char* const kFragments[] = {
    "error",
    "Error ",
    "ERR\x1b[31mOR",
    "warn",
    "info ",
    "\x1b[31m",
    "\x1b[1;32m",
    "\x1b[0m",
    "\x1b[7m",
    " ",
    "\x1b(0qq\x1b(B",
    "\x1b(0",
    "\x0e",
    "\x0f",
    "qq ",
    "\t",
    "ab\rX",
    "EPOCH",
    "\xd0\x95\xd0\xa0\xd0\x9e\xd0\xa1\xd0\x9d",
    "\xd0\x9e\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0",
    "e\xcc\x81t\xc3\xa9",
    "\xe6\x97\xa5\xe6\x9c\xac",
    ": ",
    "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\",
    "\x1b[4mu\x1b[24m",
    "\xff\xfe",
    "x",
    "12:00:01 ",
    "\x1b[",
    "\x1b[48;5;21mbg\x1b[49m",
    "\x1b[m ",
    "\x1b[38;5;196m",
    "\x1b[44mab\x1b[K",
    "\x1b[31;",
    "c ",
};

// A line that leaves a red pen on a red background and line-drawing letters,
// and the plain line after it, whose look depends on that state alone.
constexpr const char* kStateSetter = "\x1b[41m\x1b[31m\x0f\x1b(0";
constexpr const char* kStateReader = "qq PLAIN";

// Adds Count lines to Lines, the same every time, in UTF-8 or code page 1251.
// With MarkChunks, each chunk of the job starts with kStateReader after kStateSetter.
void AddDocument(TStringList& Lines, int Count, bool Utf8, bool MarkChunks = false,
                 unsigned Seed = 7) {
  std::mt19937 Random(Seed);
  // The standard leaves the distributions' results to each library, so the document may differ
  // between builds. That does no harm, as expected lines are worked out from the same list.
  std::uniform_int_distribution<std::size_t> Pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> Length(0, kFragmentsPerLine);
  for (int Index = 0; Index < Count; ++Index) {
    std::string Line;
    for (int Piece = Length(Random); Piece > 0; --Piece) Line += kFragments[Pick(Random)];
    // The pieces are drawn even for a line that is then replaced, so marking leaves the other
    // lines as they were. The setter is the last line of a chunk and the reader the first of the
    // next.
    if (MarkChunks && (Index + 1) % TFilterJob::kChunkLines == 0) Line = kStateSetter;
    if (MarkChunks && Index > 0 && Index % TFilterJob::kChunkLines == 0) Line = kStateReader;
    // The pieces are written in UTF-8 and have to be recoded for the code page 1251 reading.
    Lines.Add(Utf8 ? Line : EncodeCp1251(QString::fromUtf8(Line)));
  }
}

// Sets the same colours as classic defaults and classic start. Fields not set here keep their own
// defaults, and the loop and the job are given the same reading, so both start from equal states.
TFilterReading MakeReading(bool Terminal, bool Utf8) {
  TFilterReading Reading;
  Reading.Terminal = Terminal;
  Reading.Options.Utf8 = Utf8;
  Reading.ClassicDefaults = TColourDefaults{0xC0C0C0, 0x000000};
  Reading.ClassicStart = TColourState{0xC0C0C0, 0x000000, false};
  return Reading;
}

// The matching lines a loop over every line's cells finds, the state carried in order.
std::vector<int> LoopResult(const TStringList& Lines, const TQuery& Query,
                            const TFilterReading& Reading) {
  std::vector<int> Result;
  // Working copies: each line changes them for the lines after it. That is why every line has to
  // be interpreted, matching or not.
  TTermState Terminal = Reading.TerminalStart;
  TColourState Classic = Reading.ClassicStart;
  TCellRow Row;
  for (int Index = 0; Index < Lines.Count(); ++Index) {
    if (Reading.Terminal)
      InterpretTerminalLine(Lines.Strings(Index), Terminal, Reading.Options, Row);
    else
      ClassicRowCells(Lines.Strings(Index), Classic, Reading.ClassicDefaults, Reading.Options.Utf8,
                      Row);
    if (Query.Matches(Row, Reading.Ink)) Result.push_back(Index);
  }
  return Result;
}

// Runs a job over the whole list and collects its lines after Wait, so the result is complete. The
// last constructor argument is the generation, which does not matter here.
std::vector<int> JobResult(const TStringList& Lines, const std::string& Text,
                           const TFilterReading& Reading, int Threads) {
  TFilterJob Job(Lines, TQuery::Parse(Text), Reading, 1);
  Job.Start(0, Lines.Count(), Threads);
  Job.Wait();
  std::vector<int> Result;
  Job.TakeNew(Result);
  return Result;
}

const char* ReadingName(bool Terminal, bool Utf8) {
  if (Terminal) return Utf8 ? "terminal utf-8" : "terminal 1251";
  return Utf8 ? "classic utf-8" : "classic 1251";
}

}  // namespace

// The comparisons set a job against LoopResult on the same generated lines, so a change to the
// pieces needs no new expected numbers. The query rows still have to suit the pieces, or they
// compare empty results.
class TestFilterJob : public QObject {
  Q_OBJECT

 private slots:
  void matchesThePerLineLoop_data();
  void matchesThePerLineLoop();
  void twoThreadsGiveTheOneThreadResult_data();
  void twoThreadsGiveTheOneThreadResult();
  void cancelLeavesASortedPrefix();
  void extendScansTheGrownLinesInOrder();
  void malformedQueryGivesNoLines();
  void emptyQueryGivesEveryLine();
  void resultsCarryTheGeneration();
};

void TestFilterJob::matchesThePerLineLoop_data() {
  QTest::addColumn<QString>("Query");
  QTest::newRow("plain word") << "error";
  // The bytes of ERR\x1b[31mOR do not hold these letters in a row, only its cells do. A search of
  // the raw bytes alone would miss such a line.
  QTest::newRow("word split by an escape") << "erro";
  QTest::newRow("two words side by side") << "error warn";
  QTest::newRow("or and not") << "(warn or info) and not error";
  QTest::newRow("not alone") << "not error";
  QTest::newRow("exact case") << "case:Error";
  // No piece has ERROR unbroken in its bytes; it appears once the escape inside ERR\x1b[31mOR is
  // taken out.
  QTest::newRow("exact case absent form") << "case:ERROR";
  QTest::newRow("quoted text with a space") << "\"error warn\"";
  QTest::newRow("look-alike Latin for Cyrillic") << "EPOCH";
  QTest::newRow("Cyrillic word in any case") << "\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0";
  QTest::newRow("accented letters") << "\xc3\xa9t";
  QTest::newRow("line-drawing letters") << "qq";
  // When ab\rX opens a line, a terminal goes back to column 0 and X covers the a, which shows Xb.
  // The bytes hold no such pair.
  QTest::newRow("carriage return overwrite") << "Xb";
  QTest::newRow("regular expression") << "/err.r/i";
  QTest::newRow("regular expression anchored") << "/^error/";
  QTest::newRow("regular expression holding a text") << "/error [a-z]+/";
  // The s is optional, so a line with just error must be found; a text search ahead of the
  // expression could ask for error but not for errors.
  QTest::newRow("regular expression, optional letter") << "/errors?/";
  QTest::newRow("regular expression, optional group") << "/err(or)? ?warn/";
  QTest::newRow("regular expression, escaped dot") << "/b\\.? c/";
  QTest::newRow("foreground colour") << "fg:red";
  QTest::newRow("colour and word") << "fg:red and error";
  QTest::newRow("word or colour") << "warn or fg:green";
  QTest::newRow("not colour") << "not bg:default";
  QTest::newRow("attributes and links") << "bold or underline or link";
  QTest::newRow("word absent from every line") << "quokka";
  QTest::newRow("text ending in a space") << "\"b c \"";
  // These characters stand in the bytes of many escape sequences, where they must not count as a
  // match unless the cells show them.
  QTest::newRow("digits of colour sequences") << "31m";
}

void TestFilterJob::matchesThePerLineLoop() {
  QFETCH(QString, Query);
  const std::string Text = Query.toStdString();
  for (const bool Utf8 : {true, false}) {
    TStringList Lines;
    AddDocument(Lines, kSmallLines, Utf8);
    for (const bool Terminal : {false, true}) {
      const TFilterReading Reading = MakeReading(Terminal, Utf8);
      const std::vector<int> Expected = LoopResult(Lines, TQuery::Parse(Text), Reading);
      const std::vector<int> Found = JobResult(Lines, Text, Reading, 1);
      // Only the counts are reported. If they are equal, the two results hold different lines.
      if (Found != Expected)
        QFAIL(qPrintable(QStringLiteral("%1: %2 lines found, %3 expected")
                             .arg(ReadingName(Terminal, Utf8))
                             .arg(Found.size())
                             .arg(Expected.size())));
    }
  }
}

void TestFilterJob::twoThreadsGiveTheOneThreadResult_data() {
  QTest::addColumn<QString>("Query");
  QTest::addColumn<bool>("Terminal");
  QTest::addColumn<bool>("ReaderMatches");
  QTest::newRow("classic word") << "error" << false << false;
  // Classic lines start in the font's colour whatever came before.
  QTest::newRow("classic colour, state from the first half") << "fg:red or plain" << false << true;
  // The setter shifts in and selects the line-drawing set, in which q is a horizontal line. The
  // reader's qq are then no letters and must not match. A second thread starting in the plain set
  // would wrongly find them.
  QTest::newRow("terminal word, character sets from the first half") << "qq" << true << false;
  // Capitals are the same in the line-drawing set, so PLAIN can still be read, and it is red only
  // through the pen carried over from the setter.
  QTest::newRow("terminal colour, pen from the first half") << "fg:red and plain" << true << true;
}

void TestFilterJob::twoThreadsGiveTheOneThreadResult() {
  QFETCH(QString, Query);
  QFETCH(bool, Terminal);
  QFETCH(bool, ReaderMatches);
  const std::string Text = Query.toStdString();
  TStringList Lines;
  AddDocument(Lines, kTwoThreadLines, true, true);
  const TFilterReading Reading = MakeReading(Terminal, true);
  const std::vector<int> Expected = LoopResult(Lines, TQuery::Parse(Text), Reading);
  // Keeps the comparison below from passing on two empty results.
  QVERIFY(!Expected.empty());
  // The line opening the second half matches only as the state before it makes it look.
  const int SecondHalf = TFilterJob::kChunkLines * 3;
  QCOMPARE(std::binary_search(Expected.begin(), Expected.end(), SecondHalf), ReaderMatches);
  QCOMPARE(JobResult(Lines, Text, Reading, 2), Expected);
}

void TestFilterJob::cancelLeavesASortedPrefix() {
  TStringList Lines;
  AddDocument(Lines, kTwoThreadLines, true);
  const TFilterReading Reading = MakeReading(true, true);
  const std::vector<int> Full = LoopResult(Lines, TQuery::Parse("fg:red"), Reading);
  for (const int Threads : {1, 2}) {
    TFilterJob Job(Lines, TQuery::Parse("fg:red"), Reading, 1);
    Job.Start(0, Lines.Count(), Threads);
    // Polls until the first lines arrive or the job ends. Either is fine: the checks below hold
    // for any prefix, from nothing to the full result. They count on TakeNew adding to Taken
    // rather than replacing it.
    std::vector<int> Taken;
    while (Taken.empty() && !Job.Finished()) Job.TakeNew(Taken);
    Job.Cancel();
    QVERIFY(Job.Finished());
    // Fetches what was found between the last poll and the cancel.
    Job.TakeNew(Taken);
    // Has to come before std::equal, which reads as many elements of Full as Taken holds.
    QVERIFY(Taken.size() <= Full.size());
    // With two threads this also means that lines of the second half may not be handed over while
    // some of the first are still missing.
    QVERIFY(std::equal(Taken.begin(), Taken.end(), Full.begin()));
    Job.Extend(Lines.Count() + 1);  // a cancelled job stays stopped
    QVERIFY(Job.Finished());
  }
}

void TestFilterJob::extendScansTheGrownLinesInOrder() {
  // The pen set red by the last line of the first part colours the lines added after.
  TStringList Lines;
  AddDocument(Lines, kSmallLines, true);
  // Puts the character set and attributes into a known state whatever the random lines left: plain
  // letters, so that grown stays readable, and a red pen with all else reset.
  Lines.Add("start \x0f\x1b(B\x1b[0;31m");
  const int OldEnd = Lines.Count();
  const TFilterReading Reading = MakeReading(true, true);
  TFilterJob Job(Lines, TQuery::Parse("fg:red and grown"), Reading, 3);
  Job.Start(0, OldEnd);
  Job.Wait();
  std::vector<int> Taken;
  Job.TakeNew(Taken);
  QVERIFY(Taken.empty());
  // The job reads the caller's list and not a copy, so lines are added only while it is idle,
  // after Wait and before Extend.
  Lines.Add("grown line");
  Lines.Add("\x1b[0mgrown but plain");
  // Takes the new end of the range, not the number of lines added.
  Job.Extend(Lines.Count());
  Job.Wait();
  Job.TakeNew(Taken);
  // The generated 3000 lines and the start line make OldEnd 3001, the index of the first added
  // line. The second resets the pen before its text and so does not match.
  QCOMPARE(Taken, std::vector<int>{OldEnd});
  QCOMPARE(Taken, LoopResult(Lines, TQuery::Parse("fg:red and grown"), Reading));
  // Progress counts from the first line over both passes, 3003 here, not just the lines of the
  // last Extend.
  QCOMPARE(Job.LinesDone(), std::int64_t(Lines.Count()));
  QCOMPARE(Job.LinesWanted(), std::int64_t(Lines.Count()));
}

void TestFilterJob::malformedQueryGivesNoLines() {
  TStringList Lines;
  AddDocument(Lines, kSmallLines, true);
  // In turn an open bracket, a colour key without a colour, an unclosed character set and a
  // missing operand. The job must still come to an end, or Wait would not return.
  for (const char* Text : {"(error", "fg:", "/[/", "error and"}) {
    TFilterJob Job(Lines, TQuery::Parse(Text), MakeReading(false, true), 1);
    QVERIFY(!Job.Query().Valid());
    Job.Start(0, Lines.Count());
    Job.Wait();
    std::vector<int> Taken;
    Job.TakeNew(Taken);
    QVERIFY2(Taken.empty(), Text);
  }
}

void TestFilterJob::emptyQueryGivesEveryLine() {
  TStringList Lines;
  AddDocument(Lines, kSmallLines, true);
  const std::vector<int> Expected = LoopResult(Lines, TQuery::Parse(""), MakeReading(true, true));
  // Lines without any pieces count too, so an empty query must match a row with no cells.
  QCOMPARE(int(Expected.size()), Lines.Count());
  QCOMPARE(JobResult(Lines, "", MakeReading(true, true), 2), Expected);
}

void TestFilterJob::resultsCarryTheGeneration() {
  TStringList Lines;
  AddDocument(Lines, kSmallLines, true);
  TFilterJob Job(Lines, TQuery::Parse("error"), MakeReading(false, true), 42);
  Job.Start(0, Lines.Count());
  Job.Wait();
  std::vector<int> Taken;
  // TakeNew returns the number given to the constructor, so a caller can tell the lines of an
  // earlier job from those of the current one.
  QCOMPARE(Job.TakeNew(Taken), std::uint64_t(42));
  QVERIFY(!Taken.empty());
  QVERIFY(std::is_sorted(Taken.begin(), Taken.end()));
}

QTEST_GUILESS_MAIN(TestFilterJob)
#include "test_filterjob.moc"
