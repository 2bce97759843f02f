// SPDX-License-Identifier: MIT
// The viewer's background load: the first screen before the index is done,
// progress in the status bar, a cancel that keeps what is indexed.
#include <QMainWindow>
#include <QProgressBar>
#include <QtTest>

#include "asyncload.h"
#include "mappedtext.h"
#include "testsupport.h"

namespace {
// Past the background threshold and several index chunks long.
constexpr int kLines = 600'000;

QByteArray NumberedLines(int Count) {
  QByteArray Text;
  for (int Index = 0; Index < Count; ++Index)
    Text += "line " + QByteArray::number(Index) + ' ' + QByteArray(80, 'x') + '\n';
  return Text;
}

// A main window with the view in its client area and a background loader.
struct TWindow {
  TWindow() {
    Window.setCentralWidget(View);
    Window.resize(400, 300);
    Window.show();
  }
  QMainWindow Window;
  TChromapaneProbe* View = new TChromapaneProbe(&Window);
  chromapane::TAsyncLoad Load{View, &Window};
};
}  // namespace

class TestAsyncLoad : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void indexesInTheBackground();
  void cancelKeepsWhatIsIndexed();
  void windowMayCloseWhileLoading();
  void smallFilesLoadAtOnce();
  void topLineComesOnceIndexed_data();
  void topLineComesOnceIndexed();

 private:
  std::string WriteSmall(int Lines);

  QTemporaryDir FDir;
  std::string FBig;
};

void TestAsyncLoad::initTestCase() {
  const QByteArray Text = NumberedLines(kLines);
  QVERIFY(Text.size() > chromapane::TAsyncLoad::kBackgroundFrom);
  QFile File(FDir.filePath("big.txt"));
  QVERIFY(File.open(QIODevice::WriteOnly));
  File.write(Text);
  FBig = QFile::encodeName(File.fileName()).toStdString();
}

void TestAsyncLoad::indexesInTheBackground() {
  TWindow Shown;
  Shown.Load.Open(FBig);
  QVERIFY(Shown.Load.Running());
  QVERIFY(Shown.Load.Progress() && Shown.Load.Progress()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!Shown.Load.Running(), 30000);
  QCOMPARE(Shown.View->Lines()->Count(), kLines);
  QCOMPARE(Shown.View->Lines()->Strings(kLines - 1).substr(0, 12),
           std::string_view("line 599999 "));
  QVERIFY(!Shown.Load.Progress()->isVisible());
  // The scroll range covers the whole document.
  QCOMPARE(Shown.View->FMaxTopLine, kLines - Shown.View->FPageLines);
}

void TestAsyncLoad::cancelKeepsWhatIsIndexed() {
  TWindow Shown;
  Shown.Load.Open(FBig);
  Shown.Load.Cancel();
  QVERIFY(!Shown.Load.Running());
  const TStringList& Lines = *Shown.View->Lines();
  QVERIFY(Lines.Count() <= kLines);
  // Every line kept is whole but perhaps the last, cut where the indexing stopped.
  for (int Index = 0; Index + 1 < Lines.Count(); ++Index)
    QCOMPARE(Lines.Strings(Index).size(),
             std::size_t(5 + QByteArray::number(Index).size() + 1 + 80));
}

// The window deletes its children in the order they were made: the view
// before the loader, whose document is still being indexed.
void TestAsyncLoad::windowMayCloseWhileLoading() {
  auto* Window = new QMainWindow;
  auto* View = new TChromapaneProbe(Window);
  Window->setCentralWidget(View);
  Window->show();
  auto* Load = new chromapane::TAsyncLoad(View, Window);
  Load->Open(FBig);
  QVERIFY(Load->Running());
  delete Window;
}

std::string TestAsyncLoad::WriteSmall(int Lines) {
  QFile File(FDir.filePath("small.txt"));
  if (!File.open(QIODevice::WriteOnly)) return {};
  File.write(NumberedLines(Lines));
  return QFile::encodeName(File.fileName()).toStdString();
}

void TestAsyncLoad::smallFilesLoadAtOnce() {
  TWindow Shown;
  QFile File(FDir.filePath("small.txt"));
  QVERIFY(File.open(QIODevice::WriteOnly));
  File.write(NumberedLines(10));
  File.close();
  Shown.Load.Open(QFile::encodeName(File.fileName()).toStdString());
  QVERIFY(!Shown.Load.Running());
  QCOMPARE(Shown.View->Lines()->Count(), 10);
}

// A reload asks for the line it was at: it comes to the top as soon as the
// index has passed it, at once for a file read at once.
void TestAsyncLoad::topLineComesOnceIndexed_data() {
  QTest::addColumn<bool>("Big");
  QTest::addColumn<int>("TopLine");
  QTest::addColumn<int>("Expected");  // -1: the view shows the end
  QTest::newRow("small file, at once") << false << 5 << 5;
  QTest::newRow("small file, line past the end") << false << 1000 << -1;
  QTest::newRow("large file, line far down") << true << 500'000 << 500'000;
  QTest::newRow("large file, first line") << true << 0 << 0;
}

void TestAsyncLoad::topLineComesOnceIndexed() {
  QFETCH(bool, Big);
  QFETCH(int, TopLine);
  QFETCH(int, Expected);
  TWindow Shown;
  Shown.Load.Open(Big ? FBig : WriteSmall(200), TopLine);
  QTRY_VERIFY_WITH_TIMEOUT(!Shown.Load.Running(), 30000);
  if (Expected < 0)
    QVERIFY(Shown.View->AtEnd());
  else
    QCOMPARE(Shown.View->TopDocumentLine(), Expected);
}

QTEST_MAIN(TestAsyncLoad)
#include "test_asyncload.moc"
