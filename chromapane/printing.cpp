// Printing the document, whole or by pages of 51 lines, and writing it to a text file.
#include "chromapane.h"
#include "printer.h"
#include "textfile.h"

namespace {
constexpr int kLinesPerPrintedPage = 51;



// The division drops its remainder before the multiplication, so the margin moves in steps of 4: a
// width of 4800 gives 4700 / 80 = 58, then 232.
int LeftPosition(int PageWidth) { return 4 * ((PageWidth - 100) / 80); }
// Whole units only: a height of 6800 gives 6000 / 45 = 133 from one line to the next.
int LineStep(int PageHeight) { return (PageHeight - 800) / 45; }
}  // namespace

void TChromapane::PrintDocument(const std::string& FileName, int FromPage, int ToPage,
                                bool ToFile, bool AllPages) {
  // Checked before anything else, so a reversed range is refused even when AllPages is set.
  if (FromPage > ToPage) {
    MessageBoxA(nullptr, "Wrong pages range. Call printer procedure again", "Error", MB_OK);
    return;
  }
  if (!Constructed()) return;
  const int Count = FLines->Count();

  if (ToFile) {
    TTextFile File;
    File.AssignFile(FileName);
    File.Rewrite();
    if (AllPages) {
      for (int Index = 0; Index < Count; ++Index) File.WriteLn(FLines->Strings(Index));
    } else {
      // Counting in long long keeps the increment past a ToPage of INT_MAX, and the index product
      // below, from overflowing.
      for (long long Page = FromPage; Page <= ToPage; ++Page) {
        for (int K = 0; K < kLinesPerPrintedPage; ++K) {
          // Pages count from 1 and lines from 0: page 2 starts at index 51.
          const long long Index = (Page - 1) * kLinesPerPrintedPage + K;
          if (Index >= Count) {
            File.CloseFile();
            return;
          }
          // A range that starts before page 1 has no lines there to write.
          if (Index >= 0) File.WriteLn(FLines->Strings(int(Index)));
        }
      }
    }
    File.CloseFile();
    return;
  }

  TPrinter* Output = Printer();
  if (AllPages) {
    try {
      Output->SetTitle("Printing Doc");
      Output->BeginDoc();
      TCanvas* Canvas = Output->Canvas();
      Canvas->Font()->Assign(*FFont);
      Canvas->Font()->SetSize(FFont->Size());
      const int Left = LeftPosition(Output->PageWidth());
      const int Step = LineStep(Output->PageHeight());
      for (int Index = 0; Index < Count; ++Index) {
        // BeginDoc has already opened the first page, so index 0 must not ask for another; index
        // 51 is the first that does.
        if (Index > 0 && Index % kLinesPerPrintedPage == 0) Output->NewPage();
        DrawColoredLine(Canvas, Left, (Index % kLinesPerPrintedPage) * Step,
                        FLines->Strings(Index));
      }
      Output->EndDoc();
    } catch (...) {
      // The exception may have come before the job began, so only a running one is aborted.
      if (Output->Printing()) Output->Abort();
      MessageBoxA(nullptr, "Can`t put document on printer", "Error", MB_OK);
    }
    return;
  }

  // Each page is a print job of its own, so a failure leaves the earlier pages' jobs ended and
  // gives up the rest.
  for (long long Page = FromPage; Page <= ToPage; ++Page) {
    try {
      Output->SetTitle("Printing Doc");
      Output->BeginDoc();
      TCanvas* Canvas = Output->Canvas();
      Canvas->Font()->Assign(*FFont);
      const int Left = LeftPosition(Output->PageWidth());
      const int Step = LineStep(Output->PageHeight());
      Canvas->Font()->SetSize(FFont->Size());
      for (int K = 0; K < kLinesPerPrintedPage; ++K) {
        const long long Index = (Page - 1) * kLinesPerPrintedPage + K;
        // The document ran out within this page: with 60 lines, page 2 draws indexes 51 to 59 and
        // ends its job at K = 9.
        if (Index >= Count) {
          Output->EndDoc();
          return;
        }
        if (Index >= 0) DrawColoredLine(Canvas, Left, 400 + (K + 1) * Step, FLines->Strings(int(Index)));
      }
      Output->EndDoc();
    } catch (...) {
      if (Output->Printing()) Output->Abort();
      MessageBoxA(nullptr, "Can`t put document on the printer", "Error", MB_OK);
      return;
    }
  }
}
