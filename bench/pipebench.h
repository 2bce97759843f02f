// SPDX-License-Identifier: MIT
// The pipe-intake benchmark: a log of a gigabyte or more through a pipe, taken
// in by the stream spool and by the everyday viewer, against cat >FILE.
#pragma once

#include <string>

// Runs the benchmark in Directory with Gigabytes through each pipe; the exit code.
int RunPipeBench(const std::string& Directory, double Gigabytes, int Runs);
// The child that spools its standard input into Directory and reports bytes and memory.
int SpoolProbe(const std::string& Directory);
// The child that shows its standard input in the everyday viewer's window until
// the stream ends and reports lines and memory.
int StreamViewerProbe();
