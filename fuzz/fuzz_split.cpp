// SPDX-License-Identifier: MIT
// Splitting text into lines: the same lines as a plain byte-by-byte splitter,
// each a piece of the text in order, and splitting them joined by LF gives
// them back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stringlist.h"

using namespace chromapane;

namespace {
// The rules spelled out one byte at a time: CR LF, CR and LF end a line, a NUL
// ends the text, a final break adds no empty line.
std::vector<std::string_view> ReferenceSplit(std::string_view Text) {
  std::vector<std::string_view> Lines;
  std::size_t Start = 0, Pos = 0;
  for (; Pos < Text.size() && Text[Pos] != '\0'; ++Pos) {
    if (Text[Pos] != '\r' && Text[Pos] != '\n') continue;
    Lines.push_back(Text.substr(Start, Pos - Start));
    if (Text[Pos] == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n') ++Pos;
    Start = Pos + 1;
  }
  if (Start < Pos) Lines.push_back(Text.substr(Start, Pos - Start));
  return Lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::string_view> Lines;
  const char* Previous = Text.data();
  SplitTextLines(Text, [&](std::string_view Line) {
    if (Line.data() < Previous || Line.data() + Line.size() > Text.data() + Size) std::abort();
    if (Line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) std::abort();
    Previous = Line.data() + Line.size();
    Lines.push_back(Line);
  });

  const std::vector<std::string_view> Expected = ReferenceSplit(Text);
  if (Lines.size() != Expected.size()) std::abort();
  for (std::size_t Index = 0; Index < Lines.size(); ++Index)
    if (Lines[Index].data() != Expected[Index].data() || Lines[Index] != Expected[Index])
      std::abort();

  TStringList List;
  List.SetText(Text);
  if (std::size_t(List.Count()) != Lines.size()) std::abort();
  std::string Joined;
  for (int Index = 0; Index < List.Count(); ++Index) {
    if (List.Strings(Index) != Lines[std::size_t(Index)]) std::abort();
    Joined.append(List.Strings(Index)).append("\n");
  }
  TStringList Again;
  Again.SetText(Joined);
  if (Again.Count() != List.Count()) std::abort();
  for (int Index = 0; Index < List.Count(); ++Index)
    if (Again.Strings(Index) != List.Strings(Index)) std::abort();
  return 0;
}
