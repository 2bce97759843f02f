// SPDX-License-Identifier: MIT
// The viewer's Search command and find dialog driving the view's search: runs
// of find-next presses, what each one finds or reports, and where the view and
// its highlight end up, searching at once or in the background; the typed
// text against documents of each encoding; Escape during a background search.
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Unit1.h"
#include "cp1251.h"
#include "linesearch.h"
#include "testhooks.h"
#include "testsupport.h"

using namespace chromapane;

namespace {
constexpr int kDocumentLines = 260;

// The height of one row of the view, measured from its font as the view does.
int LineHeight(TChromapane* View) {
  HDC DC = GetDC(nullptr);
  HGDIOBJ Previous = SelectObject(DC, View->Font()->Handle());
  TEXTMETRIC Metrics;
  GetTextMetrics(DC, &Metrics);
  SelectObject(DC, Previous);
  ReleaseDC(nullptr, DC);
  return IntMax(1, Metrics.tmHeight + Metrics.tmExternalLeading);
}

// The first and last surface rows that show the highlight colour; (-1, -1)
// when none does.
std::pair<int, int> HighlightRows(const QImage& Surface) {
  const TColor Highlight = ColorToRGB(clActiveCaption);
  int First = -1, Last = -1;
  for (int Y = 0; Y < Surface.height(); ++Y)
    for (int X = 0; X < Surface.width(); ++X)
      if (PixelColor(Surface, X, Y) == Highlight) {
        if (First < 0) First = Y;
        Last = Y;
        break;
      }
  return {First, Last};
}

// Holds a background search's worker before its first line until it is stopped.
struct THeldSearch {
  THeldSearch() {
    testhooks::SearchWorkerStarts = [](const TSearchControl& Control) {
      while (!Control.Stopped()) QThread::msleep(1);
    };
  }
  ~THeldSearch() { testhooks::SearchWorkerStarts = nullptr; }
};
}  // namespace

class TestDemoSearch : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void findNextRuns_data();
  void findNextRuns();
  void typedTextInDocumentEncoding_data();
  void typedTextInDocumentEncoding();
  void escapeStopsTheBackgroundSearch_data();
  void escapeStopsTheBackgroundSearch();

 private:
  TChromapane* View() const { return FForm->am1; }
  void FindNext(bool Down, const QString& Text = QStringLiteral("TEXT"));
  void CheckHit(int Line);
  // Writes Lines as a document and opens it.
  void OpenLines(const QStringList& Lines);
  // The status bar's progress bar of a background search, or null.
  QProgressBar* SearchProgress() const { return FForm->findChild<QProgressBar*>(); }

  QTemporaryDir FFolder;
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  std::unique_ptr<TForm1> FForm;
  bool FInBackground = false;  // the last FindNext searched in the background
};

void TestDemoSearch::init() {
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  FForm = std::make_unique<TForm1>();
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  QApplication::processEvents();
}

void TestDemoSearch::cleanup() {
  FForm.reset();
  FBoxes.reset();
}

void TestDemoSearch::FindNext(bool Down, const QString& Text) {
  TFindDialog* Find = FForm->FindDialog1;
  Find->TextBox()->setText(Text);
  (Down ? Find->DownButton() : Find->UpButton())->setChecked(true);
  Find->FindNextButton()->click();
  FInBackground = View()->Searching();
  if (FInBackground) QVERIFY(SearchProgress() && SearchProgress()->isVisible());
  QTRY_VERIFY(!View()->Searching());
  QApplication::processEvents();
}

void TestDemoSearch::OpenLines(const QStringList& Lines) {
  const QString Path = FFolder.filePath(QStringLiteral("doc.txt"));
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly));
  File.write(Lines.join(QStringLiteral("\r\n")).toLatin1());
  File.close();
  FForm->OpenDocument(Path);
  QCOMPARE(View()->Lines()->Count(), Lines.size());
}

// The view stands on Line, or as near as the end of the document lets it, and
// the highlight lies on Line's row.
void TestDemoSearch::CheckHit(int Line) {
  const int Top = View()->GetTopLine();
  const int Height = LineHeight(View());
  const int Rows = View()->ClientHeight() / Height;
  QVERIFY(Top <= Line);
  QVERIFY(Top == Line || Line - Top < Rows);
  const auto [First, Last] = HighlightRows(View()->Surface());
  QVERIFY(First >= 0);
  QVERIFY(First >= (Line - Top) * Height);
  QVERIFY(Last < (Line - Top + 1) * Height);
}

void TestDemoSearch::findNextRuns_data() {
  QTest::addColumn<QList<int>>("hits");   // lines holding the text
  QTest::addColumn<int>("firstVisible");  // the view's top line at Search
  // Steps: "v130" / "^130" find-next down / up finds line 130; "v-" / "^-" finds
  // nothing; "s250" scrolls the view to line 250; "S" chooses Search again.
  QTest::addColumn<QStringList>("steps");
  // The document counts as large: it is searched in the background.
  QTest::addColumn<bool>("background");

  for (const bool Background : {false, true}) {
    const char* const How = Background ? ", in the background" : "";
    QTest::addRow("down, down, nothing more, then up%s", How)
        << QList<int>{130, 200} << 120 << QStringList{"v130", "v200", "v-", "^130"} << Background;
    QTest::addRow("goes on from the hit, not from the view%s", How)
        << QList<int>{130, 200} << 120
        << QStringList{"v130", "s0", "v200", "s250", "v-", "s250", "^130", "^-"} << Background;
    QTest::addRow("Search again starts from the first visible line%s", How)
        << QList<int>{130, 200} << 120 << QStringList{"v130", "v200", "s0", "S", "v130"}
        << Background;
    QTest::addRow("up passes over the first visible line%s", How)
        << QList<int>{119, 120} << 120 << QStringList{"^119", "^-"} << Background;
    QTest::addRow("hits below the last top line%s", How)
        << QList<int>{250, 255, 259} << 0 << QStringList{"v250", "v255", "v259", "v259", "^255"}
        << Background;
    QTest::addRow("up to line 0 and again%s", How)
        << QList<int>{0} << 5 << QStringList{"^0", "^0", "v-"} << Background;
  }
}

void TestDemoSearch::findNextRuns() {
  QFETCH(QList<int>, hits);
  QFETCH(int, firstVisible);
  QFETCH(QStringList, steps);
  QFETCH(bool, background);

  // Every hit line holds the text twice; each is found once.
  QStringList Lines;
  for (int Index = 0; Index < kDocumentLines; ++Index)
    Lines << (hits.contains(Index) ? QStringLiteral("the text and Text again %1").arg(Index)
                                   : QStringLiteral("line %1").arg(Index));
  OpenLines(Lines);
  if (background) FForm->BackgroundSearchLines = kDocumentLines;

  View()->verticalScrollBar()->setSliderPosition(firstVisible);
  QCOMPARE(View()->GetTopLine(), firstVisible);
  FForm->Search1->Click();

  std::size_t Misses = 0;
  for (const QString& Step : steps) {
    const QByteArray Name = Step.toLatin1();
    const int Number = Step.mid(1).toInt();
    if (Step == "S") {
      FForm->Search1->Click();
    } else if (Step.startsWith('s')) {
      View()->verticalScrollBar()->setSliderPosition(Number);
    } else if (Step.endsWith('-')) {
      const int Top = View()->GetTopLine();
      FindNext(Step.startsWith('v'));
      QVERIFY2(FInBackground == background, Name);
      QVERIFY2(FBoxes->Boxes.size() == ++Misses, Name);
      const TMessageBoxRecorder::Box& Box = FBoxes->Boxes.back();
      QCOMPARE(Box.Text, std::string("Can`t find word \"TEXT\""));
      QCOMPARE(Box.Caption, Application()->Title());
      QCOMPARE(Box.Type, unsigned(MB_OK));
      QVERIFY2(View()->GetTopLine() == Top, Name);
    } else {
      FindNext(Step.startsWith('v'));
      QVERIFY2(FInBackground == background, Name);
      QVERIFY2(FBoxes->Boxes.size() == Misses, Name);
      CheckHit(Number);
      if (QTest::currentTestFailed()) QFAIL(Name);
    }
  }
}

void TestDemoSearch::typedTextInDocumentEncoding_data() {
  QTest::addColumn<bool>("utf8");  // the document is UTF-8, else code page 1251
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("hit");  // -1: nothing found

  // Lines 40 and 50 hold question marks, line 130 the words.
  QTest::newRow("CJK in an 8-bit document matches no question mark") << false << "中" << -1;
  QTest::newRow("CJK with Latin in an 8-bit document") << false << "a中" << -1;
  QTest::newRow("Cyrillic in an 8-bit document") << false << "ПРИВЕТ" << 130;
  QTest::newRow("Cyrillic in a UTF-8 document") << true << "привет" << 130;
  QTest::newRow("CJK in a UTF-8 document") << true << "中文" << 130;
  QTest::newRow("Cyrillic missing from a UTF-8 document") << true << "пока" << -1;
}

void TestDemoSearch::typedTextInDocumentEncoding() {
  QFETCH(bool, utf8);
  QFETCH(QString, typed);
  QFETCH(int, hit);

  QStringList Lines;
  for (int Index = 0; Index < kDocumentLines; ++Index)
    Lines << QStringLiteral("line %1").arg(Index);
  Lines[40] = QStringLiteral("what? a?");
  Lines[50] = QStringLiteral("?? ???");
  // Code page 1251 holds no CJK: the 8-bit document has question marks there.
  Lines[130] = QStringLiteral("привет and 中文");
  const QString Text = Lines.join(QStringLiteral("\r\n"));
  const QByteArray Bytes = utf8 ? Text.toUtf8() : QByteArray::fromStdString(EncodeCp1251(Text));
  const QString Path = FFolder.filePath(QStringLiteral("words.txt"));
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly));
  File.write(Bytes);
  File.close();
  View()->SetEncoding(utf8 ? teUtf8 : teCp1251);
  FForm->OpenDocument(Path);
  QCOMPARE(View()->Lines()->Count(), kDocumentLines);
  QCOMPARE(View()->Utf8Document(), utf8);

  FForm->Search1->Click();
  FindNext(true, typed);
  if (hit >= 0) {
    QCOMPARE(FBoxes->Boxes.size(), std::size_t(0));
    CheckHit(hit);
    return;
  }
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  // The box's text is code page 1251: the typed Cyrillic shows as itself.
  QCOMPARE(FBoxes->Boxes[0].Text, "Can`t find word \"" + EncodeCp1251(typed) + "\"");
  QCOMPARE(View()->GetTopLine(), 0);
  QCOMPARE(HighlightRows(View()->Surface()).first, -1);
}

void TestDemoSearch::escapeStopsTheBackgroundSearch_data() {
  QTest::addColumn<bool>("inDialog");  // Escape goes to the find dialog, else to the window
  QTest::newRow("Escape in the window") << false;
  QTest::newRow("Escape in the find dialog") << true;
}

void TestDemoSearch::escapeStopsTheBackgroundSearch() {
  QFETCH(bool, inDialog);

  QStringList Lines;
  for (int Index = 0; Index < kDocumentLines; ++Index)
    Lines << QStringLiteral("line %1").arg(Index);
  Lines[200] = QStringLiteral("the text");
  OpenLines(Lines);
  FForm->BackgroundSearchLines = 1;
  FForm->Search1->Click();
  TFindDialog* Find = FForm->FindDialog1;
  Find->TextBox()->setText(QStringLiteral("TEXT"));
  {
    THeldSearch Held;
    Find->FindNextButton()->click();
    QVERIFY(View()->Searching());
    QVERIFY(SearchProgress() && SearchProgress()->isVisible());
    QWidget* Target = inDialog ? static_cast<QWidget*>(Find->TextBox()) : View();
    QTest::keyClick(Target, Qt::Key_Escape);
    QVERIFY(!View()->Searching());
  }
  QTest::qWait(50);  // a late end of the stopped search would come by now
  QVERIFY(FBoxes->Boxes.empty());
  QVERIFY(!SearchProgress()->isVisible());
  QCOMPARE(View()->GetTopLine(), 0);
  // The key went to the search, not to the dialog, which stays open.
  QVERIFY(Find->Window()->isVisible());
  // Escape with no search under way closes the dialog as before.
  if (inDialog) {
    QTest::keyClick(Find->TextBox(), Qt::Key_Escape);
    QVERIFY(!Find->Window()->isVisible());
  }
}

QTEST_MAIN(TestDemoSearch)
#include "test_demo_search.moc"
