// SPDX-License-Identifier: MIT
// Finding folded text in bulk: in a buffer many lines long, and in the bytes
// of a mapped file, where the hits are then turned into line numbers. A line
// search tests each line in turn; this one runs through the text at memory
// speed and looks at a line only where a hit may be.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "linesearch.h"

namespace chromapane {

class TMappedText;

// A folded needle made ready to be found: the bytes that fold to its first
// and to its last byte are looked for many at a time, at both ends of every
// place, and only places where both ends agree are compared whole.
class TFoldedFinder {
 public:
  // FoldedNeedle must be folded already and not empty.
  explicit TFoldedFinder(std::string_view FoldedNeedle);

  // The first place at or after From where the needle matches, or npos.
  std::size_t Find(std::string_view Haystack, std::size_t From = 0) const;
  std::size_t Size() const { return FNeedle.size(); }

  // The bytes that fold to a folded value, repeated to fill the slots.
  static constexpr int kGroupSlots = 4;
  using TGroup = std::array<unsigned char, kGroupSlots>;

 private:
  bool MatchesAt(const unsigned char* Bytes) const;
  std::size_t FindPortable(const unsigned char* Bytes, std::size_t From, std::size_t Last) const;
  std::size_t FindWide(const unsigned char* Bytes, std::size_t From, std::size_t Last) const;

  std::string FNeedle;
  TGroup FFirst{};
  TGroup FLast{};
};

// Decides whether a line really holds the needle (the line search's own test).
using TLineCheck = std::function<bool(int Line)>;

// The first line from First towards Last (both included; downwards when Down)
// whose bytes in Text hold the needle and for which Check agrees, or -1 (also
// when Control stops it). Long ranges are searched on two threads. Progress
// is counted in bytes.
int FindMappedLine(const TMappedText& Text, int First, int Last, bool Down, const TFoldedFinder& Finder,
                   const TLineCheck& Check, TSearchControl* Control);

}  // namespace chromapane
