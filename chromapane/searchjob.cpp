// SPDX-License-Identifier: MIT
// The search on a worker thread: started and cancelled on the window's
// thread, its progress read from the search's counters by a timer there, and
// its hit shown there when a queued call brings it back.
#include <QLoggingCategory>
#include <algorithm>

#include "chromapane.h"
#include "searchjob.h"
#include "testhooks.h"

namespace chromapane {

namespace testhooks {
std::atomic<void (*)(const TSearchControl& Control)> SearchWorkerStarts{nullptr};
}  // namespace testhooks

namespace {
// Progress is read this often: ten reports a second at most.
constexpr int kSearchProgressIntervalMs = 100;
constexpr int kFullPercent = 100;

int PercentDone(const TSearchControl& Control) {
  const std::int64_t Total = Control.Total.load(std::memory_order_relaxed);
  if (Total <= 0) return 0;
  const std::int64_t Done = Control.Done.load(std::memory_order_relaxed);
  return int(std::clamp<std::int64_t>(Done * kFullPercent / Total, 0, kFullPercent));
}
}  // namespace

void TChromapane::BeginSearchText(const std::string& Text, bool Down, int StartLine) {
  CancelSearch();
  Repaint();
  FSearchJob = std::make_unique<TSearchJob>();
  TSearchJob& Job = *FSearchJob;
  Job.Column = FLeftCol;
  Job.ProgressTimer.setInterval(kSearchProgressIntervalMs);
  connect(&Job.ProgressTimer, &QTimer::timeout, this, &TChromapane::ReportSearchProgress);
  Job.ProgressTimer.start();
  const std::uint64_t Generation = ++FSearchGeneration;
  if (!Constructed()) {
    PostSearchEnd(Generation, TTextHit{});
    return;
  }
  // The worker reads the line list, which every change of the document keeps
  // unchanged until the worker has stopped (the destructor too); lines a
  // background index finds meanwhile wait.
  FDocument->HoldLines();
  FHoldingLines = true;
  try {
    Job.Worker = std::thread([this, Text, Down, StartLine, Generation, &Control = Job.Control] {
      if (const auto Hook = testhooks::SearchWorkerStarts.load()) Hook(Control);
      const TTextHit Hit = FindTextOnWorker(Text, Down, StartLine, Control);
      if (!Control.Stopped()) PostSearchEnd(Generation, Hit);
    });
  } catch (...) {
    qCWarning(ErrorCategory(TErrorArea::Loading))
        << "search not started:" << CurrentExceptionText().c_str();
    PostSearchEnd(Generation, TTextHit{});
  }
}

TTextHit TChromapane::FindTextOnWorker(const std::string& Text, bool Down, int StartLine,
                                       TSearchControl& Control) const {
  try {
    return FindText(Text, Down, StartLine, &Control);
  } catch (...) {
    // What FindText raises reaches no caller here: it is logged, and the
    // search ends as one that found nothing.
    qCWarning(ErrorCategory(TErrorArea::Loading))
        << "search failed:" << CurrentExceptionText().c_str();
    return TTextHit{};
  }
}

void TChromapane::PostSearchEnd(std::uint64_t Generation, const TTextHit& Hit) {
  // A queued call, which a newer search or a cancel drops.
  QMetaObject::invokeMethod(
      this,
      [this, Generation, Hit] {
        if (FSearchGeneration == Generation) FinishSearch(Hit);
      },
      Qt::QueuedConnection);
}

void TChromapane::CancelSearch() {
  if (!FSearchJob) return;
  ++FSearchGeneration;
  FSearchJob.reset();
  emit SearchCancelled();
  EndSearchJob();
}

void TChromapane::EndSearchJob() {
  FSearchJob.reset();
  if (!FHoldingLines) return;
  FHoldingLines = false;
  // Lines the index found meanwhile come in now.
  FDocument->ReleaseLines();
}

void TChromapane::FinishSearch(const TTextHit& Hit) {
  const int Column = FSearchJob->Column;
  EndSearchJob();  // the worker has sent its hit: it is ending, and is waited for
  if (Constructed() && FLines->TakeSourceDamageReport()) ReportSourceDamage();
  if (Hit.Line >= 0) ShowTextHit(Hit, Column);
  emit SearchFinished(Hit.Line >= 0, Hit.Line);
}

void TChromapane::ReportSearchProgress() {
  if (!FSearchJob) return;
  const int Percent = PercentDone(FSearchJob->Control);
  if (Percent == FSearchJob->LastPercent) return;
  FSearchJob->LastPercent = Percent;
  emit SearchProgress(Percent);
}

}  // namespace chromapane
