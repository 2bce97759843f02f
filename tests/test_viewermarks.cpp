// SPDX-License-Identifier: MIT
// The everyday viewer's marks and highlighters: the keys that mark and go
// from mark to mark, marks kept per file across a restart, and highlighter
// sets chosen, kept, exported and imported (a malformed file changing nothing).
// The settings live in a temporary folder of their own.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "Unit1.h"
#include "highlightdialog.h"
#include "testsupport.h"

using namespace chromapane;

namespace {
QByteArray Numbered(int Count) {
  QByteArray Text;
  for (int Line = 0; Line < Count; ++Line) Text += "line " + QByteArray::number(Line) + "\n";
  return Text;
}

const THighlightSet kErrors{
    QStringLiteral("Errors"),
    {{"error", TColor(0x0000FF), std::nullopt}, {"warn", std::nullopt, TColor(0x00FFFF)}}};
const THighlightSet kQuiet{QStringLiteral("Quiet"), {{"debug", TColor(0x808080), {}}}};
}  // namespace

class TViewerMarksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void keysMarkAndGoFromMarkToMark();
  void marksSurviveARestartPerFile();
  void highlightSetsSurviveARestart();
  void highlightersExportAndImport();
  void editDialogReadsItsTableAndRefusesBadRows();

 private:
  QString WriteFile(const QString& Name, const QByteArray& Bytes);
  // Closes the window and opens a new one, as a second run would.
  void Restart();
  TChromapane* View() const { return FForm->am1; }

  QTemporaryDir FFolder;
  QTemporaryDir FSettingsFolder;
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  std::unique_ptr<TForm1> FForm;
};

void TViewerMarksTest::initTestCase() {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettingsFolder.path());
}

void TViewerMarksTest::init() {
  QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kEverydaySettingsApplication))
      .clear();
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  Restart();
}

void TViewerMarksTest::cleanup() {
  FForm.reset();
  FBoxes.reset();
}

void TViewerMarksTest::Restart() {
  FForm.reset();
  FForm = std::make_unique<TForm1>(nullptr, TViewerFlavour::Everyday);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

QString TViewerMarksTest::WriteFile(const QString& Name, const QByteArray& Bytes) {
  const QString Path = FFolder.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return {};
  File.write(Bytes);
  return Path;
}

void TViewerMarksTest::keysMarkAndGoFromMarkToMark() {
  FForm->OpenDocument(WriteFile(QStringLiteral("keys.txt"), Numbered(300)));
  View()->setFocus();
  for (const int Line : {40, 150}) {
    View()->ScrollToDocumentLine(Line);
    QTest::keyClick(View(), Qt::Key_M, Qt::ControlModifier);
  }
  QCOMPARE(View()->MarkedLines(), (std::vector<int>{40, 150}));
  // A selection's caret line is the one marked.
  View()->SetSelection(TSelection{{155, 0}, {155, 2}});
  QTest::keyClick(View(), Qt::Key_M, Qt::ControlModifier);
  QVERIFY(View()->IsMarked(155));
  View()->ClearSelection();
  View()->ScrollToDocumentLine(0);
  QTest::keyClick(View(), Qt::Key_F2);
  QCOMPARE(View()->TopDocumentLine(), 40);
  QTest::keyClick(View(), Qt::Key_F2);
  QCOMPARE(View()->TopDocumentLine(), 150);
  QTest::keyClick(View(), Qt::Key_F2, Qt::ShiftModifier);
  QCOMPARE(View()->TopDocumentLine(), 40);
  QVERIFY(FBoxes->Boxes.empty());
}

void TViewerMarksTest::marksSurviveARestartPerFile() {
  const QString First = WriteFile(QStringLiteral("first.txt"), Numbered(100));
  const QString Second = WriteFile(QStringLiteral("second.txt"), Numbered(100));
  FForm->OpenDocument(First);
  View()->ToggleMark(3);
  View()->ToggleMark(70);
  FForm->OpenDocument(Second);
  QVERIFY(View()->MarkedLines().empty());  // the marks are the first file's
  View()->ToggleMark(9);
  Restart();
  FForm->OpenDocumentInBackground(First);
  QCOMPARE(View()->MarkedLines(), (std::vector<int>{3, 70}));
  // The overview strip is chosen once and shown in the next run too.
  QVERIFY(!View()->ShowOverview());
  FForm->Overview1->Click();
  QVERIFY(View()->ShowOverview() && FForm->Overview1->Checked());
  // Reached by another path, the file is the same file.
  FForm->OpenDocument(FFolder.path() + QStringLiteral("/./second.txt"));
  QCOMPARE(View()->MarkedLines(), std::vector<int>{9});
  Restart();
  QVERIFY(View()->ShowOverview() && FForm->Overview1->Checked());
  FForm->OpenDocument(Second);
  // Unmarking is kept too.
  View()->ToggleMark(9);
  FForm->ReloadDocument();
  QTRY_VERIFY(!View()->Document()->Loading());
  QVERIFY(View()->MarkedLines().empty());
}

void TViewerMarksTest::highlightSetsSurviveARestart() {
  FForm->SetHighlightSets({kErrors, kQuiet}, QStringLiteral("Errors"));
  QCOMPARE(View()->Highlighters(), kErrors);
  Restart();
  QCOMPARE(FForm->HighlightSets(), (std::vector<THighlightSet>{kErrors, kQuiet}));
  QCOMPARE(FForm->ActiveHighlightSet(), QStringLiteral("Errors"));
  QCOMPARE(View()->Highlighters(), kErrors);
  // The menu lists the sets, the one in use checked; None turns them off.
  QTRY_VERIFY(FForm->Highlighters1->Count() > 2);
  TMenuItem* None = FForm->Highlighters1->Items(0);
  QVERIFY(!None->Checked());
  QCOMPARE(FForm->Highlighters1->Items(1)->Caption(), QStringLiteral("Errors"));
  QVERIFY(FForm->Highlighters1->Items(1)->Checked());
  None->Click();
  QVERIFY(View()->Highlighters().Empty());
  FForm->FilteredView1->Action()->trigger();
  FForm->Highlighters1->Items(2)->Click();  // Quiet
  QCOMPARE(FForm->FilterView()->Highlighters(), kQuiet);
  Restart();
  QCOMPARE(FForm->ActiveHighlightSet(), QStringLiteral("Quiet"));
}

void TViewerMarksTest::highlightersExportAndImport() {
  FForm->SetHighlightSets({kErrors}, QString());
  const QString Exported = FFolder.filePath(QStringLiteral("sets.json"));
  QString Error;
  QVERIFY2(FForm->ExportHighlighters(Exported, Error), qPrintable(Error));
  // Imported sets join those there, one of the same name replaced.
  FForm->SetHighlightSets({THighlightSet{QStringLiteral("Errors"), {}}, kQuiet}, QString());
  QVERIFY2(FForm->ImportHighlighters(Exported, Error), qPrintable(Error));
  QCOMPARE(FForm->HighlightSets(), (std::vector<THighlightSet>{kQuiet, kErrors}));
  // A malformed file says where it failed and changes nothing.
  const QString Broken = WriteFile(QStringLiteral("broken.json"), "{\"sets\": [{\"name\": 3}]}");
  QVERIFY(!FForm->ImportHighlighters(Broken, Error));
  QVERIFY2(Error.contains(QStringLiteral("broken.json")) && Error.contains(QStringLiteral("Set 1")),
           qPrintable(Error));
  QVERIFY(!FForm->ImportHighlighters(FFolder.filePath(QStringLiteral("missing.json")), Error));
  QCOMPARE(FForm->HighlightSets(), (std::vector<THighlightSet>{kQuiet, kErrors}));
}

void TViewerMarksTest::editDialogReadsItsTableAndRefusesBadRows() {
  THighlightDialog Dialog(kErrors);
  QCOMPARE(Dialog.Table()->rowCount(), 2);
  QCOMPARE(Dialog.Table()->item(0, THighlightDialog::colForeground)->text(), "#ff0000");
  QCOMPARE(Dialog.Table()->item(1, THighlightDialog::colForeground)->text(), QString());
  QString Error;
  QCOMPARE(Dialog.EditedSet(Error), kErrors);
  QVERIFY(Error.isEmpty());
  // A row added and left empty is no rule; one with a query and a colour is.
  Dialog.AddRow();
  Dialog.AddRow();
  Dialog.Table()->item(3, THighlightDialog::colQuery)->setText(QStringLiteral("debug"));
  Dialog.Table()->item(3, THighlightDialog::colBackground)->setText(QStringLiteral("#101010"));
  THighlightSet Edited = Dialog.EditedSet(Error);
  QVERIFY(Error.isEmpty());
  QCOMPARE(Edited.Rules.size(), std::size_t(3));
  QCOMPARE(Edited.Rules[2].Background, std::optional<TColor>(0x101010));
  // A bad row keeps the dialog open and says which row and why.
  Dialog.Table()->item(1, THighlightDialog::colBackground)->setText(QStringLiteral("yellow"));
  Dialog.show();
  Dialog.accept();
  QVERIFY(Dialog.isVisible());
  QVERIFY(Dialog.findChild<QLabel*>() != nullptr);
  Dialog.EditedSet(Error);
  QCOMPARE(Error, QStringLiteral("Rule 2: a colour is not of the form #rrggbb."));
  Dialog.Table()->item(1, THighlightDialog::colBackground)->setText(QStringLiteral("#00ffff"));
  Dialog.Table()->item(0, THighlightDialog::colQuery)->setText(QStringLiteral("(error"));
  Dialog.EditedSet(Error);
  QVERIFY2(Error.startsWith(QStringLiteral("Rule 1: its query: ")), qPrintable(Error));
  Dialog.Table()->item(0, THighlightDialog::colQuery)->setText(QStringLiteral("error"));
  Dialog.NameEdit()->setText(QStringLiteral("  "));
  Dialog.EditedSet(Error);
  QCOMPARE(Error, QStringLiteral("The set needs a name."));
  Dialog.NameEdit()->setText(QStringLiteral("Renamed"));
  Dialog.accept();
  QCOMPARE(Dialog.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TViewerMarksTest)
#include "test_viewermarks.moc"
