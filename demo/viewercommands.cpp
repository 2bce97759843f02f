// SPDX-License-Identifier: MIT
// The viewer's everyday commands beyond its stored layout: the status bar, go
// to line, following a growing file, reload, zoom, find again (F3), recent
// files, standard input and commands under a terminal, and the window's place
// kept between runs.
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>
#include <csignal>

#include "Unit1.h"
#include "asyncload.h"
#include "follower.h"
#include "pty.h"
#include "source/compressed.h"
#include "streamdocument.h"
#include "viewerfilters.h"
#include "viewertext.h"

using namespace chromapane;

namespace {
const QString kStatusBarKey = QStringLiteral("view/statusBar");
const QString kZoomKey = QStringLiteral("view/zoom");
const QString kRecentKey = QStringLiteral("recent/files");
const QString kGeometryKey = QStringLiteral("window/frame");

// The sizes zoom stays within.
constexpr int kSmallestFontSize = 6;
constexpr int kLargestFontSize = 72;
// A find dialog moved off a hit keeps this far from the hit's row.
constexpr int kFindDialogGap = 8;
// Save a Copy copies this much at a time.
constexpr qint64 kCopyBlockBytes = 1 << 20;

QString LiteralText(const QString& Text) {
  QString Caption = Text;
  return Caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

void TForm1::CreateViewerCommands() {
  // The File menu: after Show Pages, before the separator and Exit.
  const auto FileItem = [this](int Position, const QString& Name, const QString& Caption,
                               TNotifyEvent OnClick) {
    TMenuItem* Item = AddMenuItem(nullptr, Name, Caption, std::move(OnClick));
    File1->Insert(Position, Item);
    addAction(Item->Action());
    return Item;
  };
  int Position = File1->Count() - 3;  // each goes after it: before the separator and Exit
  ExportHtml1 =
      FileItem(++Position, QStringLiteral("ExportHtml1"), QStringLiteral("Export as HTML..."),
               [this](TObject* Sender) { ExportHtml1Click(Sender); });
  PrintPreview1 =
      FileItem(++Position, QStringLiteral("PrintPreview1"), QStringLiteral("Print Pre&view..."),
               [this](TObject*) { PrintPreview(); });
  PrintSetup1 = FileItem(++Position, QStringLiteral("PrintSetup1"),
                         QStringLiteral("Print Set&up..."), [this](TObject*) { PrintSetup(); });
  Reload1 = FileItem(++Position, QStringLiteral("Reload1"), QStringLiteral("&Reload"),
                     [this](TObject*) { ReloadDocument(); });
  Reload1->Action()->setShortcut(QKeySequence(Qt::Key_F5));
  RecentFiles1 = FileItem(++Position, QStringLiteral("RecentFiles1"),
                          QStringLiteral("Recent &Files"), nullptr);
  UpdateRecentFilesMenu();
  CreateStreamCommands();

  // The View menu: after its choice tables.
  const auto ViewItem = [this](const QString& Name, const QString& Caption, QKeySequence Keys,
                               TNotifyEvent OnClick) {
    TMenuItem* Item = AddMenuItem(View1, Name, Caption, std::move(OnClick));
    Item->Action()->setShortcut(Keys);
    addAction(Item->Action());
    return Item;
  };
  AddMenuItem(View1, QString(), QStringLiteral("-"), nullptr);
  StatusBar1 = ViewItem(QStringLiteral("StatusBar1"), QStringLiteral("Status &bar"), {},
                        [this](TObject*) { SetStatusBarShown(!StatusBar1->Checked()); });
  Follow1 = ViewItem(QStringLiteral("Follow1"), QStringLiteral("&Follow end of file"), {},
                     [this](TObject*) { SetFollowing(!Following()); });
  ZoomIn1 = ViewItem(QStringLiteral("ZoomIn1"), QStringLiteral("Zoom &In"), QKeySequence::ZoomIn,
                     [this](TObject*) { Zoom(1); });
  // Ctrl+= too: plus needs Shift on most keyboards.
  ZoomIn1->Action()->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOut1 = ViewItem(QStringLiteral("ZoomOut1"), QStringLiteral("Zoom &Out"),
                      QKeySequence::ZoomOut, [this](TObject*) { Zoom(-1); });
  ResetZoom1 = ViewItem(QStringLiteral("ResetZoom1"), QStringLiteral("&Reset Zoom"),
                        QKeySequence(Qt::CTRL | Qt::Key_0), [this](TObject*) { Zoom(0); });
  GoToLine1 = ViewItem(QStringLiteral("GoToLine1"), QStringLiteral("&Go to Line..."),
                       QKeySequence(Qt::CTRL | Qt::Key_G),
                       [this](TObject* Sender) { GoToLine1Click(Sender); });
  // F3 itself is taken from the view's keys (see eventFilter): a find bar
  // that has the focus may answer it first.
  FindNext1 = ViewItem(QStringLiteral("FindNext1"), QStringLiteral("Find &Next\tF3"), {},
                       [this](TObject*) { FindAgain(true); });
  FindPrevious1 =
      ViewItem(QStringLiteral("FindPrevious1"), QStringLiteral("Find Pre&vious\tShift+F3"), {},
               [this](TObject*) { FindAgain(false); });
  FilteredView1 = ViewItem(QStringLiteral("FilteredView1"), QStringLiteral("Fi&ltered View"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                           [this](TObject*) { ToggleFilteredView(); });
  CreateLineHidingCommands();

  CreateStatusBar();
  connect(am1, &TChromapane::ViewChanged, this, &TForm1::UpdateStatusBar);
  connect(am1, &TChromapane::SelectionChanged, this, &TForm1::UpdateStatusBar);
  connect(am1, &TChromapane::WarningReported, this, &TForm1::UpdateStatusBar);
}

// ---------------------------------------------------------------------------
// Opening

void TForm1::OpenFileName(const QByteArray& FileName, bool InBackground) {
  if (FStream) FStream->Close();
  // Rotated logs are kept compressed: the everyday viewer shows their text
  // (a stream, shown before, had it show bytes as they came).
  if (Everyday()) am1->SetDecompress(true);
  // The view follows the file from its end once it is read.
  am1->SetFollow(Following());
  if (InBackground)
    FAsyncLoad->Open(FileName.toStdString());
  else
    am1->LoadFromFile(FileName.toStdString());
  FFileName = am1->FileName().empty() ? QByteArray() : FileName;
  if (!FFileName.isEmpty() && RecentFiles1) RememberRecentFile(FFileName);
  UpdateCaption();
  DocumentShown();
  UpdateStatusBar();
}

void TForm1::ReloadDocument() {
  // F5 runs a command again into a fresh document; standard input cannot be
  // read again.
  if (ShowsStream()) {
    if (FStream->IsCommand()) RunCommand(FStream->Arguments());
    return;
  }
  const std::string FileName = am1->FileName();
  if (FileName.empty()) return;
  // A file that went away leaves the lines as they were read, with the error;
  // else the file is opened again as every file is, keeping the top line.
  if (!QFileInfo(QFile::decodeName(FileName.c_str())).isFile())
    am1->ReloadFile();
  else
    FAsyncLoad->Open(FileName, am1->TopDocumentLine());
  UpdateStatusBar();
}

// ---------------------------------------------------------------------------
// Status bar

void TForm1::CreateStatusBar() {
  QStatusBar* Bar = statusBar();
  const auto Field = [Bar](bool Stretch) {
    auto* Label = new QLabel;
    if (Stretch)
      Bar->addWidget(Label, 1);
    else
      Bar->addPermanentWidget(Label);
    return Label;
  };
  FileStatus = Field(true);
  PositionStatus = Field(false);
  CaretStatus = Field(false);
  LinesStatus = Field(false);
  SizeStatus = Field(false);
  EncodingStatus = Field(false);
  FollowStatus = Field(false);
  Bar->hide();
}

void TForm1::SetStatusBarShown(bool Shown) {
  statusBar()->setVisible(Shown);
  StatusBar1->SetChecked(Shown);
  Settings().setValue(kStatusBarKey, Shown);
  UpdateStatusBar();
}

QString TForm1::CaretText() const {
  const TTextPos Caret = am1->CaretPos();
  int Column = Caret.Column;
  if (Column >= kLineEnd) {  // the end of the line: the column after its last cell
    TCellRow Row;
    am1->LineCells(Caret.Line, Row);
    Column = int(Row.Cells.size());
  }
  // The selection counts rows of the list; markers and hidden lines are not
  // document lines.
  int Line = Caret.Line;
  if (!am1->LineFilter().isEmpty())
    Line = std::max(0, am1->DocumentLineOfListRow(Caret.Line));
  else if (am1->ShowPages())
    Line = std::max(0, DocumentLineOfRow(Caret.Line));
  return PositionText(Line, Column);
}

void TForm1::UpdateStatusBar() {
  if (!FileStatus || !statusBar()->isVisible()) return;
  // The full path, however the file was named on the command line; a
  // stream's name and state.
  if (ShowsStream())
    FileStatus->setText(FStream->StatusText());
  else
    FileStatus->setText(FFileName.isEmpty()
                            ? QString()
                            : QFileInfo(QFile::decodeName(FFileName)).absoluteFilePath());
  // Where a damaged archive's text stops, once all of it has come.
  if (const std::string Problem = am1->Document()->LoadProblem();
      !ShowsStream() && !Problem.empty())
    FileStatus->setText(FileStatus->text() + QStringLiteral(" - ") +
                        QString::fromStdString(Problem));
  // What a NUL byte hid from the default reading follows the file's name.
  if (const TNulCut Hidden = am1->HiddenAfterNul(); Hidden.HidesBytes())
    FileStatus->setText(FileStatus->text() + QStringLiteral(" - ") +
                        QString::fromStdString(HiddenAfterNulMessage(Hidden)));
  PositionStatus->setText(PositionText(am1->TopDocumentLine(), am1->GetLeftCol()));
  CaretStatus->setText(am1->HasSelection() ? QStringLiteral("Caret ") + CaretText() : QString());
  LinesStatus->setText(
      am1->LineFilter().isEmpty()
          ? LineCountText(am1->DocumentLineCount())
          : ShownLinesText(am1->Lines()->Count(), am1->DocumentLineCount(), am1->FilterStopped()));
  const TFileStamp Stamp =
      TFileFollower::StampOf(ShowsStream() ? FStream->SpoolFileName() : FFileName.toStdString());
  SizeStatus->setText(Stamp.Size < 0 ? QString() : FileSizeText(Stamp.Size));
  EncodingStatus->setText(EncodingText(am1->DocumentEncoding(), am1->EscapeMode()));
  FollowStatus->setText(Following() ? QStringLiteral("following") : QString());
}

// ---------------------------------------------------------------------------
// Go to line, find again

void TForm1::GoToLine(int Line) {
  am1->ScrollToDocumentLine(Line - 1);
}

void TForm1::GoToLine1Click(TObject*) {
  const int Lines = std::max(1, am1->DocumentLineCount());
  bool Ok = false;
  const int Line = QInputDialog::getInt(this, QStringLiteral("Go to Line"),
                                        QStringLiteral("Line number (1 - %1):").arg(Lines),
                                        am1->TopDocumentLine() + 1, 1, Lines, 1, &Ok);
  if (Ok) GoToLine(Line);
}

void TForm1::FindAgain(bool Down) {
  const QString Typed = FindDialog1->TextBox()->text();
  if (Typed.isEmpty()) {
    Search1Click(this);
    return;
  }
  SearchFor(Typed, Down);
}

void TForm1::KeepFindDialogOffRow(int Row) {
  QDialog* Dialog = FindDialog1->Window();
  if (!Dialog->isVisible() || Row < 0) return;
  const QPoint RowTop = am1->viewport()->mapToGlobal(QPoint(0, Row * am1->LineHeight()));
  const QRect Hit(RowTop, QSize(am1->viewport()->width(), am1->LineHeight()));
  const QRect Frame = Dialog->frameGeometry();
  if (!Frame.intersects(Hit)) return;
  const QRect Screen = Dialog->screen() ? Dialog->screen()->availableGeometry() : QRect();
  // Below the hit when the dialog fits there, else above it.
  int Top = Hit.bottom() + kFindDialogGap;
  if (Screen.isValid() && Top + Frame.height() > Screen.bottom())
    Top = Hit.top() - kFindDialogGap - Frame.height();
  Dialog->move(Frame.left(), Top);
}

// ---------------------------------------------------------------------------
// Follow, zoom

void TForm1::SetFollowing(bool Follow) {
  FFollowing = Follow;
  if (Follow1) Follow1->SetChecked(Follow);
  // A stream follows itself; following its spool would add its bytes twice.
  am1->SetFollow(Follow && !ShowsStream());
  UpdateStatusBar();
}

bool TForm1::Following() const {
  return FFollowing;
}

void TForm1::KeepEndOnResize() {
  // A running command's terminal is as large as the view.
  if (ShowsStream()) FStream->ViewResized();
  // The view's own resize handling runs after this filter and keeps the top
  // line; a view that shows the end before it should show the end after it,
  // as a window's first layout (menu, status bar) shortens it.
  if (!Following() || !am1->AtEnd()) return;
  QMetaObject::invokeMethod(
      this, [this] { am1->ScrollToDocumentLine(am1->DocumentLineCount()); }, Qt::QueuedConnection);
}

void TForm1::Zoom(int Steps) {
  FZoomSteps = Steps == 0 ? 0
                          : std::clamp(kViewFontSize + FZoomSteps + Steps, kSmallestFontSize,
                                       kLargestFontSize) -
                                kViewFontSize;
  am1->Font()->SetSize(kViewFontSize + FZoomSteps);
  Settings().setValue(kZoomKey, FZoomSteps);
}

// ---------------------------------------------------------------------------
// Recent files, window place

QList<QByteArray> TForm1::RecentFiles() const {
  QList<QByteArray> Files;
  for (const QVariant& Entry : Settings().value(kRecentKey).toList())
    if (!Entry.toByteArray().isEmpty()) Files << Entry.toByteArray();
  return Files;
}

void TForm1::RememberRecentFile(const QByteArray& FileName) {
  const QByteArray Absolute =
      QFileInfo(QFile::decodeName(FileName)).isAbsolute() || FileName.startsWith('/')
          ? FileName
          : QFile::encodeName(QDir::currentPath()) + '/' + FileName;
  QVariantList Stored;
  for (const QByteArray& File : WithRecentFile(RecentFiles(), Absolute)) Stored << File;
  Settings().setValue(kRecentKey, Stored);
  UpdateRecentFilesMenu();
}

void TForm1::UpdateRecentFilesMenu() {
  RecentFiles1->Clear();
  const QList<QByteArray> Files = RecentFiles();
  for (int Index = 0; Index < Files.size(); ++Index) {
    const QByteArray File = Files[Index];
    AddMenuItem(RecentFiles1, QString(),
                QStringLiteral("&%1 %2").arg(Index + 1).arg(LiteralText(QFile::decodeName(File))),
                [this, File](TObject*) { OpenFileName(File, true); });
  }
  RecentFiles1->Action()->setEnabled(!Files.isEmpty());
}

void TForm1::RestoreGeometry() {
  const QRect Frame = Settings().value(kGeometryKey).toRect();
  if (Frame.isValid()) SetBounds(Frame.x(), Frame.y(), Frame.width(), Frame.height());
}

void TForm1::closeEvent(QCloseEvent* Event) {
  // The demonstration saves nothing: it opens where its layout says.
  if (Everyday()) Settings().setValue(kGeometryKey, frameGeometry());
  TForm::closeEvent(Event);
}

void TForm1::RestoreViewerSettings() {
  const QSettings Settings = this->Settings();
  if (Settings.contains(kStatusBarKey)) SetStatusBarShown(Settings.value(kStatusBarKey).toBool());
  FZoomSteps = 0;
  if (const int Steps = Settings.value(kZoomKey).toInt(); Steps != 0) Zoom(Steps);
}

// ---------------------------------------------------------------------------
// The filtered view: a second view of the document under the main one, showing
// the lines a query matches; choosing one of them shows it in the main view.

void TForm1::ToggleFilteredView() {
  if (!FFilterDock) CreateFilteredView();
  const bool Show = !FFilterDock->isVisible();
  FFilterDock->setVisible(Show);
  if (Show) FFilterEdit->setFocus();
  FilteredView1->SetChecked(Show);
}

TForm1::~TForm1() {
  ForgetFilteredView();
}

void TForm1::ForgetFilteredView() {
  // The dock and its view outlive this part of the window while it goes, and
  // still signal (the dock is hidden): they must no longer reach it.
  if (FFilterDock) disconnect(FFilterDock, nullptr, this, nullptr);
  if (FFilterView) disconnect(FFilterView, nullptr, this, nullptr);
}

void TForm1::CreateFilteredView() {
  FFilterDock = new QDockWidget(QStringLiteral("Filter"), this);
  FFilterDock->setObjectName(QStringLiteral("FilterDock"));
  auto* Pane = new QWidget(FFilterDock);
  auto* Layout = new QVBoxLayout(Pane);
  Layout->setContentsMargins(0, 0, 0, 0);
  FFilterEdit = new QLineEdit(Pane);
  FFilterEdit->setPlaceholderText(
      QStringLiteral("Query: word \"quoted text\" /regex/ fg:red bold, and or not; Enter"));
  FFilterView = new TChromapane(Pane);
  // Read as the main view reads, before the document is shared: a change of
  // reading later would read the shared document again.
  FFilterView->SetEscapeMode(am1->EscapeMode());
  FFilterView->SetEncoding(am1->Encoding());
  FFilterView->SetPalette(am1->Palette());
  FFilterView->SetMinimumContrast(am1->MinimumContrast());
  FFilterView->SetColor(am1->Color());
  FFilterView->SetFont(am1->Font());
  FFilterView->SetScrollBars(ssBoth);
  FFilterView->SetShowLineNumbers(true);
  FFilterView->SetHighlighters(am1->Highlighters());
  FFilterView->SetDocument(am1->Document());
  Layout->addLayout(CreateFilterControls(Pane));
  Layout->addWidget(FFilterView, 1);
  FFilterDock->setWidget(Pane);
  addDockWidget(Qt::BottomDockWidgetArea, FFilterDock);

  connect(FFilterView, &TChromapane::FilterProgress, this, [this](int Percent) {
    FFilterDock->setWindowTitle(QStringLiteral("Filter \u2014 %1 lines, %2%")
                                    .arg(FFilterView->Lines()->Count())
                                    .arg(Percent));
  });
  connect(FFilterView, &TChromapane::FilterFinished, this, [this](qint64 Matches) {
    FFilterDock->setWindowTitle(QStringLiteral("Filter \u2014 %1 lines").arg(Matches));
  });
  connect(FFilterView, &TChromapane::FilterFailed, this, [this](const QString& Message) {
    FFilterDock->setWindowTitle(QStringLiteral("Filter \u2014 ") + Message);
  });
  connect(FFilterView, &TChromapane::SelectionChanged, this, &TForm1::ShowFilteredLine);
  connect(FFilterDock, &QDockWidget::visibilityChanged, this,
          [this](bool Visible) { FilteredView1->SetChecked(Visible); });
}

void TForm1::ShowFilteredLine() {
  // A click puts the caret on a row; the selection a new filter drops is no choice.
  if (FFilterView->Selection() == TSelection{} && !FFilterView->hasFocus()) return;
  const int Line = FFilterView->DocumentLineOfListRow(FFilterView->Selection().Caret.Line);
  if (Line < 0) return;
  am1->ScrollToDocumentLine(Line);
  // With lines hidden in the main view, the nearest line shown there.
  const int Row = am1->ListRowOfDocumentLine(Line);
  if (Row >= 0) am1->SetSelection(TSelection{{Row, 0}, {Row, kLineEnd}});
}

// ---------------------------------------------------------------------------
// Standard input and commands under a terminal

void TForm1::CreateStreamCommands() {
  // After Exit, behind a separator of their own: the items above keep their places.
  const auto FileItem = [this](const QString& Name, const QString& Caption, TNotifyEvent OnClick) {
    TMenuItem* Item = AddMenuItem(nullptr, Name, Caption, std::move(OnClick));
    File1->Insert(File1->Count(), Item);
    addAction(Item->Action());
    return Item;
  };
  FileItem(QString(), QStringLiteral("-"), nullptr);
  SaveCopy1 = FileItem(QStringLiteral("SaveCopy1"), QStringLiteral("Save a &Copy..."),
                       [this](TObject*) { SaveCopy1Click(); });
  RunCommand1 = FileItem(QStringLiteral("RunCommand1"), QStringLiteral("Run Co&mmand..."),
                         [this](TObject*) { RunCommand1Click(); });
  StopCommand1 = FileItem(QStringLiteral("StopCommand1"), QStringLiteral("S&top Command\tCtrl+C"),
                          [this](TObject*) { InterruptCommand(); });
  StopCommand1->Action()->setEnabled(false);
}

TStreamDocument* TForm1::MakeStream() {
  if (!FStream) {
    FStream = new TStreamDocument(am1, FAsyncLoad, this);
    connect(FStream, &TStreamDocument::Changed, this, &TForm1::StreamChanged);
  }
  return FStream;
}

void TForm1::StreamReadAgain() {
  if (ShowsStream()) FStream->ReadAgain();
}

bool TForm1::ShowsStream() const {
  return FStream && FStream->Active();
}

void TForm1::StreamChanged() {
  if (StopCommand1) StopCommand1->Action()->setEnabled(FStream->CommandRunning());
  UpdateCaption();
  UpdateStatusBar();
}

// A stream is no file: nothing to follow, reload or remember.
void TForm1::OpenStandardInput(int Descriptor) {
  am1->SetFollow(false);
  FFileName.clear();
  QString Error;
  if (!MakeStream()->OpenStream(Descriptor, QStringLiteral("stdin"), Error))
    ReportFailure(QStringLiteral("Cannot read standard input"), Error);
  DocumentShown();
  StreamChanged();
}

// A program that cannot start leaves the document shown as it was.
void TForm1::RunCommand(const std::vector<std::string>& Arguments) {
  QString Error;
  if (!MakeStream()->RunCommand(Arguments, Error)) {
    ReportFailure(QStringLiteral("Cannot run the command"), Error);
    return;
  }
  am1->SetFollow(false);
  FFileName.clear();
  // A terminal's output reads as a terminal shows it, for this run only.
  if (am1->EscapeMode() != emTerminal) {
    UseTerminalColours();
    StreamReadAgain();
  }
  DocumentShown();
  StreamChanged();
}

bool TForm1::InterruptCommand() {
  if (!FStream || !FStream->CommandRunning()) return false;
  const int Signal = FStream->Interrupt();
  statusBar()->showMessage(Signal == SIGKILL ? QStringLiteral("Sent SIGKILL to the command")
                                             : QStringLiteral("Sent SIGINT to the command"));
  return true;
}

void TForm1::RunCommand1Click() {
  bool Ok = false;
  const QString Last = ShowsStream() && FStream->IsCommand() ? FStream->Name() : QString();
  const QString Line =
      QInputDialog::getText(this, QStringLiteral("Run Command"),
                            QStringLiteral("Command (run under a terminal, without a shell):"),
                            QLineEdit::Normal, Last, &Ok);
  if (!Ok || Line.trimmed().isEmpty()) return;
  std::vector<std::string> Arguments;
  std::string Error;
  if (!SplitCommandLine(Line.toStdString(), Arguments, Error)) {
    ReportFailure(QStringLiteral("Cannot run the command"), QString::fromStdString(Error));
    return;
  }
  RunCommand(Arguments);
}

bool TForm1::SaveCopyTo(const QString& Path, QString& Error) {
  const std::string Source = ShowsStream() ? FStream->SpoolFileName() : am1->FileName();
  if (Source.empty()) {
    Error = QStringLiteral("No document read from a file or a stream");
    return false;
  }
  if (!ShowsStream() && !am1->Document()->SourceFormat().empty())
    return SaveDecompressedCopy(Source, Path, Error);
  QFile From(QFile::decodeName(Source.c_str()));
  QSaveFile To(Path);
  if (!From.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("Can`t read %1: %2").arg(From.fileName(), From.errorString());
    return false;
  }
  bool Written = To.open(QIODevice::WriteOnly);
  while (Written && !From.atEnd()) {
    const QByteArray Block = From.read(kCopyBlockBytes);
    Written = !Block.isEmpty() && To.write(Block) == Block.size();
  }
  if (!Written || !To.commit()) {
    Error = QStringLiteral("Can`t write %1: %2").arg(Path, To.errorString());
    return false;
  }
  return true;
}

// A compressed document's copy is its text, decompressed once more from the file.
bool TForm1::SaveDecompressedCopy(const std::string& Source, const QString& Path, QString& Error) {
  source::TCompressedReader Reader(Source);
  QSaveFile To(Path);
  if (!To.open(QIODevice::WriteOnly)) {
    Error = QStringLiteral("Can`t write %1: %2").arg(Path, To.errorString());
    return false;
  }
  // A damaged file's text is saved as far as it can be read, as it is shown.
  bool Written = true;
  Reader.Index([&](std::string_view Piece) {
    Written = To.write(Piece.data(), qint64(Piece.size())) == qint64(Piece.size());
    return Written;
  });
  if (!Written || !To.commit()) {
    Error = QStringLiteral("Can`t write %1: %2").arg(Path, To.errorString());
    return false;
  }
  return true;
}

void TForm1::SaveCopy1Click() {
  const QString Path = QFileDialog::getSaveFileName(this, QStringLiteral("Save a Copy"));
  if (Path.isEmpty()) return;
  QString Error;
  if (!SaveCopyTo(Path, Error)) ReportFailure(QStringLiteral("Cannot save a copy"), Error);
}
