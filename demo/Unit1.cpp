// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include <QActionGroup>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>

#include "asyncload.h"
#include "asyncsearch.h"
#include "cp1251.h"
#include "follower.h"
#include "formreader.h"
#include "viewertext.h"

using namespace chromapane;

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

struct TContrastChoice {
  const char* Caption;
  double Ratio;
};
// 1 leaves colours as they are; 3, 4.5 and 7 are the usual thresholds for
// large text, body text and enhanced legibility.
constexpr TContrastChoice kContrastChoices[] = {
    {"&Off", 1}, {"&3:1", 3}, {"&4.5:1", 4.5}, {"&7:1", 7}};

struct TEncodingChoice {
  const char* Caption;
  const char* Name;  // on the command line and in the saved choices
  TTextEncoding Encoding;
};
constexpr TEncodingChoice kEncodingChoices[] = {{"&Automatic", "auto", teAutomatic},
                                                {"&UTF-8", "utf-8", teUtf8},
                                                {"&Windows-1251", "windows-1251", teCp1251}};

// Contrast ratios run from 1 (equal colours) to 21 (black on white).
constexpr double kLowestContrast = 1;
constexpr double kHighestContrast = 21;

// Keys of the saved View menu choices.
const QString kTerminalKey = QStringLiteral("view/terminal");
const QString kPaletteKey = QStringLiteral("view/palette");
const QString kContrastKey = QStringLiteral("view/minimumContrast");
const QString kControlsKey = QStringLiteral("view/showControlChars");
const QString kEncodingKey = QStringLiteral("view/encoding");
const QString kLineNumbersKey = QStringLiteral("view/lineNumbers");
const QString kWordWrapKey = QStringLiteral("view/wordWrap");

// A link target longer than this is cut short in its tool tip.
constexpr qsizetype kMaxLinkTipLength = 500;

// Text as the bytes of a document's lines: UTF-8 when Utf8, else code page
// 1251. False when that encoding cannot hold every character of Text, as code
// page 1251 cannot hold CJK: its stand-in '?' would find any question mark.
bool EncodeSearchText(const QString& Text, bool Utf8, std::string& Bytes) {
  if (Utf8) {
    const QByteArray Encoded = Text.toUtf8();
    Bytes.assign(Encoded.constData(), std::size_t(Encoded.size()));
    return QString::fromUtf8(Encoded) == Text;
  }
  Bytes = EncodeCp1251(Text);
  return DecodeCp1251(Bytes) == Text;
}

// A caption that shows Text as it is: '&' would mark an access letter.
QString LiteralCaption(const QString& Text) {
  QString Caption = Text;
  return Caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

// The layout is a text resource of its own rather than code, so that every
// stored value sits in one place in the order it is assigned, and the
// handlers are bound by name as the layout names them.
QString TForm1::LayoutResource() {
  return QStringLiteral(":/demo/Unit1.layout");
}

TForm1::TForm1(QWidget* Owner, TViewerFlavour Flavour) : TForm(Owner), FFlavour(Flavour) {
  MakeLayoutReader().Read(this, LayoutResource());
  am1->installEventFilter(this);
  if (Everyday()) {
    // A change of reading keeps the window answering while a large file is read again.
    am1->SetBackgroundReread(true);
    CreateViewMenu();
    CreateViewerCommands();
    CreateEverydayCommands();
    CreateMarkCommands();
    FindBar1 = new TFindBar(am1, this);
    addToolBar(Qt::BottomToolBarArea, FindBar1);
    FindBar1->hide();
    auto* FindShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(FindShortcut, &QShortcut::activated, FindBar1, &TFindBar::Open);
  }
  OnConfirmOpenFile = [this](const QString& Target) {
    return QMessageBox::question(this, QStringLiteral("Open file"),
                                 QStringLiteral("Open this file with the desktop's program for "
                                                "it?\n\n%1")
                                     .arg(Target)) == QMessageBox::Yes;
  };
  OnDropFiles = [this](const QStringList& Files) { OpenDocumentInBackground(Files.first()); };
  OnDropFileNames = [this](const QList<QByteArray>& Files) { OpenFileName(Files.first(), true); };
  am1->viewport()->installEventFilter(this);
  FAsyncLoad = new chromapane::TAsyncLoad(am1, this);
  FAsyncSearch = new chromapane::TAsyncSearch(am1, this, [this](bool Found, int FoundLine) {
    if (Found) {
      if (FBackgroundWrapped) NoteSearchWrapped(FBackgroundDown);
      SearchFound(FoundLine);
    } else if (Everyday() && !FBackgroundWrapped) {
      WrapBackgroundSearch();
    } else {
      SearchMissed(FSearchTyped);
    }
  });
  DoCreate();
  UpdateViewMenu();
  UpdateCaption();
}

QString TForm1::ProgramName() const {
  return Everyday() ? QStringLiteral("chromapane") : QStringLiteral("chromapane-demo");
}

QString TForm1::SettingsApplication() const {
  return QLatin1String(Everyday() ? kEverydaySettingsApplication : kSettingsApplication);
}

QSettings TForm1::Settings() const {
  return QSettings(QLatin1String(kSettingsOrganisation), SettingsApplication());
}

void TForm1::SaveViewSetting(const QString& Key, const QVariant& Value) {
  Settings().setValue(Key, Value);
}

void TForm1::OpenDocument(const QString& Path) {
  OpenFileName(QFile::encodeName(Path));
}

void TForm1::OpenDocumentInBackground(const QString& Path) {
  OpenFileName(QFile::encodeName(Path), true);
}

void TForm1::DocumentShown() {
  if (FindBar1 && FindBar1->isVisible()) FindBar1->Refresh();
}

void TForm1::ExportHtml1Click(TObject*) {
  const QString Path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export as HTML"), QString(), QStringLiteral("Web pages (*.html)"));
  if (Path.isEmpty()) return;
  QString Error;
  if (!ExportHtmlTo(WithHtmlExtension(Path), Error)) ShowMessage(EncodeCp1251(Error));
}

bool TForm1::ExportHtmlTo(const QString& Path, QString& Error) {
  const std::string Page = am1->ExportHtml(windowTitle().toStdString());
  QSaveFile File(Path);
  if (!File.open(QIODevice::WriteOnly) ||
      File.write(Page.data(), qint64(Page.size())) != qint64(Page.size()) || !File.commit()) {
    Error = QStringLiteral("Can`t write %1: %2").arg(Path, File.errorString());
    return false;
  }
  return true;
}

void TForm1::FormCreate(TObject*) {
  am1->SetAlign(alClient);
  am1->Font()->SetName("fixedsys");
  am1->Font()->SetSize(kViewFontSize);
  am1->SetScrollBars(ssBoth);
  // Reverse video swaps this attribute into the text colour; it starts as the
  // window's colour rather than black.
  am1->FDrawBkColor = Color();
  SetActiveControl(am1);
}

void TForm1::Open1Click(TObject*) {
  PrepareOpenDialog();
  if (!OpenDialog1->Execute()) return;
  RememberOpenFolder();
  OpenFileName(OpenDialog1->FileNameBytes(), true);
}

void TForm1::Exit1Click(TObject*) {
  Close();
}

// The demonstration's About does nothing; the everyday viewer's tells what it is.
void TForm1::About1Click(TObject*) {
  if (Everyday()) ShowAbout();
}

void TForm1::ShowPages1Click(TObject*) {
  if (Everyday())
    SetShowPagesKeepingLine(!ShowPages1->Checked());
  else
    am1->SetShowPages(!ShowPages1->Checked());
  ShowPages1->SetChecked(!ShowPages1->Checked());
  DocumentShown();
}

void TForm1::Search1Click(TObject*) {
  FSearchLine = am1->GetTopLine();
  FindDialog1->Execute();
}

void TForm1::FindDialog1Find(TObject*) {
  ClearFindBarHighlight();
  // The text box holds what was typed: FindText is code page 1251 only.
  SearchFor(FindDialog1->TextBox()->text(), (FindDialog1->Options() & frDown) != 0);
}

void TForm1::SearchFor(const QString& Typed, bool Down) {
  std::string Needle;
  // The start line is passed by value, so the search starts from the old hit
  // while FSearchLine receives the new one. A text the document's encoding
  // cannot hold cannot be in it. A large document is searched in the
  // background, which ends in SearchFound or SearchMissed.
  if (!EncodeSearchText(Typed, am1->Utf8Document(), Needle)) {
    SearchMissed(Typed);
  } else if (am1->Lines()->Count() >= BackgroundSearchLines) {
    FSearchTyped = Typed;
    FBackgroundNeedle = Needle;
    FBackgroundDown = Down;
    FBackgroundWrapped = false;
    FAsyncSearch->Start(Needle, Down, FSearchLine);
  } else if (!am1->SearchText(Needle, Down, FSearchLine, FSearchLine) &&
             !(Everyday() && SearchWrapped(Needle, Down))) {
    SearchMissed(Typed);
  } else {
    SearchFound(FSearchLine);
  }
}

void TForm1::SearchFound(int Line) {
  FSearchLine = Line;
  KeepFindDialogOffRow(FSearchLine - am1->GetTopLine());
}

void TForm1::SearchMissed(const QString& Typed) {
  ShowMessage("Can`t find word \"" + EncodeCp1251(Typed) + "\"");
}

void TForm1::mnPrntClick(TObject*) {
  PrintWithProgress(nullptr, 0, 1, true);
}

// ---------------------------------------------------------------------------
// The View menu

TMenuItem* TForm1::AddMenuItem(TMenuItem* Parent, const QString& Name, const QString& Caption,
                               TNotifyEvent OnClick) {
  auto* Item = new TMenuItem(this);
  Item->setObjectName(Name);
  Item->SetCaption(Caption);
  Item->OnClick = std::move(OnClick);
  if (Parent) Parent->Add(Item);
  return Item;
}

// Made in code rather than stored in the layout: the palette items come from
// the presets the control offers.
void TForm1::CreateViewMenu() {
  View1 = AddMenuItem(nullptr, QStringLiteral("View1"), QStringLiteral("&View"), nullptr);
  TerminalColours1 =
      AddMenuItem(View1, QStringLiteral("TerminalColours1"), QStringLiteral("&Terminal colours"),
                  [this](TObject* Sender) { TerminalColours1Click(Sender); });
  Palette1 = AddMenuItem(View1, QStringLiteral("Palette1"), QStringLiteral("&Palette"), nullptr);
  for (const TPalette& Preset : PalettePresets()) {
    const QString Name = QString::fromStdString(Preset.Name);
    AddMenuItem(Palette1, QString(), LiteralCaption(Name),
                [this, Name](TObject*) { ChoosePalette(Name); });
  }
  MinimumContrast1 = AddMenuItem(View1, QStringLiteral("MinimumContrast1"),
                                 QStringLiteral("&Minimum contrast"), nullptr);
  for (const TContrastChoice& Choice : kContrastChoices)
    AddMenuItem(MinimumContrast1, QString(), QLatin1String(Choice.Caption),
                [this, Ratio = Choice.Ratio](TObject*) { ChooseMinimumContrast(Ratio); });
  ShowControlChars1 = AddMenuItem(View1, QStringLiteral("ShowControlChars1"),
                                  QStringLiteral("Show &control characters"),
                                  [this](TObject* Sender) { ShowControlChars1Click(Sender); });
  Encoding1 = AddMenuItem(View1, QStringLiteral("Encoding1"), QStringLiteral("&Encoding"), nullptr);
  for (const TEncodingChoice& Choice : kEncodingChoices)
    AddMenuItem(Encoding1, QString(), QLatin1String(Choice.Caption),
                [this, Encoding = Choice.Encoding](TObject*) { ChooseEncoding(Encoding); });
  LineNumbers1 = AddMenuItem(View1, QStringLiteral("LineNumbers1"), QStringLiteral("Line numbers"),
                             [this](TObject* Sender) { LineNumbers1Click(Sender); });
  WordWrap1 = AddMenuItem(View1, QStringLiteral("WordWrap1"), QStringLiteral("&Word wrap"),
                          [this](TObject* Sender) { WordWrap1Click(Sender); });
  WordWrap1->Action()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Z));
  addAction(WordWrap1->Action());
  // Palette, contrast and encoding are each one choice of several: their
  // marks show as radio marks, and one mark at a time.
  for (TMenuItem* Choices : {Palette1, MinimumContrast1, Encoding1}) {
    auto* Group = new QActionGroup(this);
    for (int Index = 0; Index < Choices->Count(); ++Index)
      Group->addAction(Choices->Items(Index)->Action());
  }
  MainMenu1->Add(View1);
}

void TForm1::UpdateViewMenu() {
  if (!View1) return;  // the demonstration has no View menu
  TerminalColours1->SetChecked(am1->EscapeMode() == emTerminal);
  for (int Index = 0; Index < Palette1->Count(); ++Index)
    Palette1->Items(Index)->SetChecked(PalettePresets()[std::size_t(Index)].Name ==
                                       am1->Palette().Name);
  for (int Index = 0; Index < MinimumContrast1->Count(); ++Index)
    MinimumContrast1->Items(Index)->SetChecked(kContrastChoices[Index].Ratio ==
                                               am1->MinimumContrast());
  ShowControlChars1->SetChecked(am1->ShowControlChars());
  for (int Index = 0; Index < Encoding1->Count(); ++Index)
    Encoding1->Items(Index)->SetChecked(kEncodingChoices[Index].Encoding == am1->Encoding());
  LineNumbers1->SetChecked(am1->ShowLineNumbers());
  WordWrap1->SetChecked(am1->WordWrap());
}

void TForm1::WordWrap1Click(TObject*) {
  const bool Wrap = !am1->WordWrap();
  am1->SetWordWrap(Wrap);
  SaveViewSetting(kWordWrapKey, Wrap);
  UpdateViewMenu();
}

void TForm1::LineNumbers1Click(TObject*) {
  const bool Show = !am1->ShowLineNumbers();
  am1->SetShowLineNumbers(Show);
  SaveViewSetting(kLineNumbersKey, Show);
  UpdateViewMenu();
}

void TForm1::TerminalColours1Click(TObject*) {
  const bool Terminal = am1->EscapeMode() != emTerminal;
  SetEscapeModeReadingAgain(Terminal ? emTerminal : emClassic);
  StreamReadAgain();
  SaveViewSetting(kTerminalKey, Terminal);
  UpdateViewMenu();
  DocumentShown();
}

void TForm1::ShowControlChars1Click(TObject*) {
  const bool Show = !am1->ShowControlChars();
  am1->SetShowControlChars(Show);
  SaveViewSetting(kControlsKey, Show);
  UpdateViewMenu();
}

void TForm1::ChoosePalette(const QString& Name) {
  am1->SetPaletteName(Name);
  SaveViewSetting(kPaletteKey, Name);
  UpdateViewMenu();
}

void TForm1::ChooseMinimumContrast(double Ratio) {
  am1->SetMinimumContrast(Ratio);
  SaveViewSetting(kContrastKey, Ratio);
  UpdateViewMenu();
}

void TForm1::ChooseEncoding(TTextEncoding Encoding) {
  SetEncodingReadingAgain(Encoding);
  StreamReadAgain();
  SaveViewSetting(kEncodingKey, EncodingName(Encoding));
  UpdateViewMenu();
  DocumentShown();
}

void TForm1::SetEncodingReadingAgain(TTextEncoding Encoding) {
  if (Encoding == am1->Encoding()) return;
  FAsyncLoad->Cancel();
  am1->SetEncoding(Encoding);
  FAsyncLoad->Watch();
}

void TForm1::SetEscapeModeReadingAgain(TEscapeMode Mode) {
  if (Mode == am1->EscapeMode()) return;
  FAsyncLoad->Cancel();
  am1->SetEscapeMode(Mode);
  FAsyncLoad->Watch();
}

void TForm1::RestoreViewSettings() {
  const QSettings Settings = this->Settings();
  if (Settings.contains(kTerminalKey))
    am1->SetEscapeMode(Settings.value(kTerminalKey).toBool() ? emTerminal : emClassic);
  // An unknown palette name is ignored by the view.
  if (Settings.contains(kPaletteKey)) am1->SetPaletteName(Settings.value(kPaletteKey).toString());
  bool IsNumber = false;
  const double Ratio = Settings.value(kContrastKey).toDouble(&IsNumber);
  // A hand-edited file may hold anything: only a ratio that can exist is used.
  if (IsNumber && Ratio >= kLowestContrast && Ratio <= kHighestContrast)
    am1->SetMinimumContrast(Ratio);
  if (Settings.contains(kControlsKey))
    am1->SetShowControlChars(Settings.value(kControlsKey).toBool());
  TTextEncoding Encoding = teCp1251;
  if (ParseEncodingName(Settings.value(kEncodingKey).toString(), Encoding))
    am1->SetEncoding(Encoding);
  if (Settings.contains(kLineNumbersKey))
    am1->SetShowLineNumbers(Settings.value(kLineNumbersKey).toBool());
  if (Settings.contains(kWordWrapKey)) am1->SetWordWrap(Settings.value(kWordWrapKey).toBool());
  RestoreBackgroundPicture();
  UpdateViewMenu();
}

void TForm1::UseTerminalColours() {
  am1->SetEscapeMode(emTerminal);
  UpdateViewMenu();
}

void TForm1::UseEncoding(TTextEncoding Encoding) {
  am1->SetEncoding(Encoding);
  UpdateViewMenu();
}

// ---------------------------------------------------------------------------
// Hyperlinks

bool TForm1::IsOpenableLink(const QUrl& Url) {
  if (!Url.isValid()) return false;
  const QString Scheme = Url.scheme();
  return Scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 ||
         Scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
         Scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if (am1 && Watched == am1 && Event->type() == QEvent::Resize) KeepEndOnResize();
  // F3 finds again, where the view would go to the top.
  if (Everyday() && Watched == am1 && Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
    if (HandleViewerKey(Key)) return true;
    if (Key->key() == Qt::Key_F3 && (Mods == Qt::NoModifier || Mods == Qt::ShiftModifier)) {
      FindAgain(Mods == Qt::NoModifier);
      return true;
    }
  }
  if (am1 && Watched == am1->viewport()) {
    if (Event->type() == QEvent::ToolTip) return ShowLinkTip(static_cast<QHelpEvent*>(Event));
    if (Event->type() == QEvent::MouseButtonPress)
      return OpenLinkOnCtrlClick(static_cast<QMouseEvent*>(Event));
  }
  return TForm::eventFilter(Watched, Event);
}

bool TForm1::ShowLinkTip(QHelpEvent* Event) {
  QString Target = QString::fromStdString(am1->LinkAt(Event->x(), Event->y()));
  if (Target.isEmpty()) {
    QToolTip::hideText();
    Event->ignore();
    return true;
  }
  if (Target.size() > kMaxLinkTipLength) Target = Target.left(kMaxLinkTipLength) + QChar(0x2026);
  // As plain text: a target must not be read as markup.
  QToolTip::showText(Event->globalPos(), Qt::convertFromPlainText(Target, Qt::WhiteSpaceNoWrap),
                     am1->viewport());
  return true;
}

bool TForm1::OpenLinkOnCtrlClick(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !(Event->modifiers() & Qt::ControlModifier))
    return false;
  const QPoint Where = Event->position().toPoint();
  const std::string Target = am1->LinkAt(Where.x(), Where.y());
  if (Target.empty()) return false;
  const QUrl Url(QString::fromStdString(Target), QUrl::StrictMode);
  // A file link may name a program or a launcher: the user sees it first.
  const bool Confirmed = !Url.isLocalFile() || !OnConfirmOpenFile ||
                         OnConfirmOpenFile(Url.toString(QUrl::PreferLocalFile));
  if (IsOpenableLink(Url) && Confirmed) QDesktopServices::openUrl(Url);
  // The click was on a link, opened or not: the view does not see it.
  return true;
}

// ---------------------------------------------------------------------------
// The command line

QString ViewerVersionText(const QString& Program) {
  return QStringLiteral("%1 %2\n").arg(Program, QLatin1String(CHROMAPANE_VERSION));
}

bool ParseViewerArguments(const QStringList& Arguments, TViewerArguments& Result,
                          const QString& Program) {
  Result = TViewerArguments();
  // The everyday viewer's --exec takes the rest of the line as the program
  // and its arguments, whatever options they look like.
  const bool Everyday = Program == QLatin1String(kEverydaySettingsApplication);
  const qsizetype Exec = Everyday ? Arguments.indexOf(QStringLiteral("--exec")) : -1;
  const QStringList Options = Exec >= 0 ? Arguments.mid(0, Exec) : Arguments;
  if (Exec >= 0)
    for (const QString& Word : Arguments.mid(Exec + 1)) Result.Command << QFile::encodeName(Word);
  QCommandLineParser Parser;
  Parser.setApplicationDescription(
      QStringLiteral("Shows a text file coloured by its escape codes."));
  const QCommandLineOption Help(QStringList{"h", "help"}, "Show this help and exit.");
  const QCommandLineOption Version("version", "Show the version and exit.");
  const QCommandLineOption Terminal("terminal", "Show this run in terminal colours.");
  const QCommandLineOption Encoding("encoding", "How documents' bytes are read.",
                                    "auto|utf-8|windows-1251");
  const QCommandLineOption Follow("follow", "Follow the file as it grows, as tail -f does.");
  Parser.addOptions({Help, Version, Terminal, Encoding, Follow});
  if (Everyday)
    Parser.addPositionalArgument(
        "FILE",
        "Document to open; - (or no FILE with a pipe or a file as standard input) reads "
        "standard input as it arrives; --exec runs PROGRAM with ARGS, as given, under a "
        "terminal and shows its output.",
        "[FILE | - | --exec PROGRAM [ARGS...]]");
  else
    Parser.addPositionalArgument("FILE", "Document to open.", "[FILE]");
  // The parser takes the program's name first.
  if (!Parser.parse(QStringList{Program} + Options)) {
    Result.Error = Parser.errorText();
    return false;
  }
  if (Parser.isSet(Help) || Parser.isSet(Version)) {
    Result.Output = Parser.isSet(Help) ? Parser.helpText() : ViewerVersionText(Program);
    return true;
  }
  Result.Terminal = Parser.isSet(Terminal);
  Result.Follow = Parser.isSet(Follow);
  if (Parser.isSet(Encoding)) {
    Result.HasEncoding = ParseEncodingName(Parser.value(Encoding), Result.Encoding);
    if (!Result.HasEncoding) {
      Result.Error = QStringLiteral("--encoding takes auto, utf-8 or windows-1251");
      return false;
    }
  }
  const QStringList Files = Parser.positionalArguments();
  if (Files.size() > 1) {
    Result.Error = QStringLiteral("only one FILE can be opened");
    return false;
  }
  if (Exec >= 0 && Result.Command.isEmpty()) {
    Result.Error = QStringLiteral("--exec needs a PROGRAM to run");
    return false;
  }
  if (Exec >= 0 && !Files.isEmpty()) {
    Result.Error = QStringLiteral("--exec runs a program instead of opening FILE");
    return false;
  }
  if (Everyday && Files == QStringList{QStringLiteral("-")}) {
    Result.StandardInput = true;
  } else if (!Files.isEmpty()) {
    Result.File = Files.first();
    Result.FileName = QFile::encodeName(Result.File);
  }
  return true;
}

bool ParseViewerArguments(const QList<QByteArray>& Arguments, TViewerArguments& Result,
                          const QString& Program) {
  // Latin-1 maps every byte to one character and back, so the file name's
  // bytes come through the parser unchanged whatever they are.
  QStringList Lossless;
  for (const QByteArray& Argument : Arguments) Lossless << QString::fromLatin1(Argument);
  if (!ParseViewerArguments(Lossless, Result, Program)) return false;
  if (!Result.File.isEmpty()) {
    Result.FileName = Result.File.toLatin1();
    Result.File = QFile::decodeName(Result.FileName);
  }
  // The program and its arguments keep their bytes too.
  if (!Result.Command.isEmpty())
    Result.Command = Arguments.mid(Arguments.indexOf(QByteArray("--exec")) + 1);
  return true;
}

bool ParseEncodingName(const QString& Name, TTextEncoding& Encoding) {
  for (const TEncodingChoice& Choice : kEncodingChoices)
    if (Name.compare(QLatin1String(Choice.Name), Qt::CaseInsensitive) == 0) {
      Encoding = Choice.Encoding;
      return true;
    }
  return false;
}

QString EncodingName(TTextEncoding Encoding) {
  for (const TEncodingChoice& Choice : kEncodingChoices)
    if (Choice.Encoding == Encoding) return QLatin1String(Choice.Name);
  return {};
}
