// Drawing one line as coloured runs of text.
#include "chromapane.h"
#include "escape.h"

void TChromapane::DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line) {
  TColourState State{FDrawColor, FDrawBkColor, FBright};
  const TColourDefaults Defaults{FFont->Color(), FColor};
  // Runs outside the clip box are measured but not drawn, and once the runs
  // pass its right edge they are not even measured: a very long line costs
  // only its colour parse beyond what shows.
  const TRect Clip = Canvas->ClipRect();
  long long Left = X;
  InterpretLine(Line, State, Defaults, [&](const TColourRun& Run) {
    if (Left >= Clip.Right) return;
    const std::string_view Text = Line.substr(Run.Offset, Run.Length);
    const int Width = Canvas->TextWidth(Text);
    if (Left + Width > Clip.Left) {
      Canvas->Font()->SetColor(Run.Color);
      Canvas->TextOut(int(Left), Y, Text);
    }
    Left += Width;
  });
  Canvas->Font()->SetColor(State.DrawColor);
  FDrawColor = State.DrawColor;
  FDrawBkColor = State.DrawBkColor;
  FBright = State.Bright;
}
