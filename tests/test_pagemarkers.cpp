// SPDX-License-Identifier: MIT
// Page markers: where they go, what they say, how they are removed and
// re-applied, and what the view does around them.
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "testfiles.h"
#include "testsupport.h"

namespace {
// The marker of a page, spelled out independently of the control's constants.
std::string ExpectedMarker(int Page) {
  // The first two parts take 30 + 6 = 36 characters, so the number starts at index 36, and the
  // whole is 72 characters plus the digits.
  return std::string(30, '-') + " Page " + std::to_string(Page) + std::string(36, '-');
}

// Numbers start at 0 and count document lines only, so a test can tell which line it meets once
// markers have shifted the indices.
std::string DocumentLine(int Index) {
  return "line " + std::to_string(Index);
}

// A list of Count numbered lines.
std::unique_ptr<TStringList> NumberedLines(int Count) {
  auto List = std::make_unique<TStringList>();
  for (int Index = 0; Index < Count; ++Index) List->Add(DocumentLine(Index));
  return List;
}

// A shown view whose client area holds 10 rows and a few columns, with a
// document of Count numbered lines.
struct TShownView {
  // The view is shown before the lines go in, and the layout is updated last, so ScrollTo has a
  // range to work with in the tests.
  explicit TShownView(int Count) {
    View.ShowWithClientSize(200, 10 * View.FLineHeight);
    View.SetLines(NumberedLines(Count).get());
    View.UpdateLayout();  // assigning Lines alone leaves the scroll ranges as they were
  }
  TChromapaneProbe View;
};
}  // namespace

// The tests switch SetShowPages on and off and compare the whole list of lines with what plain
// arithmetic predicts. A document of N lines gets N / 44 + 1 markers, rounded down, and the marker
// of page P stands at index 45 * (P - 1), because 44 lines and one marker make up a page.
class TestPageMarkers : public QObject {
  Q_OBJECT

 private slots:
  void insertsMarkerAheadOfEvery44Lines_data();
  void insertsMarkerAheadOfEvery44Lines();
  void markerTextIsPrefixNumberSuffix_data();
  void markerTextIsPrefixNumberSuffix();
  void onThenOffGivesTheDocumentBack();
  void removesEveryLineContainingThePrefix();
  void turningOnKeepsMarkerLikeLines();
  void replacingTheDocumentRenumbersMarkers_data();
  void replacingTheDocumentRenumbersMarkers();
  void eachOperationReturnsViewToOrigin();
  void settingTheCurrentValueDoesNothing();
  void markersDoNotWidenTheLongestLine();
  void handlesMillionsOfLines();
};

void TestPageMarkers::insertsMarkerAheadOfEvery44Lines_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<QList<int>>("markerIndices");
  QTest::addColumn<int>("linesAfter");

  // Page 1 gets its marker even when there is no text to follow it.
  QTest::newRow("0") << 0 << QList<int>{0} << 1;
  QTest::newRow("10") << 10 << QList<int>{0} << 11;
  QTest::newRow("43") << 43 << QList<int>{0} << 44;
  // 44 / 44 + 1 = 2 markers. The second stands at index 45, after marker 1 and 44 lines, with no
  // line behind it.
  QTest::newRow("44: page-2 marker is the last line") << 44 << QList<int>{0, 45} << 46;
  QTest::newRow("45") << 45 << QList<int>{0, 45} << 47;
  QTest::newRow("88: page-3 marker is the last line") << 88 << QList<int>{0, 45, 90} << 91;
  // 100 / 44 + 1 = 3 markers, at 0, 45 and 90, and 12 lines follow the last one.
  QTest::newRow("100") << 100 << QList<int>{0, 45, 90} << 103;
}

void TestPageMarkers::insertsMarkerAheadOfEvery44Lines() {
  QFETCH(int, lines);
  QFETCH(QList<int>, markerIndices);
  QFETCH(int, linesAfter);

  TChromapaneProbe View;
  View.SetLines(NumberedLines(lines).get());
  View.SetShowPages(true);
  QVERIFY(View.ShowPages());

  const std::vector<std::string> After = LinesOf(*View.Lines());
  QCOMPARE(int(After.size()), linesAfter);
  // Two counters run side by side: one expects the next page number, the other the next document
  // line. A lost, repeated or swapped line therefore fails at the index where it happens.
  int Page = 0;
  int NextDocumentLine = 0;
  for (int Index = 0; Index < int(After.size()); ++Index) {
    if (markerIndices.contains(Index)) {
      QCOMPARE(After[std::size_t(Index)], ExpectedMarker(++Page));
    } else {
      // Document lines keep their order between the markers.
      QCOMPARE(After[std::size_t(Index)], DocumentLine(NextDocumentLine++));
    }
  }
  // Catches an expected marker index that lies beyond the end of the list, which the loop would
  // never reach.
  QCOMPARE(Page, int(markerIndices.size()));
  QCOMPARE(NextDocumentLine, lines);
}

void TestPageMarkers::markerTextIsPrefixNumberSuffix_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("length");

  // 72 fixed characters and one digit make 73; a longer number lengthens the marker, as its dashes
  // are not cut to fit.
  QTest::newRow("page 1") << 1 << 73;
  QTest::newRow("page 10") << 10 << 74;
  QTest::newRow("page 12") << 12 << 74;
  QTest::newRow("page 100") << 100 << 75;
}

void TestPageMarkers::markerTextIsPrefixNumberSuffix() {
  QFETCH(int, page);
  QFETCH(int, length);

  // The public constants are checked against the literal text, since later tests build their input
  // from PageMarkerPrefix.
  QCOMPARE(std::string(PageMarkerPrefix), std::string(30, '-') + " Page ");
  QCOMPARE(std::string(PageMarkerSuffix), std::string(36, '-'));

  TChromapaneProbe View;
  // This many lines make the wanted marker the last one. For page 12 that is 44 * 11 = 484 lines,
  // with the marker at index 45 * 11 = 495.
  View.SetLines(NumberedLines(44 * (page - 1)).get());
  View.SetShowPages(true);
  const std::string Marker(View.Lines()->Strings(45 * (page - 1)));
  QCOMPARE(Marker, ExpectedMarker(page));
  QCOMPARE(int(Marker.size()), length);
  // The number stands between the blank ending the prefix and the first dash.
  const std::string Number = std::to_string(page);
  QCOMPARE(Marker.substr(36, Number.size()), Number);
  QCOMPARE(Marker[35], ' ');
  QCOMPARE(Marker[36 + Number.size()], '-');
}

void TestPageMarkers::onThenOffGivesTheDocumentBack() {
  // Empty lines, escapes, code-page bytes and dashes that are not a marker.
  std::vector<std::string> Document;
  // 130 lines cross two page boundaries, giving 130 / 44 + 1 = 3 markers with all five kinds of
  // line between them.
  for (int Index = 0; Index < 130; ++Index) {
    switch (Index % 5) {
      case 0:
        Document.push_back("");
        break;
      case 1:
        Document.push_back("\x1b[1;31mred\x1b[0m " + std::to_string(Index));
        break;
      case 2:
        Document.push_back("\xCF\xF0\xE8\xE2\xE5\xF2 \xB8");
        break;
      case 3:
        // One dash short of the prefix, so removal has to leave this line alone although it looks
        // like a marker.
        Document.push_back(std::string(29, '-') + " Page 3" + std::string(36, '-'));
        break;
      default:
        Document.push_back(DocumentLine(Index));
    }
  }
  TChromapaneProbe View;
  View.SetLines(ListOf(Document).get());
  View.SetShowPages(true);
  QCOMPARE(View.Lines()->Count(), 130 + 3);
  View.SetShowPages(false);
  // Compared as whole strings, so a changed escape, byte or empty line would show.
  QCOMPARE(LinesOf(*View.Lines()), Document);
}

void TestPageMarkers::removesEveryLineContainingThePrefix() {
  const std::string Prefix(PageMarkerPrefix);
  // Each of the marker-like lines breaks the prefix in one place, which shows that the comparison
  // is exact, in case and blanks too.
  const std::vector<std::string> Kept = {
      "before",
      std::string(29, '-') + " Page 7" + std::string(36, '-'),  // one dash short
      std::string(30, '-') + " page 7" + std::string(36, '-'),  // lower-case word
      std::string(30, '-') + " Side 7" + std::string(36, '-'),  // another word
      std::string(30, '-') + " Page",                           // no blank after the word
      std::string(30, '-') + "  Page 7",                        // two blanks before it
      "after",
  };
  // Removal looks for the prefix anywhere in a line, whatever surrounds it. In the last entry the
  // final 30 of the 40 dashes, together with " Page ", form the prefix.
  const std::vector<std::string> Removed = {
      "text " + Prefix + "in the middle",
      Prefix,
      "x" + Prefix + "no number at all",
      std::string(40, '-') + " Page 99",
  };
  std::vector<std::string> Document;
  // Alternates the two lists while the second lasts, so removed lines have kept neighbours on both
  // sides and a skipped or doubled step would disturb the order.
  for (std::size_t Index = 0; Index < Kept.size(); ++Index) {
    Document.push_back(Kept[Index]);
    if (Index < Removed.size()) Document.push_back(Removed[Index]);
  }
  TChromapaneProbe View;
  View.SetLines(ListOf(Document).get());
  // Turning markers on leaves the old marker-like lines in place; it is the switch back off that
  // clears them along with the new marker.
  View.SetShowPages(true);
  View.SetShowPages(false);
  QCOMPARE(LinesOf(*View.Lines()), Kept);

  // The lines are then known to hold no such line, until they change: a
  // marker-like line put in later goes at the next removal too.
  View.SetShowPages(true);
  View.SetShowPages(false);
  QCOMPARE(LinesOf(*View.Lines()), Kept);
  // The list is changed at its end, by a deletion and at its start. Any of these has to make the
  // next removal search the lines again.
  View.Lines()->Add(Prefix + "added later");
  View.Lines()->Delete(0);
  View.Lines()->Insert(0, "x" + Prefix);
  View.SetShowPages(true);
  View.SetShowPages(false);
  // Delete(0) took "before" away, and the line inserted in its place holds the prefix and is
  // removed, so the first kept line is missing from the result.
  std::vector<std::string> Rest(Kept.begin() + 1, Kept.end());
  QCOMPARE(LinesOf(*View.Lines()), Rest);
}

void TestPageMarkers::turningOnKeepsMarkerLikeLines() {
  // 44 lines, the first of which reads like an old marker: it counts as text.
  std::vector<std::string> Document = {ExpectedMarker(7)};
  for (int Index = 1; Index < 44; ++Index) Document.push_back(DocumentLine(Index));
  TChromapaneProbe View;
  View.SetLines(ListOf(Document).get());
  View.SetShowPages(true);
  // The old marker is counted among the 44 lines, so a second page begins: 44 + 2 = 46. Without it
  // there would be 43 lines and one marker.
  QCOMPARE(View.Lines()->Count(), 46);
  QCOMPARE(std::string(View.Lines()->Strings(0)), ExpectedMarker(1));
  QCOMPARE(std::string(View.Lines()->Strings(1)), ExpectedMarker(7));
  QCOMPARE(std::string(View.Lines()->Strings(45)), ExpectedMarker(2));
}

void TestPageMarkers::replacingTheDocumentRenumbersMarkers_data() {
  QTest::addColumn<bool>("fromFile");
  QTest::newRow("LoadFromFile") << true;
  QTest::newRow("assigning Lines") << false;
}

void TestPageMarkers::replacingTheDocumentRenumbersMarkers() {
  QFETCH(bool, fromFile);

  // A document exported with markers, then edited so that they stand oddly.
  std::vector<std::string> Written = {ExpectedMarker(5), "a", "b", ExpectedMarker(3)};
  std::vector<std::string> Text = {"a", "b"};
  for (int Index = 0; Index < 90; ++Index) {
    Written.push_back(DocumentLine(Index));
    Text.push_back(DocumentLine(Index));
  }
  Written.push_back(ExpectedMarker(1));

  TShownView Shown(200);
  TChromapaneProbe& View = Shown.View;
  View.SetShowPages(true);
  // Moves away from the origin, so the final checks on FLeftCol and FTopLine prove that the
  // replacement reset them.
  View.ScrollTo(2, 30);
  QTemporaryDir Dir;
  if (fromFile) {
    const QString Path = Dir.filePath("marked.txt");
    WriteFile(Path, WithCrLf(Written));
    View.LoadFromFile(Path.toStdString());
  } else {
    View.SetLines(ListOf(Written).get());
  }

  const std::vector<std::string> After = LinesOf(*View.Lines());
  // 92 / 44 + 1 = 3 new markers, at 0, 45 and 90. The total is 95 again, as in the input, so the
  // count alone proves little and the loop checks the places.
  QCOMPARE(int(After.size()), 92 + 3);
  std::size_t Next = 0;
  for (std::size_t Index = 0; Index < After.size(); ++Index) {
    if (Index % 45 == 0)
      QCOMPARE(After[Index], ExpectedMarker(int(Index / 45) + 1));
    else
      QCOMPARE(After[Index], Text[Next++]);
  }
  QCOMPARE(Next, Text.size());
  QCOMPARE(View.FLeftCol, 0);
  QCOMPARE(View.FTopLine, 0);
}

void TestPageMarkers::eachOperationReturnsViewToOrigin() {
  TShownView Shown(300);
  TChromapaneProbe& View = Shown.View;
  // Gives the view columns to scroll through, without which ScrollTo could not reach column 5.
  View.SetMaxLineLength(400);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("doc.txt");
  WriteFile(Path, WithCrLf({"one", std::string(400, 'x'), "three"}));

  const std::vector<std::pair<const char*, std::function<void()>>> Operations = {
      {"on", [&] { View.SetShowPages(true); }},
      {"off", [&] { View.SetShowPages(false); }},
      {"on again", [&] { View.SetShowPages(true); }},
      {"assign while on", [&] { View.SetLines(NumberedLines(500).get()); }},
      {"load while on", [&] { View.LoadFromFile(Path.toStdString()); }},
  };
  for (const auto& [Name, Operation] : Operations) {
    View.SetMaxLineLength(400);
    View.ScrollTo(5, 7);
    // Makes sure the scroll took place; otherwise the check for the origin would pass without the
    // operation doing anything.
    QVERIFY2(View.FLeftCol == 5 && View.FTopLine == 7, Name);
    // Created after the scrolling, so a recorded Repaint comes from the operation itself.
    TPlatformCallRecorder Recorder;
    Operation();
    QVERIFY2(View.FLeftCol == 0 && View.FTopLine == 0, Name);
    // The layout follows the new line count.
    QVERIFY2(View.FMaxTopLine == IntMax(0, View.Lines()->Count() - View.FPageLines), Name);
    QVERIFY2(!Recorder.Named("Repaint").empty(), Name);
  }
}

void TestPageMarkers::settingTheCurrentValueDoesNothing() {
  TShownView Shown(100);
  TChromapaneProbe& View = Shown.View;
  for (bool Value : {false, true}) {
    // This first call brings the view into the state; the second, under the recorder, sets the
    // value it already has and is the one tested.
    View.SetShowPages(Value);
    View.ScrollTo(0, 12);
    const std::vector<std::string> Before = LinesOf(*View.Lines());
    TPlatformCallRecorder Recorder;
    View.SetShowPages(Value);
    QVERIFY(Recorder.Calls.empty());
    QCOMPARE(View.ShowPages(), Value);
    // A real switch returns the view to the top, so a position still at 12 shows that the call
    // stopped early.
    QCOMPARE(View.FTopLine, 12);
    QCOMPARE(LinesOf(*View.Lines()), Before);
  }
}

void TestPageMarkers::markersDoNotWidenTheLongestLine() {
  TShownView Shown(0);
  TChromapaneProbe& View = Shown.View;
  View.SetShowPages(true);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("short.txt");
  WriteFile(Path, WithCrLf({"ab", "abcde", "abc"}));
  View.LoadFromFile(Path.toStdString());
  QCOMPARE(View.Lines()->Count(), 4);
  // A marker is 73 characters long, yet the longest line stays at the 5 of "abcde", so markers add
  // no empty columns to scroll through.
  QCOMPARE(View.FMaxLineLength, 5);
  const int MaxLeftCol = View.FMaxLeftCol;
  View.SetShowPages(false);
  View.SetShowPages(true);
  QCOMPARE(View.FMaxLineLength, 5);
  QCOMPARE(View.FMaxLeftCol, MaxLeftCol);
}

void TestPageMarkers::handlesMillionsOfLines() {
  // Inserting or deleting markers one by one would move every later line each
  // time; this size only finishes in reasonable time when each run is linear.
  constexpr int kLines = 2'000'000;
  TChromapaneProbe View;
  View.SetLines(NumberedLines(kLines).get());
  View.SetShowPages(true);
  const int Markers = kLines / 44 + 1;
  QCOMPARE(View.Lines()->Count(), kLines + Markers);
  QCOMPARE(std::string(View.Lines()->Strings(45 * (Markers - 1))), ExpectedMarker(Markers));
  // The line right after the marker of page 1001: 1000 pages of 45 entries lie before that marker,
  // holding 44 * 1000 document lines.
  QCOMPARE(std::string(View.Lines()->Strings(45 * 1000 + 1)), DocumentLine(44 * 1000));
  View.SetShowPages(false);
  QCOMPARE(View.Lines()->Count(), kLines);
  QCOMPARE(std::string(View.Lines()->Strings(kLines - 1)), DocumentLine(kLines - 1));
  QCOMPARE(std::string(View.Lines()->Strings(123456)), DocumentLine(123456));
}

QTEST_MAIN(TestPageMarkers)
#include "test_pagemarkers.moc"
