// SPDX-License-Identifier: MIT
// Bad input of every kind: the control says clearly what went wrong, loses
// nothing it still has, and never crashes.
#include <sys/stat.h>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>


#include "testfiles.h"
#include "testsupport.h"
#include "textfile.h"

using namespace chromapane;

namespace {
// Feeds the viewer control malformed, oversized and unreadable sources, and makes its export fail.
// Tests with a _data slot run once per row, and a fresh view is made before each run and dropped
// after it. Most tests write a file into one shared temporary directory, load it through
// LoadFromFile and compare line counts and widths. Message boxes are caught by a recorder, so a
// load error shows up as a recorded entry rather than a dialog that would block the run. The
// out-of-memory case runs in a child process, and export errors are expected as exceptions.
constexpr char kLoadFailure[] = "Can`t load document from file !";

// Reserves the exact final size first, so building strings of a megabyte or more does not
// reallocate on the way.
std::string Repeat(const std::string& Piece, std::size_t Times) {
  std::string Result;
  Result.reserve(Piece.size() * Times);
  for (std::size_t Index = 0; Index < Times; ++Index) Result += Piece;
  return Result;
}
}  // namespace

class TestBadInput : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void loadsWithoutCrashing_data();
  void loadsWithoutCrashing();
  void searchesAndPaintsHugeLine();
  void terminalModeHoldsOnHostileLines_data();
  void terminalModeHoldsOnHostileLines();
  void utf8HoldsOnHostileLines();
  void reportsLoadFailures_data();
  void reportsLoadFailures();
  void readsEndlessAndSilentSources_data();
  void readsEndlessAndSilentSources();
  void survivesMemoryRunningOut();
  void exportErrorsReachTheCaller_data();
  void exportErrorsReachTheCaller();

 private:
  // Paints the loaded document at its top and scrolled to the far end, searches
  // it for a missing word and reads every line as cells: rows stay within the
  // cell limit and marks within their rows.
  void PaintSearchAndReadEveryLine();
  // Lives as long as the test object, so files stay between tests; rows that reuse a name such as
  // input.txt rely on WriteFile truncating it.
  QTemporaryDir FDir;
  std::unique_ptr<TChromapaneProbe> FView;
};

// A failing check here returns from this helper only: the test is marked as failed, but the
// calling test goes on with its next statement.
void TestBadInput::PaintSearchAndReadEveryLine() {
  FView->Repaint();
  FView->ScrollTo(FView->FMaxLeftCol, FView->FMaxTopLine);
  FView->Repaint();
  int Found = -1;
  QVERIFY(!FView->SearchText("absent", true, -1, Found));
  TCellRow Row;
  for (int Line = 0; Line < FView->Lines()->Count(); ++Line) {
    FView->LineCells(Line, Row);
    QVERIFY(Row.Cells.size() <= std::size_t(kMaxLineCells));
    // The strict bound also means that a row without cells may carry no marks.
    for (const TCellMark& Mark : Row.Marks) QVERIFY(Mark.Cell < Row.Cells.size());
  }
}

// Qt Test calls this before every test function and every data row, so a mode, encoding or
// document set by one row can't reach the next.
void TestBadInput::init() {
  FView = std::make_unique<TChromapaneProbe>();
  FView->ShowWithClientSize(504, 316);
}

// Runs even when a check ended the test early, so a huge document is released before the next row
// loads its own.
void TestBadInput::cleanup() {
  FView.reset();
}

void TestBadInput::loadsWithoutCrashing_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("longest");

  std::string EveryByte;
  for (int Byte = 1; Byte < 256; ++Byte) EveryByte += char(Byte);
  // CR and LF inside the run split it: 1..9, 11 and 12, then 14..255.
  QTest::newRow("every byte value") << QByteArray::fromStdString(EveryByte) << 3 << 242;
  // The NUL is added as a one-character string because a plain literal would stop at it. The text
  // ends there: "head" and the two control bytes make 2 lines, the longest 4 bytes, and "rest" is
  // not counted.
  QTest::newRow("binary with NUL") << QByteArray::fromStdString(std::string("head\n\x01\x02", 7) +
                                                                std::string(1, '\0') + "rest\n")
                                   << 2 << 4;
  QTest::newRow("only ESC bytes") << QByteArray::fromStdString(std::string(1 << 20, '\x1b')) << 1
                                  << (1 << 20);
  // The longest line counts raw bytes, escape sequences included: 2 for ESC and the bracket,
  // 1048576 digits and 5 for "mtext" give 1048583. The + binds tighter than <<, so the sum is
  // streamed as one value.
  QTest::newRow("huge parameter") << QByteArray::fromStdString("\x1b[" + std::string(1 << 20, '9') +
                                                               "mtext")
                                  << 1 << (1 << 20) + 7;
  // 2^19 pieces of 2 bytes make 2^20; the 2 bytes before them and the 7 of "31mtext" add 9.
  QTest::newRow("endless parameters")
      << QByteArray::fromStdString("\x1b[" + Repeat("1;", 1 << 19) + "31mtext") << 1
      << (1 << 20) + 9;
  QTest::newRow("endless music") << QByteArray::fromStdString("\x1b[MF" + std::string(1 << 20, 'x'))
                                 << 1 << (1 << 20) + 4;
}

void TestBadInput::loadsWithoutCrashing() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, lines);
  QFETCH(int, longest);
  const QString Path = FDir.filePath("input.txt");
  WriteFile(Path, bytes.toStdString());
  TMessageBoxRecorder Boxes;
  FView->LoadFromFile(Path.toStdString());
  QVERIFY(Boxes.Boxes.empty());
  QCOMPARE(FView->Lines()->Count(), lines);
  QCOMPARE(FView->FMaxLineLength, longest);
  // Drawing it, scrolled to the far right too, and searching it must hold.
  FView->Repaint();
  FView->ScrollTo(FView->FMaxLeftCol, FView->FMaxTopLine);
  int Found = -1;
  QVERIFY(!FView->SearchText("absent", true, -1, Found));
  QVERIFY(Boxes.Boxes.empty());
}

void TestBadInput::searchesAndPaintsHugeLine() {
  // One line of 200 MB with a word at its very end.
  const std::size_t Size = 200u << 20;
  std::string Line(Size, 'a');
  Line.replace(Size - 6, 6, "needle");
  const QString Path = FDir.filePath("huge.txt");
  WriteFile(Path, Line);
  // Drops the test's own 200 MB before the load, so that both copies need not be held at once;
  // clear() alone would keep the capacity.
  Line.clear();
  Line.shrink_to_fit();
  TMessageBoxRecorder Boxes;
  FView->LoadFromFile(Path.toStdString());
  QVERIFY(Boxes.Boxes.empty());
  QCOMPARE(FView->Lines()->Count(), 1);
  QCOMPARE(FView->FMaxLineLength, int(Size));
  // The scroll range runs a quarter past the longest line: 209715200 / 4 * 5 = 262144000 columns,
  // less the visible page. The size divides evenly by 4, so nothing is lost by dividing first.
  QCOMPARE(FView->FMaxLeftCol, int(Size / 4 * 5) - FView->FPageCols);
  FView->ScrollTo(FView->FMaxLeftCol, 0);
  int Found = -1;
  // The upper-case word must match the lower-case text, and Found receives the line's index, 0 for
  // the only line.
  QVERIFY(FView->SearchText("NEEDLE", true, -1, Found));
  QCOMPARE(Found, 0);
}

// The rows carry no expected values, as the test checks limits that hold for any input.
void TestBadInput::terminalModeHoldsOnHostileLines_data() {
  QTest::addColumn<QByteArray>("bytes");
  const auto Row = [](const char* Name, const std::string& Bytes) {
    QTest::newRow(Name) << QByteArray::fromStdString(Bytes);
  };
  Row("OSC that never ends", "\x1b]8;;" + std::string(1 << 20, 'u') + "\ntext after\n");
  Row("DCS that never ends", "\x1bP" + std::string(1 << 20, 'q') + "\nnext\n");
  Row("parameter of a million digits", "\x1b[" + std::string(1 << 20, '9') + "Ctext\n");
  // Each piece holds two parameters, so 2^18 pieces and the closing 1 make 524289 of them in a
  // single sequence.
  Row("a million parameters", "\x1b[" + Repeat("38;5;", 1 << 18) + "1mtext\n");
  Row("huge counts", "\x1b[999999999C\x1b[999999999@x\x1b[999999999b\x1b[999999999X\n");
  Row("flood of escapes", Repeat("\x1b[31m\x1b[K\x1b(0\x1b]0;t\x07", 1 << 16) + "\n");
  Row("tabs, backspaces and CRs", Repeat("\t\b\r_\bx", 1 << 18) + "\n");
  // Starts at 1 because a NUL would end the text and hide the bytes after it.
  Row("every byte value", [] {
    std::string Bytes;
    for (int Byte = 1; Byte < 256; ++Byte) Bytes += char(Byte);
    return Bytes;
  }());
}

void TestBadInput::terminalModeHoldsOnHostileLines() {
  QFETCH(QByteArray, bytes);
  const QString Path = FDir.filePath("hostile.txt");
  WriteFile(Path, bytes.toStdString());
  TMessageBoxRecorder Boxes;
  // Both settings come before the load, so the document is measured under them from the start.
  FView->SetEscapeMode(emTerminal);
  FView->SetShowControlChars(true);
  FView->LoadFromFile(Path.toStdString());
  QVERIFY(Boxes.Boxes.empty());
  // Here the width is bound by the cell limit, however many bytes a line has or however far its
  // cursor moves ask to go.
  QVERIFY(FView->FMaxLineLength <= kMaxLineCells);
  PaintSearchAndReadEveryLine();
  QVERIFY(Boxes.Boxes.empty());
}

// In the third line, E4 B8 is completed by the 80 that opens the next piece, so valid characters
// alternate with stray bytes; only the last pair is cut short, by the newline.
void TestBadInput::utf8HoldsOnHostileLines() {
  // A million combining marks on one letter, a million wide characters, and
  // every byte value that cannot start or end a UTF-8 sequence, in both modes.
  const std::string Bytes = "e" + Repeat("\xCC\x81", 1 << 20) + "\n" +
                            Repeat("\xE4\xB8\xAD", 1 << 20) + "\n" +
                            Repeat("\x80\xBF\xC0\xC1\xF5\xFF\xE4\xB8", 1 << 16) + "\n";
  const QString Path = FDir.filePath("hostile-utf8.txt");
  WriteFile(Path, Bytes);
  TMessageBoxRecorder Boxes;
  FView->SetEncoding(teUtf8);
  // The same view loads the file twice; a count of 3 on the second pass shows that a load replaces
  // the document instead of adding to it.
  for (const TEscapeMode Mode : {emClassic, emTerminal}) {
    FView->SetEscapeMode(Mode);
    FView->LoadFromFile(Path.toStdString());
    QCOMPARE(FView->Lines()->Count(), 3);
    PaintSearchAndReadEveryLine();
  }
  QVERIFY(Boxes.Boxes.empty());
}

// DIR and DELETED are placeholders that the test swaps for real paths. /proc/self/mem can be
// opened, but reading from its start fails, so it covers an error that comes after a successful
// open.
void TestBadInput::reportsLoadFailures_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("directory") << QStringLiteral("DIR");
  QTest::newRow("deleted before the read") << QStringLiteral("DELETED");
  QTest::newRow("empty path") << QString();
  QTest::newRow("unreadable special file") << QStringLiteral("/proc/self/mem");
}

void TestBadInput::reportsLoadFailures() {
  QFETCH(QString, path);
  if (path == "DIR") path = FDir.path();
  if (path == "DELETED") {
    path = FDir.filePath("gone.txt");
    WriteFile(path, "soon gone\n");
    QVERIFY(QFile::remove(path));
  }
  // Gives the view something to lose: after the failed load the count must be 0, so the old
  // document is not left standing as if it were the new one.
  FView->Lines()->Add("the old document");
  TMessageBoxRecorder Boxes;
  FView->LoadFromFile(path.toStdString());
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(Boxes.Boxes[0].Text, std::string(kLoadFailure));
  QCOMPARE(Boxes.Boxes[0].Type, unsigned(MB_ICONERROR));
  QCOMPARE(FView->Lines()->Count(), 0);
  FView->Repaint();
}

// A count of 0 or more is compared exactly; -1 accepts any count, since random bytes can't be
// predicted, and -2 expects the load failure box and no lines.
void TestBadInput::readsEndlessAndSilentSources_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("lines");
  // Zeros end the text at once; random bytes soon bring a NUL that ends it.
  QTest::newRow("endless zeros") << QStringLiteral("/dev/zero") << 0;
  QTest::newRow("random bytes") << QStringLiteral("/dev/urandom") << -1;
  // A pipe nobody writes to is given up after a short wait, with the load box.
  QTest::newRow("pipe without a writer") << QStringLiteral("FIFO") << -2;
}

void TestBadInput::readsEndlessAndSilentSources() {
  QFETCH(QString, path);
  QFETCH(int, lines);
  if (path == "FIFO") {
    path = FDir.filePath("pipe");
    // mkfifo fails if the name exists, which holds here because a single row makes the pipe.
    QVERIFY(::mkfifo(path.toLocal8Bit().constData(), 0600) == 0);
  }
  TMessageBoxRecorder Boxes;
  FView->LoadFromFile(path.toStdString());
  if (lines == -2) {
    QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
    QCOMPARE(Boxes.Boxes[0].Text, std::string(kLoadFailure));
    QCOMPARE(FView->Lines()->Count(), 0);
  } else {
    QVERIFY(Boxes.Boxes.empty());
    if (lines >= 0) QCOMPARE(FView->Lines()->Count(), lines);
  }
  FView->Repaint();
}

void TestBadInput::survivesMemoryRunningOut() {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  QSKIP("AddressSanitizer reserves its shadow memory beyond any address-space limit");
#endif
#endif
  // A sparse file far larger than the memory the child may use.
  const QString Path = FDir.filePath("too-big.txt");
  {
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    QVERIFY(File.resize(qint64(3) << 30));
    // Five bytes before the end, so "tail\n" finishes exactly at 3 GiB and the rest stays a hole
    // that takes no disk space. Leaving the block closes the file and flushes it before the child
    // opens it.
    File.seek((qint64(3) << 30) - 5);
    File.write("tail\n");
  }
  QProcess Probe;
  // The loadprobe program must sit beside the test executable. A separate process keeps the memory
  // limit, and a possible crash, away from this one.
  Probe.start(QCoreApplication::applicationDirPath() + "/loadprobe", {"1536", Path});
  QVERIFY(Probe.waitForFinished(120000));
  const QString Output = QString::fromLatin1(Probe.readAllStandardOutput());
  // Checked first, because the exit code means nothing after a crash.
  QCOMPARE(Probe.exitStatus(), QProcess::NormalExit);
  QCOMPARE(Probe.exitCode(), 0);
  QCOMPARE(Output, QString("box: %1\nlines: 0\n").arg(kLoadFailure));
}

// The failures come at different stages: the missing directory already stops the open, while
// /dev/full opens normally and fails when data is written.
void TestBadInput::exportErrorsReachTheCaller_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("missing directory") << QStringLiteral("MISSING/out.txt");
  QTest::newRow("device full") << QStringLiteral("/dev/full");
  QTest::newRow("read-only file") << QStringLiteral("/proc/version");
}

void TestBadInput::exportErrorsReachTheCaller() {
  QFETCH(QString, path);
  if (path.startsWith("MISSING")) path = FDir.filePath("no/such/dir/out.txt");
  for (int Line = 0; Line < 100; ++Line) FView->Lines()->Add("line " + std::to_string(Line));
  TMessageBoxRecorder Boxes;
  // An export error must arrive as an exception alone; the next check makes sure that no message
  // box is raised as well.
  QVERIFY_THROWS_EXCEPTION(EInOutError, FView->PrintDocument(path.toStdString(), 0, 1, true, true));
  QVERIFY(Boxes.Boxes.empty());
  // The document is untouched and the control goes on working.
  QCOMPARE(FView->Lines()->Count(), 100);
  const QString Good = FDir.filePath("good.txt");
  FView->PrintDocument(Good.toStdString(), 0, 1, true, true);
  QCOMPARE(QFileInfo(Good).size(), qint64(890));
}

// Supplies main() and the application object that must exist before init() can create a widget.
QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
