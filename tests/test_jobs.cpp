// SPDX-License-Identifier: MIT
// The background job core: a cancel stops the work and waits for it, a
// generation drops what a stopped or restarted run posts late, progress is
// read while the work runs, and posts without a poster run on the worker.
#include <QtTest>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "job.h"

using namespace chromapane::jobs;

namespace {

constexpr int kWaitMs = 20000;

// Stands in for the window's event loop: posted calls wait here until Deliver.
class TQueue {
 public:
  TPoster Poster() {
    return [this](std::function<void()> Call) {
      std::lock_guard Guard(FLock);
      FCalls.push_back(std::move(Call));
    };
  }
  int Waiting() {
    std::lock_guard Guard(FLock);
    return int(FCalls.size());
  }
  void Deliver() {
    std::vector<std::function<void()>> Calls;
    {
      std::lock_guard Guard(FLock);
      Calls.swap(FCalls);
    }
    for (const auto& Call : Calls) Call();
  }

 private:
  std::mutex FLock;
  std::vector<std::function<void()>> FCalls;
};

// Work that counts until it is asked to stop.
void SpinUntilStopped(const TJobRun& Run) {
  while (!Run.Stopped()) {
    Run.Control().Count(1);
    std::this_thread::yield();
  }
}

// What happens to a run between its post and the owner's turn to take it.
enum TAfterPost { apNothing, apWait, apCancel, apCancelWithoutWaiting, apStartAgain, apDestroy };

}  // namespace

Q_DECLARE_METATYPE(TAfterPost)

class TestJobs : public QObject {
  Q_OBJECT

 private slots:
  void cancelStopsTheWorkAndWaits();
  void cancelWithoutWaitingDoesNotBlock();
  void startAgainStopsTheRunBefore();
  void postArrivesOnlyForTheLatestRun_data();
  void postArrivesOnlyForTheLatestRun();
  void progressIsReadWhileTheWorkRuns();
  void percentOfProgress_data();
  void percentOfProgress();
  void withoutPosterCallsRunOnTheWorker();
};

void TestJobs::cancelStopsTheWorkAndWaits() {
  TJob Job;
  QVERIFY(!Job.Started());
  std::atomic<bool> Returned{false};
  Job.Start([&](const TJobRun& Run) {
    SpinUntilStopped(Run);
    Returned = true;
  });
  QVERIFY(Job.Started());
  Job.Cancel();
  QVERIFY(Returned.load());  // waited for: the work has returned
  QVERIFY(!Job.Running());
  QVERIFY(!Job.Started());
  QVERIFY(Job.Control().Stopped());
  Job.Cancel();  // a second cancel, and one with no work, does nothing
}

void TestJobs::cancelWithoutWaitingDoesNotBlock() {
  TJob Job;
  std::atomic<bool> Release{false};
  std::atomic<bool> SawStop{false};
  Job.Start([&](const TJobRun& Run) {
    while (!Release) std::this_thread::yield();
    SawStop = Run.Stopped();
  });
  // The work cannot return before Release: had the cancel waited, it would hang here.
  Job.CancelWithoutWaiting();
  QVERIFY(Job.Running());
  Release = true;
  Job.Wait();
  QVERIFY(SawStop.load());
  QVERIFY(!Job.Running());
}

void TestJobs::startAgainStopsTheRunBefore() {
  TJob Job;
  std::atomic<bool> FirstReturned{false};
  std::atomic<bool> SecondSawStop{true};
  const std::uint64_t First = Job.Start([&](const TJobRun& Run) {
    SpinUntilStopped(Run);
    FirstReturned = true;
  });
  const std::uint64_t Second =
      Job.Start([&](const TJobRun& Run) { SecondSawStop = Run.Stopped(); });
  QVERIFY(FirstReturned.load());  // stopped and waited for before the second began
  QVERIFY(Second > First);
  Job.Wait();
  QVERIFY(!SecondSawStop.load());  // the stop flag was cleared for the new run
}

void TestJobs::postArrivesOnlyForTheLatestRun_data() {
  QTest::addColumn<TAfterPost>("after");
  QTest::addColumn<bool>("arrives");
  QTest::newRow("nothing") << apNothing << true;
  QTest::newRow("wait: the run ended by itself") << apWait << true;
  QTest::newRow("cancel") << apCancel << false;
  QTest::newRow("cancel without waiting") << apCancelWithoutWaiting << false;
  QTest::newRow("start again") << apStartAgain << false;
  QTest::newRow("job destroyed") << apDestroy << false;
}

// The run posts, then the owner does something before its event loop takes the post.
void TestJobs::postArrivesOnlyForTheLatestRun() {
  QFETCH(TAfterPost, after);
  QFETCH(bool, arrives);
  TQueue Queue;
  int Arrived = 0;
  {
    TJob Job;
    Job.SetPoster(Queue.Poster());
    Job.Start([&Arrived](const TJobRun& Run) { Run.Post([&Arrived] { ++Arrived; }); });
    QTRY_COMPARE_WITH_TIMEOUT(Queue.Waiting(), 1, kWaitMs);
    switch (after) {
      case apNothing:
        break;
      case apWait:
        Job.Wait();
        break;
      case apCancel:
        Job.Cancel();
        break;
      case apCancelWithoutWaiting:
        Job.CancelWithoutWaiting();
        break;
      case apStartAgain:
        Job.Start([](const TJobRun&) {});
        Job.Wait();
        break;
      case apDestroy:
        break;
    }
    if (after != apDestroy) Queue.Deliver();
  }
  // Calls delivered after the job is gone are dropped too, and touch nothing of it.
  if (after == apDestroy) Queue.Deliver();
  QCOMPARE(Arrived, arrives ? 1 : 0);
}

void TestJobs::progressIsReadWhileTheWorkRuns() {
  constexpr std::int64_t kUnits = 8;
  TJob Job;
  Job.Control().Total = kUnits;
  std::atomic<bool> Release{false};
  Job.Start([&](const TJobRun& Run) {
    Run.Control().Count(kUnits / 2);
    while (!Release && !Run.Stopped()) std::this_thread::yield();
    Run.Control().Count(kUnits / 2);
  });
  QTRY_COMPARE_WITH_TIMEOUT(Job.Control().Percent(), 50, kWaitMs);
  Release = true;
  Job.Wait();
  QCOMPARE(Job.Control().Percent(), 100);
  // A new run keeps the counters until they are reset.
  Job.Start([](const TJobRun&) {});
  Job.Wait();
  QCOMPARE(Job.Control().Done.load(), kUnits);
  Job.ResetProgress();
  QCOMPARE(Job.Control().Percent(), 0);
}

void TestJobs::percentOfProgress_data() {
  QTest::addColumn<qint64>("done");
  QTest::addColumn<qint64>("total");
  QTest::addColumn<int>("percent");
  QTest::newRow("total not yet known") << qint64(5) << qint64(0) << 0;
  QTest::newRow("nothing done") << qint64(0) << qint64(10) << 0;
  QTest::newRow("a third, rounded down") << qint64(1) << qint64(3) << 33;
  QTest::newRow("all") << qint64(10) << qint64(10) << 100;
  QTest::newRow("more than all") << qint64(12) << qint64(10) << 100;
  QTest::newRow("beyond 32 bits") << qint64(3) << (qint64(1) << 40) << 0;
}

void TestJobs::percentOfProgress() {
  QFETCH(qint64, done);
  QFETCH(qint64, total);
  QFETCH(int, percent);
  TJobControl Control;
  Control.Done = done;
  Control.Total = total;
  QCOMPARE(Control.Percent(), percent);
}

void TestJobs::withoutPosterCallsRunOnTheWorker() {
  TJob Job;
  std::thread::id Worker, Caller;
  Job.Start([&](const TJobRun& Run) {
    Worker = std::this_thread::get_id();
    Run.Post([&] { Caller = std::this_thread::get_id(); });
  });
  Job.Wait();
  QVERIFY(Caller == Worker);
  QVERIFY(Caller != std::this_thread::get_id());
}

QTEST_GUILESS_MAIN(TestJobs)
#include "test_jobs.moc"
