// SPDX-License-Identifier: MIT
// The everyday viewer's hidden lines and the filtered view beyond one query:
// the queries made of parts, hiding switched off and on in one keystroke with
// the count in the status bar, go to line among hidden lines, and the
// filtered view's context, stop on Escape, chain and breadcrumb.
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Unit1.h"
#include "testsupport.h"
#include "viewerfilters.h"

using namespace chromapane;

namespace {
// Upper bound in milliseconds for each wait. A wait ends as soon as its condition holds, so only a
// failing test takes this long.
constexpr int kWaitMs = 20000;
constexpr int kDocumentLines = 500;

// "error N" on every tenth line (from 3), "debug N" on every seventh, "info N" elsewhere.
QByteArray Log() {
  QByteArray Text;
  for (int Line = 0; Line < kDocumentLines; ++Line) {
    const char* Kind = Line % 10 == 3 ? "error " : Line % 7 == 0 ? "debug " : "info ";
    Text += Kind + QByteArray::number(Line) + "\n";
  }
  return Text;
}

// Waits until View's filter has looked through the document.
bool WaitForFilter(TChromapane* View) {
  // qWaitFor handles events while it polls, which lets the look-up go on. It returns true at once
  // when no look-up is running, so call it after the filter has been set. A stopped filter also
  // counts as finished here.
  return QTest::qWaitFor([View] { return !View->Filtering(); }, kWaitMs);
}
}  // namespace

// QtTest runs the private slots in the order declared, feeding each function from the slot of the
// same name ending in _data. init and cleanup run around every function and every data row, so
// each starts with a new window and no test may depend on another's state. Only the temporary
// folder is shared.
class TViewerFiltersTest : public QObject {
  Q_OBJECT

 private slots:
  void hiddenLinesQuery_data();
  void hiddenLinesQuery();
  void chainedQuery_data();
  void chainedQuery();
  void crumbsLinkEveryStepButTheLast();
  void init();
  void cleanup();
  void hideLinesAndToggleThemInOneKeystroke();
  void malformedHidingChangesNothing();
  void escapeStopsHidingLines();
  void goToLineAmongHiddenLines();
  void followWhileLinesAreHidden();
  void filteredViewListsContext();
  void escapeStopsTheFilteredView();
  void filterAgainNarrowsAndTheBreadcrumbGoesBack();

 private:
  QTemporaryDir FFolder;
  // Declared before the window so that it is destroyed after it, the order cleanup follows too.
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  std::unique_ptr<TForm1> FForm;
  // Reads the pane from the current window, so it may be used only between init and cleanup.
  TChromapane* View() const { return FForm->am1; }
  void OpenLog();
  void OpenFilteredView();
};

// Each row gives the two parts as typed, the query they should compose to, and whether composing
// should fail. A failing row expects an empty query along with its error.
void TViewerFiltersTest::hiddenLinesQuery_data() {
  QTest::addColumn<QString>("Include");
  QTest::addColumn<QString>("Exclude");
  QTest::addColumn<QString>("Query");
  QTest::addColumn<bool>("Fails");
  QTest::newRow("both") << "error or warn"
                        << "debug"
                        << "(error or warn) and not (debug)" << false;
  // A part standing alone is trimmed but gets no parentheses, so the spaces around "error" go.
  QTest::newRow("include only: as typed") << " error "
                                          << ""
                                          << "error" << false;
  QTest::newRow("exclude only") << ""
                                << "debug"
                                << "not (debug)" << false;
  // A part of nothing but spaces counts as empty, and an empty query hides no line.
  QTest::newRow("neither: every line") << ""
                                       << "  "
                                       << "" << false;
  // Parentheses around a malformed part would make it read as something else.
  QTest::newRow("malformed include") << "a) or (b"
                                     << ""
                                     << "" << true;
  QTest::newRow("malformed exclude") << "error"
                                     << "/unclosed"
                                     << "" << true;
}

void TViewerFiltersTest::hiddenLinesQuery() {
  QFETCH(QString, Include);
  QFETCH(QString, Exclude);
  QFETCH(QString, Query);
  QFETCH(bool, Fails);
  const TComposedQuery Composed = HiddenLinesQuery(Include, Exclude);
  QCOMPARE(Composed.Query, Query);
  QCOMPARE(!Composed.Error.isEmpty(), Fails);
  // The composed text must itself be a query that parses. The empty one is left out because it
  // stands for no filter.
  if (!Fails && !Query.isEmpty()) QVERIFY(QueryError(Query).isEmpty());
}

// The Error column holds only the start of the expected message, so the rest of the wording can
// change without breaking the test.
void TViewerFiltersTest::chainedQuery_data() {
  QTest::addColumn<QStringList>("Steps");
  QTest::addColumn<QString>("Query");
  QTest::addColumn<QString>("Error");
  QTest::newRow("one step as typed") << QStringList{"a or b"} << "a or b"
                                     << "";
  QTest::newRow("each step narrows")
      << QStringList{"a or b", "c", "not d"} << "(a or b) and (c) and (not d)"
      << "";
  // Steps are numbered from 1 in the message, so the second of these two is "Step 2".
  QTest::newRow("a malformed step is named") << QStringList{"a", "(b"} << ""
                                             << "Step 2: ";
  QTest::newRow("none") << QStringList{} << ""
                        << "";
}

void TViewerFiltersTest::chainedQuery() {
  QFETCH(QStringList, Steps);
  QFETCH(QString, Query);
  QFETCH(QString, Error);
  const TComposedQuery Composed = ChainedQuery(Steps);
  QCOMPARE(Composed.Query, Query);
  // Both must be empty or both filled. The text itself is compared on the next line, by its
  // beginning only.
  QCOMPARE(Composed.Error.isEmpty(), Error.isEmpty());
  if (!Error.isEmpty()) QVERIFY(Composed.Error.startsWith(Error));
}

// Links carry the step's index from 0, which the breadcrumb test later sends back as "0". Step
// text is escaped, so "<db>" can't be taken for a tag, and the last step is bold without a link
// because it is the one in view.
void TViewerFiltersTest::crumbsLinkEveryStepButTheLast() {
  const QString Html = FilterCrumbsHtml({"error", "<db>", "x"});
  QVERIFY(Html.contains(QStringLiteral("<a href=\"0\">error</a>")));
  QVERIFY(Html.contains(QStringLiteral("<a href=\"1\">&lt;db&gt;</a>")));
  QVERIFY(Html.contains(QStringLiteral("<b>x</b>")));
  QVERIFY(!Html.contains(QStringLiteral("href=\"2\"")));
}

// The settings are cleared before the window is made, so that it can't start with what an earlier
// test stored.
void TViewerFiltersTest::init() {
  QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kEverydaySettingsApplication))
      .clear();
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  FForm = std::make_unique<TForm1>(nullptr, TViewerFlavour::Everyday);
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TViewerFiltersTest::cleanup() {
  FForm.reset();
  FBoxes.reset();
}

void TViewerFiltersTest::OpenLog() {
  const QString Path = FFolder.filePath(QStringLiteral("hidden.log"));
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly));
  File.write(Log());
  // Closing writes out what QFile still buffers, so the window opens the whole file.
  File.close();
  FForm->OpenDocument(Path);
  // The newline at the end of the text does not add a 501st line.
  QCOMPARE(View()->DocumentLineCount(), kDocumentLines);
}

// Opens the view through its menu action and checks that its parts exist before a test uses them.
void TViewerFiltersTest::OpenFilteredView() {
  FForm->FilteredView1->Action()->trigger();
  QVERIFY(FForm->FilterView() && FForm->FilterContextBox() && FForm->FilterCrumbs());
}

// Hide Lines keeps the errors in the main view; Ctrl+Shift+H shows every line
// and hides them again without asking; the status bar counts what shows.
void TViewerFiltersTest::hideLinesAndToggleThemInOneKeystroke() {
  OpenLog();
  FForm->SetStatusBarShown(true);
  QCOMPARE(FForm->LinesStatus->text(), QStringLiteral("500 lines"));
  QString Error;
  QVERIFY(
      FForm->SetHiddenLines(QStringLiteral("error or debug"), QStringLiteral("/^debug 7/"), Error));
  QVERIFY(FForm->LinesHidden());
  QVERIFY(FForm->HiddenLines1->Checked());
  QVERIFY(WaitForFilter(View()));
  // The expected count is worked out from the text itself, without the query code: 50 errors and
  // 65 debug lines, less "debug 7", "debug 70" and "debug 77", make 112. The empty piece after the
  // last newline matches neither word.
  int Shown = 0;
  for (const QByteArray& Line : Log().split('\n'))
    Shown += (Line.startsWith("error") || Line.startsWith("debug")) && !Line.startsWith("debug 7");
  QCOMPARE(View()->Lines()->Count(), Shown);
  for (int Row = 0; Row < Shown; ++Row) {
    const std::string_view Text = View()->Lines()->Strings(Row);
    QVERIFY(!Text.starts_with("info") && !Text.starts_with("debug 7"));
  }
  QCOMPARE(View()->DocumentLineOfListRow(0), 0);  // "debug 0"
  QCOMPARE(FForm->LinesStatus->text(), QStringLiteral("%1 of 500 lines shown").arg(Shown));

  // Showing every line needs no look-up, so the count is checked at once. Hiding again starts a
  // new one and has to be waited for.
  QTest::keyClick(FForm.get(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!FForm->LinesHidden());
  QCOMPARE(View()->Lines()->Count(), kDocumentLines);
  QCOMPARE(FForm->LinesStatus->text(), QStringLiteral("500 lines"));

  QTest::keyClick(FForm.get(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(FForm->LinesHidden());
  QVERIFY(WaitForFilter(View()));
  QCOMPARE(View()->Lines()->Count(), Shown);
  QCOMPARE(FForm->LinesStatus->text(), QStringLiteral("%1 of 500 lines shown").arg(Shown));
  QVERIFY(FBoxes->Boxes.empty());
}

void TViewerFiltersTest::malformedHidingChangesNothing() {
  OpenLog();
  QString Error;
  QVERIFY(!FForm->SetHiddenLines(QStringLiteral("(error"), QString(), Error));
  QVERIFY(Error.startsWith(QStringLiteral("Lines to show: ")));
  QVERIFY(!FForm->LinesHidden());
  QVERIFY(View()->LineFilter().isEmpty());
  QCOMPARE(View()->Lines()->Count(), kDocumentLines);
  // Hiding that was on stays as it was.
  QVERIFY(FForm->SetHiddenLines(QStringLiteral("error"), QString(), Error));
  // "not" with nothing after it is malformed. This time it is the second part, so the message
  // names the lines to hide.
  QVERIFY(!FForm->SetHiddenLines(QString(), QStringLiteral("not"), Error));
  QVERIFY(Error.startsWith(QStringLiteral("Lines to hide: ")));
  QCOMPARE(View()->LineFilter(), QStringLiteral("error"));
  QVERIFY(WaitForFilter(View()));
  QCOMPARE(View()->Lines()->Count(), 50);
}

void TViewerFiltersTest::escapeStopsHidingLines() {
  OpenLog();
  FForm->SetStatusBarShown(true);
  QString Error;
  // No event is handled before Escape: the look-up is still going on.
  QVERIFY(FForm->SetHiddenLines(QStringLiteral("error"), QString(), Error));
  QVERIFY(View()->Filtering());
  QTest::keyClick(View(), Qt::Key_Escape);
  QVERIFY(!View()->Filtering());
  QVERIFY(View()->FilterStopped());
  // How many lines were found before the stop is not fixed, so only the end of the text is
  // compared.
  QVERIFY(FForm->LinesStatus->text().endsWith(QStringLiteral(" lines shown, stopped")));
  // The toggle looks again from the start.
  FForm->SetLinesHidden(false);
  FForm->SetLinesHidden(true);
  QVERIFY(WaitForFilter(View()));
  QCOMPARE(FForm->LinesStatus->text(), QStringLiteral("50 of 500 lines shown"));
}

// Go to Line names document lines; a hidden one lands on the nearest shown.
void TViewerFiltersTest::goToLineAmongHiddenLines() {
  OpenLog();
  QString Error;
  QVERIFY(FForm->SetHiddenLines(QStringLiteral("error"), QString(), Error));
  QVERIFY(WaitForFilter(View()));
  FForm->GoToLine(34);  // document line 33: "error 33"
  QCOMPARE(View()->TopDocumentLine(), 33);
  QCOMPARE(View()->GetTopLine(), 3);
  FForm->GoToLine(16);  // line 15 is hidden; 13 is nearer than 23
  QCOMPARE(View()->TopDocumentLine(), 13);
  // Turned off, the line at the top stays at the top.
  FForm->SetLinesHidden(false);
  QCOMPARE(View()->TopDocumentLine(), 13);
  // With nothing hidden, list rows and document lines are the same numbers again.
  QCOMPARE(View()->GetTopLine(), 13);
}

// A followed file grows while lines are hidden: the lines join the document,
// and those to show join the view.
void TViewerFiltersTest::followWhileLinesAreHidden() {
  OpenLog();
  QString Error;
  QVERIFY(FForm->SetHiddenLines(QStringLiteral("error"), QString(), Error));
  QVERIFY(WaitForFilter(View()));
  FForm->Follow1->Click();
  QVERIFY(FForm->Following());
  {
    // The inner block closes the file at its end, which writes the appended lines out before the
    // waiting starts.
    QFile File(FFolder.filePath(QStringLiteral("hidden.log")));
    QVERIFY(File.open(QIODevice::Append));
    File.write("info appended\nerror appended\n");
  }
  // The document grows by both lines, but the list only by the error, from 50 to 51. The two are
  // waited for separately, since the filter may finish after the lines are read.
  QTRY_COMPARE_WITH_TIMEOUT(View()->DocumentLineCount(), kDocumentLines + 2, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(View()->Lines()->Count(), 51, kWaitMs);
  QCOMPARE(View()->Lines()->Strings(50), "error appended");
  QCOMPARE(View()->DocumentLineOfListRow(50), kDocumentLines + 1);
  QVERIFY(FBoxes->Boxes.empty());
}

void TViewerFiltersTest::filteredViewListsContext() {
  OpenLog();
  OpenFilteredView();
  FForm->FilterContextBox()->setValue(1);
  FForm->FilterEdit()->setText(QStringLiteral("/^error (3|13|33)$/"));
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Return);
  TChromapane* Filtered = FForm->FilterView();
  QVERIFY(WaitForFilter(Filtered));
  // One line of context on each side makes three groups of three. The groups don't touch, so a
  // separator row, which reports document line -1, stands between them: 11 rows in all.
  const std::vector<int> Expected{2, 3, 4, -1, 12, 13, 14, -1, 32, 33, 34};
  QCOMPARE(Filtered->Lines()->Count(), int(Expected.size()));
  for (int Row = 0; Row < int(Expected.size()); ++Row)
    QCOMPARE(Filtered->DocumentLineOfListRow(Row), Expected[std::size_t(Row)]);
  // Choosing a separator moves nothing; choosing a context line shows it.
  View()->ScrollToDocumentLine(100);
  Filtered->SetSelection(TSelection{{3, 0}, {3, 0}});
  QCOMPARE(View()->TopDocumentLine(), 100);
  Filtered->SetSelection(TSelection{{4, 0}, {4, 0}});
  QCOMPARE(View()->TopDocumentLine(), 12);
}

void TViewerFiltersTest::escapeStopsTheFilteredView() {
  OpenLog();
  OpenFilteredView();
  TChromapane* Filtered = FForm->FilterView();
  // Counts the stops, so the test can tell an Escape that ended a look-up from one that had
  // nothing to end.
  QSignalSpy Cancelled(Filtered, &TChromapane::FilterCancelled);
  // No event is handled between the two keys: the look-up is still going on.
  FForm->FilterEdit()->setText(QStringLiteral("error"));
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Return);
  QVERIFY(Filtered->Filtering());
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Escape);
  QVERIFY(!Filtered->Filtering());
  QVERIFY(Filtered->FilterStopped());
  QCOMPARE(Cancelled.count(), 1);
  QVERIFY(FForm->findChild<QDockWidget*>(QStringLiteral("FilterDock"))
              ->windowTitle()
              .endsWith(QStringLiteral("stopped")));
  // In the list too; and with nothing to stop, Escape stops nothing.
  FForm->FilterEdit()->setText(QStringLiteral("debug"));
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Return);
  QTest::keyClick(Filtered, Qt::Key_Escape);
  QCOMPARE(Cancelled.count(), 2);
  QTest::keyClick(Filtered, Qt::Key_Escape);
  QCOMPARE(Cancelled.count(), 2);
}

void TViewerFiltersTest::filterAgainNarrowsAndTheBreadcrumbGoesBack() {
  OpenLog();
  OpenFilteredView();
  TChromapane* Filtered = FForm->FilterView();
  FForm->FilterEdit()->setText(QStringLiteral("error"));
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Return);
  QVERIFY(WaitForFilter(Filtered));
  QCOMPARE(Filtered->Lines()->Count(), 50);
  QVERIFY(!FForm->FilterCrumbs()->isVisible());

  FForm->FilterEdit()->setText(QStringLiteral("/ 1[0-9]*$/"));
  // Ctrl+Return adds the text as a further step, where plain Return began the chain with a single
  // one.
  QTest::keyClick(FForm->FilterEdit(), Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(FForm->FilterChain(), (QStringList{"error", "/ 1[0-9]*$/"}));
  QVERIFY(WaitForFilter(Filtered));
  QCOMPARE(Filtered->Lines()->Count(), 11);  // errors 13 and 103 .. 193
  FForm->FilterEdit()->setText(QStringLiteral("/ (13|113)$/"));
  // Called directly, this adds a third step just as Ctrl+Return added the second. Only errors 13
  // and 113 pass all three.
  FForm->FilterAgain();
  QVERIFY(WaitForFilter(Filtered));
  QCOMPARE(Filtered->Lines()->Count(), 2);
  QVERIFY(FForm->FilterCrumbs()->isVisible());
  QVERIFY(FForm->FilterCrumbs()->text().contains(QStringLiteral("<a href=\"1\">")));

  // A malformed step is not added.
  FForm->FilterEdit()->setText(QStringLiteral("(oops"));
  FForm->FilterAgain();
  QCOMPARE(FForm->FilterChain().size(), 3);

  // Back to the first step through its crumb.
  emit FForm->FilterCrumbs()->linkActivated(QStringLiteral("0"));
  // Going back to crumb 0 drops the steps after it and puts that step's text back in the edit.
  // With one step left the breadcrumb hides.
  QCOMPARE(FForm->FilterChain(), QStringList{"error"});
  QCOMPARE(FForm->FilterEdit()->text(), QStringLiteral("error"));
  QVERIFY(WaitForFilter(Filtered));
  QCOMPARE(Filtered->Lines()->Count(), 50);
  QVERIFY(!FForm->FilterCrumbs()->isVisible());
}

// Supplies main with a QApplication, which the windows need. The .moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TViewerFiltersTest)
#include "test_viewerfilters.moc"
