// Splitting text into lines: every line is a piece of the text in order, holds
// no CR, LF or NUL, and splitting the lines joined by LF gives them back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stringlist.h"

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
