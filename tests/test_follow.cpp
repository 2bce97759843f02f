// SPDX-License-Identifier: MIT
// Following a growing file: what a change of the file asks for, splitting
// appended bytes with an unfinished last line, the view's appended lines (page
// markers, terminal state, staying at the end), and the follower on real files.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "follow.h"
#include "follower.h"
#include "linesearch.h"
#include "testfiles.h"
#include "testhooks.h"
#include "testsupport.h"

using namespace chromapane;

// The macro has to stand outside any namespace, and before the type is used in a test table.
Q_DECLARE_METATYPE(TFollowAction)

namespace {
// Appends Bytes to the file at Path.
void AppendTo(const QString& Path, const QByteArray& Bytes) {
  // A failed check leaves only this helper, not the test that called it. The file is closed on
  // return, which puts the bytes on disk before the next poll looks at its size.
  QFile File(Path);
  QVERIFY(File.open(QIODevice::Append));
  File.write(Bytes);
}

// The view's document lines, page markers left out.
QStringList DocumentLines(TChromapane& View) {
  // Page markers are rows of the view's list like the others and are told apart by their prefix
  // alone. Latin-1 turns each byte into one character, so no byte is lost in a comparison.
  QStringList Lines;
  for (int Row = 0; Row < View.Lines()->Count(); ++Row) {
    const std::string_view Line = View.Lines()->Strings(Row);
    if (Line.find(PageMarkerPrefix) == std::string_view::npos)
      Lines << QString::fromLatin1(Line.data(), qsizetype(Line.size()));
  }
  return Lines;
}

// The look at the file the view's own follower takes on its timer, taken now.
TFollowAction PollFollow(TChromapane& View) {
  // Polling by hand lets a test choose the moment and see which action was taken, without waiting
  // for the timer.
  return TChromapanePrivate::Of(View).FFollower->Poll();
}

bool FollowerActive(TChromapane& View) {
  return TChromapanePrivate::Of(View).FFollower->Active();
}

// To is left out, so Numbered(0, 10) followed by Numbered(10, 15) is the same text as Numbered(0,
// 15).
QByteArray Numbered(int From, int To) {
  QByteArray Text;
  for (int Index = From; Index < To; ++Index) Text += "line " + QByteArray::number(Index) + "\n";
  return Text;
}
}  // namespace

class TFollowTest : public QObject {
  Q_OBJECT

 private slots:
  void decideAction_data();
  void decideAction();
  void splitAppended_data();
  void splitAppended();

  void appendedLinesKeepPageMarkersInStep();
  void viewAtEndStaysAtEnd();
  void terminalStateCarriesIntoAppendedLines();

  void followerAppendsOnlyNewBytes();
  void followerCompletesPartialLine();
  void followerWaitsForASearch();
  void followerReloadsTruncatedOrRotatedFile_data();
  void followerReloadsTruncatedOrRotatedFile();

  void followPropertyFollowsFromTheEnd();
  void followWaitsForABackgroundLoad();
  void viewsOfOneDocumentAddTheGrowthOnce();
  void followerOutlivesItsView();

 private:
  // One folder serves all tests of the class, so each test, and each row of the reload test, uses
  // a file name of its own.
  QTemporaryDir FFolder;
};

// ---------------------------------------------------------------------------
// Pure decisions

void TFollowTest::decideAction_data() {
  QTest::addColumn<qint64>("KnownSize");
  QTest::addColumn<qint64>("NowSize");
  QTest::addColumn<bool>("SameInode");
  QTest::addColumn<TFollowAction>("Action");
  QTest::newRow("unchanged") << 10LL << 10LL << true << TFollowAction::None;
  QTest::newRow("grown") << 10LL << 25LL << true << TFollowAction::Append;
  QTest::newRow("truncated") << 10LL << 4LL << true << TFollowAction::Reload;
  QTest::newRow("emptied") << 10LL << 0LL << true << TFollowAction::Reload;
  // A different inode means a different file, so its size does not matter: larger or equal, the
  // old lines do not belong to it.
  QTest::newRow("rotated, larger") << 10LL << 30LL << false << TFollowAction::Reload;
  QTest::newRow("rotated, same size") << 10LL << 10LL << false << TFollowAction::Reload;
  // A size of -1 stands for a file that is not there. While it is gone nothing happens and the
  // view keeps its lines; when it comes back it is read afresh, although 5 is more than -1 and the
  // inode is the same.
  QTest::newRow("gone") << 10LL << -1LL << true << TFollowAction::None;
  QTest::newRow("back after gone") << -1LL << 5LL << true << TFollowAction::Reload;
}

void TFollowTest::decideAction() {
  QFETCH(qint64, KnownSize);
  QFETCH(qint64, NowSize);
  QFETCH(bool, SameInode);
  QFETCH(TFollowAction, Action);
  // 7 and 8 are arbitrary; only whether the two inodes are equal counts.
  QCOMPARE(DecideFollowAction({7, KnownSize}, {SameInode ? 7u : 8u, NowSize}), Action);
}

void TFollowTest::splitAppended_data() {
  QTest::addColumn<QByteArray>("Document");
  QTest::addColumn<QList<QByteArray>>("Pieces");
  QTest::addColumn<bool>("Terminal");
  // Every piece's result, "|"-joined lines, "^" in front when it replaces the last line.
  QTest::addColumn<QStringList>("Results");
  using L = QList<QByteArray>;
  QTest::newRow("whole lines") << QByteArray("a\n") << L{"b\nc\n"} << false << QStringList{"b|c"};
  // "par" has no line end but is shown at once as a line. The rest then arrives as the whole line
  // "partial", which takes its place.
  QTest::newRow("partial then rest")
      << QByteArray("a\n") << L{"par", "tial\n"} << false << QStringList{"par", "^partial"};
  // The unfinished line was read with the document, so the very first piece already has to replace
  // a line.
  QTest::newRow("document's last line unfinished")
      << QByteArray("a\nhal") << L{"f\nnext\n"} << false << QStringList{"^half|next"};
  // The CR ends "b" at once, without waiting for what follows. The splitter has to remember it, so
  // that the LF opening the next piece does not add an empty line.
  QTest::newRow("CR LF split between pieces")
      << QByteArray("a\n") << L{"b\r", "\nc\n"} << false << QStringList{"b", "c"};
  // The same rule across the border of document and piece: the CR was read with the document, and
  // the LF that arrives later belongs to it.
  QTest::newRow("document ends in CR")
      << QByteArray("a\r") << L{"\nb\n"} << false << QStringList{"b"};
  QTest::newRow("lone CR ends a line")
      << QByteArray("") << L{"a\rb\n"} << false << QStringList{"a|b"};
  // With LF as the only line end a CR stays in the text, except directly before the LF, as the
  // next row shows.
  QTest::newRow("terminal keeps a lone CR")
      << QByteArray("") << L{"a\rb\n"} << true << QStringList{"a\rb"};
  QTest::newRow("terminal drops the CR of CR LF")
      << QByteArray("x\n") << L{"a\r\n"} << true << QStringList{"a"};
  QTest::newRow("NUL ends the text")
      << QByteArray("") << L{"a\n\0b\n"} << false << QStringList{"a"};
  // The document's last line is unfinished, but with no new bytes there is nothing to replace it
  // with.
  QTest::newRow("empty piece") << QByteArray("a") << L{""} << false << QStringList{""};
}

void TFollowTest::splitAppended() {
  QFETCH(QByteArray, Document);
  QFETCH(QList<QByteArray>, Pieces);
  QFETCH(bool, Terminal);
  QFETCH(QStringList, Results);
  // One splitter takes all the pieces in turn, since what it remembers from one decides how the
  // next begins.
  TAppendSplitter Splitter;
  // Reset needs the document's text to know how it ends: with a finished line, with an unfinished
  // one or with a CR.
  Splitter.Reset(Document.toStdString(), Terminal ? lbLfOnly : lbCrOrLf);
  for (qsizetype Index = 0; Index < Pieces.size(); ++Index) {
    const TAppendedLines Added = Splitter.Split(
        std::string_view(Pieces[Index].constData(), std::size_t(Pieces[Index].size())));
    QStringList Lines;
    for (const std::string& Line : Added.Lines) Lines << QString::fromStdString(Line);
    QCOMPARE((Added.ReplacesLast ? "^" : "") + Lines.join('|'), Results[Index]);
  }
}

// ---------------------------------------------------------------------------
// The view

void TFollowTest::appendedLinesKeepPageMarkersInStep() {
  TMessageBoxRecorder Boxes;
  const QString Path = FFolder.filePath("pages.txt");
  WriteFile(Path, Numbered(0, 40));
  TChromapaneProbe View;
  View.ShowWithClientSize(400, 300);
  // Set before loading, so that the first 40 lines already have their markers when lines are
  // appended.
  View.SetShowPages(true);
  View.LoadFromFile(Path.toStdString());
  std::vector<std::string> More;
  for (int Index = 40; Index < 100; ++Index) More.push_back("line " + std::to_string(Index));
  // Past two page ends, and a replaced last line on the way.
  View.AppendLines({"line 39 and more"}, true);
  View.AppendLines(More, false);
  TStringList Expected;
  Expected.SetText(Numbered(0, 100).replace("line 39\n", "line 39 and more\n").toStdString());
  TChromapane Loaded;
  Loaded.SetShowPages(true);
  Loaded.SetLines(&Expected);
  // Whole texts are compared, markers included: a view that grew must look like one that was given
  // all the lines at once.
  QCOMPARE(QString::fromStdString(View.Lines()->Text()).split("\r\n"),
           QString::fromStdString(Loaded.Lines()->Text()).split("\r\n"));
  // 40 lines read and 60 appended. The replaced line adds none, and markers are not counted.
  QCOMPARE(View.DocumentLineCount(), 100);
  QVERIFY(Boxes.Boxes.empty());
}

void TFollowTest::viewAtEndStaysAtEnd() {
  const QString Path = FFolder.filePath("end.txt");
  WriteFile(Path, Numbered(0, 50));
  TChromapaneProbe View;
  View.ShowWithClientSize(400, 200);
  View.LoadFromFile(Path.toStdString());
  // The lines are numbered 0 to 49, so 50 is beyond the last and the view stops at its end.
  View.ScrollToDocumentLine(50);
  QVERIFY(View.AtEnd());
  View.AppendLines({"a", "b", "c"}, false);
  QVERIFY(View.AtEnd());
  // The end has moved down by three lines and the view has to have moved with it.
  QCOMPARE(View.FTopLine, View.FMaxTopLine);
  // Scrolled up, the view stays where it was.
  View.ScrollToDocumentLine(5);
  View.AppendLines({"d", "e"}, false);
  QCOMPARE(View.GetTopLine(), 5);
  // 50 lines, then three and two more. The last two arrived although the view did not move.
  QCOMPARE(View.DocumentLineCount(), 55);
}

void TFollowTest::terminalStateCarriesIntoAppendedLines() {
  const QString Path = FFolder.filePath("term.txt");
  // Red set on the first line and never reset: appended lines are red too.
  QByteArray Text = "\x1b[31mred\n" + Numbered(0, 200);
  WriteFile(Path, Text);
  TChromapaneProbe View;
  View.SetEscapeMode(emTerminal);
  View.ShowWithClientSize(400, 200);
  View.LoadFromFile(Path.toStdString());
  // The long line comes second and is there for the scroll range; the colour is read from the one
  // before it.
  View.AppendLines({"appended", std::string(300, 'w')}, false);
  TCellRow Appended;
  View.LineCells(View.Lines()->Count() - 2, Appended);
  TChromapaneProbe Fresh;
  Fresh.SetEscapeMode(emTerminal);
  // The same two lines go into the file, so that a fresh load gives the cells to compare with.
  // View has already read the file and does not follow it, so it does not take them in twice.
  AppendTo(Path, "appended\n" + QByteArray(300, 'w') + "\n");
  Fresh.LoadFromFile(Path.toStdString());
  TCellRow Expected;
  Fresh.LineCells(Fresh.Lines()->Count() - 2, Expected);
  QCOMPARE(Appended.Cells.size(), Expected.Cells.size());
  QVERIFY(Appended.Cells.front().Fg == Expected.Cells.front().Fg);
  // Without this, two views that both lost the red would agree and pass.
  QVERIFY(!(Appended.Cells.front().Fg == kDefaultColour));
  // The widest line widened the scroll range as a load would.
  QCOMPARE(View.FMaxLineLength, 300);
}

// ---------------------------------------------------------------------------
// The follower on real files

void TFollowTest::followerAppendsOnlyNewBytes() {
  const QString Path = FFolder.filePath("grow.txt");
  WriteFile(Path, Numbered(0, 10));
  TChromapane View;
  View.LoadFromFile(Path.toStdString());
  TFileFollower Follower(&View);
  QVERIFY(Follower.Start());
  // Start takes the file as the view has it, so a first look at an unchanged file adds nothing.
  QCOMPARE(Follower.Poll(), TFollowAction::None);
  // The address of the first line's text is kept across the append. Reading the file again would
  // store the text anew.
  const char* FirstLine = View.Lines()->Strings(0).data();
  AppendTo(Path, Numbered(10, 15));
  QCOMPARE(Follower.Poll(), TFollowAction::Append);
  QCOMPARE(DocumentLines(View).size(), 15);
  QCOMPARE(DocumentLines(View).last(), QStringLiteral("line 14"));
  // Appended, not re-read: the lines read first are the same text blocks.
  QVERIFY(View.Lines()->Strings(0).data() == FirstLine);
  QVERIFY(View.FileName() == Path.toStdString());
}

void TFollowTest::followerWaitsForASearch() {
  const QString Path = FFolder.filePath("searched.txt");
  WriteFile(Path, Numbered(0, 10));
  TChromapane View;
  View.LoadFromFile(Path.toStdString());
  TFileFollower Follower(&View);
  QVERIFY(Follower.Start());
  // Static, so that the hook can use it without capturing anything. It is set to false again
  // before each use.
  static std::atomic<bool> Released{false};
  Released = false;
  // The worker waits here until the test lets it go. It also leaves when the search is stopped, or
  // a check that fails before the release would leave it waiting for ever.
  testhooks::SearchWorkerStarts = [](const TSearchControl& Control) {
    while (!Released && !Control.Stopped()) QThread::msleep(1);
  };
  // A failed check returns from the test early, and the hook must not stay set for the tests that
  // follow.
  struct TUnhook {
    ~TUnhook() { testhooks::SearchWorkerStarts = nullptr; }
  } Unhook;
  QSignalSpy Finished(&View, &TChromapane::SearchFinished);
  View.BeginSearchText("line 14", true, -1);
  AppendTo(Path, Numbered(10, 15));
  // The growth waits: appending would stop the search.
  QCOMPARE(Follower.Poll(), TFollowAction::None);
  QCOMPARE(DocumentLines(View).size(), 10);
  Released = true;
  QVERIFY(Finished.wait());
  // The growth put off is not lost: the poll that returned None left the known size as it was, so
  // this one still sees the five new lines.
  QCOMPARE(Follower.Poll(), TFollowAction::Append);
  QCOMPARE(DocumentLines(View).size(), 15);
}

void TFollowTest::followerCompletesPartialLine() {
  const QString Path = FFolder.filePath("partial.txt");
  WriteFile(Path, "first\nsec");
  TChromapane View;
  View.LoadFromFile(Path.toStdString());
  TFileFollower Follower(&View);
  QVERIFY(Follower.Start());
  AppendTo(Path, "ond\nthi");
  QCOMPARE(Follower.Poll(), TFollowAction::Append);
  // "sec" was completed in place and "thi" shown as a new unfinished line.
  QCOMPARE(DocumentLines(View), (QStringList{"first", "second", "thi"}));
  // The line end is split between two writes with a poll in between. An LF taken on its own would
  // leave an empty line between "third" and "fourth".
  AppendTo(Path, "rd\r");
  Follower.Poll();
  AppendTo(Path, "\nfourth\n");
  Follower.Poll();
  QCOMPARE(DocumentLines(View), (QStringList{"first", "second", "third", "fourth"}));
}

void TFollowTest::followerReloadsTruncatedOrRotatedFile_data() {
  QTest::addColumn<bool>("Rotate");
  QTest::newRow("truncated") << false;
  QTest::newRow("rotated") << true;
}

void TFollowTest::followerReloadsTruncatedOrRotatedFile() {
  QFETCH(bool, Rotate);
  const QString Path = FFolder.filePath(Rotate ? "rotate.log" : "truncate.log");
  WriteFile(Path, Numbered(0, 20));
  TChromapane View;
  View.LoadFromFile(Path.toStdString());
  TFileFollower Follower(&View);
  QVERIFY(Follower.Start());
  if (Rotate) {
    // The renamed file keeps its inode, so the one written next under the old name is a different
    // file to the follower.
    QVERIFY(QFile::rename(Path, Path + ".1"));
    WriteFile(Path,
              "new 0\nnew 1\nnew 2\nnew 3\nnew 4\nnew 5\nnew 6\nnew 7\nnew 8\nnew 9\n"
              "new 10\nnew 11\nnew 12\nnew 13\nnew 14\nnew 15\nnew 16\nnew 17\nnew 18\nnew 19\n"
              "new 20\n");
  } else {
    // The file is now far shorter than the twenty lines read before, which can't be growth.
    WriteFile(Path, "new 0\n");
  }
  QCOMPARE(Follower.Poll(), TFollowAction::Reload);
  QCOMPARE(DocumentLines(View).first(), QStringLiteral("new 0"));
  // Following goes on from the new file.
  AppendTo(Path, "after\n");
  // The reload has to take over the new file's size and inode. With the old values this poll would
  // ask for another reload.
  QCOMPARE(Follower.Poll(), TFollowAction::Append);
  QCOMPARE(DocumentLines(View).last(), QStringLiteral("after"));
}

// ---------------------------------------------------------------------------
// The view's Follow property

void TFollowTest::followPropertyFollowsFromTheEnd() {
  const QString Path = FFolder.filePath("property.txt");
  WriteFile(Path, Numbered(0, 100));
  TChromapaneProbe View;
  View.ShowWithClientSize(400, 200);
  View.LoadFromFile(Path.toStdString());
  QVERIFY(!View.Follow());
  QVERIFY(!FollowerActive(View));
  View.SetFollow(true);
  QVERIFY(View.Follow());
  QVERIFY(FollowerActive(View));
  // Turning following on moves the view to the end by itself; the test has not scrolled.
  QVERIFY(View.AtEnd());
  AppendTo(Path, Numbered(100, 110));
  QCOMPARE(PollFollow(View), TFollowAction::Append);
  QCOMPARE(View.DocumentLineCount(), 110);
  QVERIFY(View.AtEnd());

  // A file loaded while following is followed in its turn, from its end.
  const QString Other = FFolder.filePath("property-other.txt");
  WriteFile(Other, Numbered(0, 100));
  View.LoadFromFile(Other.toStdString());
  QVERIFY(View.AtEnd());
  // The file followed before grows as well. Had the follower stayed with it, this line would
  // appear in the new document.
  AppendTo(Path, "not this\n");
  AppendTo(Other, "more\n");
  QCOMPARE(PollFollow(View), TFollowAction::Append);
  QCOMPARE(DocumentLines(View).last(), QStringLiteral("more"));
  // 100 lines of the second file and the one appended to it.
  QCOMPARE(View.DocumentLineCount(), 101);

  View.SetFollow(false);
  QVERIFY(!FollowerActive(View));
  // A re-read keeps a view that does not follow where it was.
  View.ScrollToDocumentLine(3);
  View.ReloadFile();
  QVERIFY(!FollowerActive(View));
  // A reload goes to the end only while following; otherwise the line at the top is kept.
  QCOMPARE(View.TopDocumentLine(), 3);
}

void TFollowTest::followWaitsForABackgroundLoad() {
  const QString Path = FFolder.filePath("background.txt");
  // The last line has no line end, so the bytes appended later have to complete it.
  WriteFile(Path, "first\n" + Numbered(0, 20000) + "unfinished");
  TChromapaneProbe View;
  View.ShowWithClientSize(400, 200);
  // Following is asked for before there is a file, so it has to begin by itself once the load is
  // done.
  View.SetFollow(true);
  // The threshold is shared by all lists. It is lowered just for this load, so that a small file
  // is read in the background, and put back before the first check that could leave the test.
  const std::size_t MapFrom = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = 1;
  QSignalSpy Finished(View.Document().get(), &TDocument::LoadFinished);
  const bool Background = View.BeginLoadFromFile(Path.toStdString());
  TStringList::MapFilesFrom = MapFrom;
  // Had the file been read at once, the rest of the test would show nothing about waiting.
  QVERIFY(Background);
  // Until the index has read the file whole, its last line is not known.
  if (View.Document()->Loading()) QVERIFY(!FollowerActive(View));
  // The load may have finished before the wait began, so a signal already recorded counts too.
  QVERIFY(Finished.count() == 1 || Finished.wait(10000));
  QVERIFY(FollowerActive(View));
  QVERIFY(View.AtEnd());
  AppendTo(Path, " now\nnext\n");
  // " now" joins the line the index found unfinished, and "next" becomes a line of its own.
  QCOMPARE(PollFollow(View), TFollowAction::Append);
  QCOMPARE(DocumentLines(View).mid(DocumentLines(View).size() - 3),
           (QStringList{"line 19999", "unfinished now", "next"}));
}

void TFollowTest::viewsOfOneDocumentAddTheGrowthOnce() {
  const QString Path = FFolder.filePath("shared.txt");
  WriteFile(Path, Numbered(0, 20));
  TChromapaneProbe First;
  TChromapaneProbe Second;
  First.LoadFromFile(Path.toStdString());
  Second.SetDocument(First.Document());
  First.SetFollow(true);
  Second.SetFollow(true);
  AppendTo(Path, Numbered(20, 25));
  PollFollow(First);
  // The second view's look at the same growth must add nothing, or the five lines would stand in
  // the shared document twice.
  PollFollow(Second);
  QCOMPARE(DocumentLines(First), QString(Numbered(0, 25)).split('\n', Qt::SkipEmptyParts));
  // The second view did not add the lines itself but shows them, since both views have one
  // document.
  QCOMPARE(Second.DocumentLineCount(), 25);
  // The view that added the growth stops; the other goes on from where the
  // first left the file.
  First.SetFollow(false);
  AppendTo(Path, Numbered(25, 30));
  QVERIFY(!FollowerActive(First));
  QCOMPARE(PollFollow(Second), TFollowAction::Append);
  QCOMPARE(DocumentLines(Second), QString(Numbered(0, 30)).split('\n', Qt::SkipEmptyParts));
}

// A follower that is not the view's own (a stream's) may be stopped after the
// view is gone: it gives its turn up on the document, which outlives the view.
void TFollowTest::followerOutlivesItsView() {
  const QString Path = FFolder.filePath("outlived.txt");
  WriteFile(Path, Numbered(0, 10));
  // Held by pointer, so that the view can be destroyed in the middle of the test while the
  // follower lives on.
  auto View = std::make_unique<TChromapane>();
  View->LoadFromFile(Path.toStdString());
  TFileFollower Follower(View.get());
  QVERIFY(Follower.Start());
  AppendTo(Path, Numbered(10, 12));
  QCOMPARE(Follower.Poll(), TFollowAction::Append);  // takes the document's turn
  // This reference keeps the document alive after the view is gone, so that its turn can be
  // examined.
  const std::shared_ptr<TDocument> Document = View->Document();
  View.reset();
  // The view no longer exists, so stopping must not touch it.
  Follower.Stop();
  const int Other = 0;
  // Only the address matters here, as the mark of another follower. The turn can be taken only if
  // the stopped one has given it up.
  QVERIFY(Document->TakeFollowTurn(&Other));
  // The size handed over covers the two appended lines, so the next follower starts at the end of
  // the file and does not add them again.
  QCOMPARE(Document->HandedOverSize(), QFileInfo(Path).size());
}

QTEST_MAIN(TFollowTest)
#include "test_follow.moc"
