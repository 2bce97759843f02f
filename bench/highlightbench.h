// SPDX-License-Identifier: MIT
// The highlighter benchmark: painting a dense page with a few highlighter
// rules against painting it without them, in both modes, in one run.
#pragma once

// Measures and prints the figures, each paint the median of Runs.
void RunHighlightBench(int Runs);
