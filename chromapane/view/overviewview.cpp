// SPDX-License-Identifier: MIT
// The overview strip of a view: shown or not, the background scans for the
// find matches and the highlighted lines of the whole document (held still
// while they read, looked at again as it changes), and the strip kept up to date.
#include <algorithm>

#include "chromapane_p.h"
#include "filterview.h"
#include "highlight/highlighter.h"
#include "overview/overview.h"
#include "overview/overviewstrip.h"

namespace chromapane {

void TChromapanePrivate::SetShowOverview(bool Value) {
  if (!Constructed() || Value == ShowOverview()) return;
  if (!Value) {
    StopOverview();
    delete FOverview->Strip;
    FOverview.reset();
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  FOverview = std::make_unique<TOverview>();
  setViewportMargins(0, 0, TOverviewStrip::kWidth, 0);
  FOverview->Strip = new TOverviewStrip(q);
  FOverview->Strip->OnChoose = [this](int Line) { ShowDocumentLine(Line); };
  FOverview->Timer.setInterval(TOverview::kTakeIntervalMs);
  QObject::connect(&FOverview->Timer, &QTimer::timeout, q, [this] { TakeOverviewResults(); });
  RestartOverview();
}

std::vector<int> TChromapanePrivate::OverviewLines(bool Highlights) const {
  if (!FOverview) return {};
  return FOverview->Scans[Highlights ? TOverview::skHighlights : TOverview::skMatches].Lines;
}

bool TChromapanePrivate::OverviewScanning() const {
  if (!FOverview) return false;
  return std::any_of(std::begin(FOverview->Scans), std::end(FOverview->Scans),
                     [](const TOverviewScan& Scan) { return Scan.Holding; });
}

void TChromapanePrivate::ShowDocumentLine(int Line) {
  if (!FFilter) return ScrollToDocumentLine(Line);
  const std::vector<int>& Rows = *FFilter->Lines;
  ScrollTo(FLeftCol, int(std::lower_bound(Rows.begin(), Rows.end(), Line) - Rows.begin()));
}

void TChromapanePrivate::RestartOverview() {
  if (!FOverview) return;
  StopOverview();
  FOverview->Scans[TOverview::skMatches].Query = FindQueryText(FFindQuery);
  FOverview->Scans[TOverview::skHighlights].Query =
      FHighlighter ? AnyRuleQuery(FHighlighter->Set) : std::string();
  for (TOverviewScan& Scan : FOverview->Scans) {
    Scan.Lines.clear();
    Scan.Job.reset();
    Scan.RestartAfterGrowth = false;
    query::TQuery Query = query::TQuery::Parse(Scan.Query);
    if (Scan.Query.empty() || !Query.Valid()) continue;
    Scan.Job = std::make_unique<query::TFilterJob>(*FDocument->Lines(), std::move(Query),
                                                   FilterReading(), ++Scan.Generation);
    StartOverviewScan(Scan, 0);
  }
  UpdateOverviewStrip();
}

void TChromapanePrivate::StartOverviewScan(TOverviewScan& Scan, int First) {
  FDocument->HoldLines();
  Scan.Holding = true;
  // One thread each: the strip is a side view, the window's own work comes first.
  if (First == 0)
    Scan.Job->Start(0, FDocument->LineCount(), 1);
  else
    Scan.Job->Extend(FDocument->LineCount());
  FOverview->Timer.start();
}

void TChromapanePrivate::TakeOverviewResults() {
  if (!FOverview) return;
  bool Running = false;
  for (TOverviewScan& Scan : FOverview->Scans) {
    if (!Scan.Job || !Scan.Holding) continue;
    const bool Ended = Scan.Job->Finished();  // before taking, so that nothing is left behind
    Scan.Job->TakeNew(Scan.Lines);
    if (Ended)
      StopOverviewScan(Scan);
    else
      Running = true;
  }
  if (!Running) FOverview->Timer.stop();
  UpdateOverviewStrip();
}

void TChromapanePrivate::StopOverviewScan(TOverviewScan& Scan) {
  if (Scan.Job && !Scan.Job->Finished()) Scan.Job->Cancel();
  if (!Scan.Holding) return;
  Scan.Holding = false;
  FDocument->ReleaseLines();  // lines held back meanwhile come in, and are looked at
}

void TChromapanePrivate::StopOverview() {
  if (!FOverview) return;
  FOverview->Timer.stop();
  for (TOverviewScan& Scan : FOverview->Scans) StopOverviewScan(Scan);
}

void TChromapanePrivate::OverviewGrowing() {
  if (!FOverview) return;
  for (TOverviewScan& Scan : FOverview->Scans) {
    if (!Scan.Holding) continue;
    StopOverviewScan(Scan);
    Scan.RestartAfterGrowth = true;
  }
}

void TChromapanePrivate::OverviewGrew(int First) {
  if (!FOverview) return;
  for (const TOverviewScan& Scan : FOverview->Scans)
    if (Scan.RestartAfterGrowth) return RestartOverview();
  for (TOverviewScan& Scan : FOverview->Scans)
    if (Scan.Job && !Scan.Holding) StartOverviewScan(Scan, First);  // on from where it ended
  UpdateOverviewStrip();
}

void TChromapanePrivate::UpdateOverviewStrip() {
  if (!FOverview) return;
  FOverview->Strip->Show(FOverview->Scans[TOverview::skMatches].Lines,
                         FOverview->Scans[TOverview::skHighlights].Lines,
                         FDocument->Marks().Lines(), FDocument->LineCount());
}

}  // namespace chromapane
