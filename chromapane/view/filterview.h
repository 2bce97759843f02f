// SPDX-License-Identifier: MIT
// A view's line filter: the query, the document lines it matched so far, and
// the background job that looks for more.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "query/contextrows.h"
#include "query/filterjob.h"

namespace chromapane {

struct TLineFilter {
  // How often the lines found are taken in while a job runs.
  static constexpr int kTakeIntervalMs = 50;

  QString Text;
  // The rows the view's list shows: the matching document lines and the lines
  // around them, ascending, with query::kSeparatorRow between groups.
  std::shared_ptr<std::vector<int>> Lines = std::make_shared<std::vector<int>>();
  // Turns the matches found into those rows.
  query::TContextRows Rows;
  // The document lines the query matched so far, ascending.
  std::vector<int> Matched;
  std::unique_ptr<query::TFilterJob> Job;
  std::uint64_t Generation = 0;
  bool Holding = false;             // the job holds the document's lines still
  bool RestartAfterGrowth = false;  // growth stopped a job that had not finished
  bool Stopped = false;             // StopLineFilter ended the job before it was done
  int LastPercent = -1;
  std::int64_t Matches = 0;  // the matching lines found, context not counted
  QTimer Timer;
};

}  // namespace chromapane
