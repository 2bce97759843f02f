// SPDX-License-Identifier: MIT
// The viewer's search of a large document on the view's worker thread: its
// progress in the window's status bar, in the background load's look, and
// Escape (in the window or the find dialog) to stop it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <string>

#include "chromapane.h"

class QMainWindow;

namespace chromapane {

class TAsyncSearch : public QObject {
  Q_OBJECT

 public:
  // Called when a search ends, found or not; never after a cancel.
  using TFinished = std::function<void(bool Found, int FoundLine)>;

  TAsyncSearch(TChromapane* View, QMainWindow* Window, TFinished OnFinished);

  // Starts the view's search of Text from StartLine; a search under way stops.
  void Start(const std::string& Text, bool Down, int StartLine);
  // Stops the search under way, if any: nothing is reported.
  void Cancel();
  // The progress bar in the status bar, made with the first search.
  QProgressBar* Progress() const { return FProgress; }

 protected:
  // Takes Escape from every window of the program while a search runs.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowProgress();
  void HideProgress();
  void Finished(bool Found, int FoundLine);

  TChromapane* FView;
  QMainWindow* FWindow;
  TFinished FOnFinished;
  QPointer<QProgressBar> FProgress;  // a child of the window, which may delete it first
};

}  // namespace chromapane
