// UTF-8 decoding, encoding and folded search over any bytes: decoding stays
// inside the bytes it is given and always advances, valid text encodes back to
// itself, and the folded search finds what a plain search over the decoded and
// folded characters finds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "unicode.h"

using namespace chromapane;

namespace {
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
    const bool BadByte = Char.Length == 1 && Rest[0] >= 0x80;
    if (BadByte && Char.Ch != kReplacementChar) std::abort();
    Decoded.Valid &= !BadByte;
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
