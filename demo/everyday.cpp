// SPDX-License-Identifier: MIT
// The everyday viewer's additions outside the View menu: its defaults, the
// caption (a stream's name too), the About box, Ctrl+O and the open dialog's
// folder, the pager keys, Ctrl+C that stops a command, failures reported with
// their cause, wrapped searches, and page markers that keep the line at the top.
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>

#include "Unit1.h"
#include "asyncsearch.h"
#include "cp1251.h"
#include "findall.h"
#include "streamdocument.h"
#include "viewerkeys.h"
#include "viewertext.h"

using namespace chromapane;

namespace {
// RememberOpenFolder writes this key and PrepareOpenDialog reads it, so a change of the string
// loses the folder already saved.
const QString kOpenFolderKey = QStringLiteral("open/folder");
const QString kPictureKey = QStringLiteral("view/backgroundPicture");
// The defaults that show today's terminal output as a terminal does.
const QString kEverydayPalette = QStringLiteral("xterm");
constexpr double kEverydayContrast = 4.5;
// All files first: logs and program output rarely end in .txt.
const QString kEverydayFilter =
    QStringLiteral("All files (*)|*|Text files and logs (*.txt;*.log)|*.txt;*.log");
const QString kLicenceResource = QStringLiteral(":/demo/LICENSE");

// Gives an empty string when the resource cannot be opened; the About text then simply ends after
// the version lines.
QString LicenceText() {
  QFile Licence(kLicenceResource);
  return Licence.open(QIODevice::ReadOnly) ? QString::fromUtf8(Licence.readAll()) : QString();
}
}  // namespace

void TForm1::CreateEverydayCommands() {
  Open1->Action()->setShortcut(QKeySequence::Open);
  // Adding the action to the window itself ties Ctrl+O to the window, not just to the menu that
  // holds the item.
  addAction(Open1->Action());
  OpenDialog1->SetFilter(kEverydayFilter);
  BackgroundPicture1 = AddMenuItem(View1, QStringLiteral("BackgroundPicture1"),
                                   QStringLiteral("Background p&icture"), [this](TObject*) {
                                     SetBackgroundPicture(!BackgroundPicture1->Checked());
                                     // SetBackgroundPicture has already flipped the check mark, so
                                     // Checked() is the new state here: from unchecked, the call
                                     // passes true and true is saved. Saving before the call would
                                     // store the old state.
                                     SaveViewSetting(kPictureKey, BackgroundPicture1->Checked());
                                   });
  // The two strings differ in encoding: the message is decoded from windows-1251, the cause from
  // UTF-8.
  am1->OnError = [this](TObject*, const TErrorInfo& Error) {
    ReportFailure(DecodeCp1251(Error.Message), QString::fromStdString(Error.Cause));
  };
}

// Sets the view up without writing any setting. RestoreBackgroundPicture has to run after this,
// because the picture is switched off here whatever choice was saved.
void TForm1::ApplyEverydayDefaults() {
  am1->SetEscapeMode(emTerminal);
  am1->SetEncoding(teAutomatic);
  am1->SetPaletteName(kEverydayPalette);
  am1->SetMinimumContrast(kEverydayContrast);
  SetBackgroundPicture(false);
  statusBar()->show();
  StatusBar1->SetChecked(true);
  // The menu and the status bar are refreshed last, when every default above is in force.
  UpdateViewMenu();
  UpdateStatusBar();
}

void TForm1::SetBackgroundPicture(bool Shown) {
  am1->SetBackgroundStyle(Shown ? bsTiled : bsNoBitmap);
  // The menu item comes from CreateEverydayCommands; the test lets the style be set without it.
  // Nothing is saved here, so the defaults can call this and leave the user's stored choice alone.
  if (BackgroundPicture1) BackgroundPicture1->SetChecked(Shown);
}

void TForm1::RestoreBackgroundPicture() {
  const QSettings Saved = Settings();
  // A missing key would read as false and switch the picture off, so only a choice that was really
  // saved is applied.
  if (Saved.contains(kPictureKey)) SetBackgroundPicture(Saved.value(kPictureKey).toBool());
}

// The four values go in through one arg call, which replaces all the markers in a single pass.
// With chained calls, a percent sign and digit inside an inserted text could be taken for a
// marker.
QString TForm1::AboutText() {
  return QStringLiteral(
             "chromapane %1\nA viewer of text coloured by escape codes.\n"
             "Built with Qt %2, running on Qt %3.\n\n%4")
      .arg(QLatin1String(CHROMAPANE_VERSION), QLatin1String(QT_VERSION_STR),
           QLatin1String(qVersion()), LicenceText());
}

void TForm1::ShowAbout() {
  // The encoded text is a temporary that lives until the call returns, so the pointer must not be
  // kept beyond it.
  MessageBoxA(nullptr, EncodeCp1251(AboutText()).c_str(), "About chromapane",
              MB_OK | MB_ICONINFORMATION);
}

void TForm1::UpdateCaption() {
  if (!Everyday()) return;
  // A stream is captioned by its own name. Otherwise FFileName holds bytes in the file system's
  // encoding, which decodeName turns into text.
  if (ShowsStream())
    SetCaption(Stream()->Name() + QStringLiteral(" \u2014 ") + ProgramName());
  else
    SetCaption(ViewerCaption(QFile::decodeName(FFileName), ProgramName(),
                             QString::fromStdString(am1->Document()->SourceFormat())));
}

QString TForm1::StatusMessage() const {
  return statusBar()->currentMessage();
}

// Reports a failure twice: as one line in the status bar, which has no timeout and so stays until
// it is replaced or cleared, and in an error box. A message "Cannot open" with the cause "No such
// file" reads "Cannot open: No such file" in the bar.
void TForm1::ReportFailure(const QString& Message, const QString& Cause) {
  statusBar()->showMessage(Cause.isEmpty() ? Message : Message + QStringLiteral(": ") + Cause);
  MessageBoxA(nullptr, EncodeCp1251(FailureText(Message, Cause)).c_str(), "Error",
              MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// The open dialog's folder

void TForm1::PrepareOpenDialog() {
  if (!Everyday()) return;
  const QString Folder = Settings().value(kOpenFolderKey).toString();
  // With no folder saved the value is empty, and the dialog keeps the initial folder it has.
  if (!Folder.isEmpty()) OpenDialog1->SetInitialDir(Folder);
}

void TForm1::RememberOpenFolder() {
  // Only the folder is kept: for /var/log/app.log that is /var/log.
  if (Everyday())
    Settings().setValue(kOpenFolderKey, QFileInfo(OpenDialog1->FileName()).absolutePath());
}

// ---------------------------------------------------------------------------
// Searches

int TForm1::WrappedStartLine(bool Down) const {
  // A search starts on the line after (down) or before (up) its start line.
  return Down ? -1 : am1->Lines()->Count();
}

void TForm1::NoteSearchWrapped(bool Down) {
  statusBar()->showMessage(Down ? QStringLiteral("Search wrapped to the top")
                                : QStringLiteral("Search wrapped to the bottom"));
}

bool TForm1::SearchWrapped(const std::string& Needle, bool Down) {
  int Found = FSearchLine;
  if (!am1->SearchText(Needle, Down, WrappedStartLine(Down), Found)) return false;
  FSearchLine = Found;
  NoteSearchWrapped(Down);
  return true;
}

void TForm1::WrapBackgroundSearch() {
  FBackgroundWrapped = true;
  // Started once the view has finished telling of the search that missed.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The needle, the direction and the line count are read when the queued call runs, not
        // when it is posted. Passing the form as context drops the call if the form is destroyed
        // first.
        FAsyncSearch->Start(FBackgroundNeedle, FBackgroundDown, WrappedStartLine(FBackgroundDown));
      },
      Qt::QueuedConnection);
}

void TForm1::ClearFindBarHighlight() {
  if (FindBar1) am1->SetFindHighlight(TFindQuery{});
}

void TForm1::SetShowPagesKeepingLine(bool Show) {
  // The line must be read before the switch, which may move the view; read afterwards, it would be
  // whatever line the switch had left at the top.
  const int Line = am1->TopDocumentLine();
  am1->SetShowPages(Show);
  am1->ScrollToDocumentLine(Line);
}

// ---------------------------------------------------------------------------
// Keys

void TForm1::SendViewKey(int Key, Qt::KeyboardModifiers Modifiers) {
  // While the flag is set HandleViewerKey returns false at once, so the key made here reaches the
  // view instead of being mapped to a command again. This relies on sendEvent delivering before it
  // returns: a posted event would arrive with the flag already cleared.
  FPassKeys = true;
  QKeyEvent Press(QEvent::KeyPress, Key, Modifiers);
  QCoreApplication::sendEvent(am1, &Press);
  FPassKeys = false;
}

// Returns true when the key has been used up here, and false when it should go on to its usual
// receiver.
bool TForm1::HandleViewerKey(const QKeyEvent* Key) {
  if (FPassKeys) return false;
  // Ctrl+C stops a running command unless there is a selection to copy.
  const bool CtrlC =
      Key->key() == Qt::Key_C && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
  // The order matters: InterruptCommand acts, so it is asked only for Ctrl+C without a selection.
  // If it returns false, the key goes on to the table below.
  if (CtrlC && !am1->HasSelection() && InterruptCommand()) return true;
  const QString Text = Key->text();
  // Dropping the keypad modifier makes keypad keys match their main counterparts. The character is
  // passed only when the key gives exactly one UTF-16 unit, else 0.
  const TViewerKeyCommand Command = ViewerKeyCommand(
      Key->key(), Key->modifiers() & ~Qt::KeypadModifier, Text.size() == 1 ? Text[0].unicode() : 0);
  const bool HasFindBarText = FindBar1 && !FindBar1->TextBox()->text().isEmpty();
  switch (Command) {
    case TViewerKeyCommand::None:
      return false;
    case TViewerKeyCommand::DocumentStart:
      SendViewKey(Qt::Key_Home, Qt::NoModifier);       // the first line
      SendViewKey(Qt::Key_Home, Qt::ControlModifier);  // the first column
      return true;
    case TViewerKeyCommand::DocumentEnd:
      SendViewKey(Qt::Key_End, Qt::NoModifier);
      // As for DocumentStart, the second key brings the view back to the first column.
      SendViewKey(Qt::Key_Home, Qt::ControlModifier);
      return true;
    case TViewerKeyCommand::PageUp:
      SendViewKey(Qt::Key_PageUp, Qt::NoModifier);
      return true;
    case TViewerKeyCommand::OpenFindBar:
      FindBar1->Open();
      return true;
    case TViewerKeyCommand::FindNext:
    case TViewerKeyCommand::FindPrevious: {
      const bool Down = Command == TViewerKeyCommand::FindNext;
      // Text in the find bar takes precedence over the last search that FindAgain repeats. The key
      // counts as handled even when nothing is found.
      if (HasFindBarText)
        FindBar1->FindNext(Down);
      else
        FindAgain(Down);
      return true;
    }
    case TViewerKeyCommand::ToggleFollow:
      SetFollowing(!Following());
      return true;
  }
  return false;
}
