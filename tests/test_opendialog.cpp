// SPDX-License-Identifier: MIT
// The open-file window and what it builds on: folders listed by the bytes of
// their names, masks matched on bytes, paths joined and cleaned as bytes, and
// the window chosen from by list, keyboard and typed names.
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "commondialogs.h"
#include "folderlisting.h"
#include "openfilesupport.h"
#include "openfilewindow.h"

using namespace chromapane;

// Drives the open-file code from both sides. Some tests call the listing, mask, naming and path
// functions directly; others press keys and buttons in a TOpenFileWindow or run the modal
// TOpenDialog, which needs its callback handed to WhenOpenFileWindowShows before Execute starts.
// They share FFolder, which init fills with a known set of entries and cleanup removes, so a test
// may add or lock things without touching the next one. Expected paths are built with PathOf and
// compared as bytes, so a name that is not UTF-8 has to come through unchanged. The macro lets
// TOpenAction be a column of a test table.
Q_DECLARE_METATYPE(TOpenAction)

namespace {
// "café.txt" with é as the Latin-1 byte E9: not UTF-8.
const QByteArray kLatin1Name = "caf\xe9.txt";

// Descriptions and masks alternate between the bars, so entry 0 stands for *.TXT and entry 1 for
// *.*. Tests that set filterCombo to index 1 rely on this order.
const QString kTextAndAll = QStringLiteral("Text files (*.TXT)|*.TXT|All Files (*.*)|*.*");

// Keeps the order of the listing and drops the folder flag.
QList<QByteArray> EntryNames(const TFolderListing& Listing) {
  QList<QByteArray> Names;
  for (const TFolderEntry& Entry : Listing.Entries) Names << Entry.Name;
  return Names;
}

// Reads NameRole and not the displayed text, because a name with bad bytes is displayed escaped
// and could not be compared with the bytes on disk. Rows come in list order, so comparing the
// result checks sorting as well.
QList<QByteArray> ListedNames(const TOpenFileWindow& Window) {
  const QAbstractItemModel* Entries = EntryList(&Window)->model();
  QList<QByteArray> Names;
  for (int Row = 0; Row < Entries->rowCount(); ++Row)
    Names << Entries->index(Row, 0).data(TOpenFileWindow::NameRole).toByteArray();
  return Names;
}

// Looks through all descendants by object name and type. The names used below, such as
// "openButton", must match those the window gives its widgets, since findChild returns null when
// nothing fits.
template <typename T>
T* Child(const QWidget& Window, const char* Name) {
  return Window.findChild<T*>(QLatin1String(Name));
}
}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot ending in
// _data is not a test itself: it fills the table whose rows the slot of the same name then reads
// with QFETCH.
class TOpenDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init before and cleanup after a test function, once for each row of its table,
  // so no row sees the folder another row left.
  void init();
  void cleanup();

  void listingKeepsBytesAndPutsFoldersFirst();
  void unreadableFolderGivesError();
  void masksOnByteNames_data();
  void masksOnByteNames();
  void displayNameShowsBadBytes_data();
  void displayNameShowsBadBytes();
  void pathsAsBytes();
  void openInputs_data();
  void openInputs();

  void choosingLatin1EntryGivesItsBytes();
  void filterChoiceAndTypedMaskChooseFiles();
  void keyboardEntersFoldersAndAcceptsFiles();
  void latin1FolderIsEnteredByItsBytes();
  void typedNameIsEncodedText();
  void hiddenNamesListedWhenTyped();
  void unreadableFolderShowsErrorLine();
  void cancelLeavesFileName();

 private:
  QByteArray Folder() const { return QFile::encodeName(FFolder->path()); }
  // Joins by hand instead of through JoinPath, so the expected values do not depend on a function
  // under test. Nothing is cleaned: "sub/../b.txt" stays as written, which openInputs needs.
  QByteArray PathOf(const QByteArray& Name) const { return Folder() + '/' + Name; }
  std::unique_ptr<TOpenFileWindow> ShowWindow(const QByteArray& Start);

  // Replaced by init and emptied by cleanup. Folder and PathOf read it, so they work only between
  // the two.
  std::unique_ptr<QTemporaryDir> FFolder;
};

// A folder holding files in both cases, a Latin-1 name, a hidden file, a
// folder, a link to it and a dangling link.
void TOpenDialogTest::init() {
  FFolder = std::make_unique<QTemporaryDir>();
  // A failed check in init makes Qt Test skip the test function, so no test runs on a half-built
  // folder.
  QVERIFY(FFolder->isValid());
  // The mixture of cases makes the sort order visible: by plain byte value README (R is 0x52)
  // would come before b.txt (b is 0x62), while a listing that ignores case puts it last.
  for (const QByteArray& Name : {QByteArray("b.txt"), QByteArray("A.TXT"), QByteArray("README"),
                                 QByteArray(".hidden"), kLatin1Name})
    QVERIFY(WriteRawName(PathOf(Name), "text\n"));
  QVERIFY(::mkdir(PathOf("sub").constData(), 0755) == 0);
  // Has to be the sole entry of sub, because the keyboard test expects exactly this name after
  // entering it.
  QVERIFY(WriteRawName(PathOf("sub/inner.txt"), "inner\n"));
  // The target is relative, and the system resolves it from the folder holding the link, so it
  // works wherever the temporary folder is.
  QVERIFY(::symlink("sub", PathOf("zlink").constData()) == 0);
  // No entry called "missing" may be created here: this link has to dangle, and other tests use
  // the same name for a folder that does not exist.
  QVERIFY(::symlink("missing", PathOf("dangling").constData()) == 0);
}

// The temporary folder's own removal goes through QString and cannot name the
// Latin-1 file.
void TOpenDialogTest::cleanup() {
  ::unlink(PathOf(kLatin1Name).constData());
  // Must follow the unlink, which gets its path from FFolder and without which the folder would
  // not be empty of the file Qt cannot name.
  FFolder.reset();
}

// Uses show and not exec, so control comes back at once and the test can drive the window line by
// line, then read result() and ChosenPath(). The window opens on filter entry 0, so files outside
// *.TXT are absent until another filter or mask is chosen.
std::unique_ptr<TOpenFileWindow> TOpenDialogTest::ShowWindow(const QByteArray& Start) {
  auto Window = std::make_unique<TOpenFileWindow>(
      nullptr, TOpenFileSetup{QStringLiteral("Open"), ParseFilter(kTextAndAll), 0, Start,
                              QStringLiteral("*")});
  Window->show();
  return Window;
}

// ---------------------------------------------------------------------------
// Listing, masks and paths

void TOpenDialogTest::listingKeepsBytesAndPutsFoldersFirst() {
  const TFolderListing Listing = ListFolder(Folder(), false);
  QVERIFY(Listing.Error.isEmpty());
  // Folders come first, and a link to a folder counts as one, while a dangling link is listed as a
  // file. Within the files case is ignored: A, b, caf, dangling, README. The hidden name is absent
  // because the second argument is false.
  const QList<TFolderEntry> Expected = {{"sub", true},    {"zlink", true},      {"A.TXT", false},
                                        {"b.txt", false}, {kLatin1Name, false}, {"dangling", false},
                                        {"README", false}};
  QCOMPARE(Listing.Entries, Expected);
  QVERIFY(EntryNames(ListFolder(Folder(), true)).contains(".hidden"));
}

void TOpenDialogTest::unreadableFolderGivesError() {
  // A folder that cannot be listed gives no entries and an error text naming it, so a caller can
  // tell it from an empty folder.
  const TFolderListing Missing = ListFolder(PathOf("missing"), false);
  QVERIFY(Missing.Entries.isEmpty());
  QVERIFY(Missing.Error.contains(QLatin1String("missing")));
  // The path exists but is a file, which has to be an error too and not an empty listing.
  QVERIFY(!ListFolder(PathOf("b.txt"), false).Error.isEmpty());
  // Permissions do not stop root, so this part needs another user.
  if (::geteuid() != 0) {
    QVERIFY(::chmod(PathOf("sub").constData(), 0) == 0);
    // The result is stored and checked only after the mode is put back. QVERIFY leaves the
    // function on failure, and a folder still at mode 0 would keep cleanup from deleting
    // inner.txt.
    const TFolderListing Locked = ListFolder(PathOf("sub"), false);
    ::chmod(PathOf("sub").constData(), 0755);
    QVERIFY(!Locked.Error.isEmpty());
  }
}

void TOpenDialogTest::masksOnByteNames_data() {
  QTest::addColumn<QByteArray>("Name");
  QTest::addColumn<QByteArray>("Mask");
  QTest::addColumn<bool>("Matches");
  QTest::newRow("same case") << QByteArray("a.TXT") << QByteArray("*.TXT") << true;
  QTest::newRow("lower name") << QByteArray("a.txt") << QByteArray("*.TXT") << true;
  QTest::newRow("mixed mask") << QByteArray("A.TXT") << QByteArray("*.tXt") << true;
  QTest::newRow("Latin-1 name") << kLatin1Name << QByteArray("*.TXT") << true;
  QTest::newRow("other extension") << QByteArray("a.log") << QByteArray("*.TXT") << false;
  // The mask has to reach the end of the name: after ".txt" has matched, ".log" is left over.
  QTest::newRow("extension not last") << QByteArray("a.txt.log") << QByteArray("*.TXT") << false;
  // With the star taking just "a", the rest of the mask matches the first ".txt" and a second one
  // remains. The match has to go back and let the star take "a.txt".
  QTest::newRow("star backtracks") << QByteArray("a.txt.txt") << QByteArray("*.txt") << true;
  QTest::newRow("no extension, *.TXT") << QByteArray("README") << QByteArray("*.TXT") << false;
  // Taken literally the mask asks for a dot, yet it has to accept names without one, as the "All
  // Files" filter needs.
  QTest::newRow("no extension, *.*") << QByteArray("README") << QByteArray("*.*") << true;
  // E9 on its own is not valid UTF-8, so here the question mark stands for a single byte.
  QTest::newRow("? over Latin-1 byte") << kLatin1Name << QByteArray("caf?.txt") << true;
  // The same letter as valid UTF-8 is the two bytes C3 A9, and one question mark has to cover
  // both.
  QTest::newRow("? over UTF-8 letter")
      << QByteArray("caf\xc3\xa9.txt") << QByteArray("caf?.txt") << true;
  // The question mark takes "f", then the mask wants a dot where the name has "e".
  QTest::newRow("? is one letter") << QByteArray("cafe.txt") << QByteArray("ca?.txt") << false;
  QTest::newRow("non-ASCII byte as is")
      << QByteArray("caf\xc3\xa9.txt") << QByteArray("caf\xc3\xa9*") << true;
  // An empty mask selects nothing; it does not mean "no restriction".
  QTest::newRow("empty mask") << QByteArray("a") << QByteArray("") << false;
}

void TOpenDialogTest::masksOnByteNames() {
  QFETCH(QByteArray, Name);
  QFETCH(QByteArray, Mask);
  QFETCH(bool, Matches);
  QCOMPARE(MatchesMask(Name, Mask), Matches);
}

void TOpenDialogTest::displayNameShowsBadBytes_data() {
  QTest::addColumn<QByteArray>("Name");
  QTest::addColumn<QString>("Shown");
  QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("café");
  // Only the bad byte is escaped; the readable characters around it stay.
  QTest::newRow("Latin-1 byte") << kLatin1Name << QStringLiteral("caf\\xE9.txt");
  // E2 82 starts a three-byte sequence whose last byte is missing. Both bytes are shown, each with
  // an escape of its own.
  QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QStringLiteral("a\\xE2\\x82");
  // A lax decoder would turn C0 AF into a slash and so display a separator that is not in the
  // name.
  QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\\xC0\\xAF");
  QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xED\\xA0\\x80");
  QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("😀");
  // A line feed is valid UTF-8, yet it is escaped as well, which keeps a name on one line of the
  // list.
  QTest::newRow("line feed") << QByteArray("a\nb") << QStringLiteral("a\\x0Ab");
}

void TOpenDialogTest::displayNameShowsBadBytes() {
  QFETCH(QByteArray, Name);
  QFETCH(QString, Shown);
  QCOMPARE(DisplayName(Name), Shown);
}

void TOpenDialogTest::pathsAsBytes() {
  // The double slash and "." vanish, ".." takes b away, and the final slash is dropped.
  QCOMPARE(CleanPath("/a//b/./../c/"), QByteArray("/a/c"));
  // Going up from the root stays at the root; the ParentFolder check on "/" below expects the
  // same.
  QCOMPARE(CleanPath("/.."), QByteArray("/"));
  QCOMPARE(CleanPath("x"), CurrentFolder() + "/x");
  QCOMPARE(ParentFolder("/a/caf\xe9"), QByteArray("/a"));
  QCOMPARE(ParentFolder("/a"), QByteArray("/"));
  QCOMPARE(ParentFolder("/"), QByteArray("/"));
  QCOMPARE(JoinPath("/a", "b"), QByteArray("/a/b"));
  QCOMPARE(JoinPath("/", "b"), QByteArray("/b"));
  // A second part that starts with a slash is a whole path and replaces the first.
  QCOMPARE(JoinPath("/a", "/b"), QByteArray("/b"));
}

void TOpenDialogTest::openInputs_data() {
  QTest::addColumn<QByteArray>("Typed");
  QTest::addColumn<QString>("DefaultExt");
  QTest::addColumn<TOpenAction>("Action");
  QTest::addColumn<QByteArray>("Where");  // relative to the folder
  QTest::addColumn<QByteArray>("Mask");
  const QString None;
  const auto Accept = TOpenAction::Accept;
  QTest::newRow("file") << QByteArray("b.txt") << None << Accept << QByteArray("b.txt")
                        << QByteArray();
  QTest::newRow("folder") << QByteArray("sub") << None << TOpenAction::EnterFolder
                          << QByteArray("sub") << QByteArray();
  // The link is followed to decide that this is a folder, but the path keeps the link's own name
  // and loses the final slash.
  QTest::newRow("link to folder") << QByteArray("zlink/") << None << TOpenAction::EnterFolder
                                  << QByteArray("zlink") << QByteArray();
  // A wildcard in the last part turns that part into a mask, and what stands before it becomes the
  // folder to show.
  QTest::newRow("mask") << QByteArray("sub/*.log") << None << TOpenAction::ApplyMask
                        << QByteArray("sub") << QByteArray("*.log");
  // Neither new nor new.txt exists, and the step is still Accept: resolving typed text does not
  // demand an existing file.
  QTest::newRow("default extension") << QByteArray("new") << QStringLiteral("txt") << Accept
                                     << QByteArray("new.txt") << QByteArray();
  // The dot is not doubled, so "txt" and ".txt" mean the same default extension.
  QTest::newRow("dotted default extension") << QByteArray("new") << QStringLiteral(".txt") << Accept
                                            << QByteArray("new.txt") << QByteArray();
  QTest::newRow("wildcard extension appends nothing")
      << QByteArray("new") << QStringLiteral("*") << Accept << QByteArray("new") << QByteArray();
  QTest::newRow("name with extension") << QByteArray("new.log") << QStringLiteral("txt") << Accept
                                       << QByteArray("new.log") << QByteArray();
  // The folder check comes before the extension is added; otherwise the typed name would turn into
  // sub.txt and be accepted as a file.
  QTest::newRow("folder never extended")
      << QByteArray("sub") << QStringLiteral("txt") << TOpenAction::EnterFolder << QByteArray("sub")
      << QByteArray();
  QTest::newRow("up and back") << QByteArray("sub/../b.txt") << None << Accept
                               << QByteArray("b.txt") << QByteArray();
}

void TOpenDialogTest::openInputs() {
  QFETCH(QByteArray, Typed);
  QFETCH(QString, DefaultExt);
  QFETCH(TOpenAction, Action);
  QFETCH(QByteArray, Where);
  QFETCH(QByteArray, Mask);
  const TOpenStep Step = ResolveOpenInput(Folder(), Typed, DefaultExt);
  QCOMPARE(Step.Action, Action);
  QCOMPARE(Step.Path, PathOf(Where));
  QCOMPARE(Step.Mask, Mask);
  // A whole path typed goes to the same place.
  QCOMPARE(ResolveOpenInput("/", PathOf(Typed), DefaultExt).Path, Step.Path);
}

// ---------------------------------------------------------------------------
// The window

void TOpenDialogTest::choosingLatin1EntryGivesItsBytes() {
  TOpenDialog Dialog;
  Dialog.SetInitialDir(FFolder->path());
  Dialog.SetFilter(kTextAndAll);
  bool Shown = false;
  // Execute returns only once the window has closed, so the work on it is set up beforehand. A
  // QVERIFY in the lambda leaves just the lambda, which is why the displayed text is reported
  // through Shown and checked at the end.
  WhenOpenFileWindowShows([&](TOpenFileWindow* Window) {
    const QModelIndex Entry = EntryNamed(Window, kLatin1Name);
    QVERIFY(Entry.isValid());
    Shown = Entry.data().toString() == QStringLiteral("caf\\xE9.txt");
    EntryList(Window)->setCurrentIndex(Entry);
    Child<QPushButton>(*Window, "openButton")->click();
  });
  QVERIFY(Dialog.Execute());
  QVERIFY(Shown);
  // The bytes must be those on disk, with E9 intact. FileName is compared with the decoded form,
  // which need not lead back to the same bytes.
  QCOMPARE(Dialog.FileNameBytes(), PathOf(kLatin1Name));
  QCOMPARE(Dialog.FileName(), QFile::decodeName(PathOf(kLatin1Name)));
}

void TOpenDialogTest::filterChoiceAndTypedMaskChooseFiles() {
  auto Window = ShowWindow(Folder());
  const QList<QByteArray> Folders = {"sub", "zlink"};
  const QList<QByteArray> TextFiles = {"A.TXT", "b.txt", kLatin1Name};
  // Both extra names sort after the text files, so appending them keeps the order of the list.
  const QList<QByteArray> AllFiles = TextFiles + QList<QByteArray>{"dangling", "README"};
  // Folders stay listed although neither name matches *.TXT; a mask applies to files alone.
  QCOMPARE(ListedNames(*Window), Folders + TextFiles);
  Child<QComboBox>(*Window, "filterCombo")->setCurrentIndex(1);
  QCOMPARE(ListedNames(*Window), Folders + AllFiles);
  // A typed mask makes Open narrow the list and keep the window, where a plain name would be
  // accepted and close it.
  Child<QLineEdit>(*Window, "fileNameEdit")->setText(QStringLiteral("READ*"));
  Child<QPushButton>(*Window, "openButton")->click();
  QVERIFY(Window->isVisible());
  QCOMPARE(ListedNames(*Window), Folders + QByteArrayList{"README"});
}

void TOpenDialogTest::keyboardEntersFoldersAndAcceptsFiles() {
  auto Window = ShowWindow(Folder());
  QListView* List = EntryList(Window.get());
  List->setFocus();
  List->setCurrentIndex(EntryNamed(Window.get(), "sub"));
  QTest::keyClick(List, Qt::Key_Return);
  QVERIFY(Window->isVisible());
  QCOMPARE(Window->Folder(), PathOf("sub"));
  QCOMPARE(ListedNames(*Window), QByteArrayList{"inner.txt"});

  QTest::keyClick(List, Qt::Key_Backspace);
  QCOMPARE(Window->Folder(), Folder());
  // Alt+Up is a shortcut, and Qt delivers shortcuts to the active window, so the test waits for
  // activation before sending it.
  Window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Window.get()));
  QTest::keyClick(Window.get(), Qt::Key_Up, Qt::AltModifier);
  // A button's shortcut presses it after a short animation.
  QTRY_COMPARE(Window->Folder(), ParentFolder(Folder()));

  auto* FolderBox = Child<QLineEdit>(*Window, "folderEdit");
  FolderBox->setText(FFolder->path() + QStringLiteral("/sub"));
  // Return in this box must go to the typed folder and not also press a default button, which is
  // why the window has to be still visible afterwards.
  QTest::keyClick(FolderBox, Qt::Key_Return);
  QVERIFY(Window->isVisible());
  QCOMPARE(Window->Folder(), PathOf("sub"));

  List->setCurrentIndex(EntryNamed(Window.get(), "inner.txt"));
  QTest::keyClick(List, Qt::Key_Return);
  QCOMPARE(Window->result(), int(QDialog::Accepted));
  QCOMPARE(Window->ChosenPath(), PathOf("sub/inner.txt"));
}

void TOpenDialogTest::latin1FolderIsEnteredByItsBytes() {
  const QByteArray Latin1Folder = "d\xe9p\xf4t";
  QVERIFY(::mkdir(PathOf(Latin1Folder).constData(), 0755) == 0);
  QVERIFY(WriteRawName(PathOf(Latin1Folder + "/" + kLatin1Name), "text\n"));
  // Runs even when a check below fails, so the names Qt cannot express are gone before cleanup.
  // The file goes first because rmdir needs an empty folder.
  const auto Remove = qScopeGuard([&] {
    ::unlink(PathOf(Latin1Folder + "/" + kLatin1Name).constData());
    ::rmdir(PathOf(Latin1Folder).constData());
  });
  auto Window = ShowWindow(Folder());
  QListView* List = EntryList(Window.get());
  // A double click is a click and then the second press.
  const QPoint Where = List->visualRect(EntryNamed(Window.get(), Latin1Folder)).center();
  // The events go to the viewport because visualRect gives positions in its coordinates.
  QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, Where);
  QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, Where);
  QCOMPARE(Window->Folder(), PathOf(Latin1Folder));
  QCOMPARE(Child<QLineEdit>(*Window, "folderEdit")->text(),
           DisplayName(Folder()) + QStringLiteral("/d\\xE9p\\xF4t"));

  // Enter in the folder box, unchanged, stays in the same folder.
  QTest::keyClick(Child<QLineEdit>(*Window, "folderEdit"), Qt::Key_Return);
  // The box holds the escaped text, and taken as a name it would lead to a folder spelled with
  // backslashes. The window therefore has to keep the bytes while the text is untouched.
  QCOMPARE(Window->Folder(), PathOf(Latin1Folder));
  List->setCurrentIndex(EntryNamed(Window.get(), kLatin1Name));
  Child<QPushButton>(*Window, "openButton")->click();
  QCOMPARE(Window->result(), int(QDialog::Accepted));
  QCOMPARE(Window->ChosenPath(), PathOf(Latin1Folder + "/" + kLatin1Name));
}

void TOpenDialogTest::typedNameIsEncodedText() {
  auto Window = ShowWindow(Folder());
  // Chosen from the list first, then replaced by typing.
  QListView* List = EntryList(Window.get());
  // Leaves the bytes of the chosen entry in the window, so the test can tell whether typing really
  // replaces them.
  List->setCurrentIndex(EntryNamed(Window.get(), kLatin1Name));
  auto* NameBox = Child<QLineEdit>(*Window, "fileNameEdit");
  NameBox->setText(QStringLiteral("café.txt"));
  QTest::keyClick(NameBox, Qt::Key_Return);
  QCOMPARE(Window->result(), int(QDialog::Accepted));
  // The typed letter arrives as C3 A9, not as the E9 of the entry chosen before. No file has that
  // name, and it is accepted all the same.
  QCOMPARE(Window->ChosenPath(), PathOf("caf\xc3\xa9.txt"));
}

void TOpenDialogTest::hiddenNamesListedWhenTyped() {
  auto Window = ShowWindow(Folder());
  // With the first filter .hidden would be missing for failing the *.TXT mask, and the test would
  // show nothing about hidden names.
  Child<QComboBox>(*Window, "filterCombo")->setCurrentIndex(1);
  QVERIFY(!ListedNames(*Window).contains(".hidden"));
  auto* NameBox = Child<QLineEdit>(*Window, "fileNameEdit");
  // A leading dot typed in the name box brings hidden names in while typing, with no press of
  // Open, and emptying the box takes them out again.
  QTest::keyClicks(NameBox, QStringLiteral(".h"));
  QVERIFY(ListedNames(*Window).contains(".hidden"));
  NameBox->clear();
  QVERIFY(!ListedNames(*Window).contains(".hidden"));
}

void TOpenDialogTest::unreadableFolderShowsErrorLine() {
  auto Window = ShowWindow(PathOf("missing"));
  auto* ErrorLine = Child<QLabel>(*Window, "errorLine");
  QVERIFY(ErrorLine->isVisible());
  QVERIFY(ErrorLine->text().contains(QLatin1String("missing")));
  QVERIFY(ListedNames(*Window).isEmpty());
  // Open with nothing typed and nothing listed does nothing.
  Child<QPushButton>(*Window, "openButton")->click();
  QVERIFY(Window->isVisible());

  // The parent is found from the path alone, so going up works from a folder that does not exist.
  // The error line disappears once a listing succeeds.
  Child<QToolButton>(*Window, "upButton")->click();
  QCOMPARE(Window->Folder(), Folder());
  QVERIFY(!ErrorLine->isVisible());
  QVERIFY(!ListedNames(*Window).isEmpty());
}

void TOpenDialogTest::cancelLeavesFileName() {
  TOpenDialog Dialog;
  Dialog.SetFileName(QFile::decodeName(PathOf("b.txt")));
  QByteArray StartedIn;
  WhenOpenFileWindowShows([&](TOpenFileWindow* Window) {
    StartedIn = Window->Folder();
    // Escape rejects the dialog, so Execute gives false and the name set beforehand has to
    // survive.
    QTest::keyClick(Window, Qt::Key_Escape);
  });
  QVERIFY(!Dialog.Execute());
  // No initial folder was set; the window starts in the folder of the file name.
  QCOMPARE(StartedIn, Folder());
  QCOMPARE(Dialog.FileNameBytes(), PathOf("b.txt"));
}

// Supplies main with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TOpenDialogTest)
#include "test_opendialog.moc"
