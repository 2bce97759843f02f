// SPDX-License-Identifier: MIT
// Document loading: how files become lines, the longest line, the failure box
// and what a load resets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QtTest>
#include <memory>
#include <thread>

#include "testfiles.h"
#include "testsupport.h"

namespace {
constexpr int kCharWidth = 8;
constexpr int kLineHeight = 15;
// Compared character for character with the text of the box, including the backquote and the space
// before the exclamation mark.
const char* const kLoadError = "Can`t load document from file !";

// A shown control of 400 x 300 client pixels on an 8 x 15 grid: 50 columns, 20 lines.
std::unique_ptr<TChromapaneProbe> MakeView() {
  auto View = std::make_unique<TChromapaneProbe>();
  View->ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
  View->SetGrid(kCharWidth, kLineHeight);
  return View;
}

// Runs the test function and row Row of this program again, as the user
// nobody; true when they pass there. The child's output goes to this log.
bool RunsAsNobody(const QString& Row) {
  QProcess Child;
  Child.setProcessChannelMode(QProcess::ForwardedChannels);
  // setpriv changes user and group and drops the supplementary groups before it starts this
  // program. Row has Qt Test's "function:tag" form, so the child runs that single row.
  Child.start(QStringLiteral("setpriv"),
              {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
               QStringLiteral("--clear-groups"), QStringLiteral("--"),
               QCoreApplication::applicationFilePath(), Row});
  constexpr int kChildTimeoutMs = 120000;
  // False both when setpriv could not be started and when the time ran out; a child still running
  // is killed when the QProcess is destroyed.
  if (!Child.waitForFinished(kChildTimeoutMs)) {
    qWarning("setpriv did not run or finish: %s", qPrintable(Child.errorString()));
    return false;
  }
  // Qt Test returns the number of failures as its exit code, so 0 means passed. A crash has to be
  // ruled out separately, as its exit code means nothing.
  return Child.exitStatus() == QProcess::NormalExit && Child.exitCode() == 0;
}

// Count lines of Width characters each.
QByteArray Block(int Count, int Width) {
  QByteArray Text;
  // Each line ends in CR LF, and a final break adds no line, so Block(60, 100) loads as exactly 60
  // lines.
  for (int Index = 0; Index < Count; ++Index) Text += QByteArray(Width, 'x') + "\r\n";
  return Text;
}

QByteArray PageMarker(int Page) {
  // The length is passed along with the pointer, so the result does not depend on a terminating
  // NUL.
  return QByteArray(PageMarkerPrefix.data(), qsizetype(PageMarkerPrefix.size())) +
         QByteArray::number(Page) +
         QByteArray(PageMarkerSuffix.data(), qsizetype(PageMarkerSuffix.size()));
}
}  // namespace

// The slots share nothing but the temporary folder. Each builds its own view and writes the files
// it needs, so a single row can also run alone, as it does in the child process started by
// RunsAsNobody.
class TestLoading : public QObject {
  Q_OBJECT

 private slots:
  void splitsText_data();
  void splitsText();
  // Uses the same table, so the split rules hold for a string in memory and for a file alike.
  void loadsFile_data() { splitsText_data(); }
  void loadsFile();
  void reportsUnreadablePath_data();
  void reportsUnreadablePath();
  void failedLoadWithPagesLeavesOneMarker();
  void replacesDocumentAndReturnsToTopLeft();
  void readsFilesWhoseSizeIsUnknown();
  void readsPipe();
  void pageMarkersInFile_data();
  void pageMarkersInFile();
  void replacedErrorHandlerReceivesTheCause_data();
  void replacedErrorHandlerReceivesTheCause();

 private:
  // Writes Bytes into the test folder as Name; returns its path.
  std::string WriteDocument(const QString& Name, const QByteArray& Bytes);
  // Created with the test object and deleted with it, files included. A child process gets a
  // folder of its own, owned by its user.
  QTemporaryDir FDir;
};

// An existing file of that name is written again, so the rows of a table can all use the same one.
// The path comes back as the encoded bytes that the file calls expect.
std::string TestLoading::WriteDocument(const QString& Name, const QByteArray& Bytes) {
  const QString Path = FDir.filePath(Name);
  WriteFile(Path, Bytes);
  return QFile::encodeName(Path).toStdString();
}

// The split rules, shared by the string list and by loading from a file.
void TestLoading::splitsText_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArrayList>("lines");
  QTest::addColumn<int>("longest");

  const QByteArrayList Three{"one", "two", "three"};
  QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\nthree") << Three << 5;
  QTest::newRow("LF") << QByteArray("one\ntwo\nthree") << Three << 5;
  QTest::newRow("CR") << QByteArray("one\rtwo\rthree") << Three << 5;
  QTest::newRow("mixed ends") << QByteArray("one\ntwo\r\nthree") << Three << 5;
  QTest::newRow("final CR LF adds no line") << QByteArray("one\r\ntwo\r\nthree\r\n") << Three << 5;
  QTest::newRow("final LF adds no line") << QByteArray("one\ntwo\nthree\n") << Three << 5;
  // A CR with nothing after it is a complete break, not the first half of a CR LF that still has
  // to come.
  QTest::newRow("lone CR at the very end") << QByteArray("one\ntwo\nthree\r") << Three << 5;
  QTest::newRow("two breaks give an empty line")
      << QByteArray("one\r\n\r\ntwo") << QByteArrayList{"one", "", "two"} << 3;
  // The first CR stands alone and the second pairs with the LF, which leaves one empty line
  // between them.
  QTest::newRow("CR CR LF is two breaks")
      << QByteArray("one\r\r\ntwo") << QByteArrayList{"one", "", "two"} << 3;
  QTest::newRow("LF CR is two breaks")
      << QByteArray("one\n\rtwo") << QByteArrayList{"one", "", "two"} << 3;
  // One break ends one empty line, whereas a text of no bytes at all has no lines.
  QTest::newRow("only a break") << QByteArray("\r\n") << QByteArrayList{""} << 0;
  QTest::newRow("only two LF") << QByteArray("\n\n") << QByteArrayList{"", ""} << 0;
  QTest::newRow("empty") << QByteArray() << QByteArrayList{} << 0;
  QTest::newRow("no break at all") << QByteArray("single") << QByteArrayList{"single"} << 6;
  // The length 16 is given because the literal contains a NUL. Everything from the NUL on is
  // ignored, even the later break and "three", but the "tw" before it still counts as a line.
  QTest::newRow("NUL cuts the text")
      << QByteArray("one\r\ntw\0o\r\nthree", 16) << QByteArrayList{"one", "tw"} << 3;
  QTest::newRow("NUL after a break") << QByteArray("one\r\n\0two", 9) << QByteArrayList{"one"} << 3;
  QTest::newRow("NUL first") << QByteArray("\0one", 4) << QByteArrayList{} << 0;
  // The sequence takes 7 bytes and "Red" 3, so the longest line is 10 although just three
  // characters would be visible.
  QTest::newRow("escape sequence counts as text")
      << QByteArray("\x1b[1;31mRed\r\nabc") << QByteArrayList{"\x1b[1;31mRed", "abc"} << 10;
  QTest::newRow("several longest lines")
      << QByteArray("abcd\nab\nwxyz\nabcd") << QByteArrayList{"abcd", "ab", "wxyz", "abcd"} << 4;
  // Ten single bytes plus " end" make 14. None of them is changed, and neither the vertical tab
  // nor the form feed ends a line.
  const QByteArray Bytes("\x80\xC0\xFF\xE9\t\x01\x1b\x7F\x0B\x0C end");
  QTest::newRow("bytes kept as they are") << Bytes + "\r\n" << QByteArrayList{Bytes} << 14;
}

void TestLoading::splitsText() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArrayList, lines);

  QByteArrayList Split;
  const std::size_t Count =
      SplitTextLines(std::string_view(text.constData(), std::size_t(text.size())),
                     [&Split](std::string_view Line) {
                       // Copies the bytes, because the view passed in only points at them.
                       Split << QByteArray(Line.data(), qsizetype(Line.size()));
                     });
  QCOMPARE(Split, lines);
  QCOMPARE(Count, std::size_t(lines.size()));

  TStringList List;
  // An earlier line is put in to show that SetText replaces the content and does not append to it.
  List.Add("old line");
  List.SetText(std::string_view(text.constData(), std::size_t(text.size())));
  QCOMPARE(ByteLinesOf(List), lines);
}

void TestLoading::loadsFile() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArrayList, lines);
  QFETCH(int, longest);

  auto View = MakeView();
  TMessageBoxRecorder Boxes;
  View->LoadFromFile(WriteDocument("doc.txt", text));
  QCOMPARE(ByteLinesOf(*View->Lines()), lines);
  // The longest line is checked only here, since neither the splitter nor the string list reports
  // it.
  QCOMPARE(View->FMaxLineLength, longest);
  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
}

void TestLoading::reportsUnreadablePath_data() {
  QTest::addColumn<QString>("path");  // the last two rows prepare their own

  QTest::newRow("missing file") << FDir.filePath("no such file.txt");
  QTest::newRow("missing folder") << FDir.filePath("nowhere/doc.txt");
  QTest::newRow("empty path") << QString("");
  QTest::newRow("directory") << FDir.path();
  QTest::newRow("no read permission") << QString();
  QTest::newRow("read fails") << QString("/proc/self/mem");
}

void TestLoading::reportsUnreadablePath() {
  QFETCH(QString, path);

  std::string Path = QFile::encodeName(path).toStdString();
  if (QByteArray(QTest::currentDataTag()) == "no read permission") {
    if (::geteuid() == 0) {
      // Permissions do not stop root from reading: the row runs in a child
      // process that has given root up.
      QVERIFY(RunsAsNobody(QStringLiteral("reportsUnreadablePath:no read permission")));
      return;
    }
    // Written while the file can still be opened; its permissions are taken away afterwards.
    Path = WriteDocument("locked.txt", "secret\r\n");
    ::chmod(Path.c_str(), 0);
  }
  if (QByteArray(QTest::currentDataTag()) == "read fails") {
    // Address 0 of the process is never mapped, so reading its memory from the
    // start fails although opening succeeds.
    const int Fd = ::open(Path.c_str(), O_RDONLY);
    char Byte;
    // Checks beforehand that this file opens and then fails to read. Where the system behaves
    // differently the row is skipped, because it would test something else.
    const bool Fails = Fd >= 0 && ::read(Fd, &Byte, 1) < 0;
    if (Fd >= 0) ::close(Fd);
    if (!Fails) QSKIP("no file here that opens but cannot be read");
  }

  auto View = MakeView();
  // 60 lines of 100 characters allow 125 - 50 = 75 columns and 60 - 20 = 40 lines of scrolling, so
  // (10,20) is a real position that the failed load has to reset.
  View->LoadFromFile(WriteDocument("old.txt", Block(60, 100)));
  View->ScrollTo(10, 20);
  QCOMPARE(View->FTopLine, 20);

  TMessageBoxRecorder Boxes;
  View->LoadFromFile(Path);
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(Boxes.Boxes[0].Text, std::string(kLoadError));
  QCOMPARE(Boxes.Boxes[0].Caption, std::string("Error"));
  QCOMPARE(Boxes.Boxes[0].Type, MB_ICONERROR);
  // The old document is gone: an empty one shows from the top left corner.
  QCOMPARE(View->Lines()->Count(), 0);
  QCOMPARE(View->FMaxLineLength, 0);
  QCOMPARE(View->FLeftCol, 0);
  QCOMPARE(View->FTopLine, 0);
  QCOMPARE(View->FMaxLeftCol, 0);
  QCOMPARE(View->FMaxTopLine, 0);
}

// An empty document still has its first page, so with ShowPages on a failed load leaves the marker
// of page 1 and nothing else. That marker, added by the view, does not count towards the longest
// line.
void TestLoading::failedLoadWithPagesLeavesOneMarker() {
  auto View = MakeView();
  View->LoadFromFile(WriteDocument("old.txt", Block(60, 10)));
  View->SetShowPages(true);
  TMessageBoxRecorder Boxes;
  View->LoadFromFile(FDir.filePath("missing.txt").toStdString());
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(ByteLinesOf(*View->Lines()), QByteArrayList{PageMarker(1)});
  QCOMPARE(View->FMaxLineLength, 0);
  QCOMPARE(View->FTopLine, 0);
}

void TestLoading::replacesDocumentAndReturnsToTopLeft() {
  auto View = MakeView();
  View->LoadFromFile(WriteDocument("long.txt", Block(200, 120)));
  QCOMPARE(View->FMaxLineLength, 120);
  // 120 * 5 / 4 = 150, less the 50 columns of the page, gives 100; for the lines it is 200 - 20 =
  // 180.
  QCOMPARE(View->FMaxLeftCol, 120 * 5 / 4 - 50);
  QCOMPARE(View->FMaxTopLine, 180);
  View->ScrollTo(30, 100);
  QCOMPARE(View->FLeftCol, 30);
  QCOMPARE(View->FTopLine, 100);

  TPlatformCallRecorder Calls;
  View->LoadFromFile(WriteDocument("short.txt", Block(30, 64)));
  QCOMPARE(View->Lines()->Count(), 30);
  QCOMPARE(View->FMaxLineLength, 64);
  QCOMPARE(View->FMaxLeftCol, 64 * 5 / 4 - 50);
  QCOMPARE(View->FMaxTopLine, 10);
  // The new range is 80 - 50 = 30 columns, so the old column 30 would still be allowed. Finding 0
  // shows that a load resets the position and does not merely limit it.
  QCOMPARE(View->FLeftCol, 0);
  QCOMPARE(View->FTopLine, 0);
  QVERIFY(!Calls.Named("Repaint").empty());

  // Scrolled again, a document that fits the window brings the view home too.
  View->ScrollTo(5, 5);
  View->LoadFromFile(WriteDocument("tiny.txt", "a\r\nb\r\n"));
  QCOMPARE(ByteLinesOf(*View->Lines()), (QByteArrayList{"a", "b"}));
  QCOMPARE(View->FLeftCol, 0);
  QCOMPARE(View->FTopLine, 0);
}

// Files such as those under /proc report a size of 0 and still have text.
void TestLoading::readsFilesWhoseSizeIsUnknown() {
  QFile Version("/proc/version");
  if (!Version.open(QIODevice::ReadOnly)) QSKIP("no /proc/version here");
  QByteArray Expected = Version.readAll();
  // Skips where a size is reported, as the case would not be tested. The breaks at the end are
  // then removed from the expected text, because a final break adds no line.
  if (QFileInfo(Version).size() != 0) QSKIP("/proc/version reports its size here");
  while (Expected.endsWith('\n')) Expected.chop(1);

  auto View = MakeView();
  TMessageBoxRecorder Boxes;
  View->LoadFromFile("/proc/version");
  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QCOMPARE(ByteLinesOf(*View->Lines()), Expected.split('\n'));
}

// A pipe has no size: the reader grows its buffer until the writer closes.
void TestLoading::readsPipe() {
  const std::string Fifo = QFile::encodeName(FDir.filePath("pipe")).toStdString();
  QCOMPARE(::mkfifo(Fifo.c_str(), 0600), 0);
  const QByteArray Text = Block(3000, 70) + "last";  // more than one read buffer
  // The writer needs its own thread: opening a pipe waits for the other end, and about 216000
  // bytes are more than a pipe usually holds, so writing can go on only while the view reads.
  std::thread Writer([&Fifo, &Text] {
    const int Fd = ::open(Fifo.c_str(), O_WRONLY);
    if (Fd < 0) return;
    for (qsizetype Done = 0; Done < Text.size();) {
      // A write to a pipe may take just a part of the bytes, so the loop goes on from where the
      // last one stopped.
      const ssize_t Wrote = ::write(Fd, Text.constData() + Done, std::size_t(Text.size() - Done));
      if (Wrote <= 0) break;
      Done += Wrote;
    }
    ::close(Fd);
  });
  auto View = MakeView();
  TMessageBoxRecorder Boxes;
  View->LoadFromFile(Fifo);
  // Joined before any check, since a failed check returns at once and destroying a running thread
  // would end the program.
  Writer.join();
  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QCOMPARE(View->Lines()->Count(), 3001);
  QCOMPARE(QByteArray(View->Lines()->Strings(2999).data(), 70), QByteArray(70, 'x'));
  QCOMPARE(View->Lines()->Strings(3000), std::string_view("last"));
}

void TestLoading::pageMarkersInFile_data() {
  QTest::addColumn<bool>("showPages");
  QTest::newRow("ShowPages off") << false;
  QTest::newRow("ShowPages on") << true;
}

void TestLoading::pageMarkersInFile() {
  QFETCH(bool, showPages);

  // A document written out with its markers shown, markers at the wrong places.
  QByteArrayList Body;
  for (int Index = 0; Index < 50; ++Index) Body << "line " + QByteArray::number(Index);
  QByteArrayList FileLines = Body;
  // Inserted from the back to the front, so that the first insertion does not shift the second.
  // Marker 7 ends up at index 11, after marker 1 and ten lines.
  FileLines.insert(10, PageMarker(7));
  FileLines.insert(0, PageMarker(1));
  QByteArray Text = FileLines.join("\r\n") + "\r\n";

  auto View = MakeView();
  View->SetShowPages(showPages);
  // With ShowPages on, the markers found in the file are taken out and new ones are placed by the
  // view's own count.
  View->LoadFromFile(WriteDocument("marked.txt", Text));
  // The markers of the file count towards the longest line either way.
  QCOMPARE(View->FMaxLineLength, int(PageMarker(7).size()));
  if (!showPages) {
    QCOMPARE(ByteLinesOf(*View->Lines()), FileLines);
    return;
  }
  QByteArrayList Expected = Body;
  Expected.insert(44, PageMarker(2));
  Expected.insert(0, PageMarker(1));
  QCOMPARE(ByteLinesOf(*View->Lines()), Expected);
}

void TestLoading::replacedErrorHandlerReceivesTheCause_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing file") << FDir.filePath("gone.txt") << "No such file or directory";
  QTest::newRow("directory") << FDir.path() << "Is a directory";
}

// With a handler set, the failure goes to the handler, the signal and the log instead of the box,
// and all of them carry the same message.
void TestLoading::replacedErrorHandlerReceivesTheCause() {
  QFETCH(QString, path);
  QFETCH(QString, reason);
  auto View = MakeView();
  std::vector<TErrorInfo> Reports;
  View->OnError = [&](TObject* Sender, const TErrorInfo& Error) {
    // On a mismatch QCOMPARE leaves just this lambda, before the report is stored, so the count of
    // reports below fails as well.
    QCOMPARE(Sender, static_cast<TObject*>(View.get()));
    Reports.push_back(Error);
  };
  QSignalSpy Signalled(View.get(), &TChromapane::ErrorReported);
  TMessageBoxRecorder Boxes;
  // Expects the warning as well as hiding it: Qt Test fails the row if no such message is logged.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can`t load document from file !"));

  View->LoadFromFile(QFile::encodeName(path).toStdString());

  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QCOMPARE(Reports.size(), std::size_t(1));
  QCOMPARE(Reports[0].Area, TErrorArea::Loading);
  QCOMPARE(Reports[0].Message, std::string(kLoadError));
  const QString Cause = QString::fromStdString(Reports[0].Cause);
  // The cause must name both the file and the system's reason; the second argument prints the
  // actual text when one is missing.
  QVERIFY2(Cause.contains(path) && Cause.contains(reason), qPrintable(Cause));
  QCOMPARE(Signalled.size(), 1);
  QCOMPARE(Signalled[0][1].toString(), QString(kLoadError));
  QCOMPARE(Signalled[0][2].toString(), Cause);
}

QTEST_MAIN(TestLoading)
#include "test_loading.moc"
