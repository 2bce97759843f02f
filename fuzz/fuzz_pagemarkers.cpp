// SPDX-License-Identifier: MIT
// Page markers over any document: turning them on adds one marker ahead of
// every 44 lines, turning them off removes exactly the lines holding the prefix.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chromapane.h"

using namespace chromapane;

namespace {
QApplication* App = nullptr;
TChromapane* Pane = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  App = new QApplication(*Argc, *Argv);
  Pane = new TChromapane();
  SetMessageBoxHook([](const std::string&, const std::string&, unsigned) -> int { std::abort(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Short inputs are repeated into documents of a few pages.
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  if (!Text.empty())
    while (Text.size() < 4000) Text += Text;
  TStringList Document;
  Document.SetText(Text);
  std::vector<std::string> Survivors;
  for (int Index = 0; Index < Document.Count(); ++Index)
    if (Document.Strings(Index).find(PageMarkerPrefix) == std::string_view::npos)
      Survivors.emplace_back(Document.Strings(Index));

  Pane->SetShowPages(false);
  Pane->SetLines(&Document);
  Pane->SetShowPages(true);
  const int Lines = Document.Count();
  if (Pane->Lines()->Count() != Lines + Lines / 44 + 1) std::abort();
  for (int Page = 0; Page <= Lines / 44; ++Page)
    if (Pane->Lines()->Strings(Page * 45).substr(0, PageMarkerPrefix.size()) != PageMarkerPrefix)
      std::abort();
  Pane->SetShowPages(false);
  if (std::size_t(Pane->Lines()->Count()) != Survivors.size()) std::abort();
  for (std::size_t Index = 0; Index < Survivors.size(); ++Index)
    if (Pane->Lines()->Strings(int(Index)) != Survivors[Index]) std::abort();
  return 0;
}
