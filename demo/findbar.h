// SPDX-License-Identifier: MIT
// The viewer's find bar: a strip at the bottom of the window, hidden until
// Ctrl+F, that finds the next or previous match of a text, case, whole word
// or regular expression in the view, highlights every visible match and
// counts them all in the background.
#pragma once

#include <QToolBar>

#include "chromapane.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TFindBar : public QToolBar {
  Q_OBJECT

 public:
  explicit TFindBar(chromapane::TChromapane* View, QWidget* Parent = nullptr);

  // Shows the bar with the focus in its text box, its text selected.
  void Open();
  // Hides the bar, drops the highlight and the count, and gives the view the focus.
  void Close();
  // Selects the next (Down) or previous match in the view; false when none.
  bool FindNext(bool Down);
  // Highlights and counts the query anew (after a change of the query or of
  // the document).
  void Refresh();
  // The query the bar's boxes make.
  chromapane::TFindQuery Query() const;

  QLineEdit* TextBox() const { return FTextBox; }
  QCheckBox* MatchCaseBox() const { return FMatchCase; }
  QCheckBox* WholeWordBox() const { return FWholeWord; }
  QCheckBox* RegularExpressionBox() const { return FRegularExpression; }
  // The match count, progress or error.
  QLabel* StatusLabel() const { return FStatus; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowCount();

  chromapane::TChromapane* FView;
  QLineEdit* FTextBox;
  QCheckBox* FMatchCase;
  QCheckBox* FWholeWord;
  QCheckBox* FRegularExpression;
  QLabel* FStatus;
  qint64 FCount = -1;  // -1: not counted yet
  bool FCounting = false;
};
