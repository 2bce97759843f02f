// SPDX-License-Identifier: MIT
// The filter benchmark: the background filter of a large log against grep
// counting the same lines of the same file, in one run.
#pragma once

#include <string>

// Writes a log of Gigabytes in Directory, measures, deletes it; returns the exit code.
int RunFilterBench(const std::string& Directory, double Gigabytes);
