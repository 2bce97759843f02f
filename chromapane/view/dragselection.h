// SPDX-License-Identifier: MIT
// How the mouse selects: a press places the caret (Shift extends from the
// anchor), a double click selects a word, a third click soon after and near
// it a line, and a drag grows the selection by the unit it began with. Pure
// rules: points and positions come in from the view, and words are read as
// the view reads its lines.
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>

#include "selection.h"

namespace chromapane {

class TDragSelection {
 public:
  // The cells of the word at a position.
  using TWordAt = std::function<TSelection(TTextPos Pos)>;
  // How close in time and place a click must follow a double click to be a third.
  struct TClickLimits {
    std::int64_t DoubleClickMs = 0;
    int Distance = 0;
  };

  // A press of the left button on Pos, at client point At and time NowMs,
  // with Shift (Extend) or not: the selection it makes out of Current.
  TSelection Press(TTextPos Pos, QPoint At, std::int64_t NowMs, bool Extend,
                   const TSelection& Current, const TClickLimits& Limits, const TWordAt& WordAt);
  // A double click at client point At and time NowMs on Word: that word.
  TSelection DoubleClick(QPoint At, std::int64_t NowMs, const TSelection& Word);
  // The pointer moved to client point At during a drag.
  void MoveTo(QPoint At) { FPoint = At; }
  // The button went up, or the lines changed: the drag ends.
  void Release() { FDragging = false; }
  // The caret moves to Caret by keys: the selection grows by cells from now on.
  void SelectByCells() { FUnit = TUnit::Cell; }

  // Current with its caret at Caret, the anchor kept when Extend; a drag that
  // began on a word or a line keeps it whole and grows by words or lines.
  TSelection Extended(TTextPos Caret, bool Extend, const TSelection& Current,
                      const TWordAt& WordAt) const;

  bool Dragging() const { return FDragging; }
  // Where the pointer was last seen during a drag, in client coordinates.
  QPoint Point() const { return FPoint; }

 private:
  enum class TUnit : std::uint8_t { Cell, Word, Line };
  TUnit FUnit = TUnit::Cell;
  TSelection FOrigin;  // the word or line the drag started on
  bool FDragging = false;
  QPoint FPoint;
  std::int64_t FLastDoubleClick = 0;  // ms since the epoch
};

}  // namespace chromapane
