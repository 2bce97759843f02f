// SPDX-License-Identifier: MIT
#include "asyncload.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>

#include "mappedtext.h"

namespace chromapane {

namespace {
// Both cores: the worker and one helper of its own.
constexpr int kIndexThreads = 2;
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
    : QObject(Window), FView(View), FWindow(Window) {
  FTimer.setInterval(kFollowIntervalMs);
  connect(&FTimer, &QTimer::timeout, this, &TAsyncLoad::Follow);
}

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
  FMapped = FView->BeginLoadFromFile(FileName);
  KeepTopLine(!FMapped);
  if (!FMapped) return;
  FCancel = false;
  // The worker touches only the mapping; the view follows it on this thread.
  FWorker = std::thread([Mapped = FMapped, this] { Mapped->Index(kIndexThreads, &FCancel); });
  ShowProgress();
  FTimer.start();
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

void TAsyncLoad::Follow() {
  if (!FMapped) return;
  const double Done =
      FMapped->FileSize() ? double(FMapped->IndexedBytes()) / double(FMapped->FileSize()) : 1;
  FProgress->setValue(int(Done * kProgressSteps));
  const bool Complete = FMapped->Complete();
  FView->FollowLoad();
  KeepTopLine(Complete);
  if (!Complete) return;
  Stop();
  emit Finished();
}

void TAsyncLoad::KeepTopLine(bool Final) {
  // Final: the document has all the lines it will get, and a line beyond its
  // end comes as near to the top as the end allows.
  if (FTopLine <= 0 || (!Final && FView->DocumentLineCount() <= FTopLine)) return;
  FView->ScrollToDocumentLine(FTopLine);
  FTopLine = 0;
}

void TAsyncLoad::Cancel() {
  Stop();
}

void TAsyncLoad::Stop() {
  FTimer.stop();
  FCancel = true;
  if (FWorker.joinable()) {
    FWorker.join();
    FView->FollowLoad();
    KeepTopLine(true);
  }
  FMapped.reset();
  if (FProgress) FProgress->hide();
  if (FEscape) FEscape->setEnabled(false);
}

}  // namespace chromapane
