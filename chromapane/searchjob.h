// SPDX-License-Identifier: MIT
// A search that BeginSearchText runs on a worker thread: its stop flag and
// progress counters, the worker, and the timer that reports progress on the
// window's thread. Internal to the control.
#pragma once

#include <QTimer>
#include <thread>

#include "linesearch.h"

namespace chromapane {

struct TSearchJob {
  TSearchControl Control;
  std::thread Worker;
  QTimer ProgressTimer;
  int Column = 0;  // the view's first column when the search began
  int LastPercent = -1;

  TSearchJob() = default;
  TSearchJob(const TSearchJob&) = delete;
  TSearchJob& operator=(const TSearchJob&) = delete;
  // Stops the worker and waits for it: the control then has the lines to itself.
  ~TSearchJob() {
    Control.Stop.store(true);
    if (Worker.joinable()) Worker.join();
  }
};

}  // namespace chromapane
