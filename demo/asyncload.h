// SPDX-License-Identifier: MIT
// The viewer's side of a background load of a large file: the document indexes
// it on a worker thread and the view shows the first screen at once; here its
// progress shows in the window's status bar, Escape stops it (what is indexed
// stays), and a reload's top line is brought back as soon as it is indexed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <memory>
#include <string>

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
  // Shows the progress of an index the view's document has begun (a re-read
  // in the background), which Escape stops; nothing when none runs.
  void Watch();
  // Stops the indexing; the lines indexed so far stay.
  void Cancel();
  // True while a file is being indexed.
  bool Running() const { return FRunning; }
  // The progress bar in the status bar, made with the first background load.
  QProgressBar* Progress() const { return FProgress; }

 signals:
  // A background load has indexed the whole file.
  void Finished();

 private:
  // The document reports its progress in thousandths.
  static constexpr int kProgressSteps = 1000;

  void Stop();
  void Ended();
  void ShowProgress();
  void KeepTopLine(bool Final);

  // The window deletes the view, perhaps before this object.
  QPointer<TChromapane> FView;
  // The document being indexed, which may outlive the view.
  std::shared_ptr<TDocument> FDocument;
  QMainWindow* FWindow;
  // Children of the window, which may delete them before this object.
  QPointer<QProgressBar> FProgress;
  QPointer<QShortcut> FEscape;
  int FTopLine = 0;  // still to be brought to the top; 0 when none
  bool FRunning = false;
};

}  // namespace chromapane
