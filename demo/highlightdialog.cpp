// SPDX-License-Identifier: MIT
// The Edit Highlighters dialog: a name, a table of rules and the reason a
// row cannot be used, shown until it is put right or the dialog cancelled.
#include "highlightdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

namespace chromapane {

namespace {
constexpr int kDialogWidth = 560;
constexpr int kDialogHeight = 360;

// A cell without an item reads as empty, and so does one that holds only spaces.
QString CellText(const QTableWidget* Table, int Row, int Column) {
  const QTableWidgetItem* Item = Table->item(Row, Column);
  return Item ? Item->text().trimmed() : QString();
}

// Reads the colour in Text ("#rrggbb", or empty for none) into Colour.
bool ReadColour(const QString& Text, std::optional<TColor>& Colour) {
  // Empty text is valid and leaves Colour as it was, so the caller passes one that is not set yet.
  if (Text.isEmpty()) return true;
  // Parsing goes into a local, so text that fails leaves Colour untouched.
  TColor Value = 0;
  if (!ColourFromHex(Text, Value)) return false;
  Colour = Value;
  return true;
}
}  // namespace

THighlightDialog::THighlightDialog(const THighlightSet& Set, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Edit Highlighters"));
  setObjectName(QStringLiteral("HighlightDialog"));
  resize(kDialogWidth, kDialogHeight);
  FName = new QLineEdit(Set.Name, this);
  FTable = new QTableWidget(0, colCount, this);
  FTable->setHorizontalHeaderLabels(
      {QStringLiteral("Query"), QStringLiteral("Foreground"), QStringLiteral("Background")});
  FTable->horizontalHeader()->setSectionResizeMode(colQuery, QHeaderView::Stretch);
  // Rules are added in the order of the set, which has to be kept because the first rule that
  // matches a line colours it.
  for (const THighlightRule& Rule : Set.Rules) AddRule(Rule);
  FError = new QLabel(this);
  FError->setWordWrap(true);
  auto* Add = new QPushButton(QStringLiteral("&Add"), this);
  auto* Remove = new QPushButton(QStringLiteral("&Remove"), this);
  connect(Add, &QPushButton::clicked, this, &THighlightDialog::AddRow);
  connect(Remove, &QPushButton::clicked, this, &THighlightDialog::RemoveRows);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK goes to this class's accept, which checks the rows first; Cancel closes without a check.
  connect(Buttons, &QDialogButtonBox::accepted, this, &THighlightDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &THighlightDialog::reject);
  auto* Rows = new QHBoxLayout;
  Rows->addWidget(Add);
  Rows->addWidget(Remove);
  Rows->addStretch();
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(new QLabel(QStringLiteral("Name:"), this));
  Layout->addWidget(FName);
  Layout->addWidget(new QLabel(
      QStringLiteral("Rules (the first that matches a line colours it; colours as #rrggbb):"),
      this));
  // The stretch factor gives the table the spare height when the dialog grows.
  Layout->addWidget(FTable, 1);
  Layout->addLayout(Rows);
  Layout->addWidget(FError);
  Layout->addWidget(Buttons);
}

// Appends one row and gives all three cells an item. A colour that is not set becomes an empty
// cell, which ReadColour takes back as none.
void THighlightDialog::AddRule(const THighlightRule& Rule) {
  const int Row = FTable->rowCount();
  FTable->insertRow(Row);
  FTable->setItem(Row, colQuery, new QTableWidgetItem(QString::fromStdString(Rule.Query)));
  FTable->setItem(
      Row, colForeground,
      new QTableWidgetItem(Rule.Foreground ? ColourToHex(*Rule.Foreground) : QString()));
  FTable->setItem(
      Row, colBackground,
      new QTableWidgetItem(Rule.Background ? ColourToHex(*Rule.Background) : QString()));
}

void THighlightDialog::AddRow() {
  AddRule(THighlightRule{});
  // The new row is the last one, at rowCount() - 1; making its query cell current lets the user
  // type there next.
  FTable->setCurrentCell(FTable->rowCount() - 1, colQuery);
}

void THighlightDialog::RemoveRows() {
  // A row with several selected cells appears once in the set, so it is removed only once.
  std::set<int> Rows;
  for (const QTableWidgetItem* Item : FTable->selectedItems()) Rows.insert(Item->row());
  // With nothing selected the row of the current cell goes instead; currentRow() is -1 when there
  // is none.
  if (Rows.empty() && FTable->currentRow() >= 0) Rows.insert(FTable->currentRow());
  // Rows go from the bottom up, because each removal shifts the rows below it. For rows 1 and 3,
  // removing 1 first would move row 3 to 2, and removeRow(3) would then take the row that had been
  // 4.
  for (auto Row = Rows.rbegin(); Row != Rows.rend(); ++Row) FTable->removeRow(*Row);
}

// Builds the set from the boxes and stops at the first error, so the result is complete only when
// Error comes back empty. Error is cleared first, and whatever it held before the call is lost.
THighlightSet THighlightDialog::EditedSet(QString& Error) const {
  THighlightSet Set;
  Set.Name = FName->text().trimmed();
  Error.clear();
  if (Set.Name.isEmpty()) Error = QStringLiteral("The set needs a name.");
  for (int Row = 0; Row < FTable->rowCount() && Error.isEmpty(); ++Row) {
    THighlightRule Rule;
    Rule.Query = CellText(FTable, Row, colQuery).toStdString();
    if (Rule.Query.empty()) continue;  // a row left empty is no rule
    // A bad foreground already fails the row, and the background is then not read.
    const bool Colours = ReadColour(CellText(FTable, Row, colForeground), Rule.Foreground) &&
                         ReadColour(CellText(FTable, Row, colBackground), Rule.Background);
    // The rule itself is checked only once both colours parse, so a colour error is the one
    // reported when both are wrong.
    const QString Why =
        Colours ? HighlightRuleError(Rule) : QStringLiteral("a colour is not of the form #rrggbb");
    // Rows are numbered from 1 as the table shows them, and empty rows count too: with row 0 empty
    // and row 1 wrong, the message names rule 2.
    if (!Why.isEmpty())
      Error = QStringLiteral("Rule %1: %2.").arg(Row + 1).arg(Why);
    else
      Set.Rules.push_back(std::move(Rule));
  }
  return Set;
}

void THighlightDialog::accept() {
  QString Error;
  // Only the error matters here, so the set is dropped. An empty error also clears the message of
  // an earlier attempt, and any other keeps the dialog open with the edits in place.
  EditedSet(Error);
  FError->setText(Error);
  if (Error.isEmpty()) QDialog::accept();
}

}  // namespace chromapane
