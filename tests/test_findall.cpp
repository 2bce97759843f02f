// SPDX-License-Identifier: MIT
// The find engine: what a query matches in a line's visible text (case, whole
// word, regular expression, escape bytes), next and previous from a position,
// the count on a worker thread, and find in the view.
#include <QtTest>

#include "findall.h"
#include "plaintext.h"
#include "testsupport.h"

using namespace chromapane;

namespace {
TFindQuery Query(const QString& Text, bool MatchCase = false, bool WholeWord = false,
                 bool Regex = false) {
  return TFindQuery{Text, MatchCase, WholeWord, Regex};
}

// Only these two settings differ between the tests; everything else in the reading keeps its
// default.
TRowReading Reading(bool Terminal, bool Utf8 = false) {
  TRowReading Result;
  Result.Terminal = Terminal;
  Result.Options.Utf8 = Utf8;
  return Result;
}

std::vector<std::string> Document() {
  return {"error one", "nothing", "two error error", "ERROR three", "last error"};
}

// The source holds a reference to Lines and hands out views into its strings. Lines must outlive
// the source and stay unchanged while a finder or a counter's worker reads from it.
TLineSource SourceOf(const std::vector<std::string>& Lines) {
  return [&Lines](int Index) { return std::string_view(Lines[std::size_t(Index)]); };
}
}  // namespace

class TestFindAll : public QObject {
  Q_OBJECT
 private slots:
  void plainVisibleText_data();
  void plainVisibleText();
  void countInLine_data();
  void countInLine();
  void matchCells();
  void invalidRegularExpression();
  void findNextAndPrevious_data();
  void findNextAndPrevious();
  void countOnWorker();
  void countOnWorkerAgreesLineByLine_data();
  void countOnWorkerAgreesLineByLine();
  void cancelStopsCount();
  void viewFindsAndCounts();
  void countFollowsAppendedLines();
};

void TestFindAll::plainVisibleText_data() {
  QTest::addColumn<QByteArray>("Line");
  QTest::addColumn<bool>("Plain");
  QTest::addColumn<QByteArray>("Visible");
  // 37 bytes are four groups of eight and five over. The positions tried below include both sides
  // of the first group's end (7 and 8) and the very last byte (36), so a scan that takes several
  // bytes at a time has to look at its tail as well.
  const QByteArray Long(37, 'x');
  QTest::newRow("text") << Long << true << Long;
  QTest::newRow("colours") << QByteArray("\x1b[1;31ma\x1b[0mb") << true << QByteArray("ab");
  // 0x20 and 0x7E are the edges of printable ASCII, next to the refused 0x1F and 0x7F below. Bytes
  // from 0x80 up are visible text too, which a comparison of signed chars would get wrong.
  QTest::newRow("bytes 0x20, 0x7E, 0x80, 0xFF") << QByteArray(" ~\x80\xff") << true
                                               << QByteArray(" ~\x80\xff");
  for (const int At : {0, 7, 8, 20, 36}) {
    for (const char Control : {'\x1f', '\x7f', '\t', '\0'}) {
      QByteArray Line = Long;
      // One byte is overwritten and the length stays 37, so the NUL case is a NUL inside the line
      // and not a shorter line.
      Line[At] = Control;
      QTest::addRow("control 0x%02x at %d", unsigned(Control), At) << Line << false << QByteArray();
    }
  }
  // A colour sequence with digits is simply left out, but these three make the line not plain. The
  // visible text given for such a line is a filler that is not compared.
  QTest::newRow("cursor movement") << QByteArray("a\x1b[5Cb") << false << QByteArray();
  QTest::newRow("reset without a digit") << QByteArray("a\x1b[mb") << false << QByteArray();
  QTest::newRow("unfinished") << QByteArray("a\x1b[31") << false << QByteArray();
}

void TestFindAll::plainVisibleText() {
  QFETCH(QByteArray, Line);
  QFETCH(bool, Plain);
  QFETCH(QByteArray, Visible);
  // Text is only a view, so the stored line and the scratch string both have to live until it has
  // been compared.
  const std::string Stored = Line.toStdString();
  std::string Scratch;
  std::string_view Text;
  QCOMPARE(PlainVisibleText(Stored, Scratch, Text), Plain);
  if (Plain) QCOMPARE(QByteArray::fromStdString(std::string(Text)), Visible);
}

void TestFindAll::countInLine_data() {
  QTest::addColumn<QByteArray>("Line");
  QTest::addColumn<TFindQuery>("Find");
  QTest::addColumn<int>("Count");
  // In any case all five words contain "error", "terror" from its second letter. Matching case
  // leaves "error", "errors" and "terror"; whole words leaves the first three; both together leave
  // only the second word.
  const QByteArray Plain = "Error error ERROR errors terror";
  QTest::newRow("any case") << Plain << Query("error") << 5;
  QTest::newRow("match case") << Plain << Query("error", true) << 3;
  QTest::newRow("whole word") << Plain << Query("error", false, true) << 3;
  QTest::newRow("whole word, match case") << Plain << Query("error", true, true) << 1;
  QTest::newRow("regex") << Plain << Query("e?rrors?\\b", false, false, true) << 5;
  // "terror" drops out because the match would begin inside a word, while "errors" counts because
  // \w+ takes in its last letter.
  QTest::newRow("regex whole word") << Plain << Query("err\\w+", false, true, true) << 4;
  // The search goes on from the end of a match: cells 0 to 2, then 2 to 4. Overlapping matches
  // would give three.
  QTest::newRow("no overlap") << QByteArray("aaaa") << Query("aa") << 2;
  // The dot has no special meaning outside a regular expression, so "axb" is no match.
  QTest::newRow("punctuation as text") << QByteArray("a.b axb") << Query("a.b") << 1;
  QTest::newRow("hit in escape bytes") << QByteArray("\x1b[31mred\x1b[0m") << Query("31m") << 0;
  // The escape splits the first word in the stored bytes only. Matching the visible text "ERROR
  // and ERROR" finds both.
  QTest::newRow("hit across escape bytes")
      << QByteArray("ER\x1b[1mROR and ERROR") << Query("error") << 2;
  QTest::newRow("tab before a word") << QByteArray("\terror") << Query("error", false, true) << 1;
  // x* matches the empty text at each position of "abc". Such matches cover no cell, so they are
  // not counted.
  QTest::newRow("empty regex matches count nothing") << QByteArray("abc")
                                                     << Query("x*", false, false, true) << 0;
  // The line has one byte a letter, as the reading is not UTF-8, while the query is Unicode text.
  // Two matches show that the two are brought together and that case is ignored beyond ASCII.
  QTest::newRow("Cyrillic any case") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 \xef\xf0\xe8\xe2\xe5\xf2")
                                     << Query(QString::fromUtf8("ПРИВЕТ")) << 2;
  // The letter that follows makes the word longer, so a word boundary has to be recognised for
  // letters beyond ASCII too.
  QTest::newRow("Cyrillic whole word") << QByteArray("\xef\xf0\xe8\xe2\xe5\xf2\xfb")
                                       << Query(QString::fromUtf8("привет"), false, true) << 0;
}

void TestFindAll::countInLine() {
  QFETCH(QByteArray, Line);
  QFETCH(TFindQuery, Find);
  QFETCH(int, Count);
  // Each row must give the same count with the terminal reading and without it.
  for (const bool Terminal : {false, true}) {
    const TFinder Finder(Find, Reading(Terminal));
    // An invalid finder counts 0, so without this check the rows that expect 0 could pass for the
    // wrong reason.
    QVERIFY(Finder.Valid());
    QCOMPARE(Finder.Count(Line.toStdString()), Count);
    std::vector<TCellSpan> Spans;
    // Count and Matches are separate calls on the same finder and must agree on the number of
    // matches.
    Finder.Matches(Line.toStdString(), Spans);
    QCOMPARE(int(Spans.size()), Count);
  }
}

void TestFindAll::matchCells() {
  // Matches are cells: escapes take none, wide characters two.
  std::vector<TCellSpan> Spans;
  TFinder(Query("green"), Reading(true)).Matches("\x1b[31mred \x1b[32mgreen", Spans);
  // The visible text is "red green": three letters and a space put "green" at cell 4, and the
  // span's end, 9, is the cell after its last letter.
  QCOMPARE(Spans, (std::vector<TCellSpan>{{4, 9}}));
  const std::string Wide = "\xe6\x97\xa5\xe6\x9c\xac x \xe6\x9c\xac";
  for (const bool Terminal : {false, true}) {
    TFinder(Query(QString::fromUtf8("本")), Reading(Terminal, true)).Matches(Wide, Spans);
    // The two wide characters take cells 0 to 2 and 2 to 4, then space, x and space take 4, 5 and
    // 6, so the last one is at 7 to 9. Spans still held the earlier results, so Matches has to
    // replace its contents and not add to them.
    QCOMPARE(Spans, (std::vector<TCellSpan>{{2, 4}, {7, 9}}));
  }
}

void TestFindAll::invalidRegularExpression() {
  const TFinder Finder(Query("a(b", false, false, true), Reading(false));
  QVERIFY(!Finder.Valid());
  QVERIFY(!Finder.ErrorText().isEmpty());
  // The line holds the very text of the query, yet an invalid expression matches nothing and does
  // not fall back to plain text.
  QCOMPARE(Finder.Count("a(b"), 0);
  // An empty query is invalid as well, so a caller can ask Valid() alone before searching.
  QVERIFY(!TFinder(Query(""), Reading(false)).Valid());
  // Not a regular expression: the same text is plain.
  QCOMPARE(TFinder(Query("a(b"), Reading(false)).Count("xa(b"), 1);
}

void TestFindAll::findNextAndPrevious_data() {
  QTest::addColumn<TTextPos>("From");
  QTest::addColumn<bool>("Down");
  QTest::addColumn<int>("Line");
  QTest::addColumn<int>("First");
  QTest::addColumn<TFindQuery>("Find");
  const TFindQuery Any = Query("error");
  // Going down, a match that begins exactly at the position is taken. To move on, a caller has to
  // start from the end of the last match, as the next row does with cell 5.
  QTest::newRow("down from the start") << TTextPos{0, 0} << true << 0 << 0 << Any;
  QTest::newRow("down after a hit") << TTextPos{0, 5} << true << 2 << 4 << Any;
  QTest::newRow("down within a line") << TTextPos{2, 9} << true << 2 << 10 << Any;
  QTest::newRow("down wraps") << TTextPos{4, 10} << true << 0 << 0 << Any;
  // Going up, the match that begins at the position itself is not taken: from cell 10 the answer
  // is the one at cells 4 to 9.
  QTest::newRow("up within a line") << TTextPos{2, 10} << false << 2 << 4 << Any;
  QTest::newRow("up wraps") << TTextPos{0, 0} << false << 4 << 5 << Any;
  QTest::newRow("match case skips ERROR") << TTextPos{2, 15} << true << 4 << 5 << Query("error", true);
  // The only match lies before the position on its own line, so the search has to go all the way
  // round and look at the starting line a second time.
  QTest::newRow("only hit, before the start") << TTextPos{3, 2} << true << 3 << 0
                                               << Query("ERROR", true);
}

void TestFindAll::findNextAndPrevious() {
  QFETCH(TTextPos, From);
  QFETCH(bool, Down);
  QFETCH(int, Line);
  QFETCH(int, First);
  QFETCH(TFindQuery, Find);
  const std::vector<std::string> Lines = Document();
  int Found = -1;
  TCellSpan Span;
  QVERIFY(TFinder(Find, Reading(false))
              .FindFrom(SourceOf(Lines), int(Lines.size()), From, Down, Found, Span));
  QCOMPARE(Found, Line);
  QCOMPARE(Span.First, First);
  // With no match anywhere the search must end after one round and return false, in either
  // direction.
  QVERIFY(!TFinder(Query("absent"), Reading(false))
               .FindFrom(SourceOf(Lines), int(Lines.size()), From, Down, Found, Span));
}

void TestFindAll::countOnWorker() {
  std::vector<std::string> Lines;
  constexpr int kLines = 200000;
  for (int Index = 0; Index < kLines; ++Index)
    Lines.push_back(Index % 3 == 0 ? "INFO error at \x1b[31m" + std::to_string(Index) + " error"
                                   : "INFO fine " + std::to_string(Index));
  // The reports come from the counter's threads, so the number is atomic.
  std::atomic<int> Reports{0};
  std::promise<TMatchTally> Result;
  // Declared last, the counter is destroyed first, while the lines, the promise and the report
  // count it refers to still exist.
  TMatchCounter Counter;
  Counter.Start(Query("error"), Reading(false), kLines, SourceOf(Lines),
                [&Reports](int, std::int64_t) { ++Reports; },
                [&Result](TMatchTally Tally) { Result.set_value(std::move(Tally)); });
  // This blocks the test's thread, so no event loop runs here. The result has to be delivered by
  // the worker itself.
  const TMatchTally Tally = Result.get_future().get();
  const std::int64_t Hits = (kLines + 2) / 3;
  QCOMPARE(Tally.Total, 2 * Hits);
  QCOMPARE(int(Tally.Lines.size()), int(Hits));
  QCOMPARE(Reports.load(), kLines / TMatchCounter::kProgressLines);
  // The second match of line 6 (the third line with matches) is the sixth.
  QCOMPARE(Tally.IndexOf(6, 1), 5);
  QCOMPARE(Tally.IndexOf(7, 0), -1);
  // Past the middle, where the second thread counted: 50,000 lines of two
  // matches each come before line 150,000.
  QCOMPARE(Tally.IndexOf(150000, 0), 100000);
  // IndexOf is asked by line number, and the lines of the second half must follow those of the
  // first.
  QVERIFY(std::is_sorted(Tally.Lines.begin(), Tally.Lines.end()));
}

// The tally of two halves counted at once, whatever room the first lines made
// each half guess, equals one made line by line.
void TestFindAll::countOnWorkerAgreesLineByLine_data() {
  QTest::addColumn<int>("FirstMatch");  // lines before this have no match
  QTest::addColumn<int>("LastMatch");   // nor lines from this on
  QTest::addColumn<int>("Every");       // a match on every Every-th line between
  constexpr int kLines = 150000;
  QTest::newRow("matches on every line") << 0 << kLines << 1;
  QTest::newRow("none in the first lines, then on every line") << 10000 << kLines << 1;
  QTest::newRow("in the first lines only") << 0 << 3000 << 1;
  // The first half finds nothing at all here, so joining has to cope with an empty first part.
  QTest::newRow("in the second half only") << kLines / 2 + 1 << kLines << 2;
  QTest::newRow("sparse, from the first line") << 0 << kLines << 997;
}

void TestFindAll::countOnWorkerAgreesLineByLine() {
  QFETCH(int, FirstMatch);
  QFETCH(int, LastMatch);
  QFETCH(int, Every);
  constexpr int kLines = 150000;
  std::vector<std::string> Lines;
  TMatchTally Expected;
  for (int Index = 0; Index < kLines; ++Index) {
    const bool Matches = Index >= FirstMatch && Index < LastMatch && Index % Every == 0;
    // Between one and three matches on a line, by its number, so that counting lines instead of
    // matches would show.
    const int Count = Matches ? 1 + Index % 3 : 0;
    std::string Line = "line " + std::to_string(Index);
    for (int Match = 0; Match < Count; ++Match) Line += " \x1b[1mmatch\x1b[0m";
    Lines.push_back(Line);
    if (Count == 0) continue;
    Expected.Lines.push_back(Index);
    Expected.Before.push_back(Expected.Total);
    Expected.Total += Count;
  }
  std::promise<TMatchTally> Result;
  TMatchCounter Counter;
  // The progress callback may be null.
  Counter.Start(Query("match"), Reading(false), kLines, SourceOf(Lines), nullptr,
                [&Result](TMatchTally Tally) { Result.set_value(std::move(Tally)); });
  const TMatchTally Tally = Result.get_future().get();
  QCOMPARE(Tally.Total, Expected.Total);
  QVERIFY(Tally.Lines == Expected.Lines);
  QVERIFY(Tally.Before == Expected.Before);
}

void TestFindAll::cancelStopsCount() {
  const std::string Line = "error error error";
  bool Done = false;
  TMatchCounter Counter;
  // The same string serves for each of the fifty million lines, which makes the count long without
  // using memory for it.
  Counter.Start(Query("error"), Reading(false), 50000000,
                [&Line](int) { return std::string_view(Line); }, nullptr,
                [&Done](TMatchTally) { Done = true; });
  // Done is a plain bool read straight afterwards, so once Cancel returns the worker must not call
  // back any more.
  Counter.Cancel();
  QVERIFY(!Done);
  QVERIFY(!Counter.Running());
}

void TestFindAll::viewFindsAndCounts() {
  TChromapaneProbe View;
  View.ShowWithClientSize(40 * View.FCharWidth, 3 * View.FLineHeight);
  TStringList Lines;
  for (int Index = 0; Index < 20; ++Index) Lines.Add(Index % 5 == 4 ? "an error here" : "fine");
  View.SetLines(&Lines);
  View.SetMaxLineLength(40);
  QSignalSpy Finished(&View, &TChromapane::MatchCountFinished);
  View.StartMatchCount(Query("error"));
  // The signal may have come before the wait began, in which case the wait times out although the
  // count is there.
  QVERIFY(Finished.wait(10000) || Finished.size() == 1);
  QCOMPARE(Finished.first().first().toLongLong(), 4);

  QVERIFY(View.FindNext(Query("error"), true));
  QCOMPARE(View.Selection(), (TSelection{{4, 3}, {4, 8}}));
  QVERIFY(View.FindNext(Query("error"), true));
  QCOMPARE(View.Selection().Start().Line, 9);
  // Match numbers begin at 1 and come from the finished count, which is why the count is awaited
  // first.
  QCOMPARE(View.CurrentMatchNumber(), 2);
  QVERIFY(View.GetTopLine() <= 9 && View.GetTopLine() + 3 > 9);  // scrolled into view
  QVERIFY(View.FindNext(Query("error"), false));
  QCOMPARE(View.CurrentMatchNumber(), 1);
  QVERIFY(!View.FindNext(Query("absent"), true));

  // The highlight of every visible match: cells in the find colour.
  View.ScrollTo(0, 3);
  // The last find left its match selected; without the selection, the pixels show the find
  // highlight alone.
  View.ClearSelection();
  View.SetFindHighlight(Query("error"));
  const QImage& Surface = View.Surface();
  const int Y = View.FLineHeight + 1;  // the top of row 1 (line 4), above any glyph
  // "error" begins at cell 3 of the line; cell 0, checked next, belongs to no match and must keep
  // another colour.
  QCOMPARE(PixelColor(Surface, 3 * View.FCharWidth + 1, Y), TChromapane::FindHighlightColor);
  QVERIFY(PixelColor(Surface, 1, Y) != TChromapane::FindHighlightColor);
}

// Lines appended while a count runs (follow mode) must not be read by its
// worker as they are stored; the count is made again and takes them in. One
// finished before the append is made again too: it would be out of date.
void TestFindAll::countFollowsAppendedLines() {
  constexpr int kLines = 3'000'000;
  TChromapaneProbe View;
  View.ShowWithClientSize(40 * View.FCharWidth, 3 * View.FLineHeight);
  {
    // The list is gone before the count begins, so the view has to keep the lines itself.
    TStringList Lines;
    for (int Index = 0; Index < kLines; ++Index) Lines.Add(Index % 1000 == 0 ? "an error" : "fine");
    View.SetLines(&Lines);
  }
  QSignalSpy Finished(&View, &TChromapane::MatchCountFinished);
  View.StartMatchCount(Query("error"));
  View.AppendLines({"error one", "and error two"}, false);  // while the count runs
  QVERIFY(Finished.wait(20000));
  // The lines loaded give 3,000 matches and the two appended ones one each. The last signal is
  // read, as it carries the count made again.
  QCOMPARE(Finished.last().first().toLongLong(), kLines / 1000 + 2);

  View.AppendLines({"error three"}, false);  // after it finished
  QVERIFY(Finished.wait(20000));
  QCOMPARE(Finished.last().first().toLongLong(), kLines / 1000 + 3);

  View.CancelMatchCount();
  View.AppendLines({"error four"}, false);  // a cancelled count stays cancelled
  // A count started by the append would announce itself, so silence for this time is what the test
  // asks for.
  QVERIFY(!Finished.wait(300));
}

QTEST_MAIN(TestFindAll)
#include "test_findall.moc"
