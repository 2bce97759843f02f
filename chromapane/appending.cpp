// SPDX-License-Identifier: MIT
// Growing a loaded document at its end (following a file as it is written),
// re-reading it, and finding places in it by document line.
#include <algorithm>

#include "chromapane.h"

namespace chromapane {

int TChromapane::DocumentLineCount() const {
  if (!FLines) return 0;
  return FShowPages ? std::max(0, DocumentLineOfRow(FLines->Count())) : FLines->Count();
}

void TChromapane::ScrollToDocumentLine(int Line) {
  Line = std::clamp(Line, 0, std::max(0, DocumentLineCount() - 1));
  ScrollTo(FLeftCol, FShowPages ? RowOfDocumentLine(Line) : Line);
}

void TChromapane::AppendLines(const std::vector<std::string>& Lines, bool ReplacesLast) {
  if (!Constructed() || (Lines.empty() && !ReplacesLast)) return;
  // The workers read the lines about to grow; a count is made again over them.
  CancelSearch();
  const bool Recount = PauseMatchCount();
  const bool WasAtEnd = AtEnd();
  const bool FromFile = FLines->ContentVersion() == FFileContentVersion;
  const std::uint64_t OldVersion = FLines->ContentVersion();
  if (ReplacesLast) DeleteLastDocumentLine();
  const int FirstChanged = FLines->Count();
  try {
    for (const std::string& Line : Lines) AddDocumentLine(Line);
  } catch (...) {
    ReportError(TErrorArea::Loading, "Can`t add lines to the document !", MB_ICONERROR,
                CurrentExceptionText());
  }
  if (FromFile) FFileContentVersion = FLines->ContentVersion();

  if (FEscapeMode == emTerminal) {
    const int Widest =
        FLineStates.IndexChangedTail(*FLines, OldVersion, FirstChanged, TerminalOptions());
    FMaxLineLength = Widest < 0 ? MeasureLongestLine() : std::max(FMaxLineLength, Widest);
  } else {
    for (int Index = FirstChanged; Index < FLines->Count(); ++Index)
      FMaxLineLength = std::max<int>(
          FMaxLineLength, int(std::min<std::size_t>(FLines->Strings(Index).size(), INT32_MAX)));
  }
  UpdateLayout();
  if (WasAtEnd) ScrollTo(FLeftCol, FMaxTopLine);
  Repaint();
  RecountMatches(Recount);
}

}  // namespace chromapane
