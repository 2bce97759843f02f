// SPDX-License-Identifier: MIT
#include "findbar.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "findall.h"

using namespace chromapane;

namespace {
// The text box is wide enough for a typical search.
constexpr int kTextBoxWidth = 220;
}  // namespace

// Connects the text box and the three check boxes to Refresh, so a change to any of them restarts
// the count, and the view's count signals to the status label. The bar starts hidden.
TFindBar::TFindBar(TChromapane* View, QWidget* Parent)
    : QToolBar(Parent),
      FView(View),
      FTextBox(new QLineEdit(this)),
      FMatchCase(new QCheckBox(QStringLiteral("Match case"), this)),
      FWholeWord(new QCheckBox(QStringLiteral("Whole word"), this)),
      FRegularExpression(new QCheckBox(QStringLiteral("Regular expression"), this)),
      FStatus(new QLabel(this)) {
  setObjectName(QStringLiteral("FindBar1"));
  setMovable(false);
  setFloatable(false);
  FTextBox->setObjectName(QStringLiteral("FindText"));
  FTextBox->setMinimumWidth(kTextBoxWidth);
  // The filter sees Enter, F3 and Escape before the text box does.
  FTextBox->installEventFilter(this);
  addWidget(FTextBox);
  for (QCheckBox* Box : {FMatchCase, FWholeWord, FRegularExpression}) {
    addWidget(Box);
    connect(Box, &QCheckBox::toggled, this, &TFindBar::Refresh);
  }
  addWidget(FStatus);
  connect(FTextBox, &QLineEdit::textChanged, this, &TFindBar::Refresh);
  connect(FView, &TChromapane::MatchCountProgress, this, [this](qint64 Count, int Percent) {
    FStatus->setText(QStringLiteral("Counting: %1 matches so far (%2%)").arg(Count).arg(Percent));
  });
  connect(FView, &TChromapane::MatchCountFinished, this, [this](qint64 Count) {
    // The count must be stored before ShowCount, which does nothing while it is still -1.
    FCount = Count;
    FCounting = false;
    ShowCount();
  });
  hide();
}

chromapane::TFindQuery TFindBar::Query() const {
  // The values are matched to the fields of TFindQuery by position, so the order here must follow
  // its declaration.
  return {FTextBox->text(), FMatchCase->isChecked(), FWholeWord->isChecked(),
          FRegularExpression->isChecked()};
}

void TFindBar::Open() {
  show();
  FTextBox->setFocus(Qt::ShortcutFocusReason);
  FTextBox->selectAll();
  // Selecting the text does not emit textChanged, so reopening with the same text needs this call
  // to bring back the highlight and count that Close dropped.
  Refresh();
}

void TFindBar::Close() {
  hide();
  FView->CancelMatchCount();
  FView->SetFindHighlight({});
  FView->setFocus(Qt::OtherFocusReason);
}

// Forgets the old count and cancels its counting before the new query is looked at, so an invalid
// query leaves neither a count nor a highlight behind.
void TFindBar::Refresh() {
  const chromapane::TFindQuery Query = this->Query();
  FCount = -1;
  FCounting = false;
  FView->CancelMatchCount();
  const chromapane::TFinder Finder(Query, FView->RowReading());
  // Empty text that ends up here gets a blank status instead of an error.
  if (!Finder.Valid()) {
    FView->SetFindHighlight({});
    FStatus->setText(Query.Text.isEmpty()
                         ? QString()
                         : QStringLiteral("Invalid regular expression: %1").arg(Finder.ErrorText()));
    return;
  }
  FView->SetFindHighlight(Query);
  FCounting = true;
  // Set before the count starts, so that it cannot overwrite a result the view reports during the
  // call.
  FStatus->setText(QStringLiteral("Counting..."));
  FView->StartMatchCount(Query);
}

void TFindBar::ShowCount() {
  // Not counted yet: the progress text stays.
  if (FCount < 0) return;
  if (FCount == 0) {
    FStatus->setText(QStringLiteral("No matches"));
    return;
  }
  // With match 3 of 12 current the label reads "3 of 12 matches"; with none current and a count of
  // 1 it reads "1 match".
  const qint64 Current = FView->CurrentMatchNumber();
  const QString Matches = FCount == 1 ? QStringLiteral("match") : QStringLiteral("matches");
  FStatus->setText(Current > 0 ? QStringLiteral("%1 of %2 %3").arg(Current).arg(FCount).arg(Matches)
                               : QStringLiteral("%1 %2").arg(FCount).arg(Matches));
}

bool TFindBar::FindNext(bool Down) {
  const chromapane::TFindQuery Query = this->Query();
  // Only a finished count of 0 rules the search out; at -1 the count is still open and the search
  // goes ahead.
  if (FCount == 0 || !chromapane::TFinder(Query, FView->RowReading()).Valid()) return false;
  const bool Found = FView->FindNext(Query, Down);
  if (!Found) FStatus->setText(QStringLiteral("No matches"));
  ShowCount();
  return Found;
}

// Returning true keeps the key from the text box. Enter and F3 search down, or up with Shift, and
// Escape closes the bar.
bool TFindBar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FTextBox || Event->type() != QEvent::KeyPress)
    return QToolBar::eventFilter(Watched, Event);
  const auto* Key = static_cast<QKeyEvent*>(Event);
  const bool Shift = Key->modifiers() & Qt::ShiftModifier;
  switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
      FindNext(!Shift);
      return true;
    case Qt::Key_Escape:
      Close();
      return true;
    default:
      return QToolBar::eventFilter(Watched, Event);
  }
}
