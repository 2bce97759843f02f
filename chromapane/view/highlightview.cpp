// SPDX-License-Identifier: MIT
// Highlighters in a view: the rule that matches each painted line, found once
// per document line, and the line's cells recoloured in the rule's colours.
#include "chromapane_p.h"
#include "highlight/highlighter.h"

namespace chromapane {

namespace {
void Recolour(TCellRow& Row, const THighlightRule& Rule) {
  const TColourSpec Foreground = Rule.Foreground ? RgbColour(*Rule.Foreground) : kDefaultColour;
  const TColourSpec Background = Rule.Background ? RgbColour(*Rule.Background) : kDefaultColour;
  for (TCell& Cell : Row.Cells) {
    // The rule's colours stand as given: neither swapped nor dimmed.
    Cell.Flags &= TCellFlags(~cfReverse);
    if (Rule.Foreground) {
      Cell.Fg = Foreground;
      Cell.Flags &= TCellFlags(~cfDim);
    }
    if (Rule.Background) Cell.Bg = Background;
  }
}
}  // namespace

void TChromapanePrivate::SetHighlighters(const THighlightSet& Value) {
  if (Value.Empty()) {
    if (!FHighlighter) return;
    FHighlighter.reset();
    RestartOverview();
    Repaint();
    return;
  }
  auto Highlighter = std::make_unique<THighlighter>();
  Highlighter->Set = Value;
  for (const THighlightRule& Rule : Value.Rules)
    Highlighter->Queries.push_back(query::TQuery::Parse(Rule.Query));
  FHighlighter = std::move(Highlighter);
  RestartOverview();
  Repaint();
}

const THighlightSet& TChromapanePrivate::Highlighters() const {
  static const THighlightSet None;
  return FHighlighter ? FHighlighter->Set : None;
}

int TChromapanePrivate::HighlightRuleOf(int ListRow,
                                        const std::function<const TCellRow&()>& Cells) {
  const int Line = DocumentLineOfListRow(ListRow);
  if (Line < 0) return -1;
  THighlighter& Highlighter = *FHighlighter;
  const THighlighterDrawing Drawing{FLines->ContentVersion(), FEscapeMode == emTerminal,
                                    Utf8Document(),           DefaultForeground(),
                                    ColorToRGB(FColor),       FPalette.Name};
  if (!(Drawing == Highlighter.Drawing) ||
      Highlighter.RuleOfLine.size() >= THighlighter::kMaxRemembered) {
    ResetHighlightMemory(Drawing);
  }
  const auto Known = Highlighter.RuleOfLine.find(Line);
  if (Known != Highlighter.RuleOfLine.end()) return Known->second;
  const int Rule = MatchHighlightRule(FLines->Strings(ListRow), Cells);
  Highlighter.RuleOfLine.emplace(Line, Rule);
  return Rule;
}

void TChromapanePrivate::ResetHighlightMemory(const THighlighterDrawing& Drawing) {
  THighlighter& Highlighter = *FHighlighter;
  Highlighter.RuleOfLine.clear();
  if (Drawing.Utf8 != Highlighter.Drawing.Utf8 || Highlighter.ByteQueries.empty()) {
    Highlighter.ByteQueries.clear();
    for (const query::TQuery& Query : Highlighter.Queries)
      Highlighter.ByteQueries.push_back(std::make_unique<query::TByteFilter>(Query, Drawing.Utf8));
  }
  Highlighter.Drawing = Drawing;
}

int TChromapanePrivate::MatchHighlightRule(std::string_view Line,
                                           const std::function<const TCellRow&()>& Cells) {
  THighlighter& Highlighter = *FHighlighter;
  const query::TQueryInk Ink{&FPalette, Highlighter.Drawing.Foreground,
                             Highlighter.Drawing.Background};
  // A classic line plain but for colour sequences shows its bytes: a text
  // query is decided on them, without cells. Terminal lines have their cells
  // already, and a state before them that may change what bytes show.
  std::string_view Visible;
  const bool ByBytes =
      !Highlighter.Drawing.Terminal &&
      Highlighter.ByteQueries.front()->VisibleBytes(Line, Highlighter.Buffer, Visible);
  const TCellRow* Row = nullptr;
  for (std::size_t Index = 0; Index < Highlighter.Queries.size(); ++Index) {
    bool LimitHit = false;
    const query::TByteVerdict Verdict =
        ByBytes ? Highlighter.ByteQueries[Index]->Decide(Visible, LimitHit)
                : query::TByteVerdict::Unknown;
    if (Verdict == query::TByteVerdict::Yes) return int(Index);
    if (Verdict == query::TByteVerdict::No) continue;
    if (!Row) Row = &Cells();
    if (Highlighter.Queries[Index].Matches(*Row, Ink)) return int(Index);
  }
  return -1;
}

void TChromapanePrivate::HighlightRow(int ListRow, TCellRow& Row) {
  if (!FHighlighter) return;
  const int Rule = HighlightRuleOf(ListRow, [&Row]() -> const TCellRow& { return Row; });
  if (Rule >= 0) Recolour(Row, FHighlighter->Set.Rules[std::size_t(Rule)]);
}

bool TChromapanePrivate::DrawHighlightedClassicLine(TCanvas* Canvas, int ListRow, int X, int Y,
                                                    std::string_view Line) {
  if (!FHighlighter) return false;
  // The cells are read from the running colour state without moving it: the
  // line is drawn below as it always is, and moves it there. Only a line not
  // met before, or one filled behind, needs them.
  const auto Cells = [this, Line]() -> const TCellRow& {
    TColourState State{FDrawColor, FDrawBkColor, FBright};
    ClassicCells(Line, State, FRowBuffer);
    return FRowBuffer;
  };
  const int Rule = HighlightRuleOf(ListRow, Cells);
  if (Rule < 0) return false;
  const THighlightRule& Colours = FHighlighter->Set.Rules[std::size_t(Rule)];
  if (Colours.Background) {
    const int Width = int(Cells().Cells.size()) * FCharWidth;
    Canvas->Brush()->Style = bsSolid;
    Canvas->Brush()->Color = *Colours.Background;
    Canvas->FillRect(TRect{X, Y, X + Width, Y + FLineHeight});
    Canvas->Brush()->Style = bsClear;
  }
  const std::function<TColor(TColor)> Ink =
      Colours.Foreground ? [Colour = *Colours.Foreground](TColor) { return Colour; }
                         : std::function<TColor(TColor)>();
  DrawClassicLine(Canvas, X, Y, Line, Ink);
  return true;
}

}  // namespace chromapane
