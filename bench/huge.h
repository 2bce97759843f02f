// SPDX-License-Identifier: MIT
// The huge-file benchmark: a log of several gigabytes, written at run time
// and deleted after, against wc -l and grep on the same file.
#pragma once

#include <string>

// Runs the benchmark in Directory with a log of Gigabytes; returns the exit code.
int RunHugeBench(const std::string& Directory, double Gigabytes);
// The child process that opens Path and reports time, memory and search speed.
int HugeProbe(const std::string& Path);
// The child process that opens Path in terminal mode and reports time and memory.
int HugeTerminalProbe(const std::string& Path);
