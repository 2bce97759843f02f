// SPDX-License-Identifier: MIT
#include "forms.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "dialogs.h"
#include "exceptions.h"

namespace chromapane {

// Runs windows and their event handlers on top of Qt: handlers are called through RunGuarded,
// which passes whatever they throw to ShowException, so that no exception crosses Qt's event code.
// TForm keeps the outer frame asked for in FBounds; SetBounds sizes the window from the margins
// known at that moment, and FitFrame repeats it after the first show, when the real margins
// appear. TApplicationLoop owns the forms from AddForm on, quits when the first one closes and
// puts the same guard around event delivery.
void RunGuarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& Error) {
    Application()->ShowException(Error);
  } catch (...) {
    Application()->ShowException(Exception("Unexpected error."));
  }
}

void RunEventHandler(const TNotifyEvent& Handler, TObject* Sender) {
  if (Handler) RunGuarded([&] { Handler(Sender); });
}

// ---------------------------------------------------------------------------
// TForm

TForm::TForm(QWidget* Owner)
    : QMainWindow(Owner), FClientArea(new QWidget), FFont(std::make_unique<TFont>()) {
  FClientArea->setAutoFillBackground(true);
  setCentralWidget(FClientArea);
  setAcceptDrops(true);  // drops are taken only while OnDropFiles is set
  SetColor(FColor);
}

TForm::~TForm() = default;

void TForm::SetBounds(int Left, int Top, int Width, int Height) {
  FBounds = QRect(Left, Top, Width, Height);
  const QRect Frame = frameGeometry();
  const QRect Inner = geometry();
  // A window's position is that of its frame; its size is that of its inside.
  move(Left, Top);
  // With a 640 x 480 frame asked for and margins of 8 and 30 in total, the inside becomes 632 x
  // 450; max keeps at least one pixel when the margins take up the whole size.
  resize(std::max(1, Width - (Frame.width() - Inner.width())),
         std::max(1, Height - (Frame.height() - Inner.height())));
}

int TForm::ClientWidth() const {
  return FClientArea->width();
}
int TForm::ClientHeight() const {
  return FClientArea->height();
}

void TForm::SetColor(TColor Value) {
  FColor = Value;
  QPalette Palette = FClientArea->palette();
  Palette.setColor(QPalette::Window, ToQColor(ColorToRGB(Value)));
  FClientArea->setPalette(Palette);
}

void TForm::SetFont(TFont* Value) {
  // Copies into the form's own font, so the caller keeps its object; null changes nothing.
  if (Value) FFont->Assign(*Value);
}

void TForm::SetMenu(TMainMenu* Value) {
  if (FMenu == Value) return;
  // FMenu is a QPointer, so a menu deleted meanwhile reads as null and is not detached.
  if (FMenu) FMenu->AttachTo(nullptr);
  FMenu = Value;
  if (FMenu) FMenu->AttachTo(menuBar());
}

void TForm::SetActiveControl(QWidget* Value) {
  FActiveControl = Value;
  if (Value) Value->setFocus(Qt::OtherFocusReason);
}

void TForm::DoCreate() {
  RunEventHandler(OnCreate, this);
}

void TForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Later shows, such as after a hide, leave the focus and the frame as they are.
  if (FShown) return;
  FShown = true;
  if (FActiveControl) FActiveControl->setFocus(Qt::OtherFocusReason);
  // The frame's size is known only once the window is on screen.
  QMetaObject::invokeMethod(this, &TForm::FitFrame, Qt::QueuedConnection);
}

void TForm::FitFrame() {
  // Bounds never set, or set without a width or height, are not enforced.
  if (!FBounds.isValid()) return;
  if (frameGeometry().size() != FBounds.size())
    SetBounds(FBounds.x(), FBounds.y(), FBounds.width(), FBounds.height());
  // A window manager may tell the frame's margins only after the window
  // shows; until a frame appears, look again a few times.
  if (frameGeometry() == geometry() && ++FFitAttempts < kFrameFitAttempts)
    QTimer::singleShot(kFrameFitRetryMilliseconds, this, &TForm::FitFrame);
}

void TForm::closeEvent(QCloseEvent* Event) {
  QMainWindow::closeEvent(Event);
  // A refused close leaves the window open, so Closed must not be emitted: the main form's would
  // quit the program.
  if (Event->isAccepted()) emit Closed();
}

namespace {
QStringList LocalFiles(const QMimeData* Data) {
  QStringList Files;
  if (!Data || !Data->hasUrls()) return Files;
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile()) Files << Url.toLocalFile();
  return Files;
}

// A file URL's path as bytes: its percent escapes may spell bytes that are not UTF-8.
QList<QByteArray> LocalFileNames(const QMimeData* Data) {
  QList<QByteArray> Names;
  if (!Data || !Data->hasUrls()) return Names;
  // A fully encoded path is plain ASCII, so toLatin1 loses nothing; %FF then becomes the single
  // byte 0xFF.
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile())
      Names << QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1());
  return Names;
}
}  // namespace

void TForm::dragEnterEvent(QDragEnterEvent* Event) {
  if ((OnDropFiles || OnDropFileNames) && !LocalFiles(Event->mimeData()).isEmpty())
    Event->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* Event) {
  if (OnDropFileNames) {
    const QList<QByteArray> Names = LocalFileNames(Event->mimeData());
    if (Names.isEmpty()) return;
    Event->acceptProposedAction();
    RunGuarded([&] { OnDropFileNames(Names); });
    return;
  }
  const QStringList Files = LocalFiles(Event->mimeData());
  if (!OnDropFiles || Files.isEmpty()) return;
  Event->acceptProposedAction();
  RunGuarded([&] { OnDropFiles(Files); });
}

// ---------------------------------------------------------------------------
// TApplicationLoop

TApplicationLoop::TApplicationLoop(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

TApplicationLoop::~TApplicationLoop() {
  // Forms go while the Qt application still exists, the last made first.
  while (!FForms.empty()) {
    // Moved out of the list first, so FForms no longer holds the form while its destructor runs.
    // Forget comes last and nulls the caller's pointer, which stays set until the form is gone.
    TOwnedForm Owned = std::move(FForms.back());
    FForms.pop_back();
    Owned.Form.reset();
    Owned.Forget();
  }
}

void TApplicationLoop::AddForm(TForm* Form, std::function<void()> Forget) {
  FForms.push_back({std::unique_ptr<TForm>(Form), std::move(Forget)});
  if (!FMainForm) {
    FMainForm = Form;
    connect(Form, &TForm::Closed, this, &QCoreApplication::quit);
  }
}

int TApplicationLoop::Run() {
  if (!FMainForm) return 0;
  FMainForm->show();
  return exec();
}

bool TApplicationLoop::notify(QObject* Receiver, QEvent* Event) {
  // Stays false when the delivery throws, so the event counts as not handled.
  bool Handled = false;
  RunGuarded([&] { Handled = QApplication::notify(Receiver, Event); });
  return Handled;
}

}  // namespace chromapane
