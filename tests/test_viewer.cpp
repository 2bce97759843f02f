// SPDX-License-Identifier: MIT
// The everyday viewer's commands: go to line, F3, the status bar, zoom, recent
// files, follow from the menu, print progress, file names that are not UTF-8,
// the File menu's separator, its defaults, caption, keys, wrapped searches,
// failures, and the programs' command lines (with and without a display).
#include <fcntl.h>
#include <unistd.h>

#include <QActionGroup>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Unit1.h"
#include "asyncload.h"
#include "follower.h"
#include "printer.h"
#include "testsupport.h"
#include "viewerkeys.h"
#include "viewertext.h"

using namespace chromapane;

namespace {
QByteArray Numbered(int Count, const QByteArray& Prefix = "line ") {
  QByteArray Text;
  for (int Index = 0; Index < Count; ++Index) Text += Prefix + QByteArray::number(Index) + "\n";
  return Text;
}

// Writes Bytes to the file named by the bytes Name (which Qt's file classes
// could not name when they are not UTF-8); false on failure.
bool WriteRawName(const QByteArray& Name, const QByteArray& Bytes) {
  const int File = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (File < 0) return false;
  // A short write counts as failure too, since the byte count has to equal the whole size. The
  // result is kept in a variable so that the descriptor is closed on either outcome.
  const bool Written = ::write(File, Bytes.constData(), std::size_t(Bytes.size())) == Bytes.size();
  ::close(File);
  return Written;
}

// What a finished child process left behind: its exit code and the whole of both output streams,
// decoded from the local 8-bit encoding.
struct TRun {
  int Exit;
  QString Out;
  QString Err;
};
// Runs Program to its end, waiting at most 60 seconds, and then collects its output. Without
// NoDisplay the child inherits this process's environment, including whatever platform plugin the
// tests themselves run on.
TRun Run(const QString& Program, const QStringList& Arguments, bool NoDisplay = false) {
  QProcess Process;
  if (NoDisplay) {
    // As on a machine without a window system: the plugin that needs one, and nothing to reach.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // The plugin is forced because an inherited QT_QPA_PLATFORM such as "offscreen" would let the
    // child start without any display, and the rows for a missing display would prove nothing.
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Process.setProcessEnvironment(Environment);
  }
  Process.start(Program, Arguments);
  Process.waitForFinished(60000);
  return {Process.exitCode(), QString::fromLocal8Bit(Process.readAllStandardOutput()),
          QString::fromLocal8Bit(Process.readAllStandardError())};
}
}  // namespace

// QtTest runs each private slot as a test of its own, with init() before and cleanup() after it,
// and once per row where a slot of the same name ending in _data() fills a table. The window, the
// message recorder and the stored settings are therefore new for each row, while FFolder and the
// files in it last as long as the test object. A test that needs a file to be absent must use a
// name that no other test writes.
class TViewerTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void goToLineCountsDocumentLines_data();
  void goToLineCountsDocumentLines();
  void f3FindsNextAndPrevious();
  void f3WithoutTextOpensFindDialog();
  void findDialogMovesOffTheHit();
  void statusBarShowsPlaceAndSize();
  void statusBarTellsWhatANulHid();
  void zoomChangesFontSizeWithinLimits();
  void recentFilesNewestFirstOnce();
  void followFromMenuShowsAppendedLines();
  void reloadKeepsTopLine();
  void printProgressCountsAndCancels();
  void separatorDrawsNoText();
  void nonUtf8FileNameOpens();
  void commandLines_data();
  void commandLines();
  void everydayDefaults();
  void captionNamesTheFile();
  void pagerKeys_data();
  void pagerKeys();
  void searchWrapsAroundWithNote_data();
  void searchWrapsAroundWithNote();
  void searchDialogClearsFindBarHighlight();
  void htmlExtensionAdded_data();
  void htmlExtensionAdded();
  void missingFileSaysPathAndReason();
  void followStartsAtTheEnd();
  void followStartsAtTheEndOfALargeFile();
  void recentFilesAreNumbered();
  void largeFileOpensInTheBackground_data();
  void largeFileOpensInTheBackground();

  void filteredViewShowsMatchesAndMovesTheMainView();

 private:
  // Creates or replaces the file Name in FFolder and returns its full path, or an empty string
  // when it cannot be opened.
  QString WriteFile(const QString& Name, const QByteArray& Bytes);
  // The pointer belongs to the window, so it holds only until cleanup() destroys FForm.
  TChromapane* View() const { return FForm->am1; }

  QTemporaryDir FFolder;
  // Stands in for message boxes during a test; tests read Boxes to check that a failure was told,
  // or that nothing was.
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  std::unique_ptr<TForm1> FForm;
};

// The settings are cleared before the window is made, so recent files, zoom or view choices saved
// by an earlier test cannot leak in. ApplyEverydayDefaults() is not called here: tests start from
// the layout's own settings, with classic colours and the status bar off, and switch on what they
// need.
void TViewerTest::init() {
  QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kEverydaySettingsApplication))
      .clear();
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  FForm = std::make_unique<TForm1>(nullptr, TViewerFlavour::Everyday);
  FForm->show();
  // Tests measure rows, map points to the screen and send keys, which needs a window that is
  // really shown with its final size. A failure here makes QtTest skip the test function.
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

// The window goes first, while the recorder still exists, the reverse of the order in init().
// QtTest calls this after a failed test as well.
void TViewerTest::cleanup() {
  FForm.reset();
  FBoxes.reset();
}

QString TViewerTest::WriteFile(const QString& Name, const QByteArray& Bytes) {
  // FFolder is shared by all tests, so writing the same name again replaces the earlier content.
  // The reload test relies on that to change a file that is already open. The QFile closes, and so
  // flushes, when the function returns.
  const QString Path = FFolder.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return {};
  File.write(Bytes);
  return Path;
}

void TViewerTest::goToLineCountsDocumentLines_data() {
  QTest::addColumn<bool>("Pages");
  QTest::addColumn<int>("Line");
  QTest::addColumn<int>("TopLine");  // the document line then at the top, from 0
  QTest::newRow("line 1") << false << 1 << 0;
  QTest::newRow("line 100") << false << 100 << 99;
  QTest::newRow("line 100 with page markers") << true << 100 << 99;
  QTest::newRow("first line of page 3") << true << 89 << 88;
  // A number under 1 goes to the first line instead of being refused.
  QTest::newRow("below 1") << true << -5 << 0;
}

void TViewerTest::goToLineCountsDocumentLines() {
  QFETCH(bool, Pages);
  QFETCH(int, Line);
  QFETCH(int, TopLine);
  FForm->OpenDocument(WriteFile("lines.txt", Numbered(1000)));
  // Page markers are switched on after opening and before the jump, so that the view's rows and
  // the document's lines no longer have the same numbers.
  if (Pages) FForm->ShowPages1->Click();
  FForm->GoToLine(Line);
  QCOMPARE(View()->TopDocumentLine(), TopLine);
  // The row at the top shows that line.
  const int Row = View()->GetTopLine();
  // At the start of a page the marker may take the top row, and the wanted line then stands one
  // row lower. Without page markers the top row must be the line itself.
  if (Pages && View()->Lines()->Strings(Row).find(PageMarkerPrefix) != std::string_view::npos)
    QCOMPARE(View()->Lines()->Strings(Row + 1), "line " + std::to_string(TopLine));
  else
    QCOMPARE(View()->Lines()->Strings(Row), "line " + std::to_string(TopLine));
}

void TViewerTest::f3FindsNextAndPrevious() {
  QByteArray Text = Numbered(400, "row ");
  // Each hit replaces a whole line, newline included, so the line count and the numbers of the
  // other lines stay as they were. The hits lie 100 lines apart, which makes each find scroll the
  // view to a new top line.
  for (const int Hit : {100, 200, 300})
    Text.replace("row " + QByteArray::number(Hit) + "\n", "row needle\n");
  FForm->OpenDocument(WriteFile("hits.txt", Text));
  FForm->Search1Click(nullptr);
  FForm->FindDialog1->TextBox()->setText("needle");
  FForm->FindDialog1->FindNextButton()->click();
  const int First = View()->GetTopLine();
  QVERIFY(First > 0);
  // The key goes to the view, not to the dialog: F3 has to repeat the dialog's search while the
  // text has the focus.
  QTest::keyClick(View(), Qt::Key_F3);
  const int Second = View()->GetTopLine();
  QVERIFY2(Second > First, "F3 found the next hit below");
  // Going back one hit from the second must give exactly the first top line again, so both
  // directions place a hit in the same way.
  QTest::keyClick(View(), Qt::Key_F3, Qt::ShiftModifier);
  QCOMPARE(View()->GetTopLine(), First);
  QVERIFY(FBoxes->Boxes.empty());
}

void TViewerTest::f3WithoutTextOpensFindDialog() {
  FForm->OpenDocument(WriteFile("plain.txt", Numbered(200)));
  View()->ScrollToDocumentLine(50);
  QTest::keyClick(View(), Qt::Key_F3);
  QVERIFY(FForm->FindDialog1->Window()->isVisible());
  QCOMPARE(View()->GetTopLine(), 50);
}

void TViewerTest::findDialogMovesOffTheHit() {
  QByteArray Text = Numbered(300, "row ");
  Text.replace("row 150\n", "row needle\n");
  FForm->OpenDocument(WriteFile("hit.txt", Text));
  FForm->Search1Click(nullptr);
  QDialog* Dialog = FForm->FindDialog1->Window();
  // Over the view's top rows, where a hit scrolled to the top shows.
  Dialog->move(View()->viewport()->mapToGlobal(QPoint(0, 0)));
  // Lets the window system's answer to the move arrive, so that the dialog really covers the top
  // rows before the search starts.
  QApplication::processEvents();
  FForm->FindDialog1->TextBox()->setText("needle");
  FForm->FindDialog1->FindNextButton()->click();
  QApplication::processEvents();
  const int Row = 150 - View()->GetTopLine();
  const QRect Hit(View()->viewport()->mapToGlobal(QPoint(0, Row * View()->LineHeight())),
                  QSize(View()->viewport()->width(), View()->LineHeight()));
  QVERIFY2(!Dialog->frameGeometry().intersects(Hit), "the dialog covers the hit");
  QVERIFY(Dialog->isVisible());
}

void TViewerTest::statusBarShowsPlaceAndSize() {
  const QString Path = WriteFile("status.txt", Numbered(100));
  FForm->OpenDocument(Path);
  // Click() toggles the entry, and the bar starts hidden in a new window, so one click shows it.
  FForm->StatusBar1->Click();
  QVERIFY(FForm->StatusBar1->Checked());
  FForm->GoToLine(40);
  // The position names the line at the top of the view, counted from 1 as GoToLine() counts.
  QCOMPARE(FForm->PositionStatus->text(), QStringLiteral("Ln 40, Col 1"));
  QCOMPARE(FForm->LinesStatus->text(), QStringLiteral("100 lines"));
  QCOMPARE(FForm->SizeStatus->text(), QStringLiteral("790 bytes"));
  QCOMPARE(FForm->EncodingStatus->text(), QStringLiteral("Windows-1251, classic"));
  QCOMPARE(FForm->FileStatus->text(), Path);
  QVERIFY(FForm->CaretStatus->text().isEmpty());
  FForm->am1->SetSelection(TSelection{TTextPos{41, 0}, TTextPos{44, 2}});
  QCOMPARE(FForm->CaretStatus->text(), QStringLiteral("Caret Ln 45, Col 3"));
  FForm->am1->SelectAll();
  QCOMPARE(FForm->CaretStatus->text(), QStringLiteral("Caret Ln 100, Col 8"));
}

// A NUL that ended the default reading's text is told after the file's name,
// until a reading that shows the bytes after it.
void TViewerTest::statusBarTellsWhatANulHid() {
  // The length is given because a QByteArray made from the bare literal would stop at the NUL. Of
  // the 14 bytes, 7 stand before the NUL, which puts it at offset 7, and 6 follow it ("three" and
  // the newline).
  const QString Path = WriteFile("nul.txt", QByteArray("one\ntwo\0three\n", 14));
  FForm->StatusBar1->Click();
  const QString Warning = QStringLiteral(
      "6 bytes after a NUL at byte offset 7 are not shown; terminal mode shows them");
  // This has to come before the open that logs the warning. It also makes the test fail if the
  // warning is never logged.
  QTest::ignoreMessage(QtWarningMsg, qPrintable(Warning));
  FForm->OpenDocument(Path);
  QCOMPARE(FForm->FileStatus->text(), Path + QStringLiteral(" - ") + Warning);
  FForm->am1->SetEscapeMode(emTerminal);
  QCOMPARE(FForm->FileStatus->text(), Path);
}

void TViewerTest::zoomChangesFontSizeWithinLimits() {
  FForm->ZoomIn1->Action()->trigger();
  FForm->ZoomIn1->Action()->trigger();
  QCOMPARE(View()->Font()->Size(), kViewFontSize + 2);
  // A hundred steps are far more than the way down, so the size must come to rest at the lower
  // limit of 6. The single step up afterwards gives 7, a value that is neither the default nor the
  // limit, so the second window can only have it from the settings.
  for (int Step = 0; Step < 100; ++Step) FForm->ZoomOut1->Action()->trigger();
  QCOMPARE(View()->Font()->Size(), 6);
  FForm->ZoomIn1->Action()->trigger();
  // Saved and applied by another window.
  TForm1 Other(nullptr, TViewerFlavour::Everyday);
  Other.RestoreViewerSettings();
  QCOMPARE(Other.am1->Font()->Size(), 7);
  FForm->ResetZoom1->Action()->trigger();
  QCOMPARE(View()->Font()->Size(), kViewFontSize);
}

void TViewerTest::recentFilesNewestFirstOnce() {
  // Opening a.txt again moves it to the front instead of listing it twice, which leaves a.txt,
  // b.txt.
  for (const char* Name : {"a.txt", "b.txt", "a.txt"}) FForm->OpenDocument(WriteFile(Name, "x\n"));
  FForm->OpenDocument(FFolder.filePath("missing.txt"));  // a failed open is not remembered
  const QList<QByteArray> Recent = FForm->RecentFiles();
  // The list holds names as the file system's bytes, not as QString, so that a name that is not
  // UTF-8 survives. The expected paths are encoded to match.
  QCOMPARE(Recent, (QList<QByteArray>{QFile::encodeName(FFolder.filePath("a.txt")),
                                      QFile::encodeName(FFolder.filePath("b.txt"))}));
  QCOMPARE(FForm->RecentFiles1->Count(), 2);
  // Entry 1 is b.txt. Opening it brings it to the front, so a.txt becomes entry 1 for the next
  // step.
  FForm->RecentFiles1->Items(1)->Click();
  QVERIFY(View()->FileName().ends_with("b.txt"));
  // Chosen as the menu chooses it: through the entry's action, whose handler
  // reopens the file and so rebuilds the very list the action belongs to.
  FForm->RecentFiles1->Items(1)->Action()->trigger();
  QVERIFY(View()->FileName().ends_with("a.txt"));
  // Runs the deletions put off with deleteLater() now, within the test, so that an action freed
  // twice or still in use shows up here and not in a later test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCOMPARE(FForm->RecentFiles1->Count(), 2);
  for (int Index = 0; Index < 12; ++Index)
    FForm->OpenDocument(WriteFile(QStringLiteral("f%1.txt").arg(Index), "x\n"));
  // By now 14 different files have been opened, and the list keeps the newest 8.
  QCOMPARE(FForm->RecentFiles().size(), 8);
}

void TViewerTest::followFromMenuShowsAppendedLines() {
  const QString Path = WriteFile("follow.log", Numbered(100));
  FForm->OpenDocument(Path);
  FForm->Follow1->Click();
  QVERIFY(FForm->Following());
  QVERIFY(View()->AtEnd());
  {
    // The block ends before the wait because QFile buffers: only its destructor closes the file
    // and puts the line on disk, where following can see it.
    QFile File(Path);
    QVERIFY(File.open(QIODevice::Append));
    File.write("appended line\n");
  }
  // The new line arrives through the event loop, so the check is repeated for up to a second. The
  // view must still stand at the end afterwards, having moved along with the text.
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 101, 1000);
  QVERIFY(View()->AtEnd());
  FForm->Follow1->Click();
  QVERIFY(!FForm->Following());
}

void TViewerTest::reloadKeepsTopLine() {
  const QString Path = WriteFile("reload.txt", Numbered(300));
  FForm->OpenDocument(Path);
  FForm->GoToLine(120);
  // The new text has more lines and another prefix, so the checks can tell a real reload from a
  // view that merely stayed as it was.
  WriteFile("reload.txt", Numbered(400, "new "));
  FForm->Reload1->Action()->trigger();
  QCOMPARE(View()->DocumentLineCount(), 400);
  QCOMPARE(View()->TopDocumentLine(), 119);
  QCOMPARE(View()->Lines()->Strings(View()->GetTopLine()), std::string_view("new 119"));
}

void TViewerTest::printProgressCountsAndCancels() {
  FForm->OpenDocument(WriteFile("print.txt", Numbered(200)));  // 4 pages of 51 lines
  QPrinter Device(QPrinter::HighResolution);
  Device.setOutputFormat(QPrinter::PdfFormat);
  Device.setOutputFileName(FFolder.filePath("print.pdf"));
  QList<QPair<int, int>> Calls;
  // Returning false cancels the printing. Pages 1 and 2 return true and page 3 returns false, so
  // the recorded calls end with {3, 4} and page 4 is never announced.
  View()->OnPrintProgress = [&Calls](int Page, int Pages) {
    Calls << qMakePair(Page, Pages);
    return Page < 3;
  };
  Printer()->SetDevice(&Device);
  View()->PrintDocument("", 0, 1, false, true);
  // Device and Calls are locals of this test, so the shared printer and the view must let go of
  // both before the function returns.
  Printer()->SetDevice(nullptr);
  View()->OnPrintProgress = nullptr;
  QCOMPARE(Calls, (QList<QPair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
  QVERIFY(!Printer()->Printing());
  QVERIFY(FBoxes->Boxes.empty());
}

// The caption stays "-", but the action must have no text, since some styles draw a separator's
// text as a heading.
void TViewerTest::separatorDrawsNoText() {
  QVERIFY(FForm->N1->Action()->isSeparator());
  QVERIFY(FForm->N1->Action()->text().isEmpty());
  QCOMPARE(FForm->N1->Caption(), QStringLiteral("-"));
}

void TViewerTest::nonUtf8FileNameOpens() {
  // "café.txt" with é as the Latin-1 byte E9: not UTF-8.
  const QByteArray Name = QFile::encodeName(FFolder.path()) + "/caf\xe9.txt";
  QVERIFY(WriteRawName(Name, "one\ntwo\n"));

  TViewerArguments Arguments;
  // The arguments stay bytes all the way from the command line to the open. Going through QString
  // would replace the lone E9 byte, and the name would no longer match the file.
  QVERIFY(ParseViewerArguments(QList<QByteArray>{"--terminal", Name}, Arguments));
  QCOMPARE(Arguments.FileName, Name);
  FForm->OpenFileName(Arguments.FileName);
  QCOMPARE(View()->DocumentLineCount(), 2);
  // value(0) gives an empty name for an empty list, so a missing entry fails the comparison
  // instead of stopping the program.
  QCOMPARE(FForm->RecentFiles().value(0), Name);
  QVERIFY(FBoxes->Boxes.empty());

  // Dropped: the URL spells the byte as %E9.
  FForm->OpenDocument(WriteFile("other.txt", "x\n"));
  QMimeData Data;
  // The slash is kept out of the percent encoding so that the path still separates into folders.
  Data.setUrls({QUrl::fromEncoded("file://" + Name.toPercentEncoding("/"))});
  const QPoint Where = FForm->rect().center();
  // A drop is offered before it is made: the window has to accept the enter event first.
  // sendEvent() delivers at once, so Data may live on the stack.
  QDragEnterEvent Enter(Where, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FForm.get(), &Enter);
  QVERIFY(Enter.isAccepted());
  QDropEvent Drop(Where, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FForm.get(), &Drop);
  QCOMPARE(View()->FileName(), Name.toStdString());
  QCOMPARE(View()->DocumentLineCount(), 2);
  // Qt's directory listing cannot see the name either, so the folder's clean-up would miss it.
  ::unlink(Name.constData());
}

void TViewerTest::commandLines_data() {
  QTest::addColumn<QString>("Program");
  QTest::addColumn<QStringList>("Arguments");
  QTest::addColumn<int>("Exit");
  QTest::addColumn<QString>("Out");  // a text that standard output holds
  QTest::addColumn<QString>("Err");  // a line that standard error holds
  QTest::addColumn<bool>("NoDisplay");
  // Help and version must work where no window can open, so these rows run the two windowed
  // programs with NoDisplay set. An application object made before the options are read would end
  // the program there.
  for (const auto& [Program, Path] :
       {std::pair{"chromapane-demo", VIEWER_PATH}, {"chromapane", EVERYDAY_PATH}}) {
    for (const char* Option : {"--help", "--version"})
      QTest::newRow(qPrintable(QStringLiteral("%1 %2 without a display").arg(Program, Option)))
          << QString(Path) << QStringList{Option} << 0 << QString(Program) << "" << true;
  }
  for (const auto& [Name, Path] : {std::pair{"chromapane-demo", VIEWER_PATH},
                                   {"chromapane-render", RENDER_PATH},
                                   {"chromapane", EVERYDAY_PATH}}) {
    const QString Program = QLatin1String(Name);
    QTest::newRow(qPrintable(Program + " --help"))
        << Path << QStringList{"--help"} << 0 << "--encoding"
        << "" << false;
    // The blank and CHROMAPANE_VERSION are joined as adjacent literals, so the macro has to be a
    // string literal.
    QTest::newRow(qPrintable(Program + " --version"))
        << Path << QStringList{"--version"} << 0 << Program + " " CHROMAPANE_VERSION << "" << false;
    QTest::newRow(qPrintable(Program + " bad option"))
        << Path << QStringList{"--no-such-option"} << 1 << ""
        << Program + ": error: Unknown option 'no-such-option'." << false;
  }
  // --follow is a plain switch, so giving it a value is an error with exit code 1, not something
  // to ignore.
  QTest::newRow("demo --follow without a value")
      << QString(VIEWER_PATH) << QStringList{"--follow=yes"} << 1 << ""
      << "chromapane-demo: error: Unexpected value" << false;
}

// The expected texts are searched for within the output, so the wording around them is free to
// change. On a mismatch the real output is printed as the failure message.
void TViewerTest::commandLines() {
  QFETCH(QString, Program);
  QFETCH(QStringList, Arguments);
  QFETCH(int, Exit);
  QFETCH(QString, Out);
  QFETCH(QString, Err);
  QFETCH(bool, NoDisplay);
  const TRun Result = Run(Program, Arguments, NoDisplay);
  QCOMPARE(Result.Exit, Exit);
  QVERIFY2(Result.Out.contains(Out), qPrintable(Result.Out));
  QVERIFY2(Result.Err.contains(Err), qPrintable(Result.Err));
}

void TViewerTest::everydayDefaults() {
  // As the program starts: the layout's settings, then these, then saved choices.
  FForm->ApplyEverydayDefaults();
  QCOMPARE(View()->EscapeMode(), emTerminal);
  QCOMPARE(View()->Encoding(), teAutomatic);
  QCOMPARE(View()->PaletteName(), QStringLiteral("xterm"));
  QCOMPARE(View()->MinimumContrast(), 4.5);
  QCOMPARE(View()->BackgroundStyle(), bsNoBitmap);
  QVERIFY(FForm->StatusBar1->Checked());
  QVERIFY(FForm->TerminalColours1->Checked());
  QVERIFY(!FForm->BackgroundPicture1->Checked());
  // Each choice of several is one exclusive group, its mark where the view stands.
  for (TMenuItem* Choices : {FForm->Palette1, FForm->MinimumContrast1, FForm->Encoding1}) {
    // Checks the group through its first entry: all entries share one exclusive group, the group
    // holds no others, and exactly one carries the mark. Entries left without a mark would mean
    // the menu was not brought in line with the view's new settings.
    const QActionGroup* Group = Choices->Items(0)->Action()->actionGroup();
    QVERIFY(Group && Group->isExclusive());
    QCOMPARE(Group->actions().size(), Choices->Count());
    QStringList Checked;
    for (const QAction* Action : Group->actions())
      if (Action->isChecked()) Checked << Action->text();
    QCOMPARE(Checked.size(), 1);
  }
  QVERIFY(FForm->Palette1->Items(1)->Action()->isChecked());
  QCOMPARE(FForm->Palette1->Items(1)->Caption(), QStringLiteral("xterm"));
  // The picture stays a choice, and a saved one wins over the default.
  FForm->BackgroundPicture1->Action()->trigger();
  QCOMPARE(View()->BackgroundStyle(), bsTiled);
  // A second window reads the same stored settings. Defaults have to be applied before the saved
  // choices are restored; the other way round, the default of no picture would overwrite the saved
  // tiled one.
  TForm1 Next(nullptr, TViewerFlavour::Everyday);
  Next.ApplyEverydayDefaults();
  Next.RestoreViewSettings();
  QCOMPARE(Next.am1->BackgroundStyle(), bsTiled);
  QVERIFY(Next.BackgroundPicture1->Checked());

  // A UTF-8 file with git's colours reads as a terminal shows it.
  FForm->OpenDocument(WriteFile("git.log", "\x1b[33mcommit\x1b[m \xc3\xa9t\xc3\xa9\n"));
  // The defaults leave the encoding automatic, so it is the bytes C3 A9 (é in UTF-8) that make the
  // document read as UTF-8.
  QCOMPARE(View()->DocumentEncoding(), deUtf8);
  QVERIFY(FForm->OpenDialog1->Filter().startsWith(QStringLiteral("All files (*)|*|")));
}

void TViewerTest::captionNamesTheFile() {
  QCOMPARE(FForm->Caption(), QStringLiteral("chromapane"));
  const QString Path = WriteFile("notes.log", "x\n");
  FForm->OpenDocument(Path);
  QCOMPARE(FForm->Caption(), QStringLiteral("notes.log \u2014 chromapane"));
  FForm->StatusBar1->Click();
  QCOMPARE(FForm->FileStatus->text(), Path);
  // A name relative to the working folder shows as the full path.
  const QString Before = QDir::currentPath();
  QDir::setCurrent(FFolder.path());
  FForm->OpenDocument(QStringLiteral("notes.log"));
  // The working folder belongs to the whole process. It is put back before the comparison because
  // a failing QCOMPARE returns at once and would leave later tests in the wrong folder.
  QDir::setCurrent(Before);
  QCOMPARE(FForm->FileStatus->text(), Path);
}

// The table gives key, modifiers and typed text, since one key can mean different commands: g and
// G share Qt::Key_G but go to opposite ends. A row with None is a key this mapping leaves alone.
void TViewerTest::pagerKeys_data() {
  QTest::addColumn<int>("Key");
  QTest::addColumn<int>("Modifiers");
  QTest::addColumn<QString>("Text");
  QTest::addColumn<int>("Command");
  using C = TViewerKeyCommand;
  QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << ""
                             << int(C::DocumentStart);
  QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << ""
                            << int(C::DocumentEnd);
  QTest::newRow("Home is the view's") << int(Qt::Key_Home) << 0 << "" << int(C::None);
  QTest::newRow("Space is the view's") << int(Qt::Key_Space) << 0 << " " << int(C::None);
  QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << " "
                               << int(C::PageUp);
  QTest::newRow("b") << int(Qt::Key_B) << 0 << "b" << int(C::PageUp);
  QTest::newRow("g") << int(Qt::Key_G) << 0 << "g" << int(C::DocumentStart);
  QTest::newRow("G") << int(Qt::Key_G) << int(Qt::ShiftModifier) << "G" << int(C::DocumentEnd);
  QTest::newRow("<") << int(Qt::Key_Less) << int(Qt::ShiftModifier) << "<" << int(C::DocumentStart);
  QTest::newRow(">") << int(Qt::Key_Greater) << int(Qt::ShiftModifier) << ">"
                     << int(C::DocumentEnd);
  QTest::newRow("/") << int(Qt::Key_Slash) << 0 << "/" << int(C::OpenFindBar);
  QTest::newRow("n") << int(Qt::Key_N) << 0 << "n" << int(C::FindNext);
  QTest::newRow("N") << int(Qt::Key_N) << int(Qt::ShiftModifier) << "N" << int(C::FindPrevious);
  QTest::newRow("F") << int(Qt::Key_F) << int(Qt::ShiftModifier) << "F" << int(C::ToggleFollow);
  // Holding Ctrl makes the F key type the control character 06, and the command must not be
  // mistaken for the plain F that toggles following.
  QTest::newRow("Ctrl+F is the find bar's shortcut")
      << int(Qt::Key_F) << int(Qt::ControlModifier) << "\x06" << int(C::None);
  // The typed text is still "g" here, so the Alt modifier alone has to keep the command from
  // running.
  QTest::newRow("Alt+g") << int(Qt::Key_G) << int(Qt::AltModifier) << "g" << int(C::None);
  QTest::newRow("other letter") << int(Qt::Key_Q) << 0 << "q" << int(C::None);
}

void TViewerTest::pagerKeys() {
  QFETCH(int, Key);
  QFETCH(int, Modifiers);
  QFETCH(QString, Text);
  QFETCH(int, Command);
  // Only a single UTF-16 unit counts as a typed character; for a key with no text, or with a
  // longer one, the function gets 0.
  const char16_t Typed = Text.size() == 1 ? Text[0].unicode() : 0;
  QCOMPARE(int(ViewerKeyCommand(Key, Qt::KeyboardModifiers(Modifiers), Typed)), Command);
}

void TViewerTest::searchWrapsAroundWithNote_data() {
  QTest::addColumn<bool>("Background");
  QTest::newRow("at once") << false;
  QTest::newRow("in the background") << true;
}

void TViewerTest::searchWrapsAroundWithNote() {
  QFETCH(bool, Background);
  // With the limit lowered to 1 line, even this text of 400 lines takes the background path, so
  // both rows expect the same results from the two ways of searching.
  if (Background) FForm->BackgroundSearchLines = 1;
  QByteArray Text = Numbered(400, "row ");
  for (const int Hit : {100, 300})
    Text.replace("row " + QByteArray::number(Hit) + "\n", "needle\n");
  FForm->OpenDocument(WriteFile("wrap.txt", Text));
  FForm->StatusBar1->Click();
  FForm->Search1Click(nullptr);
  FForm->FindDialog1->TextBox()->setText("needle");
  for (const int Expected : {100, 300, 100}) {
    FForm->FindDialog1->FindNextButton()->click();
    QTRY_COMPARE(View()->GetTopLine(), Expected);
    QCOMPARE(View()->Lines()->Strings(View()->GetTopLine()), std::string_view("needle"));
  }
  QCOMPARE(FForm->StatusMessage(), QStringLiteral("Search wrapped to the top"));
  FForm->FindDialog1->UpButton()->setChecked(true);
  FForm->FindDialog1->FindNextButton()->click();
  QTRY_COMPARE(FForm->StatusMessage(), QStringLiteral("Search wrapped to the bottom"));
  QCOMPARE(View()->GetTopLine(), 300);
  QVERIFY(FBoxes->Boxes.empty());
  // A text that is nowhere is still reported as missing, once.
  FForm->FindDialog1->TextBox()->setText("absent");
  FForm->FindDialog1->FindNextButton()->click();
  QTRY_COMPARE(FBoxes->Boxes.size(), std::size_t(1));
  // Gives a second box time to appear: a search that wrapped and then reported its failure for
  // each pass would show two.
  QTest::qWait(50);
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
}

void TViewerTest::searchDialogClearsFindBarHighlight() {
  FForm->OpenDocument(WriteFile("both.txt", Numbered(50)));
  FForm->FindBar1->Open();
  FForm->FindBar1->TextBox()->setText("line 4");
  // The find bar sets its highlight with a delay, so it is waited for. Without that, the last
  // check could pass merely because nothing had been highlighted yet.
  QTRY_COMPARE(View()->FindHighlight().Text, QStringLiteral("line 4"));
  FForm->Search1Click(nullptr);
  FForm->FindDialog1->TextBox()->setText("line 20");
  FForm->FindDialog1->FindNextButton()->click();
  QVERIFY(View()->FindHighlight().Text.isEmpty());
}

// Only a name without an extension gets ".html". An extension the user typed is kept, and a dot in
// a folder's name does not count as one.
void TViewerTest::htmlExtensionAdded_data() {
  QTest::addColumn<QString>("Typed");
  QTest::addColumn<QString>("Written");
  QTest::newRow("no extension") << "/tmp/page"
                                << "/tmp/page.html";
  QTest::newRow("html") << "/tmp/page.html"
                        << "/tmp/page.html";
  QTest::newRow("another extension") << "/tmp/page.htm"
                                     << "/tmp/page.htm";
  QTest::newRow("dot in the folder only") << "/tmp/v1.2/page"
                                          << "/tmp/v1.2/page.html";
}

void TViewerTest::htmlExtensionAdded() {
  QFETCH(QString, Typed);
  QFETCH(QString, Written);
  QCOMPARE(WithHtmlExtension(Typed), Written);
}

void TViewerTest::missingFileSaysPathAndReason() {
  FForm->StatusBar1->Click();
  const QString Missing = FFolder.filePath("missing.log");
  FForm->OpenDocument(Missing);
  // One failed open gives exactly one box. The status bar repeats path and reason, so they can
  // still be read once the box is closed.
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  const QString Box = QString::fromStdString(FBoxes->Boxes[0].Text);
  QVERIFY2(Box.contains(Missing) && Box.contains("No such file or directory"), qPrintable(Box));
  QVERIFY(FForm->StatusMessage().contains(Missing));
  QVERIFY(FForm->StatusMessage().contains("No such file or directory"));
}

void TViewerTest::followStartsAtTheEnd() {
  // As the program starts: following is on before the file opens, and the
  // window's layout then takes rows from the view (here the status bar).
  const QString Path = WriteFile("grow.log", Numbered(500));
  FForm->SetFollowing(true);
  FForm->OpenDocument(Path);
  QVERIFY(View()->AtEnd());
  FForm->StatusBar1->Click();
  FForm->FindBar1->Open();
  // Showing the two bars shrinks the view only when the layout is next worked out, so the view may
  // be off the end for a moment and must come back by itself.
  QTRY_VERIFY(View()->AtEnd());
  {
    QFile File(Path);
    QVERIFY(File.open(QIODevice::Append));
    File.write("appended\n");
  }
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 501, 2000);
  QVERIFY(View()->AtEnd());
}

void TViewerTest::followStartsAtTheEndOfALargeFile() {
  // Large enough to be indexed in the background, as the command line opens it.
  const int Lines = int(TAsyncLoad::kBackgroundFrom / 8);
  QByteArray Text = Numbered(Lines);
  QVERIFY(Text.size() >= TAsyncLoad::kBackgroundFrom);
  const QString Path = WriteFile("large.log", Text);
  Text.clear();
  FForm->SetFollowing(true);
  FForm->OpenDocumentInBackground(Path);
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), Lines, 20000);
  QTRY_VERIFY(View()->AtEnd());
}

void TViewerTest::recentFilesAreNumbered() {
  for (const char* Name : {"a.txt", "b.txt"}) FForm->OpenDocument(WriteFile(Name, "x\n"));
  QCOMPARE(FForm->RecentFiles1->Caption(), QStringLiteral("Recent &Files"));
  QVERIFY(FForm->RecentFiles1->Items(0)->Caption().startsWith(QStringLiteral("&1 ")));
  QVERIFY(FForm->RecentFiles1->Items(1)->Caption().startsWith(QStringLiteral("&2 ")));
}

// Every way of opening a file indexes a large one in the background, with the
// progress in the status bar; a reload and an encoding switch keep the line
// they were at.
void TViewerTest::largeFileOpensInTheBackground_data() {
  QTest::addColumn<QString>("How");
  QTest::newRow("drop") << "drop";
  QTest::newRow("recent files") << "recent";
  QTest::newRow("reload") << "reload";
  QTest::newRow("encoding switch") << "encoding";
}

void TViewerTest::largeFileOpensInTheBackground() {
  QFETCH(QString, How);
  // The window starts in classic colours (terminal colours read a file at once).
  QCOMPARE(View()->EscapeMode(), emClassic);
  const int Lines = int(TAsyncLoad::kBackgroundFrom / 8);
  const QString Large = WriteFile("large.log", Numbered(Lines));
  const QString Small = WriteFile("small.log", Numbered(10));
  // Counted from 0, so GoToLine() gets one more. The file must have more lines than this, which
  // means that kBackgroundFrom has to stay above 12,000,000 bytes.
  constexpr int kKeptLine = 1'500'000;
  if (How == "drop") {
    QMimeData Mime;
    Mime.setUrls({QUrl::fromLocalFile(Large)});
    const QPoint Where = FForm->rect().center();
    QDragEnterEvent Enter(Where, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FForm.get(), &Enter);
    QDropEvent Drop(Where, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FForm.get(), &Drop);
  } else if (How == "recent") {
    FForm->OpenDocument(Large);
    QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), Lines, 20000);
    FForm->OpenDocument(Small);
    // Opening the small file put it first in the list, so the large one is entry 1.
    FForm->RecentFiles1->Items(1)->Action()->trigger();
  } else {
    FForm->OpenDocumentInBackground(Large);
    QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), Lines, 20000);
    FForm->GoToLine(kKeptLine + 1);
    if (How == "reload")
      FForm->Reload1->Action()->trigger();
    else
      FForm->Encoding1->Items(1)->Action()->trigger();  // UTF-8
  }
  const auto* Progress = FForm->findChild<QProgressBar*>();
  // Checked straight after the command, before the event loop runs again, so a finished load
  // cannot have hidden the bar yet. A file read at once would never show it, and the test would
  // fail here.
  QVERIFY(Progress && Progress->isVisible());
  QVERIFY(View()->FileName().ends_with("large.log"));
  // The hidden bar marks the end of the load; line count and top line are compared only after
  // that, when the whole file is indexed.
  QTRY_VERIFY_WITH_TIMEOUT(!Progress->isVisible(), 20000);
  QCOMPARE(View()->DocumentLineCount(), Lines);
  if (How == "reload" || How == "encoding") QCOMPARE(View()->TopDocumentLine(), kKeptLine);
}

// View > Filtered View: a query typed under the main view lists the lines it
// matches, with their document line numbers; choosing one shows it above.
void TViewerTest::filteredViewShowsMatchesAndMovesTheMainView() {
  QString Text;
  for (int Line = 0; Line < 500; ++Line)
    Text += Line % 50 == 7 ? QStringLiteral("\x1b[31mERROR %1\x1b[0m\n").arg(Line)
                           : QStringLiteral("fine %1\n").arg(Line);
  FForm->OpenDocument(WriteFile(QStringLiteral("filtered.log"), Text.toUtf8()));
  FForm->FilteredView1->Action()->trigger();
  QVERIFY(FForm->FilterView());
  QVERIFY(FForm->FilteredView1->Checked());
  // Both views share one document, so the filter adds a list of lines and not a second copy of the
  // text.
  QCOMPARE(FForm->FilterView()->Document(), FForm->am1->Document());

  // The spy is set up before Return is pressed, so a filter that finishes at once is still
  // counted; wait() alone would miss a signal that had already been sent.
  QSignalSpy Finished(FForm->FilterView(), &TChromapane::FilterFinished);
  FForm->FilterEdit()->setText(QStringLiteral("fg:red and error"));
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Return);
  QVERIFY(Finished.count() == 1 || Finished.wait(10000));
  QCOMPARE(FForm->FilterView()->Lines()->Count(), 10);
  QCOMPARE(FForm->FilterView()->DocumentLineOfListRow(4), 207);

  FForm->FilterView()->SetSelection(TSelection{{4, 0}, {4, 0}});
  QCOMPARE(FForm->am1->TopDocumentLine(), 207);
  QCOMPARE(FForm->am1->Selection().Caret.Line, 207);
  QCOMPARE(FForm->am1->Lines()->Count(), 500);  // the main view still shows every line
}

QTEST_MAIN(TViewerTest)
#include "test_viewer.moc"
