// SPDX-License-Identifier: MIT
#include "rawsearch.h"

#include <algorithm>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "cpufeatures.h"
#include "fold.h"
#include "mappedtext.h"

namespace chromapane {

namespace {
// Finds the first or last line of a mapped file that holds a needle, comparing bytes after folding
// them through FoldTable. FindMappedLine splits a large range of lines in two and gives each half
// to a TPieceSearch, which copies overlapping pieces into its own buffer and asks TFoldedFinder
// for hits. The finder sifts places by the needle's first and last byte, using the groups built
// here, and then compares the whole needle. A hit is only a candidate: its line counts once the
// caller's TLineCheck accepts it. The vector sift sees just the bytes kept in a group, so no more
// than kGroupSlots bytes may fold to one value.
constexpr std::array<TFoldedFinder::TGroup, 256> MakeFoldGroups() {
  std::array<TFoldedFinder::TGroup, 256> Groups{};
  std::array<int, 256> Counts{};
  for (int Byte = 0; Byte < 256; ++Byte) {
    const unsigned char Folded = FoldTable[std::size_t(Byte)];
    if (Counts[Folded] < TFoldedFinder::kGroupSlots)
      Groups[Folded][std::size_t(Counts[Folded]++)] = (unsigned char)Byte;
  }
  // Free slots repeat the group's first byte; left at zero they would let every NUL byte through
  // the sift. A value that nothing folds to keeps its zeros, and MatchesAt turns down what that
  // lets pass.
  for (std::size_t Folded = 0; Folded < 256; ++Folded)
    for (int Slot = Counts[Folded]; Slot > 0 && Slot < TFoldedFinder::kGroupSlots; ++Slot)
      Groups[Folded][std::size_t(Slot)] = Groups[Folded][0];
  return Groups;
}

// The bytes that fold to each folded value: at most four (a, A and their
// Cyrillic look-alikes).
constexpr std::array<TFoldedFinder::TGroup, 256> FoldGroups = MakeFoldGroups();

#if defined(__SSE2__)
constexpr std::size_t kSseWidth = 16;
constexpr std::size_t kAvxWidth = 32;

// The bytes of a group, each repeated across a register.
struct TGroup128 {
  __m128i Slots[TFoldedFinder::kGroupSlots];
  explicit TGroup128(const TFoldedFinder::TGroup& Group) {
    for (std::size_t Slot = 0; Slot < Group.size(); ++Slot) Slots[Slot] = _mm_set1_epi8(char(Group[Slot]));
  }
  // Where Block holds a byte of the group.
  __m128i In(__m128i Block) const {
    // Each byte of the result is 0xFF where Block matches one of the four slots and 0 elsewhere,
    // ready for a movemask.
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Block, Slots[0]), _mm_cmpeq_epi8(Block, Slots[1])),
                        _mm_or_si128(_mm_cmpeq_epi8(Block, Slots[2]), _mm_cmpeq_epi8(Block, Slots[3])));
  }
};

#endif
}  // namespace

// The needle must not be empty, as front and back are read, and must already be folded: MatchesAt
// folds the haystack only.
TFoldedFinder::TFoldedFinder(std::string_view FoldedNeedle)
    : FNeedle(FoldedNeedle),
      FFirst(FoldGroups[static_cast<unsigned char>(FoldedNeedle.front())]),
      FLast(FoldGroups[static_cast<unsigned char>(FoldedNeedle.back())]) {}

// The caller must make sure that a whole needle's length can be read from Bytes; Find does so by
// never going past Last.
bool TFoldedFinder::MatchesAt(const unsigned char* Bytes) const {
  const auto* Wanted = reinterpret_cast<const unsigned char*>(FNeedle.data());
  for (std::size_t Index = 0; Index < FNeedle.size(); ++Index)
    if (FoldTable[Bytes[Index]] != Wanted[Index]) return false;
  return true;
}

std::size_t TFoldedFinder::Find(std::string_view Haystack, std::size_t From) const {
  // The sizes are compared first so that the unsigned subtraction cannot wrap. With 10 bytes and a
  // needle of 3, the last start is 7 and a From of 8 finds nothing.
  if (FNeedle.size() > Haystack.size() || From > Haystack.size() - FNeedle.size())
    return std::string_view::npos;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Haystack.data());
  const std::size_t Last = Haystack.size() - FNeedle.size();  // the last place a hit can start
#if defined(__SSE2__)
  // Last - From + 1 is the number of places left to try; below 64 the narrow loop takes them all.
  if (HaveAvx2() && Last - From + 1 >= 2 * kAvxWidth) return FindWide(Bytes, From, Last);
#endif
  return FindPortable(Bytes, From, Last);
}

std::size_t TFoldedFinder::FindPortable(const unsigned char* Bytes, std::size_t Pos, std::size_t Last) const {
  const std::size_t Span = FNeedle.size() - 1;
#if defined(__SSE2__)
  const TGroup128 FirstBytes(FFirst), LastBytes(FLast);
  // Tries 16 starts at once, all of them at or before Last, so the load at Span ends within the
  // haystack. With Last at 20, one block covers 0 to 15 and the loop at the end takes 16 to 20.
  for (; Pos + kSseWidth <= Last + 1; Pos += kSseWidth) {
    const __m128i Starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Pos));
    const __m128i Ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Pos + Span));
    const __m128i Both = _mm_and_si128(FirstBytes.In(Starts), LastBytes.In(Ends));
    // Takes set bits from the lowest up, so the earliest hit wins: 0b0110 gives offset 1, then 2.
    for (unsigned Mask = unsigned(_mm_movemask_epi8(Both)); Mask; Mask &= Mask - 1) {
      const std::size_t At = Pos + std::size_t(__builtin_ctz(Mask));
      if (MatchesAt(Bytes + At)) return At;
    }
  }
#endif
  const unsigned char First = static_cast<unsigned char>(FNeedle.front());
  // Finishes the places too few for a block, and does the whole search where there is no SSE2.
  for (; Pos <= Last; ++Pos)
    if (FoldTable[Bytes[Pos]] == First && MatchesAt(Bytes + Pos)) return Pos;
  return std::string_view::npos;
}

#if defined(__SSE2__)
// Built for AVX2 whatever the rest of the program targets, so it may be called only after HaveAvx2
// has said yes.
__attribute__((target("avx2"))) std::size_t TFoldedFinder::FindWide(const unsigned char* Bytes, std::size_t Pos,
                                                                    std::size_t Last) const {
  const std::size_t Span = FNeedle.size() - 1;
  // Spelt out rather than shared with the narrow loop: code outside this
  // function may not use the wide registers.
  const __m256i F0 = _mm256_set1_epi8(char(FFirst[0])), F1 = _mm256_set1_epi8(char(FFirst[1]));
  const __m256i F2 = _mm256_set1_epi8(char(FFirst[2])), F3 = _mm256_set1_epi8(char(FFirst[3]));
  const __m256i L0 = _mm256_set1_epi8(char(FLast[0])), L1 = _mm256_set1_epi8(char(FLast[1]));
  const __m256i L2 = _mm256_set1_epi8(char(FLast[2])), L3 = _mm256_set1_epi8(char(FLast[3]));
  // The same bound as in the narrow loop, with 32 starts: the load at Span never passes the
  // haystack's end.
  for (; Pos + kAvxWidth <= Last + 1; Pos += kAvxWidth) {
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bytes + Pos));
    const __m256i E = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bytes + Pos + Span));
    const __m256i AtStart = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(S, F0), _mm256_cmpeq_epi8(S, F1)),
                                            _mm256_or_si256(_mm256_cmpeq_epi8(S, F2), _mm256_cmpeq_epi8(S, F3)));
    const __m256i AtEnd = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(E, L0), _mm256_cmpeq_epi8(E, L1)),
                                          _mm256_or_si256(_mm256_cmpeq_epi8(E, L2), _mm256_cmpeq_epi8(E, L3)));
    for (unsigned Mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(AtStart, AtEnd))); Mask;
         Mask &= Mask - 1) {
      const std::size_t At = Pos + std::size_t(__builtin_ctz(Mask));
      if (MatchesAt(Bytes + At)) return At;
    }
  }
  // Fewer than 32 places remain; the narrow search goes on from Pos, so none is skipped or tried
  // twice.
  return FindPortable(Bytes, Pos, Last);
}
#else
std::size_t TFoldedFinder::FindWide(const unsigned char* Bytes, std::size_t Pos, std::size_t Last) const {
  return FindPortable(Bytes, Pos, Last);
}
#endif

namespace {
// The file is read in pieces that stay in the core's cache while searched.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
// Below this many bytes a second thread costs more than it saves.
constexpr std::size_t kBytesForTwoThreads = std::size_t(8) << 20;

// One thread's search of lines Low to High (of a mapped file) in pieces.
class TPieceSearch {
 public:
  // Keeps references and pointers only, so everything passed in must outlive the search. Control
  // and Stop may be null.
  TPieceSearch(const TMappedText& Text, const TFoldedFinder& Finder, const TLineCheck& Check,
               TSearchControl* Control, const std::atomic<bool>* Stop)
      : FText(Text), FFinder(Finder), FCheck(Check), FControl(Control), FStop(Stop) {}

  // The first (Down) or last line from Low to High that holds the needle, or -1.
  int Run(int Low, int High, bool Down) {
    const std::size_t Start = FText.LineStart(std::size_t(Low));
    const std::size_t End = FText.LineEnd(std::size_t(High));
    // Adds to Start rather than subtracting from End, which could wrap for a range shorter than
    // the needle.
    if (End < Start + FFinder.Size()) return -1;
    // The number of offsets where a hit can start. 600,000 bytes and a needle of 5 give 599,996
    // places, hence 3 pieces after rounding up.
    const std::size_t Places = End - FFinder.Size() + 1 - Start;
    const std::size_t Pieces = (Places + kPieceBytes - 1) / kPieceBytes;
    FBuffer.resize(kPieceBytes + FFinder.Size());
    for (std::size_t Step = 0; Step < Pieces; ++Step) {
      // Asked once a piece, so a stop waits for the piece in hand. It returns -1, the same as
      // finding nothing.
      if (Stopped()) return -1;
      const std::size_t Piece = Down ? Step : Pieces - 1 - Step;
      const std::size_t From = Start + Piece * kPieceBytes;
      // Reads one byte less than a needle's length into the next piece, so a hit starting at the
      // last place is whole. Without this, needles across a boundary would be missed.
      const std::size_t To = std::min(From + kPieceBytes + FFinder.Size() - 1, End);
      FText.ReadBytes(From, To - From, FBuffer.data());
      const int Line = Down ? FirstInPiece(From, To) : LastInPiece(From, To);
      // Leaves out the overlap, which the next piece counts as its own, so that progress does not
      // run past Total.
      if (FControl) FControl->Count(std::int64_t(std::min(kPieceBytes, To - From)));
      if (Line >= 0) return Line;
    }
    return -1;
  }

 private:
  bool Stopped() const {
    return (FStop && FStop->load(std::memory_order_relaxed)) || (FControl && FControl->Stopped());
  }

  // Hits start within the piece; the bytes read past it complete those that straddle its end.
  template <typename Visit>
  void EachHit(std::size_t From, std::size_t To, Visit&& OnHit) {
    const std::string_view Piece(FBuffer.data(), To - From);
    // Goes on one byte after each hit, not after the needle, so overlapping hits are seen: "aa" in
    // "aaa" is found at 0 and 1.
    for (std::size_t At = FFinder.Find(Piece); At != std::string_view::npos && At < kPieceBytes;
         At = FFinder.Find(Piece, At + 1))
      if (!OnHit(From + At)) return;
  }

  int FirstInPiece(std::size_t From, std::size_t To) {
    int Found = -1, Rejected = -1;
    EachHit(From, To, [&](std::size_t Offset) {
      const int Line = int(FText.LineAt(Offset));
      // Hits come in rising order, so those of one line are neighbours, and remembering the last
      // line tried is enough to check it once per piece.
      if (Line == Rejected) return true;
      if (FCheck(Line)) Found = Line;
      Rejected = Line;
      // Returning false ends EachHit at the first accepted line.
      return Found < 0;
    });
    return Found;
  }

  int LastInPiece(std::size_t From, std::size_t To) {
    FHits.clear();
    // The finder only runs forward, so all hits of the piece are gathered first and then walked
    // from the back.
    EachHit(From, To, [&](std::size_t Offset) {
      FHits.push_back(Offset);
      return true;
    });
    int Rejected = -1;
    for (auto Hit = FHits.rbegin(); Hit != FHits.rend(); ++Hit) {
      const int Line = int(FText.LineAt(*Hit));
      if (Line == Rejected) continue;
      if (FCheck(Line)) return Line;
      Rejected = Line;
    }
    return -1;
  }

  const TMappedText& FText;
  const TFoldedFinder& FFinder;
  const TLineCheck& FCheck;
  TSearchControl* FControl;
  const std::atomic<bool>* FStop;
  // Run overwrites this buffer and FHits for every piece, so one object must not serve two
  // threads.
  std::vector<char> FBuffer;
  std::vector<std::size_t> FHits;
};
}  // namespace

int FindMappedLine(const TMappedText& Text, int First, int Last, bool Down, const TFoldedFinder& Finder,
                   const TLineCheck& Check, TSearchControl* Control) {
  const int Low = std::min(First, Last), High = std::max(First, Last);
  // First is where the search sets out and Last where it ends, so going up needs First at or above
  // Last; a range against the direction finds nothing.
  if (Low < 0 || (Down ? First > Last : First < Last)) return -1;
  const std::size_t Start = Text.LineStart(std::size_t(Low));
  const std::size_t End = Text.LineEnd(std::size_t(High));
  if (Control) Control->Total.store(std::int64_t(End - Start));
  // The line at the middle byte, not the middle line number, so that both halves have about the
  // same amount to read.
  const int Middle = int(Text.LineAt(Start + (End - Start) / 2));
  // With Middle at Low the lower half would hold no lines, as when one huge line fills most of the
  // range.
  if (End - Start < kBytesForTwoThreads || Middle <= Low || Middle > High)
    return TPieceSearch(Text, Finder, Check, Control, nullptr).Run(Low, High, Down);
  // The half searched first is the one nearer the start.
  const int FirstLow = Down ? Low : Middle, FirstHigh = Down ? Middle - 1 : High;
  const int OtherLow = Down ? Middle : Low, OtherHigh = Down ? High : Middle - 1;
  // Each half makes its own TPieceSearch and so its own buffers, but Text, Finder, Check and
  // Control are shared, so Check must bear calls from two threads at once. A hit in the first half
  // beats one in the other, which is why only the other takes a Stop flag.
  return FirstOfTwoHalves(
      [&] { return TPieceSearch(Text, Finder, Check, Control, nullptr).Run(FirstLow, FirstHigh, Down); },
      [&](const std::atomic<bool>* Stop) {
        return TPieceSearch(Text, Finder, Check, Control, Stop).Run(OtherLow, OtherHigh, Down);
      });
}

}  // namespace chromapane
