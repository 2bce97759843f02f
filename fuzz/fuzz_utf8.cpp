// SPDX-License-Identifier: MIT
// UTF-8 decoding, encoding and folded search over any bytes: decoding stays
// inside the bytes it is given, always advances and replaces each maximal
// subpart once (checked against the table of well-formed byte sequences),
// valid text encodes back to itself, and the folded search finds what a plain
// search over the decoded and folded characters finds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "unicode.h"

using namespace chromapane;

namespace {
// The well-formed UTF-8 byte sequences, one row per lead range: the range of
// each byte in turn (a row's unused bytes are empty ranges).
struct TByteRange {
  std::uint8_t Low, High;
};
struct TWellFormed {
  std::size_t Length;
  TByteRange Bytes[4];
};
constexpr TWellFormed kWellFormed[] = {
    {1, {{0x00, 0x7F}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// How many bytes from the front of Rest a decoder takes: a whole well-formed
// sequence, else the longest start of one (its maximal subpart), else one byte.
// Valid says which.
std::size_t ReferenceLength(const std::vector<unsigned char>& Rest, bool& Valid) {
  std::size_t Longest = 1;
  Valid = false;
  for (const TWellFormed& Row : kWellFormed) {
    std::size_t Matched = 0;
    while (Matched < Row.Length && Matched < Rest.size() &&
           Rest[Matched] >= Row.Bytes[Matched].Low && Rest[Matched] <= Row.Bytes[Matched].High)
      ++Matched;
    if (Matched == Row.Length) Valid = true;
    Longest = std::max(Longest, Matched);
  }
  return Longest;
}

struct TDecodedText {
  std::u32string Folded;
  std::vector<std::size_t> Offsets;  // of each character, then of the end
  bool Valid = true;
};

// Decodes every character of Text, each from exactly the bytes left.
TDecodedText DecodeAndCheck(std::string_view Text) {
  TDecodedText Decoded;
  std::string Encoded;
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const std::vector<unsigned char> Rest(Text.begin() + std::ptrdiff_t(Pos), Text.end());
    const TDecodedChar Char = DecodeUtf8(Rest.data(), Rest.size());
    if (Char.Length < 1 || Char.Length > 4 || Char.Length > Rest.size()) std::abort();
    if (Char.Ch > kMaxCodePoint || (Char.Ch >= 0xD800 && Char.Ch <= 0xDFFF)) std::abort();
    bool Valid = false;
    if (Char.Length != ReferenceLength(Rest, Valid)) std::abort();
    if (!Valid && Char.Ch != kReplacementChar) std::abort();
    Decoded.Valid &= Valid;
    const int Cells = CharCells(Char.Ch);
    if (Cells < 0 || Cells > 2) std::abort();
    AppendUtf8(Encoded, Char.Ch);
    Decoded.Folded.push_back(FoldForSearch(Char.Ch));
    Decoded.Offsets.push_back(Pos);
    Pos += Char.Length;
  }
  Decoded.Offsets.push_back(Text.size());
  if (Decoded.Valid && Encoded != Text) std::abort();
  return Decoded;
}

std::size_t ReferenceFind(const TDecodedText& Haystack, std::u32string_view Needle,
                          std::size_t& MatchBytes) {
  const std::u32string_view Chars = Haystack.Folded;
  const std::size_t At = Chars.find(Needle);
  if (At == std::u32string_view::npos) return At;
  MatchBytes = Haystack.Offsets[At + Needle.size()] - Haystack.Offsets[At];
  return Haystack.Offsets[At];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  const std::size_t NeedleSize = std::min<std::size_t>(Data[0] % 16, Size - 1);
  const std::string_view Needle(reinterpret_cast<const char*>(Data + 1), NeedleSize);
  const std::string_view Haystack(reinterpret_cast<const char*>(Data + 1 + NeedleSize),
                                  Size - 1 - NeedleSize);
  const TDecodedText DecodedNeedle = DecodeAndCheck(Needle);
  const TDecodedText DecodedHaystack = DecodeAndCheck(Haystack);

  std::size_t MatchBytes = 0;
  std::size_t ExpectedBytes = 0;
  const std::size_t Found = FindFoldedUtf8(Haystack, DecodedNeedle.Folded, MatchBytes);
  const std::size_t Expected = ReferenceFind(DecodedHaystack, DecodedNeedle.Folded, ExpectedBytes);
  if (Found != Expected || (Found != std::string_view::npos && MatchBytes != ExpectedBytes))
    std::abort();

  DetectEncoding(Haystack);
  const std::string Converted = Utf16ToUtf8(Haystack, Data[0] & 0x80);
  if (!DecodeAndCheck(Converted).Valid) std::abort();
  return 0;
}
