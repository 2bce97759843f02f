// SPDX-License-Identifier: MIT
// The search on a worker thread: started and cancelled on the window's
// thread, its progress read from the search's counters by a timer there, and
// its hit shown there when a queued call brings it back.
#include <QLoggingCategory>

#include "chromapane_p.h"
#include "queuedposter.h"
#include "searchjob.h"
#include "testhooks.h"

namespace chromapane {

namespace testhooks {
std::atomic<void (*)(const TSearchControl& Control)> SearchWorkerStarts{nullptr};
}  // namespace testhooks

namespace {
// Progress is read this often: ten reports a second at most.
constexpr int kSearchProgressIntervalMs = 100;
}  // namespace

void TChromapanePrivate::BeginSearchText(const std::string& Text, bool Down, int StartLine) {
  CancelSearch();
  Repaint();
  FSearchJob = std::make_unique<TSearchJob>();
  TSearchJob& Search = *FSearchJob;
  Search.Job.SetPoster(jobs::QueuedPoster(q));
  Search.Column = FLeftCol;
  Search.ProgressTimer.setInterval(kSearchProgressIntervalMs);
  QObject::connect(&Search.ProgressTimer, &QTimer::timeout, q, [this] { ReportSearchProgress(); });
  Search.ProgressTimer.start();
  if (!Constructed()) {
    PostSearchEnd(TTextHit{});
    return;
  }
  // The worker reads the line list, which every change of the document keeps
  // unchanged until the worker has stopped (the destructor too); lines a
  // background index finds meanwhile wait.
  FDocument->HoldLines();
  FHoldingLines = true;
  try {
    Search.Job.Start([this, Text, Down, StartLine](const jobs::TJobRun& Run) {
      if (const auto Hook = testhooks::SearchWorkerStarts.load()) Hook(Run.Control());
      const TTextHit Hit = FindTextOnWorker(Text, Down, StartLine, Run.Control());
      if (!Run.Stopped()) Run.Post([this, Hit] { FinishSearch(Hit); });
    });
  } catch (...) {
    qCWarning(ErrorCategory(TErrorArea::Loading))
        << "search not started:" << CurrentExceptionText().c_str();
    PostSearchEnd(TTextHit{});
  }
}

TTextHit TChromapanePrivate::FindTextOnWorker(const std::string& Text, bool Down, int StartLine,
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

void TChromapanePrivate::PostSearchEnd(const TTextHit& Hit) {
  // Through the job, which a newer search or a cancel makes drop it.
  FSearchJob->Job.Post(FSearchJob->Job.Generation(), [this, Hit] { FinishSearch(Hit); });
}

void TChromapanePrivate::CancelSearch() {
  if (!FSearchJob) return;
  FSearchJob.reset();
  emit q->SearchCancelled();
  EndSearchJob();
}

void TChromapanePrivate::EndSearchJob() {
  FSearchJob.reset();
  if (!FHoldingLines) return;
  FHoldingLines = false;
  // Lines the index found meanwhile come in now.
  FDocument->ReleaseLines();
}

void TChromapanePrivate::FinishSearch(const TTextHit& Hit) {
  const int Column = FSearchJob->Column;
  EndSearchJob();  // the worker has sent its hit: it is ending, and is waited for
  if (Constructed() && FLines->TakeSourceDamageReport()) ReportSourceDamage();
  if (Hit.Line >= 0) ShowTextHit(Hit, Column);
  emit q->SearchFinished(Hit.Line >= 0, Hit.Line);
}

void TChromapanePrivate::ReportSearchProgress() {
  if (!FSearchJob) return;
  const int Percent = FSearchJob->Job.Control().Percent();
  if (Percent == FSearchJob->LastPercent) return;
  FSearchJob->LastPercent = Percent;
  emit q->SearchProgress(Percent);
}

}  // namespace chromapane
