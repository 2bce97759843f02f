// SPDX-License-Identifier: MIT
// The compressed-log benchmark: a log of about a gigabyte compressed with gzip
// and zstd (one frame and many), its first pass against the programs' own
// decompression to /dev/null, jumps to random places, and the checkpoints' size.
#pragma once

#include <string>

// Runs the benchmark in Directory with a log of Gigabytes, taking the median
// of Runs; deletes what it wrote and returns the exit code.
int RunCompressedBench(const std::string& Directory, double Gigabytes, int Runs);
