// SPDX-License-Identifier: MIT
// The everyday viewer's marks and highlighters: View menu items to mark a
// line and go from mark to mark, marks kept per file between runs, and named
// highlighter sets chosen, edited, imported and exported as JSON.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStatusBar>

#include "Unit1.h"
#include "highlightdialog.h"

using namespace chromapane;

namespace {
// The marks of every file, a map from canonical path to its marked lines.
const QString kMarksKey = QStringLiteral("marks/files");
// Held as the same JSON that Export writes.
const QString kHighlightSetsKey = QStringLiteral("highlight/sets");
// The name of the set in use, empty for none.
const QString kActiveSetKey = QStringLiteral("highlight/active");
const QString kOverviewKey = QStringLiteral("view/overview");
const QString kJsonFilter = QStringLiteral("Highlighters (*.json);;All files (*)");
// The set Edit Highlighters makes when none is in use.
const QString kNewSetName = QStringLiteral("Highlighters");

// A menu takes a single "&" as the mark of a shortcut letter, so a set named "R&D" is passed as
// "R&&D" to show as typed.
QString MenuText(const QString& Text) {
  QString Caption = Text;
  return Caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

void TForm1::CreateMarkCommands() {
  // Makes a View item with a shortcut and adds its action to the window as well, as the hiding
  // commands do.
  const auto ViewItem = [this](const QString& Name, const QString& Caption, QKeySequence Keys,
                               TNotifyEvent OnClick) {
    TMenuItem* Item = AddMenuItem(View1, Name, Caption, std::move(OnClick));
    Item->Action()->setShortcut(Keys);
    addAction(Item->Action());
    return Item;
  };
  AddMenuItem(View1, QString(), QStringLiteral("-"), nullptr);
  ToggleMark1 =
      ViewItem(QStringLiteral("ToggleMark1"), QStringLiteral("Toggle &Mark"),
               QKeySequence(Qt::CTRL | Qt::Key_M), [this](TObject*) { ToggleMarkAtCaret(); });
  NextMark1 = ViewItem(QStringLiteral("NextMark1"), QStringLiteral("Ne&xt Mark"),
                       QKeySequence(Qt::Key_F2), [this](TObject*) { am1->NextMark(); });
  PreviousMark1 =
      ViewItem(QStringLiteral("PreviousMark1"), QStringLiteral("Previous M&ark"),
               QKeySequence(Qt::SHIFT | Qt::Key_F2), [this](TObject*) { am1->PreviousMark(); });
  // Has no click of its own: RebuildHighlightersMenu fills it, and does nothing until this item
  // exists.
  Highlighters1 =
      AddMenuItem(View1, QStringLiteral("Highlighters1"), QStringLiteral("&Highlighters"), nullptr);
  Overview1 = AddMenuItem(View1, QStringLiteral("Overview1"), QStringLiteral("O&verview Strip"),
                          [this](TObject*) { SetOverviewShown(!am1->ShowOverview()); });
  addAction(Overview1->Action());
  // Marks are written at each change, not at exit, and read back when the document is reset.
  connect(am1, &TChromapane::MarksChanged, this, &TForm1::SaveMarks);
  // Bound to the document object the view holds at this moment; a view given another one would
  // need connecting again.
  connect(am1->Document().get(), &TDocument::Reset, this, &TForm1::RestoreMarks);

  const QSettings Saved = Settings();
  std::vector<THighlightSet> Sets;
  QString Error;
  // Sets that a hand edit spoiled are left out, and reported in the status bar.
  if (Saved.contains(kHighlightSetsKey) &&
      !HighlightSetsFromJson(Saved.value(kHighlightSetsKey).toByteArray(), Sets, Error))
    statusBar()->showMessage(QStringLiteral("Highlighters not read: ") + Error);
  // Goes the same way as a choice made by the user, so the view, the settings and the menu agree
  // from the start.
  SetHighlightSets(std::move(Sets), Saved.value(kActiveSetKey).toString());
  SetOverviewShown(Saved.value(kOverviewKey, false).toBool());
}

void TForm1::SetOverviewShown(bool Shown) {
  am1->SetShowOverview(Shown);
  Overview1->SetChecked(Shown);
  Settings().setValue(kOverviewKey, Shown);
}

void TForm1::ToggleMarkAtCaret() {
  // Despite the method's name, the caret counts only while there is a selection; otherwise the
  // line at the top of the view is marked.
  const int Line = am1->HasSelection() ? am1->CaretPos().Line : am1->TopDocumentLine();
  am1->ToggleMark(Line);
}

// An empty key means marks are neither saved nor restored: for a stream, a document without a
// name, or a file that does not exist, for which Qt gives no canonical path. Links are resolved,
// so a file reached by two paths has one set of marks.
QString TForm1::MarksKey() const {
  if (ShowsStream() || am1->FileName().empty()) return {};
  return QFileInfo(QFile::decodeName(am1->FileName().c_str())).canonicalFilePath();
}

void TForm1::SaveMarks() {
  const QString Key = MarksKey();
  if (Key.isEmpty()) return;
  QSettings Saved = Settings();
  // The map holds the marks of all files, so it is read whole, changed in one entry and written
  // back; writing only this file's lines would lose the others.
  QVariantMap Files = Saved.value(kMarksKey).toMap();
  QVariantList Lines;
  for (const int Line : am1->MarkedLines()) Lines << Line;
  // A file whose last mark is gone leaves the map, which would otherwise gather empty entries.
  if (Lines.isEmpty())
    Files.remove(Key);
  else
    Files.insert(Key, Lines);
  Saved.setValue(kMarksKey, Files);
}

void TForm1::RestoreMarks() {
  const QString Key = MarksKey();
  if (Key.isEmpty()) return;
  std::vector<int> Lines;
  for (const QVariant& Line : Settings().value(kMarksKey).toMap().value(Key).toList()) {
    bool IsNumber = false;
    const int Number = Line.toInt(&IsNumber);
    if (IsNumber) Lines.push_back(Number);
  }
  if (!Lines.empty()) am1->Document()->SetMarks(std::move(Lines));
}

// ---------------------------------------------------------------------------
// Highlighters

void TForm1::SetHighlightSets(std::vector<THighlightSet> Sets, const QString& Active) {
  FHighlightSets = std::move(Sets);
  Settings().setValue(kHighlightSetsKey, HighlightSetsToJson(FHighlightSets));
  // Comes last, because the name is looked up among the sets just stored.
  ChooseHighlightSet(Active);
}

void TForm1::ChooseHighlightSet(const QString& Name) {
  // A name that no set has, such as that of a set since removed, ends as no highlighting: an empty
  // set goes to the views and an empty name to the settings.
  const auto Found = std::find_if(FHighlightSets.begin(), FHighlightSets.end(),
                                  [&Name](const THighlightSet& Set) { return Set.Name == Name; });
  const THighlightSet Chosen = Found != FHighlightSets.end() ? *Found : THighlightSet{};
  // ImportHighlighters passes FActiveHighlightSet itself down to here as Name, so this line may
  // change Name too; read the member from here on.
  FActiveHighlightSet = Found != FHighlightSets.end() ? Name : QString();
  am1->SetHighlighters(Chosen);
  // The filtered view may not have been made yet.
  if (FFilterView) FFilterView->SetHighlighters(Chosen);
  Settings().setValue(kActiveSetKey, FActiveHighlightSet);
  // Rebuilt once the item that chose it has finished its click.
  QMetaObject::invokeMethod(this, &TForm1::RebuildHighlightersMenu, Qt::QueuedConnection);
}

void TForm1::RebuildHighlightersMenu() {
  if (!Highlighters1) return;
  Highlighters1->Clear();
  TMenuItem* None =
      AddMenuItem(Highlighters1, QStringLiteral("NoHighlighters1"), QStringLiteral("&None"),
                  [this](TObject*) { ChooseHighlightSet(QString()); });
  None->SetChecked(FActiveHighlightSet.isEmpty());
  for (const THighlightSet& Set : FHighlightSets) {
    // The click keeps its own copy of the name, since FHighlightSets may be replaced while the
    // menu still shows.
    TMenuItem* Item = AddMenuItem(Highlighters1, QString(), MenuText(Set.Name),
                                  [this, Name = Set.Name](TObject*) { ChooseHighlightSet(Name); });
    Item->SetChecked(Set.Name == FActiveHighlightSet);
  }
  AddMenuItem(Highlighters1, QString(), QStringLiteral("-"), nullptr);
  AddMenuItem(Highlighters1, QStringLiteral("EditHighlighters1"),
              QStringLiteral("&Edit Highlighters..."), [this](TObject*) { EditHighlighters(); });
  AddMenuItem(Highlighters1, QStringLiteral("ImportHighlighters1"),
              QStringLiteral("&Import JSON..."), [this](TObject*) { ImportHighlightersClick(); });
  AddMenuItem(Highlighters1, QStringLiteral("ExportHighlighters1"),
              QStringLiteral("E&xport JSON..."), [this](TObject*) { ExportHighlightersClick(); });
}

void TForm1::EditHighlighters() {
  const auto Active =
      std::find_if(FHighlightSets.begin(), FHighlightSets.end(),
                   [this](const THighlightSet& Set) { return Set.Name == FActiveHighlightSet; });
  // A copy is edited, so cancelling the dialog leaves the sets as they were.
  const THighlightSet Editing =
      Active != FHighlightSets.end() ? *Active : THighlightSet{kNewSetName, {}};
  THighlightDialog Dialog(Editing, this);
  if (Dialog.exec() != QDialog::Accepted) return;
  QString Error;
  THighlightSet Edited = Dialog.EditedSet(Error);
  std::vector<THighlightSet> Sets = FHighlightSets;
  // A renamed set takes the place of the one edited, and of any of its new name.
  std::erase_if(Sets, [&](const THighlightSet& Set) {
    // Renaming "Errors" to "Faults" drops both old sets before the edited one is added. With no
    // set in use only the new name counts, so a stored "Highlighters" is kept when the new set is
    // called something else.
    return Set.Name == Edited.Name || (Active != FHighlightSets.end() && Set.Name == Editing.Name);
  });
  // Copied before the move below empties Edited. The edited set goes to the end of the list and
  // becomes the one in use.
  const QString Name = Edited.Name;
  Sets.push_back(std::move(Edited));
  SetHighlightSets(std::move(Sets), Name);
}

// The present sets are touched only after the whole file has been read, so a failed import changes
// nothing.
bool TForm1::ImportHighlighters(const QString& Path, QString& Error) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("Can`t read %1: %2").arg(Path, File.errorString());
    return false;
  }
  std::vector<THighlightSet> Read;
  if (!HighlightSetsFromJson(File.readAll(), Read, Error)) {
    Error = QStringLiteral("%1: %2").arg(Path, Error);
    return false;
  }
  std::vector<THighlightSet> Sets = FHighlightSets;
  for (THighlightSet& Set : Read) {
    // An imported set replaces one of the same name and the others stay; if the file repeats a
    // name, its last set wins. The name is compared before the set is moved on the next line.
    std::erase_if(Sets, [&Set](const THighlightSet& Old) { return Old.Name == Set.Name; });
    Sets.push_back(std::move(Set));
  }
  // The choice stays the same, but if the import replaced that set, its new rules take effect at
  // once.
  SetHighlightSets(std::move(Sets), FActiveHighlightSet);
  return true;
}

bool TForm1::ExportHighlighters(const QString& Path, QString& Error) {
  // All sets are written, not just the one in use.
  const QByteArray Json = HighlightSetsToJson(FHighlightSets);
  QSaveFile File(Path);
  // QSaveFile writes beside the target and replaces it only on commit. The checks stop at the
  // first failure, so after a short write commit is not reached and an existing file keeps its
  // content.
  if (!File.open(QIODevice::WriteOnly) || File.write(Json) != Json.size() || !File.commit()) {
    Error = QStringLiteral("Can`t write %1: %2").arg(Path, File.errorString());
    return false;
  }
  return true;
}

void TForm1::ImportHighlightersClick() {
  const QString Path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Highlighters"),
                                                    QString(), kJsonFilter);
  QString Error;
  // An empty path means the file dialog was cancelled, which is no failure to report.
  if (!Path.isEmpty() && !ImportHighlighters(Path, Error))
    ReportFailure(QStringLiteral("Highlighters not imported"), Error);
}

void TForm1::ExportHighlightersClick() {
  const QString Path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Highlighters"),
                                                    QString(), kJsonFilter);
  QString Error;
  if (!Path.isEmpty() && !ExportHighlighters(Path, Error))
    ReportFailure(QStringLiteral("Highlighters not exported"), Error);
}
