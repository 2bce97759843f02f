// SPDX-License-Identifier: MIT
// Lines that need no interpreter: plain text and plain colour sequences.
#include "plaintext.h"

#include <cstdint>
#include <cstring>

namespace chromapane {

namespace {
// Sequences of more parameters than this are left to the interpreter.
constexpr int kMaxPlainParams = 16;

// The length of a plain colour sequence at the start of Text (ESC [, a digit,
// digits and semicolons, m), which both modes read alike and show as nothing;
// 0 for anything else.
std::size_t PlainColourLength(std::string_view Text) {
  if (Text.size() < 4 || Text[1] != '[' || Text[2] < '0' || Text[2] > '9') return 0;
  int Params = 1;
  for (std::size_t Pos = 3; Pos < Text.size(); ++Pos) {
    const char Ch = Text[Pos];
    if (Ch == 'm') return Pos + 1;
    if (Ch == ';' && ++Params > kMaxPlainParams) return 0;
    if (Ch != ';' && (Ch < '0' || Ch > '9')) return 0;
  }
  return 0;
}
}  // namespace

// Eight bytes at a time: a byte below 0x20 borrows when 0x20 is taken from it
// while its own top bit is clear (a borrow can only mark bytes above a real
// hit, so any mark means a hit); 0x7F shows as a zero byte after XOR 0x7F.
bool HasControlByte(std::string_view Text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kTops = 0x8080808080808080ULL;
  const char* Pos = Text.data();
  const char* End = Pos + Text.size();
  for (; End - Pos >= 8; Pos += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Pos, sizeof Word);
    const std::uint64_t Deleted = Word ^ (kOnes * 0x7F);
    if (((Word - kOnes * 0x20) & ~Word & kTops) | ((Deleted - kOnes) & ~Deleted & kTops))
      return true;
  }
  for (; Pos < End; ++Pos) {
    const auto Byte = static_cast<unsigned char>(*Pos);
    if (Byte < 0x20 || Byte == 0x7F) return true;
  }
  return false;
}

bool HasNonAsciiByte(std::string_view Text) {
  unsigned char Found = 0;
  for (const char Ch : Text) Found |= static_cast<unsigned char>(Ch) >> 7;
  return Found != 0;
}

bool PlainVisibleText(std::string_view Line, std::string& Out, std::string_view& Visible) {
  constexpr char kEsc = 27;
  const char* Esc = static_cast<const char*>(std::memchr(Line.data(), kEsc, Line.size()));
  if (!Esc) {
    Visible = Line;
    return !HasControlByte(Line);
  }
  Out.clear();
  std::string_view Rest = Line;
  while (!Rest.empty()) {
    const std::size_t At = Rest.find(kEsc);
    const std::string_view Text = Rest.substr(0, At);
    if (HasControlByte(Text)) return false;
    Out.append(Text);
    if (At == std::string_view::npos) break;
    const std::size_t Length = PlainColourLength(Rest.substr(At));
    if (Length == 0) return false;
    Rest.remove_prefix(At + Length);
  }
  Visible = Out;
  return true;
}

}  // namespace chromapane
