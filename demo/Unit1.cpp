#include "Unit1.h"

#include <QFile>

#include "formreader.h"

TForm1* Form1 = nullptr;

namespace {
// The layout reader, taught the view's class and the names of its settings.
TLayoutReader MakeLayoutReader() {
  TLayoutReader Reader;
  Reader.RegisterClass(QStringLiteral("TChromapane"), [](QObject*, QObject* Parent) -> QObject* {
    // The view goes into the window's client area, which owns it.
    auto* Form = qobject_cast<TForm*>(Parent);
    return new TChromapane(Form ? Form->ClientArea() : qobject_cast<QWidget*>(Parent));
  });
  const std::pair<const char*, int> Constants[] = {
      {"bsNoBitmap", bsNoBitmap}, {"bsStretched", bsStretched},
      {"bsTiled", bsTiled},       {"bsTiledAndScrolled", bsTiledAndScrolled},
      {"bsNone", bsNone},         {"bsSingle", bsSingle},
      {"ssNone", ssNone},         {"ssHorizontal", ssHorizontal},
      {"ssVertical", ssVertical}, {"ssBoth", ssBoth},
  };
  for (const auto& [Name, Value] : Constants) Reader.RegisterConstant(QLatin1String(Name), Value);
  return Reader;
}
}  // namespace

// The layout is a text resource of its own rather than code, so that every
// stored value sits in one place in the order it is assigned, and the
// handlers are bound by name as the layout names them.
QString TForm1::LayoutResource() {
  return QStringLiteral(":/demo/Unit1.layout");
}

TForm1::TForm1(QWidget* Owner) : TForm(Owner) {
  MakeLayoutReader().Read(this, LayoutResource());
  OnDropFiles = [this](const QStringList& Files) { OpenDocument(Files.first()); };
  DoCreate();
}

void TForm1::OpenDocument(const QString& Path) {
  am1->LoadFromFile(QFile::encodeName(Path).toStdString());
}

void TForm1::FormCreate(TObject*) {
  am1->SetAlign(alClient);
  am1->Font()->SetName("fixedsys");
  am1->Font()->SetSize(11);
  am1->SetScrollBars(ssBoth);
  // Reverse video swaps this attribute into the text colour; it starts as the
  // window's colour rather than black.
  am1->FDrawBkColor = Color();
  SetActiveControl(am1);
}

void TForm1::Open1Click(TObject*) {
  if (OpenDialog1->Execute()) OpenDocument(OpenDialog1->FileName());
}

void TForm1::Exit1Click(TObject*) {
  Close();
}

void TForm1::About1Click(TObject*) {}

void TForm1::ShowPages1Click(TObject*) {
  am1->SetShowPages(!ShowPages1->Checked());
  ShowPages1->SetChecked(!ShowPages1->Checked());
}

void TForm1::Search1Click(TObject*) {
  FSearchLine = am1->GetTopLine();
  FindDialog1->Execute();
}

void TForm1::FindDialog1Find(TObject*) {
  const bool Down = (FindDialog1->Options() & frDown) != 0;
  const std::string Text = FindDialog1->FindText();
  // The start line is passed by value, so the search starts from the old hit
  // while FSearchLine receives the new one.
  if (!am1->SearchText(Text, Down, FSearchLine, FSearchLine))
    ShowMessage("Can`t find word \"" + Text + "\"");
}

void TForm1::mnPrntClick(TObject*) {
  am1->PrintDocument("", 0, 1, false, true);
}
