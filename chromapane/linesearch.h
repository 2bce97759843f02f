// SPDX-License-Identifier: MIT
// Finding the first line that matches, in order, on two threads when the
// range is long: the range is cut in two halves searched at once, and the
// first half's hit wins, so the answer is the one a single scan gives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "job.h"

namespace chromapane {

// A found text: its line, and its stored bytes in that line.
struct TTextHit {
  int Line = -1;
  std::size_t Pos = 0;
  std::size_t Length = 0;
};

// Lets another thread follow a search and stop it: the search job's control.
// Units are what the search walks through (lines, or bytes of a mapped file);
// Total is set before the first unit is counted.
using TSearchControl = jobs::TJobControl;

// Below this many lines a second thread costs more than it saves.
constexpr long long kLinesForTwoSearchThreads = 1 << 16;
// Lines between two progress counts and two looks at the stop flags.
constexpr long long kLinesPerSearchStep = 1 << 12;

// Tests lines From, From + Step, ... (Count of them) until Hit holds; -1 when
// none does or a stop flag is set.
template <typename Predicate>
int ScanLines(int From, long long Count, int Step, Predicate& Hit, const std::atomic<bool>* Stop,
              TSearchControl* Control) {
  for (long long Index = 0; Index < Count; ++Index) {
    if (Index % kLinesPerSearchStep == 0) {
      if (Stop && Stop->load(std::memory_order_relaxed)) return -1;
      if (Control) {
        if (Control->Stopped()) return -1;
        if (Index > 0) Control->Count(kLinesPerSearchStep);
      }
    }
    const int Line = int(From + Index * Step);
    if (Hit(Line)) return Line;
  }
  return -1;
}

// Runs two searches at once: SearchFirst on this thread and SearchOther on a
// second, which is told to stop (through the flag it is given) once the first
// has a hit. The first's hit wins, so the answer is the one a single scan of
// both halves in order gives.
template <typename FirstHalf, typename OtherHalf>
int FirstOfTwoHalves(FirstHalf&& SearchFirst, OtherHalf&& SearchOther) {
  std::atomic<bool> FirstHalfHit{false};
  int Other = -1;
  std::thread Helper([&] { Other = SearchOther(&FirstHalfHit); });
  const int First = SearchFirst();
  if (First >= 0) FirstHalfHit.store(true, std::memory_order_relaxed);
  Helper.join();
  return First >= 0 ? First : Other;
}

// The first line from First towards Last (both included; downwards when Down)
// for which Hit holds, or -1 (also when Control stops it). Hit must be safe to
// call from two threads.
template <typename Predicate>
int FindFirstLine(int First, int Last, bool Down, Predicate&& Hit, TSearchControl* Control = nullptr) {
  const int Step = Down ? 1 : -1;
  const long long Count = Down ? (long long)Last - First + 1 : (long long)First - Last + 1;
  if (Count <= 0) return -1;
  if (Control) Control->Total.store(Count);
  if (Count < kLinesForTwoSearchThreads) return ScanLines(First, Count, Step, Hit, nullptr, Control);
  const long long Half = Count / 2;
  return FirstOfTwoHalves([&] { return ScanLines(First, Half, Step, Hit, nullptr, Control); },
                          [&](const std::atomic<bool>* Stop) {
                            return ScanLines(int(First + Half * Step), Count - Half, Step, Hit, Stop, Control);
                          });
}

}  // namespace chromapane
