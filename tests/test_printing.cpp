// SPDX-License-Identifier: MIT
// Printing to the default printer and writing the document to a text file.
//
// The printer cases print for real, through the local print service that
// tools/test-services/cups.sh sets up: its default queue turns each job into a
// PDF file, which the tests read back with pdftotext and pdftoppm. They fail
// when no default printer exists, unless CHROMAPANE_NO_CUPS=1 asks to skip them.
#include <cups/cups.h>

#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include "printer.h"
#include "testfiles.h"
#include "testsupport.h"

using namespace chromapane;

namespace {
constexpr const char* kTestQueue = "ChromapanePDF";
constexpr const char* kRefusingQueue = "ChromapaneRefusing";
// Unlike the other queues, this one is created by the test that uses it, since the child process
// deletes it again.
constexpr const char* kVanishingQueue = "ChromapaneVanishing";
// Pages count from 1: page N holds the lines (N - 1) * 51 to N * 51 - 1, so page 2 holds 51 to
// 101.
constexpr int kLinesPerPage = 51;
// Only a guard against a hung print service; jobs normally finish in seconds.
constexpr int kJobDeadlineMs = 180000;

// ---------------------------------------------------------------------------
// Documents and files

// "Row 007": unique, and no row's text is part of another's.
std::string RowText(int Index) {
  // Padded to three digits, 7 gives "Row 007". Documents must stay below 1000 rows: RowsOnPage
  // looks for exactly three digits and would cut a fourth one off.
  return QStringLiteral("Row %1").arg(Index, 3, 10, QChar('0')).toStdString();
}

// Both ends are included. A Last below First gives no rows, so Rows(0, -1) stands for the empty
// document.
QByteArrayList Rows(int First, int Last) {
  QByteArrayList Result;
  for (int Index = First; Index <= Last; ++Index)
    Result << QByteArray::fromStdString(RowText(Index));
  return Result;
}

// The list ends with this function, so the tests rely on the view keeping the lines and not the
// pointer.
void SetDocument(TChromapane& View, const QByteArrayList& Lines) {
  TStringList List;
  for (const QByteArray& Line : Lines) List.Add(Line.toStdString());
  View.SetLines(&List);
}

// The pixels of Page for which Wanted holds.
int CountPixels(const QImage& Page, const std::function<bool(const QColor&)>& Wanted) {
  int Count = 0;
  for (int Y = 0; Y < Page.height(); ++Y)
    for (int X = 0; X < Page.width(); ++X) Count += Wanted(Page.pixelColor(X, Y)) ? 1 : 0;
  return Count;
}

// The last line gets its line end too, and a document without lines gives an empty file.
QByteArray WithCrLf(const QByteArrayList& Lines) {
  QByteArray Result;
  for (const QByteArray& Line : Lines) Result += Line + "\r\n";
  return Result;
}

// ---------------------------------------------------------------------------
// What the printer was asked to do, from the platform calls

struct TTracedJob {
  std::string Title;
  int PageWidth = 0;
  int PageHeight = 0;
  int Resolution = 0;
  std::vector<std::vector<TPlatformCall>> Pages;  // the TextOut calls of each page
  // True after EndDoc; an aborted job, or one still open when recording stopped, leaves it false.
  bool Ended = false;
};

// Replays the recorded calls in order. BeginDoc, TextOut, NewPage, TextOut, EndDoc gives one ended
// job with two pages of one call each. Text drawn while no job is open, as on the screen, is
// ignored.
std::vector<TTracedJob> TracedJobs(const TPlatformCallRecorder& Recorder) {
  std::vector<TTracedJob> Jobs;
  bool Open = false;
  for (const TPlatformCall& Call : Recorder.Calls) {
    if (Call.Name == "BeginDoc") {
      TTracedJob Job;
      Job.Title = Call.Text;
      Job.PageWidth = int(Call.Args.at(0));
      Job.PageHeight = int(Call.Args.at(1));
      Job.Resolution = int(Call.Args.at(2));
      // BeginDoc opens the first page itself, so a job of N pages has N - 1 NewPage calls. The
      // TextOut branch also depends on a page being there.
      Job.Pages.emplace_back();
      Jobs.push_back(Job);
      Open = true;
    } else if (Open && Call.Name == "NewPage") {
      Jobs.back().Pages.emplace_back();
    } else if (Open && Call.Name == "TextOut") {
      Jobs.back().Pages.back().push_back(Call);
    } else if (Open && (Call.Name == "EndDoc" || Call.Name == "Abort")) {
      // An abort closes the job as well, but leaves Ended false.
      Jobs.back().Ended = Call.Name == "EndDoc";
      Open = false;
    }
  }
  return Jobs;
}

int CountCalls(const TPlatformCallRecorder& Recorder, const std::string& Name) {
  return int(Recorder.Named(Name).size());
}

// ---------------------------------------------------------------------------
// The print service

bool CupsSkipped() {
  // Just the exact value 1 skips the printer cases; another value, such as 0, leaves them on.
  return qEnvironmentVariable("CHROMAPANE_NO_CUPS") == "1";
}

// A macro and not a function, because QSKIP and QFAIL return from the function they stand in;
// inside a helper they would leave the helper and the test would go on. The do-while makes it one
// statement, so it can follow an if without braces.
#define REQUIRE_PRINT_SERVICE()                                                           \
  do {                                                                                    \
    if (CupsSkipped()) QSKIP("CHROMAPANE_NO_CUPS=1: printing to a real printer skipped"); \
    if (QPrinterInfo::defaultPrinter().isNull())                                          \
      QFAIL(                                                                              \
          "No default printer. Start the print service with "                             \
          "'tools/test-services/cups.sh start', or set CHROMAPANE_NO_CUPS=1 to skip.");   \
  } while (false)

struct TFinishedJob {
  int Id = 0;
  QString Destination;
  QString Title;
  QString User;
  ipp_jstate_t State = IPP_JSTATE_PENDING;
};

// Returns copies of the jobs with an id above AfterId, lowest id first.
std::vector<TFinishedJob> JobsAfter(int AfterId) {
  cups_job_t* Jobs = nullptr;
  // The null name and the 0 ask for the jobs of every destination and user, and CUPS_WHICHJOBS_ALL
  // includes finished ones. On failure the count is -1, the loop does not run and the result is
  // empty.
  const int Count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &Jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  std::vector<TFinishedJob> Result;
  for (int Index = 0; Index < Count; ++Index) {
    if (Jobs[Index].id <= AfterId) continue;
    // The texts are copied into QStrings here because cupsFreeJobs below releases the originals.
    Result.push_back({Jobs[Index].id, QString::fromLocal8Bit(Jobs[Index].dest),
                      QString::fromLocal8Bit(Jobs[Index].title),
                      QString::fromLocal8Bit(Jobs[Index].user), Jobs[Index].state});
  }
  cupsFreeJobs(Count, Jobs);
  // Ids grow in the order of submission, and printsJobsOfPages pairs these jobs by position with
  // the traced ones.
  std::sort(Result.begin(), Result.end(),
            [](const TFinishedJob& A, const TFinishedJob& B) { return A.Id < B.Id; });
  return Result;
}

// Gives 0 when the service knows no jobs, which is below any real job id.
int LastJobId() {
  int Last = 0;
  for (const TFinishedJob& Job : JobsAfter(0)) Last = std::max(Last, Job.Id);
  return Last;
}

// Polls until every job after AfterId has finished (or stopped, which it would
// stay); the deadline only keeps a hung service from hanging the test.
std::vector<TFinishedJob> WaitForJobsAfter(int AfterId) {
  QDeadlineTimer Deadline(kJobDeadlineMs);
  for (;;) {
    std::vector<TFinishedJob> Jobs = JobsAfter(AfterId);
    // The state values rise from pending, held and processing to stopped, canceled, aborted and
    // completed, so one comparison covers the last four. With no jobs at all the test is true at
    // once and the wait ends without a pause.
    const bool Done = std::all_of(Jobs.begin(), Jobs.end(), [](const TFinishedJob& Job) {
      return Job.State >= IPP_JSTATE_STOPPED;
    });
    // Past the deadline the unfinished jobs are returned as they are, and a caller that cares must
    // look at State.
    if (Done || Deadline.hasExpired()) return Jobs;
    QThread::msleep(200);
  }
}

// The PDF file that the queue wrote for a job.
QString PdfOfJob(const TFinishedJob& Job) {
  QString Directory = qEnvironmentVariable("CHROMAPANE_PDF_DIR");
  if (Directory.isEmpty()) Directory = "/var/spool/cups-pdf/" + Job.User;
  QString Title = Job.Title;
  Title.replace(' ', '_');
  return Directory + "/" + Title + "-job_" + QString::number(Job.Id) + ".pdf";
}

// A tool that fails or runs longer than 60 seconds gives an empty result and a warning; the
// caller's checks on the output then fail.
QByteArray RunTool(const QString& Program, const QStringList& Arguments) {
  QProcess Tool;
  Tool.start(Program, Arguments);
  if (!Tool.waitForFinished(60000) || Tool.exitCode() != 0) {
    qWarning("%s failed: %s", qPrintable(Program), Tool.readAllStandardError().constData());
    return {};
  }
  return Tool.readAllStandardOutput();
}

// The text of each page of a PDF file.
QStringList PdfPages(const QString& Pdf) {
  QStringList Pages = QString::fromUtf8(RunTool("pdftotext", {"-layout", Pdf, "-"})).split('\f');
  // Splitting "A\fB\f" gives "A", "B" and an empty rest, and the rest is dropped. Empty output
  // from a failed tool splits into one empty text, so the result is then no pages at all.
  Pages.removeLast();  // pdftotext ends every page, the last one included, with a form feed
  return Pages;
}

// The "Row nnn" texts on a page, in order.
QStringList RowsOnPage(const QString& Page) {
  QStringList Result;
  static const QRegularExpression RowPattern("Row \\d{3}");
  for (const auto& Match : RowPattern.globalMatch(Page)) Result << Match.captured();
  return Result;
}

QStringList ExpectedRows(int First, int Last) {
  QStringList Result;
  for (const QByteArray& Row : Rows(First, Last)) Result << QString::fromLatin1(Row);
  return Result;
}

// "51-99" is rows 51 to 99, "51" row 51 alone, "" a page without rows.
std::pair<int, int> RowRange(const QString& Range) {
  if (Range.isEmpty()) return {0, -1};
  const QStringList Ends = Range.split('-');
  return {Ends.first().toInt(), Ends.last().toInt()};
}

// Prints with Print and returns the jobs that reached the service, finished.
template <typename TPrint>
std::vector<TFinishedJob> PrintAndCollect(TPrint Print) {
  const int Before = LastJobId();
  Print();
  return WaitForJobsAfter(Before);
}

// ---------------------------------------------------------------------------
// Child process: prints under a changed print-service environment and reports
// what happened, one fact a line.

int RunPrintChild(const QString& Mode) {
  TChromapane View;
  // 200 rows are four pages (51 + 51 + 51 + 47), so a whole-document job does reach a NewPage
  // call, at which the "vanish" mode acts.
  SetDocument(View, Rows(0, 199));
  const QString Default = QPrinterInfo::defaultPrinter().printerName();
  // Catches the error boxes, which would otherwise wait for a click in a process nobody watches.
  TMessageBoxRecorder Boxes;
  TPlatformCallRecorder Calls;
  if (Mode == "vanish") {
    // The printer is deleted while the job is being drawn, at its first new page.
    TPlatformCallHook Record = SetPlatformCallHook(nullptr);
    // Wraps the recorder's hook, taken out just above, so calls are still recorded while the
    // printer is removed. Removed lives in the closure, hence mutable, and limits the deletion to
    // the first new page.
    SetPlatformCallHook([Record, Default, Removed = false](const TPlatformCall& Call) mutable {
      Record(Call);
      if (Removed || Call.Name != "NewPage") return;
      Removed = true;
      // Waits for lpadmin to end, so the printer is gone before the drawing goes on.
      QProcess::execute("lpadmin", {"-x", Default});
    });
  }
  QTextStream Out(stdout);
  // With the variable set, the error goes to this handler, which writes the message and its cause
  // as one line; the parent then expects no box.
  if (qEnvironmentVariableIsSet("CHROMAPANE_PRINT_HANDLER"))
    View.OnError = [&Out](TObject*, const TErrorInfo& Error) {
      Out << "handler=" << QString::fromStdString(Error.Message) << "|"
          << QString::fromStdString(Error.Cause) << "\n";
    };
  // "range" prints pages 1 to 3; the other modes print the whole document, for which the page
  // numbers just have to be in order.
  View.PrintDocument("", 1, 3, false, Mode != "range");
  Out << "default=" << Default << "\n";
  for (const auto& Box : Boxes.Boxes)
    Out << "box=" << QString::fromStdString(Box.Caption) << "|" << QString::fromStdString(Box.Text)
        << "|" << Box.Type << "\n";
  Out << "begins=" << CountCalls(Calls, "BeginDoc") << "\n";
  // 0 shows that the job was closed again after the failure.
  Out << "printing=" << (Printer()->Printing() ? 1 : 0) << "\n";
  // A print failure still exits with 0, since it is reported as facts on the output. Another exit
  // code means that the child itself broke.
  return 0;
}

// Runs this same program again with a changed environment and returns the lines it reports. A
// separate process lets the print settings differ without touching the parent's own link to the
// service.
QStringList ChildReport(const QString& Mode, const QString& Variable, const QString& Value,
                        bool ReplaceHandler = false) {
  QProcess Child;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  if (ReplaceHandler) Environment.insert("CHROMAPANE_PRINT_HANDLER", "1");
  // This variable sends main into RunPrintChild. Without it the child would run the whole test
  // suite and start children of its own.
  Environment.insert("CHROMAPANE_PRINT_CHILD", Mode);
  Environment.insert(Variable, Value);
  Child.setProcessEnvironment(Environment);
  Child.start(QCoreApplication::applicationFilePath(), {});
  // A child that hangs, crashes or exits with an error gives this one line, which matches none of
  // the facts the tests look for.
  if (!Child.waitForFinished(kJobDeadlineMs) || Child.exitCode() != 0) return {"child failed"};
  return QString::fromUtf8(Child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}
}  // namespace

// Qt Test calls init before and cleanup after each test row, so every row starts with its own
// directory and clears away its own jobs.
class TestPrinting : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void exportsLinesByteForByte_data();
  void exportsLinesByteForByte();
  void exportFileErrorsReachTheCaller_data();
  void exportFileErrorsReachTheCaller();
  void wrongRangeShowsMessageOnly_data();
  void wrongRangeShowsMessageOnly();

  void printsJobsOfPages_data();
  void printsJobsOfPages();
  void printsAtTheViewFontsPointSize();
  void printsLongLinesWrappedWhenAsked();
  void printsLinesInTheirColours();
  void printsLightColoursReadablyOnWhite_data();
  void printsLightColoursReadablyOnWhite();
  void reportsPrintFailures_data();
  void reportsPrintFailures();
  void replacedErrorHandlerReceivesThePrinterCause();

 private:
  std::unique_ptr<QTemporaryDir> FDir;  // a fresh one for every test row
  int FLastJobBefore = 0;               // the PDF files of later jobs are removed
};

void TestPrinting::init() {
  // Replacing the pointer destroys the previous QTemporaryDir, which removes that directory with
  // its files.
  FDir = std::make_unique<QTemporaryDir>();
  QVERIFY(FDir->isValid());
  FLastJobBefore = CupsSkipped() ? 0 : LastJobId();
}

void TestPrinting::cleanup() {
  if (CupsSkipped()) return;
  // The wait comes first: a PDF written after the removal would stay behind. This also covers rows
  // that failed halfway, since cleanup runs after them too.
  for (const TFinishedJob& Job : WaitForJobsAfter(FLastJobBefore)) QFile::remove(PdfOfJob(Job));
}

// ---------------------------------------------------------------------------
// Text export

void TestPrinting::exportsLinesByteForByte_data() {
  QTest::addColumn<QByteArrayList>("lines");
  QTest::addColumn<int>("fromPage");
  QTest::addColumn<int>("toPage");
  QTest::addColumn<bool>("allPages");
  QTest::addColumn<QByteArray>("expected");

  const QByteArrayList Mixed{"\x1b[1;31mred\x1b[0m plain",
                             "",
                             "  tab\there  ",
                             "\xcf\xf0\xe8\xe2\xe5\xf2",
                             ":teal\x1b[K",
                             "\x1b"};
  QTest::newRow("whole: escapes, blanks and 8-bit bytes kept, range ignored")
      << Mixed << 0 << 1 << true << WithCrLf(Mixed);
  QTest::newRow("whole: empty document, empty file")
      << QByteArrayList{} << 0 << 1 << true << QByteArray();
  QTest::newRow("range 1-3 of 60 lines: ends with the document")
      << Rows(0, 59) << 1 << 3 << false << WithCrLf(Rows(0, 59));
  QTest::newRow("range 2-2 of 120 lines")
      << Rows(0, 119) << 2 << 2 << false << WithCrLf(Rows(51, 101));
  QTest::newRow("range 2-3 of 153 lines: whole pages")
      << Rows(0, 152) << 2 << 3 << false << WithCrLf(Rows(51, 152));
  QTest::newRow("range 3-4 of 60 lines: past the end, empty file")
      << Rows(0, 59) << 3 << 4 << false << QByteArray();
  // By the page formula, page 0 would be lines -51 to -1, so page 1 alone is written.
  QTest::newRow("range 0-1 of 60 lines: page 0 holds no lines")
      << Rows(0, 59) << 0 << 1 << false << WithCrLf(Rows(0, 50));
  // Multiplying such page numbers by 51 would overflow an int, and walking through them one by one
  // would not end in reasonable time.
  QTest::newRow("range of huge pages: stops at the document's end")
      << Rows(0, 9) << INT_MIN << INT_MAX << false << WithCrLf(Rows(0, 9));
}

void TestPrinting::exportsLinesByteForByte() {
  QFETCH(QByteArrayList, lines);
  QFETCH(int, fromPage);
  QFETCH(int, toPage);
  QFETCH(bool, allPages);
  QFETCH(QByteArray, expected);

  TChromapane View;
  SetDocument(View, lines);
  const QString Path = FDir->filePath("export.txt");
  WriteFile(Path, "old contents that must go\r\n");  // an existing file is emptied first
  TMessageBoxRecorder Boxes;
  TPlatformCallRecorder Calls;

  View.PrintDocument(Path.toStdString(), fromPage, toPage, true, allPages);

  QCOMPARE(ReadFile(Path), expected);
  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QCOMPARE(CountCalls(Calls, "BeginDoc"), 0);
  // Writing to a file must leave the view's own lines as they were.
  QCOMPARE(View.Lines()->Count(), int(lines.size()));
}

void TestPrinting::exportFileErrorsReachTheCaller_data() {
  QTest::addColumn<QString>("path");  // relative paths lie in a fresh temporary directory
  QTest::addColumn<bool>("allPages");
  QTest::addColumn<int>("errorCode");

  QTest::newRow("missing directory") << "missing/export.txt" << true << ENOENT;
  QTest::newRow("missing directory, range") << "missing/export.txt" << false << ENOENT;
  // The dot is the temporary directory itself, which exists but cannot be opened for writing.
  QTest::newRow("a directory") << "." << true << EISDIR;
  // /dev/full opens normally and fails when data is written, so this covers an error after a
  // successful open.
  QTest::newRow("no space while writing") << "/dev/full" << true << ENOSPC;
  QTest::newRow("no space while writing, range") << "/dev/full" << false << ENOSPC;
}

void TestPrinting::exportFileErrorsReachTheCaller() {
  QFETCH(QString, path);
  QFETCH(bool, allPages);
  QFETCH(int, errorCode);

  TChromapane View;
  SetDocument(View, Rows(0, 99));
  const QString Path = path.startsWith('/') ? path : FDir->filePath(path);
  TMessageBoxRecorder Boxes;

  // Stays 0 if nothing is thrown, which equals none of the expected codes. An exception of another
  // type is not caught here and fails the test.
  int Raised = 0;
  try {
    View.PrintDocument(Path.toStdString(), 1, 2, true, allPages);
  } catch (const EInOutError& Error) {
    Raised = Error.ErrorCode;
  }

  QCOMPARE(Raised, errorCode);
  // File errors travel as exceptions alone; a box as well would report them twice.
  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QCOMPARE(View.Lines()->Count(), 100);
}

void TestPrinting::wrongRangeShowsMessageOnly_data() {
  QTest::addColumn<bool>("toFile");
  QTest::addColumn<bool>("allPages");
  QTest::addColumn<int>("fromPage");
  QTest::addColumn<int>("toPage");
  QTest::addColumn<bool>("fileExists");

  // The range is checked even when the whole document is asked for and the page numbers would not
  // be used.
  QTest::newRow("3-2, whole to file") << true << true << 3 << 2 << false;
  QTest::newRow("3-2, range to file") << true << false << 3 << 2 << false;
  QTest::newRow("3-2, whole to file, existing file kept") << true << true << 3 << 2 << true;
  QTest::newRow("3-2, whole to printer") << false << true << 3 << 2 << false;
  QTest::newRow("3-2, range to printer") << false << false << 3 << 2 << false;
  // Compared as unsigned, -1 would be the largest number and the range would pass as valid.
  QTest::newRow("0 to -1, compared signed") << true << false << 0 << -1 << false;
  // A check that subtracted one end from the other would overflow here; the ends have to be
  // compared directly.
  QTest::newRow("INT_MAX to INT_MIN") << false << false << INT_MAX << INT_MIN << false;
}

void TestPrinting::wrongRangeShowsMessageOnly() {
  QFETCH(bool, toFile);
  QFETCH(bool, allPages);
  QFETCH(int, fromPage);
  QFETCH(int, toPage);
  QFETCH(bool, fileExists);

  TChromapane View;
  SetDocument(View, Rows(0, 99));
  const QString Path = FDir->filePath("untouched.txt");
  if (fileExists) WriteFile(Path, "keep me\r\n");
  TMessageBoxRecorder Boxes;
  TPlatformCallRecorder Calls;

  View.PrintDocument(Path.toStdString(), fromPage, toPage, toFile, allPages);

  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(Boxes.Boxes[0].Text, std::string("Wrong pages range. Call printer procedure again"));
  QCOMPARE(Boxes.Boxes[0].Caption, std::string("Error"));
  QCOMPARE(Boxes.Boxes[0].Type, unsigned(MB_OK));
  QCOMPARE(CountCalls(Calls, "BeginDoc"), 0);
  // Covers both cases: no file is created, and one that was there is not deleted. The next check
  // shows that it was not emptied either.
  QCOMPARE(QFile::exists(Path), fileExists);
  if (fileExists) QCOMPARE(ReadFile(Path), QByteArray("keep me\r\n"));
}

// ---------------------------------------------------------------------------
// Printing

void TestPrinting::printsJobsOfPages_data() {
  QTest::addColumn<int>("lineCount");
  QTest::addColumn<int>("fromPage");
  QTest::addColumn<int>("toPage");
  QTest::addColumn<bool>("allPages");
  // One entry per job; a job's pages are separated by '|', each page given as
  // the rows it holds ("0-50", "51", or "" for none).
  QTest::addColumn<QStringList>("jobs");

  QTest::newRow("whole, 52 lines, the demonstration's call: line 51 alone on page 2")
      << 52 << 0 << 1 << true << QStringList{"0-50|51"};
  // 51 lines fill the page exactly. A new page started after the 51st line, not before a 52nd,
  // would add an empty sheet.
  QTest::newRow("whole, 51 lines: no empty page after them")
      << 51 << 1 << 1 << true << QStringList{"0-50"};
  QTest::newRow("whole, empty document: one empty page") << 0 << 0 << 1 << true << QStringList{""};
  QTest::newRow("range 2-2 of 100 lines: one job")
      << 100 << 2 << 2 << false << QStringList{"51-99"};
  // A range makes a separate job of each page, where a whole document is one job with several
  // pages.
  QTest::newRow("range 1-2 of 102 lines: one job per page")
      << 102 << 1 << 2 << false << QStringList{"0-50", "51-101"};
  QTest::newRow("range 2-3 of 60 lines: page 3 never started")
      << 60 << 2 << 3 << false << QStringList{"51-59"};
  QTest::newRow("range 0-1 of 60 lines: page 0 holds no lines")
      << 60 << 0 << 1 << false << QStringList{"0-50"};
}

void TestPrinting::printsJobsOfPages() {
  REQUIRE_PRINT_SERVICE();
  QFETCH(int, lineCount);
  QFETCH(int, fromPage);
  QFETCH(int, toPage);
  QFETCH(bool, allPages);
  QFETCH(QStringList, jobs);

  TChromapane View;
  SetDocument(View, Rows(0, lineCount - 1));
  TMessageBoxRecorder Boxes;
  TPlatformCallRecorder Calls;
  const std::vector<TFinishedJob> Finished =
      PrintAndCollect([&] { View.PrintDocument("", fromPage, toPage, false, allPages); });

  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QVERIFY(!Printer()->Printing());
  const std::vector<TTracedJob> Traced = TracedJobs(Calls);
  // Both counts are compared before the loop, which indexes the two lists by the same number.
  QCOMPARE(Traced.size(), std::size_t(jobs.size()));
  QCOMPARE(Finished.size(), std::size_t(jobs.size()));
  for (int JobIndex = 0; JobIndex < jobs.size(); ++JobIndex) {
    const TTracedJob& Job = Traced[JobIndex];
    const TFinishedJob& Done = Finished[JobIndex];
    const QStringList Pages = jobs[JobIndex].split('|');
    QVERIFY(Job.Ended);
    QCOMPARE(Job.Title, std::string("Printing Doc"));
    QCOMPARE(Done.Title, QString("Printing Doc"));
    QCOMPARE(Done.Destination, QPrinterInfo::defaultPrinter().printerName());
    QCOMPARE(int(Done.State), int(IPP_JSTATE_COMPLETED));

    // Each line is drawn once, at the page layout's position.
    const int Left = 4 * ((Job.PageWidth - 100) / 80);
    // A page height of 6800 gives (6800 - 800) / 45 = 133 units from row to row.
    const int Step = (Job.PageHeight - 800) / 45;
    QCOMPARE(Job.Pages.size(), std::size_t(Pages.size()));
    for (int PageIndex = 0; PageIndex < Pages.size(); ++PageIndex) {
      const auto [First, Last] = RowRange(Pages[PageIndex]);
      const std::vector<TPlatformCall>& Drawn = Job.Pages[PageIndex];
      QCOMPARE(int(Drawn.size()), Last - First + 1);
      for (int Row = First; Row <= Last; ++Row) {
        const TPlatformCall& Call = Drawn[Row - First];
        // The row's place on its own page: row 51 is place 0 of page 2.
        const int K = Row % kLinesPerPage;
        QCOMPARE(Call.Text, RowText(Row));
        QCOMPARE(Call.Args.at(0), (long long)Left);
        // A whole document starts at the top edge, a range one step below 400. With a step of 133
        // their first rows lie at 0 and 533.
        QCOMPARE(Call.Args.at(1), (long long)(allPages ? K * Step : 400 + (K + 1) * Step));
      }
    }

    // And the printed pages carry exactly those lines.
    const QString Pdf = PdfOfJob(Done);
    QVERIFY2(QFile::exists(Pdf), qPrintable("no PDF file " + Pdf));
    const QStringList PdfText = PdfPages(Pdf);
    QCOMPARE(PdfText.size(), Pages.size());
    for (int PageIndex = 0; PageIndex < Pages.size(); ++PageIndex) {
      const auto [First, Last] = RowRange(Pages[PageIndex]);
      // Compares the rows in order, so a missing, doubled or misplaced row fails even when the
      // drawing calls were right.
      QCOMPARE(RowsOnPage(PdfText[PageIndex]), ExpectedRows(First, Last));
    }
  }
}

// Wrapped, a line wider than the paper goes on in rows below it, and the rows
// fill pages of 51; unwrapped, the same line is cut at the paper's edge.
void TestPrinting::printsLongLinesWrappedWhenAsked() {
  REQUIRE_PRINT_SERVICE();
  // The colour sequence checks that escape codes are neither printed nor split over rows; it is
  // taken out of the expected text below.
  QByteArray Long = "\x1b[31mLong";
  // The words w1000 to w1299 are all different and equally long, so a loss or repeat at a wrap
  // changes the text.
  for (int Word = 0; Word < 300; ++Word) Long += " w" + QByteArray::number(1000 + Word);
  QByteArrayList Lines{Long};
  // With the long line these make 51 lines, exactly one page when nothing wraps, so a second page
  // can come from wrapping alone.
  for (int Row = 1; Row <= 50; ++Row) Lines << RowText(Row).c_str();
  // Wrapping adds line breaks and pdftotext its own spacing, so the texts are compared without
  // white space.
  const auto Squeezed = [](QString Text) { return Text.remove(QRegularExpression("\\s")); };
  QString Document;
  for (const QByteArray& Line : Lines) Document += QString::fromLatin1(Line);
  Document = Squeezed(Document.remove(QStringLiteral("\x1b[31m")));

  TChromapane View;
  SetDocument(View, Lines);
  QVERIFY(!View.WrapPrintedLines());
  View.SetWrapPrintedLines(true);
  TMessageBoxRecorder Boxes;
  std::vector<TFinishedJob> Finished =
      PrintAndCollect([&] { View.PrintDocument("", 0, 1, false, true); });
  QCOMPARE(Boxes.Boxes.size(), std::size_t(0));
  QCOMPARE(Finished.size(), std::size_t(1));
  QStringList Pages = PdfPages(PdfOfJob(Finished[0]));
  QCOMPARE(Pages.size(), 2);  // the long line's rows push the last lines onto page 2
  QVERIFY(Pages[0].trimmed().startsWith(QStringLiteral("Long w1000")));
  // The two pages joined must give the document exactly: nothing lost, doubled or reordered where
  // a row or page ends.
  QCOMPARE(Squeezed(Pages.join(QString())), Document);

  // A range counts pages of rows: page 2 holds what spilled over.
  Finished = PrintAndCollect([&] { View.PrintDocument("", 2, 2, false, false); });
  QCOMPARE(Finished.size(), std::size_t(1));
  QVERIFY(Document.endsWith(Squeezed(PdfPages(PdfOfJob(Finished[0])).join(QString()))));

  View.SetWrapPrintedLines(false);
  Finished = PrintAndCollect([&] { View.PrintDocument("", 0, 1, false, true); });
  Pages = PdfPages(PdfOfJob(Finished[0]));
  QCOMPARE(Pages.size(), 1);
  // The last word of the long line lies far beyond the paper's edge, so its absence shows that the
  // line was cut and not wrapped.
  QVERIFY(!Pages[0].contains(QStringLiteral("w1299")));
}

void TestPrinting::printsAtTheViewFontsPointSize() {
  REQUIRE_PRINT_SERVICE();
  TChromapane View;
  View.Font()->SetSize(14);
  SetDocument(View, {"Sized text"});
  TPlatformCallRecorder Calls;
  const std::vector<TFinishedJob> Finished =
      PrintAndCollect([&] { View.PrintDocument("", 1, 1, false, true); });

  const std::vector<TTracedJob> Traced = TracedJobs(Calls);
  QCOMPARE(Traced.size(), std::size_t(1));
  TFont* PrinterFont = Printer()->Canvas()->Font();
  QCOMPARE(PrinterFont->Size(), 14);
  // The same size needs a height in the printer's own resolution: at 600 dots per inch, 14 * 600 /
  // 72 = 116.67 gives -117.
  QCOMPARE(PrinterFont->Height(), -qRound(14.0 * Traced[0].Resolution / 72));
  QCOMPARE(PrinterFont->Name(), View.Font()->Name());

  // The printed glyphs are as tall as 14-point text, in points on the page.
  QCOMPARE(Finished.size(), std::size_t(1));
  const QString Boxes =
      QString::fromUtf8(RunTool("pdftotext", {"-bbox", PdfOfJob(Finished[0]), "-"}));
  // pdftotext -bbox writes a box for each word, in points. The two groups catch the top and bottom
  // edge of the word "Sized".
  static const QRegularExpression Word(
      R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">Sized<)re");
  const QRegularExpressionMatch Match = Word.match(Boxes);
  QVERIFY2(Match.hasMatch(), qPrintable(Boxes));
  const double Height = Match.captured(2).toDouble() - Match.captured(1).toDouble();
  // The box depends on the font's ascent and descent and not just on its size, so heights from 9.8
  // to 21 points pass. A font scaled for the screen's resolution would fall far outside.
  QVERIFY2(Height > 14 * 0.7 && Height < 14 * 1.5, qPrintable(QString::number(Height)));
}

void TestPrinting::printsLinesInTheirColours() {
  REQUIRE_PRINT_SERVICE();
  TChromapane View;
  View.Font()->SetSize(24);  // big glyphs leave whole pixels of colour at 50 dpi
  SetDocument(View, {"\x1b[1;31mMMMMMMMM", "\x1b[0mMMMMMMMM"});
  const std::vector<TFinishedJob> Finished =
      PrintAndCollect([&] { View.PrintDocument("", 1, 1, false, true); });
  QCOMPARE(Finished.size(), std::size_t(1));

  const QString Png = FDir->filePath("page");
  // With -singlefile, pdftoppm adds the extension itself and no page number, so the name is given
  // without .png.
  RunTool("pdftoppm", {"-r", "50", "-png", "-singlefile", PdfOfJob(Finished[0]), Png});
  QImage Page(Png + ".png");
  QVERIFY(!Page.isNull());
  // Smoothed glyph edges blend into the paper, so the limits are wide: nearly pure red counts,
  // pink edge pixels do not.
  const int Red = CountPixels(Page, [](const QColor& Pixel) {
    return Pixel.red() > 200 && Pixel.green() < 80 && Pixel.blue() < 80;
  });
  const int Dark = CountPixels(Page, [](const QColor& Pixel) {
    return Pixel.red() < 80 && Pixel.green() < 80 && Pixel.blue() < 80;
  });
  QVERIFY2(Red > 20, "the ESC[1;31m line is not printed in red");
  QVERIFY2(Dark > 20, "the line after ESC[0m is not printed in the font's colour");
}

void TestPrinting::printsLightColoursReadablyOnWhite_data() {
  QTest::addColumn<int>("mode");
  QTest::newRow("classic") << int(emClassic);
  QTest::newRow("terminal") << int(emTerminal);
}

void TestPrinting::printsLightColoursReadablyOnWhite() {
  // White text (the viewer's own) and bright yellow would vanish on paper:
  // they print dark enough to read, yellow keeping its hue.
  REQUIRE_PRINT_SERVICE();
  QFETCH(int, mode);
  TChromapane View;
  View.SetEscapeMode(TEscapeMode(mode));
  View.Font()->SetSize(24);
  View.Font()->SetColor(clWhite);
  SetDocument(View, {"MMMMMMMM", "\x1b[1;33mMMMMMMMM"});
  const std::vector<TFinishedJob> Finished =
      PrintAndCollect([&] { View.PrintDocument("", 1, 1, false, true); });
  QCOMPARE(Finished.size(), std::size_t(1));

  const QString Png = FDir->filePath("light");
  RunTool("pdftoppm", {"-r", "50", "-png", "-singlefile", PdfOfJob(Finished[0]), Png});
  QImage Page(Png + ".png");
  QVERIFY(!Page.isNull());
  const int Dark = CountPixels(Page, [](const QColor& Pixel) {
    return Pixel.red() < 60 && Pixel.green() < 60 && Pixel.blue() < 60;
  });
  // Red and green must be close together, of middle brightness, and blue nearly absent: (128, 128,
  // 0) counts, while bright yellow (255, 255, 0) is too light and grey has too much blue.
  const int DarkYellow = CountPixels(Page, [](const QColor& Pixel) {
    return Pixel.red() > 80 && Pixel.red() < 160 && std::abs(Pixel.red() - Pixel.green()) < 30 &&
           Pixel.blue() < 40;
  });
  QVERIFY2(Dark > 20, "white text is not printed dark");
  QVERIFY2(DarkYellow > 20, "bright yellow is not printed as a readable dark yellow");
}

void TestPrinting::reportsPrintFailures_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<QString>("variable");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("expectedBox");
  QTest::addColumn<int>("begins");

  // Turns the plain strings into QStrings, because the type of each value must match its column
  // exactly.
  auto Row = [](const char* Name, const char* Mode, const char* Variable, const char* Value,
                const char* Box, int Begins) {
    QTest::newRow(Name) << QString(Mode) << QString(Variable) << QString(Value) << QString(Box)
                        << Begins;
  };
  // An unreachable print service leaves no printer at all.
  Row("no printer, whole document", "whole", "CUPS_SERVER", "localhost:1",
      "Can`t put document on printer", 0);
  // The message of a range says "on the printer", that of a whole document "on printer"; the texts
  // are compared exactly.
  Row("no printer, page range", "range", "CUPS_SERVER", "localhost:1",
      "Can`t put document on the printer", 0);
  // A printer that refuses the job when it is handed over at the end.
  Row("printer refusing jobs, whole document", "whole", "PRINTER", kRefusingQueue,
      "Can`t put document on printer", 1);
  // Pages 1 to 3 would be three jobs. A single begin proves that the first failure ends the run.
  Row("printer refusing jobs, page range: later pages not tried", "range", "PRINTER",
      kRefusingQueue, "Can`t put document on the printer", 1);
  // A printer that is deleted while the job is drawn.
  Row("printer removed in the middle of a job", "vanish", "PRINTER", kVanishingQueue,
      "Can`t put document on printer", 1);
}

void TestPrinting::reportsPrintFailures() {
  QFETCH(QString, mode);
  QFETCH(QString, variable);
  QFETCH(QString, value);
  QFETCH(QString, expectedBox);
  QFETCH(int, begins);
  // The rows with an unreachable server need no print service, so they run even where the others
  // are skipped.
  if (variable == "PRINTER") REQUIRE_PRINT_SERVICE();
  if (mode == "vanish") {
    // Creates the queue anew for this row, with the first CUPS-PDF driver that the service lists;
    // -E enables it and lets it accept jobs.
    const int Created = QProcess::execute(
        "sh", {"-c", QString("lpadmin -p %1 -E -v cups-pdf:/ -m \"$(lpinfo -m | awk "
                             "'/CUPS-PDF_(opt|noopt)\\.ppd/ {print $1; exit}')\"")
                         .arg(kVanishingQueue)});
    QCOMPARE(Created, 0);
  }

  const int Before = CupsSkipped() ? 0 : LastJobId();
  const QStringList Report = ChildReport(mode, variable, value);

  // Shows that the child really had the intended printer as its default. Otherwise the right
  // message could appear for the wrong reason.
  const QString ExpectedDefault = variable == "PRINTER" ? value : QString();
  QVERIFY2(Report.contains("default=" + ExpectedDefault), qPrintable(Report.join('\n')));
  const QStringList BoxLines = Report.filter(QRegularExpression("^box="));
  // Compares the whole list, so a second box fails as well as a wrong text.
  QCOMPARE(BoxLines, QStringList{"box=Error|" + expectedBox + "|" + QString::number(MB_OK)});
  QVERIFY2(Report.contains("begins=" + QString::number(begins)), qPrintable(Report.join('\n')));
  QVERIFY2(Report.contains("printing=0"), "the failed job was left open");
  // A failed print must not leave a job behind in the service.
  if (!CupsSkipped()) QCOMPARE(JobsAfter(Before).size(), std::size_t(0));
}

void TestPrinting::replacedErrorHandlerReceivesThePrinterCause() {
  REQUIRE_PRINT_SERVICE();
  const QStringList Report = ChildReport("whole", "PRINTER", kRefusingQueue, true);
  // A handler of the program's own takes the place of the box; both together would report the
  // failure twice.
  QVERIFY2(Report.filter(QRegularExpression("^box=")).isEmpty(), qPrintable(Report.join('\n')));
  const QStringList Handled = Report.filter(QRegularExpression("^handler="));
  QCOMPARE(Handled.size(), 1);
  // The part before the bar is the message the box would show. The cause after it must open with
  // "Printer error: ", and what follows is left open.
  QVERIFY2(Handled[0].startsWith("handler=Can`t put document on printer|Printer error: "),
           qPrintable(Handled[0]));
  QVERIFY2(Report.contains("printing=0"), "the failed job was left open");
}

// Written out instead of QTEST_MAIN because the printer has to be chosen before the application
// object exists and a child process must branch off before the tests. A PRINTER or LPDEST already
// set is kept, which is how ChildReport hands its queue to the child.
int main(int argc, char** argv) {
  // Print only to the test queue, even where another printer is the default.
  if (qEnvironmentVariableIsEmpty("PRINTER") && qEnvironmentVariableIsEmpty("LPDEST"))
    qputenv("PRINTER", kTestQueue);
  QApplication App(argc, argv);
  const QString ChildMode = qEnvironmentVariable("CHROMAPANE_PRINT_CHILD");
  // Needs the application object above for the view and the printer, but must come before qExec.
  if (!ChildMode.isEmpty()) return RunPrintChild(ChildMode);
  TestPrinting Test;
  // QTEST_MAIN would do this itself; it tells Qt Test where the source lies, for looking up test
  // data.
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&Test, argc, argv);
}

#include "test_printing.moc"
