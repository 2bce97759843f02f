// SPDX-License-Identifier: MIT
// Matching a parsed query against one line's cells: text terms read the
// characters the line shows, rendering terms the colours and attributes its
// cells are drawn with.
#include <algorithm>
#include <limits>
#include <optional>

#include "query.h"
#include "querytree.h"
#include "unicode.h"

namespace chromapane::query {

namespace {

// Two colours count as the same when no component differs by more than this.
constexpr int kExactColourTolerance = 32;
constexpr int kNamedColours = 8;
// The palette entries that colour codes name directly: the eight and their bright forms.
constexpr unsigned kPaletteColours = 16;

int Component(TColor Colour, int Shift) {
  return int((Colour >> Shift) & 0xFF);
}

bool CloseColours(TColor A, TColor B) {
  for (const int Shift : {0, 8, 16})
    if (std::abs(Component(A, Shift) - Component(B, Shift)) > kExactColourTolerance) return false;
  return true;
}

// The entry of the palette's sixteen nearest to Colour.
int NearestOfSixteen(TColor Colour, const TPalette& Palette) {
  int Best = 0;
  long BestDistance = std::numeric_limits<long>::max();
  for (int Index = 0; Index < int(Palette.Colours.size()); ++Index) {
    long Distance = 0;
    for (const int Shift : {0, 8, 16}) {
      const long Delta =
          Component(Colour, Shift) - Component(Palette.Colours[std::size_t(Index)], Shift);
      Distance += Delta * Delta;
    }
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = Index;
    }
  }
  return Best;
}

// Which of the eight names a colour counts as (a normal and a bright form share one).
int NameOf(TColourSpec Colour, TColor Resolved, const TPalette& Palette) {
  if (IsIndexedColour(Colour) && ColourIndex(Colour) < kPaletteColours)
    return int(ColourIndex(Colour)) % kNamedColours;
  return NearestOfSixteen(Resolved, Palette) % kNamedColours;
}

bool ColourMatches(const TColourTerm& Term, TColourSpec Colour, TColor Resolved,
                   const TPalette& Palette) {
  if (IsDefaultColour(Colour)) return Term.Kind == TColourTerm::Default;
  switch (Term.Kind) {
    case TColourTerm::Default:
      return false;
    case TColourTerm::Named:
      return NameOf(Colour, Resolved, Palette) == Term.Name;
    case TColourTerm::Exact:
      return CloseColours(Resolved, Term.Rgb);
  }
  return false;
}

// A cell that shows something of its own: not the covered half of a wide
// character and not hidden.
bool Shown(const TCell& Cell) {
  return Cell.Width != 0 && !(Cell.Flags & cfInvisible);
}

// A cell whose glyph is drawn in its foreground colour.
bool Inked(const TCell& Cell) {
  return Shown(Cell) && Cell.Ch != U' ';
}

// Calls Visit with each character Row shows, combining marks after their character.
template <typename Visitor>
void ForEachCharacter(const TCellRow& Row, Visitor&& Visit) {
  std::vector<TCellMark> Marks = Row.Marks;
  std::stable_sort(Marks.begin(), Marks.end(),
                   [](const TCellMark& A, const TCellMark& B) { return A.Cell < B.Cell; });
  auto Mark = Marks.begin();
  for (std::size_t Index = 0; Index < Row.Cells.size(); ++Index) {
    const TCell& Cell = Row.Cells[Index];
    if (Cell.Width != 0) Visit(Cell.Ch);
    for (; Mark != Marks.end() && Mark->Cell == Index; ++Mark) Visit(Mark->Ch);
  }
}

// One line being matched: what it shows, worked out once and only when a term asks.
class TLineMatch {
 public:
  TLineMatch(const TCellRow& Row, const TQueryInk& Ink) : FRow(Row), FInk(Ink) {}

  bool Matches(const TQueryNode& Node) {
    switch (Node.Kind) {
      case TNodeKind::And:
        return std::all_of(Node.Children.begin(), Node.Children.end(),
                           [this](const auto& Child) { return Matches(*Child); });
      case TNodeKind::Or:
        return std::any_of(Node.Children.begin(), Node.Children.end(),
                           [this](const auto& Child) { return Matches(*Child); });
      case TNodeKind::Not:
        return !Matches(*Node.Children.front());
      case TNodeKind::Text:
        return FoldedText().find(Node.Text) != std::u32string::npos;
      case TNodeKind::ExactText:
        return Characters().find(Node.Text) != std::u32string::npos;
      case TNodeKind::Regex:
        return RegexMatches(*Node.Regex);
      case TNodeKind::Foreground:
        return AnyCell([&](const TCell& Cell) { return ForegroundIs(Cell, Node.Colour); });
      case TNodeKind::Background:
        return AnyCell([&](const TCell& Cell) { return BackgroundIs(Cell, Node.Colour); });
      case TNodeKind::Attribute:
        return AnyCell([&](const TCell& Cell) { return HasAttribute(Cell, Node.Flags); });
      case TNodeKind::Link:
        return AnyCell([](const TCell& Cell) { return Cell.Link != 0 && Shown(Cell); });
    }
    return false;
  }

  bool LimitHit() const { return FLimitHit; }

 private:
  template <typename Test>
  bool AnyCell(Test&& CellTest) const {
    return std::any_of(FRow.Cells.begin(), FRow.Cells.end(), CellTest);
  }

  // The colours a cell is drawn in, reverse video applied.
  std::pair<TColourSpec, TColourSpec> DrawnColours(const TCell& Cell) const {
    if (Cell.Flags & cfReverse) return {Cell.Bg, Cell.Fg};
    return {Cell.Fg, Cell.Bg};
  }

  bool ForegroundIs(const TCell& Cell, const TColourTerm& Term) const {
    if (!Inked(Cell)) return false;
    const TColourSpec Colour = DrawnColours(Cell).first;
    const bool Bold = (Cell.Flags & cfBold) != 0;
    const TColor Resolved =
        (Cell.Flags & cfReverse)
            ? ResolveBackground(Colour, *FInk.Palette, FInk.DefaultBackground)
            : ResolveForeground(Colour, Bold, *FInk.Palette, FInk.DefaultForeground);
    return ColourMatches(Term, Colour, Resolved, *FInk.Palette);
  }

  bool BackgroundIs(const TCell& Cell, const TColourTerm& Term) const {
    if (Cell.Width == 0) return false;
    const TColourSpec Colour = DrawnColours(Cell).second;
    const TColor Resolved =
        (Cell.Flags & cfReverse)
            ? ResolveForeground(Colour, false, *FInk.Palette, FInk.DefaultForeground)
            : ResolveBackground(Colour, *FInk.Palette, FInk.DefaultBackground);
    return ColourMatches(Term, Colour, Resolved, *FInk.Palette);
  }

  static bool HasAttribute(const TCell& Cell, TCellFlags Flags) {
    // An underline shows under a blank too; bold and italic only on a glyph.
    const bool Visible = Flags == cfUnderline ? Shown(Cell) : Inked(Cell);
    return Visible && (Cell.Flags & Flags) != 0;
  }

  bool RegexMatches(const TRegexTerm& Regex) {
    if (!FUtf8) FUtf8 = VisibleText(FRow);
    const TRegexTerm::TResult Result = Regex.Match(*FUtf8);
    if (Result == TRegexTerm::TResult::LimitHit) FLimitHit = true;
    return Result == TRegexTerm::TResult::Match;
  }

  const std::u32string& Characters() {
    if (!FCharacters) {
      FCharacters.emplace();
      ForEachCharacter(FRow, [this](char32_t Ch) { *FCharacters += Ch; });
    }
    return *FCharacters;
  }

  const std::u32string& FoldedText() {
    if (!FFolded) {
      FFolded = Characters();
      for (char32_t& Ch : *FFolded) Ch = FoldForSearch(Ch);
    }
    return *FFolded;
  }

 private:
  const TCellRow& FRow;
  const TQueryInk& FInk;
  std::optional<std::u32string> FCharacters;
  std::optional<std::u32string> FFolded;
  std::optional<std::string> FUtf8;
  bool FLimitHit = false;
};

}  // namespace

bool TQuery::Matches(const TCellRow& Row, const TQueryInk& Ink, bool* LimitHit) const {
  if (!Valid()) return false;
  if (!FRoot) return true;
  TLineMatch Line(Row, Ink);
  const bool Result = Line.Matches(*FRoot);
  if (LimitHit && Line.LimitHit()) *LimitHit = true;
  return Result;
}

std::string VisibleText(const TCellRow& Row) {
  std::string Text;
  Text.reserve(Row.Cells.size());
  ForEachCharacter(Row, [&Text](char32_t Ch) { AppendUtf8(Text, Ch); });
  return Text;
}

}  // namespace chromapane::query
