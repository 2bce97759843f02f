// SPDX-License-Identifier: MIT
// NUL bytes in documents: where they end the text and where they stay in their
// line, in memory and mapped, and the warning that tells what a NUL hid.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <thread>

#include "follow.h"
#include "mappedtext.h"
#include "testfiles.h"
#include "testhooks.h"
#include "testsupport.h"

// Loads short documents, pipes and an endless device through a view and checks which lines survive
// a NUL byte and what the view tells about the bytes hidden after it. QtTest runs init before a
// test function, or before a data row of one, and cleanup after it, so a view lives for one row
// while the temporary directory serves the whole run. Two static limits of TStringList steer the
// loads: one decides whether a file is mapped or read into memory, the other how much of a stream
// is kept. Tests change them freely and cleanup sets them back. The last test leaves the view out
// and feeds appended bytes straight to the line splitter.
Q_DECLARE_METATYPE(chromapane::TNulCut)

namespace {
// The conversion of -1 gives the largest std::size_t, a threshold no test document reaches, so
// files are read into memory. The value 1 below is reached by a file of a single byte.
constexpr std::size_t kReadAllInMemory = std::size_t(-1);
constexpr std::size_t kMapEveryFile = 1;
// Compared with the box text character by character, so the backtick and the space before the
// exclamation mark have to stay.
const char* const kLoadError = "Can`t load document from file !";

// A way of reading documents: the mode and the encoding set.
struct TViewReading {
  const char* Name;
  TEscapeMode Mode;
  TTextEncoding Encoding;
};
// Only the first entry ends the text at a NUL; the other five keep the byte in its line. Both
// kinds are needed for loadsNulBytes to use its "cut" and its "kept" column.
constexpr TViewReading kReadings[] = {
    {"default", emClassic, teCp1251},
    {"classic UTF-8", emClassic, teUtf8},
    {"classic automatic", emClassic, teAutomatic},
    {"terminal", emTerminal, teCp1251},
    {"terminal UTF-8", emTerminal, teUtf8},
    {"terminal automatic", emTerminal, teAutomatic},
};

// The size is given by hand because a QByteArray built from a plain C string would stop at the
// first NUL. It counts the NUL bytes but not the literal's own terminator: "\0one\ntwo\n" is 9.
QByteArray Bytes(const char* Text, qsizetype Size) {
  return QByteArray(Text, Size);
}

// The characters of a row of cells, wide characters' second cells left out.
QString CellText(const TCellRow& Row) {
  QString Text;
  // The second cell of a wide character has width 0 and would otherwise add a character that is
  // not in the line.
  for (const TCell& Cell : Row.Cells)
    if (Cell.Width != 0) Text += QString::fromUcs4(&Cell.Ch, 1);
  return Text;
}
}  // namespace

class TestNulBytes : public QObject {
  Q_OBJECT

 private slots:
  // The recorder is set up before the view, so a box opened while the view is created or shown is
  // caught too.
  void init();
  void cleanup();
  void loadsNulBytes_data();
  void loadsNulBytes();
  void warningWording_data();
  void warningWording();
  void warningShowsNoBox();
  void backgroundLoadWarnsOnceIndexed();
  void streamsCountWhatTheNulHides();
  void endlessZerosEndInEveryReading();
  void switchingReadingRereadsTheNulBytes();
  void nulShowsNothing_data();
  void nulShowsNothing();
  void followedLinesKeepNulBytes();

 private:
  // Writes over the same nul.txt at each call and returns its path, so a test has one such
  // document at a time.
  QString WriteDocument(const QByteArray& Text);
  QTemporaryDir FDir;
  std::unique_ptr<TChromapane> FView;
  // A box no test expects fails the test instead of waiting for a click.
  std::unique_ptr<TMessageBoxRecorder> FUnexpectedBoxes;
};

void TestNulBytes::init() {
  FUnexpectedBoxes = std::make_unique<TMessageBoxRecorder>();
  FView = std::make_unique<TChromapane>();
  FView->resize(400, 300);
  FView->show();
}

void TestNulBytes::cleanup() {
  // The view goes first, while the recorder still stands, so that a box opened by its destruction
  // is counted by the check below.
  FView.reset();
  QVERIFY(FUnexpectedBoxes->Boxes.empty());
  FUnexpectedBoxes.reset();
  // These limits are static and outlive the view; left changed, they would decide how the next
  // test's files are read.
  TStringList::MapFilesFrom = std::size_t(1) << 20;
  TStringList::MostStreamBytesKept = std::size_t(1) << 30;
}

QString TestNulBytes::WriteDocument(const QByteArray& Text) {
  const QString Path = FDir.filePath(QStringLiteral("nul.txt"));
  WriteFile(Path, Text);
  return Path;
}

void TestNulBytes::loadsNulBytes_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArrayList>("kept");  // the lines where NUL bytes stay
  QTest::addColumn<QByteArrayList>("cut");   // the lines of the default reading
  // Offsets count from 0 over the whole file, line breaks included. In "one\ntw\0o\nthree" the NUL
  // is byte 6, and the 7 bytes hidden are "o", the break and "three". Without a NUL the offset is
  // -1, which is not compared as nothing is hidden.
  QTest::addColumn<int>("offset");           // of the first NUL
  QTest::addColumn<int>("hidden");           // bytes after it

  QTest::newRow("NUL first") << Bytes("\0one\ntwo\n", 9) << QByteArrayList{Bytes("\0one", 4), "two"}
                             << QByteArrayList{} << 0 << 8;
  QTest::newRow("NUL in the middle")
      << Bytes("one\ntw\0o\nthree", 14) << QByteArrayList{"one", Bytes("tw\0o", 4), "three"}
      << QByteArrayList{"one", "tw"} << 6 << 7;
  // A NUL as the last byte hides nothing: the default reading drops the line that holds it, yet no
  // warning is due.
  QTest::newRow("NUL at the end") << Bytes("one\ntwo\n\0", 9)
                                  << QByteArrayList{"one", "two", Bytes("\0", 1)}
                                  << QByteArrayList{"one", "two"} << 8 << 0;
  // Only the first NUL counts as the cut. The other 15 are among the hidden bytes, which with the
  // 6 of "after\n" make 21.
  QTest::newRow("NUL padding after a crash")
      << QByteArray("before\n") + QByteArray(16, '\0') + "after\n"
      << QByteArrayList{"before", QByteArray(16, '\0') + "after"} << QByteArrayList{"before"} << 7
      << 21;
  QTest::newRow("grep -Z output") << Bytes("a.txt\0hit one\nb.txt\0hit two\n", 28)
                                  << QByteArrayList{Bytes("a.txt\0hit one", 13),
                                                    Bytes("b.txt\0hit two", 13)}
                                  << QByteArrayList{"a.txt"} << 5 << 22;
  QTest::newRow("no NUL") << QByteArray("one\ntwo\n") << QByteArrayList{"one", "two"}
                          << QByteArrayList{"one", "two"} << -1 << 0;
}

// Loads the row's document twelve times into one view, by six readings, each in memory and mapped.
// The rule from NulBytesOf picks the expected lines, so mapped and in-memory loads must agree.
void TestNulBytes::loadsNulBytes() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArrayList, kept);
  QFETCH(QByteArrayList, cut);
  QFETCH(int, offset);
  QFETCH(int, hidden);
  const std::string Path = WriteDocument(text).toStdString();
  const QString Expected = QString::fromStdString(
      HiddenAfterNulMessage(TNulCut{std::size_t(offset), std::size_t(hidden), false}));
  for (const TViewReading& Reading : kReadings) {
    for (const bool Mapped : {false, true}) {
      const QByteArray Where = QByteArray(Reading.Name) + (Mapped ? ", mapped" : ", in memory");
      FView->SetEscapeMode(Reading.Mode);
      FView->SetEncoding(Reading.Encoding);
      TStringList::MapFilesFrom = Mapped ? kMapEveryFile : kReadAllInMemory;
      const bool EndsText = NulBytesOf(Reading.Mode, Reading.Encoding) == nbEndText;
      const bool Warns = EndsText && hidden > 0;
      // Created after the mode and encoding are set, since setting them can read the previous
      // pass's file again; only signals of the load below are counted.
      QSignalSpy Warnings(FView.get(), &TChromapane::WarningReported);
      TMessageBoxRecorder Boxes;
      // QtTest fails a test whose announced message does not come, so this also demands the
      // warning and its exact wording.
      if (Warns) QTest::ignoreMessage(QtWarningMsg, qPrintable(Expected));
      FView->LoadFromFile(Path);
      QVERIFY2(ByteLinesOf(*FView->Lines()) == (EndsText ? cut : kept), Where);
      QVERIFY2(Boxes.Boxes.empty(), Where);
      const TNulCut Hidden = FView->HiddenAfterNul();
      QVERIFY2(Hidden.HidesBytes() == Warns, Where);
      QVERIFY2(Warnings.count() == (Warns ? 1 : 0), Where);
      if (!Warns) continue;
      QCOMPARE(Hidden.Offset, std::size_t(offset));
      QCOMPARE(Hidden.BytesAfter, std::size_t(hidden));
      QCOMPARE(Warnings.at(0).at(1).toString(), Expected);
    }
  }
}

void TestNulBytes::warningWording_data() {
  // A type can be a test column only once it is known to Qt's meta-object system, hence the
  // declaration at the top for TNulCut. Its values stand in the order offset, bytes after, more
  // after.
  QTest::addColumn<TNulCut>("cut");
  QTest::addColumn<QString>("message");
  QTest::newRow("one byte") << TNulCut{3, 1, false}
                            << "1 byte after a NUL at byte offset 3 is not shown; "
                               "terminal mode shows it";
  QTest::newRow("many bytes") << TNulCut{0, 8, false}
                              << "8 bytes after a NUL at byte offset 0 are not shown; "
                                 "terminal mode shows them";
  QTest::newRow("a stream too long to count")
      << TNulCut{5, 4096, true}
      << "More than 4096 bytes after a NUL at byte offset 5 are not shown; "
         "terminal mode shows them";
  // The cast comes before the shift, as 5 << 30 does not fit an int. The result, 5368709120, shows
  // that the offset is not cut to 32 bits on its way into the text.
  QTest::newRow("past 4 GB") << TNulCut{std::size_t(5) << 30, 2, false}
                             << "2 bytes after a NUL at byte offset 5368709120 are not shown; "
                                "terminal mode shows them";
}

void TestNulBytes::warningWording() {
  QFETCH(TNulCut, cut);
  QFETCH(QString, message);
  QCOMPARE(QString::fromStdString(HiddenAfterNulMessage(cut)), message);
}

// A warning is no failure: no box, OnError is not called, ErrorReported is not sent.
void TestNulBytes::warningShowsNoBox() {
  int Errors = 0;
  FView->OnError = [&Errors](TObject*, const TErrorInfo&) { ++Errors; };
  QSignalSpy Failures(FView.get(), &TChromapane::ErrorReported);
  QSignalSpy Warnings(FView.get(), &TChromapane::WarningReported);
  TMessageBoxRecorder Boxes;
  QTest::ignoreMessage(QtWarningMsg,
                       "3 bytes after a NUL at byte offset 2 are not shown; "
                       "terminal mode shows them");
  FView->LoadFromFile(WriteDocument(Bytes("ab\0cd\n", 6)).toStdString());
  QVERIFY(Boxes.Boxes.empty());
  QCOMPARE(Errors, 0);
  QCOMPARE(Failures.count(), 0);
  QCOMPARE(Warnings.count(), 1);
  // The signal's first argument is the area and its second the message, which loadsNulBytes
  // compares.
  QCOMPARE(Warnings.at(0).at(0).toInt(), int(TErrorArea::Loading));
  // Lines that no longer are the file's hide nothing of it.
  FView->Lines()->Add("added");
  QVERIFY(!FView->HiddenAfterNul().HidesBytes());
}

// A mapped file indexed in the background tells once its index found the NUL.
void TestNulBytes::backgroundLoadWarnsOnceIndexed() {
  TStringList::MapFilesFrom = kMapEveryFile;
  QSignalSpy Warnings(FView.get(), &TChromapane::WarningReported);
  // Starts the load but leaves the indexing to the test, which makes the moment the NUL is found
  // predictable; until then the view must report nothing hidden.
  const std::shared_ptr<chromapane::TMappedText> Mapped = testhooks::BeginLoadIndexedByCaller(
      *FView, WriteDocument(Bytes("one\ntwo\0three\n", 14)).toStdString());
  QVERIFY(Mapped);
  QCOMPARE(Warnings.count(), 0);
  QVERIFY(!FView->HiddenAfterNul().HidesBytes());
  Mapped->Index(1);
  // Announced between the indexing and FollowLoad because it is FollowLoad, in the view, that
  // gives the warning.
  QTest::ignoreMessage(QtWarningMsg,
                       "6 bytes after a NUL at byte offset 7 are not shown; "
                       "terminal mode shows them");
  FView->FollowLoad();
  // The second call finds the same finished index and must not warn again; the count of 1 below
  // checks this.
  FView->FollowLoad();
  QCOMPARE(Warnings.count(), 1);
  QCOMPARE(ByteLinesOf(*FView->Lines()), (QByteArrayList{"one", "two"}));
  QCOMPARE(FView->HiddenAfterNul().Offset, std::size_t(7));
  QCOMPARE(FView->HiddenAfterNul().BytesAfter, std::size_t(6));
}

// A pipe is read on after its NUL to count what the default reading hides.
void TestNulBytes::streamsCountWhatTheNulHides() {
  const QByteArray Path = QFile::encodeName(FDir.filePath(QStringLiteral("pipe")));
  QVERIFY(::mkfifo(Path.constData(), 0600) == 0);
  // More than a pipe holds at once, so that the rest comes in later reads.
  const QByteArray Text = Bytes("one\ntwo\0", 8) + QByteArray(200000, 'x') + "\n";
  for (const TEscapeMode Mode : {emClassic, emTerminal}) {
    // Opening a pipe to read waits for a writer, and the writer starts only further down. If the
    // view still held the pipe's document, the change of mode would open it again and hang.
    FView->Lines()->Clear();  // the pipe is not read again for the mode
    FView->SetEscapeMode(Mode);
    // Runs in a thread of its own because opening and filling the pipe block until the load reads
    // from the other end. A write may take only part of the bytes, so the loop goes on from what
    // was written.
    std::thread Writer([&] {
      const int Fd = ::open(Path.constData(), O_WRONLY);
      for (qsizetype Done = 0; Fd >= 0 && Done < Text.size();) {
        const ssize_t Wrote = ::write(Fd, Text.constData() + Done, std::size_t(Text.size() - Done));
        if (Wrote <= 0) break;
        Done += Wrote;
      }
      // Closing the pipe ends the stream; without it the load would wait for more bytes.
      if (Fd >= 0) ::close(Fd);
    });
    if (Mode == emClassic)
      QTest::ignoreMessage(QtWarningMsg,
                           "200001 bytes after a NUL at byte offset 7 are not "
                           "shown; terminal mode shows them");
    FView->LoadFromFile(Path.toStdString());
    // Joined before any check, since a failing check returns from the function and destroying a
    // thread that is still joinable ends the program.
    Writer.join();
    const QByteArrayList Lines = ByteLinesOf(*FView->Lines());
    if (Mode == emClassic) {
      QCOMPARE(Lines, (QByteArrayList{"one", "two"}));
      QCOMPARE(FView->HiddenAfterNul().BytesAfter, std::size_t(200001));
    } else {
      // The text has 200009 bytes. Leaving out the 4 of "one\n" and the final break gives 200004:
      // "two", the NUL and 200000 times "x".
      QCOMPARE(Lines, (QByteArrayList{"one", Text.mid(4, Text.size() - 5)}));
      QVERIFY(!FView->HiddenAfterNul().HidesBytes());
    }
  }
}

// /dev/zero never ends: the default reading stops counting after its bound, a
// reading that keeps NUL bytes fails with the load box at its bound.
void TestNulBytes::endlessZerosEndInEveryReading() {
  // 1 << 20 is the 1048576 that the error message further down names; change them together.
  TStringList::MostStreamBytesKept = std::size_t(1) << 20;
  {
    TMessageBoxRecorder Boxes;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^More than \\d+ bytes after a NUL at byte offset 0 "
                                            "are not shown; terminal mode shows them$"));
    FView->LoadFromFile("/dev/zero");
    QVERIFY(Boxes.Boxes.empty());
    // The NUL is the very first byte, so no line comes before it.
    QCOMPARE(FView->Lines()->Count(), 0);
    QVERIFY(FView->HiddenAfterNul().MoreAfter);
  }
  FView->Lines()->Clear();  // the zeros are not read again for the mode
  FView->SetEscapeMode(emTerminal);
  TMessageBoxRecorder Boxes;
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the stream is longer than 1048576 bytes"));
  FView->LoadFromFile("/dev/zero");
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(Boxes.Boxes[0].Text, std::string(kLoadError));
  QCOMPARE(FView->Lines()->Count(), 0);
}

// Changing the mode or the encoding reads the file again by the new rule.
void TestNulBytes::switchingReadingRereadsTheNulBytes() {
  for (const bool Mapped : {false, true}) {
    TStringList::MapFilesFrom = Mapped ? kMapEveryFile : kReadAllInMemory;
    FView->SetEscapeMode(emClassic);
    FView->SetEncoding(teCp1251);
    // Made anew in each pass, so the 2 expected at the end are the load and the return to the
    // default reading.
    QSignalSpy Warnings(FView.get(), &TChromapane::WarningReported);
    const QString Message = QStringLiteral(
        "6 bytes after a NUL at byte offset 7 are not shown; terminal mode shows them");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(Message));
    FView->LoadFromFile(WriteDocument(Bytes("one\ntwo\0three\n", 14)).toStdString());
    FView->SetEscapeMode(emTerminal);
    QCOMPARE(ByteLinesOf(*FView->Lines()), (QByteArrayList{"one", Bytes("two\0three", 9)}));
    QVERIFY(!FView->HiddenAfterNul().HidesBytes());
    // The encoding changes while still in terminal mode, so both steps go from one keeping reading
    // to another. The other way round, classic mode would first meet the default encoding, cut the
    // text and give a further warning.
    FView->SetEncoding(teUtf8);
    FView->SetEscapeMode(emClassic);
    QCOMPARE(ByteLinesOf(*FView->Lines()), (QByteArrayList{"one", Bytes("two\0three", 9)}));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(Message));
    FView->SetEncoding(teCp1251);
    QCOMPARE(ByteLinesOf(*FView->Lines()), (QByteArrayList{"one", "two"}));
    QCOMPARE(Warnings.count(), 2);
  }
}

// The default reading has no row here, as its text would end at the NUL and "b" would not be
// loaded. With control characters shown the NUL appears as "^@".
void TestNulBytes::nulShowsNothing_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("encoding");
  QTest::addColumn<bool>("showControls");
  QTest::addColumn<QString>("shown");
  QTest::newRow("terminal") << int(emTerminal) << int(teCp1251) << false << "ab";
  QTest::newRow("terminal, control characters shown")
      << int(emTerminal) << int(teCp1251) << true << "a^@b";
  QTest::newRow("terminal UTF-8") << int(emTerminal) << int(teUtf8) << false << "ab";
  QTest::newRow("classic UTF-8") << int(emClassic) << int(teUtf8) << false << "ab";
  QTest::newRow("classic automatic") << int(emClassic) << int(teAutomatic) << false << "ab";
}

void TestNulBytes::nulShowsNothing() {
  QFETCH(int, mode);
  QFETCH(int, encoding);
  QFETCH(bool, showControls);
  QFETCH(QString, shown);
  FView->SetEscapeMode(TEscapeMode(mode));
  FView->SetEncoding(TTextEncoding(encoding));
  FView->SetShowControlChars(showControls);
  FView->LoadFromFile(WriteDocument(Bytes("a\0b\n", 4)).toStdString());
  TCellRow Row;
  FView->LineCells(0, Row);
  QCOMPARE(CellText(Row), shown);
  // Paints the line as well, so that the drawing code meets the NUL and not only the cell layout.
  FView->Repaint();
}

// Bytes appended to a followed file are split by the same rule as its load.
void TestNulBytes::followedLinesKeepNulBytes() {
  const QByteArray Appended = Bytes("\0b\nc\0d\ne", 8);
  const std::string_view Piece(Appended.constData(), std::size_t(Appended.size()));
  for (const TLineBreaks Breaks : {lbCrOrLf, lbLfOnly}) {
    TAppendSplitter Kept, Cut;
    // The text loaded before ends in "open" without a break, so the first appended bytes continue
    // that line: "open" and "\0b" join to the 6 bytes "open\0b", and ReplacesLast tells that they
    // take the place of the last line.
    Kept.Reset(std::string_view("x\0y\nopen", 8), Breaks, nbKeep);
    // Without a third argument the splitter ends the text at a NUL. The piece begins with one, so
    // not even the open line grows.
    Cut.Reset("one\nopen", Breaks);
    const TAppendedLines FromKept = Kept.Split(Piece);
    const TAppendedLines FromCut = Cut.Split(Piece);
    QVERIFY(FromKept.ReplacesLast);
    QCOMPARE(FromKept.Lines,
             (std::vector<std::string>{std::string("open\0b", 6), std::string("c\0d", 3), "e"}));
    QVERIFY(FromCut.Lines.empty());  // the NUL ends the text before anything came
  }
}

// Provides a main with an application object, which the widgets in these tests need. The moc file
// is included below because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestNulBytes)
#include "test_nulbytes.moc"
