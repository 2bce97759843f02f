// SPDX-License-Identifier: MIT
// The viewer's find bar: Ctrl+F opens it with the focus in its text box, the
// count of matches, Enter and Shift+Enter moving through them, an invalid
// regular expression, and Escape closing it; the pager's / n N keys in the view.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "Unit1.h"
#include "testsupport.h"

class TestFindBar : public QObject {
  Q_OBJECT
 private slots:
  void findsAndCounts();
  void pagerKeysOpenAndStep();
};

void TestFindBar::findsAndCounts() {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath("doc.txt");
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly));
  for (int Index = 0; Index < 100; ++Index)
    File.write(Index % 10 == 3 ? "an \x1b[31mError\x1b[0m here\r\n" : "fine\r\n");
  File.close();

  TForm1 Form(nullptr, TViewerFlavour::Everyday);
  Form.show();
  Form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&Form));
  Form.OpenDocument(Path);
  TFindBar* Bar = Form.FindBar1;
  QVERIFY(!Bar->isVisible());

  QTest::keyClick(Form.am1, Qt::Key_F, Qt::ControlModifier);
  QTRY_VERIFY(Bar->isVisible());
  QTRY_VERIFY(Bar->TextBox()->hasFocus());
  QTest::keyClicks(Bar->TextBox(), "error");
  QTRY_COMPARE(Bar->StatusLabel()->text(), QString("10 matches"));

  QTest::keyClick(Bar->TextBox(), Qt::Key_Return);
  QCOMPARE(Bar->StatusLabel()->text(), QString("1 of 10 matches"));
  QCOMPARE(QString::fromStdString(Form.am1->SelectedText()), QString("Error"));
  QTest::keyClick(Bar->TextBox(), Qt::Key_F3);
  QCOMPARE(Bar->StatusLabel()->text(), QString("2 of 10 matches"));
  QCOMPARE(Form.am1->Selection().Start().Line, 13);
  QTest::keyClick(Bar->TextBox(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(Bar->TextBox(), Qt::Key_F3, Qt::ShiftModifier);
  QCOMPARE(Bar->StatusLabel()->text(), QString("10 of 10 matches"));  // wrapped to the end

  Bar->MatchCaseBox()->setChecked(true);
  QTRY_COMPARE(Bar->StatusLabel()->text(), QString("No matches"));
  Bar->RegularExpressionBox()->setChecked(true);
  Bar->TextBox()->setText("Err(or");
  QVERIFY(Bar->StatusLabel()->text().startsWith("Invalid regular expression: "));
  QVERIFY(!Bar->FindNext(true));

  QTest::keyClick(Bar->TextBox(), Qt::Key_Escape);
  QVERIFY(!Bar->isVisible());
  QVERIFY(Form.am1->FindHighlight().Text.isEmpty());
}

void TestFindBar::pagerKeysOpenAndStep() {
  QTemporaryDir Folder;
  const QString Path = Folder.filePath("doc.txt");
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly));
  for (int Index = 0; Index < 100; ++Index) File.write(Index % 10 == 3 ? "an Error\n" : "fine\n");
  File.close();

  TForm1 Form(nullptr, TViewerFlavour::Everyday);
  Form.show();
  Form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&Form));
  Form.OpenDocument(Path);
  QTest::keyClick(Form.am1, '/');
  QTRY_VERIFY(Form.FindBar1->isVisible());
  QTest::keyClicks(Form.FindBar1->TextBox(), "error");
  Form.am1->setFocus();
  // n and N step through the find bar's matches from the view.
  for (const auto& [Key, Line] : {std::pair{'n', 3}, {'n', 13}, {'n', 23}, {'N', 13}}) {
    QTest::keyClick(Form.am1, Key);
    QCOMPARE(Form.am1->Selection().Start().Line, Line);
  }
  // In the demonstration the same characters do nothing.
  TForm1 Demo;
  Demo.show();
  Demo.OpenDocument(Path);
  QTest::keyClick(Demo.am1, 'n');
  QTest::keyClick(Demo.am1, 'G');
  QCOMPARE(Demo.am1->GetTopLine(), 0);
  QVERIFY(!Demo.am1->HasSelection());
}

QTEST_MAIN(TestFindBar)
#include "test_findbar.moc"
