// SPDX-License-Identifier: MIT
// The everyday viewer's Edit Highlighters dialog: a set's name and a table of
// rules (query, foreground, background), rows added and removed.
#pragma once

#include <QDialog>

#include "highlight.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace chromapane {

class THighlightDialog : public QDialog {
  Q_OBJECT

 public:
  // Columns of the rules table.
  enum TColumn { colQuery, colForeground, colBackground, colCount };

  // Shows Set's name and rules for editing.
  explicit THighlightDialog(const THighlightSet& Set, QWidget* Parent = nullptr);
  // The set as edited: the name and the rows with a query, colours read as
  // "#rrggbb" (empty: not set). Error says why the first bad row cannot be
  // used (empty when every row can), that row and those after it left out.
  THighlightSet EditedSet(QString& Error) const;
  QLineEdit* NameEdit() const { return FName; }
  QTableWidget* Table() const { return FTable; }
  // Adds an empty row at the end / removes the selected rows.
  void AddRow();
  void RemoveRows();
  // OK: closes only when every row can be used, else says why under the table.
  void accept() override;

 private:
  void AddRule(const THighlightRule& Rule);
  QLineEdit* FName = nullptr;
  QTableWidget* FTable = nullptr;
  QLabel* FError = nullptr;
};

}  // namespace chromapane
