// SPDX-License-Identifier: MIT
// Benchmarks of selection and find.
#pragma once

#include <string>

// Copies all of the document at Path to the clipboard; prints the total time
// and the longest time the window went without handling events.
void BenchCopyAll(const std::string& Path);
// Counts a frequent word's matches in the document at Path on the counting
// worker, against grep -c on the same file.
void BenchCountMatches(int Runs, const std::string& Path);
