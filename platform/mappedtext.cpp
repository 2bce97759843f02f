// SPDX-License-Identifier: MIT
#include "mappedtext.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <thread>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "bulkmemory.h"
#include "cpufeatures.h"
#include "faultguard.h"
#include "textsource.h"

namespace chromapane {

void (*TMappedText::BeforeLineRead)() = nullptr;

namespace {
constexpr std::size_t kSimdWidth = 16;
// A read-through text is read back in pieces of whole lines that start in
// one stretch of this many bytes; the text keeps this many pieces read last.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
constexpr std::size_t kSharedPieces = 8;
// Tells the pieces of one read-through text from another's.
std::atomic<std::uint64_t> NextTextSerial{1};
// Text a source may make ahead of the index.
constexpr std::size_t kMadeAheadBytes = std::size_t(8) << 20;

// Pieces of text handed from the thread that makes them to the one that
// indexes them, up to a number of bytes; their buffers are used again.
class TPieceQueue {
 public:
  explicit TPieceQueue(std::size_t MostBytes) : FMostBytes(MostBytes) {}

  // Waits for room; false once the indexing side refuses more.
  bool Push(std::string_view Piece) {
    std::string Item;
    {
      std::unique_lock<std::mutex> Lock(FLock);
      FRoom.wait(Lock, [this] { return FRefused || FBytes < FMostBytes; });
      if (FRefused) return false;
      if (!FSpare.empty()) {
        Item = std::move(FSpare.back());
        FSpare.pop_back();
      }
    }
    Item.assign(Piece);
    std::lock_guard<std::mutex> Lock(FLock);
    if (FRefused) return false;
    FBytes += Item.size();
    FItems.push_back(std::move(Item));
    FReady.notify_one();
    return true;
  }
  // Puts the next piece in Piece (its old buffer kept for a later one);
  // false once the queue is closed and empty.
  bool Pop(std::string& Piece) {
    std::unique_lock<std::mutex> Lock(FLock);
    FReady.wait(Lock, [this] { return FClosed || !FItems.empty(); });
    if (FItems.empty()) return false;
    FSpare.push_back(std::move(Piece));
    Piece = std::move(FItems.front());
    FItems.pop_front();
    FBytes -= Piece.size();
    FRoom.notify_one();
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> Lock(FLock);
    FClosed = true;
    FReady.notify_one();
  }
  void Refuse() {
    std::lock_guard<std::mutex> Lock(FLock);
    FRefused = true;
    FItems.clear();
    FRoom.notify_one();
  }

 private:
  const std::size_t FMostBytes;
  std::mutex FLock;
  std::condition_variable FRoom, FReady;
  std::deque<std::string> FItems;
  std::vector<std::string> FSpare;
  std::size_t FBytes = 0;
  bool FClosed = false, FRefused = false;
};
}  // namespace

// Whole lines of a read-through text, their breaks included.
struct TMappedText::TPiece {
  std::uint64_t Text = 0;
  std::size_t FirstLine = 0, EndLine = 0;
  std::size_t Start = 0;  // the text offset of Bytes[0]
  std::string Bytes;
  bool Holds(std::uint64_t Serial, std::size_t Line) const {
    return Text == Serial && Line >= FirstLine && Line < EndLine;
  }
};

std::shared_ptr<TMappedText> TMappedText::Map(int Fd, std::size_t Size, TLineBreaks Breaks,
                                              TNulBytes Nul, std::size_t Reserve) {
  if (Size == 0) return nullptr;
  const int Own = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  if (Own < 0) return nullptr;
  // A shared mapping past the file's end shows the bytes the file gains
  // later; they are read only once Grow says they are there.
  const std::size_t Length = std::max(Size, Reserve);
  void* Data = ::mmap(nullptr, Length, PROT_READ, MAP_SHARED, Own, 0);
  if (Data == MAP_FAILED) {
    ::close(Own);
    return nullptr;
  }
  const int Slot = GuardMapping(static_cast<const char*>(Data), Length, Own);
  if (Slot < 0) {
    ::munmap(Data, Length);
    ::close(Own);
    return nullptr;
  }
  std::shared_ptr<TMappedText> Text(new TMappedText());
  Text->FData = static_cast<const char*>(Data);
  Text->FSize = Size;
  Text->FMappedBytes = Length;
  Text->FGrowing = Reserve > Size;
  Text->FBreaks = Breaks;
  Text->FNul = Nul;
  Text->FSlot = Slot;
  Text->FFd = Own;
  Text->PrepareChunks();
  return Text;
}

std::shared_ptr<TMappedText> TMappedText::ReadThrough(std::shared_ptr<TTextSource> Source,
                                                      TLineBreaks Breaks, TNulBytes Nul,
                                                      std::size_t Room) {
  if (!Source || Room == 0) return nullptr;
  std::shared_ptr<TMappedText> Text(new TMappedText());
  Text->FSource = std::move(Source);
  Text->FSerial = NextTextSerial.fetch_add(1);
  Text->FMappedBytes = Room;
  Text->FGrowing = true;
  Text->FBreaks = Breaks;
  Text->FNul = Nul;
  Text->PrepareChunks();
  return Text;
}

void TMappedText::PrepareChunks() {
  // A growing text has every chunk it can grow to from the start: readers
  // look at the chunk list while it gains chunks.
  const std::size_t Chunks = (FMappedBytes + kChunkBytes - 1) / kChunkBytes;
  FChunks = std::vector<Chunk>(Chunks);
  for (std::size_t Index = 0; Index < Chunks; ++Index) FChunks[Index].Base = Index * kChunkBytes;
  FFirstLine = std::vector<std::atomic<std::size_t>>(Chunks + 1);
}

TMappedText::~TMappedText() {
  for (const TStartBlock& Block : FStartBlocks) FreeBulk(Block.Data, Block.Capacity * sizeof(std::uint32_t));
  for (const auto& [Block, Bytes] : FGrowthBlocks) ::munmap(Block, Bytes);
  if (!FData) return;
  UnguardMapping(FSlot);
  ::munmap(const_cast<char*>(FData), FMappedBytes);
  ::close(FFd);
}

namespace {
// The scan reads the file through a small buffer that stays in the cache:
// the kernel copies from the page cache faster than this process could fault
// the mapping's pages in, and the mapping stays untouched.
constexpr std::size_t kScanPiece = std::size_t(256) << 10;

// Reads Count bytes at Offset into Target; bytes the file no longer has read
// as NUL. Returns the bytes the file had.
std::size_t ReadPiece(int Fd, char* Target, std::size_t Count, std::size_t Offset) {
  std::size_t Got = 0;
  while (Got < Count) {
    const ssize_t Step = ::pread(Fd, Target + Got, Count - Got, off_t(Offset + Got));
    if (Step < 0 && errno == EINTR) continue;
    if (Step <= 0) break;
    Got += std::size_t(Step);
  }
  std::memset(Target + Got, 0, Count - Got);
  return Got;
}

// ReadPiece for a text a source makes: bytes it has not made read as NUL.
std::size_t ReadSourcePiece(const TTextSource& Source, char* Target, std::size_t Count,
                            std::size_t Offset) {
  const std::size_t Got = Source.Read(Offset, Count, Target);
  std::memset(Target + Got, 0, Count - Got);
  return Got;
}
}  // namespace

void TMappedText::NotePhrase(std::string_view Phrase) {
  FPhrase = Phrase;
  // The last byte that is not a space, a dash or a small letter: bytes that
  // fill lines (rulers, words) would make the scan stop at every other place.
  FAnchor = Phrase.empty() ? 0 : Phrase.size() - 1;
  for (std::size_t Index = Phrase.size(); Index-- > 0;) {
    const char Byte = Phrase[Index];
    if (Byte != ' ' && Byte != '-' && !(Byte >= 'a' && Byte <= 'z')) {
      FAnchor = Index;
      break;
    }
  }
}

bool TMappedText::MayHold(std::string_view Phrase) const {
  if (FPhrase.empty() || Phrase != FPhrase || !Complete()) return true;
  const std::size_t Published = FPublished.load(std::memory_order_acquire);
  for (std::size_t Index = 0; Index < Published; ++Index)
    if (FChunks[Index].MayHoldPhrase) return true;
  return false;
}

namespace {
#if defined(__SSE2__)
constexpr std::size_t kWideSimdWidth = 32;

// The positions of every set bit of Mask, counted from Pos.
inline void AddPositions(unsigned Mask, std::size_t Pos, std::vector<std::size_t>& Positions) {
  for (; Mask; Mask &= Mask - 1) Positions.push_back(Pos + std::size_t(__builtin_ctz(Mask)));
}

__attribute__((target("avx2"))) std::size_t FindScanBytesWide(const char* Data, std::size_t Pos, std::size_t End,
                                                              char Anchor, bool Watch,
                                                              std::vector<std::size_t>& Breaks,
                                                              std::vector<std::size_t>& Anchors) {
  const __m256i Lf = _mm256_set1_epi8('\n');
  const __m256i Cr = _mm256_set1_epi8('\r');
  const __m256i Nul = _mm256_setzero_si256();
  const __m256i Watched = _mm256_set1_epi8(Anchor);
  for (; Pos + kWideSimdWidth <= End; Pos += kWideSimdWidth) {
    const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + Pos));
    const __m256i Hits = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(Bytes, Lf), _mm256_cmpeq_epi8(Bytes, Cr)),
                                         _mm256_cmpeq_epi8(Bytes, Nul));
    AddPositions(unsigned(_mm256_movemask_epi8(Hits)), Pos, Breaks);
    if (Watch) AddPositions(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Bytes, Watched))), Pos, Anchors);
  }
  return Pos;
}

std::size_t FindScanBytesNarrow(const char* Data, std::size_t Pos, std::size_t End, char Anchor, bool Watch,
                                std::vector<std::size_t>& Breaks, std::vector<std::size_t>& Anchors) {
  const __m128i Lf = _mm_set1_epi8('\n');
  const __m128i Cr = _mm_set1_epi8('\r');
  const __m128i Nul = _mm_setzero_si128();
  const __m128i Watched = _mm_set1_epi8(Anchor);
  for (; Pos + kSimdWidth <= End; Pos += kSimdWidth) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + Pos));
    const __m128i Hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Lf), _mm_cmpeq_epi8(Bytes, Cr)), _mm_cmpeq_epi8(Bytes, Nul));
    AddPositions(unsigned(_mm_movemask_epi8(Hits)), Pos, Breaks);
    if (Watch) AddPositions(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Watched))), Pos, Anchors);
  }
  return Pos;
}

#endif

// Lists, in order, where Data[Begin, End) holds a line break or NUL byte
// (Breaks), and where it holds Anchor when Watch (Anchors).
void FindScanBytes(const char* Data, std::size_t Begin, std::size_t End, char Anchor, bool Watch,
                   std::vector<std::size_t>& Breaks, std::vector<std::size_t>& Anchors) {
  Breaks.clear();
  Anchors.clear();
  std::size_t Pos = Begin;
#if defined(__SSE2__)
  Pos = HaveAvx2() ? FindScanBytesWide(Data, Pos, End, Anchor, Watch, Breaks, Anchors)
                 : FindScanBytesNarrow(Data, Pos, End, Anchor, Watch, Breaks, Anchors);
#endif
  for (; Pos < End; ++Pos) {
    const char Byte = Data[Pos];
    if (Byte == '\n' || Byte == '\r' || Byte == '\0') Breaks.push_back(Pos);
    if (Watch && Byte == Anchor) Anchors.push_back(Pos);
  }
}
}  // namespace

void TMappedText::ScanChunk(std::size_t ChunkIndex, std::vector<std::uint32_t>& Starts) {
  Chunk& Stretch = FChunks[ChunkIndex];
  const std::size_t Begin = std::max(Stretch.Base, FSkip);
  const std::size_t Stop = std::min(Stretch.Base + kChunkBytes, FSize);
  Starts.clear();
  if (ChunkIndex == 0 && FSkip < FSize) Starts.push_back(std::uint32_t(FSkip));
  ScanState State;
  State.Previous = FSkip;
  State.HasPrevious = !Starts.empty();
  ScanRange(Stretch, Begin, Stop, State, Starts);
  Stretch.Longest = State.Longest;
  const std::span<const std::uint32_t> Kept = KeepStarts(Starts);
  Stretch.StartData = Kept.data();
  Stretch.StartCount.store(Kept.size(), std::memory_order_release);
}

void TMappedText::ScanRange(Chunk& Stretch, std::size_t Begin, std::size_t Stop, ScanState& State,
                            std::vector<std::uint32_t>& Starts) {
  // One byte after each piece and one before (or the noted phrase up to its
  // anchor): a CR LF pair or the phrase may straddle the piece's start.
  const std::size_t Behind = std::max<std::size_t>(1, FAnchor);
  const bool Watch = !FPhrase.empty();
  thread_local std::vector<char> Buffer;
  Buffer.resize(kScanPiece + Behind + 1);
  const char* Data = nullptr;  // Buffer, placed so that Data[Pos] is file byte Pos
  const std::size_t Size = FSize;
  const bool CrBreaks = FBreaks == lbCrOrLf;
  const bool NulEnds = FNul == nbEndText;
  std::size_t Present = Size;  // bytes past this were cut off the file while it was read
  auto Found = [&](std::size_t Pos) {
    const char Byte = Data[Pos];
    if (Byte == '\0' && !NulEnds && Pos < Present) return true;
    if (Byte == '\0') {
      Stretch.End = Pos;
      Stretch.HasEnd = true;
      return false;
    }
    if (Byte == '\n' || (CrBreaks && (Pos + 1 == Size || Data[Pos + 1] != '\n'))) {
      const std::size_t ContentEnd =
          Byte == '\n' && Pos > FSkip && Data[Pos - 1] == '\r' ? Pos - 1 : Pos;
      if (State.HasPrevious) {
        State.Longest = std::max(State.Longest, ContentEnd - State.Previous);
      } else if (!Stretch.HasFirstEnd) {
        Stretch.FirstEnd = ContentEnd;
        Stretch.HasFirstEnd = true;
      }
      State.Previous = Pos + 1;
      State.HasPrevious = true;
      Starts.push_back(std::uint32_t(Pos + 1 - Stretch.Base));
    }
    return true;
  };
  thread_local std::vector<std::size_t> Breaks, Anchors;
  std::size_t From = 0;  // the first byte in Buffer
  // Called at each byte equal to the anchor: records the phrase's bytes up to it.
  auto Anchored = [&](std::size_t Pos) {
    if (Pos < From + FAnchor) return;
    if (std::memcmp(Data + Pos - FAnchor, FPhrase.data(), FAnchor + 1) == 0)
      Stretch.MayHoldPhrase = true;
  };
  for (std::size_t Piece = Begin; Piece < Stop && !Stretch.HasEnd; Piece += kScanPiece) {
    const std::size_t PieceEnd = std::min(Piece + kScanPiece, Stop);
    From = Piece >= Behind ? Piece - Behind : 0;
    const std::size_t To = std::min(PieceEnd + 1, Size);
    const std::size_t Got = ReadScanned(Buffer.data(), To - From, From);
    if (Got < To - From) Present = std::min(Present, From + Got);
    Data = Buffer.data() - From;
    FindScanBytes(Data, Piece, PieceEnd, Watch ? FPhrase[FAnchor] : '\0',
                  Watch && !Stretch.MayHoldPhrase, Breaks, Anchors);
    for (const std::size_t Pos : Anchors) Anchored(Pos);
    for (const std::size_t Pos : Breaks)
      if (!Found(Pos)) break;
  }
}

std::size_t TMappedText::ReadScanned(char* Target, std::size_t Count, std::size_t Offset) const {
  if (!FSource) return ReadPiece(FFd, Target, Count, Offset);
  if (Offset >= FRecentStart && Offset + Count <= FRecentStart + FRecent.size()) {
    std::memcpy(Target, FRecent.data() + (Offset - FRecentStart), Count);
    return Count;
  }
  return ReadSourcePiece(*FSource, Target, Count, Offset);
}

bool TMappedText::Grow(std::size_t Size, bool Final) {
  if (!Growing() || FSource || Size < FSize || Size > FMappedBytes) return false;
  FSize = Size;
  FFinal = Final;
  return true;
}

std::uint32_t* TMappedText::GrowthStarts(Chunk& Stretch) {
  if (Stretch.StartData) return const_cast<std::uint32_t*>(Stretch.StartData);
  // As many starts as bytes, and the first line's; pages are taken as filled.
  const std::size_t Bytes = (kChunkBytes + 1) * sizeof(std::uint32_t);
  void* Block = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Block == MAP_FAILED) throw std::bad_alloc();
  // A huge page would make the few hundred kilobytes a chunk fills take 2 MB.
  ::madvise(Block, Bytes, MADV_NOHUGEPAGE);
  FGrowthBlocks.emplace_back(Block, Bytes);
  Stretch.StartData = static_cast<std::uint32_t*>(Block);
  return static_cast<std::uint32_t*>(Block);
}

std::size_t TMappedText::ScanGrowth(std::size_t ChunkIndex, std::size_t Stop,
                                    std::vector<std::uint32_t>& Starts) {
  Chunk& Stretch = FChunks[ChunkIndex];
  const std::size_t Scanned = FScanned.load();
  Starts.clear();
  // The first line starts after a byte-order mark, once a byte follows it.
  if (!FGrowthState.HasPrevious && FSkip < FSize) {
    Starts.push_back(std::uint32_t(FSkip));
    FGrowthState.Previous = FSkip;
    FGrowthState.HasPrevious = true;
  }
  ScanRange(Stretch, std::max(Scanned, FSkip), Stop, FGrowthState, Starts);
  Stretch.Longest = std::max(Stretch.Longest, FGrowthState.Longest);
  std::uint32_t* Target = GrowthStarts(Stretch) + Stretch.StartCount.load();
  std::copy(Starts.begin(), Starts.end(), Target);
  FScanned.store(Stretch.HasEnd ? Stretch.End : Stop, std::memory_order_release);
  return Starts.size();
}

// The chunk's new starts become readable: its count, the line count and, for
// a chunk new to readers, its first line, each before what leads readers to it.
void TMappedText::PublishGrowth(std::size_t ChunkIndex, std::size_t Added) {
  std::lock_guard<std::mutex> Lock(FPublishLock);
  Chunk& Stretch = FChunks[ChunkIndex];
  if (ChunkIndex == FPublished.load()) FFirstLine[ChunkIndex].store(FLines.load());
  const std::size_t Count = Stretch.StartCount.load() + Added;
  Stretch.StartCount.store(Count, std::memory_order_release);
  FFirstLine[ChunkIndex + 1].store(FFirstLine[ChunkIndex].load() + Count,
                                   std::memory_order_release);
  FLongest.store(std::max(FLongest.load(), Stretch.Longest), std::memory_order_release);
  FLines.store(FFirstLine[ChunkIndex + 1].load(), std::memory_order_release);
  FPublished.store(ChunkIndex + 1, std::memory_order_release);
  if (Stretch.HasEnd) {
    FEndsAtNul = true;
    Finish(Stretch.End);
  }
}

std::span<const std::uint32_t> TMappedText::KeepStarts(const std::vector<std::uint32_t>& Starts) {
  // Blocks are mapped, not touched: only the pages filled become resident.
  constexpr std::size_t kStartsPerBlock = (std::size_t(64) << 20) / sizeof(std::uint32_t);
  std::uint32_t* Target = nullptr;
  {
    std::lock_guard<std::mutex> Lock(FStartBlockLock);
    if (FStartBlocks.empty() || FStartBlocks.back().Capacity - FStartBlockUsed < Starts.size()) {
      const std::size_t Capacity = std::max(kStartsPerBlock, Starts.size());
      FStartBlocks.push_back(
          {static_cast<std::uint32_t*>(AllocateBulk(Capacity * sizeof(std::uint32_t))), Capacity});
      FStartBlockUsed = 0;
    }
    Target = FStartBlocks.back().Data + FStartBlockUsed;
    FStartBlockUsed += Starts.size();
  }
  std::copy(Starts.begin(), Starts.end(), Target);
  return {Target, Starts.size()};
}

void TMappedText::Publish(std::size_t ChunkIndex) {
  std::lock_guard<std::mutex> Lock(FPublishLock);
  FChunks[ChunkIndex].Done = true;
  std::size_t Next = FPublished.load();
  if (FComplete.load()) return;
  while (Next < FChunks.size() && FChunks[Next].Done) {
    const Chunk& Part = FChunks[Next];
    std::size_t Longest = std::max(FLongest.load(), Part.Longest);
    if (FHasOpenStart && Part.HasFirstEnd) Longest = std::max(Longest, Part.FirstEnd - FOpenStart);
    if (!Part.Starts().empty()) {
      FOpenStart = Part.Base + Part.Starts().back();
      FHasOpenStart = true;
    }
    FLongest.store(Longest, std::memory_order_release);
    FFirstLine[Next] = FLines.load();
    FFirstLine[Next + 1] = FFirstLine[Next] + Part.Starts().size();
    FLines.store(FFirstLine[Next + 1], std::memory_order_release);
    FPublished.store(++Next, std::memory_order_release);
    if (Part.HasEnd) {
      FEndsAtNul = true;
      Finish(Part.End);
      return;
    }
  }
  if (Next == FChunks.size()) Finish(FSize);
}

void TMappedText::Finish(std::size_t TextEnd) {
  std::size_t Lines = FLines.load();
  // A break just before the end starts no line.
  while (Lines > 0 && StartOf(Lines - 1) >= TextEnd) --Lines;
  FTextEnd = TextEnd;
  if (Lines > 0) {
    const std::size_t Start = StartOf(Lines - 1);
    std::size_t End = TextEnd;
    // The text's last two bytes, read before the index lets the scan's go.
    char Last[2] = {};
    const std::size_t LastFrom = End >= 2 ? End - 2 : 0;
    if (End > 0) ReadEndBytes(Last + (End >= 2 ? 0 : 1), End - LastFrom, LastFrom);
    const bool EndsInBreak =
        End > Start && (Last[1] == '\n' || (FBreaks == lbCrOrLf && Last[1] == '\r'));
    if (EndsInBreak) {
      --End;
      if (Last[1] == '\n' && End > Start && Last[0] == '\r') --End;
    }
    FLastLineEnd = End;
    FLongest.store(std::max(FLongest.load(), End - Start), std::memory_order_release);
  }
  FLines.store(Lines, std::memory_order_release);
  FComplete.store(true, std::memory_order_release);
}

void TMappedText::ReadEndBytes(char* Target, std::size_t Count, std::size_t Offset) const {
  if (FData)
    std::memcpy(Target, FData + Offset, Count);
  else
    ReadScanned(Target, Count, Offset);
}

void TMappedText::Index(int Threads, const std::atomic<bool>* Cancel) {
  if (FSource) return IndexProduced(Cancel);
  if (FGrowing) return IndexGrowth(Cancel);
  auto Work = [this, Cancel] {
    std::vector<std::uint32_t> Starts;
    Starts.reserve(1 << 16);
    for (;;) {
      if (FComplete.load() || (Cancel && Cancel->load())) return;
      const std::size_t Next = FNextChunk.fetch_add(1);
      if (Next >= FChunks.size()) return;
      ScanChunk(Next, Starts);
      Publish(Next);
    }
  };
  std::vector<std::thread> Helpers;
  for (int Helper = 1; Helper < Threads; ++Helper) Helpers.emplace_back(Work);
  Work();
  for (std::thread& Helper : Helpers) Helper.join();
  std::lock_guard<std::mutex> Lock(FPublishLock);
  // Cancelled: the text ends where the indexed part does.
  if (!FComplete.load()) Finish(FChunks[FPublished.load()].Base);
}

void TMappedText::ScanGrowthTo(std::size_t Stop, const std::atomic<bool>* Cancel) {
  thread_local std::vector<std::uint32_t> Starts;
  while (FScanned.load() < Stop && !FComplete.load() && !(Cancel && Cancel->load())) {
    const std::size_t ChunkIndex = FScanned.load() / kChunkBytes;
    const std::size_t ChunkStop = std::min((ChunkIndex + 1) * kChunkBytes, Stop);
    PublishGrowth(ChunkIndex, ScanGrowth(ChunkIndex, ChunkStop, Starts));
  }
}

void TMappedText::IndexProduced(const std::atomic<bool>* Cancel) {
  if (FProducing.exchange(true)) return;  // the source makes its text once
  // The source makes its text on a thread of its own while this one indexes
  // it: decompression and the scan each keep a core busy.
  TPieceQueue Made(kMadeAheadBytes);
  std::exception_ptr Failure;
  std::thread Maker([this, Cancel, &Made, &Failure] {
    try {
      FSource->Produce([&Made](std::string_view Piece) { return Made.Push(Piece); }, Cancel);
    } catch (...) {
      Failure = std::current_exception();
    }
    Made.Close();
  });
  std::string Piece;
  bool Taking = true;
  while (Made.Pop(Piece))
    if (Taking && !TakeProduced(Piece, Cancel)) {
      Taking = false;
      Made.Refuse();
    }
  Maker.join();
  FFinal = true;
  IndexGrowth(Cancel);
  std::string().swap(FRecent);
  // The text made before the failure stays indexed; the caller hears of it.
  if (Failure) std::rethrow_exception(Failure);
}

bool TMappedText::TakeProduced(std::string_view Piece, const std::atomic<bool>* Cancel) {
  const std::size_t Fits = std::min(Piece.size(), FMappedBytes - FSize);
  // After a NUL that ended the text the rest is only counted, as a file's is.
  if (FComplete.load()) {
    FSize += Fits;
    return Fits == Piece.size();
  }
  FRecent.append(Piece.data(), Fits);
  FSize += Fits;
  // Until the end is told, the last byte waits: a CR there may be the first
  // half of a CR LF pair.
  if (FSize > 0) ScanGrowthTo(FSize - 1, Cancel);
  // The scan looks back a byte (or the noted phrase) before where it stands.
  const std::size_t Behind = std::max<std::size_t>(1, FAnchor);
  const std::size_t Scanned = FScanned.load();
  const std::size_t Keep = Scanned > Behind ? Scanned - Behind : 0;
  if (Keep > FRecentStart) {
    FRecent.erase(0, std::min(Keep - FRecentStart, FRecent.size()));
    FRecentStart = Keep;
  }
  return Fits == Piece.size() && !(Cancel && Cancel->load());
}

void TMappedText::IndexGrowth(const std::atomic<bool>* Cancel) {
  // Until the end is told, the last byte waits: a CR there may be the first
  // half of a CR LF pair.
  if (FSize > 0) ScanGrowthTo(FFinal ? FSize : FSize - 1, Cancel);
  std::lock_guard<std::mutex> Lock(FPublishLock);
  if (FComplete.load()) return;
  // Cancelled: the text ends where the indexed part does.
  if (Cancel && Cancel->load())
    Finish(FScanned.load());
  else if (FFinal)
    Finish(FSize);
}

std::size_t TMappedText::Count() const {
  if (Complete()) return FLines.load(std::memory_order_acquire);
  const std::size_t Lines = FLines.load(std::memory_order_acquire);
  return Lines > 0 ? Lines - 1 : 0;
}

std::size_t TMappedText::IndexedBytes() const {
  const std::size_t Published = FPublished.load(std::memory_order_acquire);
  if (Complete()) return FSize;
  if (FGrowing) return FScanned.load(std::memory_order_acquire);
  return Published < FChunks.size() ? FChunks[Published].Base : FSize;
}

std::size_t TMappedText::StartOf(std::size_t Line) const {
  const std::size_t Published = FPublished.load(std::memory_order_acquire);
  const auto First = FFirstLine.begin();
  const auto Found = std::upper_bound(First, First + std::ptrdiff_t(Published), Line);
  const std::size_t ChunkIndex = std::size_t(Found - First) - 1;
  const Chunk& Part = FChunks[ChunkIndex];
  return Part.Base + Part.StartData[Line - FFirstLine[ChunkIndex]];
}

std::size_t TMappedText::EndOf(std::size_t Line) const {
  if (Complete() && Line + 1 == FLines.load(std::memory_order_acquire)) return FLastLineEnd;
  if (FSource) return StartOf(Line) + LineThrough(Line).size();
  const std::size_t Start = StartOf(Line);
  std::size_t End = StartOf(Line + 1) - 1;
  if (FData[End] == '\n' && End > Start && FData[End - 1] == '\r') --End;
  return End;
}

std::size_t TMappedText::LineAt(std::size_t Offset) const {
  const std::size_t Published = FPublished.load(std::memory_order_acquire);
  if (Published == 0) return 0;
  const std::size_t ChunkIndex = std::min(Offset / kChunkBytes, Published - 1);
  const Chunk& Part = FChunks[ChunkIndex];
  const std::size_t Relative = Offset >= Part.Base ? Offset - Part.Base : 0;
  const std::size_t Before =
      std::size_t(std::upper_bound(Part.Starts().begin(), Part.Starts().end(), Relative) -
                  Part.Starts().begin());
  // No start of this chunk at or before Offset: the line began in an earlier chunk.
  const std::size_t Following = FFirstLine[ChunkIndex] + Before;
  return Following > 0 ? Following - 1 : 0;
}

void TMappedText::ReadBytes(std::size_t Offset, std::size_t Count, char* Target) const {
  if (BeforeLineRead) BeforeLineRead();
  if (FSource) {
    ReadSourcePiece(*FSource, Target, Count, Offset);
    return;
  }
  const std::size_t Got = ReadPiece(FFd, Target, Count, Offset);
  if (Got < Count) NoteMappingShortened(FSlot, Offset + Got);
}

namespace {
// Longer lines are not copied into a buffer of their size.
constexpr std::size_t kLongestCopiedLine = std::size_t(64) << 20;

// Where the text of a line that starts at Start ends before its break at
// Break (CR LF is one break), as EndOf finds it; Bytes[Pos] is file byte Pos.
std::size_t TextEndBefore(std::size_t Start, std::size_t Break, const char* Bytes) {
  return Bytes[Break] == '\n' && Break > Start && Bytes[Break - 1] == '\r' ? Break - 1 : Break;
}
}  // namespace

void TMappedText::ReadLines(std::size_t First, std::size_t End,
                            const std::function<bool(std::string_view)>& OnLine) const {
  End = std::min(End, Count());
  if (First >= End) return;
  const std::size_t Starts = FLines.load(std::memory_order_acquire);
  const std::size_t Published = FPublished.load(std::memory_order_acquire);
  const auto FirstLine = FFirstLine.begin();
  std::size_t ChunkIndex =
      std::size_t(std::upper_bound(FirstLine, FirstLine + std::ptrdiff_t(Published), First) - FirstLine) - 1;
  // Lines are asked for in order: the chunk holding the next one is found by
  // stepping on, not by a search per line.
  const auto StartAt = [&](std::size_t Line) {
    while (Line >= FFirstLine[ChunkIndex + 1]) ++ChunkIndex;
    const Chunk& Part = FChunks[ChunkIndex];
    return Part.Base + Part.StartData[Line - FFirstLine[ChunkIndex]];
  };
  // Where a line's bytes, its break included, end.
  const auto StopOf = [&](std::size_t Line) { return Line + 1 < Starts ? StartAt(Line + 1) : EndOf(Line); };
  std::vector<char> Buffer;
  std::vector<std::size_t> Stops;
  std::size_t Current = First;
  std::size_t From = StartAt(Current);
  std::size_t Stop = StopOf(Current);
  while (Current < End) {
    // As many whole lines as fit in one piece; a longer line is read whole.
    Stops.clear();
    std::size_t Next = Current;
    do {
      Stops.push_back(Stop);
      if (++Next < End) Stop = StopOf(Next);
    } while (Next < End && Stop - From <= kScanPiece);
    if (Stops.size() == 1 && Stops.back() - From > kLongestCopiedLine) {
      // A line too long to copy is read from the mapping, as a paint reads it.
      if (!OnLine(Line(Current))) return;
      From = Stops.back();
      ++Current;
      continue;
    }
    Buffer.resize(Stops.back() - From);
    ReadBytes(From, Buffer.size(), Buffer.data());
    const char* Bytes = Buffer.data() - From;
    for (const std::size_t LineStop : Stops) {
      const bool HasBreak = Current + 1 < Starts;
      const std::size_t TextEnd = HasBreak ? TextEndBefore(From, LineStop - 1, Bytes) : LineStop;
      if (!OnLine({Bytes + From, TextEnd - From})) return;
      From = LineStop;
      ++Current;
    }
  }
}

std::string_view TMappedText::Line(std::size_t Index) const {
  if (BeforeLineRead) BeforeLineRead();
  if (FSource) return LineThrough(Index);
  const std::size_t Start = StartOf(Index);
  std::size_t End = EndOf(Index);
  if (MappingDamaged(FSlot)) {
    const std::size_t Valid = MappingValidSize(FSlot);
    End = std::min(End, Valid);
    if (Start >= End) return {};
  }
  return {FData + Start, End - Start};
}

std::optional<std::size_t> TMappedText::NulOffset() const {
  // A file cut short reads as NUL bytes where it lost them: that is damage, not a NUL.
  if (FNul == nbKeep || !Complete() || !FEndsAtNul || FTextEnd >= FSize || Damaged())
    return std::nullopt;
  return FTextEnd;
}

std::size_t TMappedText::StopOf(std::size_t Line) const {
  return Line + 1 < FLines.load(std::memory_order_acquire) ? StartOf(Line + 1) : FLastLineEnd;
}

std::string_view TMappedText::LineThrough(std::size_t Index) const {
  // The pieces this thread read last: a line handed out stays valid while its
  // piece is among them, whatever other threads read.
  thread_local std::array<std::shared_ptr<const TPiece>, kPinnedPieces> Pinned;
  thread_local std::size_t NextPin = 0;
  std::shared_ptr<const TPiece> Piece;
  for (const std::shared_ptr<const TPiece>& Kept : Pinned)
    if (Kept && Kept->Holds(FSerial, Index)) Piece = Kept;
  if (!Piece) {
    {
      std::lock_guard<std::mutex> Lock(FPieceLock);
      for (const std::shared_ptr<const TPiece>& Kept : FPieces)
        if (Kept->Holds(FSerial, Index)) Piece = Kept;
    }
    if (!Piece) {
      Piece = MakePiece(Index);
      std::lock_guard<std::mutex> Lock(FPieceLock);
      if (FPieces.size() == kSharedPieces) FPieces.erase(FPieces.begin());
      FPieces.push_back(Piece);
    }
    Pinned[NextPin++ % kPinnedPieces] = Piece;
  }
  const char* Bytes = Piece->Bytes.data() - Piece->Start;  // Bytes[Pos] is text byte Pos
  const std::size_t Start = StartOf(Index);
  const std::size_t Stop = StopOf(Index);
  const bool HasBreak = Index + 1 < FLines.load(std::memory_order_acquire);
  return {Bytes + Start, (HasBreak ? TextEndBefore(Start, Stop - 1, Bytes) : Stop) - Start};
}

std::shared_ptr<const TMappedText::TPiece> TMappedText::MakePiece(std::size_t Index) const {
  // The lines that start in the stretch Index starts in: a line always falls
  // in the same piece, whichever of its neighbours was read first.
  const std::size_t Lines = std::max(Count(), Index + 1);
  const std::size_t Stretch = StartOf(Index) / kPieceBytes * kPieceBytes;
  std::size_t First = std::min(LineAt(Stretch), Index);
  if (First < Index && StartOf(First) < Stretch) ++First;
  const std::size_t Last = LineAt(Stretch + kPieceBytes - 1);
  const std::size_t End = std::min(std::max(Last + 1, Index + 1), Lines);
  auto Piece = std::make_shared<TPiece>();
  Piece->Text = FSerial;
  Piece->FirstLine = First;
  Piece->EndLine = End;
  Piece->Start = StartOf(First);
  Piece->Bytes.resize(StopOf(End - 1) - Piece->Start);
  ReadBytes(Piece->Start, Piece->Bytes.size(), Piece->Bytes.data());
  return Piece;
}

double TMappedText::IndexedShare() const {
  if (FSource) return Complete() ? 1.0 : FSource->Progress();
  return FSize ? double(IndexedBytes()) / double(FSize) : 1.0;
}

std::string TMappedText::SourceProblem() const {
  return FSource ? FSource->Problem() : std::string();
}

std::string_view TMappedText::Text() const {
  if (!Complete() || !FData) return {};
  // The bytes after a NUL are text that splits into no line, as in a file read whole.
  const std::size_t End = FEndsAtNul ? FSize : FTextEnd;
  return {FData + FSkip, End - FSkip};
}

bool TMappedText::Damaged() const {
  return MappingDamaged(FSlot);
}

bool TMappedText::TakeDamageReport() {
  return Damaged() && !FReported.exchange(true);
}

}  // namespace chromapane
