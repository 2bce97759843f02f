// SPDX-License-Identifier: MIT
// The pure parts of marks and highlighters: the sorted set of marked lines
// (toggling, going round from mark to mark, following the document), and
// highlighter sets to JSON and back, with the message each malformed input gets.
#include <QtTest>

#include "highlight.h"
#include "marks.h"
#include "overview/overview.h"
#include "query/query.h"

using namespace chromapane;

// Qt Test runs the private slots in declaration order, and a slot whose name ends in _data first
// fills the table of rows that its namesake then reads, one run a row. Columns are fetched by name
// and type, so QFETCH must agree with addColumn. The tests build their own marks, sets and queries
// and share no state, so they can be run singly. Expected results are written out as literals,
// except in the round trips, which compare what comes back with what went in.
class TestMarks : public QObject {
  Q_OBJECT

 private slots:
  void toggleKeepsTheLinesSortedAndSingle();
  void nextAndPreviousWrapRound_data();
  void nextAndPreviousWrapRound();
  void marksFollowTheDocument();
  void mergeIsAnAscendingUnion();
  void highlightSetsRoundTrip();
  void colourHexRoundTrip_data();
  void colourHexRoundTrip();
  void malformedJsonSaysWhatAndWhere_data();
  void malformedJsonSaysWhatAndWhere();
  void overviewTicksAndClicks();
  void overviewQueriesMatchAsFindAndRulesDo_data();
  void overviewQueriesMatchAsFindAndRulesDo();
};

// Toggle returns whether the line is marked afterwards, so false means either that a mark was
// taken off or that the line was refused.
void TestMarks::toggleKeepsTheLinesSortedAndSingle() {
  TLineMarks Marks;
  QVERIFY(Marks.Toggle(7));
  QVERIFY(Marks.Toggle(2));
  QVERIFY(Marks.Toggle(5));
  QVERIFY(!Marks.Toggle(-1));  // no such line
  Marks.Add(5);                // already marked: stays once
  QCOMPARE(Marks.Lines(), (std::vector<int>{2, 5, 7}));
  QVERIFY(Marks.Contains(5));
  QVERIFY(!Marks.Toggle(5));
  QVERIFY(!Marks.Contains(5));
  // Assign replaces the old marks: 2, 5 and 7 leave no trace, the negative line is dropped, and
  // the doubled 9 is kept once.
  Marks.Assign({9, -3, 1, 9, 4});
  QCOMPARE(Marks.Lines(), (std::vector<int>{1, 4, 9}));
}

// Both searches are strict: a mark on From itself is passed over. The answer is -1 only when there
// are no marks.
void TestMarks::nextAndPreviousWrapRound_data() {
  QTest::addColumn<std::vector<int>>("Lines");
  QTest::addColumn<int>("From");
  QTest::addColumn<int>("Next");
  QTest::addColumn<int>("Previous");
  const std::vector<int> Three{10, 20, 30};
  QTest::newRow("between marks") << Three << 15 << 20 << 10;
  QTest::newRow("on a mark") << Three << 20 << 30 << 10;
  QTest::newRow("before the first") << Three << -1 << 10 << 30;
  QTest::newRow("on the last wraps to the first") << Three << 30 << 10 << 20;
  QTest::newRow("on the first wraps to the last") << Three << 10 << 20 << 30;
  QTest::newRow("one mark, on it") << std::vector<int>{4} << 4 << 4 << 4;
  QTest::newRow("no marks") << std::vector<int>{} << 3 << -1 << -1;
}

void TestMarks::nextAndPreviousWrapRound() {
  QFETCH(std::vector<int>, Lines);
  QFETCH(int, From);
  QFETCH(int, Next);
  QFETCH(int, Previous);
  TLineMarks Marks;
  Marks.Assign(Lines);
  QCOMPARE(Marks.Next(From), Next);
  QCOMPARE(Marks.Previous(From), Previous);
}

// Truncate takes a line count, not a last line: with 9 lines, 0 to 8 remain, so mark 8 stays and
// 12 goes.
void TestMarks::marksFollowTheDocument() {
  TLineMarks Marks;
  Marks.Assign({1, 4, 8, 12});
  Marks.Truncate(9);
  QCOMPARE(Marks.Lines(), (std::vector<int>{1, 4, 8}));
  // Lines read again with fewer breaks: two old lines may become one.
  Marks.Remap([](int Line) { return Line / 2; }, 3);
  // Halving gives 0, 2 and 4. The second argument, 3, is the new line count, so 4 falls outside
  // and is dropped.
  QCOMPARE(Marks.Lines(), (std::vector<int>{0, 2}));
}

// Both inputs are ascending already; the 3 found in both comes out once.
void TestMarks::mergeIsAnAscendingUnion() {
  QCOMPARE(MergeLines({1, 3, 5}, {2, 3, 9}), (std::vector<int>{1, 2, 3, 5, 9}));
  QCOMPARE(MergeLines({}, {4}), (std::vector<int>{4}));
}

// The sets cover a rule with only a foreground, one with only a background, quotes inside a query,
// a name beyond ASCII and a set without rules.
void TestMarks::highlightSetsRoundTrip() {
  const std::vector<THighlightSet> Sets{
      {QStringLiteral("Errors"),
       {{"error or fatal", TColor(0x0000FF), std::nullopt},
        {"/warn(ing)?/i", std::nullopt, TColor(0x00FFFF)},
        {"fg:red and \"disk full\"", TColor(0xFFFFFF), TColor(0x800000)}}},
      {QStringLiteral("Leer \u00e9t\u00e9"), {}},
  };
  const QByteArray Json = HighlightSetsToJson(Sets);
  // TColor keeps red in its lowest byte, so 0x0000FF must be written ff0000. The text looked for
  // includes the space after the colon, so a compact JSON layout would fail here too.
  QVERIFY(Json.contains("\"fg\": \"#ff0000\""));  // red as people write it
  std::vector<THighlightSet> Read;
  QString Error;
  QVERIFY2(HighlightSetsFromJson(Json, Read, Error), qPrintable(Error));
  QVERIFY(Read == Sets);
}

void TestMarks::colourHexRoundTrip_data() {
  QTest::addColumn<QString>("Hex");
  QTest::addColumn<bool>("Valid");
  QTest::addColumn<uint>("Colour");
  QTest::newRow("red") << "#ff0000" << true << 0x0000FFu;
  QTest::newRow("blue, capitals") << "#0000FF" << true << 0xFF0000u;
  // Three different bytes show the order: red 12 ends up lowest and blue 56 highest, giving
  // 0x563412.
  QTest::newRow("mixed") << "#123456" << true << 0x563412u;
  QTest::newRow("no hash") << "123456" << false << 0u;
  QTest::newRow("short form") << "#fff" << false << 0u;
  QTest::newRow("not hexadecimal") << "#12345g" << false << 0u;
  // The length is right and a number parser that accepts signs would take it, so the digits have
  // to be checked themselves.
  QTest::newRow("a sign") << "#-12345" << false << 0u;
}

void TestMarks::colourHexRoundTrip() {
  QFETCH(QString, Hex);
  QFETCH(bool, Valid);
  QFETCH(uint, Colour);
  TColor Read = 0;
  QCOMPARE(ColourFromHex(Hex, Read), Valid);
  if (!Valid) return;
  QCOMPARE(Read, TColor(Colour));
  // Hex is written in small letters, so "#0000FF" comes back as "#0000ff".
  QCOMPARE(ColourToHex(Read), Hex.toLower());
}

// Messages count sets and rules from 1. The rows give only the start of the message, which lets
// the last one stop before the query parser's own words.
void TestMarks::malformedJsonSaysWhatAndWhere_data() {
  QTest::addColumn<QByteArray>("Json");
  QTest::addColumn<QString>("Message");
  QTest::newRow("not JSON") << QByteArray("{\"sets\": [") << "Not JSON";
  QTest::newRow("empty") << QByteArray() << "Not JSON";
  QTest::newRow("no sets") << QByteArray("{\"rules\": []}") << "The JSON has no \"sets\" list";
  QTest::newRow("sets not a list")
      << QByteArray("{\"sets\": 3}") << "The JSON has no \"sets\" list";
  QTest::newRow("set without a name")
      << QByteArray("{\"sets\": [{\"rules\": []}]}") << "Set 1: it has no \"name\"";
  QTest::newRow("set without rules")
      << QByteArray("{\"sets\": [{\"name\": \"A\"}]}") << "Set 1: \"A\" has no \"rules\" list";
  QTest::newRow("rule without a query")
      << QByteArray(R"({"sets": [{"name": "A", "rules": [{"fg": "#ff0000"}]}]})")
      << "Set 1: rule 1 of \"A\": it has no \"query\" text";
  QTest::newRow("rule without colours")
      << QByteArray(R"({"sets": [{"name": "A", "rules": [{"query": "x"}]}]})")
      << "Set 1: rule 1 of \"A\": it has neither \"fg\" nor \"bg\"";
  QTest::newRow("colour by name")
      << QByteArray(
             R"({"sets": [{"name": "A", "rules": [{"query": "x", "bg": "#000000"}, {"query": "y", "fg": "red"}]}]})")
      << "Set 1: rule 2 of \"A\": \"fg\" is not a colour of the form \"#rrggbb\"";
  QTest::newRow("query that does not parse")
      << QByteArray(
             R"({"sets": [{"name": "A", "rules": []}, {"name": "B", "rules": [{"query": "(a or", "fg": "#ff0000"}]}]})")
      << "Set 2: rule 1 of \"B\": its query: ";
}

void TestMarks::malformedJsonSaysWhatAndWhere() {
  QFETCH(QByteArray, Json);
  QFETCH(QString, Message);
  // The target starts filled, so a reader that clears or partly fills it before failing is caught.
  // In the last row the first set is sound and only the second fails.
  const std::vector<THighlightSet> Before{{QStringLiteral("Kept"), {{"x", TColor(1), {}}}}};
  std::vector<THighlightSet> Sets = Before;
  QString Error;
  QVERIFY(!HighlightSetsFromJson(Json, Sets, Error));
  QVERIFY2(Error.startsWith(Message), qPrintable(Error));
  QVERIFY(Sets == Before);  // nothing lost
}

void TestMarks::overviewTicksAndClicks() {
  // 1,000 lines on 100 rows: ten lines a row, lines sharing a row ticked once.
  QCOMPARE(OverviewTickRows({0, 5, 9, 10, 999, 1000, -1}, 1000, 100), (std::vector<int>{0, 1, 99}));
  // Fewer lines than rows: each line stands apart.
  QCOMPARE(OverviewTickRows({0, 1, 2}, 3, 90), (std::vector<int>{0, 30, 60}));
  QVERIFY(OverviewTickRows({1}, 0, 90).empty());
  QVERIFY(OverviewTickRows({1}, 10, 0).empty());
  // The way back gives the first line of a row: 50 * 1000 / 100 is 500. Rows outside the strip are
  // clamped, so 500 counts as row 99.
  QCOMPARE(OverviewLineAt(0, 1000, 100), 0);
  QCOMPARE(OverviewLineAt(50, 1000, 100), 500);
  QCOMPARE(OverviewLineAt(500, 1000, 100), 990);  // below the strip: the last row
  QCOMPARE(OverviewLineAt(-3, 1000, 100), 0);
  // An empty document also answers 0, so the result alone does not prove that the line exists.
  QCOMPARE(OverviewLineAt(10, 0, 100), 0);
}

void TestMarks::overviewQueriesMatchAsFindAndRulesDo_data() {
  QTest::addColumn<QString>("Query");
  QTest::addColumn<QString>("Line");
  QTest::addColumn<bool>("Matches");
  const auto Find = [](const QString& Text, bool Case, bool Word, bool Regex) {
    return QString::fromStdString(FindQueryText(TFindQuery{Text, Case, Word, Regex}));
  };
  QTest::newRow("text, any case") << Find("Disk Full", false, false, false) << "the disk full"
                                  << true;
  QTest::newRow("text, case") << Find("Disk", true, false, false) << "the disk" << false;
  // The quote and the backslash must reach the parser as plain characters, not as the end of a
  // quoted text or an escape.
  QTest::newRow("quote and backslash")
      << Find("a \"b\\", false, false, false) << "x a \"b\\ y" << true;
  QTest::newRow("whole word") << Find("err", false, true, false) << "an err here" << true;
  QTest::newRow("not a whole word") << Find("err", false, true, false) << "an error" << false;
  QTest::newRow("word of signs") << Find("a.b/c", false, true, false) << "x a.b/c y" << true;
  // Query regexes stand between slashes, so a slash within the pattern must not close it.
  QTest::newRow("regex with a slash") << Find("[0-9]+/s", false, false, true) << "12/s" << true;
  QTest::newRow("regex, case") << Find("Err", true, false, true) << "err" << false;
  // The middle rule does not parse on its own, yet the joined query must still be valid and find
  // the rules on both sides of it.
  const THighlightSet Set{
      QStringLiteral("s"),
      {{"alpha", TColor(1), {}}, {"(bad", TColor(1), {}}, {"beta and gamma", TColor(1), {}}}};
  QTest::newRow("any rule, first") << QString::fromStdString(AnyRuleQuery(Set)) << "alpha" << true;
  QTest::newRow("any rule, last") << QString::fromStdString(AnyRuleQuery(Set)) << "gamma beta"
                                  << true;
  // The last rule needs both words; joining the rules by "or" must not let "beta" alone through.
  QTest::newRow("any rule, none") << QString::fromStdString(AnyRuleQuery(Set)) << "beta" << false;
}

void TestMarks::overviewQueriesMatchAsFindAndRulesDo() {
  QFETCH(QString, Query);
  QFETCH(QString, Line);
  QFETCH(bool, Matches);
  const query::TQuery Parsed = query::TQuery::Parse(Query.toStdString());
  // Checked before matching, since a row that expects no match could otherwise pass with a query
  // that never parsed.
  QVERIFY2(Parsed.Valid(),
           qPrintable(Query + ": " + QString::fromStdString(Parsed.Error().Message)));
  // Queries match rows of cells, so the line is laid out with one UTF-16 unit a cell.
  TCellRow Row;
  for (const QChar Ch : Line) {
    TCell Cell;
    Cell.Ch = Ch.unicode();
    Row.Cells.push_back(Cell);
  }
  QCOMPARE(Parsed.Matches(Row, query::TQueryInk{}), Matches);
  // With nothing to look for, both builders give an empty text rather than a query. These two
  // checks do not depend on the row.
  QVERIFY(AnyRuleQuery(THighlightSet{}).empty());
  QVERIFY(FindQueryText(TFindQuery{}).empty());
}

// Runs without a GUI application, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMarks)
#include "test_marks.moc"
