// SPDX-License-Identifier: MIT
// The search on a worker thread, as the view starts it and shows its hit.
#include "chromapane_p.h"

namespace chromapane {

void TChromapanePrivate::BeginSearchText(const std::string& Text, bool Down, int StartLine) {
  CancelSearch();
  Repaint();
  if (!Constructed()) return FSearch.Start(nullptr, FLeftCol, {});
  FSearch.Start(FDocument.get(), FLeftCol, [this, Text, Down, StartLine](TSearchControl& Control) {
    return FindText(Text, Down, StartLine, &Control);
  });
}

void TChromapanePrivate::CancelSearch() {
  FSearch.Cancel();
}

void TChromapanePrivate::FinishSearch(const TTextHit& Hit, int Column) {
  if (Constructed() && FLines->TakeSourceDamageReport()) ReportSourceDamage();
  if (Hit.Line >= 0) ShowTextHit(Hit, Column);
  emit q->SearchFinished(Hit.Line >= 0, Hit.Line);
}

}  // namespace chromapane
