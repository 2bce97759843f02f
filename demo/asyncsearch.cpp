// SPDX-License-Identifier: MIT
#include "asyncsearch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QProgressBar>

#include "asyncload.h"

namespace chromapane {

namespace {
constexpr int kPercentSteps = 100;

bool IsEscape(const QEvent* Event) {
  if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride) return false;
  const auto* Key = static_cast<const QKeyEvent*>(Event);
  return Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier;
}
}  // namespace

TAsyncSearch::TAsyncSearch(TChromapane* View, QMainWindow* Window, TFinished OnFinished)
    : QObject(Window), FView(View), FWindow(Window), FOnFinished(std::move(OnFinished)) {
  connect(FView, &TChromapane::SearchProgress, this, [this](int Percent) {
    if (FProgress) FProgress->setValue(Percent);
  });
  connect(FView, &TChromapane::SearchFinished, this, &TAsyncSearch::Finished);
  connect(FView, &TChromapane::SearchCancelled, this, &TAsyncSearch::HideProgress);
}

void TAsyncSearch::Start(const std::string& Text, bool Down, int StartLine) {
  FView->BeginSearchText(Text, Down, StartLine);
  ShowProgress();
}

void TAsyncSearch::Cancel() {
  FView->CancelSearch();
}

void TAsyncSearch::ShowProgress() {
  if (!FProgress) FProgress = AddStatusProgressBar(FWindow, kPercentSteps);
  FProgress->setValue(0);
  FProgress->show();
  // An application filter rather than a window shortcut: Escape reaches the
  // search from the find dialog too, and no other Escape shortcut (the
  // background load's) makes the key ambiguous while a search runs.
  qApp->installEventFilter(this);
}

void TAsyncSearch::HideProgress() {
  qApp->removeEventFilter(this);
  if (FProgress) FProgress->hide();
}

void TAsyncSearch::Finished(bool Found, int FoundLine) {
  HideProgress();
  if (FOnFinished) FOnFinished(Found, FoundLine);
}

bool TAsyncSearch::eventFilter(QObject* Watched, QEvent* Event) {
  if (!IsEscape(Event) || !FView->Searching()) return QObject::eventFilter(Watched, Event);
  // Claiming the override keeps shortcuts from taking the key; the press cancels.
  Event->accept();
  if (Event->type() == QEvent::KeyPress) Cancel();
  return true;
}

}  // namespace chromapane
