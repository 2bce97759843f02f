// SPDX-License-Identifier: MIT
#include "asyncload.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>

namespace chromapane {

namespace {
constexpr int kProgressWidth = 160;
}  // namespace

QProgressBar* AddStatusProgressBar(QMainWindow* Window, int Steps) {
  auto* Progress = new QProgressBar(Window);
  Progress->setRange(0, Steps);
  Progress->setMaximumWidth(kProgressWidth);
  Window->statusBar()->addPermanentWidget(Progress);
  Window->statusBar()->show();
  return Progress;
}

TAsyncLoad::TAsyncLoad(TChromapane* View, QMainWindow* Window)
    : QObject(Window), FView(View), FWindow(Window) {}

TAsyncLoad::~TAsyncLoad() {
  Stop();
}

void TAsyncLoad::Open(const std::string& FileName, int TopLine) {
  Stop();
  FTopLine = TopLine;
  const QFileInfo Info(QFile::decodeName(FileName.c_str()));
  if (!Info.isFile() || Info.size() < kBackgroundFrom) {
    FView->LoadFromFile(FileName);
    KeepTopLine(true);
    return;
  }
  const bool Background = FView->BeginLoadFromFile(FileName);
  KeepTopLine(!Background);
  if (Background) Watch();
}

void TAsyncLoad::Watch() {
  if (FRunning || !FView || !FView->Document()->Loading()) return;
  FRunning = true;
  // The view's document may be replaced later: listen to this one only while it loads.
  FDocument = FView->Document();
  TDocument* Document = FDocument.get();
  connect(Document, &TDocument::LoadProgress, this, [this](int Permille) {
    if (FProgress) FProgress->setValue(Permille);
  });
  connect(Document, &TDocument::LinesAdded, this, [this] { KeepTopLine(false); });
  connect(Document, &TDocument::LoadFinished, this, [this] {
    Ended();
    emit Finished();
  });
  connect(Document, &TDocument::LoadCancelled, this, &TAsyncLoad::Ended);
  ShowProgress();
}

void TAsyncLoad::ShowProgress() {
  if (!FProgress) {
    FProgress = AddStatusProgressBar(FWindow, kProgressSteps);
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), FWindow);
    connect(FEscape, &QShortcut::activated, this, &TAsyncLoad::Cancel);
  }
  FProgress->setValue(0);
  FProgress->show();
  FEscape->setEnabled(true);
}

void TAsyncLoad::KeepTopLine(bool Final) {
  // Final: the document has all the lines it will get, and a line beyond its
  // end comes as near to the top as the end allows.
  if (!FView || FTopLine <= 0 || (!Final && FView->DocumentLineCount() <= FTopLine)) return;
  FView->ScrollToDocumentLine(FTopLine);
  FTopLine = 0;
}

void TAsyncLoad::Cancel() {
  Stop();
}

void TAsyncLoad::Stop() {
  if (!FRunning) return;
  // Cancelling reports LoadCancelled, which ends this load here and lets go
  // of the document: it is kept alive until its cancel returns.
  if (const std::shared_ptr<TDocument> Document = FDocument) Document->CancelLoad();
  Ended();
}

void TAsyncLoad::Ended() {
  if (!FRunning) return;
  FRunning = false;
  if (FDocument) disconnect(FDocument.get(), nullptr, this, nullptr);
  FDocument.reset();
  KeepTopLine(true);
  if (FProgress) FProgress->hide();
  if (FEscape) FEscape->setEnabled(false);
}

}  // namespace chromapane
