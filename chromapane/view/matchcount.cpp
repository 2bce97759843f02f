// SPDX-License-Identifier: MIT
#include "matchcount.h"

#include <algorithm>
#include <utility>

namespace chromapane {

// Runs one background count at a time and keeps its tally, from which the current match gets its
// number. A find may note its match before the tally arrives; the number stays 0 until both are
// known.
TMatchCount::TMatchCount(jobs::TPoster Poster, TListener Listener)
    : FListener(std::move(Listener)) {
  FCounter.SetPoster(std::move(Poster));
}

void TMatchCount::Want(const TFindQuery& Query) {
  // Comes first because it clears FWanted, which is set again below.
  Cancel();
  FQuery = Query;
  FWanted = true;
  FTallyValid = false;
}

void TMatchCount::Start(const TFindQuery& Query, const TRowReading& Reading, int Lines,
                        TLineSource Source) {
  Want(Query);
  // Reports come back through the counter's posts, which a newer count or a
  // cancel drops.
  FCounter.Start(
      Query, Reading, Lines, std::move(Source),
      [this, Lines](int Done, std::int64_t Count) {
        // Multiplied in 64 bits: 30,000,000 lines done times 100 would overflow an int. An empty
        // document divides by 1.
        const int Percent = int(std::int64_t(Done) * 100 / std::max(1, Lines));
        if (FListener.Progress) FListener.Progress(Count, Percent);
      },
      [this](TMatchTally Tally) {
        FTally = std::move(Tally);
        // Set before Finished is called, so the listener can already ask for CurrentNumber.
        FTallyValid = true;
        if (FListener.Finished) FListener.Finished(FTally.Total);
      });
}

// A finished tally stays valid here, unlike in Pause.
void TMatchCount::Cancel() {
  FWanted = false;
  FCounter.Cancel();
}

bool TMatchCount::Pause() {
  // Read before Cancel clears it; still true after a count has finished, so that one is made again
  // too.
  const bool Wanted = FWanted;
  Cancel();
  FTallyValid = false;
  return Wanted;
}

void TMatchCount::NoteCurrent(int Line, int IndexInLine) {
  FCurrentLine = Line;
  FCurrentInLine = IndexInLine;
}

void TMatchCount::ForgetCurrent() {
  FTallyValid = false;
  FCurrentLine = -1;
}

std::int64_t TMatchCount::CurrentNumber() const {
  if (!FTallyValid || FCurrentLine < 0) return 0;
  return FTally.IndexOf(FCurrentLine, FCurrentInLine) + 1;
}

}  // namespace chromapane
