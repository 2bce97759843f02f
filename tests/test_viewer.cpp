// The viewer's everyday commands: go to line, F3, the status bar, zoom, recent
// files, follow from the menu, print progress, file names that are not UTF-8,
// the File menu's separator, and the programs' command lines.
#include <fcntl.h>
#include <unistd.h>

#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Unit1.h"
#include "follower.h"
#include "printer.h"
#include "testsupport.h"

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
  const bool Written = ::write(File, Bytes.constData(), std::size_t(Bytes.size())) == Bytes.size();
  ::close(File);
  return Written;
}

struct TRun {
  int Exit;
  QString Out;
  QString Err;
};
TRun Run(const QString& Program, const QStringList& Arguments) {
  QProcess Process;
  Process.start(Program, Arguments);
  Process.waitForFinished(60000);
  return {Process.exitCode(), QString::fromLocal8Bit(Process.readAllStandardOutput()),
          QString::fromLocal8Bit(Process.readAllStandardError())};
}
}  // namespace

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

 private:
  QString WriteFile(const QString& Name, const QByteArray& Bytes);
  TChromapane* View() const { return FForm->am1; }

  QTemporaryDir FFolder;
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  std::unique_ptr<TForm1> FForm;
};

void TViewerTest::init() {
  QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kSettingsApplication)).clear();
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  FForm = std::make_unique<TForm1>();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TViewerTest::cleanup() {
  FForm.reset();
  FBoxes.reset();
}

QString TViewerTest::WriteFile(const QString& Name, const QByteArray& Bytes) {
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
  QTest::newRow("below 1") << true << -5 << 0;
}

void TViewerTest::goToLineCountsDocumentLines() {
  QFETCH(bool, Pages);
  QFETCH(int, Line);
  QFETCH(int, TopLine);
  FForm->OpenDocument(WriteFile("lines.txt", Numbered(1000)));
  if (Pages) FForm->ShowPages1->Click();
  FForm->GoToLine(Line);
  QCOMPARE(View()->TopDocumentLine(), TopLine);
  // The row at the top shows that line.
  const int Row = View()->GetTopLine();
  if (Pages && View()->Lines()->Strings(Row).find(PageMarkerPrefix) != std::string_view::npos)
    QCOMPARE(View()->Lines()->Strings(Row + 1), "line " + std::to_string(TopLine));
  else
    QCOMPARE(View()->Lines()->Strings(Row), "line " + std::to_string(TopLine));
}

void TViewerTest::f3FindsNextAndPrevious() {
  QByteArray Text = Numbered(400, "row ");
  for (const int Hit : {100, 200, 300})
    Text.replace("row " + QByteArray::number(Hit) + "\n", "row needle\n");
  FForm->OpenDocument(WriteFile("hits.txt", Text));
  FForm->Search1Click(nullptr);
  FForm->FindDialog1->TextBox()->setText("needle");
  FForm->FindDialog1->FindNextButton()->click();
  const int First = View()->GetTopLine();
  QVERIFY(First > 0);
  QTest::keyClick(View(), Qt::Key_F3);
  const int Second = View()->GetTopLine();
  QVERIFY2(Second > First, "F3 found the next hit below");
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
  FForm->StatusBar1->Click();
  QVERIFY(FForm->StatusBar1->Checked());
  FForm->GoToLine(40);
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
  const QString Path = WriteFile("nul.txt", QByteArray("one\ntwo\0three\n", 14));
  FForm->StatusBar1->Click();
  const QString Warning =
      QStringLiteral("6 bytes after a NUL at byte offset 7 are not shown; terminal mode shows them");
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
  for (int Step = 0; Step < 100; ++Step) FForm->ZoomOut1->Action()->trigger();
  QCOMPARE(View()->Font()->Size(), 6);
  FForm->ZoomIn1->Action()->trigger();
  // Saved and applied by another window.
  TForm1 Other;
  Other.RestoreViewerSettings();
  QCOMPARE(Other.am1->Font()->Size(), 7);
  FForm->ResetZoom1->Action()->trigger();
  QCOMPARE(View()->Font()->Size(), kViewFontSize);
}

void TViewerTest::recentFilesNewestFirstOnce() {
  for (const char* Name : {"a.txt", "b.txt", "a.txt"}) FForm->OpenDocument(WriteFile(Name, "x\n"));
  FForm->OpenDocument(FFolder.filePath("missing.txt"));  // a failed open is not remembered
  const QList<QByteArray> Recent = FForm->RecentFiles();
  QCOMPARE(Recent, (QList<QByteArray>{QFile::encodeName(FFolder.filePath("a.txt")),
                                      QFile::encodeName(FFolder.filePath("b.txt"))}));
  QCOMPARE(FForm->RecentFiles1->Count(), 2);
  FForm->RecentFiles1->Items(1)->Click();
  QVERIFY(View()->FileName().ends_with("b.txt"));
  for (int Index = 0; Index < 12; ++Index)
    FForm->OpenDocument(WriteFile(QStringLiteral("f%1.txt").arg(Index), "x\n"));
  QCOMPARE(FForm->RecentFiles().size(), 8);
}

void TViewerTest::followFromMenuShowsAppendedLines() {
  const QString Path = WriteFile("follow.log", Numbered(100));
  FForm->OpenDocument(Path);
  FForm->Follow1->Click();
  QVERIFY(FForm->Following());
  QVERIFY(View()->AtEnd());
  {
    QFile File(Path);
    QVERIFY(File.open(QIODevice::Append));
    File.write("appended line\n");
  }
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), 101, 1000);
  QVERIFY(View()->AtEnd());
  FForm->Follow1->Click();
  QVERIFY(!FForm->Following());
}

void TViewerTest::reloadKeepsTopLine() {
  const QString Path = WriteFile("reload.txt", Numbered(300));
  FForm->OpenDocument(Path);
  FForm->GoToLine(120);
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
  View()->OnPrintProgress = [&Calls](int Page, int Pages) {
    Calls << qMakePair(Page, Pages);
    return Page < 3;
  };
  Printer()->SetDevice(&Device);
  View()->PrintDocument("", 0, 1, false, true);
  Printer()->SetDevice(nullptr);
  View()->OnPrintProgress = nullptr;
  QCOMPARE(Calls, (QList<QPair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
  QVERIFY(!Printer()->Printing());
  QVERIFY(FBoxes->Boxes.empty());
}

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
  QVERIFY(ParseViewerArguments(QList<QByteArray>{"--terminal", Name}, Arguments));
  QCOMPARE(Arguments.FileName, Name);
  FForm->OpenFileName(Arguments.FileName);
  QCOMPARE(View()->DocumentLineCount(), 2);
  QCOMPARE(FForm->RecentFiles().value(0), Name);
  QVERIFY(FBoxes->Boxes.empty());

  // Dropped: the URL spells the byte as %E9.
  FForm->OpenDocument(WriteFile("other.txt", "x\n"));
  QMimeData Data;
  Data.setUrls({QUrl::fromEncoded("file://" + Name.toPercentEncoding("/"))});
  const QPoint Where = FForm->rect().center();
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
  for (const auto& [Name, Path] : {std::pair{"demo", VIEWER_PATH}, {"render", RENDER_PATH}}) {
    const QString Program = QStringLiteral("chromapane-") + Name;
    QTest::newRow(qPrintable(Program + " --help"))
        << Path << QStringList{"--help"} << 0 << "--encoding"
        << "";
    QTest::newRow(qPrintable(Program + " --version"))
        << Path << QStringList{"--version"} << 0 << Program + " " CHROMAPANE_VERSION << "";
    QTest::newRow(qPrintable(Program + " bad option"))
        << Path << QStringList{"--no-such-option"} << 1 << ""
        << Program + ": error: Unknown option 'no-such-option'.";
  }
  QTest::newRow("demo --follow without a value")
      << QString(VIEWER_PATH) << QStringList{"--follow=yes"} << 1 << ""
      << "chromapane-demo: error: Unexpected value";
}

void TViewerTest::commandLines() {
  QFETCH(QString, Program);
  QFETCH(QStringList, Arguments);
  QFETCH(int, Exit);
  QFETCH(QString, Out);
  QFETCH(QString, Err);
  const TRun Result = Run(Program, Arguments);
  QCOMPARE(Result.Exit, Exit);
  QVERIFY2(Result.Out.contains(Out), qPrintable(Result.Out));
  QVERIFY2(Result.Err.contains(Err), qPrintable(Result.Err));
}

QTEST_MAIN(TViewerTest)
#include "test_viewer.moc"
