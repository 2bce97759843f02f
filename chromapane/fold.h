// SPDX-License-Identifier: MIT
// Search folding for code page 1251: small letters become capitals, and the
// Latin capitals that look like Cyrillic ones become those Cyrillic capitals.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace chromapane {

namespace fold_detail {
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> Table{};
  for (int Byte = 0; Byte < 256; ++Byte) Table[std::size_t(Byte)] = (unsigned char)Byte;
  for (int Byte = 0xE0; Byte <= 0xFF; ++Byte)
    Table[std::size_t(Byte)] = (unsigned char)(Byte - 0x20);
  Table[0xB8] = 0xA8;  // io
  for (int Byte = 'a'; Byte <= 'z'; ++Byte) Table[std::size_t(Byte)] = (unsigned char)(Byte - 0x20);
  constexpr unsigned char LookAlikes[][2] = {
      {'A', 0xC0}, {'B', 0xC2}, {'C', 0xD1}, {'E', 0xC5}, {'H', 0xCD}, {'K', 0xCA},
      {'M', 0xCC}, {'O', 0xCE}, {'P', 0xD0}, {'T', 0xD2}, {'X', 0xD5},
  };
  for (const auto& Pair : LookAlikes) {
    Table[Pair[0]] = Pair[1];
    Table[Pair[0] + 0x20u] = Pair[1];
  }
  return Table;
}
}  // namespace fold_detail

// FoldTable[b] is the folded value of byte b.
inline constexpr std::array<unsigned char, 256> FoldTable = fold_detail::MakeFoldTable();

// The position of the first occurrence of the folded Needle in Haystack (folded
// on the fly), or npos. Needle must already be folded and not empty.
std::size_t FindFolded(std::string_view Haystack, std::string_view FoldedNeedle);

}  // namespace chromapane
