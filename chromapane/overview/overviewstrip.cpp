// SPDX-License-Identifier: MIT
// The overview strip's widget: placed beside the view's rows, ticks painted
// from the lines it is given, clicks turned into document lines.
#include "overviewstrip.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "chromapane.h"
#include "overview.h"

namespace chromapane {

namespace {
QColor ColourOf(TColor Colour) {
  return QColor(int(Colour & 0xFF), int((Colour >> 8) & 0xFF), int((Colour >> 16) & 0xFF));
}
}  // namespace

TOverviewStrip::TOverviewStrip(QAbstractScrollArea* Area) : QWidget(Area), FArea(Area) {
  setObjectName(QStringLiteral("OverviewStrip"));
  setCursor(Qt::PointingHandCursor);
  Area->viewport()->installEventFilter(this);
  Place();
  show();
}

void TOverviewStrip::Show(std::vector<int> Matches, std::vector<int> Highlights,
                          std::vector<int> Marks, int LineCount) {
  FLineCount = LineCount;
  FMatches = std::move(Matches);
  FHighlights = std::move(Highlights);
  FMarks = std::move(Marks);
  update();
}

bool TOverviewStrip::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move) Place();
  return QWidget::eventFilter(Watched, Event);
}

void TOverviewStrip::Place() {
  const QRect Rows = FArea->viewport()->geometry();
  setGeometry(Rows.right() + 1, Rows.top(), kWidth, Rows.height());
}

void TOverviewStrip::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.fillRect(rect(), ColourOf(kStripColour));
  // Marks over highlights over matches: the rarer and the person's own on top.
  const auto Ticks = [&](const std::vector<int>& Lines, TColor Colour) {
    for (const int Row : OverviewTickRows(Lines, FLineCount, height()))
      Painter.fillRect(0, Row, width(), kTickHeight, ColourOf(Colour));
  };
  Ticks(FMatches, TChromapane::FindHighlightColor);
  Ticks(FHighlights, kHighlightTickColour);
  Ticks(FMarks, TChromapane::MarkColor);
}

void TOverviewStrip::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || FLineCount == 0 || !OnChoose) return;
  OnChoose(OverviewLineAt(int(Event->position().y()), FLineCount, height()));
}

}  // namespace chromapane
