// SPDX-License-Identifier: MIT
#include "unicode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cp1251.h"
#include "fold.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chromapane {

namespace {
struct TWidthRange {
  char32_t First;
  char32_t Last;
  std::uint8_t Cells;
};

struct TFoldPair {
  char32_t From;
  char32_t To;
};

#include "unicodetables.inc"

constexpr TDecodedChar kBadByte{kReplacementChar, 1};
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kSurrogatePairBase = 0x10000;
constexpr int kSurrogateBits = 10;
// Below the first combining mark every character takes one cell.
constexpr char32_t kFirstNotSingleCell = 0x0300;
// Latin, Greek and Cyrillic fold through a direct table; the rest searches the pairs.
constexpr char32_t kDirectFoldLimit = 0x0530;
constexpr std::size_t kByteValues = 256;
constexpr std::size_t kAsciiBlock = 16;
constexpr unsigned kMaxUtf8Length = 4;

bool IsContinuation(unsigned char Byte) {
  return (Byte & 0xC0) == 0x80;
}

// What a lead byte promises: the sequence length (0 for a byte that never leads)
// and the range its second byte must fall in, which rules out overlong forms,
// surrogates and values above U+10FFFF.
struct TLeadInfo {
  std::uint8_t Length;
  std::uint8_t SecondLow;
  std::uint8_t SecondHigh;
};

constexpr TLeadInfo LeadInfo(unsigned char Lead) {
  if (Lead < 0xC2) return {0, 0, 0};
  if (Lead <= 0xDF) return {2, 0x80, 0xBF};
  if (Lead == 0xE0) return {3, 0xA0, 0xBF};
  if (Lead == 0xED) return {3, 0x80, 0x9F};
  if (Lead <= 0xEF) return {3, 0x80, 0xBF};
  if (Lead == 0xF0) return {4, 0x90, 0xBF};
  if (Lead <= 0xF3) return {4, 0x80, 0xBF};
  if (Lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// True when Bytes (running to the end of the data) begin a valid sequence that
// the end cut off.
bool IsCutSequence(const unsigned char* Bytes, std::size_t Available) {
  const TLeadInfo Info = LeadInfo(Bytes[0]);
  if (Info.Length == 0 || Available >= Info.Length) return false;
  if (Available >= 2 && (Bytes[1] < Info.SecondLow || Bytes[1] > Info.SecondHigh)) return false;
  for (std::size_t Index = 2; Index < Available; ++Index)
    if (!IsContinuation(Bytes[Index])) return false;
  return true;
}

char32_t CaseFold(char32_t Ch) {
  if (Ch < 0x80) return (Ch >= 'A' && Ch <= 'Z') ? Ch + ('a' - 'A') : Ch;
  const auto* End = std::end(kCaseFolds);
  const auto* Found =
      std::lower_bound(std::begin(kCaseFolds), End, Ch,
                       [](const TFoldPair& Pair, char32_t Key) { return Pair.From < Key; });
  return (Found != End && Found->From == Ch) ? Found->To : Ch;
}

// The folding tables, derived once from FoldTable and the case folding pairs.
struct TSearchFolding {
  // FoldForSearch of every character below kDirectFoldLimit.
  std::array<char32_t, kDirectFoldLimit> Direct{};
  // Case-folded characters the 8-bit look-alike folding sends on to another one.
  std::array<TFoldPair, kByteValues> LookAlikes{};
  std::size_t LookAlikeCount = 0;

  char32_t LookAlike(char32_t Ch) const {
    for (std::size_t Index = 0; Index < LookAlikeCount; ++Index)
      if (LookAlikes[Index].From == Ch) return LookAlikes[Index].To;
    return Ch;
  }
  char32_t Fold(char32_t Ch) const {
    return Ch < kDirectFoldLimit ? Direct[Ch] : LookAlike(CaseFold(Ch));
  }
};

// Groups the case-folded characters of the code page: two are together when
// FoldTable sends the byte of one to the byte of the other, or when they are the
// same character. Each group folds to its smallest member, so Latin letters stay
// themselves and ASCII folds to ASCII.
void DeriveLookAlikes(TSearchFolding& Folding) {
  std::array<char32_t, kByteValues> Key{};
  for (std::size_t Byte = 0; Byte < kByteValues; ++Byte)
    Key[Byte] = CaseFold(Cp1251ToUnicode((unsigned char)Byte));
  std::array<char32_t, kByteValues> Group = Key;
  for (bool Changed = true; Changed;) {
    Changed = false;
    for (std::size_t Byte = 0; Byte < kByteValues; ++Byte) {
      const std::size_t Other = FoldTable[Byte];
      const char32_t Least = std::min(Group[Byte], Group[Other]);
      Changed |= Group[Byte] != Least || Group[Other] != Least;
      Group[Byte] = Group[Other] = Least;
    }
    for (std::size_t Byte = 0; Byte < kByteValues; ++Byte)
      for (std::size_t Other = Byte + 1; Other < kByteValues; ++Other)
        if (Key[Byte] == Key[Other] && Group[Byte] != Group[Other]) {
          Group[Byte] = Group[Other] = std::min(Group[Byte], Group[Other]);
          Changed = true;
        }
  }
  for (std::size_t Byte = 0; Byte < kByteValues; ++Byte) {
    if (Key[Byte] == 0 || Key[Byte] == Group[Byte]) continue;  // 0: the unassigned byte
    if (Folding.LookAlike(Key[Byte]) != Key[Byte]) continue;
    Folding.LookAlikes[Folding.LookAlikeCount++] = {Key[Byte], Group[Byte]};
  }
}

TSearchFolding BuildSearchFolding() {
  TSearchFolding Folding;
  DeriveLookAlikes(Folding);
  for (char32_t Ch = 0; Ch < kDirectFoldLimit; ++Ch)
    Folding.Direct[Ch] = Folding.LookAlike(CaseFold(Ch));
  return Folding;
}

const TSearchFolding& SearchFolding() {
  static const TSearchFolding Folding = BuildSearchFolding();
  return Folding;
}
}  // namespace

TDecodedChar DecodeUtf8NonAscii(const unsigned char* Bytes, std::size_t Available) {
  const TLeadInfo Info = LeadInfo(Bytes[0]);
  if (Info.Length == 0 || Available < 2) return kBadByte;
  if (Bytes[1] < Info.SecondLow || Bytes[1] > Info.SecondHigh) return kBadByte;
  char32_t Ch = Bytes[0] & (0x7Fu >> Info.Length);
  Ch = (Ch << 6) | (Bytes[1] & 0x3Fu);
  for (unsigned Index = 2; Index < Info.Length; ++Index) {
    // The lead and the bytes so far could begin a character: they are one
    // maximal subpart, replaced once.
    if (Index >= Available || !IsContinuation(Bytes[Index]))
      return {kReplacementChar, std::uint8_t(Index)};
    Ch = (Ch << 6) | (Bytes[Index] & 0x3Fu);
  }
  return {Ch, Info.Length};
}

void AppendUtf8(std::string& Out, char32_t Ch) {
  if (Ch < 0x80) {
    Out.push_back(char(Ch));
    return;
  }
  if ((Ch >= kFirstSurrogate && Ch <= kLastSurrogate) || Ch > kMaxCodePoint) Ch = kReplacementChar;
  char Bytes[kMaxUtf8Length];
  std::size_t Length;
  if (Ch < 0x800) {
    Bytes[0] = char(0xC0 | (Ch >> 6));
    Length = 2;
  } else if (Ch < 0x10000) {
    Bytes[0] = char(0xE0 | (Ch >> 12));
    Length = 3;
  } else {
    Bytes[0] = char(0xF0 | (Ch >> 18));
    Length = 4;
  }
  for (std::size_t Index = 1; Index < Length; ++Index)
    Bytes[Index] = char(0x80 | ((Ch >> (6 * (Length - 1 - Index))) & 0x3F));
  Out.append(Bytes, Length);
}

int CharCells(char32_t Ch) {
  if (Ch < kFirstNotSingleCell) return 1;
  const auto* Begin = std::begin(kWidthRanges);
  const auto* After =
      std::upper_bound(Begin, std::end(kWidthRanges), Ch,
                       [](char32_t Key, const TWidthRange& Range) { return Key < Range.First; });
  if (After == Begin) return 1;
  const TWidthRange& Range = After[-1];
  return Ch <= Range.Last ? Range.Cells : 1;
}

char32_t FoldForSearch(char32_t Ch) {
  return SearchFolding().Fold(Ch);
}

namespace {
// At most this many characters folding to one needle character are looked for
// by their first two bytes; more, or the replacement character, and every
// position is tried.
constexpr std::size_t kMaxCharStarts = 8;

// The first two bytes of the UTF-8 of a valid code point (the second 0 for ASCII).
std::array<unsigned char, 2> Utf8Start(char32_t Ch) {
  if (Ch < 0x80) return {(unsigned char)Ch, 0};
  if (Ch < 0x800) return {(unsigned char)(0xC0 | (Ch >> 6)), (unsigned char)(0x80 | (Ch & 0x3F))};
  if (Ch < 0x10000)
    return {(unsigned char)(0xE0 | (Ch >> 12)), (unsigned char)(0x80 | ((Ch >> 6) & 0x3F))};
  return {(unsigned char)(0xF0 | (Ch >> 18)), (unsigned char)(0x80 | ((Ch >> 12) & 0x3F))};
}

// How the characters folding to one needle character begin.
struct TCharStarts {
  std::array<std::array<unsigned char, 2>, kMaxCharStarts> Starts{};
  std::size_t Count = 0;
  bool TooMany = false;

  void Add(char32_t Ch) {
    const auto Start = Utf8Start(Ch);
    if (std::find(Starts.begin(), Starts.begin() + std::ptrdiff_t(Count), Start) !=
        Starts.begin() + std::ptrdiff_t(Count))
      return;
    if (Count == kMaxCharStarts) {
      TooMany = true;
      return;
    }
    Starts[Count++] = Start;
  }
  bool HasLead(unsigned char Byte) const {
    for (std::size_t Index = 0; Index < Count; ++Index)
      if (Starts[Index][0] == Byte) return true;
    return false;
  }
};

// Adds Folded and every character that case-folds to it.
void AddCaseFoldSources(TCharStarts& Starts, char32_t Folded) {
  Starts.Add(Folded);
  const auto Sources = std::equal_range(
      std::begin(kCaseFoldsByTarget), std::end(kCaseFoldsByTarget), TFoldPair{0, Folded},
      [](const TFoldPair& Left, const TFoldPair& Right) { return Left.To < Right.To; });
  for (auto Source = Sources.first; Source != Sources.second; ++Source) Starts.Add(Source->From);
}

TCharStarts CharsFoldingTo(const TSearchFolding& Folding, char32_t Target) {
  TCharStarts Starts;
  // Every bad byte decodes to the replacement character.
  if (Target == kReplacementChar) {
    Starts.TooMany = true;
    return Starts;
  }
  AddCaseFoldSources(Starts, Target);
  for (std::size_t Index = 0; Index < Folding.LookAlikeCount; ++Index)
    if (Folding.LookAlikes[Index].To == Target)
      AddCaseFoldSources(Starts, Folding.LookAlikes[Index].From);
  return Starts;
}

// True unless Pos lies inside a valid multi-byte sequence that starts before it.
bool IsCharBoundary(const unsigned char* Bytes, std::size_t Size, std::size_t Pos) {
  if (!IsContinuation(Bytes[Pos])) return true;
  for (std::size_t Back = 1; Back < kMaxUtf8Length && Back <= Pos; ++Back) {
    if (IsContinuation(Bytes[Pos - Back])) continue;
    return DecodeUtf8(Bytes + Pos - Back, Size - (Pos - Back)).Length <= Back;
  }
  return true;
}

// Where a match may start: the first two bytes of a character folding to the
// needle's first one, or its one ASCII byte followed by a byte that begins a
// character folding to the needle's second one.
class TCandidateScan {
 public:
  TCandidateScan(const unsigned char* Bytes, std::size_t Size, const TCharStarts& First,
                 const TCharStarts& Second)
      : FBytes(Bytes), FSize(Size), FFirst(First), FSecond(Second.TooMany ? nullptr : &Second) {}

  // The first candidate at or after Pos, or the size when none is left.
  std::size_t Next(std::size_t Pos) const {
    if (FFirst.TooMany) return std::min(Pos, FSize);
#if defined(__SSE2__)
    Pos = VectorScan(Pos);
#endif
    for (; Pos < FSize; ++Pos)
      if (IsCandidate(Pos)) return Pos;
    return FSize;
  }

 private:
  bool IsCandidate(std::size_t Pos) const {
    const unsigned char Byte = FBytes[Pos];
    const unsigned char After = Pos + 1 < FSize ? FBytes[Pos + 1] : 0;
    for (std::size_t Index = 0; Index < FFirst.Count; ++Index) {
      const auto& Start = FFirst.Starts[Index];
      if (Start[0] != Byte) continue;
      if (Byte >= 0x80 ? After == Start[1]
                       : (!FSecond || (Pos + 1 < FSize && FSecond->HasLead(After))))
        return true;
    }
    return false;
  }

#if defined(__SSE2__)
  // Skips whole blocks without a candidate; returns where the scalar scan goes on.
  std::size_t VectorScan(std::size_t Pos) const {
    const __m128i AllSet = _mm_set1_epi8(-1);
    // One byte more than a block, for the byte after its last position.
    while (Pos + kAsciiBlock < FSize) {
      const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FBytes + Pos));
      const __m128i After = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FBytes + Pos + 1));
      __m128i SecondHits = FSecond ? _mm_setzero_si128() : AllSet;
      if (FSecond)
        for (std::size_t Index = 0; Index < FSecond->Count; ++Index)
          SecondHits = _mm_or_si128(
              SecondHits, _mm_cmpeq_epi8(After, _mm_set1_epi8(char(FSecond->Starts[Index][0]))));
      __m128i Hits = _mm_setzero_si128();
      for (std::size_t Index = 0; Index < FFirst.Count; ++Index) {
        const auto& Start = FFirst.Starts[Index];
        const __m128i Lead = _mm_cmpeq_epi8(Block, _mm_set1_epi8(char(Start[0])));
        const __m128i Then =
            Start[0] < 0x80 ? SecondHits : _mm_cmpeq_epi8(After, _mm_set1_epi8(char(Start[1])));
        Hits = _mm_or_si128(Hits, _mm_and_si128(Lead, Then));
      }
      const unsigned Mask = unsigned(_mm_movemask_epi8(Hits));
      if (Mask != 0) return Pos + std::size_t(__builtin_ctz(Mask));
      Pos += kAsciiBlock;
    }
    return Pos;
  }
#endif

  const unsigned char* FBytes;
  std::size_t FSize;
  const TCharStarts& FFirst;
  const TCharStarts* FSecond;
};

// True when the characters from Bytes fold to Needle; sets MatchBytes to the bytes they take.
bool MatchesAt(const unsigned char* Bytes, std::size_t Available, std::u32string_view Needle,
               const TSearchFolding& Folding, std::size_t& MatchBytes) {
  std::size_t Offset = 0;
  for (const char32_t Wanted : Needle) {
    if (Offset >= Available) return false;
    const unsigned char Byte = Bytes[Offset];
    if (Byte < 0x80) {
      if (Folding.Direct[Byte] != Wanted) return false;
      ++Offset;
      continue;
    }
    const TDecodedChar Decoded = DecodeUtf8NonAscii(Bytes + Offset, Available - Offset);
    if (Folding.Fold(Decoded.Ch) != Wanted) return false;
    Offset += Decoded.Length;
  }
  MatchBytes = Offset;
  return true;
}
}  // namespace

std::size_t FindFoldedUtf8(std::string_view Haystack, std::u32string_view Needle,
                           std::size_t& MatchBytes) {
  MatchBytes = 0;
  if (Needle.empty()) return 0;
  const TSearchFolding& Folding = SearchFolding();
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Haystack.data());
  const std::size_t Size = Haystack.size();
  const TCharStarts First = CharsFoldingTo(Folding, Needle[0]);
  TCharStarts Second;
  Second.TooMany = true;  // nothing to look for after a one-character needle
  if (Needle.size() > 1) Second = CharsFoldingTo(Folding, Needle[1]);
  const TCandidateScan Scan(Bytes, Size, First, Second);
  // Only a needle starting with U+FFFD can meet a continuation byte.
  const bool CheckBoundary = Needle[0] == kReplacementChar;
  for (std::size_t Pos = Scan.Next(0); Pos < Size; Pos = Scan.Next(Pos + 1)) {
    if (CheckBoundary && !IsCharBoundary(Bytes, Size, Pos)) continue;
    if (MatchesAt(Bytes + Pos, Size - Pos, Needle, Folding, MatchBytes)) return Pos;
  }
  MatchBytes = 0;
  return std::string_view::npos;
}

namespace {
// True when Bytes begin a valid character of two bytes (U+0080 to U+07FF:
// Latin, Greek, Cyrillic, Hebrew, Arabic...), the commonest beyond ASCII;
// told without decoding it.
bool IsTwoByteChar(const unsigned char* Bytes, std::size_t Available) {
  constexpr unsigned char kFirstTwoByteLead = 0xC2;
  constexpr unsigned char kLastTwoByteLead = 0xDF;
  return Bytes[0] >= kFirstTwoByteLead && Bytes[0] <= kLastTwoByteLead && Available >= 2 &&
         IsContinuation(Bytes[1]);
}
// Skips from Pos (the start of a character) over the blocks of sixteen bytes
// that hold nothing but ASCII and valid characters of two bytes, the text of
// most documents in Latin, Greek or Cyrillic letters; sets SawMultiByte when
// one held a character of two bytes. Returns where a block holds anything
// else, or the data's last bytes begin: the start of a character.
std::size_t SkipAsciiAndTwoByteChars(const unsigned char* Bytes, std::size_t Size, std::size_t Pos,
                                     bool& SawMultiByte) {
#if defined(__SSE2__)
  // Signed, the bytes beyond ASCII are negative: continuation bytes 0x80 to
  // 0xBF lie below 0xC0, leads of two bytes 0xC2 to 0xDF between.
  const __m128i FirstLead = _mm_set1_epi8(char(0xC0));
  const __m128i AfterFirstLead = _mm_set1_epi8(char(0xC1));
  const __m128i AfterLastLead = _mm_set1_epi8(char(0xE0));
  constexpr unsigned kLastLaneBit = 1u << (kAsciiBlock - 1);
  constexpr unsigned kLanes = (1u << kAsciiBlock) - 1;
  // The byte after the block is read too: a character may end there.
  while (Pos + kAsciiBlock < Size) {
    const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Pos));
    const unsigned High = unsigned(_mm_movemask_epi8(Block));
    if (High == 0) {
      Pos += kAsciiBlock;
      continue;
    }
    const unsigned Continuation = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(Block, FirstLead)));
    const unsigned Lead = unsigned(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpgt_epi8(Block, AfterFirstLead), _mm_cmplt_epi8(Block, AfterLastLead))));
    // Nothing else beyond ASCII, and a continuation byte after every lead and nowhere else.
    if ((Continuation | Lead) != High || Continuation != ((Lead << 1) & kLanes)) return Pos;
    const bool EndsInLead = (Lead & kLastLaneBit) != 0;
    if (EndsInLead && !IsContinuation(Bytes[Pos + kAsciiBlock])) return Pos;
    SawMultiByte = true;
    Pos += kAsciiBlock + (EndsInLead ? 1 : 0);
  }
#else
  // Eight ASCII bytes at a time.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (std::uint64_t Word; Pos + sizeof Word <= Size; Pos += sizeof Word) {
    std::memcpy(&Word, Bytes + Pos, sizeof Word);
    if ((Word & kHighBits) != 0) break;
  }
  (void)SawMultiByte;
#endif
  return Pos;
}
}  // namespace

TDetection DetectEncoding(std::string_view Head) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Head.data());
  const std::size_t Size = Head.size();
  if (Head.starts_with("\xEF\xBB\xBF")) return {deUtf8, 3};
  if (Head.starts_with("\xFF\xFE")) return {deUtf16Le, 2};
  if (Head.starts_with("\xFE\xFF")) return {deUtf16Be, 2};
  bool SawMultiByte = false;
  std::size_t Pos = 0;
  // Where the blocks may be skipped again: after a block that held other
  // characters, those are read one by one to its end.
  std::size_t SkipFrom = 0;
  while (Pos < Size) {
    if (Pos >= SkipFrom) {
      Pos = SkipAsciiAndTwoByteChars(Bytes, Size, Pos, SawMultiByte);
      SkipFrom = Pos + kAsciiBlock;
      if (Pos == Size) break;
    }
    if (Bytes[Pos] < 0x80) {
      ++Pos;
      continue;
    }
    if (IsTwoByteChar(Bytes + Pos, Size - Pos)) {
      SawMultiByte = true;
      Pos += 2;
      continue;
    }
    const TDecodedChar Decoded = DecodeUtf8NonAscii(Bytes + Pos, Size - Pos);
    if (Decoded.Length == LeadInfo(Bytes[Pos]).Length) {
      SawMultiByte = true;
      Pos += Decoded.Length;
    } else if (IsCutSequence(Bytes + Pos, Size - Pos)) {
      break;
    } else {
      return {deCp1251, 0};
    }
  }
  return {SawMultiByte ? deUtf8 : deCp1251, 0};
}

namespace {
char32_t Utf16Unit(const unsigned char* Pair, bool BigEndian) {
  return BigEndian ? char32_t(Pair[0] << 8 | Pair[1]) : char32_t(Pair[1] << 8 | Pair[0]);
}

bool IsHighSurrogate(char32_t Unit) {
  return Unit >= kFirstSurrogate && Unit < kFirstLowSurrogate;
}

bool IsLowSurrogate(char32_t Unit) {
  return Unit >= kFirstLowSurrogate && Unit <= kLastSurrogate;
}
}  // namespace

std::string Utf16ToUtf8(std::string_view Bytes, bool BigEndian) {
  const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data());
  const std::size_t Units = Bytes.size() / 2;
  std::string Out;
  Out.reserve(Bytes.size());
  for (std::size_t Index = 0; Index < Units; ++Index) {
    const char32_t Unit = Utf16Unit(Data + 2 * Index, BigEndian);
    if (Unit < 0x80) {
      Out.push_back(char(Unit));
    } else if (IsHighSurrogate(Unit) && Index + 1 < Units &&
               IsLowSurrogate(Utf16Unit(Data + 2 * (Index + 1), BigEndian))) {
      const char32_t Low = Utf16Unit(Data + 2 * ++Index, BigEndian);
      AppendUtf8(Out, kSurrogatePairBase + ((Unit - kFirstSurrogate) << kSurrogateBits) +
                          (Low - kFirstLowSurrogate));
    } else {
      // AppendUtf8 turns an unpaired surrogate into U+FFFD.
      AppendUtf8(Out, Unit);
    }
  }
  if (Bytes.size() % 2 != 0) AppendUtf8(Out, kReplacementChar);
  return Out;
}

}  // namespace chromapane
