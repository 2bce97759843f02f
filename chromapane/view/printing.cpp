// SPDX-License-Identifier: MIT
// Printing the document, whole or by pages of 51 lines, and writing it to a text file.
#include <algorithm>
#include <functional>

#include "chromapane_p.h"
#include "escape.h"
#include "ink.h"
#include "printer.h"
#include "textfile.h"
#include "wrap/wraprows.h"

namespace chromapane {

namespace {
// Printed pages hold 51 lines (the page markers of the view count 44).
constexpr int kLinesPerPrintedPage = 51;
constexpr const char* kJobTitle = "Printing Doc";

// Draws document line Index with its left edge at X and its top at Y.
using TLineDrawer = std::function<void(TCanvas* Canvas, int X, int Y, int Index)>;

// The page layout, in printer pixels: the left edge is kLeftScale pixels for
// every kLeftDivisor pixels of the width past kLeftAllowance; the line step
// shares the height past kTopAllowance among kLineSlots lines; a page of a
// range starts its first line one step below kRangeTop.
constexpr int kLeftAllowance = 100;
constexpr int kLeftDivisor = 80;
constexpr int kLeftScale = 4;
constexpr int kTopAllowance = 800;
constexpr int kLineSlots = 45;
constexpr int kRangeTop = 400;

int LeftPosition(int PageWidth) {
  return kLeftScale * ((PageWidth - kLeftAllowance) / kLeftDivisor);
}
int LineStep(int PageHeight) {
  return (PageHeight - kTopAllowance) / kLineSlots;
}

long long FirstLineOfPage(long long Page) {
  return (Page - 1) * kLinesPerPrintedPage;
}

// Pages below 1 hold no lines, so a range is taken from page 1 on at the
// earliest; that also keeps a huge negative start from spinning through pages.
long long FirstPageOfRange(int FromPage) {
  return std::max(FromPage, 1);
}

// The printer font: the view's font at the same point size on the printer.
void SetPrinterFont(TCanvas* Canvas, const TFont& ViewFont) {
  Canvas->Font()->Assign(ViewFont);
  Canvas->Font()->SetSize(ViewFont.Size());
}

// Ends a job that a failure interrupted, so that none stays open; a second
// failure while ending it drops the job instead.
void EndInterruptedJob(TPrinter& Output) {
  if (!Output.Printing()) return;
  try {
    Output.EndDoc();
  } catch (...) {
    Output.Abort();
  }
}

void WriteWholeDocument(TTextFile& File, const TStringList& Lines) {
  for (int Index = 0; Index < Lines.Count(); ++Index) File.WriteLn(Lines.Strings(Index));
}

// Writes pages FromPage to ToPage; stops at the document's last line.
void WritePageRange(TTextFile& File, const TStringList& Lines, int FromPage, int ToPage) {
  for (long long Page = FirstPageOfRange(FromPage); Page <= ToPage; ++Page) {
    for (int K = 0; K < kLinesPerPrintedPage; ++K) {
      const long long Index = FirstLineOfPage(Page) + K;
      if (Index >= Lines.Count()) return;
      File.WriteLn(Lines.Strings(int(Index)));
    }
  }
}

// Where the lines of a job go: its canvas, with the view's font at the view's
// point size, the left edge of every line and the step from one line to the next.
struct TJobLayout {
  TCanvas* Canvas;
  int Left;
  int Step;
};

TJobLayout BeginJob(TPrinter& Output, const TFont& ViewFont) {
  Output.SetTitle(kJobTitle);
  Output.BeginDoc();
  TCanvas* Canvas = Output.Canvas();
  SetPrinterFont(Canvas, ViewFont);
  return {Canvas, LeftPosition(Output.PageWidth()), LineStep(Output.PageHeight())};
}

// Thrown by wrapped printing when the progress cancels the job.
struct TPrintCancelled {};

// Asks Progress whether page Page of Pages may print; false when the job is cancelled.
using TPrintProgress = std::function<bool(int Page, int Pages)>;
bool MayPrintPage(const TPrintProgress& Progress, long long Page, long long Pages) {
  return !Progress || Progress(int(std::min<long long>(Page, INT32_MAX)),
                               int(std::min<long long>(Pages, INT32_MAX)));
}

void PrintWholeDocument(TPrinter& Output, const TFont& ViewFont, const TStringList& Lines,
                        const TLineDrawer& DrawLine, const TPrintProgress& Progress) {
  const long long Pages =
      std::max(1, (Lines.Count() + kLinesPerPrintedPage - 1) / kLinesPerPrintedPage);
  if (!MayPrintPage(Progress, 1, Pages)) return;
  const TJobLayout Job = BeginJob(Output, ViewFont);
  for (int Index = 0; Index < Lines.Count(); ++Index) {
    if (Index > 0 && Index % kLinesPerPrintedPage == 0) {
      if (!MayPrintPage(Progress, Index / kLinesPerPrintedPage + 1, Pages)) {
        Output.Abort();
        return;
      }
      Output.NewPage();
    }
    DrawLine(Job.Canvas, Job.Left, (Index % kLinesPerPrintedPage) * Job.Step, Index);
  }
  Output.EndDoc();
}

// Prints page Page as a job of its own; false when the document ended inside
// it, so that no later page is printed.
bool PrintOnePage(TPrinter& Output, const TFont& ViewFont, const TStringList& Lines, long long Page,
                  const TLineDrawer& DrawLine) {
  const TJobLayout Job = BeginJob(Output, ViewFont);
  for (int K = 0; K < kLinesPerPrintedPage; ++K) {
    const long long Index = FirstLineOfPage(Page) + K;
    if (Index >= Lines.Count()) {
      Output.EndDoc();
      return false;
    }
    DrawLine(Job.Canvas, Job.Left, kRangeTop + (K + 1) * Job.Step, int(Index));
  }
  Output.EndDoc();
  return true;
}
// Wrapped printing: rows of cells [First, End) of document line Line.
struct TPaperRow {
  int Line = 0;
  int First = 0;
  int End = 0;
};

long long PageCount(long long Rows) {
  return std::max(1LL, (Rows + kLinesPerPrintedPage - 1) / kLinesPerPrintedPage);
}
}  // namespace

void TChromapanePrivate::ReadPaperCells(int Last,
                                        const std::function<void(int, const TCellRow&)>& Take) {
  // The lines are read in order from the first, their states running on as
  // they do on the screen; the view's own colour state is left as it is.
  const TTermOptions Options = TerminalOptions();
  TTermState Term;
  TColourState Classic{FDrawColor, FDrawBkColor, FBright};
  TCellRow Cells;
  for (int Index = 0; Index <= Last && Index < FLines->Count(); ++Index) {
    if (FEscapeMode == emTerminal)
      InterpretTerminalLine(FLines->Strings(Index), Term, Options, Cells);
    else
      ClassicCells(FLines->Strings(Index), Classic, Cells);
    Take(Index, Cells);
  }
}

void TChromapanePrivate::PrintWrapped(int FromPage, int ToPage, bool AllPages) {
  TPrinter& Output = *Printer();
  // The first job measures the paper: how many cells a row holds.
  TJobLayout Job = BeginJob(Output, *FFont);
  const int CellWidth = std::max(1, Job.Canvas->CellWidth());
  const int Columns = std::max(1, (Output.PageWidth() - Job.Left) / CellWidth);
  const long long FirstRow = AllPages ? 0 : FirstLineOfPage(FirstPageOfRange(FromPage));
  const long long EndRow = AllPages ? INT64_MAX : FirstLineOfPage(ToPage + 1LL);
  // Rows are found in one pass and drawn in a second, so that the progress
  // knows the number of pages from the start.
  std::vector<TPaperRow> Rows;
  long long Row = 0;
  ReadPaperCells(FLines->Count() - 1, [&](int Index, const TCellRow& Cells) {
    const std::vector<int> Starts = RowStarts(Cells, Columns);
    for (std::size_t Part = 0; Part < Starts.size(); ++Part, ++Row) {
      const int End = Part + 1 < Starts.size() ? Starts[Part + 1] : kMaxLineCells;
      if (Row >= FirstRow && Row < EndRow) Rows.push_back({Index, Starts[Part], End});
    }
  });
  const long long Pages = PageCount(std::ssize(Rows));
  if (Rows.empty()) {
    if (!MayPrintPage(OnPrintProgress, 1, Pages)) throw TPrintCancelled();
    Output.EndDoc();
    return;
  }
  TCellInk Ink = ScreenInk();
  Ink.Paper = true;
  std::size_t Next = 0;
  ReadPaperCells(Rows.back().Line, [&](int Index, const TCellRow& Cells) {
    for (; Next < Rows.size() && Rows[Next].Line == Index; ++Next) {
      const int Slot = int(Next % kLinesPerPrintedPage);
      if (Slot == 0) {
        if (!MayPrintPage(OnPrintProgress, (long long)Next / kLinesPerPrintedPage + 1, Pages))
          throw TPrintCancelled();
        if (Next > 0 && AllPages) Output.NewPage();
        if (Next > 0 && !AllPages) {
          Output.EndDoc();
          Job = BeginJob(Output, *FFont);
        }
      }
      const int Y = AllPages ? Slot * Job.Step : kRangeTop + (Slot + 1) * Job.Step;
      const TPaperRow& Paper = Rows[Next];
      DrawCellRow(Job.Canvas, Job.Left - Paper.First * CellWidth, Y, Job.Canvas->TextHeight("M"),
                  Cells, Paper.First, Paper.End, Ink);
    }
  });
  Output.EndDoc();
}

// Lines go to paper in the colours of the screen made readable on white.
std::function<void(TCanvas*, int, int, int)> TChromapanePrivate::PaperLineDrawer() {
  if (FEscapeMode != emTerminal && !Utf8Document()) {
    return [this](TCanvas* Canvas, int X, int Y, int Index) {
      DrawClassicLine(Canvas, X, Y, FLines->Strings(Index), PrintColour);
    };
  }
  TCellInk Ink = ScreenInk();
  Ink.Paper = true;
  if (FEscapeMode != emTerminal) {
    // UTF-8 lines in classic mode: their cells, the colour state running on
    // from line to line as it does for the screen.
    return [this, Ink](TCanvas* Canvas, int X, int Y, int Index) {
      TColourState State{FDrawColor, FDrawBkColor, FBright};
      ClassicCells(FLines->Strings(Index), State, FRowBuffer);
      FDrawColor = State.DrawColor;
      FDrawBkColor = State.DrawBkColor;
      FBright = State.Bright;
      DrawCellRow(Canvas, X, Y, Canvas->TextHeight("M"), FRowBuffer, 0, kMaxLineCells, Ink);
    };
  }
  // Lines are printed in order; a jump (a new page range) finds its state afresh.
  auto State = std::make_shared<TTermState>();
  auto NextLine = std::make_shared<int>(-1);
  return [this, Ink, State, NextLine](TCanvas* Canvas, int X, int Y, int Index) {
    const TTermOptions Options = TerminalOptions();
    if (Index != *NextLine) *State = FLineStates.StateAt(*FLines, Index, Options);
    InterpretTerminalLine(FLines->Strings(Index), *State, Options, FRowBuffer);
    DrawCellRow(Canvas, X, Y, Canvas->TextHeight("M"), FRowBuffer, 0, kMaxLineCells, Ink);
    *NextLine = Index + 1;
  };
}

void TChromapanePrivate::PrintDocument(const std::string& FileName, int FromPage, int ToPage,
                                       bool ToFile, bool AllPages) {
  if (FromPage > ToPage) {
    ReportError(TErrorArea::Printing, "Wrong pages range. Call printer procedure again", MB_OK,
                "pages " + std::to_string(FromPage) + " to " + std::to_string(ToPage));
    return;
  }
  if (!Constructed()) return;

  if (ToFile) {
    // File errors leave here as EInOutError; the file closes itself on the way out.
    TTextFile File;
    File.AssignFile(FileName);
    File.Rewrite();
    if (AllPages)
      WriteWholeDocument(File, *FLines);
    else
      WritePageRange(File, *FLines, FromPage, ToPage);
    File.CloseFile();
    return;
  }

  TPrinter& Output = *Printer();
  if (FWrapPrintedLines) {
    try {
      PrintWrapped(FromPage, ToPage, AllPages);
    } catch (const TPrintCancelled&) {
      if (Output.Printing()) Output.Abort();
    } catch (...) {
      const std::string Cause = CurrentExceptionText();
      EndInterruptedJob(Output);
      ReportError(TErrorArea::Printing, "Can`t put document on printer", MB_OK, Cause);
    }
    return;
  }
  const TLineDrawer DrawLine = PaperLineDrawer();
  if (AllPages) {
    try {
      PrintWholeDocument(Output, *FFont, *FLines, DrawLine, OnPrintProgress);
    } catch (...) {
      const std::string Cause = CurrentExceptionText();
      EndInterruptedJob(Output);
      ReportError(TErrorArea::Printing, "Can`t put document on printer", MB_OK, Cause);
    }
    return;
  }
  const long long LastPage = std::min<long long>(
      ToPage, (FLines->Count() + kLinesPerPrintedPage - 1) / kLinesPerPrintedPage);
  const long long Pages = std::max(1LL, LastPage - FirstPageOfRange(FromPage) + 1);
  for (long long Page = FirstPageOfRange(FromPage); Page <= ToPage; ++Page) {
    if (!MayPrintPage(OnPrintProgress, Page - FirstPageOfRange(FromPage) + 1, Pages)) return;
    try {
      if (!PrintOnePage(Output, *FFont, *FLines, Page, DrawLine)) return;
    } catch (...) {
      const std::string Cause = CurrentExceptionText();
      EndInterruptedJob(Output);
      ReportError(TErrorArea::Printing, "Can`t put document on the printer", MB_OK, Cause);
      return;
    }
  }
}

}  // namespace chromapane
