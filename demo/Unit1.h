// SPDX-License-Identifier: MIT
// The viewer's main window: a menu, the document view filling the client area,
// an open dialog and a find dialog, all built from the stored layout
// Unit1.layout; hyperlinks in the view shown as tool tips and opened by
// Ctrl+click. The everyday viewer adds in code a View menu whose choices are
// kept between runs, more File items, a status bar, a find bar and keys.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "chromapane.h"
#include "findbar.h"
#include "forms.h"

class QHelpEvent;
class QKeyEvent;
class QDockWidget;
class QLabel;
class QLayout;
class QLineEdit;
class QSpinBox;
class QMouseEvent;
class QUrl;
namespace chromapane {
class TAsyncLoad;
class TAsyncSearch;
class TStreamDocument;
}  // namespace chromapane

using namespace chromapane;

// From this many lines a search can take long enough (a file read through
// its mapping most of all) for the window to search in the background, where
// it stays responsive and Escape stops it.
inline constexpr int kBackgroundSearchLines = 1'000'000;

// Which program a window serves: the demonstration exactly as its stored
// layout describes it, or the everyday viewer with its additions.
enum class TViewerFlavour { Demo, Everyday };

class TForm1 : public TForm {
  Q_OBJECT
  // The components, filled by name from the stored layout.
  Q_PROPERTY(TMainMenu* MainMenu1 MEMBER MainMenu1)
  Q_PROPERTY(TMenuItem* File1 MEMBER File1)
  Q_PROPERTY(TMenuItem* Open1 MEMBER Open1)
  Q_PROPERTY(TMenuItem* N1 MEMBER N1)
  Q_PROPERTY(TMenuItem* Exit1 MEMBER Exit1)
  Q_PROPERTY(TMenuItem* About1 MEMBER About1)
  Q_PROPERTY(TOpenDialog* OpenDialog1 MEMBER OpenDialog1)
  Q_PROPERTY(TMenuItem* Search1 MEMBER Search1)
  Q_PROPERTY(TMenuItem* ShowPages1 MEMBER ShowPages1)
  Q_PROPERTY(TMenuItem* mnPrnt MEMBER mnPrnt)
  Q_PROPERTY(TFindDialog* FindDialog1 MEMBER FindDialog1)
  Q_PROPERTY(TChromapane* am1 MEMBER am1)

 public:
  // Builds the window from its stored layout, adds the everyday viewer's
  // commands when Flavour asks for them, then runs FormCreate.
  explicit TForm1(QWidget* Owner = nullptr, TViewerFlavour Flavour = TViewerFlavour::Demo);
  ~TForm1() override;

  /// Which program the window serves.
  TViewerFlavour Flavour() const { return FFlavour; }
  /// Whether the window is the everyday viewer's.
  bool Everyday() const { return FFlavour == TViewerFlavour::Everyday; }
  /// The program's name: chromapane-demo or chromapane.
  QString ProgramName() const;
  /// The QSettings application name under which the window keeps its choices.
  QString SettingsApplication() const;

  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* File1 = nullptr;
  TMenuItem* Open1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* Exit1 = nullptr;
  TMenuItem* About1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TMenuItem* Search1 = nullptr;
  TMenuItem* ShowPages1 = nullptr;
  TMenuItem* mnPrnt = nullptr;
  TFindDialog* FindDialog1 = nullptr;
  TChromapane* am1 = nullptr;

  // The View menu, made in code after the stored layout (and so not fields
  // that the layout fills; each has its field's object name): Terminal
  // colours, Palette (one item per preset), Minimum contrast, Show control
  // characters, Encoding (Automatic, UTF-8, Windows-1251).
  TMenuItem* View1 = nullptr;
  TMenuItem* TerminalColours1 = nullptr;
  TMenuItem* Palette1 = nullptr;
  TMenuItem* MinimumContrast1 = nullptr;
  TMenuItem* ShowControlChars1 = nullptr;
  TMenuItem* Encoding1 = nullptr;
  // After those: Status bar, Follow end of file, Zoom In, Zoom Out, Reset
  // Zoom, Go to Line..., Find Next, Find Previous.
  TMenuItem* StatusBar1 = nullptr;
  TMenuItem* Follow1 = nullptr;
  TMenuItem* ZoomIn1 = nullptr;
  TMenuItem* ZoomOut1 = nullptr;
  TMenuItem* ResetZoom1 = nullptr;
  TMenuItem* GoToLine1 = nullptr;
  TMenuItem* FindNext1 = nullptr;
  TMenuItem* FindPrevious1 = nullptr;
  TMenuItem* FilteredView1 = nullptr;
  TMenuItem* HideLines1 = nullptr;
  TMenuItem* HiddenLines1 = nullptr;
  // In the File menu after Show Pages: Export as HTML, the printing dialogs,
  // Reload and the recently opened files.
  TMenuItem* ExportHtml1 = nullptr;
  TMenuItem* PrintPreview1 = nullptr;
  TMenuItem* PrintSetup1 = nullptr;
  TMenuItem* Reload1 = nullptr;
  TMenuItem* RecentFiles1 = nullptr;
  // After Exit and a separator: Save a Copy, Run Command and Stop Command.
  TMenuItem* SaveCopy1 = nullptr;
  TMenuItem* RunCommand1 = nullptr;
  TMenuItem* StopCommand1 = nullptr;

  // The status bar's fields (the bar shows while View > Status bar is checked).
  QLabel* FileStatus = nullptr;
  QLabel* PositionStatus = nullptr;
  // Left empty for the caret's position, for whoever shows a caret.
  QLabel* CaretStatus = nullptr;
  QLabel* LinesStatus = nullptr;
  QLabel* SizeStatus = nullptr;
  QLabel* EncodingStatus = nullptr;
  QLabel* FollowStatus = nullptr;
  TMenuItem* LineNumbers1 = nullptr;
  TMenuItem* WordWrap1 = nullptr;
  // View > Background picture: the layout's tiled picture, or the plain colour.
  TMenuItem* BackgroundPicture1 = nullptr;

  // The find bar at the bottom of the window (hidden until Ctrl+F).
  TFindBar* FindBar1 = nullptr;
  // View > Toggle Mark (Ctrl+M), Next Mark (F2), Previous Mark (Shift+F2) and
  // the Highlighters submenu: None, one checkable item per named set, Edit
  // Highlighters..., Import JSON..., Export JSON...
  TMenuItem* ToggleMark1 = nullptr;
  TMenuItem* NextMark1 = nullptr;
  TMenuItem* PreviousMark1 = nullptr;
  TMenuItem* Highlighters1 = nullptr;
  // View > Overview Strip: the strip of ticks beside the scroll bar, kept between runs.
  TMenuItem* Overview1 = nullptr;
  void SetOverviewShown(bool Shown);

  // Marks or unmarks the caret's line (the top line when nothing is selected).
  void ToggleMarkAtCaret();
  // The named highlighter sets kept between runs, and the one in use (empty: none).
  const std::vector<THighlightSet>& HighlightSets() const { return FHighlightSets; }
  QString ActiveHighlightSet() const { return FActiveHighlightSet; }
  // Replaces the sets, keeps them, and uses the one named Active (none when no set has that name).
  void SetHighlightSets(std::vector<THighlightSet> Sets, const QString& Active);
  // Uses the set named Name in both views (empty or unknown: none) and keeps the choice.
  void ChooseHighlightSet(const QString& Name);
  // Adds the sets in the JSON file at Path, replacing those of the same
  // name; false with Error set (and nothing changed) when it cannot.
  bool ImportHighlighters(const QString& Path, QString& Error);
  // Writes every set to Path as JSON; false with Error set when it cannot.
  bool ExportHighlighters(const QString& Path, QString& Error);

  // Shows the document in the file at Path, read whole on this thread
  // whatever its size (as a rendering to a picture needs).
  void OpenDocument(const QString& Path);
  // Opens a document as the window opens every file (Open, the command line,
  // a drop, Recent Files): a large file is indexed in the background, with
  // its progress in the status bar.
  void OpenDocumentInBackground(const QString& Path);
  // The same for a file name as the system's bytes, which need not be UTF-8;
  // InBackground indexes a large file on a worker, as the Open command does.
  void OpenFileName(const QByteArray& FileName, bool InBackground = false);

  /// Shows what arrives on Descriptor (standard input by default) as it
  /// arrives, spooled to a temporary file; the window then owns Descriptor.
  void OpenStandardInput(int Descriptor = 0);
  // Shows or hides the filtered view (made the first time).
  void ToggleFilteredView();
  void CreateFilteredView();
  void ForgetFilteredView();
  // Shows the line chosen in the filtered view in the main view, selected.
  void ShowFilteredLine();
  /// Runs Arguments (passed as given, no shell) under a pseudo-terminal in
  /// terminal colours and shows its output as it comes; a program that cannot
  /// start is reported with the system's reason.
  void RunCommand(const std::vector<std::string>& Arguments);
  /// Ctrl+C while a command runs: SIGINT to it, SIGKILL the second time;
  /// false when no command runs.
  bool InterruptCommand();
  /// The stream the view shows (standard input or a command), or null.
  chromapane::TStreamDocument* Stream() const { return FStream; }
  // The filtered view and its query line, once View > Filtered View made them.
  chromapane::TChromapane* FilterView() const { return FFilterView; }
  QLineEdit* FilterEdit() const { return FFilterEdit; }
  // The filtered view's context count, its breadcrumb and its chain of queries.
  QSpinBox* FilterContextBox() const { return FFilterContext; }
  QLabel* FilterCrumbs() const { return FFilterCrumbs; }
  const QStringList& FilterChain() const { return FFilterChain; }
  // Filters the filtered view's results again by the query typed: one more step of the chain.
  void FilterAgain();
  // Goes back to step Step (from 0) of the filtered view's chain, dropping those after it.
  void GoBackInFilterChain(int Step);

  // View > Hide Lines...: asks for the queries of the lines to keep and to hide.
  void HideLines1Click();
  // Hides the main view's lines that Include does not match or Exclude does
  // (either may be empty), and turns the hiding on; false with Error when a
  // query is malformed, and nothing changes.
  bool SetHiddenLines(const QString& Include, const QString& Exclude, QString& Error);
  // View > Hidden Lines On/Off: hides the lines again, or shows every line.
  void SetLinesHidden(bool Hidden);
  bool LinesHidden() const { return FLinesHidden; }
  /// Whether the document is a stream rather than a file.
  bool ShowsStream() const;
  /// File > Save a Copy...: writes the document's bytes as read (a stream's as
  /// received) to Path; false with Error set when it cannot.
  bool SaveCopyTo(const QString& Path, QString& Error);
  bool SaveDecompressedCopy(const std::string& Source, const QString& Path, QString& Error);

  // Scrolls document line Line (from 1; page markers not counted) to the top.
  void GoToLine(int Line);
  // Searches again for the find dialog's last text; asks for one when there is none.
  void FindAgain(bool Down);
  // Documents of at least this many lines are searched in the background,
  // with the progress in the status bar; smaller ones at once.
  int BackgroundSearchLines = kBackgroundSearchLines;
  // Changes the document font's size by Steps points (0: back to the start size).
  void Zoom(int Steps);
  // Follows the document's file as it grows, or stops.
  void SetFollowing(bool Follow);
  bool Following() const;
  // Shows or hides the status bar.
  void SetStatusBarShown(bool Shown);
  // The recently opened files, newest first, as the system's bytes.
  QList<QByteArray> RecentFiles() const;
  // File > Reload: opens the document's file again as every file is opened,
  // keeping the top line; a file gone leaves the lines read, with the error.
  void ReloadDocument();
  // File > Print Preview...: the printed pages in a preview window.
  void PrintPreview();
  // File > Print Setup...: a print dialog (printer, pages, copies), then prints.
  void PrintSetup();
  // Applies the status bar and zoom choices that an earlier run saved.
  void RestoreViewerSettings();
  // Applies the window geometry an earlier run saved.
  void RestoreGeometry();
  // The resource that holds the stored layout.
  static QString LayoutResource();

  // Applies the View menu choices that an earlier run saved.
  void RestoreViewSettings();
  // Terminal colours for this run only (the --terminal option): the saved
  // choice stays as it was.
  void UseTerminalColours();
  // Reads documents in Encoding for this run only (the --encoding option),
  // re-reading an open one; the saved choice stays as it was.
  void UseEncoding(TTextEncoding Encoding);
  // Writes the document as an HTML page to Path; false with Error set when
  // the file cannot be written.
  bool ExportHtmlTo(const QString& Path, QString& Error);

  // Whether Ctrl+click opens a hyperlink to Url: only file, http and https.
  static bool IsOpenableLink(const QUrl& Url);
  // Asked before a file: link goes to the desktop's opener, with the target
  // shown; true to open it. A question box unless replaced (tests do).
  std::function<bool(const QString& Target)> OnConfirmOpenFile;

  // The everyday viewer's defaults, read before its saved choices: terminal
  // colours, automatic encoding, the xterm palette, minimum contrast 4.5:1 on
  // the plain background colour, and the status bar. The demonstration keeps
  // its layout's settings.
  void ApplyEverydayDefaults();
  // The everyday About box's text: version, Qt version and the licence.
  static QString AboutText();
  // Shows the view's file in the caption ("NAME — chromapane") in the everyday viewer.
  void UpdateCaption();
  // The status bar's message line, where the everyday viewer notes wrapped
  // searches and failures.
  QString StatusMessage() const;

  // Event handlers, bound by name from the stored layout.
 public slots:
  // Start-up adjustments of the view once the layout is in place.
  void FormCreate(TObject* Sender);
  // File > Open: asks for a file and loads it into the view.
  void Open1Click(TObject* Sender);
  // File > Exit: closes the window, which ends the program.
  void Exit1Click(TObject* Sender);
  // About: has no effect in the demonstration; the everyday viewer's About box.
  void About1Click(TObject* Sender);
  // File > Show Pages: turns the page markers on or off, with the check mark
  // (the everyday viewer keeps the top line where it was).
  void ShowPages1Click(TObject* Sender);
  // Search: opens the find dialog; searches start at the first visible line.
  void Search1Click(TObject* Sender);
  // The find dialog's Find Next: searches from the last hit on (the everyday
  // viewer wraps around at the end and drops the find bar's highlight).
  void FindDialog1Find(TObject* Sender);
  // File > Print: prints the whole document on the default printer.
  void mnPrntClick(TObject* Sender);
  // View > Terminal colours: switches between the view's own colour codes and
  // terminal interpretation.
  void TerminalColours1Click(TObject* Sender);
  // View > Show control characters: turns the ^X display on or off.
  void ShowControlChars1Click(TObject* Sender);
  // File > Export as HTML...: asks for a file name and writes the document
  // there as a web page.
  void ExportHtml1Click(TObject* Sender);
  // View > Line numbers: turns the line-number gutter on or off.
  void LineNumbers1Click(TObject* Sender);
  void WordWrap1Click(TObject* Sender);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void CreateViewMenu();
  // A new item under Parent (none: top level, added by the caller), with the
  // object name Name.
  TMenuItem* AddMenuItem(TMenuItem* Parent, const QString& Name, const QString& Caption,
                         TNotifyEvent OnClick);
  // Puts the check marks of the View menu where the view's settings are.
  void UpdateViewMenu();
  void ChoosePalette(const QString& Name);
  void ChooseMinimumContrast(double Ratio);
  void ChooseEncoding(TTextEncoding Encoding);
  // The view reads its file again in Encoding or Mode: in the background
  // when it is large, with the progress shown and Escape to stop it.
  void SetEncodingReadingAgain(TTextEncoding Encoding);
  void SetEscapeModeReadingAgain(TEscapeMode Mode);
  bool ShowLinkTip(QHelpEvent* Event);
  bool OpenLinkOnCtrlClick(QMouseEvent* Event);
  void CreateViewerCommands();
  // File > Save a Copy..., Run Command... and Stop Command.
  void CreateStreamCommands();
  void RunCommand1Click();
  void SaveCopy1Click();
  // The stream's state changed: status bar, caption and the Stop item follow.
  void StreamChanged();
  chromapane::TStreamDocument* MakeStream();
  // A stream's spool is read again after a change of mode or encoding, which
  // re-read the view's file without the stream knowing.
  void StreamReadAgain();
  // Searches for Typed from the last hit, as the find dialog's Find Next does.
  void SearchFor(const QString& Typed, bool Down);
  // What a search that found its text on Line does: moves the next start there
  // and keeps the find dialog off the hit.
  void SearchFound(int Line);
  // The box that tells that Typed was not found.
  void SearchMissed(const QString& Typed);
  // Prints the whole document or pages From to To on Device (none: the default
  // printer), showing the pages' progress with a way to cancel.
  void PrintWithProgress(class QPrinter* Device, int From, int To, bool AllPages);
  void CreateStatusBar();
  void UpdateStatusBar();
  // "Ln X, Col Y" of the selection's moving end, in document lines.
  QString CaretText() const;
  void GoToLine1Click(TObject* Sender);
  void RememberRecentFile(const QByteArray& FileName);
  void UpdateRecentFilesMenu();
  // Moves the find dialog off the view's row Row, so the hit there stays visible.
  void KeepFindDialogOffRow(int Row);

  // The document shown has changed: the find bar counts anew.
  void DocumentShown();

  // Everyday commands beside the View menu's choice tables: Ctrl+O, the open
  // dialog's filter, View > Background picture, failures reported in full.
  void CreateEverydayCommands();
  // What the everyday viewer does with a failure the view reports: a box
  // with what failed and why, and the same in the status bar.
  void ReportFailure(const QString& Message, const QString& Cause);
  // A search from the other end of the document, as the everyday viewer
  // continues one that reached the end; true when it found Needle.
  bool SearchWrapped(const std::string& Needle, bool Down);
  // The same for a search in the background that missed: it starts again
  // from the other end, once.
  void WrapBackgroundSearch();
  // The start line of a search from the other end of the document.
  int WrappedStartLine(bool Down) const;
  // "Search wrapped to the top" (or bottom) in the status bar.
  void NoteSearchWrapped(bool Down);
  // The find bar's highlight goes when another search takes over.
  void ClearFindBarHighlight();
  // Scrolls to the end after a resize when following at the end.
  void KeepEndOnResize();
  // Turns page markers on or off, the same document line staying at the top.
  void SetShowPagesKeepingLine(bool Show);
  void ShowAbout();
  // Shows the layout's background picture, or the plain background colour.
  void SetBackgroundPicture(bool Shown);
  void RestoreBackgroundPicture();
  // The open dialog starts in the folder of the last file opened through it.
  void PrepareOpenDialog();
  void RememberOpenFolder();
  // The marks and highlighter commands of the View menu, and the highlighter
  // sets an earlier run kept.
  void CreateMarkCommands();
  void RebuildHighlightersMenu();
  void EditHighlighters();
  void ImportHighlightersClick();
  void ExportHighlightersClick();
  // The canonical path that marks of the document are kept under; empty for
  // a stream or no file.
  QString MarksKey() const;
  // Keeps the document's marks under its file / puts the file's kept marks in place.
  void SaveMarks();
  void RestoreMarks();
  // The pager keys (viewerkeys.h); true when Key was one of them.
  bool HandleViewerKey(const QKeyEvent* Key);
  // Hands Key to the view's own key table.
  void SendViewKey(int Key, Qt::KeyboardModifiers Modifiers);
  QSettings Settings() const;
  void SaveViewSetting(const QString& Key, const QVariant& Value);

  TViewerFlavour FFlavour = TViewerFlavour::Demo;
  bool FFollowing = false;
  bool FPassKeys = false;  // a key sent to the view's own table, not looked up again  // following
                           // the document's file as it grows
  int FSearchLine = 0;     // the line the next search starts from: the last hit
  chromapane::TAsyncLoad* FAsyncLoad = nullptr;      // loads large files in the background
  chromapane::TAsyncSearch* FAsyncSearch = nullptr;  // searches large documents in the background
  QString FSearchTyped;             // what the background search looks for, as typed
  std::string FBackgroundNeedle;    // and as the document's bytes
  bool FBackgroundDown = true;      // its direction
  bool FBackgroundWrapped = false;  // whether it has gone on from the other end
  int FZoomSteps = 0;
  QByteArray FFileName;  // the open document's file, as the system's bytes
  chromapane::TStreamDocument* FStream = nullptr;  // made with the first stream shown
  // The filtered view, its query and its dock under the main view.
  QDockWidget* FFilterDock = nullptr;
  QLineEdit* FFilterEdit = nullptr;
  chromapane::TChromapane* FFilterView = nullptr;
  QSpinBox* FFilterContext = nullptr;
  QLabel* FFilterCrumbs = nullptr;
  QStringList FFilterChain;  // each step narrows the one before
  // The filtered view's row of controls above its lines, and its handlers.
  QLayout* CreateFilterControls(QWidget* Pane);
  void StartFilterChain();
  void ApplyFilterChain();
  // The main view's hidden lines: the queries, whether they apply now, and the
  // document line to show once the lines are found.
  QString FHideInclude;
  QString FHideExclude;
  bool FLinesHidden = false;
  int FHiddenKeepLine = -1;
  void CreateLineHidingCommands();
  void HiddenLinesFound();
  void HidingFailed(const QString& Message);
  std::vector<THighlightSet> FHighlightSets;
  QString FActiveHighlightSet;
};

// The view's font size as the window starts, and as Reset Zoom leaves it.
inline constexpr int kViewFontSize = 11;

// Where the viewer keeps its View menu choices (QSettings names): the
// demonstration and the everyday viewer each under their own application name.
inline constexpr char kSettingsOrganisation[] = "chromapane";
inline constexpr char kSettingsApplication[] = "chromapane-demo";
inline constexpr char kEverydaySettingsApplication[] = "chromapane";

// What the viewer's command line asks for:
// "[--terminal] [--encoding auto|utf-8|windows-1251] [FILE]".
struct TViewerArguments {
  bool Terminal = false;
  bool Follow = false;       // --follow
  QString Output;            // for --help or --version: what to print (and then exit)
  bool HasEncoding = false;  // whether --encoding was given
  TTextEncoding Encoding = teCp1251;
  QString File;
  QByteArray FileName;         // File as the system's bytes
  bool StandardInput = false;  // "-": read standard input (the everyday viewer)
  QList<QByteArray> Command;   // --exec PROGRAM [ARGS...] (the everyday viewer)
  QString Error;               // why the arguments were refused; empty when they were not
};
// Reads the arguments after the program's name; false when they are not of
// that form. Needs no application object, so --help and --version work
// without a display.
bool ParseViewerArguments(const QStringList& Arguments, TViewerArguments& Result,
                          const QString& Program = QStringLiteral("chromapane-demo"));
// The same for the arguments as the system passed them (argv after the
// program's name): a file name keeps its bytes even when they are not UTF-8.
bool ParseViewerArguments(const QList<QByteArray>& Arguments, TViewerArguments& Result,
                          const QString& Program = QStringLiteral("chromapane-demo"));
// The viewer's --version text for Program.
QString ViewerVersionText(const QString& Program = QStringLiteral("chromapane-demo"));
// The main block of both viewer programs: parses the command line (answering
// --help and --version before any window system is touched), makes the
// application and the window of Flavour, and runs until the window closes.
int RunViewer(int argc, char* argv[], TViewerFlavour Flavour);

// The encoding an --encoding value names (auto, utf-8 or windows-1251, in any
// letter case); false for any other value.
bool ParseEncodingName(const QString& Name, TTextEncoding& Encoding);
// The name ParseEncodingName reads back as Encoding.
QString EncodingName(TTextEncoding Encoding);

// The main window.
extern TForm1* Form1;
