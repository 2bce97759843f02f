// SPDX-License-Identifier: MIT
// The viewer's background load of large files: the view shows the first
// screen as soon as its lines are indexed, the rest is indexed on a worker
// thread with its progress in the window's status bar, and Escape stops it
// (what is indexed stays).
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "chromapane.h"

class QMainWindow;

namespace chromapane {

// A progress bar from 0 to Steps at the right of Window's status bar, as a
// background load shows it; the bar and the status bar are shown.
QProgressBar* AddStatusProgressBar(QMainWindow* Window, int Steps);

class TAsyncLoad : public QObject {
  Q_OBJECT

 public:
  // Files of at least this many bytes are loaded in the background.
  static constexpr long long kBackgroundFrom = 16LL << 20;

  TAsyncLoad(TChromapane* View, QMainWindow* Window);
  ~TAsyncLoad() override;

  // Loads FileName into the view: in the background when large, else at once.
  // A TopLine above 0 (a document line, from 0) is brought to the top as soon
  // as it is indexed, as a reload keeps the line the reader was at.
  void Open(const std::string& FileName, int TopLine = 0);
  // Stops the indexing; the lines indexed so far stay.
  void Cancel();
  // True while a file is being indexed.
  bool Running() const { return FWorker.joinable(); }
  // The progress bar in the status bar, made with the first background load.
  QProgressBar* Progress() const { return FProgress; }

 signals:
  // A background load has indexed the whole file.
  void Finished();

 private:
  static constexpr int kFollowIntervalMs = 50;
  static constexpr int kProgressSteps = 1000;

  void Follow();
  void Stop();
  void ShowProgress();
  void KeepTopLine(bool Final);

  TChromapane* FView;
  QMainWindow* FWindow;
  // Children of the window, which may delete them before this object.
  QPointer<QProgressBar> FProgress;
  QPointer<QShortcut> FEscape;
  QTimer FTimer;
  std::shared_ptr<TMappedText> FMapped;
  int FTopLine = 0;  // still to be brought to the top; 0 when none
  std::atomic<bool> FCancel{false};
  std::thread FWorker;
};

}  // namespace chromapane
