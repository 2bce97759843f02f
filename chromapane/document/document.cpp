// SPDX-License-Identifier: MIT
// A document's lines, where they came from, and their loading in the background.
#include "document.h"

#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "errors.h"
#include "job.h"
#include "mappedlines.h"
#include "mappedtext.h"
#include "queuedposter.h"
#include "source/compressedtext.h"

namespace chromapane {

namespace {
// Automatic detection reads this much of a file.
constexpr std::size_t kDetectionBytes = 4 << 20;
// Both cores: the worker and one helper of its own.
constexpr int kIndexThreads = 2;

// Why the text Lines were read from stops short of its file, if it does.
std::string SourceProblemOf(const TStringList& Lines) {
  const TMappedText* Text = TMappedLinesAccess::MappedLines(Lines);
  return Text ? Text->SourceProblem() : std::string();
}
}  // namespace

// The background index of a mapped file: a job that indexes the mapping (one
// run for the file, then one for each growth), and a timer on the document's
// thread that takes in what it found. The progress is the mapping's own count
// of bytes indexed, which the index publishes as it goes.
struct TDocument::TWorker {
  std::shared_ptr<TMappedText> Mapped;
  jobs::TJob Job;
  QTimer Timer;
  int Permille = -1;
  // A growth told while the job was still indexing the one before.
  bool HasPending = false;
  std::size_t PendingSize = 0;
  bool PendingFinal = false;
};

TDocument::TDocument(QObject* Parent) : QObject(Parent), FLines(std::make_shared<TStringList>()) {}

TDocument::~TDocument() {
  StopWorker();
}

bool TDocument::LoadedFromFile() const {
  return !FFileName.empty() && FLines->ContentVersion() == FLoadedVersion;
}

TNulCut TDocument::HiddenAfterNul() const {
  return LoadedFromFile() && !FNulCutPending ? FNulCut : TNulCut{};
}

TTextConverter TDocument::ConverterFor(const TReading& Reading) {
  FDetected = Reading.Encoding == teUtf8 ? deUtf8 : deCp1251;
  if (Reading.Encoding == teCp1251) return {};  // the bytes as they are, a mark included
  const TTextEncoding Encoding = Reading.Encoding;
  return [this, Encoding](std::string_view Bytes, std::size_t& Skip) -> std::optional<std::string> {
    const TDetection Found = DetectEncoding(Bytes.substr(0, kDetectionBytes));
    if (Encoding == teUtf8) {
      if (Found.Encoding == deUtf8) Skip = Found.BomLength;
      return std::nullopt;
    }
    FDetected = Found.Encoding;
    Skip = Found.BomLength;
    if (Found.Encoding != deUtf16Le && Found.Encoding != deUtf16Be) return std::nullopt;
    return Utf16ToUtf8(Bytes.substr(Skip), Found.Encoding == deUtf16Be);
  };
}

void TDocument::ReadFile(const std::string& FileName, const TReading& Reading, bool Background,
                         std::shared_ptr<TMappedText>& Mapped) {
  Mapped = BeginReading(*FLines, FileName, Reading, std::exchange(FGrowthReserve, 0));
  if (Background || !Mapped) return;
  Mapped->Index(kIndexThreads);
  FLines->FollowIndex();
  Mapped.reset();
}

std::shared_ptr<TMappedText> TDocument::BeginReading(TStringList& Into, const std::string& FileName,
                                                     const TReading& Reading, std::size_t Reserve) {
  FSourceFormat.clear();
  std::shared_ptr<TMappedText> Text;
  if (Reading.Decompress && ReadCompressed(Into, FileName, Reading, Text)) return Text;
  return TMappedLinesAccess::BeginLoadFromFile(Into, FileName, Reading.Breaks,
                                               ConverterFor(Reading), Reading.Nul, Reserve);
}

bool TDocument::ReadCompressed(TStringList& Into, const std::string& FileName,
                               const TReading& Reading, std::shared_ptr<TMappedText>& Text) {
  const std::shared_ptr<source::TCompressedText> Compressed = source::OpenCompressedText(FileName);
  if (!Compressed) return false;
  FSourceFormat = source::CompressionName(Compressed->Reader().Format());
  std::size_t Skip = 0;
  if (const TTextConverter Convert = ConverterFor(Reading)) {
    const std::string Head = Compressed->Reader().Head(kDetectionBytes);
    if (Convert(Head, Skip)) {
      // UTF-16: the whole text is converted, as a file's is.
      std::string Whole;
      Compressed->Produce(
          [&Whole](std::string_view Piece) {
            Whole.append(Piece);
            return true;
          },
          nullptr);
      Into.SetText(Convert(Whole, Skip).value_or(std::string()), Reading.Breaks, Reading.Nul);
      return true;
    }
  }
  Text = TMappedText::ReadThrough(Compressed, Reading.Breaks, Reading.Nul,
                                  std::size_t(Compressed->TextLimit()));
  Text->SkipBytes(Skip);
  TMappedLinesAccess::ShowMappedText(Into, Text);
  return true;
}

bool TDocument::Load(const std::string& FileName, const TReading& Reading, std::string& Cause) {
  Open(FileName, Reading, Cause, ixNow);
  return Cause.empty();
}

bool TDocument::BeginLoad(const std::string& FileName, const TReading& Reading,
                          std::string& Cause) {
  Open(FileName, Reading, Cause, ixWorker);
  return Loading();
}

std::shared_ptr<TMappedText> TDocument::Open(const std::string& FileName, const TReading& Reading,
                                             std::string& Cause, TIndexing Indexing) {
  StopWorker();
  AnnounceChange();
  ForgetOldMapping();
  FLines->Clear();
  FFileName.clear();
  FNulCut = {};
  FNulCutPending = false;
  FLoadProblem.clear();
  FReading = Reading;
  std::shared_ptr<TMappedText> Mapped;
  Cause.clear();
  try {
    ReadFile(FileName, Reading, Indexing != ixNow, Mapped);
    FFileName = FileName;
  } catch (...) {
    Cause = CurrentExceptionText();
    FLines->Clear();
  }
  FLoadedVersion = FLines->ContentVersion();
  // A mapped file's NUL is found by its index: told once it is complete.
  FNulCutPending = Mapped != nullptr;
  if (!Mapped) FNulCut = FLines->NulCut();
  ClearMarks();
  FHandedOverSize = -1;
  emit Reset();
  if (Mapped && Indexing == ixWorker) {
    StartIndexing(std::move(Mapped));
    return nullptr;
  }
  if (!Mapped) LoadEnded();
  return Mapped;
}

void TDocument::StartIndexing(std::shared_ptr<TMappedText> Mapped) {
  FWorker = std::make_unique<TWorker>();
  TWorker& Worker = *FWorker;
  Worker.Mapped = std::move(Mapped);
  Worker.Job.SetPoster(jobs::QueuedPoster(this));
  StartIndexRun();
  Worker.Timer.setInterval(kFollowIntervalMs);
  connect(&Worker.Timer, &QTimer::timeout, this, &TDocument::FollowWorker);
  Worker.Timer.start();
}

void TDocument::StartIndexRun() {
  FWorker->Job.Start([this, Mapped = FWorker->Mapped](const jobs::TJobRun& Run) {
    Mapped->Index(kIndexThreads, &Run.Control().Stop);
    // The end of the file, or a growth told meanwhile, is taken in at once
    // rather than at the timer's next look.
    Run.Post([this] { FollowWorker(); });
  });
}

bool TDocument::Grow(std::size_t Size, bool Final) {
  if (!FWorker || !FWorker->Mapped->Growing() || Size > FWorker->Mapped->Room()) return false;
  FWorker->HasPending = true;
  FWorker->PendingSize = Size;
  FWorker->PendingFinal = Final;
  RunPendingGrowth();
  return true;
}

void TDocument::RunPendingGrowth() {
  TWorker& Worker = *FWorker;
  if (!Worker.HasPending || Worker.Job.Running()) return;
  Worker.Job.Wait();
  Worker.HasPending = false;
  if (Worker.Mapped->Grow(Worker.PendingSize, Worker.PendingFinal)) StartIndexRun();
}

void TDocument::StopWorker() {
  if (!FWorker) return;
  FWorker->Job.Cancel();
  FWorker.reset();
}

bool TDocument::Loading() const {
  return FWorker != nullptr;
}

void TDocument::CancelLoad() {
  if (!FWorker) return;
  StopWorker();
  FollowIndex();
  PlaceMovedMarks();
  ForgetOldMapping();
  emit LoadCancelled();
}

void TDocument::FollowWorker() {
  if (!FWorker) return;
  RunPendingGrowth();
  const TMappedText& Mapped = *FWorker->Mapped;
  const bool Complete = Mapped.Complete();
  FollowIndex();
  const int Permille = int(Mapped.IndexedShare() * kProgressScale);
  if (Permille != FWorker->Permille) {
    FWorker->Permille = Permille;
    emit LoadProgress(Permille);
  }
  // The last lines wait while a reader holds them; the load ends once they are in.
  if (!Complete || FLines->IndexGrew()) return;
  StopWorker();
  PlaceMovedMarks();
  ForgetOldMapping();
  LoadEnded();
  emit LoadFinished();
}

void TDocument::LoadEnded() {
  FNulCutPending = false;
  FNulCut = FLines->NulCut();
  FLoadProblem = SourceProblemOf(*FLines);
  if (FNulCut.HidesBytes()) emit NulCutKnown();
  if (!FLoadProblem.empty()) emit LoadCutShort();
}

bool TDocument::FollowIndex() {
  if (FNulCutPending && !FLines->Indexing() && !FWorker) LoadEnded();
  if (FHolders > 0) {
    FGrowthWaiting = FGrowthWaiting || FLines->IndexGrew();
    return false;
  }
  if (!FLines->IndexGrew()) return false;
  const bool WasLoaded = LoadedFromFile();
  const int First = FLines->Count();
  emit Growing();
  FLines->FollowIndex();
  if (WasLoaded) FLoadedVersion = FLines->ContentVersion();
  emit LinesAdded(First, false);
  PlaceMovedMarks();
  return true;
}

void TDocument::HoldLines() {
  ++FHolders;
}

void TDocument::ReleaseLines() {
  if (FHolders == 0 || --FHolders > 0 || !FGrowthWaiting || FAnnouncing) return;
  FGrowthWaiting = false;
  FollowIndex();
}

bool TDocument::ReadAgain(const TReading& Reading, std::string& Cause) {
  Cause.clear();
  if (!LoadedFromFile()) return false;
  StopWorker();
  TStringList Fresh;
  try {
    if (const std::shared_ptr<TMappedText> Text = BeginReading(Fresh, FFileName, Reading)) {
      Text->Index(kIndexThreads);
      Fresh.FollowIndex();
    }
  } catch (...) {
    // The file went away: the lines stay as they were read.
    Cause = CurrentExceptionText();
    FFileName.clear();
    return false;
  }
  AdoptReread(Fresh, Reading);
  return true;
}

void TDocument::AdoptReread(TStringList& Fresh, const TReading& Reading) {
  StopWorker();
  AnnounceChange();
  ForgetOldMapping();
  FOldReading = FReading;
  FReading = Reading;
  // The text stays where it is when the lists swap; the swap itself counts
  // as a change of the lines, after which they no longer report it.
  FRereadText = Fresh.LoadedText();
  FLines->Swap(Fresh);
  FLoadedVersion = FLines->ContentVersion();
  FRereadVersion = FLoadedVersion;
  // Known with the lines, told once the views have them.
  FNulCutPending = false;
  FNulCut = FLines->NulCut();
  FLoadProblem = SourceProblemOf(*FLines);
  if (!FMarks.Empty()) {
    FMarks.Remap([this](int Line) { return LineAfterReread(Line); }, LineCount());
    emit MarksChanged();
  }
  FHandedOverSize = -1;
  emit Reread();
  if (FNulCut.HidesBytes()) emit NulCutKnown();
  if (!FLoadProblem.empty()) emit LoadCutShort();
}

bool TDocument::BeginReadAgain(const TReading& Reading, std::string& Cause) {
  Cause.clear();
  if (!LoadedFromFile()) return false;
  const TMappedText* Old = TMappedLinesAccess::MappedLines(*FLines);
  if (!Old) {
    ReadAgain(Reading, Cause);
    return false;
  }
  TStringList Fresh;
  std::shared_ptr<TMappedText> Mapped;
  try {
    Mapped = BeginReading(Fresh, FFileName, Reading);
  } catch (...) {
    // The file went away: the lines stay as they were read.
    Cause = CurrentExceptionText();
    FFileName.clear();
    return false;
  }
  // Read whole: a file that shrank below the mapping size, or text converted.
  if (!Mapped) {
    AdoptReread(Fresh, Reading);
    return false;
  }
  StopWorker();
  AnnounceChange();
  ForgetOldMapping();
  FOldMapped = Old->shared_from_this();
  for (const int Line : FMarks.Lines())
    if (std::size_t(Line) < FOldMapped->Count())
      FMarkOffsets.push_back(FOldMapped->LineStart(std::size_t(Line)));
  const bool HadMarks = !FMarks.Empty();
  FMarks.Clear();
  FOldReading = FReading;
  FReading = Reading;
  FLines->Swap(Fresh);
  FLoadedVersion = FLines->ContentVersion();
  FNulCut = {};
  FNulCutPending = true;
  FLoadProblem.clear();
  if (HadMarks) emit MarksChanged();
  FHandedOverSize = -1;
  emit Reread();
  StartIndexing(std::move(Mapped));
  return true;
}

void TDocument::ForgetOldMapping() {
  FOldMapped.reset();
  FMarkOffsets.clear();
}

int TDocument::IndexedLineAt(std::size_t Offset) const {
  const TMappedText* Now = TMappedLinesAccess::MappedLines(*FLines);
  if (!Now || !LoadedFromFile()) return -1;
  if (!Now->Complete() && Offset >= Now->IndexedBytes()) return -1;
  const std::size_t Line = Now->LineAt(Offset);
  if (Line < std::size_t(LineCount())) return int(Line);
  // Past the end of a complete text (cut short by a NUL): beyond its lines.
  // Lines the index has found but the list has not taken in yet are waited
  // for: the index may complete between the two.
  return Now->Complete() && !FLines->IndexGrew() ? LineCount() : -1;
}

void TDocument::PlaceMovedMarks() {
  if (FMarkOffsets.empty()) return;
  std::vector<int> Placed;
  auto Waiting = FMarkOffsets.begin();
  for (; Waiting != FMarkOffsets.end(); ++Waiting) {
    const int Line = IndexedLineAt(*Waiting);
    if (Line < 0) break;
    Placed.push_back(Line);
  }
  FMarkOffsets.erase(FMarkOffsets.begin(), Waiting);
  if (Placed.empty()) return;
  for (const int Line : Placed)
    if (Line < LineCount()) FMarks.Add(Line);
  emit MarksChanged();
}

int TDocument::LineAfterReread(int OldLine) const {
  if (FOldMapped) {
    if (OldLine < 0 || std::size_t(OldLine) >= FOldMapped->Count()) return -1;
    return IndexedLineAt(FOldMapped->LineStart(std::size_t(OldLine)));
  }
  if (FLines->ContentVersion() != FRereadVersion) return OldLine;
  if (FOldReading.Breaks == FReading.Breaks && FOldReading.Nul == FReading.Nul) return OldLine;
  const std::size_t Offset =
      TStringList::LineStartOffset(FRereadText, OldLine, FOldReading.Breaks, FOldReading.Nul);
  return TStringList::LineAtOffset(FRereadText, Offset, FReading.Breaks, FReading.Nul);
}

void TDocument::AnnounceChange() {
  FAnnouncing = true;
  emit Changing();
  FAnnouncing = false;
  FGrowthWaiting = false;
}

void TDocument::BeginEdit() {
  AnnounceChange();
}

void TDocument::EndEdit(bool KeepsFile) {
  if (KeepsFile && !FFileName.empty()) FLoadedVersion = FLines->ContentVersion();
  if (!FMarks.Empty() && FMarks.Lines().back() >= LineCount()) {
    FMarks.Truncate(LineCount());
    emit MarksChanged();
  }
  emit Edited();
}

void TDocument::BeginAppend() {
  FAppendKeepsFile = LoadedFromFile();
  emit Growing();
}

void TDocument::EndAppend(int FirstChanged) {
  // A followed file's new lines are still the file's.
  if (FAppendKeepsFile) FLoadedVersion = FLines->ContentVersion();
  emit LinesAdded(FirstChanged, true);
}

void TDocument::ToggleMark(int Line) {
  if (Line < 0 || Line >= LineCount()) return;
  FMarks.Toggle(Line);
  emit MarksChanged();
}

void TDocument::SetMarks(std::vector<int> Lines) {
  FMarks.Assign(std::move(Lines));
  emit MarksChanged();
}

void TDocument::ClearMarks() {
  // Reset, which follows, tells the views: a program that keeps marks of its
  // own (per file) puts the new file's marks in place there.
  FMarks.Clear();
}

bool TDocument::TakeFollowTurn(const void* Follower) {
  if (!FFollowTurn) FFollowTurn = Follower;
  return FFollowTurn == Follower;
}

void TDocument::GiveUpFollowTurn(const void* Follower, std::int64_t KnownSize) {
  if (FFollowTurn != Follower) return;
  FFollowTurn = nullptr;
  FHandedOverSize = KnownSize;
}

}  // namespace chromapane
