// SPDX-License-Identifier: MIT
#include "stringlist.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <utility>

#include "mappedtext.h"

namespace chromapane {

// A block of text that lines point into. Blocks only grow at their end, so a
// line stays valid while any list holds the block.
struct TStringList::TextBlock {
  struct Release {
    std::size_t Bytes;
    void operator()(char* Memory) const noexcept { FreeBulk(Memory, Bytes); }
  };
  explicit TextBlock(std::size_t Capacity)
      : Data(static_cast<char*>(AllocateBulk(Capacity > 0 ? Capacity : 1)),
             Release{Capacity > 0 ? Capacity : 1}),
        Capacity(Capacity) {}
  std::unique_ptr<char[], Release> Data;
  std::size_t Capacity;
  std::size_t Used = 0;
};

namespace {
constexpr std::size_t kAppendBlockSize = 64 * 1024;

class FileDescriptor {
 public:
  explicit FileDescriptor(int Fd) : FFd(Fd) {}
  ~FileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};
// A pipe that nobody writes to would block a reader for ever: give a writer a
// few seconds to connect (or to have written and gone), then give up.
bool WaitForWriter(int Fd) {
  constexpr int kWriterWaitMs = 5000;
  pollfd Poll{Fd, POLLIN, 0};
  int Ready;
  do {
    Ready = ::poll(&Poll, 1, kWriterWaitMs);
  } while (Ready < 0 && errno == EINTR);
  return Ready > 0;
}
// At least as many as the lines the text splits into: every line but the last
// ends at a CR or an LF. Counting bytes is a fast vector loop; the reserve it
// sizes costs only address space where a CR LF pair made it too large, since
// untouched pages of a mapped array are never backed by memory.
std::size_t UpperBoundOfLines(std::string_view Text) {
  std::size_t Breaks = 0;
  std::size_t Pos = 0;
#if defined(__SSE2__)
  const __m128i Lf = _mm_set1_epi8('\n');
  const __m128i Cr = _mm_set1_epi8('\r');
  for (; Pos + 16 <= Text.size(); Pos += 16) {
    const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + Pos));
    const __m128i Hits = _mm_or_si128(_mm_cmpeq_epi8(Chunk, Lf), _mm_cmpeq_epi8(Chunk, Cr));
    Breaks += std::size_t(__builtin_popcount(unsigned(_mm_movemask_epi8(Hits))));
  }
#endif
  for (; Pos < Text.size(); ++Pos) Breaks += std::size_t(Text[Pos] == '\n' || Text[Pos] == '\r');
  return Breaks + 1;
}

// The NUL that ends Text (Skip bytes into the file), if one does.
TNulCut NulCutOf(std::string_view Text, std::size_t Skip) {
  const void* Nul = std::memchr(Text.data(), '\0', Text.size());
  if (!Nul) return {};
  const std::size_t At = std::size_t(static_cast<const char*>(Nul) - Text.data());
  return {Skip + At, Text.size() - At - 1, false};
}

// A source that is not a regular file is read on after the NUL that ends its
// text only to count what it hides, up to this many bytes (an endless source
// such as /dev/zero stops there).
constexpr std::size_t kMostBytesCountedAfterNul = std::size_t(64) << 20;

// Reads Fd to its end (or kMostBytesCountedAfterNul) without keeping the bytes;
// returns how many there were and sets More when it stopped before the end.
std::size_t CountRemainingBytes(int Fd, bool& More) {
  constexpr std::size_t kPiece = 64 << 10;
  std::vector<char> Scratch(kPiece);
  std::size_t Counted = 0;
  More = false;
  while (Counted < kMostBytesCountedAfterNul) {
    const ssize_t Got = ::read(Fd, Scratch.data(), kPiece);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) return Counted;
    Counted += std::size_t(Got);
  }
  More = true;
  return Counted;
}
}  // namespace

std::size_t TStringList::MapFilesFrom = std::size_t(1) << 20;
std::size_t TStringList::MostStreamBytesKept = std::size_t(1) << 30;

TStringList::TStringList() {
  BlocksChanged();
}

void TStringList::BlocksChanged() {
  static std::uint64_t Versions = 0;
  FBlocksVersion = ++Versions;
}
TStringList::~TStringList() = default;

void TStringList::ContentChanged() {
  static std::uint64_t Versions = 0;
  FContentVersion = ++Versions;
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

std::string_view TStringList::Strings(int Index) const {
  CheckIndex(Index);
  if (FHeadingSpacing) {
    const int Period = FHeadingSpacing + 1;
    if (Index % Period == 0) return HeadingText(Index / Period + 1);
    Index -= Index / Period + 1;
  }
  return BaseString(Index);
}

std::string_view TStringList::BaseString(int Index) const {
  if (FOnly) {
    const int Line = (*FOnly)[std::size_t(Index)];
    return Line < 0 ? kSeparatorRowText : FSource->Strings(Line);
  }
  if (FSource) return FSource->Strings(Index);
  if (FMapped) return FMapped->Line(std::size_t(Index));
  const LineRef& Line = FLines[std::size_t(Index)];
  return {Line.Data, Line.Length};
}

std::string_view TStringList::HeadingText(int Group) const {
  std::lock_guard<std::mutex> Lock(FHeadingLock);
  auto [Found, Made] = FHeadingTexts.try_emplace(Group);
  if (Made) Found->second = FMakeHeading(Group);
  return Found->second;
}

void TStringList::Materialise() {
  if (FSource) {
    StoreHeadingsInSource();
    return;
  }
  if (!Virtual()) return;
  const int Rows = Count();
  decltype(FLines) Lines;
  Lines.reserve(std::size_t(Rows));
  // A text read through a source lends its lines for a while only: they are copied.
  const bool CopyLines = FMapped && FMapped->ReadsThrough();
  for (int Row = 0; Row < Rows; ++Row) {
    const std::string_view Line = Strings(Row);
    Lines.push_back(IsHeadingRow(Row) || CopyLines
                        ? Store(Line)
                        : LineRef{Line.empty() ? "" : Line.data(), Line.size()});
  }
  if (FMapped) FKeepMapped.push_back(FMapped);
  FNulCut = NulCut();
  FLines.swap(Lines);
  FMapped.reset();
  FMappedCount = 0;
  FHeadingSpacing = 0;
  FHeadingTexts.clear();
  BlocksChanged();
}

void TStringList::StoreHeadingsInSource() {
  if (!FSource || FHeadingSpacing == 0) return;
  TStringList Rows;
  Rows.AddLinesFrom(*this, 0, Count());
  Rows.FNulCut = FSource->NulCut();
  FSource->Swap(Rows);
  FHeadingSpacing = 0;
  FHeadingTexts.clear();
}

void TStringList::RefuseChangeOfSomeLines() const {
  if (FOnly) throw EStringListError("The lines of a filtered view cannot be changed");
}

void TStringList::ShowSomeLinesOf(std::shared_ptr<TStringList> Source,
                                  std::shared_ptr<const std::vector<int>> Only) {
  ShowLinesOf(std::move(Source));
  FOnly = std::move(Only);
  ContentChanged();
}

void TStringList::ShowLinesOf(std::shared_ptr<TStringList> Source) {
  FSource.reset();  // the lines shown before stay as they are
  FOnly.reset();
  TStringList Empty;
  Swap(Empty);
  FSource = std::move(Source);
  FHeadingSpacing = 0;
  FHeadingTexts.clear();
}

void TStringList::ShowHeadingRows(int Spacing, THeadingMaker MakeHeading) {
  if (Spacing == FHeadingSpacing) return;
  FHeadingTexts.clear();
  if (FSource) {
    // The version follows from the source's and the headings' presence.
    FHeadingSpacing = std::max(Spacing, 0);
    FMakeHeading = MakeHeading;
    return;
  }
  if (FHeadingSpacing == 0) {
    FUnheadedVersion = FContentVersion;
    ContentChanged();
  } else {
    // The lines are those before the headings again: what was derived from
    // them then still holds.
    FContentVersion = FUnheadedVersion;
  }
  FHeadingSpacing = std::max(Spacing, 0);
  FMakeHeading = MakeHeading;
}

TStringList::LineRef TStringList::Store(std::string_view S) {
  if (S.empty()) return {"", 0};
  if (!FAppendBlock || FAppendBlock->Capacity - FAppendBlock->Used < S.size()) {
    auto Block = std::make_shared<TextBlock>(std::max(kAppendBlockSize, S.size()));
    FBlocks.push_back(Block);
    FAppendBlock = Block.get();
    BlocksChanged();
  }
  char* Target = FAppendBlock->Data.get() + FAppendBlock->Used;
  std::memcpy(Target, S.data(), S.size());
  FAppendBlock->Used += S.size();
  return {Target, S.size()};
}

void TStringList::Add(std::string_view S) {
  Insert(Count(), S);
}

void TStringList::Insert(int Index, std::string_view S) {
  if (Index < 0 || Index > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  RefuseChangeOfSomeLines();
  Materialise();
  if (FSource) return FSource->Insert(Index, S);
  // Room for the new line is made before its text is stored, so a failure
  // leaves the list as it was; growing by doubling keeps a run of Adds linear.
  if (FLines.size() == FLines.capacity())
    FLines.reserve(std::max<std::size_t>(16, FLines.size() * 2));
  LineRef Line = Store(S);
  FLines.insert(FLines.begin() + Index, Line);
  ContentChanged();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  RefuseChangeOfSomeLines();
  Materialise();
  if (FSource) return FSource->Delete(Index);
  FLines.erase(FLines.begin() + Index);
  ContentChanged();
}

void TStringList::Clear() {
  RefuseChangeOfSomeLines();
  if (FSource) {
    FHeadingSpacing = 0;
    FHeadingTexts.clear();
    return FSource->Clear();
  }
  decltype(FLines)().swap(FLines);
  FBlocks.clear();
  FAppendBlock = nullptr;
  FMapped.reset();
  FMappedCount = 0;
  FKeepMapped.clear();
  FHeadingSpacing = 0;
  FHeadingTexts.clear();
  FNulCut = {};
  BlocksChanged();
  ContentChanged();
}

void TStringList::ShareBlocksOf(const TStringList& Shown) {
  const TStringList& Source = Shown.Storage();
  if (FSharedSource == &Source && FSharedSourceVersion == Source.FBlocksVersion) return;
  const std::size_t Before = FBlocks.size();
  for (const auto& Block : Source.FBlocks) {
    bool Known = false;
    for (const auto& Mine : FBlocks) Known = Known || Mine == Block;
    if (!Known) FBlocks.push_back(Block);
  }
  if (FBlocks.size() != Before) BlocksChanged();
  const auto KeepAlive = [this](const std::shared_ptr<chromapane::TMappedText>& Mapped) {
    if (Mapped && std::find(FKeepMapped.begin(), FKeepMapped.end(), Mapped) == FKeepMapped.end())
      FKeepMapped.push_back(Mapped);
  };
  for (const auto& Mapped : Source.FKeepMapped) KeepAlive(Mapped);
  KeepAlive(Source.FMapped);
  FSharedSource = &Source;
  FSharedSourceVersion = Source.FBlocksVersion;
}

void TStringList::Assign(const TStringList& Source) {
  RefuseChangeOfSomeLines();
  if (&Source == this || (FSource && &Source == FSource.get())) return;
  if (FSource) {
    FHeadingSpacing = 0;
    FHeadingTexts.clear();
    return FSource->Assign(Source);
  }
  // A list showing some of another's lines is copied row by row.
  if (Source.FOnly) {
    TStringList Rows;
    Rows.AddLinesFrom(Source, 0, Source.Count());
    Swap(Rows);
    return;
  }
  // A list showing another's lines is copied as those lines under its headings.
  const TStringList& Stored = Source.Storage();
  TStringList Copy;
  Copy.FLines = Stored.FLines;
  Copy.FBlocks = Stored.FBlocks;
  Copy.FMapped = Stored.FMapped;
  Copy.FMappedCount = Stored.FMappedCount;
  Copy.FKeepMapped = Stored.FKeepMapped;
  Copy.FHeadingSpacing = Stored.FHeadingSpacing;
  Copy.FUnheadedVersion = Stored.FUnheadedVersion;
  Copy.FMakeHeading = Stored.FMakeHeading;
  if (&Stored != &Source && Source.FHeadingSpacing) {
    if (Copy.FHeadingSpacing) {
      // Headings over headings cannot be shown by arithmetic: store the rows.
      Copy.Clear();
      Copy.AddLinesFrom(Source, 0, Source.Count());
    } else {
      Copy.FHeadingSpacing = Source.FHeadingSpacing;
      Copy.FMakeHeading = Source.FMakeHeading;
    }
  }
  Swap(Copy);
}

void TStringList::AddLinesFrom(const TStringList& Source, int First, int Count) {
  if (Count <= 0) return;
  Source.CheckIndex(First);
  Source.CheckIndex(First + Count - 1);
  RefuseChangeOfSomeLines();
  Materialise();
  if (FSource) return FSource->AddLinesFrom(Source, First, Count);
  if (&Source != this) ShareBlocksOf(Source);
  if (!Source.Virtual()) {
    FLines.insert(FLines.end(), Source.FLines.begin() + First,
                  Source.FLines.begin() + First + Count);
  } else {
    for (int Row = First; Row < First + Count; ++Row) {
      const std::string_view Line = Source.Strings(Row);
      FLines.push_back(Source.IsHeadingRow(Row)
                           ? Store(Line)
                           : LineRef{Line.empty() ? "" : Line.data(), Line.size()});
    }
  }
  ContentChanged();
}

void TStringList::Reserve(int Capacity) {
  RefuseChangeOfSomeLines();
  Materialise();
  if (FSource) return FSource->Reserve(Capacity);
  if (Capacity > 0) FLines.reserve(std::size_t(Capacity));
}

void TStringList::Swap(TStringList& Other) noexcept {
  if (FSource && !FOnly && !Other.FSource) {
    // Whole lines are exchanged with the list shown: a text swapped in
    // replaces its lines, headings included.
    FHeadingSpacing = 0;
    FHeadingTexts.clear();
    return FSource->Swap(Other);
  }
  FSource.swap(Other.FSource);
  FOnly.swap(Other.FOnly);
  FLines.swap(Other.FLines);
  FBlocks.swap(Other.FBlocks);
  std::swap(FAppendBlock, Other.FAppendBlock);
  BlocksChanged();
  Other.BlocksChanged();
  std::swap(FLoadedText, Other.FLoadedText);
  std::swap(FLoadedVersion, Other.FLoadedVersion);
  std::swap(FNulCut, Other.FNulCut);
  FMapped.swap(Other.FMapped);
  std::swap(FMappedCount, Other.FMappedCount);
  FKeepMapped.swap(Other.FKeepMapped);
  std::swap(FHeadingSpacing, Other.FHeadingSpacing);
  std::swap(FUnheadedVersion, Other.FUnheadedVersion);
  std::swap(FMakeHeading, Other.FMakeHeading);
  FHeadingTexts.swap(Other.FHeadingTexts);
  ContentChanged();
  Other.ContentChanged();
}

void TStringList::AdoptText(std::shared_ptr<TextBlock> Block, std::size_t Size, TLineBreaks Breaks,
                            TNulBytes Nul, std::size_t Skip) {
  TStringList Result;
  Skip = std::min(Skip, Size);
  std::string_view Text(Block->Data.get() + Skip, Size - Skip);
  Block->Used = Block->Capacity;  // nothing may be appended behind the file's text
  Result.FBlocks.push_back(std::move(Block));
  Result.FLines.reserve(UpperBoundOfLines(Text));
  const auto Keep = [&Result](std::string_view Line) {
    Result.FLines.push_back({Line.empty() ? "" : Line.data(), Line.size()});
  };
  SplitTextLinesBy(Text, Breaks, Nul, Keep);
  if (Nul == nbEndText) Result.FNulCut = NulCutOf(Text, Skip);
  Swap(Result);
  FLoadedText = Text;
  FLoadedVersion = FContentVersion;
}

std::string_view TStringList::LoadedText() const {
  if (FOnly) return {};
  if (FSource) return FHeadingSpacing ? std::string_view() : FSource->LoadedText();
  if (FLoadedVersion != FContentVersion) return {};
  return FMapped ? FMapped->Text() : FLoadedText;
}

bool TStringList::LoadedTextLacks(std::string_view Phrase) const {
  if (FOnly) return false;
  if (FSource) return !FHeadingSpacing && FSource->LoadedTextLacks(Phrase);
  if (FLoadedVersion != FContentVersion) return false;
  if (FMapped && !FNotedPhrase.empty() && Phrase == FNotedPhrase) return !FMapped->MayHold(Phrase);
  const std::string_view Text = LoadedText();
  return !Text.empty() && Text.find(Phrase) == std::string_view::npos;
}

void TStringList::AdoptMapped(std::shared_ptr<chromapane::TMappedText> Mapped) {
  TStringList Result;
  Result.FMapped = std::move(Mapped);
  Swap(Result);
  FollowIndex();
  FLoadedText = {};
  FLoadedVersion = FContentVersion;
}

int TStringList::IndexedCount() const {
  // The index keeps the count below INT_MAX with room for heading rows.
  constexpr std::size_t kMostLines = INT_MAX / 2;
  return FMapped ? int(std::min(FMapped->Count(), kMostLines)) : FMappedCount;
}

bool TStringList::FollowIndex() {
  if (FOnly) return false;
  if (FSource) return FSource->FollowIndex();
  if (!FMapped) return false;
  const int Lines = IndexedCount();
  if (Lines == FMappedCount) return false;
  std::uint64_t& Unheaded = FHeadingSpacing ? FUnheadedVersion : FContentVersion;
  const bool WasLoaded = FLoadedVersion == Unheaded;
  FMappedCount = Lines;
  ContentChanged();
  if (FHeadingSpacing) {
    FUnheadedVersion = FContentVersion;
    ContentChanged();
  }
  if (WasLoaded) FLoadedVersion = Unheaded;
  return true;
}

long long TStringList::KnownLongestLine() const {
  if (FOnly) return -1;
  long long Longest = FSource   ? FSource->KnownLongestLine()
                      : FMapped ? (long long)FMapped->LongestLine()
                                : -1;
  if (Longest < 0) return -1;
  // The last heading has the longest text (its group's number has the most digits).
  if (FHeadingSpacing)
    Longest = std::max(
        Longest, (long long)Strings(Count() - 1 - (Count() - 1) % (FHeadingSpacing + 1)).size());
  return Longest;
}

bool TStringList::Indexing() const {
  if (FOnly) return false;
  if (FSource) return FSource->Indexing();
  return FMapped && !FMapped->Complete();
}

bool TStringList::TakeSourceDamageReport() {
  if (FSource) return FSource->TakeSourceDamageReport();
  if (FMapped && FMapped->TakeDamageReport()) return true;
  for (const auto& Mapped : FKeepMapped)
    if (Mapped->TakeDamageReport()) return true;
  return false;
}

namespace {
// Calls OnLine(start offset) for each line of Text split with Breaks.
template <typename Sink>
void ForEachLineStart(std::string_view Text, TLineBreaks Breaks, TNulBytes Nul, Sink&& OnLine) {
  const auto Start = [&](std::string_view Line) { OnLine(std::size_t(Line.data() - Text.data())); };
  SplitTextLinesBy(Text, Breaks, Nul, Start);
}
}  // namespace

std::size_t TStringList::LineStartOffset(std::string_view Text, int Line, TLineBreaks Breaks,
                                         TNulBytes Nul) {
  std::size_t Found = Text.size();
  int Index = 0;
  ForEachLineStart(Text, Breaks, Nul, [&](std::size_t Offset) {
    if (Index++ == Line) Found = Offset;
  });
  return Found;
}

int TStringList::LineAtOffset(std::string_view Text, std::size_t Offset, TLineBreaks Breaks,
                              TNulBytes Nul) {
  int Line = -1;
  ForEachLineStart(Text, Breaks, Nul, [&](std::size_t Start) {
    if (Start <= Offset) ++Line;
  });
  return std::max(Line, 0);
}

void TStringList::SetText(std::string_view Text, TLineBreaks Breaks, TNulBytes Nul) {
  RefuseChangeOfSomeLines();
  if (FSource) {
    FHeadingSpacing = 0;
    FHeadingTexts.clear();
    return FSource->SetText(Text, Breaks, Nul);
  }
  auto Block = std::make_shared<TextBlock>(Text.size());
  if (!Text.empty()) std::memcpy(Block->Data.get(), Text.data(), Text.size());
  AdoptText(std::move(Block), Text.size(), Breaks, Nul);
}

TNulCut TStringList::NulCut() const {
  if (FSource) return FSource->NulCut();
  if (!FMapped) return FNulCut;
  const std::optional<std::size_t> Nul = FMapped->NulOffset();
  if (!Nul) return {};
  return {*Nul, FMapped->FileSize() - *Nul - 1, false};
}

void TStringList::LoadFromFile(const std::string& FileName, TLineBreaks Breaks,
                               const TTextConverter& Convert, TNulBytes Nul) {
  RefuseChangeOfSomeLines();
  if (FSource) {
    FHeadingSpacing = 0;
    FHeadingTexts.clear();
    return FSource->LoadFromFile(FileName, Breaks, Convert, Nul);
  }
  std::shared_ptr<chromapane::TMappedText> Mapped = OpenAndRead(FileName, Breaks, Convert, Nul);
  if (!Mapped) return;
  // Both cores: the scan runs at the speed memory delivers the file.
  constexpr int kIndexThreads = 2;
  Mapped->Index(kIndexThreads);
  FollowIndex();
}

std::shared_ptr<chromapane::TMappedText> TStringList::BeginLoadFromFile(
    const std::string& FileName, TLineBreaks Breaks, const TTextConverter& Convert, TNulBytes Nul,
    std::size_t GrowthReserve) {
  RefuseChangeOfSomeLines();
  if (FSource) {
    FHeadingSpacing = 0;
    FHeadingTexts.clear();
    return FSource->BeginLoadFromFile(FileName, Breaks, Convert, Nul, GrowthReserve);
  }
  return OpenAndRead(FileName, Breaks, Convert, Nul, GrowthReserve);
}

std::shared_ptr<chromapane::TMappedText> TStringList::OpenAndRead(const std::string& FileName,
                                                                  TLineBreaks Breaks,
                                                                  const TTextConverter& Convert,
                                                                  TNulBytes Nul,
                                                                  std::size_t GrowthReserve) {
  Clear();
  // Opening without blocking keeps a pipe that has no writer from holding the
  // program at the open; reads block again once a writer is there.
  FileDescriptor File(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (File.Get() < 0)
    throw EFOpenError("Cannot open file \"" + FileName + "\". " +
                      SystemErrorMessage(errno, FileName));
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0)
    throw EReadError("Cannot read file \"" + FileName + "\". " +
                     SystemErrorMessage(errno, FileName));
  if (S_ISFIFO(Info.st_mode) && !WaitForWriter(File.Get()))
    throw EReadError("Cannot read file \"" + FileName + "\": nothing writes to the pipe");
  const int Flags = ::fcntl(File.Get(), F_GETFL);
  if (Flags >= 0) ::fcntl(File.Get(), F_SETFL, Flags & ~O_NONBLOCK);
  if (S_ISDIR(Info.st_mode))
    throw EFOpenError("Cannot open file \"" + FileName + "\". " +
                      SystemErrorMessage(EISDIR, FileName));

  if (S_ISREG(Info.st_mode) && std::size_t(Info.st_size) >= MapFilesFrom) {
    if (auto Mapped = chromapane::TMappedText::Map(File.Get(), std::size_t(Info.st_size), Breaks,
                                                   Nul, GrowthReserve)) {
      std::size_t Skip = 0;
      std::optional<std::string> Converted =
          Convert ? Convert(Mapped->Bytes(), Skip) : std::optional<std::string>();
      if (Converted) {
        SetText(*Converted, Breaks, Nul);
        return nullptr;
      }
      Mapped->SkipBytes(Skip);
      Mapped->NotePhrase(FNotedPhrase);
      AdoptMapped(Mapped);
      return Mapped;
    }
  }
  // Regular files are read in one piece of their size; anything else (pipes,
  // devices) grows the buffer as it reads.
  std::size_t Capacity = S_ISREG(Info.st_mode) ? std::size_t(Info.st_size) : 1 << 16;
  auto Block = std::make_shared<TextBlock>(Capacity);
  std::size_t Size = 0;
  std::size_t UnreadAfterNul = 0;  // bytes of a stream counted after its NUL, not kept
  bool MoreAfterNul = false;
  for (;;) {
    if (Size == Block->Capacity) {
      if (S_ISREG(Info.st_mode)) {
        // The file may have grown since fstat: look for more before stopping.
        char Probe;
        ssize_t Extra = ::read(File.Get(), &Probe, 1);
        if (Extra == 0) break;
        if (Extra < 0) {
          if (errno == EINTR) continue;
          throw EReadError("Cannot read file \"" + FileName + "\". " +
                           SystemErrorMessage(errno, FileName));
        }
        auto Bigger = std::make_shared<TextBlock>(Block->Capacity * 2 + 1);
        std::memcpy(Bigger->Data.get(), Block->Data.get(), Size);
        Bigger->Data[Size++] = Probe;
        Block = std::move(Bigger);
        continue;
      }
      auto Bigger = std::make_shared<TextBlock>(Block->Capacity * 2);
      std::memcpy(Bigger->Data.get(), Block->Data.get(), Size);
      Block = std::move(Bigger);
    }
    ssize_t Got = ::read(File.Get(), Block->Data.get() + Size, Block->Capacity - Size);
    if (Got == 0) break;
    if (Got < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Cannot read file \"" + FileName + "\". " +
                       SystemErrorMessage(errno, FileName));
    }
    const char* Fresh = Block->Data.get() + Size;
    Size += std::size_t(Got);
    // Kept NUL bytes no longer end endless sources: a stream stops at a bound.
    if (Nul == nbKeep && !S_ISREG(Info.st_mode) && Size > MostStreamBytesKept)
      throw EReadError("Cannot read file \"" + FileName + "\": the stream is longer than " +
                       std::to_string(MostStreamBytesKept) + " bytes");
    // When a NUL byte ends the text, nothing after it is kept: the rest is
    // only counted, which also ends endless sources such as /dev/zero. (A
    // regular file ends by itself; the split finds its NUL.)
    if (Nul == nbEndText && !S_ISREG(Info.st_mode) && std::memchr(Fresh, '\0', std::size_t(Got))) {
      UnreadAfterNul = CountRemainingBytes(File.Get(), MoreAfterNul);
      break;
    }
  }
  std::size_t Skip = 0;
  std::optional<std::string> Converted =
      Convert ? Convert(std::string_view(Block->Data.get(), Size), Skip) : std::nullopt;
  if (Converted) {
    Block.reset();  // the file's bytes are no longer needed
    SetText(*Converted, Breaks, Nul);
    return nullptr;
  }
  AdoptText(std::move(Block), Size, Breaks, Nul, Skip);
  FNulCut.BytesAfter += UnreadAfterNul;
  FNulCut.MoreAfter = MoreAfterNul;
  return nullptr;
}

std::string TStringList::Text() const {
  std::size_t Total = 0;
  const int Lines = Count();
  for (int Index = 0; Index < Lines; ++Index) Total += Strings(Index).size() + 2;
  std::string Result;
  Result.reserve(Total);
  for (int Index = 0; Index < Lines; ++Index) {
    Result.append(Strings(Index));
    Result.append("\r\n");
  }
  return Result;
}

}  // namespace chromapane
