// SPDX-License-Identifier: MIT
// The one kind of background job: work run on a worker thread, a stop flag it
// polls, progress counters its owner reads, and a generation number that drops
// what a stopped or restarted run posts back to the owner's thread. Pure C++:
// the owner installs how a call reaches its thread (the view a queued Qt call).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace chromapane::jobs {

/// What a job's work and its owner share while it runs.
struct TJobControl {
  std::atomic<bool> Stop{false};       ///< set by the owner; the work polls it
  std::atomic<std::int64_t> Done{0};   ///< units of work done
  std::atomic<std::int64_t> Total{0};  ///< units of work in all, once known
  /// Whether the owner asked the work to stop.
  bool Stopped() const { return Stop.load(std::memory_order_relaxed); }
  /// Adds Units to the work done.
  void Count(std::int64_t Units) { Done.fetch_add(Units, std::memory_order_relaxed); }
  /// Done as a percentage of Total, 0 to 100; 0 while Total is unknown.
  int Percent() const;
};

/// Brings Call to the owner's thread, to run there later.
using TPoster = std::function<void(std::function<void()> Call)>;

class TJob;

/// What one run of a job's work is handed.
class TJobRun {
 public:
  TJobRun(TJob& Job, std::uint64_t Generation) : FJob(Job), FGeneration(Generation) {}
  /// The stop flag and progress counters.
  TJobControl& Control() const;
  /// Whether the owner asked the work to stop.
  bool Stopped() const { return Control().Stopped(); }
  /// The generation this run belongs to.
  std::uint64_t Generation() const { return FGeneration; }
  /// Runs Call on the owner's thread unless the job is cancelled or started
  /// again before it gets there.
  void Post(std::function<void()> Call) const;

 private:
  TJob& FJob;
  const std::uint64_t FGeneration;
};

/// A worker thread running one piece of work at a time. Owned and driven by
/// one thread (the owner's); only the work runs on the worker.
class TJob {
 public:
  using TWork = std::function<void(const TJobRun& Run)>;

  TJob() = default;
  /// Cancels the work under way and waits for it.
  ~TJob();
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  /// How posts reach the owner's thread; without one a post runs at once, on
  /// the thread that posts.
  void SetPoster(TPoster Poster) { FPoster = std::move(Poster); }

  /// Cancels the work under way (waiting for it), clears the stop flag and
  /// runs Work on a new worker as a new generation, which it returns. The
  /// progress counters stay as they are (ResetProgress clears them). Throws
  /// std::system_error when no thread can be started.
  std::uint64_t Start(TWork Work);
  /// Asks the work to stop, drops what it posts from now on, and waits for it.
  void Cancel();
  /// As Cancel, without waiting: for a job that must not block its owner. The
  /// worker is waited for by the next Start, Cancel, Wait or the destructor.
  void CancelWithoutWaiting();
  /// Waits until the work has returned, without asking it to stop; its posts
  /// stay valid.
  void Wait();

  /// Whether a worker was started and not yet waited for.
  bool Started() const { return FWorker.joinable(); }
  /// Whether work was started and has not returned.
  bool Running() const { return FWorker.joinable() && !FReturned.load(std::memory_order_acquire); }
  /// The generation of the latest run (or of the latest cancel).
  std::uint64_t Generation() const { return FGeneration->load(std::memory_order_acquire); }
  /// Posts Call, to run on the owner's thread while Generation is still the
  /// job's; callable from any thread.
  void Post(std::uint64_t Generation, std::function<void()> Call) const;
  /// The stop flag and progress counters.
  TJobControl& Control() { return FControl; }
  const TJobControl& Control() const { return FControl; }
  /// Sets the progress counters to zero.
  void ResetProgress();

 private:
  // Drops what runs so far post.
  void NewGeneration() { FGeneration->fetch_add(1, std::memory_order_acq_rel); }

  TJobControl FControl;
  TPoster FPoster;
  // Shared with the posted calls, which may outlive the job.
  std::shared_ptr<std::atomic<std::uint64_t>> FGeneration =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<bool> FReturned{true};
  std::thread FWorker;
};

}  // namespace chromapane::jobs
