// SPDX-License-Identifier: MIT
// Loading a document from a text file, and re-reading it when the mode changes.
#include "chromapane.h"
#include "mappedtext.h"

namespace chromapane {

namespace {
// Automatic detection reads this much of a file.
constexpr std::size_t kDetectionBytes = 4 << 20;

// Terminal mode keeps a lone CR inside its line, where it returns to column 0.
TLineBreaks LineBreaksOf(TEscapeMode Mode) {
  return Mode == emTerminal ? lbLfOnly : lbCrOrLf;
}
}  // namespace

TNulBytes NulBytesOf(TEscapeMode Mode, TTextEncoding Encoding) {
  return Mode == emClassic && Encoding == teCp1251 ? nbEndText : nbKeep;
}

TNulCut TChromapane::HiddenAfterNul() const {
  return FLines && FLines->ContentVersion() == FFileContentVersion ? FHiddenAfterNul : TNulCut{};
}

void TChromapane::ReportHiddenBytes() {
  FHiddenAfterNulPending = false;
  FHiddenAfterNul = FLines->NulCut();
  if (FHiddenAfterNul.HidesBytes())
    ReportWarning(TErrorArea::Loading, HiddenAfterNulMessage(FHiddenAfterNul));
}

TTextConverter TChromapane::DocumentConverter() {
  FDocumentEncoding = FEncoding == teUtf8 ? deUtf8 : deCp1251;
  if (FEncoding == teCp1251) return {};  // the bytes as they are, a mark included
  return [this](std::string_view Bytes, std::size_t& Skip) -> std::optional<std::string> {
    const TDetection Found = DetectEncoding(Bytes.substr(0, kDetectionBytes));
    if (FEncoding == teUtf8) {
      if (Found.Encoding == deUtf8) Skip = Found.BomLength;
      return std::nullopt;
    }
    FDocumentEncoding = Found.Encoding;
    Skip = Found.BomLength;
    if (Found.Encoding != deUtf16Le && Found.Encoding != deUtf16Be) return std::nullopt;
    return Utf16ToUtf8(Bytes.substr(Skip), Found.Encoding == deUtf16Be);
  };
}

void TChromapane::LoadFromFile(const std::string& FileName) {
  if (!Constructed()) return;
  DocumentChanging();
  FLines->Clear();
  FFileName.clear();
  FHiddenAfterNul = {};  // until the new text is read: the layout's signals must not tell the old
  try {
    FLines->LoadFromFile(FileName, LineBreaksOf(FEscapeMode), DocumentConverter(),
                         NulBytesOf(FEscapeMode, FEncoding));
    FFileName = FileName;
  } catch (...) {
    ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR,
                CurrentExceptionText());
  }
  FinishLoad();
  ReportHiddenBytes();
}

void TChromapane::FinishLoad() {
  FMaxLineLength = MeasureLongestLine();
  ReapplyPageMarkers();
  FFileContentVersion = FLines->ContentVersion();
  ShowFromTopLeft();
}

std::shared_ptr<TMappedText> TChromapane::BeginLoadFromFile(const std::string& FileName) {
  // Terminal mode measures every line in cells at load: it loads at once.
  if (!Constructed() || FEscapeMode == emTerminal) {
    LoadFromFile(FileName);
    return nullptr;
  }
  DocumentChanging();
  FLines->Clear();
  FFileName.clear();
  FHiddenAfterNul = {};
  std::shared_ptr<TMappedText> Mapped;
  try {
    Mapped = FLines->BeginLoadFromFile(FileName, LineBreaksOf(FEscapeMode), DocumentConverter(),
                                       NulBytesOf(FEscapeMode, FEncoding));
    FFileName = FileName;
  } catch (...) {
    ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR,
                CurrentExceptionText());
  }
  FinishLoad();
  // A mapped file's NUL is found by its index: FollowLoad tells once it is complete.
  FHiddenAfterNulPending = Mapped != nullptr;
  if (!Mapped) ReportHiddenBytes();
  return Mapped;
}

bool TChromapane::FollowLoad() {
  if (!Constructed()) return false;
  if (FHiddenAfterNulPending && !FLines->Indexing()) ReportHiddenBytes();
  // A search's worker reads the list: the new lines wait for its end.
  if (Searching()) {
    FLoadDeferred = true;
    return false;
  }
  if (!FLines->IndexGrew()) return false;
  const bool FromFile = FLines->ContentVersion() == FFileContentVersion;
  const bool Recount = PauseMatchCount();  // its worker reads the count of lines
  FLines->FollowIndex();
  if (FromFile) FFileContentVersion = FLines->ContentVersion();
  FMaxLineLength = MeasureLongestLine();
  UpdateLayout();
  Repaint();
  RecountMatches(Recount);
  return true;
}

void TChromapane::ReportSourceDamage() {
  ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR,
              "the file \"" + FFileName + "\" became shorter while it was read");
}

int TChromapane::MeasureLongestLine() {
  if (FEscapeMode == emTerminal) {
    // A mapped file's line states are indexed on a worker, so that the first
    // frame waits only for the lines it shows; until the widest line in cells
    // is known the range is set by the longest line in bytes (no line has more
    // cells than kMaxLineCells). Page markers
    // about to be shown renumber the lines: those are indexed at once.
    // The worker's report is taken in on the window's thread.
    const auto Measured = [this] {
      int Widest = 0;
      if (FEscapeMode != emTerminal ||
          !FLineStates.FinishedWidth(*FLines, TerminalOptions(), Widest))
        return;
      FMaxLineLength = Widest;
      UpdateLayout();
    };
    const auto Finished = [this, Measured] {
      QMetaObject::invokeMethod(this, Measured, Qt::QueuedConnection);
    };
    if (!FShowPages && FLineStates.BeginIndexAll(*FLines, TerminalOptions(), Finished))
      return int(std::clamp<long long>(FLines->KnownLongestLine(), 0, kMaxLineCells));
    return FLineStates.IndexAll(*FLines, TerminalOptions());
  }
  // A mapped file's index measured its lines: reading them all would load every page.
  if (const long long Known = FLines->KnownLongestLine(); Known >= 0)
    return int(std::min<long long>(Known, INT32_MAX));
  int Longest = 0;
  for (int Index = 0; Index < FLines->Count(); ++Index) {
    const int Length = int(std::min<std::size_t>(FLines->Strings(Index).size(), INT32_MAX));
    if (Length > Longest) Longest = Length;
  }
  return Longest;
}

void TChromapane::ReloadForMode() {
  const TEscapeMode OldMode = FEscapeMode == emTerminal ? emClassic : emTerminal;
  ReloadDocument(LineBreaksOf(OldMode), NulBytesOf(OldMode, FEncoding));
}

void TChromapane::SetEncoding(TTextEncoding Value) {
  if (Value == FEncoding) return;
  const TNulBytes OldNul = NulBytesOf(FEscapeMode, FEncoding);
  FEncoding = Value;
  ReloadDocument(LineBreaksOf(FEscapeMode), OldNul);
  Repaint();
}

void TChromapane::ReloadFile() {
  if (!Constructed() || FFileName.empty()) return;
  ReloadDocument(LineBreaksOf(FEscapeMode), NulBytesOf(FEscapeMode, FEncoding));
  Repaint();
}

void TChromapane::ReloadDocument(TLineBreaks OldBreaks, TNulBytes OldNul) {
  if (!Constructed()) return;
  DocumentChanging();
  const bool Loaded = !FFileName.empty() && FLines->ContentVersion() == FFileContentVersion;
  if (!Loaded) {
    FMaxLineLength = MeasureLongestLine();
    UpdateLayout();
    return;
  }
  const int TopLine = FShowPages ? std::max(0, DocumentLineOfRow(FTopLine)) : FTopLine;
  TStringList Fresh;
  const TNulBytes NewNul = NulBytesOf(FEscapeMode, FEncoding);
  try {
    Fresh.LoadFromFile(FFileName, LineBreaksOf(FEscapeMode), DocumentConverter(), NewNul);
  } catch (...) {
    // The file went away: the lines stay as they were read.
    ReportError(TErrorArea::Loading, "Can`t load document from file !", MB_ICONERROR,
                CurrentExceptionText());
    FFileName.clear();
    FMaxLineLength = MeasureLongestLine();
    UpdateLayout();
    return;
  }
  // The old top line's first byte, found in the file, names the new top line.
  const std::string_view Text = Fresh.LoadedText();
  const TLineBreaks NewBreaks = LineBreaksOf(FEscapeMode);
  const int NewTop = OldBreaks == NewBreaks && OldNul == NewNul
                         ? TopLine
                         : TStringList::LineAtOffset(
                               Text, TStringList::LineStartOffset(Text, TopLine, OldBreaks, OldNul),
                               NewBreaks, NewNul);
  const int KeepColumn = FLeftCol;
  FHiddenAfterNul = {};
  FLines->Swap(Fresh);
  FMaxLineLength = MeasureLongestLine();
  ReapplyPageMarkers();
  FFileContentVersion = FLines->ContentVersion();
  UpdateLayout();
  ScrollTo(KeepColumn, FShowPages ? RowOfDocumentLine(NewTop) : NewTop);
  ReportHiddenBytes();
}

}  // namespace chromapane
