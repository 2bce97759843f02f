// SPDX-License-Identifier: MIT
// The everyday viewer's stream documents in its real window, headless: a pipe
// shown as it arrives (staying at the end, "reading" then the total, Save a
// Copy and HTML export of what arrived, a stream larger than the viewer keeps
// in memory), commands under a terminal (exit status, signal, a program that
// does not exist, Ctrl+C, F5), and the command line that asks for them.
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "Unit1.h"
#include "spool.h"
#include "streamdocument.h"
#include "testsupport.h"
#include "viewertext.h"

using namespace chromapane;

namespace {
// A command ends, or a stream is read, within this long.
constexpr int kWaitMilliseconds = 20000;

QByteArray Numbered(int From, int To) {
  QByteArray Text;
  for (int Index = From; Index < To; ++Index)
    Text += "\x1b[32mline " + QByteArray::number(Index) + "\x1b[0m\n";
  return Text;
}

// Repeats the write until all bytes are out, since write may accept only part of them. Returns
// false on an error or a zero write, when some of the bytes may already have gone. On a full pipe
// the call blocks until the reader drains it, which is why the large streams are written from a
// thread while the test runs the event loop.
bool WriteAll(int Descriptor, const QByteArray& Bytes) {
  for (qsizetype Done = 0; Done < Bytes.size();) {
    const ssize_t Wrote = ::write(Descriptor, Bytes.constData() + Done, Bytes.size() - Done);
    if (Wrote <= 0) return false;
    Done += Wrote;
  }
  return true;
}

// An unreadable file and an empty one both give an empty array, so a comparison proves the file
// exists only when the expected bytes are not empty.
QByteArray FileBytes(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}
}  // namespace

// Qt Test runs init and cleanup around every test function and every data row, so each starts with
// a new form and cleared settings. Only the temporary folder lasts for the whole run.
class TStreamsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void commandLine_data();
  void commandLine();

  void pipeShowsLinesAsTheyArrive();
  void streamLargerThanMemoryKeepsEveryLine();
  void streamAcrossTheMappingIsTheFileReadWhole_data();
  void streamAcrossTheMappingIsTheFileReadWhole();
  void streamPastTheSpoolLimitKeepsItsStart();
  void openingAFileRemovesTheSpool();
  void changingTheModeKeepsEveryLineOnce();
  void compressedStreamShowsItsBytes();
  void compressedFileShowsItsText();

  void commandEnds_data();
  void commandEnds();
  void missingProgramIsReported();
  void ctrlCInterruptsTheCommand();
  void ctrlCWithASelectionCopies();
  void f5RunsTheCommandAgain();

 private:
  TChromapane* View() const { return FForm->am1; }
  QString Status() const { return FForm->FileStatus->text(); }
  // Looks for Text anywhere in the status bar, running the event loop between looks. False means
  // the time ran out.
  bool WaitForStatus(const QString& Text) {
    return QTest::qWaitFor([&] { return Status().contains(Text); }, kWaitMilliseconds);
  }
  // Asks the form for its stream on every look, so it follows a stream replaced meanwhile. It
  // needs a stream document open; for plain files use WaitForLoad.
  bool WaitForEnd() {
    return QTest::qWaitFor([this] { return !FForm->Stream()->Live(); }, kWaitMilliseconds);
  }
  bool WaitForLoad() {
    return QTest::qWaitFor([this] { return !View()->Document()->Loading(); }, kWaitMilliseconds);
  }
  void SendKey(Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    QTest::keyClick(View(), Key, Modifiers);
  }

  // Shared by all the tests, so each uses file names of its own: a file left by an earlier test is
  // still there.
  QTemporaryDir FFolder;
  // Declared before FForm so that, even without cleanup, the form is destroyed first and the
  // recorder outlives it.
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  std::unique_ptr<TForm1> FForm;
};

void TStreamsTest::init() {
  // Cleared before the form is constructed, so settings left by an earlier test or run cannot
  // reach it.
  QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kEverydaySettingsApplication))
      .clear();
  // In place before the form exists, so that a message box raised during construction would be
  // recorded too.
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  FForm = std::make_unique<TForm1>(nullptr, TViewerFlavour::Everyday);
  FForm->ApplyEverydayDefaults();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  FForm->SetStatusBarShown(true);
}

void TStreamsTest::cleanup() {
  // The reverse of the order in init: the form goes while the recorder is still there.
  FForm.reset();
  FBoxes.reset();
}

// ---------------------------------------------------------------------------
// The command line

void TStreamsTest::commandLine_data() {
  // The column names must match those fetched in commandLine. For rows with Valid false only the
  // refusal and its message are checked, so their last three columns are fillers.
  QTest::addColumn<QString>("Program");
  QTest::addColumn<QStringList>("Arguments");
  QTest::addColumn<bool>("Valid");
  QTest::addColumn<bool>("StandardInput");
  QTest::addColumn<QString>("File");
  QTest::addColumn<QStringList>("Command");
  const QString Everyday = QStringLiteral("chromapane");
  const QString Demo = QStringLiteral("chromapane-demo");
  QTest::newRow("dash reads standard input")
      << Everyday << QStringList{"--terminal", "-"} << true << true << "" << QStringList{};
  // Whatever follows --exec belongs to the command: here "-" is its third word, not a request for
  // standard input, so StandardInput stays false.
  QTest::newRow("exec keeps options of the program")
      << Everyday << QStringList{"--follow", "--exec", "ls", "--color=auto", "-"} << true << false
      << "" << QStringList{"ls", "--color=auto", "-"};
  QTest::newRow("exec of a second exec") << Everyday << QStringList{"--exec", "env", "--exec"}
                                         << true << false << "" << QStringList{"env", "--exec"};
  QTest::newRow("exec without a program")
      << Everyday << QStringList{"--exec"} << false << false << "" << QStringList{};
  QTest::newRow("exec and a file") << Everyday << QStringList{"notes.log", "--exec", "ls"} << false
                                   << false << "" << QStringList{};
  // The program name changes the meaning: the same "-" that is standard input for chromapane is a
  // file name here.
  QTest::newRow("demonstration opens a file named dash")
      << Demo << QStringList{"-"} << true << false << "-" << QStringList{};
  QTest::newRow("demonstration has no exec")
      << Demo << QStringList{"--exec", "ls"} << false << false << "" << QStringList{};
}

void TStreamsTest::commandLine() {
  QFETCH(QString, Program);
  QFETCH(QStringList, Arguments);
  QFETCH(bool, Valid);
  QFETCH(bool, StandardInput);
  QFETCH(QString, File);
  QFETCH(QStringList, Command);
  QList<QByteArray> Raw;
  for (const QString& Argument : Arguments) Raw << Argument.toUtf8();
  TViewerArguments Result;
  // The arguments go in as raw bytes, and the program name selects which options are accepted.
  QCOMPARE(ParseViewerArguments(Raw, Result, Program), Valid);
  if (!Valid) {
    QVERIFY(!Result.Error.isEmpty());
    return;
  }
  QCOMPARE(Result.StandardInput, StandardInput);
  QCOMPARE(Result.File, File);
  QStringList Got;
  for (const QByteArray& Word : Result.Command) Got << QString::fromUtf8(Word);
  QCOMPARE(Got, Command);
}

// ---------------------------------------------------------------------------
// Standard input

void TStreamsTest::pipeShowsLinesAsTheyArrive() {
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  // The read end is handed to the form and not closed by the test. The stream ends when the test
  // closes Pipe[1], the only write end.
  FForm->OpenStandardInput(Pipe[0]);
  QCOMPARE(FForm->Caption(), QStringLiteral("stdin \u2014 chromapane"));
  QVERIFY(WaitForStatus(QStringLiteral("stdin \u2014 reading")));
  const std::string Spool = FForm->Stream()->SpoolFileName();
  QVERIFY(QFile::exists(QString::fromStdString(Spool)));

  // More lines than a page: the view follows the end as they come.
  const QByteArray First = Numbered(0, 300);
  QVERIFY(WriteAll(Pipe[1], First));
  // The wait runs the event loop, which is what lets the arriving lines reach the view.
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 300, kWaitMilliseconds);
  QVERIFY(View()->AtEnd());
  // A line in pieces shows whole once its end comes.
  QVERIFY(WriteAll(Pipe[1], "\x1b[32mline 3"));
  // The unfinished piece already counts as a line, so the count goes from 300 to 301 before its
  // newline comes.
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 301, kWaitMilliseconds);
  QVERIFY(WriteAll(Pipe[1], "00\x1b[0m\n"));
  // The count cannot show that the rest arrived, since it stays at 301, so the text of the line is
  // awaited instead.
  QTRY_COMPARE_WITH_TIMEOUT(std::string(View()->Lines()->Strings(300)),
                            std::string("\x1b[32mline 300\x1b[0m"), kWaitMilliseconds);
  QVERIFY(View()->AtEnd());
  QVERIFY(Status().contains(QStringLiteral("reading")));

  // The view left the end: more lines do not move it.
  View()->ScrollToDocumentLine(0);
  QVERIFY(WriteAll(Pipe[1], Numbered(301, 400)));
  ::close(Pipe[1]);
  QVERIFY(WaitForEnd());
  QCOMPARE(View()->DocumentLineCount(), 400);
  QCOMPARE(View()->TopDocumentLine(), 0);
  // The two pieces written by hand add up to exactly Numbered(300, 301), so the whole stream
  // equals these two runs joined.
  const QByteArray All = First + Numbered(300, 400);
  QCOMPARE(Status(),
           QStringLiteral("stdin \u2014 ") + FileSizeText(All.size()) + QStringLiteral(" read"));

  // Save a Copy writes the bytes as received; HTML export has the lines.
  QString Error;
  QVERIFY(FForm->SaveCopyTo(FFolder.filePath("copy.log"), Error));
  QCOMPARE(FileBytes(FFolder.filePath("copy.log")), All);
  QVERIFY(FForm->ExportHtmlTo(FFolder.filePath("page.html"), Error));
  QVERIFY(FileBytes(FFolder.filePath("page.html")).contains("line 399"));
  // F5 cannot read standard input again: the document stays.
  FForm->Reload1->Action()->trigger();
  QCOMPARE(View()->DocumentLineCount(), 400);
}

void TStreamsTest::streamLargerThanMemoryKeepsEveryLine() {
  // More than the viewer adds to its memory before it reads the spool again
  // through its mapping, written while that happens.
  constexpr int kLines = 600'000;
  constexpr int kPieces = 40;
  QByteArray Bytes;
  for (int Index = 0; Index < kLines; ++Index)
    Bytes += "stream line " + QByteArray::number(Index).rightJustified(8, '0') +
             " ....................................................................\n";
  // Guards the premise of the test: if kRemapBytes grew, this would fail rather than let the test
  // pass without reaching the mapping.
  QVERIFY(Bytes.size() > 1.5 * TStreamDocument::kRemapBytes);
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  FForm->OpenStandardInput(Pipe[0]);
  std::thread Writer([&Bytes, Pipe] {
    // Rounded up so that the pieces cover every byte; mid shortens the last one. With 40 pieces
    // and a pause of 20 ms after each, the stream takes at least 800 ms to arrive.
    const qsizetype Piece = Bytes.size() / kPieces + 1;
    for (qsizetype Done = 0; Done < Bytes.size(); Done += Piece) {
      WriteAll(Pipe[1], Bytes.mid(Done, Piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(Pipe[1]);
  });
  // The result is kept and checked only after the join. A failing QVERIFY returns at once, and
  // destroying a thread that was not joined ends the whole program; the thread also reads Bytes by
  // reference.
  const bool Ended = WaitForEnd();
  Writer.join();
  QVERIFY(Ended);
  QCOMPARE(View()->DocumentLineCount(), kLines);
  for (const int Line : {0, 1, kLines / 3, kLines / 2 + 1, kLines - 1})
    QCOMPARE(QByteArray(View()->Lines()->Strings(Line).data(),
                        qsizetype(View()->Lines()->Strings(Line).size()))
                 .left(20),
             "stream line " + QByteArray::number(Line).rightJustified(8, '0'));
  QVERIFY(View()->AtEnd());
}

// A stream that grows past the size from which the view maps the spool is
// indexed on as it grows, never read again from its start, and ends with the
// lines of the same bytes read whole, split as each mode splits them.
void TStreamsTest::streamAcrossTheMappingIsTheFileReadWhole_data() {
  QTest::addColumn<int>("Mode");
  QTest::addColumn<int>("Breaks");
  // Each row pairs an escape mode with the line breaks that the reference list must use to split
  // the same way. Both travel as int and are cast back in the test.
  QTest::newRow("classic: a lone CR ends a line") << int(emClassic) << int(lbCrOrLf);
  QTest::newRow("terminal: a lone CR stays in its line") << int(emTerminal) << int(lbLfOnly);
}

void TStreamsTest::streamAcrossTheMappingIsTheFileReadWhole() {
  QFETCH(int, Mode);
  QFETCH(int, Breaks);
  constexpr int kPieces = 30;
  QByteArray Bytes;
  for (int Index = 0; Bytes.size() < TStreamDocument::kRemapBytes * 3 / 2; ++Index) {
    Bytes += "\x1b[3" + QByteArray::number(Index % 8) + "mline " + QByteArray::number(Index) +
             "\x1b[0m ...........................................................";
    Bytes += Index % 11 == 0 ? "progress\rdone\n" : Index % 7 == 0 ? "\r\n" : "\n";
  }
  // Set before the stream opens, so that no change of mode during the stream adds a reset to the
  // count below.
  View()->SetEscapeMode(TEscapeMode(Mode));
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  FForm->OpenStandardInput(Pipe[0]);
  // Attached after opening, because the spy must watch the document the view holds now. Resets
  // during the opening itself are not counted.
  QSignalSpy Resets(View()->Document().get(), &TDocument::Reset);
  std::thread Writer([&Bytes, Pipe] {
    const qsizetype Piece = Bytes.size() / kPieces + 1;
    for (qsizetype Done = 0; Done < Bytes.size(); Done += Piece) {
      WriteAll(Pipe[1], Bytes.mid(Done, Piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(Pipe[1]);
  });
  const bool Ended = WaitForEnd();
  Writer.join();
  QVERIFY(Ended);
  QCOMPARE(View()->EscapeMode(), TEscapeMode(Mode));
  // Once in memory as it began, once through the mapping: never again.
  QVERIFY2(Resets.size() <= 1, qPrintable(QString::number(Resets.size())));
  TStringList Whole;
  // The reference: the same bytes split in one go, with no pieces or mapping involved.
  Whole.SetText(std::string_view(Bytes.constData(), std::size_t(Bytes.size())),
                TLineBreaks(Breaks));
  // Equal counts come first, so the loop below stays within both lists.
  QCOMPARE(View()->DocumentLineCount(), Whole.Count());
  for (int Line = 0; Line < Whole.Count(); ++Line)
    if (View()->Document()->Lines()->Strings(Line) != Whole.Strings(Line))
      QFAIL(qPrintable(QStringLiteral("line %1 differs").arg(Line)));
  QVERIFY(View()->AtEnd());
}

// The spool takes a stream up to its limit (set small here): what came
// before it shows, and the status bar says where the stream was cut.
void TStreamsTest::streamPastTheSpoolLimitKeepsItsStart() {
  constexpr int kLimit = 1000;
  // Set only around the opening, which must therefore read the limit before it returns; unset
  // right after so that later tests get the usual limit.
  qputenv(TStreamSpool::kLimitVariable, QByteArray::number(kLimit));
  ::signal(SIGPIPE, SIG_IGN);  // the writer finds the reader gone
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  FForm->OpenStandardInput(Pipe[0]);
  qunsetenv(TStreamSpool::kLimitVariable);
  const QByteArray Bytes = Numbered(0, 500);
  std::thread Writer([&Bytes, Pipe] {
    WriteAll(Pipe[1], Bytes);
    ::close(Pipe[1]);
  });
  const bool Ended = WaitForEnd();
  Writer.join();
  QVERIFY(Ended);
  const QByteArray Kept = Bytes.left(kLimit);
  QCOMPARE(View()->DocumentLineCount(), int(Kept.count('\n')) + (Kept.endsWith('\n') ? 0 : 1));
  QCOMPARE(std::string(View()->Lines()->Strings(0)), std::string("\x1b[32mline 0\x1b[0m"));
  QVERIFY2(Status().contains(QStringLiteral("limit of 1,000 bytes")), qPrintable(Status()));
  // The spool ends at the limit to the byte, not at the last whole line.
  QCOMPARE(FileBytes(QString::fromStdString(FForm->Stream()->SpoolFileName())), Kept);
}

void TStreamsTest::openingAFileRemovesTheSpool() {
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  FForm->OpenStandardInput(Pipe[0]);
  // The name is copied now, since the stream is replaced when the file opens.
  const QString Spool = QString::fromStdString(FForm->Stream()->SpoolFileName());
  QVERIFY(QFile::exists(Spool));
  QFile Notes(FFolder.filePath("notes.log"));
  QVERIFY(Notes.open(QIODevice::WriteOnly));
  Notes.write("notes\n");
  Notes.close();
  // Pipe[1] is still open here, so the spool must go even though its stream has not ended.
  FForm->OpenDocument(Notes.fileName());
  QVERIFY(!QFile::exists(Spool));
  QCOMPARE(FForm->Caption(), QStringLiteral("notes.log \u2014 chromapane"));
  ::close(Pipe[1]);
}

// A gzip file made by the gzip program opens to its text, named for what it
// is, and a file cut short shows its text up to the damage, saying where.
// A compressed stream is shown as its bytes, as they come; a compressed file
// opened after it, as its text.
void TStreamsTest::compressedStreamShowsItsBytes() {
  QProcess Gzip;
  Gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
  QVERIFY(Gzip.waitForStarted());
  Gzip.write("one\ntwo\n");
  // Ends gzip's input. Without it gzip would wait for more and waitForFinished would time out.
  Gzip.closeWriteChannel();
  QVERIFY(Gzip.waitForFinished());
  const QByteArray Compressed = Gzip.readAllStandardOutput();
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  FForm->OpenStandardInput(Pipe[0]);
  QVERIFY(WriteAll(Pipe[1], Compressed));
  ::close(Pipe[1]);
  QVERIFY(WaitForEnd());
  // 1f 8b are the two bytes every gzip file starts with, so the first line shows the stream was
  // left compressed.
  QVERIFY(View()->Lines()->Strings(0).starts_with("\x1f\x8b"));
  // Asking for decompression explicitly is refused as well while the document is a stream.
  QVERIFY(!View()->Decompress());
  const QString File = FFolder.filePath("two.gz");
  QFile Out(File);
  QVERIFY(Out.open(QIODevice::WriteOnly));
  Out.write(Compressed);
  // Closing flushes the bytes to disk before the viewer opens the file.
  Out.close();
  FForm->OpenDocument(File);
  QVERIFY(WaitForLoad());
  QCOMPARE(View()->DocumentLineCount(), 2);
  QCOMPARE(View()->Lines()->Strings(1), std::string_view("two"));
}

void TStreamsTest::compressedFileShowsItsText() {
  const QString Plain = FFolder.filePath("app.log");
  QFile File(Plain);
  QVERIFY(File.open(QIODevice::WriteOnly));
  constexpr int kLines = 5000;
  for (int Line = 0; Line < kLines; ++Line)
    File.write("\x1b[32mline " + QByteArray::number(Line) + "\x1b[0m of the log\n");
  File.close();
  QProcess Gzip;
  // With -k gzip keeps app.log and writes app.log.gz beside it.
  Gzip.start(QStringLiteral("gzip"), {QStringLiteral("-k"), Plain});
  QVERIFY(Gzip.waitForFinished());
  const QString Compressed = Plain + QStringLiteral(".gz");
  // waitForFinished also succeeds when gzip exits with an error, so the result is checked by its
  // file.
  QVERIFY(QFile::exists(Compressed));

  FForm->OpenDocument(Compressed);
  QCOMPARE(FForm->Caption(), QStringLiteral("app.log.gz (gzip) \u2014 chromapane"));
  QVERIFY(WaitForLoad());
  QCOMPARE(View()->DocumentLineCount(), kLines);
  QCOMPARE(View()->Lines()->Strings(kLines - 1),
           std::string_view("\x1b[32mline 4999\x1b[0m of the log"));
  QVERIFY(FBoxes->Boxes.empty());

  QFile Whole(Compressed);
  QVERIFY(Whole.open(QIODevice::ReadOnly));
  const QByteArray Bytes = Whole.readAll();
  const QString Cut = FFolder.filePath("cut.log.gz");
  QFile CutFile(Cut);
  QVERIFY(CutFile.open(QIODevice::WriteOnly));
  // Half of the compressed bytes keeps the gzip header and the start of the data but loses the
  // end.
  CutFile.write(Bytes.left(Bytes.size() / 2));
  CutFile.close();
  FForm->OpenDocument(Cut);
  QVERIFY(WaitForLoad());
  // How many lines survive the cut depends on how gzip packed them, so only the bounds are
  // checked: some, but not all 5000.
  QVERIFY(View()->DocumentLineCount() > 0);
  QVERIFY(View()->DocumentLineCount() < kLines);
  QTRY_VERIFY_WITH_TIMEOUT(Status().contains(QStringLiteral("byte")), kWaitMilliseconds);
}

void TStreamsTest::changingTheModeKeepsEveryLineOnce() {
  int Pipe[2];
  QVERIFY(::pipe(Pipe) == 0);
  FForm->OpenStandardInput(Pipe[0]);
  QVERIFY(WriteAll(Pipe[1], Numbered(0, 50)));
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 50, kWaitMilliseconds);
  // The view re-reads the spool in the new mode while more is on its way.
  QVERIFY(WriteAll(Pipe[1], Numbered(50, 80)));
  FForm->TerminalColours1->Click();
  QCOMPARE(View()->EscapeMode(), emClassic);
  QVERIFY(WriteAll(Pipe[1], Numbered(80, 100)));
  ::close(Pipe[1]);
  QVERIFY(WaitForEnd());
  // The batches are 50, 30 and 20 lines. A line read both from the spool and as new data would
  // push the count above 100, and a lost one would leave it below.
  QCOMPARE(View()->DocumentLineCount(), 100);
  QCOMPARE(std::string(View()->Lines()->Strings(99)), std::string("\x1b[32mline 99\x1b[0m"));
}

// ---------------------------------------------------------------------------
// Commands

void TStreamsTest::commandEnds_data() {
  QTest::addColumn<QString>("Script");
  QTest::addColumn<QString>("Status");
  // The doubled backslash leaves \033 for the shell's printf, which turns it into the escape byte.
  QTest::newRow("exit status") << "printf \"\\033[31mred\\033[0m\\n\"; exit 3"
                               << "exit status 3";
  // $$ is the shell's own process number, and signal 9 cannot be caught, so the shell dies without
  // an exit status.
  QTest::newRow("killed by a signal") << "printf \"red\\n\"; kill -9 $$"
                                      << "killed by signal 9 (Killed)";
}

void TStreamsTest::commandEnds() {
  QFETCH(QString, Script);
  QFETCH(QString, Status);
  // Starts from the other mode, so the check after RunCommand shows that running a command
  // switches to terminal mode.
  View()->SetEscapeMode(emClassic);
  FForm->RunCommand({"sh", "-c", Script.toStdString()});
  QCOMPARE(View()->EscapeMode(), emTerminal);
  // The script has spaces and is shown in single quotes, while sh and -c stay bare. Plain wrapping
  // is enough because no script here contains a single quote.
  const QString Name = QStringLiteral("sh -c '") + Script + QLatin1Char('\'');
  QCOMPARE(FForm->Caption(), Name + QStringLiteral(" \u2014 chromapane"));
  // The local Status hides the method of that name, hence this->. The wait accepts the text
  // anywhere in the bar; the comparison after it demands the whole of it.
  QVERIFY2(WaitForStatus(Status), qPrintable(this->Status()));
  QVERIFY(WaitForEnd());
  QCOMPARE(this->Status(), Name + QStringLiteral(" \u2014 ") + Status);
  QVERIFY(View()->DocumentLineCount() >= 1);
  const std::string_view First = View()->Lines()->Strings(0);
  QVERIFY(QByteArray(First.data(), qsizetype(First.size())).contains("red"));
  QVERIFY(!FForm->StopCommand1->Action()->isEnabled());
}

void TStreamsTest::missingProgramIsReported() {
  QFile Notes(FFolder.filePath("kept.log"));
  QVERIFY(Notes.open(QIODevice::WriteOnly));
  Notes.write("kept\n");
  Notes.close();
  FForm->OpenDocument(Notes.fileName());
  // Nothing waits between this call and the checks, so a program that cannot start must be
  // reported before RunCommand returns.
  FForm->RunCommand({"no-such-program-here"});
  // The document shown stays, with its name.
  QCOMPARE(FForm->Caption(), QStringLiteral("kept.log \u2014 chromapane"));
  QCOMPARE(std::string(View()->Lines()->Strings(0)), std::string("kept"));
  // Exactly one box, checked before Boxes[0] is read.
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  QVERIFY2(FBoxes->Boxes[0].Text.find("No such file or directory") != std::string::npos,
           FBoxes->Boxes[0].Text.c_str());
  QVERIFY(FForm->StatusMessage().contains(QStringLiteral("no-such-program-here")));
}

void TStreamsTest::ctrlCInterruptsTheCommand() {
  // The empty trap makes the shell ignore SIGINT, and its sleep inherits that. The loop has no end
  // of its own, so only a kill stops it.
  FForm->RunCommand({"sh", "-c", "trap '' INT; echo ready; while :; do sleep 0.1; done"});
  QVERIFY(WaitForStatus(QStringLiteral("running")));
  QVERIFY(FForm->StopCommand1->Action()->isEnabled());
  // The shell prints "ready" after setting the trap, so once the line shows the trap is in place.
  // An earlier Ctrl+C could end the shell with signal 2.
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 1, kWaitMilliseconds);
  SendKey(Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(FForm->StatusMessage(), QStringLiteral("Sent SIGINT to the command"));
  // The shell ignores SIGINT: the second Ctrl+C kills it.
  QTest::qWait(200);
  QVERIFY(Status().contains(QStringLiteral("running")));
  SendKey(Qt::Key_C, Qt::ControlModifier);
  QVERIFY2(WaitForStatus(QStringLiteral("killed by signal 9 (Killed)")), qPrintable(Status()));
}

void TStreamsTest::ctrlCWithASelectionCopies() {
  // The sleep outlasts the 20 second wait, so the command cannot pass the last check by ending on
  // its own.
  FForm->RunCommand({"sh", "-c", "echo ready; sleep 30"});
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 1, kWaitMilliseconds);
  // The selection decides what Ctrl+C does: with it the key must not interrupt, and the command is
  // still running afterwards.
  View()->SelectAll();
  SendKey(Qt::Key_C, Qt::ControlModifier);
  QTest::qWait(200);
  QVERIFY(Status().contains(QStringLiteral("running")));
  // The stop action interrupts whether or not text is selected. This command has no trap, so the
  // first SIGINT ends it.
  FForm->StopCommand1->Action()->trigger();
  QVERIFY2(WaitForStatus(QStringLiteral("killed by signal 2 (Interrupt)")), qPrintable(Status()));
}

void TStreamsTest::f5RunsTheCommandAgain() {
  FForm->RunCommand({"sh", "-c", "echo once"});
  QVERIFY(WaitForEnd());
  // A copy of the name, needed after the reload has replaced the stream it came from.
  const std::string FirstSpool = FForm->Stream()->SpoolFileName();
  FForm->Reload1->Action()->trigger();
  // A different name shows that the second run has a spool of its own; the first one must already
  // be gone when the action returns.
  QVERIFY(FForm->Stream()->SpoolFileName() != FirstSpool);
  QVERIFY(!QFile::exists(QString::fromStdString(FirstSpool)));
  QVERIFY(WaitForEnd());
  // A fresh document: the line once, not twice.
  QCOMPARE(View()->DocumentLineCount(), 1);
  QCOMPARE(Status(), QStringLiteral("sh -c 'echo once' \u2014 exit status 0"));
}

// Supplies main with the application object that the form's widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TStreamsTest)
#include "test_streams.moc"
