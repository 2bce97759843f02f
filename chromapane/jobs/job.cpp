// SPDX-License-Identifier: MIT
// The background job: one worker at a time, its stop flag, and posts that
// carry their generation so that the owner's thread drops stale ones.
#include "job.h"

#include <algorithm>

namespace chromapane::jobs {

namespace {
constexpr std::int64_t kFullPercent = 100;
}  // namespace

int TJobControl::Percent() const {
  const std::int64_t All = Total.load(std::memory_order_relaxed);
  // An unknown total also must not reach the division below.
  if (All <= 0) return 0;
  const std::int64_t Units = Done.load(std::memory_order_relaxed);
  // Rounds down, so 3 of 8 gives 37; the clamp holds when more units are counted than Total names.
  return int(std::clamp<std::int64_t>(Units * kFullPercent / All, 0, kFullPercent));
}

TJobControl& TJobRun::Control() const {
  return FJob.Control();
}

void TJobRun::Post(std::function<void()> Call) const {
  FJob.Post(FGeneration, std::move(Call));
}

TJob::~TJob() {
  // The worker uses this object, so it must be joined before the members go.
  Cancel();
}

std::uint64_t TJob::Start(TWork Work) {
  Cancel();
  // Cleared only after Cancel has joined the old worker, which could otherwise miss its stop.
  FControl.Stop.store(false);
  NewGeneration();
  const std::uint64_t Generation = this->Generation();
  // Set before the thread exists, or a quick worker's true would be overwritten.
  FReturned.store(false, std::memory_order_release);
  try {
    FWorker = std::thread([this, Generation, Work = std::move(Work)] {
      // Work must not throw: an exception leaving a thread's function ends the program.
      Work(TJobRun(*this, Generation));
      FReturned.store(true, std::memory_order_release);
    });
  } catch (...) {
    FReturned.store(true, std::memory_order_release);
    throw;
  }
  return Generation;
}

void TJob::Cancel() {
  // The generation changes before the wait, so posts made while stopping are already stale.
  CancelWithoutWaiting();
  Wait();
}

void TJob::CancelWithoutWaiting() {
  FControl.Stop.store(true);
  NewGeneration();
}

void TJob::Wait() {
  if (FWorker.joinable()) FWorker.join();
}

void TJob::Post(std::uint64_t Generation, std::function<void()> Call) const {
  // The call holds its own share of the counter and can check it after the job is gone.
  auto Current = FGeneration;
  auto Checked = [Current = std::move(Current), Generation, Call = std::move(Call)] {
    // Compared when the call runs, not when it is posted, so a cancel in between still drops it.
    if (Current->load(std::memory_order_acquire) == Generation) Call();
  };
  if (FPoster)
    FPoster(std::move(Checked));
  else
    Checked();
}

void TJob::ResetProgress() {
  FControl.Done.store(0, std::memory_order_relaxed);
  FControl.Total.store(0, std::memory_order_relaxed);
}

}  // namespace chromapane::jobs
