// SPDX-License-Identifier: MIT
// The viewer's hidden lines (View > Hide Lines..., Hidden Lines On/Off) and
// the filtered view's context, stop on Escape, chain of filters and its
// breadcrumb; with the query texts they are made of.
#include "viewerfilters.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

#include "Unit1.h"
#include "query/contextrows.h"
#include "query/query.h"

namespace chromapane {

namespace {
// Brackets keep a part whole once it is joined to others: "not (a or b)" cannot be read as "(not
// a) or b".
QString Parenthesised(const QString& Query) {
  return QLatin1Char('(') + Query + QLatin1Char(')');
}

// The keys of a filtered view and its query field (when it has one): Escape
// stops the look-up while it goes on (otherwise the key is left to whoever has
// it), and Ctrl+Enter in the query field filters the results again.
class TFilterKeys : public QObject {
 public:
  // Edit may be null, as it is for the main view: an object being watched is never null, so the
  // Ctrl+Enter branch is not entered and FilterAgain may then be left empty. Parent owns the
  // filter.
  TFilterKeys(TChromapane* View, QObject* Edit, std::function<void()> FilterAgain, QObject* Parent)
      : QObject(Parent), FView(View), FEdit(Edit), FFilterAgain(std::move(FilterAgain)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Qt offers a key as ShortcutOverride before it looks for shortcuts; accepting that event
    // makes the key arrive as an ordinary KeyPress. Both have to be handled for the view to win
    // the key.
    const bool Key = Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride;
    if (!Key) return QObject::eventFilter(Watched, Event);
    const auto* Stroke = static_cast<QKeyEvent*>(Event);
    const bool Press = Event->type() == QEvent::KeyPress;
    if (Stroke->key() == Qt::Key_Escape && FView->Filtering()) {
      // Claimed before a window shortcut on Escape can take it, then acted on.
      Event->accept();
      // One stroke brings both events, so only the press acts.
      if (Press) FView->StopLineFilter();
      return true;
    }
    const bool Enter = Stroke->key() == Qt::Key_Return || Stroke->key() == Qt::Key_Enter;
    // Ctrl has to be held: plain Enter goes on to the field, whose returnPressed starts a new
    // chain instead of narrowing the present one.
    if (Watched == FEdit && Enter && Stroke->modifiers() == Qt::ControlModifier) {
      Event->accept();
      if (Press) FFilterAgain();
      return true;
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  TChromapane* FView;
  QObject* FEdit;
  std::function<void()> FFilterAgain;
};
}  // namespace

QString QueryError(const QString& Query) {
  // The parser counts from 0 and the message from 1, so an error at position 0 reads "at character
  // 1".
  const query::TQuery Parsed = query::TQuery::Parse(Query.toStdString());
  if (Parsed.Valid()) return {};
  return QString::fromStdString(Parsed.Error().Message) +
         QStringLiteral(" (at character %1)").arg(Parsed.Error().Position + 1);
}

// Each part is checked alone before they are joined, so the position in an error counts within the
// trimmed text of one field, and a part with unbalanced brackets cannot pass by pairing with those
// added here. "error" and "debug or trace" give "(error) and not (debug or trace)"; with nothing
// to show given, only "not (debug or trace)" is left.
TComposedQuery HiddenLinesQuery(const QString& Include, const QString& Exclude) {
  const QString Keep = Include.trimmed();
  const QString Hide = Exclude.trimmed();
  if (const QString Error = QueryError(Keep); !Error.isEmpty())
    return {{}, QStringLiteral("Lines to show: ") + Error};
  if (const QString Error = QueryError(Hide); !Error.isEmpty())
    return {{}, QStringLiteral("Lines to hide: ") + Error};
  // Covers both fields being empty too: the query is then empty, which callers take as nothing to
  // hide.
  if (Hide.isEmpty()) return {Keep, {}};
  const QString NotHidden = QStringLiteral("not ") + Parenthesised(Hide);
  return {Keep.isEmpty() ? NotHidden : Parenthesised(Keep) + QStringLiteral(" and ") + NotHidden,
          {}};
}

// No steps give an empty query, as the loop adds nothing. A single step is passed on unchecked, so
// its errors do not come from here. The steps "error" and "disk or net" give "(error) and (disk or
// net)".
TComposedQuery ChainedQuery(const QStringList& Steps) {
  if (Steps.size() == 1) return {Steps.first(), {}};
  QStringList Parts;
  for (int Step = 0; Step < Steps.size(); ++Step) {
    // Parsing step by step lets the message say which one is wrong; in the joined text the
    // position would mean little to the user.
    if (const QString Error = QueryError(Steps[Step]); !Error.isEmpty())
      return {{}, QStringLiteral("Step %1: ").arg(Step + 1) + Error};
    Parts << Parenthesised(Steps[Step]);
  }
  return {Parts.join(QStringLiteral(" and ")), {}};
}

QString FilterCrumbsHtml(const QStringList& Steps) {
  QStringList Crumbs;
  for (int Step = 0; Step < Steps.size(); ++Step) {
    // The crumbs are shown as rich text, so a "<" or "&" typed in a query must not be taken for
    // markup.
    const QString Text = Steps[Step].toHtmlEscaped();
    // The index is put in first and the text last, so that a "%1" inside a query is not taken for
    // a placeholder.
    Crumbs << (Step + 1 < Steps.size() ? QStringLiteral("<a href=\"%1\">%2</a>").arg(Step).arg(Text)
                                       : QStringLiteral("<b>%1</b>").arg(Text));
  }
  return Crumbs.join(QStringLiteral(" &rarr; "));
}

QString ShownLinesText(int Shown, int Lines, bool Stopped) {
  return QStringLiteral("%1 of %2 lines shown").arg(Shown).arg(Lines) +
         (Stopped ? QStringLiteral(", stopped") : QString());
}

}  // namespace chromapane

using namespace chromapane;

// ---------------------------------------------------------------------------
// Hidden lines of the main view

void TForm1::CreateLineHidingCommands() {
  HideLines1 = AddMenuItem(View1, QStringLiteral("HideLines1"), QStringLiteral("&Hide Lines..."),
                           [this](TObject*) { HideLines1Click(); });
  addAction(HideLines1->Action());
  HiddenLines1 =
      AddMenuItem(View1, QStringLiteral("HiddenLines1"), QStringLiteral("Hidden Lines O&n/Off"),
                  [this](TObject*) { SetLinesHidden(!FLinesHidden); });
  HiddenLines1->Action()->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
  // An action that belongs to the window too keeps its shortcut when the menu bar is hidden.
  addAction(HiddenLines1->Action());
  // Escape stops the look-up of the lines to show, as in the filtered view.
  am1->installEventFilter(new TFilterKeys(am1, nullptr, {}, this));
  // Progress and a stop only refresh the status bar: after a stop hiding stays on. The end of the
  // look-up scrolls back to the kept line, and a failure turns hiding off.
  connect(am1, &TChromapane::FilterProgress, this, &TForm1::UpdateStatusBar);
  connect(am1, &TChromapane::FilterCancelled, this, &TForm1::UpdateStatusBar);
  connect(am1, &TChromapane::FilterFinished, this, &TForm1::HiddenLinesFound);
  connect(am1, &TChromapane::FilterFailed, this, &TForm1::HidingFailed);
}

void TForm1::HideLines1Click() {
  QDialog Dialog(this);
  Dialog.setWindowTitle(QStringLiteral("Hide Lines"));
  auto* Form = new QFormLayout(&Dialog);
  // The fields start with the texts last accepted, also while hiding is switched off.
  auto* Include = new QLineEdit(FHideInclude, &Dialog);
  Include->setPlaceholderText(QStringLiteral("every line"));
  auto* Exclude = new QLineEdit(FHideExclude, &Dialog);
  Exclude->setPlaceholderText(QStringLiteral("none"));
  auto* Note =
      new QLabel(QStringLiteral("Queries: word \"quoted text\" /regex/ fg:red bold, and or not.\n"
                                "Hidden Lines On/Off (Ctrl+Shift+H) shows them again."),
                 &Dialog);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  Form->addRow(QStringLiteral("Show lines matching:"), Include);
  Form->addRow(QStringLiteral("Hide lines matching:"), Exclude);
  Form->addRow(Note);
  Form->addRow(Buttons);
  // A malformed query keeps the dialog open, saying what is wrong.
  connect(Buttons, &QDialogButtonBox::accepted, &Dialog, [&] {
    QString Error;
    // The filter is applied while the dialog is still open, as only this call tells whether the
    // texts can be read.
    if (SetHiddenLines(Include->text(), Exclude->text(), Error))
      Dialog.accept();
    else
      Note->setText(Error);
  });
  connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Dialog.exec();
}

// On a malformed part nothing changes: the old texts and the old filter stay, and Error says why.
bool TForm1::SetHiddenLines(const QString& Include, const QString& Exclude, QString& Error) {
  const TComposedQuery Query = HiddenLinesQuery(Include, Exclude);
  if (!Query.Error.isEmpty()) {
    Error = Query.Error;
    return false;
  }
  FHideInclude = Include.trimmed();
  FHideExclude = Exclude.trimmed();
  // Two empty fields switch hiding off. Passing true with an empty query would make SetLinesHidden
  // open the dialog again from within itself.
  SetLinesHidden(!Query.Query.isEmpty());
  return true;
}

void TForm1::SetLinesHidden(bool Hidden) {
  // Composed afresh from the stored texts, so the toggle brings back the last choice.
  // SetHiddenLines stores them only after they have been read without error.
  const QString Query = HiddenLinesQuery(FHideInclude, FHideExclude).Query;
  // Nothing to hide yet: the toggle asks what to hide.
  if (Hidden && Query.isEmpty()) return HideLines1Click();
  FLinesHidden = Hidden;
  HiddenLines1->SetChecked(Hidden);
  // Taken before the filter changes the rows, and as a document line, which means the same line
  // whether or not others are hidden.
  const int Top = am1->TopDocumentLine();
  am1->SetLineFilter(Hidden ? Query : QString());
  // The line at the top stays in view: at once when every line shows, once
  // found when lines are hidden.
  FHiddenKeepLine = Hidden ? Top : -1;
  if (!Hidden) am1->ScrollToDocumentLine(Top);
  UpdateStatusBar();
}

void TForm1::HiddenLinesFound() {
  // Cleared after use, so that a later FilterFinished does not pull the reader back to an old
  // place; -1 means no line is waiting.
  if (FHiddenKeepLine >= 0) am1->ScrollToDocumentLine(FHiddenKeepLine);
  FHiddenKeepLine = -1;
  UpdateStatusBar();
}

void TForm1::HidingFailed(const QString& Message) {
  // Hiding goes off first, so the menu's check mark and the view already agree when the message
  // shows. The stored texts stay for the next try.
  SetLinesHidden(false);
  ReportFailure(QStringLiteral("Cannot hide lines"), Message);
}

// ---------------------------------------------------------------------------
// The filtered view's context, stop and chain

QLayout* TForm1::CreateFilterControls(QWidget* Pane) {
  auto* Controls = new QVBoxLayout;
  auto* Row = new QHBoxLayout;
  // FFilterEdit and FFilterView must exist before this method is called; FFilterDock is first
  // needed when a signal arrives. The layout is returned without a parent, for the caller to
  // install.
  Row->addWidget(FFilterEdit, 1);
  Row->addWidget(new QLabel(QStringLiteral("Context:"), Pane));
  FFilterContext = new QSpinBox(Pane);
  FFilterContext->setRange(0, query::kMaxContextLines);
  FFilterContext->setToolTip(QStringLiteral("Lines listed before and after each match"));
  Row->addWidget(FFilterContext);
  auto* Again = new QPushButton(QStringLiteral("Filter &again"), Pane);
  Again->setToolTip(
      QStringLiteral("Narrows the lines listed by the query typed (Ctrl+Enter); Escape stops"));
  Row->addWidget(Again);
  Controls->addLayout(Row);
  FFilterCrumbs = new QLabel(Pane);
  FFilterCrumbs->setTextFormat(Qt::RichText);
  FFilterCrumbs->hide();
  Controls->addWidget(FFilterCrumbs);

  connect(FFilterEdit, &QLineEdit::returnPressed, this, &TForm1::StartFilterChain);
  connect(Again, &QPushButton::clicked, this, &TForm1::FilterAgain);
  connect(FFilterContext, &QSpinBox::valueChanged, this,
          [this](int Lines) { FFilterView->SetFilterContext(Lines); });
  // The link's target is the step's index as FilterCrumbsHtml wrote it.
  connect(FFilterCrumbs, &QLabel::linkActivated, this,
          [this](const QString& Link) { GoBackInFilterChain(Link.toInt()); });
  // One object watches both the field and the view, so Escape stops the look-up from either, while
  // Ctrl+Enter counts only in the field.
  auto* Keys = new TFilterKeys(
      FFilterView, FFilterEdit, [this] { FilterAgain(); }, Pane);
  FFilterEdit->installEventFilter(Keys);
  FFilterView->installEventFilter(Keys);
  connect(FFilterView, &TChromapane::FilterCancelled, this, [this](qint64 Rows) {
    FFilterDock->setWindowTitle(QStringLiteral("Filter \u2014 %1 lines, stopped").arg(Rows));
  });
  return Controls;
}

void TForm1::StartFilterChain() {
  const QString Typed = FFilterEdit->text().trimmed();
  // An empty field makes an empty chain, which clears the filter.
  FFilterChain = Typed.isEmpty() ? QStringList() : QStringList{Typed};
  ApplyFilterChain();
}

void TForm1::FilterAgain() {
  if (!FFilterEdit) return;
  const QString Typed = FFilterEdit->text().trimmed();
  if (Typed.isEmpty()) return;
  if (FFilterChain.isEmpty()) return StartFilterChain();
  // A malformed step is not added: the chain stays as it was.
  const QStringList Longer = FFilterChain + QStringList{Typed};
  // The whole longer chain is checked, so an unreadable first step, which StartFilterChain lets
  // through, is reported here as "Step 1".
  if (const QString Error = ChainedQuery(Longer).Error; !Error.isEmpty()) {
    FFilterDock->setWindowTitle(QStringLiteral("Filter \u2014 ") + Error);
    return;
  }
  FFilterChain = Longer;
  ApplyFilterChain();
}

void TForm1::GoBackInFilterChain(int Step) {
  // Going back drops the steps after the one chosen: in the chain a, b, c, step 1 leaves a, b and
  // puts b in the field. Setting the text does not emit returnPressed, so no new chain starts.
  if (Step < 0 || Step >= FFilterChain.size()) return;
  FFilterChain = FFilterChain.mid(0, Step + 1);
  FFilterEdit->setText(FFilterChain.last());
  ApplyFilterChain();
}

void TForm1::ApplyFilterChain() {
  FFilterCrumbs->setText(FilterCrumbsHtml(FFilterChain));
  // A single step has nowhere to go back to, so its crumb stays hidden.
  FFilterCrumbs->setVisible(FFilterChain.size() > 1);
  const TComposedQuery Query = ChainedQuery(FFilterChain);
  // Reached only with two or more steps, since ChainedQuery reports nothing for one; the view then
  // keeps its former filter.
  if (!Query.Error.isEmpty()) {
    FFilterDock->setWindowTitle(QStringLiteral("Filter \u2014 ") + Query.Error);
    return;
  }
  FFilterView->SetLineFilter(Query.Query);
}
