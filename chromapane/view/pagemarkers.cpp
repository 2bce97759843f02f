// SPDX-License-Identifier: MIT
// Page markers: a numbered marker line ahead of every 44 document lines.
//
// Both operations build the new line list in one pass and swap it in, which
// gives the same lines as inserting or deleting them one by one, in linear time.
#include <algorithm>
#include <vector>

#include "chromapane_p.h"

namespace chromapane {

const std::string_view PageMarkerPrefix = "------------------------------ Page ";
const std::string_view PageMarkerSuffix = "------------------------------------";

namespace {
// A marker line goes before every 44 document lines (printing has its own,
// different page length).
constexpr int kLinesPerMarkedPage = 44;

std::string PageMarker(int Page) {
  std::string Marker;
  Marker.reserve(PageMarkerPrefix.size() + 11 + PageMarkerSuffix.size());
  Marker.append(PageMarkerPrefix).append(IntToStr(Page)).append(PageMarkerSuffix);
  return Marker;
}

bool IsPageMarker(std::string_view Line) {
  return Line.size() >= PageMarkerPrefix.size() &&
         Line.find(PageMarkerPrefix) != std::string_view::npos;
}
}  // namespace

int DocumentLineOfRow(int Row) {
  return Row - (Row / (kLinesPerMarkedPage + 1) + 1);
}

int RowOfDocumentLine(int Line) {
  return Line + Line / kLinesPerMarkedPage + 1;
}

void TChromapanePrivate::SetShowPages(bool Value) {
  if (Value == FShowPages) return;
  FShowPages = Value;
  if (!Constructed()) return;
  if (Value)
    InsertPageMarkers();
  else
    RemovePageMarkers();
}

void TChromapanePrivate::ReapplyPageMarkers() {
  if (!FShowPages) return;
  RemovePageMarkers();
  InsertPageMarkers();
}

void TChromapanePrivate::InsertPageMarkers() {
  DocumentChanging();
  // While lines are filtered out, page markers are not shown.
  if (FFilter) return ShowFromTopLeft();
  // The markers are the heading rows of the view's list over the document's
  // lines, placed by arithmetic: nothing is copied, however long the document,
  // and other views of the document do not show them.
  if (FLines->HeadingRowSpacing() == 0) {
    FLines->ShowHeadingRows(kLinesPerMarkedPage, PageMarker);
    ShowFromTopLeft();
    return;
  }
  const int Lines = FLines->Count();
  const int Pages = Lines / kLinesPerMarkedPage + 1;
  TStringList Result;
  int Copied = 0;  // document lines already in Result
  bool Failed = false;
  std::string Cause;
  try {
    Result.Reserve(Lines + Pages);
    for (int Page = 1; Page <= Pages; ++Page) {
      Result.Add(PageMarker(Page));
      const int Take = IntMin(kLinesPerMarkedPage, Lines - Copied);
      Result.AddLinesFrom(*FLines, Copied, Take);
      Copied += Take;
    }
  } catch (...) {
    Failed = true;
    Cause = CurrentExceptionText();
  }
  try {
    // After a failure the markers made so far stay and the rest of the document
    // follows unchanged; if even that cannot be built, the list stays as it was.
    Result.AddLinesFrom(*FLines, Copied, Lines - Copied);
    FLines->Swap(Result);
  } catch (...) {
    Failed = true;
    Cause = CurrentExceptionText();
  }
  if (Failed) ReportError(TErrorArea::PageMarkers, "Can`t insert page marker !", MB_OK, Cause);
  ShowFromTopLeft();
}

bool TChromapanePrivate::MayHoldMarkerLikeLines() {
  if (FLines->ContentVersion() == FMarkerFreeVersion) return false;
  if (!FLines->LoadedTextLacks(PageMarkerPrefix)) return true;
  FMarkerFreeVersion = FLines->ContentVersion();
  return false;
}

void TChromapanePrivate::RemovePageMarkers() {
  DocumentChanging();
  FLines->ShowHeadingRows(0, nullptr);
  if (FFilter) return ShowFromTopLeft();
  // Lines of the document that look like markers go as well; a loaded text
  // without the prefix has none, and the list needs no scan.
  if (!MayHoldMarkerLikeLines()) {
    ShowFromTopLeft();
    return;
  }
  // A loaded file stays known as the document's source: reading it again
  // brings such lines back.
  const bool FromFile = FDocument->LoadedFromFile();
  FDocument->BeginEdit();
  const bool Removed = RemoveMarkerLikeLines();
  FOwnEdit = true;
  FDocument->EndEdit(FromFile);
  FOwnEdit = false;
  // What the scan left holds no line that looks like a marker: the next
  // removal of the markers need not look again until the lines change.
  if (Removed) FMarkerFreeVersion = FLines->ContentVersion();
  ShowFromTopLeft();
}

bool TChromapanePrivate::RemoveMarkerLikeLines() {
  const int Lines = FLines->Count();
  bool Failed = false;
  std::string Cause;
  try {
    // Marker lines are found scanning from the end, as deleting them one by one
    // would; the survivors are then copied in their order.
    std::vector<bool> Marker(std::size_t(Lines), false);
    int Markers = 0;
    for (int Index = Lines - 1; Index >= 0; --Index)
      if (IsPageMarker(FLines->Strings(Index))) Marker[std::size_t(Index)] = true, ++Markers;
    if (Markers > 0) {
      TStringList Result;
      Result.Reserve(Lines - Markers);
      int RunStart = 0;
      for (int Index = 0; Index <= Lines; ++Index) {
        if (Index < Lines && !Marker[std::size_t(Index)]) continue;
        Result.AddLinesFrom(*FLines, RunStart, Index - RunStart);
        RunStart = Index + 1;
      }
      FLines->Swap(Result);
    }
  } catch (...) {
    Failed = true;
    Cause = CurrentExceptionText();
  }
  if (Failed) ReportError(TErrorArea::PageMarkers, "Can`t remove page marker !", MB_OK, Cause);
  return !Failed;
}

void TChromapanePrivate::AddDocumentLine(std::string_view Line) {
  // Markers shown by arithmetic follow the document's lines by themselves; a
  // filtered view shows no markers.
  if (!FShowPages || FFilter || FLines->HeadingRowSpacing()) {
    FDocument->Lines()->Add(Line);
    return;
  }
  // Markers stored as lines: counted while they are in step with the lines.
  const int Lines = DocumentLineCount() + 1;
  FLines->Add(Line);
  // Every page's marker stands before it, so a full page is followed at once
  // by the marker of the next, as InsertPageMarkers lays them out.
  if (Lines % kLinesPerMarkedPage == 0) FLines->Add(PageMarker(Lines / kLinesPerMarkedPage + 1));
}

void TChromapanePrivate::DeleteLastDocumentLine() {
  const int Lines = DocumentLineCount();
  if (Lines == 0) return;
  if (!FShowPages || FFilter || FLines->HeadingRowSpacing()) {
    FDocument->Lines()->Delete(FDocument->LineCount() - 1);
    return;
  }
  const bool EndsWithMarker = Lines % kLinesPerMarkedPage == 0;
  FLines->Delete(RowOfDocumentLine(Lines - 1));
  // The page the line filled is no longer full: its successor's marker goes.
  if (EndsWithMarker) FLines->Delete(FLines->Count() - 1);
}

int TChromapanePrivate::TopDocumentLine() const {
  // A separator row of a filtered view names no line; the one under it does.
  if (FFilter) {
    const int Line = DocumentLineOfListRow(FTopLine);
    return Line >= 0 ? Line : std::max(0, DocumentLineOfListRow(FTopLine + 1));
  }
  if (!FShowPages) return FTopLine;
  // A marker row names the line before it; the line shown under it is the next.
  const bool MarkerRow = FTopLine % (kLinesPerMarkedPage + 1) == 0;
  return std::max(0, DocumentLineOfRow(FTopLine) + (MarkerRow ? 1 : 0));
}

}  // namespace chromapane
