// Drawing one line as coloured runs of text.
#include "chromapane.h"
#include "escape.h"

void TChromapane::DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line) {
  TColourState State{FDrawColor, FDrawBkColor, FBright};
  const TColourDefaults Defaults{FFont->Color(), FColor};
  int Left = X;
  InterpretLine(Line, State, Defaults, [&](const TColourRun& Run) {
    const std::string_view Text = Line.substr(Run.Offset, Run.Length);
    Canvas->Font()->SetColor(Run.Color);
    Canvas->TextOut(Left, Y, Text);
    Left += Canvas->TextWidth(Text);
  });
  Canvas->Font()->SetColor(State.DrawColor);
  FDrawColor = State.DrawColor;
  FDrawBkColor = State.DrawBkColor;
  FBright = State.Bright;
}
