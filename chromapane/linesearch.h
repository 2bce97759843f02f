// Finding the first line that matches, in order, on two threads when the
// range is long: the range is cut in two halves searched at once, and the
// first half's hit wins, so the answer is the one a single scan gives.
#pragma once

#include <atomic>
#include <thread>

namespace chromapane {

// Below this many lines a second thread costs more than it saves.
constexpr long long kLinesForTwoSearchThreads = 1 << 16;

// Tests lines From, From + Step, ... (Count of them) until Hit holds; -1 when
// none does or Stop is set.
template <typename Predicate>
int ScanLines(int From, long long Count, int Step, Predicate& Hit, const std::atomic<bool>* Stop) {
  for (long long Index = 0; Index < Count; ++Index) {
    if (Stop && Stop->load(std::memory_order_relaxed)) return -1;
    const int Line = int(From + Index * Step);
    if (Hit(Line)) return Line;
  }
  return -1;
}

// The first line from First towards Last (both included; downwards when Down)
// for which Hit holds, or -1. Hit must be safe to call from two threads.
template <typename Predicate>
int FindFirstLine(int First, int Last, bool Down, Predicate&& Hit) {
  const int Step = Down ? 1 : -1;
  const long long Count = Down ? (long long)Last - First + 1 : (long long)First - Last + 1;
  if (Count <= 0) return -1;
  if (Count < kLinesForTwoSearchThreads) return ScanLines(First, Count, Step, Hit, nullptr);
  const long long Half = Count / 2;
  std::atomic<bool> FirstHalfHit{false};
  int SecondHalf = -1;
  std::thread Helper([&] {
    SecondHalf = ScanLines(int(First + Half * Step), Count - Half, Step, Hit, &FirstHalfHit);
  });
  const int FirstHalf = ScanLines(First, Half, Step, Hit, nullptr);
  if (FirstHalf >= 0) FirstHalfHit.store(true, std::memory_order_relaxed);
  Helper.join();
  return FirstHalf >= 0 ? FirstHalf : SecondHalf;
}

}  // namespace chromapane
