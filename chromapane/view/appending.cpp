// SPDX-License-Identifier: MIT
// Growing a loaded document at its end (following a file as it is written),
// re-reading it, and finding places in it by document line.
#include <algorithm>

#include "chromapane_p.h"
#include "follower.h"

namespace chromapane {

int TChromapanePrivate::DocumentLineCount() const {
  if (!FLines) return 0;
  if (FFilter) return FDocument->LineCount();
  return FShowPages ? std::max(0, DocumentLineOfRow(FLines->Count())) : FLines->Count();
}

void TChromapanePrivate::ScrollToDocumentLine(int Line) {
  // Past the last line is the end: wrapped, the last line's last row.
  if (FWordWrap && Line >= DocumentLineCount()) return ScrollToEnd();
  if (FFilter) {
    if (const int Row = ListRowOfDocumentLine(Line); Row >= 0) ScrollTo(FLeftCol, Row);
    return;
  }
  Line = std::clamp(Line, 0, std::max(0, DocumentLineCount() - 1));
  ScrollTo(FLeftCol, FShowPages ? RowOfDocumentLine(Line) : Line);
}

void TChromapanePrivate::AppendLines(const std::vector<std::string>& Lines, bool ReplacesLast) {
  if (!Constructed() || (Lines.empty() && !ReplacesLast)) return;
  // Every view of the document stops what reads its lines and lays out again after.
  FDocument->BeginAppend();
  if (ReplacesLast) DeleteLastDocumentLine();
  const int FirstChanged = FDocument->LineCount();
  try {
    for (const std::string& Line : Lines) AddDocumentLine(Line);
  } catch (...) {
    ReportError(TErrorArea::Loading, "Can`t add lines to the document !", MB_ICONERROR,
                CurrentExceptionText());
  }
  FDocument->EndAppend(FirstChanged);
}

// ---------------------------------------------------------------------------
// Following the document's file

void TChromapanePrivate::SetFollow(bool Value) {
  if (Value == FFollow) return;
  FFollow = Value;
  if (Value) return FollowAfterRead(true);
  FFollowWait = TFollowWait::None;
  if (FFollower) FFollower->Stop();
}

void TChromapanePrivate::FollowAfterRead(bool ShowEnd) {
  if (!FFollow || !FFollower) return;
  FFollower->Stop();
  FFollowWait = TFollowWait::None;
  // The file's growth is added after its last line: a file still being
  // indexed is followed once the index has read it whole.
  if (FDocument->Loading() || FDocument->Lines()->Indexing()) {
    FFollowWait = ShowEnd ? TFollowWait::Load : TFollowWait::Reread;
    return;
  }
  if (FFollower->Start() && ShowEnd) ScrollToEnd();
}

void TChromapanePrivate::FollowOnceIndexed() {
  if (FFollowWait == TFollowWait::None) return;
  FollowAfterRead(FFollowWait == TFollowWait::Load);
}

}  // namespace chromapane
