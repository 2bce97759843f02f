// SPDX-License-Identifier: MIT
// The viewer's main window: its stored layout and start-up state, its menu
// commands and dialogs, the View menu and its saved choices, hyperlinks, the
// command line, the layout reader behind it, and the background picture.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtEndian>
#include <QtTest>
#include <functional>
#include <memory>

#include "Unit1.h"
#include "folderlisting.h"
#include "formreader.h"
#include "openfilesupport.h"
#include "testsupport.h"

using namespace chromapane;

// A small form for the layout reader's tests: one component field and one handler.
class TSampleForm : public TForm {
  Q_OBJECT
  Q_PROPERTY(TMenuItem* Item1 MEMBER Item1)

 public:
  // The layout reader fills this field from the component of the same name. A layout that leaves
  // it empty is refused with "no component for field Item1", so each accepted sample must contain
  // an Item1.
  TMenuItem* Item1 = nullptr;
  // Gets one entry per handler call, so a test can check both how often the handler ran and which
  // object was passed as Sender.
  QList<TObject*> Senders;

 public slots:
  // Reached by name from the layout text, "OnClick = Item1Click". Renaming the slot means changing
  // the sample layout as well.
  void Item1Click(TObject* Sender) { Senders << Sender; }
};

// Stands in for the desktop's URL handlers: records what Ctrl+click opens.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Keeps the URLs in the order they were opened; an empty list shows that a click opened nothing.
  QList<QUrl> Opened;

 public slots:
  // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot that
  // takes a single QUrl.
  void Open(const QUrl& Url) { Opened << Url; }
};

namespace {
// Expected of the form, of the view and of the view's FDrawBkColor alike.
constexpr TColor kDarkBlue = 8404992;

// Writes lines (joined by CR LF) into Folder/Name and returns the path.
QString WriteDocument(const QTemporaryDir& Folder, const QString& Name, const QStringList& Lines) {
  // The lines are joined without a final CR LF: 7 strings give 6 separators and are read back as 7
  // lines. Text goes out as Latin-1, so characters beyond that set would be lost; documents in
  // Cyrillic go through WriteBytes instead.
  const QString Path = Folder.filePath(Name);
  QFile File(Path);
  // A failed open gives an empty path and reports nothing here; the caller's own checks on the
  // loaded document have to notice it.
  if (!File.open(QIODevice::WriteOnly)) return {};
  // The bytes are sure to be in the file once File is destroyed on return, which happens before
  // the caller can open the path.
  File.write(Lines.join(QStringLiteral("\r\n")).toLatin1());
  return Path;
}

QStringList NumberedLines(int Count) {
  QStringList Lines;
  for (int Index = 0; Index < Count; ++Index) Lines << QStringLiteral("line %1").arg(Index);
  return Lines;
}

// Writes Text as it is into Folder/Name and returns the path.
QString WriteBytes(const QTemporaryDir& Folder, const QString& Name, const QByteArray& Text) {
  // Nothing is converted and no line ending is added, so the caller controls encoding, escape
  // bytes and the last newline. Name may contain a subfolder, but that folder must exist already.
  const QString Path = Folder.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return {};
  File.write(Text);
  return Path;
}

// A terminal line whose first four cells, "link", are a hyperlink to Target.
QByteArray LinkLine(const QByteArray& Target) {
  // The first sequence opens the link with Target, and the second, with an empty target, closes
  // it. Both end in ESC and a backslash. The text after it lies outside the link and gives tests
  // something on the same row that is not linked.
  return "\x1b]8;;" + Target + "\x1b\\link\x1b]8;;\x1b\\ plain text";
}

// The everyday viewer's saved choices.
QSettings ViewerSettings() {
  // Each call makes a fresh QSettings object, returned without a copy since the class cannot be
  // copied. Used as a temporary it is destroyed at the end of the statement, which also writes out
  // pending changes.
  return QSettings(QLatin1String(kSettingsOrganisation),
                   QLatin1String(kEverydaySettingsApplication));
}

// The tests of the viewer's additions run on the everyday window, where the
// additions live; the others pin the demonstration.
const QStringList kEverydayTests = {"everydayMenuTree",
                                    "viewMenuCheckItemsToggle",
                                    "viewMenuRadioItemsChooseOne",
                                    "encodingChoiceRereadsDocument",
                                    "viewChoicesAreRestoredInAnotherWindow",
                                    "badSavedChoicesAreIgnored",
                                    "terminalOptionLeavesSavedChoice",
                                    "encodingOptionLeavesSavedChoice",
                                    "everydayShowPagesKeepsTopLine",
                                    "everydayCtrlHomeAndEndGoToDocumentEnds",
                                    "everydayAboutShowsVersionAndLicence",
                                    "everydayOpenDialogListsAllAndKeepsFolder"};

// Moves the view's first line as a user dragging the vertical scroll box would.
void ScrollViewTo(TChromapane* View, int Line) {
  // setSliderPosition triggers the slider's move action, as dragging does, while setValue would
  // merely change the value. Code that listens for user scrolling therefore runs. Positions
  // outside the bar's range are clamped, so the document must be long enough for Line.
  View->verticalScrollBar()->setSliderPosition(Line);
}

// Goes to Folder as a user would: types it into the folder box and presses Enter.
void GoToFolder(TOpenFileWindow* Dialog, const QString& Folder) {
  // The checks in this helper end the helper alone, not its caller, because QVERIFY simply returns
  // after recording the failure.
  auto* FolderBox = Dialog->findChild<QLineEdit*>(QStringLiteral("folderEdit"));
  QVERIFY(FolderBox);
  FolderBox->setText(Folder);
  QTest::keyClick(FolderBox, Qt::Key_Return);
  // Enter in the folder box must change the folder and leave the dialog open; accepting the dialog
  // here would end it before a file is chosen.
  QVERIFY(Dialog->isVisible());
}

QPushButton* OpenButton(TOpenFileWindow* Dialog) {
  // Null when the dialog has no such child. Callers click the result at once, so the object name
  // must match the dialog's.
  return Dialog->findChild<QPushButton*>(QStringLiteral("openButton"));
}
}  // namespace

// QtTest runs the private slots as tests, with init before and cleanup after each test or data
// row; a slot ending in _data supplies the rows for its namesake. Each run therefore gets a new
// window and a new message box recorder, while the temporary folder is shared by the whole object.
// The flavour of the window depends on the test's name: those in kEverydayTests get the everyday
// viewer, the rest the demonstration. Helpers drive the window through its widgets and menu
// actions where the user's path matters.
class TDemoTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void windowStartsWithStoredLayout();
  void menuTreeAsStored_data();
  void menuTreeAsStored();
  void everydayMenuTree_data();
  void everydayMenuTree();
  void demoHasNoAdditions();
  void topLevelCommandRunsOnClick();
  void viewStartsAsFormCreateLeavesIt();
  void viewFillsClientAreaAndFollowsResize();
  void viewHasFocusAndKeysScrollAtOnce();
  void cancellingOpenDialogChangesNothing();
  void confirmingOpenDialogLoadsChosenFile();
  void everydayOpenDialogListsAllAndKeepsFolder();
  void openDialogMasksMatchAnyCase_data();
  void openDialogMasksMatchAnyCase();
  void openingFileWhoseNameIsNotUtf8LoadsIt();
  void droppedFileIsOpened();
  void aboutAndExit();
  void showPagesTogglesMarkAndMarkers();
  void showPagesMovesDemoToTopButKeepsEverydayLine();
  void everydayShowPagesKeepsTopLine();
  void everydayCtrlHomeAndEndGoToDocumentEnds();
  void everydayAboutShowsVersionAndLicence();
  void findDialogStartsDownWithoutCaseAndWordBoxes();
  void findDialogKeepsTextAndDirection();
  void findNextStepsFromHitToHit();
  void findNextStartsBelowFirstVisibleLine();
  void viewMenuCheckItemsToggle();
  void viewMenuRadioItemsChooseOne();
  void encodingChoiceRereadsDocument();
  void viewChoicesAreRestoredInAnotherWindow();
  void badSavedChoicesAreIgnored_data();
  void badSavedChoicesAreIgnored();
  void viewerArguments_data();
  void viewerArguments();
  void terminalOptionLeavesSavedChoice();
  void encodingOptionLeavesSavedChoice();
  void linkShowsInToolTip();
  void ctrlClickOpensLinksOfSomeSchemes_data();
  void ctrlClickOpensLinksOfSomeSchemes();
  void fileLinkRefusedOpensNothing();
  void exceptionInMenuHandlerIsReported();
  void exceptionInControlEventIsReported();
  void layoutReaderBindsAndAssigns();
  void layoutReaderRejects_data();
  void layoutReaderRejects();
  void backgroundPictureIsStoredBmp();

 private:
  // Valid only while FForm exists, that is between init and cleanup.
  TChromapane* View() const { return FForm->am1; }
  TMenuItem* MenuItem(const QString& Field) const;
  void LoadDocument(const QStringList& Lines);
  void LoadTerminalLink(const QByteArray& Target);
  void FindNext(const QString& Text, bool Down);

  // One folder for the whole run. Files stay between tests, and LoadDocument overwrites the same
  // doc.txt each time, so a test must not rely on a document left by another.
  QTemporaryDir FFolder;
  // Collects the message boxes the window would show, so tests can read their text, caption and
  // type, or check that there were none.
  std::unique_ptr<TMessageBoxRecorder> FBoxes;
  // Declared after the recorder and the folder, so it is also destroyed before them if cleanup has
  // not already done so.
  std::unique_ptr<TForm1> FForm;
};

// Builds the state each test starts from: empty settings, a new recorder, then a shown window. The
// settings are emptied first because choices saved by an earlier test would otherwise reach this
// one. main has already pointed QSettings at a temporary folder, without which these two clear
// calls would wipe the user's own choices.
void TDemoTest::init() {
  ViewerSettings().clear();
  QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kSettingsApplication)).clear();
  // Made before the form, so that a box raised during the form's construction is recorded too.
  FBoxes = std::make_unique<TMessageBoxRecorder>();
  // The name is that of the test function without its data row, so all rows of a test get the same
  // flavour. A new test that needs the View menu must be added to kEverydayTests, or it runs on
  // the demonstration, where View1 is null.
  const bool Everyday = kEverydayTests.contains(QLatin1String(QTest::currentTestFunction()));
  FForm =
      std::make_unique<TForm1>(nullptr, Everyday ? TViewerFlavour::Everyday : TViewerFlavour::Demo);
  FForm->show();
  // Geometry, focus and visibility checks need a window that is really on screen.
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
  // Handles events still queued after the window appears, so tests begin with the layout settled.
  QApplication::processEvents();
}

// The form goes first, so the recorder is still there for a box raised while the window is being
// destroyed.
void TDemoTest::cleanup() {
  FForm.reset();
  FBoxes.reset();
}

// Loads Lines through a file, as the program would. The count check holds just while page markers
// are off: with them on, the list also contains the markers, so such tests call OpenDocument
// directly.
void TDemoTest::LoadDocument(const QStringList& Lines) {
  FForm->OpenDocument(WriteDocument(FFolder, QStringLiteral("doc.txt"), Lines));
  QCOMPARE(View()->Lines()->Count(), Lines.size());
}

// An item of the stored menu by its field, or of the View menu by its object name.
TMenuItem* TDemoTest::MenuItem(const QString& Field) const {
  // An unknown property gives an invalid QVariant, whose value is a null pointer, and the search
  // then goes on by object name. The result is null if both fail, which the table tests check
  // before using the item.
  if (auto* Item = FForm->property(Field.toLatin1()).value<TMenuItem*>()) return Item;
  return FForm->findChild<TMenuItem*>(Field);
}

// Switches the view to terminal mode and confirms it before opening the document, so the link
// sequence is read as a link and not in classic mode. The view must then hold a single line, with
// the link in its first four cells. UseTerminalColours changes the mode without saving it.
void TDemoTest::LoadTerminalLink(const QByteArray& Target) {
  FForm->UseTerminalColours();
  QCOMPARE(View()->EscapeMode(), emTerminal);
  FForm->OpenDocument(WriteBytes(FFolder, QStringLiteral("link.txt"), LinkLine(Target) + "\n"));
  QCOMPARE(View()->Lines()->Count(), 1);
}

// Works the dialog's own controls instead of calling the search directly. click does nothing on a
// disabled button, and Find Next is disabled while the text box is empty, so an empty Text would
// start no search. Where the search begins depends on the last hit or on the last time Search was
// chosen.
void TDemoTest::FindNext(const QString& Text, bool Down) {
  FForm->FindDialog1->TextBox()->setText(Text);
  (Down ? FForm->FindDialog1->DownButton() : FForm->FindDialog1->UpButton())->setChecked(true);
  FForm->FindDialog1->FindNextButton()->click();
}

// ---------------------------------------------------------------------------
// Start-up

void TDemoTest::windowStartsWithStoredLayout() {
  // The caption is checked twice, on the form's own property and on the Qt window, because one
  // could be set without reaching the other.
  QCOMPARE(FForm->Caption(), QStringLiteral("Example of using TChromapane"));
  QCOMPARE(FForm->windowTitle(), QStringLiteral("Example of using TChromapane"));
  // The stored size is that of the outer frame, whatever frame the platform draws.
  QCOMPARE(FForm->frameGeometry(), QRect(128, 103, 512, 362));
  // Left, Top, Width and Height must describe the same outer frame, not the client area inside it.
  QCOMPARE(QRect(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height()),
           QRect(128, 103, 512, 362));
  QCOMPARE(FForm->Color(), kDarkBlue);
  QCOMPARE(FForm->Font()->Name(), std::string("System"));
  QCOMPARE(FForm->Font()->Height(), -13);
  QCOMPARE(FForm->Font()->Color(), clTeal);
  // The form's menu must be the very component the layout names, not merely an equal one.
  QCOMPARE(FForm->Menu(), FForm->MainMenu1);
  QCOMPARE(FForm->objectName(), QStringLiteral("Form1"));
  QCOMPARE(FForm->am1->objectName(), QStringLiteral("am1"));
  // Start-up must raise no message box, for instance from a failed load of the layout or picture.
  QVERIFY(FBoxes->Boxes.empty());
}

void TDemoTest::menuTreeAsStored_data() {
  // Field is the name MenuItem looks up. An empty Parent means the menu bar itself, and Position
  // counts from 0 among the siblings with separators included. The column names and types must
  // agree with the QFETCH lines of the test.
  QTest::addColumn<QString>("Field");
  QTest::addColumn<QString>("Parent");
  QTest::addColumn<int>("Position");
  QTest::addColumn<QString>("Caption");
  QTest::addColumn<QKeySequence>("AccessKey");
  QTest::addColumn<bool>("HasHandler");

  // Equal to what QKeySequence::mnemonic returns for a text without an ampersand, such as "Print".
  const QKeySequence None;
  QTest::newRow("File1") << "File1"
                         << "" << 0 << "&File" << QKeySequence("Alt+F") << false;
  QTest::newRow("Open1") << "Open1"
                         << "File1" << 0 << "&Open" << QKeySequence("Alt+O") << true;
  QTest::newRow("mnPrnt") << "mnPrnt"
                          << "File1" << 1 << "Print" << None << true;
  QTest::newRow("ShowPages1") << "ShowPages1"
                              << "File1" << 2 << "Show &Pages" << QKeySequence("Alt+P") << true;
  // A caption of "-" makes a separator; it takes a position like an item but has neither access
  // key nor handler.
  QTest::newRow("N1") << "N1"
                      << "File1" << 3 << "-" << None << false;
  QTest::newRow("Exit1") << "Exit1"
                         << "File1" << 4 << "E&xit" << QKeySequence("Alt+X") << true;
  // Search and About sit on the bar and carry handlers themselves, while File merely opens a menu
  // and has none.
  QTest::newRow("Search1") << "Search1"
                           << "" << 1 << "&Search" << QKeySequence("Alt+S") << true;
  QTest::newRow("About1") << "About1"
                          << "" << 2 << "&About" << QKeySequence("Alt+A") << true;
}

void TDemoTest::everydayMenuTree_data() {
  // Same columns as the stored menu's table. The rows cover items that were added or that moved
  // because of the additions.
  QTest::addColumn<QString>("Field");
  QTest::addColumn<QString>("Parent");
  QTest::addColumn<int>("Position");
  QTest::addColumn<QString>("Caption");
  QTest::addColumn<QKeySequence>("AccessKey");
  QTest::addColumn<bool>("HasHandler");

  const QKeySequence None;
  QTest::newRow("ExportHtml1") << "ExportHtml1"
                               << "File1" << 3 << "Export as HTML..." << None << true;
  // In the demonstration this separator is at 3 and Exit at 4. Here five entries stand before it,
  // at positions 3 to 7, which moves the two to 8 and 9.
  QTest::newRow("N1") << "N1"
                      << "File1" << 8 << "-" << None << false;
  QTest::newRow("Exit1") << "Exit1"
                         << "File1" << 9 << "E&xit" << QKeySequence("Alt+X") << true;
  // Added after About, so the positions of the three stored menus on the bar stay as they were.
  QTest::newRow("View1") << "View1"
                         << "" << 3 << "&View" << QKeySequence("Alt+V") << false;
  QTest::newRow("TerminalColours1")
      << "TerminalColours1"
      << "View1" << 0 << "&Terminal colours" << QKeySequence("Alt+T") << true;
  // Alt+P is also the key of Show Pages, but that item is in the File menu; access keys have to
  // differ just within one open menu.
  QTest::newRow("Palette1") << "Palette1"
                            << "View1" << 1 << "&Palette" << QKeySequence("Alt+P") << false;
  QTest::newRow("MinimumContrast1")
      << "MinimumContrast1"
      << "View1" << 2 << "&Minimum contrast" << QKeySequence("Alt+M") << false;
  QTest::newRow("ShowControlChars1")
      << "ShowControlChars1"
      << "View1" << 3 << "Show &control characters" << QKeySequence("Alt+C") << true;
  QTest::newRow("Encoding1") << "Encoding1"
                             << "View1" << 4 << "&Encoding" << QKeySequence("Alt+E") << false;
  // Has no ampersand in its caption and therefore expects an empty access key.
  QTest::newRow("LineNumbers1") << "LineNumbers1"
                                << "View1" << 5 << "Line numbers" << None << true;
}

void TDemoTest::everydayMenuTree() {
  QFETCH(QString, Field);
  QFETCH(QString, Parent);
  QFETCH(int, Position);
  QFETCH(QString, Caption);
  QFETCH(QKeySequence, AccessKey);
  QFETCH(bool, HasHandler);

  // Added items may be known by object name alone, which MenuItem tries after the form's
  // properties.
  TMenuItem* Item = MenuItem(Field);
  QVERIFY(Item);
  QCOMPARE(Item->Caption(), Caption);
  // Takes the key from the action's text, so it also proves that the ampersand reached Qt.
  QCOMPARE(QKeySequence::mnemonic(Item->Action()->text()), AccessKey);
  // Converts the handler to bool: true when one is set, without calling it.
  QCOMPARE(bool(Item->OnClick), HasHandler);
  const QList<QAction*> Siblings = Parent.isEmpty() ? FForm->menuBar()->actions()
                                                    : MenuItem(Parent)->Action()->menu()->actions();
  // indexOf gives -1 for an action under another parent, so this checks the parent as well as the
  // position.
  QCOMPARE(Siblings.indexOf(Item->Action()), Position);
  // The stored File, Search and About plus View.
  QCOMPARE(FForm->menuBar()->actions().size(), 4);
  // The platform's standard Open shortcut belongs to the everyday window; the demonstration's test
  // requires that no action has a shortcut.
  QCOMPARE(FForm->Open1->Action()->shortcut(), QKeySequence(QKeySequence::Open));
}

void TDemoTest::demoHasNoAdditions() {
  // Only the stored menu: File with its four items and separator, Search, About.
  QCOMPARE(FForm->menuBar()->actions().size(), 3);
  QCOMPARE(FForm->File1->Count(), 5);
  // The fields of the everyday additions stay null in this flavour, so code shared by both has to
  // test them before use.
  QVERIFY(!FForm->View1 && !FForm->ExportHtml1 && !FForm->RecentFiles1 && !FForm->FindBar1);
  // No shortcut anywhere in the window, and no status bar.
  for (const QAction* Action : FForm->findChildren<QAction*>())
    QVERIFY2(Action->shortcuts().isEmpty(), qPrintable(Action->text()));
  QVERIFY(FForm->findChildren<QShortcut*>().isEmpty());
  // A status bar may exist as long as it is hidden, since Qt can create one on demand.
  QVERIFY(!FForm->findChild<QStatusBar*>() || !FForm->findChild<QStatusBar*>()->isVisible());
  // Descriptions and masks alternate, separated by bars, so this string holds two choices.
  QCOMPARE(FForm->OpenDialog1->Filter(),
           QStringLiteral("Text files (*.TXT)|*.TXT|All Files (*.*)|*.*"));

  // A document keeps the stored caption, and closing saves nothing.
  LoadDocument(NumberedLines(50));
  QCOMPARE(FForm->Caption(), QStringLiteral("Example of using TChromapane"));
  // Closing comes before the settings are read, because saving on close is exactly what must not
  // happen.
  FForm->Close();
  // Both stores are checked: the demonstration's own and the everyday viewer's, which this window
  // must not write to either.
  QVERIFY(QSettings(QLatin1String(kSettingsOrganisation), QLatin1String(kSettingsApplication))
              .allKeys()
              .isEmpty());
  QVERIFY(ViewerSettings().allKeys().isEmpty());
}

void TDemoTest::menuTreeAsStored() {
  QFETCH(QString, Field);
  QFETCH(QString, Parent);
  QFETCH(int, Position);
  QFETCH(QString, Caption);
  QFETCH(QKeySequence, AccessKey);
  QFETCH(bool, HasHandler);

  // A null here would crash the checks below, hence the QVERIFY straight after.
  TMenuItem* Item = MenuItem(Field);
  QVERIFY(Item);
  QCOMPARE(Item->Caption(), Caption);
  QCOMPARE(QKeySequence::mnemonic(Item->Action()->text()), AccessKey);
  // Access keys such as Alt+O come from the caption's ampersand; a real shortcut on the action
  // would be an addition.
  QVERIFY(Item->Action()->shortcut().isEmpty());
  // Both directions are checked: the "-" item is a separator and no other item is.
  QCOMPARE(Item->Action()->isSeparator(), Caption == QLatin1String("-"));
  QCOMPARE(bool(Item->OnClick), HasHandler);
  // The mark is kept on the item and on the Qt action; both must start cleared.
  QVERIFY(!Item->Checked());
  QVERIFY(!Item->Action()->isChecked());

  const QList<QAction*> Siblings = Parent.isEmpty() ? FForm->menuBar()->actions()
                                                    : MenuItem(Parent)->Action()->menu()->actions();
  QCOMPARE(Siblings.indexOf(Item->Action()), Position);
  QCOMPARE(FForm->menuBar()->actions().size(), 3);
  // Search and About are commands of the bar itself.
  QCOMPARE(Item->Action()->menu() != nullptr, Field == QLatin1String("File1"));
}

void TDemoTest::topLevelCommandRunsOnClick() {
  QMenuBar* Bar = FForm->menuBar();
  // The rectangle is in the bar's own coordinates, as mouseClick needs. It is empty for an action
  // that is hidden or not laid out, so that is ruled out before clicking.
  const QRect Place = Bar->actionGeometry(FForm->Search1->Action());
  QVERIFY(!Place.isEmpty());
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Place.center());
  // Waits for the dialog, because opening it may take a turn of the event loop after the click.
  QTRY_VERIFY(FForm->FindDialog1->Window()->isVisible());
}

void TDemoTest::viewStartsAsFormCreateLeavesIt() {
  TChromapane* Am1 = View();
  QCOMPARE(Am1->Font()->Name(), std::string("fixedsys"));
  // Size and height describe the same font: at 96 dots per inch, 11 points are 11 * 96 / 72 =
  // 14.67 pixels, rounded to 15. The minus sign marks a character height as opposed to a cell
  // height.
  QCOMPARE(Am1->Font()->Size(), 11);
  QCOMPARE(Am1->Font()->Height(), -15);
  // TextColor is stored after Font with the value it already has: the font stays white.
  QCOMPARE(Am1->Font()->Color(), clWhite);
  QCOMPARE(Am1->Font()->Charset(), DEFAULT_CHARSET);
  QCOMPARE(Am1->Font()->Style(), TFontStyles(0));
  QCOMPARE(Am1->Color(), kDarkBlue);
  // The colour used for drawing is kept apart from Color, so both are checked.
  QCOMPARE(Am1->FDrawBkColor, kDarkBlue);
  QCOMPARE(Am1->SelectColor(), clRed);
  QCOMPARE(Am1->TextColor(), clBlack);
  QCOMPARE(Am1->Align(), alClient);
  QCOMPARE(Am1->BackgroundStyle(), bsTiled);
  // The same 160 by 160 that backgroundPictureIsStoredBmp reads from the file's header.
  QCOMPARE(Am1->BackgroundBitmap()->Width(), 160);
  QCOMPARE(Am1->BackgroundBitmap()->Height(), 160);
  QCOMPARE(Am1->ScrollBars(), ssBoth);
  // Both bars must show although the document is empty and there is nothing to scroll.
  QVERIFY(Am1->horizontalScrollBar()->isVisible());
  QVERIFY(Am1->verticalScrollBar()->isVisible());
  QCOMPARE(Am1->BorderStyle(), bsNone);
  QVERIFY(!Am1->ShowPages());
  // No document is loaded at start; the view begins with an empty list, not with one empty line.
  QCOMPARE(Am1->Lines()->Count(), 0);
}

void TDemoTest::viewFillsClientAreaAndFollowsResize() {
  // The view's geometry is relative to its parent, the client area, so it equals that area's rect
  // when it fills it.
  QCOMPARE(View()->geometry(), FForm->ClientArea()->rect());
  QVERIFY(FForm->ClientArea()->geometry().top() >= FForm->menuBar()->geometry().bottom());
  LoadDocument(NumberedLines(100));
  // Holds the largest scroll position, not a page size. A hundred lines are more than the window
  // shows, so the value has room to fall.
  const int PageBefore = View()->verticalScrollBar()->maximum();

  FForm->resize(FForm->width() + 80, FForm->height() + 90);
  // Retries because the new size may reach the child widgets through later events.
  QTRY_COMPARE(View()->geometry(), FForm->ClientArea()->rect());
  // More lines fit, so the vertical range shrinks.
  QVERIFY(View()->verticalScrollBar()->maximum() < PageBefore);
}

void TDemoTest::viewHasFocusAndKeysScrollAtOnce() {
  // The cast gives both sides the same type, which QCOMPARE demands.
  QCOMPARE(FForm->ActiveControl(), static_cast<QWidget*>(View()));
  // A widget has the keyboard focus just while its window is active, so activation is awaited
  // before hasFocus is checked.
  FForm->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
  QVERIFY(View()->hasFocus());
  LoadDocument(NumberedLines(200));
  // No widget given: the key goes where the keyboard focus is.
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_PageDown);
  // The exact distance depends on how many lines fit, so any move down is enough.
  QVERIFY(View()->GetTopLine() > 0);
}

// ---------------------------------------------------------------------------
// File > Open, drops, About, Exit

void TDemoTest::cancellingOpenDialogChangesNothing() {
  LoadDocument(NumberedLines(120));
  FForm->ShowPages1Click(FForm->ShowPages1);
  ScrollViewTo(View(), 30);
  const int Top = View()->GetTopLine();
  const int Count = View()->Lines()->Count();
  // Top must not be 0, or an unwanted jump to the start could pass unnoticed.
  QVERIFY(Top > 0);

  QString Title;
  int Filters = 0;
  // Set up before Open1Click, since that call shows the dialog and returns after it is closed. The
  // callback must therefore close the dialog itself. Values are copied out and compared
  // afterwards, where a failed check ends the test and not just the callback.
  WhenOpenFileWindowShows([&](TOpenFileWindow* Dialog) {
    Title = Dialog->windowTitle();
    Filters = Dialog->findChild<QComboBox*>(QStringLiteral("filterCombo"))->count();
    Dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  });
  FForm->Open1Click(FForm->Open1);

  QCOMPARE(Title, QStringLiteral("Open Text File"));
  // One for text files and one for all files, from the stored filter string.
  QCOMPARE(Filters, 2);
  QCOMPARE(View()->GetTopLine(), Top);
  QCOMPARE(View()->Lines()->Count(), Count);
  // Index 0 is the page marker, so the first line of the document is at index 1.
  QCOMPARE(View()->Lines()->Strings(1), std::string("line 0"));
  QVERIFY(View()->ShowPages());
  QVERIFY(FBoxes->Boxes.empty());
}

void TDemoTest::confirmingOpenDialogLoadsChosenFile() {
  // A lower-case extension: the first filter, "*.TXT", must still show it.
  const QString Path = WriteDocument(FFolder, QStringLiteral("chosen.txt"), NumberedLines(7));
  // Set in the callback and checked after it, so a callback that never ran also fails the test.
  bool Listed = false;
  WhenOpenFileWindowShows([&](TOpenFileWindow* Dialog) {
    // The dialog must be in this folder before the list is searched for the file.
    GoToFolder(Dialog, FFolder.path());
    QCOMPARE(Dialog->findChild<QComboBox*>(QStringLiteral("filterCombo"))->currentIndex(), 0);
    Listed = EntryNamed(Dialog, "chosen.txt").isValid();
    // A whole path typed into the name box, as a user would.
    auto* NameBox = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(NameBox);
    // An absolute path, so the choice does not depend on the folder shown.
    NameBox->setText(Path);
    OpenButton(Dialog)->click();
  });
  FForm->Open1Click(FForm->Open1);

  QVERIFY(Listed);
  // The dialog must give back an absolute path, whatever form was typed.
  QCOMPARE(FForm->OpenDialog1->FileName(), QFileInfo(Path).absoluteFilePath());
  QCOMPARE(View()->Lines()->Count(), 7);
  QCOMPARE(View()->Lines()->Strings(6), std::string("line 6"));
}

void TDemoTest::everydayOpenDialogListsAllAndKeepsFolder() {
  // WriteBytes does not create folders, so this has to come first.
  QDir(FFolder.path()).mkdir(QStringLiteral("logs"));
  const QString Folder = FFolder.filePath(QStringLiteral("logs"));
  const QString Path = WriteBytes(FFolder, QStringLiteral("logs/build.log"), "x\n");
  bool Listed = false;
  WhenOpenFileWindowShows([&](TOpenFileWindow* Dialog) {
    // Moves the dialog away from its start folder, which gives the second half of the test
    // something to remember.
    GoToFolder(Dialog, Folder);
    // All files first: a log without .txt shows at once.
    auto* Filters = Dialog->findChild<QComboBox*>(QStringLiteral("filterCombo"));
    QCOMPARE(Filters->currentIndex(), 0);
    QVERIFY(Filters->currentText().startsWith(QStringLiteral("All files")));
    Listed = EntryNamed(Dialog, "build.log").isValid();
    // Path is absolute, so the name box accepts it wherever the dialog stands.
    Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path);
    OpenButton(Dialog)->click();
  });
  FForm->Open1Click(FForm->Open1);
  QVERIFY(Listed);
  // The text "x" with its newline counts as one line; no empty line is added after it.
  QCOMPARE(View()->Lines()->Count(), 1);

  // The next run's dialog starts in that folder.
  TForm1 Next(nullptr, TViewerFlavour::Everyday);
  // Folder is handed out as bytes, since file names need not be valid text; it is decoded for the
  // comparison below.
  QByteArray StartFolder;
  WhenOpenFileWindowShows([&](TOpenFileWindow* Dialog) {
    StartFolder = Dialog->Folder();
    // Cancelling lets Open1Click return without loading anything.
    Dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  });
  // The first window is still open at this point, so the folder must have been remembered when the
  // file was chosen and not when the window closes.
  Next.Open1Click(Next.Open1);
  QCOMPARE(QFile::decodeName(StartFolder), QFileInfo(Folder).absoluteFilePath());
}

void TDemoTest::openDialogMasksMatchAnyCase_data() {
  // Choice is an index into the parsed filter: 0 for the text mask, 1 for all files.
  QTest::addColumn<int>("Choice");
  QTest::addColumn<QString>("Name");
  QTest::addColumn<bool>("Matches");
  QTest::newRow("text, upper") << 0 << "A.TXT" << true;
  QTest::newRow("text, lower") << 0 << "a.txt" << true;
  QTest::newRow("text, mixed") << 0 << "a.Txt" << true;
  QTest::newRow("text, other") << 0 << "a.log" << false;
  QTest::newRow("all, extension") << 1 << "a.log" << true;
  // README has no dot, yet the mask *.* has to match it, as is usual on Windows.
  QTest::newRow("all, none") << 1 << "README" << true;
}

void TDemoTest::openDialogMasksMatchAnyCase() {
  QFETCH(int, Choice);
  QFETCH(QString, Name);
  QFETCH(bool, Matches);
  // The open-file window matches the layout's masks on the names' bytes.
  const QList<TFilterChoice> Choices = ParseFilter(FForm->OpenDialog1->Filter());
  QCOMPARE(Choices.size(), 2);
  QCOMPARE(Choices[0].Description, QStringLiteral("Text files (*.TXT)"));
  QCOMPARE(Choices[1].Description, QStringLiteral("All Files (*.*)"));
  // Names are matched as bytes, so the row's text is converted first.
  QCOMPARE(MatchesAnyMask(Name.toUtf8(), Choices.value(Choice).Masks), Matches);
}

void TDemoTest::openingFileWhoseNameIsNotUtf8LoadsIt() {
  // "café.txt" with é as the Latin-1 byte E9.
  const QByteArray Name = "caf\xe9.txt";
  // Joined as bytes throughout, for the same reason; building the path as a QString could alter
  // the name.
  const QByteArray Path = QFile::encodeName(FFolder.path()) + '/' + Name;
  QVERIFY(WriteRawName(Path, "first\r\nsecond\r\nthird"));
  // The temporary folder's own removal goes through QString and cannot name it.
  const auto RemoveFile = qScopeGuard([&Path] { ::unlink(Path.constData()); });
  WhenOpenFileWindowShows([&](TOpenFileWindow* Dialog) {
    GoToFolder(Dialog, FFolder.path());
    const QModelIndex Entry = EntryNamed(Dialog, Name);
    QVERIFY(Entry.isValid());
    // Picks the entry in the list, because the name could not be typed exactly as text.
    EntryList(Dialog)->setCurrentIndex(Entry);
    OpenButton(Dialog)->click();
  });
  FForm->Open1Click(FForm->Open1);

  // Compared as bytes: the path must arrive exactly as it was written to disk.
  QCOMPARE(FForm->OpenDialog1->FileNameBytes(), Path);
  QCOMPARE(View()->Lines()->Count(), 3);
  QCOMPARE(View()->Lines()->Strings(2), std::string("third"));
  QVERIFY(FBoxes->Boxes.empty());
}

void TDemoTest::droppedFileIsOpened() {
  const QString Path = WriteDocument(FFolder, QStringLiteral("dropped.txt"), NumberedLines(5));
  const QPoint Where = FForm->rect().center();

  QMimeData Text;
  Text.setText(QStringLiteral("not a file"));
  // Plain text is tried first and must be refused, which shows that the window looks at what is
  // dragged and does not take everything.
  QDragEnterEvent RefusedEnter(Where, Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FForm.get(), &RefusedEnter);
  QVERIFY(!RefusedEnter.isAccepted());

  QMimeData Files;
  // A file manager passes dropped files as a list of URLs, so the path is wrapped in a file URL.
  Files.setUrls({QUrl::fromLocalFile(Path)});
  QDragEnterEvent Enter(Where, Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FForm.get(), &Enter);
  QVERIFY(Enter.isAccepted());
  // Sent after an accepted enter event, the order in which a real drag arrives; a drop without one
  // would not match what Qt does.
  QDropEvent Drop(Where, Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FForm.get(), &Drop);
  QCOMPARE(View()->Lines()->Count(), 5);
}

void TDemoTest::aboutAndExit() {
  LoadDocument(NumberedLines(50));
  ScrollViewTo(View(), 10);
  // In the demonstration About shows no box and leaves the view where it was; the everyday window
  // is the one that answers with text.
  FForm->About1->Action()->trigger();
  QVERIFY(FBoxes->Boxes.empty());
  QCOMPARE(View()->GetTopLine(), 10);
  QVERIFY(FForm->isVisible());

  // The spy has to be connected before Exit is triggered, or the signal would be missed.
  QSignalSpy Closed(FForm.get(), &TForm::Closed);
  FForm->Exit1->Action()->trigger();
  // Exactly one signal: closing must not be announced twice.
  QCOMPARE(Closed.count(), 1);
  QVERIFY(!FForm->isVisible());
  QVERIFY(FBoxes->Boxes.empty());
}

// ---------------------------------------------------------------------------
// Show Pages and Search

void TDemoTest::showPagesTogglesMarkAndMarkers() {
  LoadDocument(NumberedLines(50));
  // Fifty lines get two markers, so the count goes 50 to 52 and back. Two rounds show that
  // switching off removes the markers fully and that none pile up.
  const int Counts[] = {52, 50, 52, 50};
  for (int Count : Counts) {
    // Through the menu action, which Qt would otherwise check and uncheck itself.
    FForm->ShowPages1->Action()->trigger();
    // The expected state follows from the expected count: 52 means markers on.
    const bool On = Count == 52;
    QCOMPARE(FForm->ShowPages1->Checked(), On);
    QCOMPARE(FForm->ShowPages1->Action()->isChecked(), On);
    QCOMPARE(View()->ShowPages(), On);
    QCOMPARE(View()->Lines()->Count(), Count);
    QCOMPARE(View()->GetTopLine(), 0);
  }

  // A document opened while the markers are on gets markers of its own.
  FForm->ShowPages1->Action()->trigger();
  // Uses OpenDocument, as LoadDocument would expect 44 lines and not the 46 that include the
  // markers.
  FForm->OpenDocument(WriteDocument(FFolder, QStringLiteral("other.txt"), NumberedLines(44)));
  QCOMPARE(View()->Lines()->Count(), 46);
  // The list starts with a marker, so the document's own first line has moved to index 1.
  QCOMPARE(View()->Lines()->Strings(0).substr(0, PageMarkerPrefix.size()), PageMarkerPrefix);
  QVERIFY(FForm->ShowPages1->Checked());
}

void TDemoTest::showPagesMovesDemoToTopButKeepsEverydayLine() {
  // The demonstration goes to line 0 as its markers come and go.
  LoadDocument(NumberedLines(200));
  ScrollViewTo(View(), 100);
  FForm->ShowPages1->Action()->trigger();
  QCOMPARE(View()->GetTopLine(), 0);
}

void TDemoTest::everydayShowPagesKeepsTopLine() {
  LoadDocument(NumberedLines(200));
  ScrollViewTo(View(), 100);
  // On, off and on again, so the place is kept when markers are inserted as well as when they are
  // removed.
  for (bool On : {true, false, true}) {
    FForm->ShowPages1->Action()->trigger();
    QCOMPARE(View()->ShowPages(), On);
    // TopDocumentLine counts the document's own lines and leaves markers out, so it stays 100
    // throughout.
    QCOMPARE(View()->TopDocumentLine(), 100);
    // GetTopLine is an index into the list with its markers, so it can differ from 100. Reading
    // the text at that index shows that both numbers mean the same line.
    QCOMPARE(View()->Lines()->Strings(View()->GetTopLine()), std::string("line 100"));
  }
}

void TDemoTest::everydayCtrlHomeAndEndGoToDocumentEnds() {
  // Lines of 300 characters are wider than the window, so there is a horizontal range to scroll in
  // as well.
  LoadDocument(QStringList(200, QString(300, QLatin1Char('x'))));
  ScrollViewTo(View(), 100);
  // Moves off column 0 first; otherwise the column checks below would pass without any key doing
  // its work.
  View()->horizontalScrollBar()->setSliderPosition(20);
  QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
  // AtEnd is asked instead of a line number, since the last top line depends on the window's
  // height.
  QVERIFY(View()->AtEnd());
  QCOMPARE(View()->GetLeftCol(), 0);
  QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(View()->GetTopLine(), 0);
  QCOMPARE(View()->GetLeftCol(), 0);
  // The pager's keys: G to the end, g to the start, b a page back.
  // Typed as characters, as any keyboard layout types them.
  QTest::keyClick(View(), 'G');
  QVERIFY(View()->AtEnd());
  // Remembered so that the page back can be checked as a move upwards, whatever the page size is.
  const int End = View()->GetTopLine();
  QTest::keyClick(View(), 'b');
  QVERIFY(View()->GetTopLine() < End);
  QTest::keyClick(View(), 'g');
  QCOMPARE(View()->GetTopLine(), 0);

  // In the demonstration Ctrl+End goes to the last column, on the same line.
  TForm1 Demo;
  Demo.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Demo));
  // Opens the document that LoadDocument wrote at the start of this test, so both windows show the
  // same text.
  Demo.OpenDocument(FFolder.filePath(QStringLiteral("doc.txt")));
  Demo.am1->verticalScrollBar()->setSliderPosition(100);
  QTest::keyClick(Demo.am1, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(Demo.am1->GetTopLine(), 100);
  // The last column depends on the font and window width, so any move to the right is enough.
  QVERIFY(Demo.am1->GetLeftCol() > 0);
}

void TDemoTest::everydayAboutShowsVersionAndLicence() {
  FForm->About1->Action()->trigger();
  // Checked before Boxes[0] is read below.
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  const QString Text = QString::fromStdString(FBoxes->Boxes[0].Text);
  // The version is joined to the name at compile time, so the test follows the build's version
  // without being edited.
  QVERIFY2(Text.contains(QLatin1String("chromapane " CHROMAPANE_VERSION)), qPrintable(Text));
  // qVersion gives the Qt library in use at run time, which may differ from the one compiled
  // against.
  QVERIFY(Text.contains(QLatin1String(qVersion())));
  QVERIFY(Text.contains(QLatin1String("MIT License")));
  QVERIFY(Text.contains(QLatin1String("THE SOFTWARE IS PROVIDED \"AS IS\"")));
}

void TDemoTest::findDialogStartsDownWithoutCaseAndWordBoxes() {
  TFindDialog* Find = FForm->FindDialog1;
  // Down is the starting direction, and the two hide flags remove the boxes for case and whole
  // words.
  QCOMPARE(Find->Options(), frDown | frHideMatchCase | frHideWholeWord);
  QCOMPARE(Find->FindText(), std::string());

  FForm->Search1->Click();
  QDialog* Window = Find->Window();
  QVERIFY(Window->isVisible());
  // Not modal, so the document can be scrolled while the dialog stays open.
  QVERIFY(!Window->isModal());
  QVERIFY(Find->TextBox()->text().isEmpty());
  QVERIFY(Find->DownButton()->isChecked());
  QVERIFY(!Find->UpButton()->isChecked());
  QVERIFY(Find->DownButton()->isVisible());
  QVERIFY(!Find->MatchCaseBox()->isVisible());
  QVERIFY(!Find->WholeWordBox()->isVisible());
  // Being the default button is what lets Enter in the text box start a search.
  QVERIFY(Find->FindNextButton()->isDefault());
  // Enabled just while there is text to look for: disabled at first, enabled by the "x" below.
  QVERIFY(!Find->FindNextButton()->isEnabled());
  Find->TextBox()->setText(QStringLiteral("x"));
  QVERIFY(Find->FindNextButton()->isEnabled());
  QVERIFY(Find->CancelButton()->isVisible());
}

void TDemoTest::findDialogKeepsTextAndDirection() {
  TFindDialog* Find = FForm->FindDialog1;
  FForm->Search1->Click();
  Find->TextBox()->setText(QStringLiteral("Съешь"));
  // Changed from the initial Down, so that the direction found later cannot be the default.
  Find->UpButton()->setChecked(true);
  // Cancel hides the dialog but keeps what was entered.
  Find->CancelButton()->click();
  QVERIFY(!Find->Window()->isVisible());
  // FindText holds the word in Windows-1251, one byte per letter: five letters give five bytes,
  // while the text box keeps Unicode.
  QCOMPARE(Find->FindText(), std::string("\xD1\xfa\xe5\xf8\xfc"));
  QVERIFY(!(Find->Options() & frDown));

  FForm->Search1->Click();
  QVERIFY(Find->Window()->isVisible());
  QCOMPARE(Find->TextBox()->text(), QStringLiteral("Съешь"));
  QVERIFY(Find->UpButton()->isChecked());
}

void TDemoTest::findNextStepsFromHitToHit() {
  QStringList Lines = NumberedLines(260);
  // Two lines with the word, far enough apart that each hit moves the view.
  Lines[130] = QStringLiteral("a needle here");
  // Holds the word twice, once in capitals. The test expects a single stop here, so the search
  // goes from line to line and not from word to word.
  Lines[200] = QStringLiteral("needle and NEEDLE again");
  LoadDocument(Lines);
  ScrollViewTo(View(), 120);
  QCOMPARE(View()->GetTopLine(), 120);

  // Choosing Search fixes the starting point at the first visible line, 120 here.
  FForm->Search1->Click();
  FindNext(QStringLiteral("needle"), true);
  // The line that was hit becomes the first visible one.
  QCOMPARE(View()->GetTopLine(), 130);
  // Enter in the text box presses the default button, Find Next.
  QTest::keyClick(FForm->FindDialog1->TextBox(), Qt::Key_Return);
  QCOMPARE(View()->GetTopLine(), 200);
  QVERIFY(FBoxes->Boxes.empty());

  FindNext(QStringLiteral("needle"), true);
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  // The backquote belongs to the expected message and must be kept as it is.
  QCOMPARE(FBoxes->Boxes[0].Text, std::string("Can`t find word \"needle\""));
  QCOMPARE(FBoxes->Boxes[0].Caption, Application()->Title());
  QCOMPARE(FBoxes->Boxes[0].Type, MB_OK);
  // A miss must not scroll the view.
  QCOMPARE(View()->GetTopLine(), 200);

  // The miss left the last hit in place: upwards, the search goes on from there.
  FindNext(QStringLiteral("needle"), false);
  QCOMPARE(View()->GetTopLine(), 130);
  // Still the one box from the earlier miss, so this search found its word without a message.
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
}

void TDemoTest::findNextStartsBelowFirstVisibleLine() {
  QStringList Lines = NumberedLines(260);
  Lines[130] = QStringLiteral("needle");
  Lines[200] = QStringLiteral("needle");
  LoadDocument(Lines);
  // Puts a line with the word exactly at the top, the case in question: the search must pass over
  // it and stop at 200.
  ScrollViewTo(View(), 130);
  FForm->Search1->Click();
  FindNext(QStringLiteral("needle"), true);
  QCOMPARE(View()->GetTopLine(), 200);

  // Choosing Search again starts over from the first visible line.
  ScrollViewTo(View(), 0);
  FForm->Search1->Click();
  FindNext(QStringLiteral("needle"), true);
  QCOMPARE(View()->GetTopLine(), 130);
}

// ---------------------------------------------------------------------------
// The View menu and its saved choices

void TDemoTest::viewMenuCheckItemsToggle() {
  // Each item is triggered twice: from its initial off state to on, then back. The view, the
  // item's mark and the Qt action's mark have to agree after each step.
  for (bool On : {true, false}) {
    FForm->TerminalColours1->Action()->trigger();
    QCOMPARE(View()->EscapeMode(), On ? emTerminal : emClassic);
    QCOMPARE(FForm->TerminalColours1->Checked(), On);
    QCOMPARE(FForm->TerminalColours1->Action()->isChecked(), On);

    FForm->ShowControlChars1->Action()->trigger();
    QCOMPARE(View()->ShowControlChars(), On);
    QCOMPARE(FForm->ShowControlChars1->Checked(), On);
    QCOMPARE(FForm->ShowControlChars1->Action()->isChecked(), On);
  }
}

void TDemoTest::viewMenuRadioItemsChooseOne() {
  // Collects the captions of all checked items in a menu. Comparing with a list of one entry
  // proves both that the right item is checked and that no other is.
  auto CheckedCaptions = [](TMenuItem* Menu) {
    QStringList Captions;
    for (int Index = 0; Index < Menu->Count(); ++Index)
      if (Menu->Items(Index)->Checked()) Captions << Menu->Items(Index)->Caption();
    return Captions;
  };

  TMenuItem* Palettes = FForm->Palette1;
  // One item per preset, in the same order, which the loop below relies on when it uses one index
  // for both.
  QCOMPARE(Palettes->Count(), int(PalettePresets().size()));
  // The first preset, classic, is the starting choice.
  QCOMPARE(CheckedCaptions(Palettes), QStringList{"classic"});
  // From the last preset back to the first, so that every choice is a change.
  for (int Index = Palettes->Count() - 1; Index >= 0; --Index) {
    // Here the preset's name serves as the caption and as the name the view reports.
    const QString Name = QString::fromStdString(PalettePresets()[std::size_t(Index)].Name);
    QCOMPARE(Palettes->Items(Index)->Caption(), Name);
    Palettes->Items(Index)->Action()->trigger();
    QCOMPARE(View()->PaletteName(), Name);
    QCOMPARE(CheckedCaptions(Palettes), QStringList{Name});
  }

  TMenuItem* Contrasts = FForm->MinimumContrast1;
  const QStringList Captions = {"&Off", "&3:1", "&4.5:1", "&7:1"};
  // Runs parallel to Captions. Off stands for a ratio of 1, which any pair of colours meets.
  const double Ratios[] = {1, 3, 4.5, 7};
  QCOMPARE(Contrasts->Count(), Captions.size());
  QCOMPARE(CheckedCaptions(Contrasts), QStringList{"&Off"});
  // Backwards for the same reason as the palettes: Off, at index 0, is already checked.
  for (int Index = Contrasts->Count() - 1; Index >= 0; --Index) {
    QCOMPARE(Contrasts->Items(Index)->Caption(), Captions[Index]);
    Contrasts->Items(Index)->Action()->trigger();
    QCOMPARE(View()->MinimumContrast(), Ratios[Index]);
    QCOMPARE(CheckedCaptions(Contrasts), QStringList{Captions[Index]});
  }

  TMenuItem* Encodings = FForm->Encoding1;
  const QStringList EncodingCaptions = {"&Automatic", "&UTF-8", "&Windows-1251"};
  // Runs parallel to EncodingCaptions.
  const TTextEncoding EncodingValues[] = {teAutomatic, teUtf8, teCp1251};
  QCOMPARE(Encodings->Count(), EncodingCaptions.size());
  QCOMPARE(CheckedCaptions(Encodings), QStringList{"&Windows-1251"});
  // Forwards this time, because the starting choice, Windows-1251, is the last item; each step is
  // again a change.
  for (int Index = 0; Index < Encodings->Count(); ++Index) {
    QCOMPARE(Encodings->Items(Index)->Caption(), EncodingCaptions[Index]);
    Encodings->Items(Index)->Action()->trigger();
    QCOMPARE(View()->Encoding(), EncodingValues[Index]);
    QCOMPARE(CheckedCaptions(Encodings), QStringList{EncodingCaptions[Index]});
  }
}

void TDemoTest::encodingChoiceRereadsDocument() {
  // Filled with UTF-8 bytes for Cyrillic text, so the file reads differently under the two
  // encodings.
  QByteArray Text;
  for (int Index = 0; Index < 100; ++Index)
    Text += QStringLiteral("строка %1\n").arg(Index).toUtf8();
  FForm->OpenDocument(WriteBytes(FFolder, QStringLiteral("utf8.txt"), Text));
  // The window starts with Windows-1251 chosen, so the file is not detected as UTF-8 at first.
  QCOMPARE(View()->DocumentEncoding(), deCp1251);
  // Scrolled away from the top so that a jump caused by rereading would show.
  ScrollViewTo(View(), 30);
  QCOMPARE(View()->GetTopLine(), 30);

  // Windows-1251 last, back to where the window started.
  const std::pair<int, TDetectedEncoding> Steps[] = {{1, deUtf8}, {0, deUtf8}, {2, deCp1251}};
  for (const auto& [Item, Detected] : Steps) {
    FForm->Encoding1->Items(Item)->Action()->trigger();
    QCOMPARE(View()->DocumentEncoding(), Detected);
    QCOMPARE(View()->Utf8Document(), Detected == deUtf8);
    QCOMPARE(View()->Lines()->Count(), 100);
    // The lines keep the file's bytes under each encoding, so the same UTF-8 bytes are expected
    // even when the document is shown as Windows-1251.
    QCOMPARE(View()->Lines()->Strings(30), QStringLiteral("строка 30").toUtf8().toStdString());
    // The line on top survives each reread.
    QCOMPARE(View()->GetTopLine(), 30);
  }
  QVERIFY(FBoxes->Boxes.empty());
}

void TDemoTest::viewChoicesAreRestoredInAnotherWindow() {
  // The last preset is taken because the first is the default, and a default would not show that
  // anything was restored.
  TMenuItem* LastPalette = FForm->Palette1->Items(FForm->Palette1->Count() - 1);
  FForm->TerminalColours1->Action()->trigger();
  LastPalette->Action()->trigger();
  // Index 2 is the 4.5:1 item, checked as the number 4.5 below.
  FForm->MinimumContrast1->Items(2)->Action()->trigger();
  FForm->ShowControlChars1->Action()->trigger();
  // Index 1 is UTF-8; the default is Windows-1251 at index 2.
  FForm->Encoding1->Items(1)->Action()->trigger();

  TForm1 Second(nullptr, TViewerFlavour::Everyday);
  // A window starts as the layout has it; the saved choices come on request.
  QCOMPARE(Second.am1->EscapeMode(), emClassic);
  // FForm is still open here, so the choices must have been saved as they were made and not when
  // the window closes.
  Second.RestoreViewSettings();
  QCOMPARE(Second.am1->EscapeMode(), emTerminal);
  QCOMPARE(Second.am1->PaletteName(), LastPalette->Caption());
  QCOMPARE(Second.am1->MinimumContrast(), 4.5);
  QVERIFY(Second.am1->ShowControlChars());
  // Restoring has to set the menu marks as well as the view.
  QVERIFY(Second.TerminalColours1->Checked());
  QVERIFY(Second.Palette1->Items(Second.Palette1->Count() - 1)->Checked());
  QVERIFY(Second.MinimumContrast1->Items(2)->Checked());
  // The default item must lose its mark when another one is restored.
  QVERIFY(!Second.MinimumContrast1->Items(0)->Checked());
  QVERIFY(Second.ShowControlChars1->Checked());
  QCOMPARE(Second.am1->Encoding(), teUtf8);
  QVERIFY(Second.Encoding1->Items(1)->Checked());
  QVERIFY(!Second.Encoding1->Items(2)->Checked());
}

void TDemoTest::badSavedChoicesAreIgnored_data() {
  QTest::addColumn<QString>("Key");
  // A QVariant, so that a row can store a value of the wrong type, as an edited settings file
  // might.
  QTest::addColumn<QVariant>("Value");
  QTest::newRow("unknown palette") << "view/palette" << QVariant("no such palette");
  QTest::newRow("contrast not a number") << "view/minimumContrast" << QVariant("high");
  // The accepted range is 1 to 21, and 21 is the ratio of white to black, the highest there is.
  QTest::newRow("contrast below 1") << "view/minimumContrast" << QVariant(0.5);
  QTest::newRow("contrast above 21") << "view/minimumContrast" << QVariant(1e9);
  // NaN gives false in each ordered comparison, so a range check that just asks "below 1 or above
  // 21" would let it through.
  QTest::newRow("contrast not a ratio") << "view/minimumContrast" << QVariant(qQNaN());
  QTest::newRow("unknown encoding") << "view/encoding" << QVariant("utf-16");
  // A number is refused although it would be a valid index in the menu; encodings are saved by
  // name.
  QTest::newRow("encoding as a number") << "view/encoding" << QVariant(1);
}

void TDemoTest::badSavedChoicesAreIgnored() {
  QFETCH(QString, Key);
  QFETCH(QVariant, Value);
  // The temporary settings object is gone by the end of this statement, so the value is in place
  // before it is read back.
  ViewerSettings().setValue(Key, Value);
  FForm->RestoreViewSettings();
  // All three settings are compared with their defaults whichever key was bad, so one wrong value
  // may not disturb the others either.
  QCOMPARE(View()->PaletteName(), QStringLiteral("classic"));
  QCOMPARE(View()->MinimumContrast(), 1.0);
  QVERIFY(FForm->Palette1->Items(0)->Checked());
  QVERIFY(FForm->MinimumContrast1->Items(0)->Checked());
  QCOMPARE(View()->Encoding(), teCp1251);
  QVERIFY(FForm->Encoding1->Items(2)->Checked());
}

void TDemoTest::viewerArguments_data() {
  QTest::addColumn<QStringList>("Arguments");
  QTest::addColumn<bool>("Valid");
  QTest::addColumn<bool>("Terminal");
  QTest::addColumn<QString>("File");
  QTest::addColumn<int>("Encoding");  // -1: not given
  QTest::newRow("none") << QStringList{} << true << false << "" << -1;
  QTest::newRow("file") << QStringList{"a.txt"} << true << false << "a.txt" << -1;
  QTest::newRow("terminal, file") << QStringList{"--terminal", "a.txt"} << true << true << "a.txt"
                                  << -1;
  QTest::newRow("file, terminal") << QStringList{"a.txt", "--terminal"} << true << true << "a.txt"
                                  << -1;
  QTest::newRow("terminal alone") << QStringList{"--terminal"} << true << true << "" << -1;
  // For refused rows the remaining columns are not compared; they are there because each row needs
  // a value per column.
  QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << false << false << "" << -1;
  QTest::newRow("unknown option") << QStringList{"--classic", "a.txt"} << false << false << ""
                                  << -1;
  // --terminal is a plain switch, so giving it a value is an error and not a way to turn it on.
  QTest::newRow("option with a value")
      << QStringList{"--terminal=yes"} << false << false << "" << -1;
  QTest::newRow("encoding auto") << QStringList{"--encoding", "auto", "a.txt"} << true << false
                                 << "a.txt" << int(teAutomatic);
  QTest::newRow("encoding after the file")
      << QStringList{"a.txt", "--encoding", "utf-8"} << true << false << "a.txt" << int(teUtf8);
  QTest::newRow("encoding with =")
      << QStringList{"--encoding=windows-1251"} << true << false << "" << int(teCp1251);
  // The encoding's name is matched without regard to case.
  QTest::newRow("encoding in capitals")
      << QStringList{"--encoding", "UTF-8", "--terminal"} << true << true << "" << int(teUtf8);
  // The word after --encoding is used up as its value, so File stays empty.
  QTest::newRow("encoding value is not a file")
      << QStringList{"--encoding", "auto"} << true << false << "" << int(teAutomatic);
  QTest::newRow("encoding without a value")
      << QStringList{"a.txt", "--encoding"} << false << false << "" << -1;
  QTest::newRow("unknown encoding")
      << QStringList{"--encoding", "utf-16", "a.txt"} << false << false << "" << -1;
  QTest::newRow("encoding empty after =")
      << QStringList{"--encoding="} << false << false << "" << -1;
  // The reverse case: without the option, the same word is an ordinary file name.
  QTest::newRow("file named like an encoding, no option")
      << QStringList{"utf-8"} << true << false << "utf-8" << -1;
}

void TDemoTest::viewerArguments() {
  QFETCH(QStringList, Arguments);
  QFETCH(bool, Valid);
  QFETCH(bool, Terminal);
  QFETCH(QString, File);
  QFETCH(int, Encoding);
  // A new result for each row, so its starting values apply wherever an argument is absent.
  TViewerArguments Result;
  QCOMPARE(ParseViewerArguments(Arguments, Result), Valid);
  // A refusal says why, for the usage message.
  QCOMPARE(Result.Error.isEmpty(), Valid);
  // After a refusal the other fields carry no promise.
  if (!Valid) return;
  QCOMPARE(Result.Terminal, Terminal);
  QCOMPARE(Result.File, File);
  // The column uses -1 for "not given", so zero and above stand for a real encoding value.
  QCOMPARE(Result.HasEncoding, Encoding >= 0);
  if (Result.HasEncoding) QCOMPARE(int(Result.Encoding), Encoding);
}

void TDemoTest::terminalOptionLeavesSavedChoice() {
  FForm->RestoreViewSettings();
  // This is how a command-line choice is applied: the mode and the menu mark change, but nothing
  // is saved.
  FForm->UseTerminalColours();
  QCOMPARE(View()->EscapeMode(), emTerminal);
  QVERIFY(FForm->TerminalColours1->Checked());

  TForm1 Next(nullptr, TViewerFlavour::Everyday);
  Next.RestoreViewSettings();
  // The next window restores classic mode, which shows that the call above left the settings
  // alone.
  QCOMPARE(Next.am1->EscapeMode(), emClassic);
}

void TDemoTest::encodingOptionLeavesSavedChoice() {
  // Saves Automatic through the menu first, so there is a stored choice that differs from both the
  // default and the override.
  FForm->Encoding1->Items(0)->Action()->trigger();
  FForm->RestoreViewSettings();
  // Overrides the restored choice for this window alone; the order matters, as restoring
  // afterwards would undo it.
  FForm->UseEncoding(teUtf8);
  QCOMPARE(View()->Encoding(), teUtf8);
  QVERIFY(FForm->Encoding1->Items(1)->Checked());
  QVERIFY(!FForm->Encoding1->Items(0)->Checked());

  TForm1 Next(nullptr, TViewerFlavour::Everyday);
  Next.RestoreViewSettings();
  // Automatic again, not UTF-8: the saved choice survived the override.
  QCOMPARE(Next.am1->Encoding(), teAutomatic);
}

// ---------------------------------------------------------------------------
// Hyperlinks

void TDemoTest::linkShowsInToolTip() {
  LoadTerminalLink("https://example.com/page");
  // In a scroll area the mouse and help events go to the viewport, and its coordinates are the
  // ones LinkAt takes here.
  QWidget* Client = View()->viewport();
  // A point in the first cell of the first row, which is part of "link".
  const QPoint OnLink(3, 3);
  QVERIFY(View()->LinkAt(OnLink.x(), OnLink.y()) == "https://example.com/page");

  // A help event carries the place twice, in the widget's coordinates and on the screen, where the
  // tip is put.
  QHelpEvent Rest(QEvent::ToolTip, OnLink, Client->mapToGlobal(OnLink));
  QApplication::sendEvent(Client, &Rest);
  QTRY_VERIFY(QToolTip::isVisible());
  QVERIFY2(QToolTip::text().contains(QStringLiteral("https://example.com/page")),
           qPrintable(QToolTip::text()));

  // Past the link's cells the tip goes away.
  const QPoint OffLink(Client->width() - 3, 3);
  QVERIFY(View()->LinkAt(OffLink.x(), OffLink.y()).empty());
  QHelpEvent Elsewhere(QEvent::ToolTip, OffLink, Client->mapToGlobal(OffLink));
  QApplication::sendEvent(Client, &Elsewhere);
  // Qt may hide a tip after a short delay, so the check is repeated until it is gone.
  QTRY_VERIFY(!QToolTip::isVisible());
}

void TDemoTest::ctrlClickOpensLinksOfSomeSchemes_data() {
  QTest::addColumn<QByteArray>("Target");
  // Whether Ctrl+click may hand the target to the desktop. The rows allow http, https and file,
  // and refuse the rest.
  QTest::addColumn<bool>("Opens");
  QTest::newRow("http") << QByteArray("http://example.com/") << true;
  QTest::newRow("https") << QByteArray("https://example.com/a?b=1") << true;
  QTest::newRow("file") << QByteArray("file:///tmp/notes.txt") << true;
  // Schemes are compared without regard to case. QUrl turns the scheme into small letters, on the
  // recorded and on the expected side alike.
  QTest::newRow("scheme in capitals") << QByteArray("HTTPS://example.com/") << true;
  QTest::newRow("mailto") << QByteArray("mailto:someone@example.com") << false;
  QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << false;
  // Without a scheme the target is not completed to a web address; it is left unopened.
  QTest::newRow("no scheme") << QByteArray("example.com/page") << false;
}

void TDemoTest::ctrlClickOpensLinksOfSomeSchemes() {
  QFETCH(QByteArray, Target);
  QFETCH(bool, Opens);
  // Declared before the guard below, so the handlers are removed while the recorder still exists.
  TUrlRecorder Recorder;
  // The refused schemes get handlers too: if one were opened by mistake, the recorder would show
  // it and no desktop program would start.
  const QStringList Schemes = {"http", "https", "file", "mailto", "javascript"};
  for (const QString& Scheme : Schemes) QDesktopServices::setUrlHandler(Scheme, &Recorder, "Open");
  // Handlers are global to the program, so they must be removed even when a check fails, or later
  // tests would call a destroyed recorder.
  auto Unset = qScopeGuard([&Schemes] {
    for (const QString& Scheme : Schemes) QDesktopServices::unsetUrlHandler(Scheme);
  });
  // A file link is shown and asked about first; the user says yes here.
  QStringList Asked;
  // Takes the place of the question to the user and notes the text shown; returning true means
  // yes.
  FForm->OnConfirmOpenFile = [&Asked](const QString& Shown) {
    Asked << Shown;
    return true;
  };
  LoadTerminalLink(Target);
  QWidget* Client = View()->viewport();
  const QPoint OnLink(3, 3);
  // Confirms that the point is on the link, so that a refused target cannot pass just because the
  // click missed.
  QCOMPARE(View()->LinkAt(OnLink.x(), OnLink.y()), Target.toStdString());

  // A plain click, and a Ctrl+click beside the link, open nothing.
  QTest::mouseClick(Client, Qt::LeftButton, Qt::NoModifier, OnLink);
  QTest::mouseClick(Client, Qt::LeftButton, Qt::ControlModifier, QPoint(Client->width() - 3, 3));
  QVERIFY(Recorder.Opened.isEmpty());

  QTest::mouseClick(Client, Qt::LeftButton, Qt::ControlModifier, OnLink);
  // One entry or none, so opening the same link twice would fail as well.
  const QList<QUrl> Expected =
      Opens ? QList<QUrl>{QUrl(QString::fromLatin1(Target))} : QList<QUrl>{};
  QCOMPARE(Recorder.Opened, Expected);
  const bool IsFile = Target.startsWith("file:");
  // The question shows the plain path, not the URL, and web links are opened without being asked
  // about.
  QCOMPARE(Asked, IsFile ? QStringList{QStringLiteral("/tmp/notes.txt")} : QStringList{});
}

void TDemoTest::fileLinkRefusedOpensNothing() {
  TUrlRecorder Recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &Recorder, "Open");
  auto Unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
  // Counted because an empty recorder alone could also mean that the click was never noticed.
  int Questions = 0;
  FForm->OnConfirmOpenFile = [&Questions](const QString&) {
    ++Questions;
    return false;
  };
  LoadTerminalLink("file:///usr/share/applications/launcher.desktop");
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 3));
  // The question came, exactly once, and the answer no was enough to stop the opening.
  QCOMPARE(Questions, 1);
  QVERIFY(Recorder.Opened.isEmpty());
}

// ---------------------------------------------------------------------------
// Failures that escape handlers

void TDemoTest::exceptionInMenuHandlerIsReported() {
  LoadDocument(NumberedLines(50));
  // Replaces the item's own handler with one that throws; the form is rebuilt for the next test,
  // so nothing needs restoring.
  FForm->About1->OnClick = [](TObject*) { throw EInOutError("Disk full.", 28); };
  // The exception must be caught on the way and turned into a box. If it escaped trigger, the test
  // would not reach the next line.
  FForm->About1->Action()->trigger();
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  // Just the message appears in the box; the number 28 passed with it does not.
  QCOMPARE(FBoxes->Boxes[0].Text, std::string("Disk full."));
  QCOMPARE(FBoxes->Boxes[0].Caption, Application()->Title());
  // The error icon tells this box from the plain one that reports a failed search.
  QCOMPARE(FBoxes->Boxes[0].Type, MB_OK | MB_ICONERROR);

  // The program goes on: the next command works.
  FForm->ShowPages1->Action()->trigger();
  QVERIFY(View()->ShowPages());
  // Still one box: the second command ran without an error.
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
}

void TDemoTest::exceptionInControlEventIsReported() {
  LoadDocument(NumberedLines(50));
  // Thrown from inside Qt's event delivery, caught by the message loop's notify.
  View()->OnKeyDown = [](TObject*, Word&, TShiftState) { throw std::runtime_error("Key failed."); };
  // Goes through Qt's event delivery, unlike the menu case, so another place has to catch the
  // exception.
  QTest::keyClick(View(), Qt::Key_Down);
  QCOMPARE(FBoxes->Boxes.size(), std::size_t(1));
  // A standard exception is reported by its text too, not just the program's own exception types.
  QCOMPARE(FBoxes->Boxes[0].Text, std::string("Key failed."));
  QCOMPARE(FBoxes->Boxes[0].Type, MB_OK | MB_ICONERROR);

  // Removes the throwing handler, so the next key press reaches the view's normal handling.
  View()->OnKeyDown = nullptr;
  QTest::keyClick(View(), Qt::Key_Down);
  // One line, not two: the key press that failed did not scroll, and the one after it did.
  QCOMPARE(View()->GetTopLine(), 1);
}

// ---------------------------------------------------------------------------
// The layout reader

void TDemoTest::layoutReaderBindsAndAssigns() {
  // Covers the value kinds in one layout: a string with a doubled quote, a named colour, a set, a
  // True, a handler and a reference. Menu names Menu1 before that object appears, so references
  // must be resolved after the components have been made.
  const QString Layout = QStringLiteral(
      "// a comment\n"
      "object Sample: TSampleForm\n"
      "  Caption = 'It''s mine'\n"
      "  Color = clTeal\n"
      "  Font.Name = 'Serif'\n"
      "  Font.Style = [fsBold, fsItalic]\n"
      "  Menu = Menu1\n"
      "  object Menu1: TMainMenu\n"
      "    object Item1: TMenuItem\n"
      "      Caption = '&Go'\n"
      "      Checked = True\n"
      "      OnClick = Item1Click\n"
      "    end\n"
      "  end\n"
      "end\n");
  TSampleForm Form;
  // The last argument is the name that error messages start with, as the "sample:2:" texts of the
  // rejection test show.
  TLayoutReader().ReadText(&Form, Layout, QString(), QStringLiteral("sample"));
  QCOMPARE(Form.objectName(), QStringLiteral("Sample"));
  // Two quotes in a row inside a string stand for one.
  QCOMPARE(Form.Caption(), QStringLiteral("It's mine"));
  QCOMPARE(Form.Color(), clTeal);
  QCOMPARE(Form.Font()->Name(), std::string("Serif"));
  QCOMPARE(Form.Font()->Style(), fsBold | fsItalic);
  QVERIFY(Form.Item1);
  QCOMPARE(Form.Menu()->Items(0), Form.Item1);
  // The bar must hold the same item, so assigning Menu has to build the window's menu bar as well.
  QCOMPARE(Form.menuBar()->actions().value(0), Form.Item1->Action());
  QVERIFY(Form.Item1->Checked());
  // Runs the handler that was bound by name and expects the item itself as Sender.
  Form.Item1->Action()->trigger();
  QCOMPARE(Form.Senders, QList<TObject*>{Form.Item1});
}

void TDemoTest::layoutReaderRejects_data() {
  QTest::addColumn<QString>("Layout");
  QTest::addColumn<QString>("Error");
  const QString Head = QStringLiteral("object Sample: TSampleForm\n");
  const QString Item = QStringLiteral("  object Menu1: TMainMenu\n    object Item1: TMenuItem\n");
  // Closes Item1, Menu1 and the form, in that order.
  const QString Tail = QStringLiteral("    end\n  end\nend\n");

  QTest::newRow("root of another class") << "object Other: TForm1\nend\n"
                                         << "sample:1: the layout is of TForm1";
  QTest::newRow("unknown class") << Head + "  object X: TGadget\n  end\n" + Item + Tail
                                 << "sample:2: unknown class TGadget";
  QTest::newRow("unknown property")
      << Head + "  Colour = 1\n" + Item + Tail << "sample:2: TSampleForm has no property Colour";
  QTest::newRow("unknown name") << Head + "  Color = clPink\n" + Item + Tail
                                << "sample:2: unknown name clPink";
  QTest::newRow("string for a number")
      << Head + "  Color = 'red'\n" + Item + Tail << "sample:2: Color takes a number";
  QTest::newRow("unknown handler") << Head + Item + "      OnClick = Item2Click\n" + Tail
                                   << "sample:4: TSampleForm has no method Item2Click";
  QTest::newRow("field left empty") << Head + "end\n"
                                    << "sample:1: no component for field Item1";
  QTest::newRow("component twice") << Head + Item + "    end\n    object Item1: TMenuItem\n" + Tail
                                   << "sample:5: a second component Item1";
  QTest::newRow("menu item outside a menu") << Head + "  object Item1: TMenuItem\n  end\nend\n"
                                            << "sample:2: TMenuItem cannot be placed here";
  QTest::newRow("unknown font part")
      << Head + "  Font.Weight = 5\n" + Item + Tail << "sample:2: a font has no Weight";
  QTest::newRow("unterminated string")
      << Head + "  Caption = 'abc\n" + Item + Tail << "sample:2: unterminated string";
  QTest::newRow("end missing") << Head + Item << "sample:3: 'end' missing for Item1";
  QTest::newRow("text after end") << Head + Item + Tail + "end\n"
                                  << "sample:7: text after the last 'end'";
  QTest::newRow("not a value") << Head + "  Left = 12px\n" + Item + Tail
                               << "sample:2: '12px' is not a value";
}

void TDemoTest::layoutReaderRejects() {
  QFETCH(QString, Layout);
  QFETCH(QString, Error);
  TSampleForm Form;
  // Stays empty if the reader accepts the layout; the comparison below then fails, so a layout
  // wrongly accepted is noticed.
  std::string Message;
  try {
    TLayoutReader().ReadText(&Form, Layout, QString(), QStringLiteral("sample"));
  } catch (const EReadError& Failure) {
    Message = Failure.Message();
  }
  // Just the beginning has to match, so a message may go on with more detail.
  QVERIFY2(QString::fromStdString(Message).startsWith(Error), Message.c_str());
}

// ---------------------------------------------------------------------------
// The background picture

void TDemoTest::backgroundPictureIsStoredBmp() {
  // Read from the program's built-in resources, so the test needs no file on disk.
  QFile File(QStringLiteral(":/demo/background.bmp"));
  QVERIFY(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  // The parts add up: 14 bytes of file header, 40 of information header, 256 palette entries of 4
  // bytes and 25600 pixels make 26678.
  QCOMPARE(Bytes.size(), 26678);
  // Unsigned, because the bytes serve as palette indexes below and values from 128 up would
  // otherwise turn negative.
  const auto* Data = reinterpret_cast<const uchar*>(Bytes.constData());
  // These readers take little-endian numbers at any offset, so the test does not depend on the
  // machine's byte order or alignment.
  auto U16 = [Data](int At) { return qFromLittleEndian<quint16>(Data + At); };
  auto U32 = [Data](int At) { return qFromLittleEndian<quint32>(Data + At); };
  auto I32 = [Data](int At) { return qFromLittleEndian<qint32>(Data + At); };

  QCOMPARE(Bytes.left(2), QByteArray("BM"));
  // The header's own idea of the file size must agree with the real one.
  QCOMPARE(U32(2), 26678u);
  // Where the pixels start: 14 + 40 + 256 * 4 = 1078.
  QCOMPARE(U32(10), 1078u);
  QCOMPARE(U32(14), 40u);  // BITMAPINFOHEADER
  QCOMPARE(I32(18), 160);
  QCOMPARE(I32(22), 160);  // positive: rows stored bottom-up
  QCOMPARE(U16(26), quint16(1));
  // Eight bits per pixel, so each pixel is one byte that selects a palette entry.
  QCOMPARE(U16(28), quint16(8));
  QCOMPARE(U32(30), 0u);  // BI_RGB
  // 160 * 160 bytes. Rows are padded to a multiple of 4, which 160 already is, so there are no
  // filler bytes among the pixels.
  QCOMPARE(U32(34), 25600u);
  QCOMPARE(U32(46), 256u);

  // Totals in the order red, green, blue, the reverse of the order in the palette.
  double Sum[3] = {0, 0, 0};
  int Brightest = 0;
  // Since no row has filler bytes, the loop can run straight over the pixels; their order does not
  // matter for sums and a maximum.
  for (int At = 1078; At < Bytes.size(); ++At) {
    // The palette starts at 14 + 40 = 54 with 4 bytes per entry. Index 255 lies at 54 + 1020 =
    // 1074, whose four bytes end just before the pixels at 1078.
    const uchar* Entry = Data + 54 + 4 * Data[At];  // blue, green, red, zero
    QCOMPARE(Entry[3], uchar(0));
    Sum[0] += Entry[2];
    Sum[1] += Entry[1];
    Sum[2] += Entry[0];
    // qGray weighs the channels as (11 red + 16 green + 5 blue) / 32. The average colour checked
    // below, 81, 81, 121, gives 2792 / 32, about 87.
    Brightest = std::max(Brightest, qGray(Entry[2], Entry[1], Entry[0]));
  }
  const double Pixels = 160.0 * 160.0;
  // The averages identify the picture with a tolerance of 3 per channel and also catch red and
  // blue being swapped.
  QVERIFY(qAbs(Sum[0] / Pixels - 81) < 3);
  QVERIFY(qAbs(Sum[1] / Pixels - 81) < 3);
  QVERIFY(qAbs(Sum[2] / Pixels - 121) < 3);
  // Dark everywhere, so that white text stands out on every pixel.
  QVERIFY2(Brightest < 140, QByteArray::number(Brightest).constData());
}

int main(int argc, char* argv[]) {
  // Must exist before any widget. It is also the application object whose notify catches
  // exceptions thrown in event handlers, which the failure tests depend on.
  TApplicationLoop App(argc, argv);
  // The viewer's saved choices go to a folder of the test's own.
  QTemporaryDir SettingsFolder;
  // setPath affects just the QSettings objects made afterwards, so it has to come before the
  // tests, whose init empties the settings. Both formats are redirected, so the user's own files
  // are left out of it whichever one is used.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, SettingsFolder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsFolder.path());
  // Made after the settings folder and so destroyed before it.
  TDemoTest Test;
  // Returns the number of failed tests, so the exit status is 0 when all of them pass.
  return QTest::qExec(&Test, argc, argv);
}

#include "test_demo.moc"
