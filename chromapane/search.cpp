// Text search with case and look-alike folding, and the highlight of the hit.
#include <cstring>

#include "chromapane.h"
#include "fold.h"

char FoldChar(char Ch) {
  return char(FoldTable[static_cast<unsigned char>(Ch)]);
}

std::string FoldString(std::string_view S) {
  std::string Result(S.size(), '\0');
  for (std::size_t Index = 0; Index < S.size(); ++Index) Result[Index] = FoldChar(S[Index]);
  return Result;
}

std::size_t FindFolded(std::string_view Haystack, std::string_view Needle) {
  if (Needle.empty() || Needle.size() > Haystack.size()) return std::string_view::npos;
  const unsigned char First = static_cast<unsigned char>(Needle[0]);
  const std::size_t Last = Haystack.size() - Needle.size();
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Haystack.data());
  const auto* Wanted = reinterpret_cast<const unsigned char*>(Needle.data());
  for (std::size_t Pos = 0; Pos <= Last; ++Pos) {
    if (FoldTable[Bytes[Pos]] != First) continue;
    std::size_t Matched = 1;
    while (Matched < Needle.size() && FoldTable[Bytes[Pos + Matched]] == Wanted[Matched]) ++Matched;
    if (Matched == Needle.size()) return Pos;
  }
  return std::string_view::npos;
}

bool TChromapane::SearchText(const std::string& Text, bool Down, int StartLine, int& FoundLine) {
  Repaint();
  if (!Constructed()) return false;
  const int KeepColumn = FLeftCol;
  const int Lines = FLines->Count();
  if (Text.empty() || Lines == 0) return false;
  const std::string Needle = FoldString(Text);

  int Found = -1;
  std::size_t MatchPos = 0;
  auto Matches = [&](int Line) {
    if (Line < 0 || Line >= Lines) return false;
    MatchPos = FindFolded(FLines->Strings(Line), Needle);
    return MatchPos != std::string_view::npos;
  };
  if (Down) {
    // Lines before the first are passed over anyway: start no further back.
    int Line = StartLine == Lines - 1 ? Lines - 2 : IntMax(StartLine, -1);
    while (Line < Lines - 1) {
      ++Line;
      if (Matches(Line)) {
        Found = Line;
        break;
      }
    }
  } else {
    int Line = StartLine == 0 ? 1 : IntMin(StartLine, Lines);
    while (Line > 0) {
      --Line;
      if (Matches(Line)) {
        Found = Line;
        break;
      }
    }
  }
  if (Found < 0) return false;

  FoundLine = Found;
  ScrollTo(KeepColumn, Found);
  const int Row = Found - FTopLine;
  // With no whole row on screen the hit is found (and scrolled to) but has no
  // place to be highlighted. It still counts as found: FoundLine has moved on,
  // and a caller that takes false for a miss would report a text as missing
  // while the view stands on it.
  if (Row >= FDrawLines) return true;

  const std::string_view Line = FLines->Strings(Found);
  const std::string_view Prefix = Line.substr(0, MatchPos);
  const std::string_view Match = Line.substr(MatchPos, Text.size());
  const int Border = FBorderStyle == bsSingle ? 1 : 0;
  TCanvas* Canvas = this->Canvas();
  Canvas->Font()->Assign(*FFont);
  Canvas->Brush()->Style = bsSolid;
  Canvas->Brush()->Color = clActiveCaption;
  Canvas->Font()->SetColor(clWhite);
  const int X = Border - FLeftCol * (FCharWidth - 1) + Canvas->TextWidth(Prefix);
  Canvas->TextOut(X, Row * FLineHeight + Border, Match);
  return true;
}
