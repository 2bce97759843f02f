// Loading a document from a text file.
#include "chromapane.h"

void TChromapane::LoadFromFile(const std::string& FileName) {
  if (!Constructed()) return;
  FLines->Clear();
  try {
    FLines->LoadFromFile(FileName);
  } catch (...) {
    MessageBoxA(nullptr, "Can`t load document from file !", "Error", MB_ICONERROR);
  }
  FMaxLineLength = 0;
  for (int Index = 0; Index < FLines->Count(); ++Index) {
    const int Length = int(std::min<std::size_t>(FLines->Strings(Index).size(), INT32_MAX));
    if (Length > FMaxLineLength) FMaxLineLength = Length;
  }
  ReapplyPageMarkers();
  UpdateLayout();
  Repaint();
  ScrollTo(0, 0);
}
