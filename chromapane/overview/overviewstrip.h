// SPDX-License-Identifier: MIT
// The overview strip beside the vertical scroll bar: a tick for each find
// match, highlighted line and mark of the whole document, found by scans in
// the background; a click shows the line it stands for.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "query/filterjob.h"

class QAbstractScrollArea;

namespace chromapane {

// One background scan of the document for the lines a query matches.
struct TOverviewScan {
  std::string Query;  // empty: nothing to look for
  std::unique_ptr<query::TFilterJob> Job;
  std::vector<int> Lines;  // found so far, ascending
  std::uint64_t Generation = 0;
  bool Holding = false;             // the job holds the document's lines still
  bool RestartAfterGrowth = false;  // growth stopped a job that had not finished
};

class TOverviewStrip : public QWidget {
  Q_OBJECT

 public:
  // The strip's width in pixels, and the height of one tick.
  static constexpr int kWidth = 12;
  static constexpr int kTickHeight = 2;
  // The strip's own colour, and the ticks' (as TColor, $00BBGGRR).
  static constexpr unsigned kStripColour = 0x00E0E0E0;
  static constexpr unsigned kHighlightTickColour = 0x000080FF;

  // A strip at the right of Area's viewport, which it keeps beside as it moves.
  explicit TOverviewStrip(QAbstractScrollArea* Area);
  // The lines to tick, by kind, in a document of LineCount lines.
  void Show(std::vector<int> Matches, std::vector<int> Highlights, std::vector<int> Marks,
            int LineCount);
  // Called with the document line under a click.
  std::function<void(int Line)> OnChoose;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  void Place();
  QAbstractScrollArea* FArea;
  std::vector<int> FMatches, FHighlights, FMarks;
  int FLineCount = 0;
};

// What a view keeps while its overview strip is shown.
struct TOverview {
  // How often what the scans found is taken in.
  static constexpr int kTakeIntervalMs = 50;
  enum TScanKind { skMatches, skHighlights, skCount };
  TOverviewStrip* Strip = nullptr;  // a child of the view
  TOverviewScan Scans[skCount];
  QTimer Timer;
};

}  // namespace chromapane
