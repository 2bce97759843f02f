// SPDX-License-Identifier: MIT
// Timing and memory readings for the benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The median wall time in milliseconds of Runs calls of Work, each after Setup.
inline double MedianMilliseconds(int Runs, const std::function<void()>& Work,
                                 const std::function<void()>& Setup = {}) {
  std::vector<double> Times;
  for (int Run = 0; Run < Runs; ++Run) {
    if (Setup) Setup();
    const auto Start = std::chrono::steady_clock::now();
    Work();
    Times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
            .count());
  }
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

// A field of /proc/self/status in kilobytes (VmRSS, VmHWM), 0 when unknown.
long StatusKilobytes(const std::string& Field);

// Resets the peak resident size, so that VmHWM measures from now on.
void ResetPeakMemory();

std::size_t FileSize(const std::string& Path);
