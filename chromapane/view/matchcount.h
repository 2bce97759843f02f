// SPDX-License-Identifier: MIT
// The view's match count: every match of a find query in the document,
// counted on a worker thread, and which of them the view went to last.
#pragma once

#include <cstdint>
#include <functional>

#include "findall.h"

namespace chromapane {

class TMatchCount {
 public:
  // Where the count reports, on the thread the poster brings calls to.
  struct TListener {
    std::function<void(std::int64_t Count, int Percent)> Progress;
    std::function<void(std::int64_t Count)> Finished;
  };

  TMatchCount(jobs::TPoster Poster, TListener Listener);

  // Cancels a count under way, then counts Query's matches in Lines lines of
  // Source read as Reading says. Source must stay unchanged until the count
  // ends or is cancelled or paused.
  void Start(const TFindQuery& Query, const TRowReading& Reading, int Lines, TLineSource Source);
  // Remembers Query as the count wanted without counting (nothing to read yet).
  void Want(const TFindQuery& Query);
  // Stops the count under way, if any; no count is wanted any more.
  void Cancel();
  // Stops the count before the lines change and forgets its result; true
  // when a count was wanted and is to be made again over the new lines.
  bool Pause();
  // The query counted last.
  const TFindQuery& Query() const { return FQuery; }

  // The match a find went to: its line and its index among the line's matches.
  void NoteCurrent(int Line, int IndexInLine);
  // The lines are about to change: the count's result and the current match are forgotten.
  void ForgetCurrent();
  // The number (from 1) of the current match among a finished count's; 0 when unknown.
  std::int64_t CurrentNumber() const;

 private:
  TMatchCounter FCounter;
  TListener FListener;
  TFindQuery FQuery;
  bool FWanted = false;  // from Start until cancelled or paused
  TMatchTally FTally;
  bool FTallyValid = false;
  int FCurrentLine = -1;
  int FCurrentInLine = 0;
};

}  // namespace chromapane
