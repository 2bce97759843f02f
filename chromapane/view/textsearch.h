// SPDX-License-Identifier: MIT
// The view's text search: the finding itself, which only reads the rows, and
// the search that runs it on a worker thread while the window goes on.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "job.h"
#include "linesearch.h"

namespace chromapane {

class TStringList;
class TDocument;

// The first row of Rows (document lines and page-marker rows) after StartLine
// (Down) or before it that holds Text, folded as the search folds, and where
// in it; Utf8: the rows and Text are UTF-8. A mapped file is searched in its
// bytes. Control (may be null) is polled to stop and counts progress.
TTextHit FindTextInRows(const TStringList& Rows, bool Utf8, const std::string& Text, bool Down,
                        int StartLine, TSearchControl* Control);

// One search at a time on a worker thread. Its hit, progress and end reach
// the listener on the thread the poster brings calls to; a newer search or a
// cancel drops the reports of the old one.
class TBackgroundSearch {
 public:
  struct TListener {
    std::function<void(int Percent)> Progress;
    std::function<void(const TTextHit& Hit, int Column)> Finished;
    std::function<void()> Cancelled;
  };
  using TFind = std::function<TTextHit(TSearchControl& Control)>;

  TBackgroundSearch(jobs::TPoster Poster, TListener Listener);
  ~TBackgroundSearch();

  // Cancels a search under way, then runs Find on the worker while Document
  // (may be null: nothing to search, the search ends with no hit) holds its
  // lines still. Column is handed back with the hit.
  void Start(TDocument* Document, int Column, TFind Find);
  // Stops the search under way and waits for its worker; Cancelled is told.
  void Cancel();
  // The same, telling nobody.
  void Drop();
  bool Running() const { return FJob != nullptr; }

 private:
  struct TRun;
  void Finish(const TTextHit& Hit);
  // Ends the run: its worker stops, and the document takes in lines again.
  void End();
  void ReportProgress();

  jobs::TPoster FPoster;
  TListener FListener;
  std::unique_ptr<TRun> FJob;
  TDocument* FHolding = nullptr;  // the document whose lines the search holds
};

}  // namespace chromapane
