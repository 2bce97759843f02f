// SPDX-License-Identifier: MIT
// The word-wrap benchmark: a wrapped page against the unwrapped one, a paint
// in the middle of a huge log against one at its top, and a resize of a view
// of one 200 MB line.
#pragma once

#include <string>

// Runs the benchmark in Directory with a log of Gigabytes; returns the exit code.
int RunWrapBench(const std::string& Directory, double Gigabytes);
