// SPDX-License-Identifier: MIT
// A search that BeginSearchText runs as a background job, and the timer that
// reports its progress on the window's thread. Internal to the control.
#pragma once

#include <QTimer>

#include "job.h"
#include "linesearch.h"

namespace chromapane {

struct TSearchJob {
  // Its control is the search's TSearchControl; destroyed, it stops the
  // worker and waits for it: the control then has the lines to itself.
  jobs::TJob Job;
  QTimer ProgressTimer;
  int Column = 0;  // the view's first column when the search began
  int LastPercent = -1;
};

}  // namespace chromapane
