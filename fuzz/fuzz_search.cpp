// SPDX-License-Identifier: MIT
// The folded search against a plain reference: fold both strings, then find.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chromapane.h"
#include "fold.h"

using namespace chromapane;

// Cuts a needle and a haystack from the input and aborts unless FindFolded on the raw haystack
// gives the same offset, or npos, as a plain find on the folded one; a first byte of 0x25 asks for
// a 5-byte needle, capped by the bytes left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  const std::size_t NeedleSize = std::min<std::size_t>(Data[0] % 16, Size - 1);
  const std::string Needle(reinterpret_cast<const char*>(Data + 1), NeedleSize);
  const std::string Haystack(reinterpret_cast<const char*>(Data + 1 + NeedleSize),
                             Size - 1 - NeedleSize);
  const std::string FoldedNeedle = FoldString(Needle);
  const std::string FoldedHaystack = FoldString(Haystack);
  // Folding must keep lengths, or offsets in the folded and raw haystacks would not be comparable.
  if (FoldedNeedle.size() != Needle.size() || FoldedHaystack.size() != Haystack.size())
    std::abort();
  if (FoldString(FoldedHaystack) != FoldedHaystack) std::abort();  // folding is idempotent
  if (Needle.empty()) return 0;
  if (FindFolded(Haystack, FoldedNeedle) != FoldedHaystack.find(FoldedNeedle)) std::abort();
  return 0;
}
