// SPDX-License-Identifier: MIT
// Renders a document as the viewer's view shows it right after opening it, to
// a PNG file or as a dump of its cells, without a screen:
//
//   chromapane-render FILE (-o OUT.png | --cells | --html) [--size WxH] [--top N]
//                     [--left N] [--pages] [--mode classic|terminal] [--palette NAME]
//                     [--min-contrast R] [--show-controls] [--encoding auto|utf-8|windows-1251]
//   chromapane-render FILE --filter QUERY [--context N] (--cells | --count) [view options]
//
// The window is the viewer's own (same stored layout, same start-up, none of
// the viewer's saved View menu choices), its view sized to a client area of
// W x H pixels (504 x 316 unless given), scrolled to line N and column N, with
// page markers with --pages. --mode picks how lines are read (classic unless
// given), --palette a preset palette by name, --min-contrast the view's
// minimum contrast ratio (1 to 21), --show-controls the ^X display of control
// characters, --encoding how the document's bytes are read (windows-1251
// unless given). With --cells nothing is drawn and --size, --top and --left do
// nothing: every document line, first to last, is written to standard output
// as one line of JSON (see celldump.h); with --html the document is written to
// standard output as the viewer's File > Export as HTML... writes it, its colours resolved with the
// xterm palette in terminal mode and with the view's palette in classic mode. A message box that
// the view raises is written to standard error as "Error: TEXT" and the exit status is 1; success
// exits 0, bad arguments 1 with "chromapane-render: error: TEXT". --help and --version print the
// usage and the version.
//
// FILE - reads standard input to its end first, through a temporary spool
// file (removed at exit) that is then read as any file; the HTML page is then
// titled "stdin".
//
// --filter QUERY reads every document line (page markers are not document
// lines) and keeps those the query matches, its colours resolved as the view
// draws them. With --cells only the kept lines are dumped, each JSON object
// starting with "line": N (1-based document line); --context N (0 to 9) adds
// up to N lines before and after each match, and {"separator": true} stands
// between groups that do not touch. --count prints the number of matching
// lines. As grep, the exit status is 1 when no line matched. A malformed query
// is reported with a caret under its fault and exits 2; a regular expression
// that gave up on lines (too much backtracking) is reported as a warning, and
// those lines count as not matching.
#include <unistd.h>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "Unit1.h"
#include "celldump.h"
#include "cp1251.h"
#include "query/contextfilter.h"
#include "query/query.h"
#include "spool.h"
#include "wrap/wraprows.h"

using namespace chromapane;

namespace {

struct TRenderOptions {
  QString Input;
  QString Output;
  QString Printed;  // what --help or --version prints
  QSize Size{504, 316};
  int Top = 0;
  int Left = 0;
  bool Pages = false;
  bool Cells = false;
  bool Html = false;
  TEscapeMode Mode = emClassic;
  QString PaletteName;  // empty: the view's own
  double MinimumContrast = 1;
  bool ShowControls = false;
  TTextEncoding Encoding = teCp1251;
  bool Filtered = false;  // --filter given: Query holds its text
  QString Query;
  int Context = 0;
  bool Count = false;
  bool Wrap = false;
};

// --context reaches at most this many lines before and after a match.
constexpr int kMostContext = 9;
// A filtered run's exit status when no line matched, as grep's.
constexpr int kNoMatchStatus = 1;
// The exit status for a malformed query.
constexpr int kBadQueryStatus = 2;

// Contrast ratios run from 1 (equal colours) to 21 (black on white).
constexpr double kLowestContrast = 1;
constexpr double kHighestContrast = 21;

// Fills the view options (--mode, --palette, --min-contrast, --show-controls)
// from Parser; false with Error set when one is wrong.
bool ParseViewOptions(const QCommandLineParser& Parser, const QCommandLineOption& Mode,
                      const QCommandLineOption& Palette, const QCommandLineOption& Contrast,
                      TRenderOptions& Options, QString& Error) {
  if (Parser.isSet(Mode)) {
    const QString Value = Parser.value(Mode);
    if (Value != QLatin1String("classic") && Value != QLatin1String("terminal")) {
      Error = QStringLiteral("--mode takes classic or terminal");
      return false;
    }
    Options.Mode = Value == QLatin1String("terminal") ? emTerminal : emClassic;
  }
  if (Parser.isSet(Palette)) {
    Options.PaletteName = Parser.value(Palette);
    if (!FindPalette(Options.PaletteName.toStdString())) {
      QStringList Names;
      for (const TPalette& Preset : PalettePresets()) Names << QString::fromStdString(Preset.Name);
      Error = QStringLiteral("--palette takes one of: %1").arg(Names.join(QLatin1String(", ")));
      return false;
    }
  }
  if (Parser.isSet(Contrast)) {
    bool Ok = false;
    Options.MinimumContrast = Parser.value(Contrast).toDouble(&Ok);
    if (!Ok || !(Options.MinimumContrast >= kLowestContrast) ||
        !(Options.MinimumContrast <= kHighestContrast)) {
      Error = QStringLiteral("--min-contrast takes a ratio from 1 to 21");
      return false;
    }
  }
  return true;
}

// Fills the filter options (--filter, --context, --count) from Parser; false
// with Error set when they are wrong or do not go together.
bool ParseFilterOptions(const QCommandLineParser& Parser, const QCommandLineOption& Filter,
                        const QCommandLineOption& Context, const QCommandLineOption& Count,
                        TRenderOptions& Options, QString& Error) {
  Options.Filtered = Parser.isSet(Filter);
  Options.Query = Parser.value(Filter);
  Options.Count = Parser.isSet(Count);
  if (Parser.isSet(Context)) {
    bool Ok = false;
    Options.Context = Parser.value(Context).toInt(&Ok);
    if (!Ok || Options.Context < 0 || Options.Context > kMostContext) {
      Error = QStringLiteral("--context takes a number from 0 to 9");
      return false;
    }
  }
  if (!Options.Filtered && (Options.Count || Parser.isSet(Context))) {
    Error = QStringLiteral("--%1 needs --filter")
                .arg(QLatin1String(Options.Count ? "count" : "context"));
    return false;
  }
  return true;
}

// Fills Options from the command line; false with Error set when it is wrong.
bool ParseArguments(const QStringList& Arguments, TRenderOptions& Options, QString& Error) {
  QCommandLineParser Parser;
  const QCommandLineOption Help(QStringList{"h", "help"}, "Show this help and exit.");
  const QCommandLineOption Version("version", "Show the version and exit.");
  Parser.addOptions({Help, Version});
  const QCommandLineOption Output(QStringList{"o", "output"}, "PNG file to write.", "OUT.png");
  const QCommandLineOption Size("size", "View client size.", "WxH");
  const QCommandLineOption Top("top", "First visible line.", "N");
  const QCommandLineOption Left("left", "First visible column.", "N");
  const QCommandLineOption Pages("pages", "Show page markers.");
  const QCommandLineOption Cells("cells", "Write the lines' cells as JSON to standard output.");
  const QCommandLineOption Html("html", "Write the document as an HTML page to standard output.");
  const QCommandLineOption Mode("mode", "How lines are read.", "classic|terminal");
  const QCommandLineOption Palette("palette", "Preset palette.", "NAME");
  const QCommandLineOption Contrast("min-contrast", "Minimum contrast ratio.", "R");
  const QCommandLineOption ShowControls("show-controls", "Show control characters as ^X.");
  const QCommandLineOption Encoding("encoding", "How the document's bytes are read.",
                                    "auto|utf-8|windows-1251");
  const QCommandLineOption Filter("filter", "Keep only the lines that QUERY matches.", "QUERY");
  const QCommandLineOption Context("context", "Lines shown around each match (0-9).", "N");
  const QCommandLineOption Count("count", "Print the number of matching lines.");
  const QCommandLineOption Wrap("wrap",
                                "Wrap long lines at the --size width; with --cells, one JSON "
                                "line a row.");
  Parser.addOptions({Output, Size, Top, Left, Pages, Cells, Html, Mode, Palette, Contrast,
                     ShowControls, Encoding, Filter, Context, Count, Wrap});
  Parser.addPositionalArgument("FILE", "Document to render; - reads standard input.");
  if (!Parser.parse(Arguments)) {
    Error = Parser.errorText();
    return false;
  }
  if (Parser.isSet(Help) || Parser.isSet(Version)) {
    Options.Printed = Parser.isSet(Help)
                          ? Parser.helpText()
                          : QStringLiteral("chromapane-render %1\n").arg(CHROMAPANE_VERSION);
    return true;
  }
  if (Parser.isSet(Filter) && !Parser.isSet(Cells) && !Parser.isSet(Count)) {
    Error = QStringLiteral("--filter needs --cells or --count");
    return false;
  }
  const int Outputs = int(Parser.isSet(Output)) + int(Parser.isSet(Cells)) +
                      int(Parser.isSet(Html)) + int(Parser.isSet(Count));
  if (Parser.positionalArguments().size() != 1 || Outputs != 1) {
    Error = QStringLiteral("one FILE and one of -o OUT.png, --cells, --html or --count are needed");
    return false;
  }
  Options.Input = Parser.positionalArguments().first();
  Options.Output = Parser.value(Output);
  Options.Pages = Parser.isSet(Pages);
  Options.Cells = Parser.isSet(Cells);
  Options.Html = Parser.isSet(Html);
  Options.ShowControls = Parser.isSet(ShowControls);
  Options.Wrap = Parser.isSet(Wrap);
  if (Options.Wrap && (Options.Html || Options.Filtered)) {
    Error = QStringLiteral("--wrap goes with -o OUT.png or --cells");
    return false;
  }
  if (!ParseViewOptions(Parser, Mode, Palette, Contrast, Options, Error)) return false;
  if (!ParseFilterOptions(Parser, Filter, Context, Count, Options, Error)) return false;
  if (Parser.isSet(Encoding) && !ParseEncodingName(Parser.value(Encoding), Options.Encoding)) {
    Error = QStringLiteral("--encoding takes auto, utf-8 or windows-1251");
    return false;
  }
  if (Parser.isSet(Size)) {
    static const QRegularExpression Pattern(QStringLiteral(R"(^(\d{1,5})x(\d{1,5})$)"));
    const QRegularExpressionMatch Match = Pattern.match(Parser.value(Size));
    if (!Match.hasMatch() || Match.captured(1).toInt() < 1 || Match.captured(2).toInt() < 1) {
      Error = QStringLiteral("--size takes WxH, as 504x316");
      return false;
    }
    Options.Size = QSize(Match.captured(1).toInt(), Match.captured(2).toInt());
  }
  for (auto [Option, Target] : {std::pair{&Top, &Options.Top}, std::pair{&Left, &Options.Left}}) {
    if (!Parser.isSet(*Option)) continue;
    bool Ok = false;
    *Target = Parser.value(*Option).toInt(&Ok);
    if (!Ok || *Target < 0) {
      Error = QStringLiteral("--%1 takes a number of 0 or more").arg(Option->names().first());
      return false;
    }
  }
  return true;
}

// Resizes the window so that the view's client area is exactly Size.
bool FitViewTo(TForm1& Form, QSize Size) {
  const QSize Extra = Form.size() - QSize(Form.am1->ClientWidth(), Form.am1->ClientHeight());
  Form.resize(Size + Extra);
  QApplication::processEvents();
  return Form.am1->ClientWidth() == Size.width() && Form.am1->ClientHeight() == Size.height();
}

// Scrolls one axis of the view as a user dragging the scroll box there would:
// one move of the thumb, whose full position reaches the view however far it
// is (past the 16 bits of the scroll message too), so the view paints once.
void ScrollAxisTo(TChromapane* View, int Bar, int Target) {
  QScrollBar* ScrollBar = Bar == SB_HORZ ? View->horizontalScrollBar() : View->verticalScrollBar();
  ScrollBar->setSliderPosition(std::min(Target, ScrollBar->maximum()));
}

void PrintError(const QString& Text) {
  QTextStream(stderr) << "Error: " << Text << "\n";
}

// Sets the view as the options ask, before a document is loaded.
void ApplyViewOptions(TChromapane* View, const TRenderOptions& Options) {
  View->SetEscapeMode(Options.Mode);
  if (!Options.PaletteName.isEmpty()) View->SetPaletteName(Options.PaletteName);
  View->SetMinimumContrast(Options.MinimumContrast);
  View->SetShowControlChars(Options.ShowControls);
  View->SetEncoding(Options.Encoding);
}

// Writes every document line's cells to standard output, one JSON line each.
void WriteCells(TChromapane* View) {
  const TPalette& Palette = View->EscapeMode() == emTerminal ? XtermPalette() : View->Palette();
  const TColor DefaultForeground = View->DefaultForeground();
  TCellRow Row;
  std::string Out;
  for (int Index = 0; Index < View->Lines()->Count(); ++Index) {
    View->LineCells(Index, Row);
    Out = CellRowJson(Row, Palette, DefaultForeground);
    Out += '\n';
    std::fwrite(Out.data(), 1, Out.size(), stdout);
  }
  std::fflush(stdout);
}

// Writes every row of every document line, wrapped at Size's width, as one
// JSON line each: the line's cells as WriteCells writes them, with the line's
// 1-based number ("line") and the cell of the line the row starts at ("offset").
void WriteWrappedCells(TChromapane* View, QSize Size) {
  const TPalette& Palette = View->EscapeMode() == emTerminal ? XtermPalette() : View->Palette();
  const TColor DefaultForeground = View->DefaultForeground();
  const int Border = View->BorderStyle() == bsSingle ? 1 : 0;
  const int Width = std::max(1, (Size.width() - 2 * Border) / std::max(1, View->CellWidth()));
  TCellRow Row;
  std::string Out;
  for (int Index = 0; Index < View->Lines()->Count(); ++Index) {
    View->LineCells(Index, Row);
    const std::vector<int> Starts = RowStarts(Row, Width);
    for (std::size_t Part = 0; Part < Starts.size(); ++Part) {
      const int End = Part + 1 < Starts.size() ? Starts[Part + 1] : int(Row.Cells.size());
      const std::string Json =
          CellRowJson(RowSlice(Row, Starts[Part], End), Palette, DefaultForeground);
      // Json opens with '{': the line and the offset go first, the cells after them.
      Out = "{\"line\": " + std::to_string(Index + 1) + ", \"offset\": " +
            std::to_string(Starts[Part]) + ", " + Json.substr(1) + "\n";
      std::fwrite(Out.data(), 1, Out.size(), stdout);
    }
  }
  std::fflush(stdout);
}

// Reports a malformed query on standard error: the fault, then the query
// with a caret under the character where it was found.
void PrintQueryError(const std::string& Text, const query::TQueryError& Error) {
  // Columns count characters, not bytes: UTF-8 continuation bytes add none.
  const std::size_t End = std::min(Error.Position, Text.size());
  int Column = 1;
  for (std::size_t Byte = 0; Byte < End; ++Byte)
    if ((static_cast<unsigned char>(Text[Byte]) & 0xC0) != 0x80) ++Column;
  QTextStream(stderr) << "chromapane-render: error: query: "
                      << QString::fromStdString(Error.Message) << " at column " << Column << "\n"
                      << "  " << QString::fromStdString(Text) << "\n"
                      << "  " << QString(Column - 1, QLatin1Char(' ')) << "^\n";
}

// The colours the view draws with, for colour terms to match what it shows.
query::TQueryInk ViewInk(const TChromapane* View) {
  query::TQueryInk Ink;
  Ink.Palette = &View->Palette();
  Ink.DefaultForeground = View->DefaultForeground();
  Ink.DefaultBackground = ColorToRGB(View->Color());
  return Ink;
}

void WriteOut(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
}

// What a filtered read of the document found.
struct TFilterTally {
  int Matched = 0;
  int GaveUp = 0;  // lines on which a regular expression gave up
};

// Reads every document line in order (the classic colour state runs on as a
// paint runs it) and matches Query against it; with Dump, writes the matching
// lines and their context as JSON lines, each with its 1-based "line".
TFilterTally FilterLines(TChromapane* View, const query::TQuery& Query, int Context, bool Dump) {
  const TPalette& DumpPalette = View->EscapeMode() == emTerminal ? XtermPalette() : View->Palette();
  const TColor DefaultForeground = View->DefaultForeground();
  const query::TQueryInk Ink = ViewInk(View);
  query::TContextFilter<std::string> Shown(Context);
  const auto ShowLine = [](int Index, std::string Json) {
    // Json opens with '{': the line number goes first, the cells after it.
    WriteOut("{\"line\": " + std::to_string(Index + 1) + ", " + Json.substr(1) + "\n");
  };
  const auto ShowSeparator = [] { WriteOut("{\"separator\": true}\n"); };
  TFilterTally Tally;
  TCellRow Row;
  for (int Index = 0; Index < View->Lines()->Count(); ++Index) {
    View->LineCells(Index, Row);
    bool GaveUp = false;
    const bool Match = Query.Matches(Row, Ink, &GaveUp);
    Tally.Matched += Match;
    Tally.GaveUp += GaveUp;
    if (Dump)
      Shown.Take(
          Index, Match,
          Match || Context > 0 ? CellRowJson(Row, DumpPalette, DefaultForeground) : std::string(),
          ShowLine, ShowSeparator);
  }
  std::fflush(stdout);
  return Tally;
}

// Runs --filter over the loaded document: the dump or the count, a warning
// when a regular expression gave up, and grep's exit status.
int RunFilter(TChromapane* View, const query::TQuery& Query, const TRenderOptions& Options) {
  const TFilterTally Tally = FilterLines(View, Query, Options.Context, Options.Cells);
  if (Options.Count) QTextStream(stdout) << Tally.Matched << "\n";
  if (Tally.GaveUp > 0)
    QTextStream(stderr) << "chromapane-render: warning: a regular expression gave up on "
                        << Tally.GaveUp << " line(s) (too much backtracking); they count as not "
                        << "matching\n";
  return Tally.Matched > 0 ? 0 : kNoMatchStatus;
}

// Takes standard input into Spool to its end; false with the reason printed
// when it cannot.
// A stream cut at the spool's limit is rendered as far as it was kept, with a
// warning.
bool SpoolStream(TStreamSpool& Spool, int Descriptor) {
  Spool.Start(Descriptor);
  Spool.Wait();
  if (Spool.LimitReached())
    QTextStream(stderr) << "chromapane-render: warning: " << QString::fromStdString(Spool.Error())
                        << "\n";
  if (Spool.Error().empty() || Spool.LimitReached()) return true;
  PrintError(QString::fromStdString(Spool.Error()));
  return false;
}

// Opens FILE in the form's view. A compressed file's text is read through
// its checkpoints and named for its format; a damaged archive gives the text
// up to the damage, and a warning says where it broke.
void OpenInput(TForm1& Form, const QString& Input, QString& Title) {
  Form.OpenDocument(Input);
  const TDocument& Document = *Form.am1->Document();
  if (!Document.SourceFormat().empty())
    Title += QStringLiteral(" (%1)").arg(QString::fromStdString(Document.SourceFormat()));
  if (!Document.LoadProblem().empty())
    QTextStream(stderr) << "chromapane-render: warning: "
                        << QString::fromStdString(Document.LoadProblem()) << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplicationLoop App(argc, argv);

  TRenderOptions Options;
  QString ArgumentError;
  if (!ParseArguments(App.arguments(), Options, ArgumentError)) {
    QTextStream(stderr)
        << "chromapane-render: error: " << ArgumentError << "\n"
        << "usage: chromapane-render FILE (-o OUT.png | --cells | --html) [--size WxH] "
           "[--top N] [--left N] [--pages] [--mode classic|terminal] "
           "[--palette NAME] [--min-contrast R] [--show-controls] "
           "[--encoding auto|utf-8|windows-1251] [--wrap]\n"
           "       chromapane-render FILE --filter QUERY [--context N] "
           "(--cells | --count) [view options]\n";
    return 1;
  }
  if (!Options.Printed.isEmpty()) {
    QTextStream(stdout) << Options.Printed;
    return 0;
  }

  // "-": standard input, spooled to a file that is read as any file.
  QString Title = QFileInfo(Options.Input).fileName();
  std::unique_ptr<TStreamSpool> Spool;
  if (Options.Input == QLatin1String("-")) {
    RemoveSpoolsOnTerminatingSignals();
    Spool = std::make_unique<TStreamSpool>();
    if (!SpoolStream(*Spool, STDIN_FILENO)) return 1;
    Options.Input = QFile::decodeName(Spool->FileName().c_str());
    Title = QStringLiteral("stdin");
  }

  query::TQuery Query;
  if (Options.Filtered) {
    const std::string QueryText = Options.Query.toStdString();
    Query = query::TQuery::Parse(QueryText);
    if (!Query.Valid()) {
      PrintQueryError(QueryText, Query.Error());
      return kBadQueryStatus;
    }
  }

  bool Failed = false;
  SetMessageBoxHook([&Failed](const std::string& Text, const std::string&, unsigned) {
    PrintError(DecodeCp1251(Text));
    Failed = true;
    return IDOK;
  });

  std::unique_ptr<TForm1> Form;
  try {
    Form = std::make_unique<TForm1>();
  } catch (const std::exception& Error) {
    PrintError(QString::fromLocal8Bit(Error.what()));
    return 1;
  }
  if (Options.Pages) Form->ShowPages1Click(Form->ShowPages1);
  ApplyViewOptions(Form->am1, Options);
  Form->am1->SetDecompress(true);
  if (Options.Html) {
    // Hidden, as for --cells: the page starts from the colour state a first paint would.
    OpenInput(*Form, Options.Input, Title);
    if (Failed) return 1;
    const std::string Page = Form->am1->ExportHtml(Title.toStdString());
    std::fwrite(Page.data(), 1, Page.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (Options.Cells || Options.Count) {
    // The window stays hidden: a paint would move the classic colour state
    // that the dump reads on from, as the first paint reads on from it.
    OpenInput(*Form, Options.Input, Title);
    if (Failed) return 1;
    if (Options.Filtered) return RunFilter(Form->am1, Query, Options);
    if (Options.Wrap)
      WriteWrappedCells(Form->am1, Options.Size);
    else
      WriteCells(Form->am1);
    return 0;
  }
  Form->show();
  QApplication::processEvents();
  if (!FitViewTo(*Form, Options.Size)) {
    PrintError(QStringLiteral("the view cannot be %1x%2 pixels")
                   .arg(Options.Size.width())
                   .arg(Options.Size.height()));
    return 1;
  }
  OpenInput(*Form, Options.Input, Title);
  Form->am1->SetWordWrap(Options.Wrap);
  ScrollAxisTo(Form->am1, SB_VERT, Options.Top);
  ScrollAxisTo(Form->am1, SB_HORZ, Options.Left);
  QApplication::processEvents();
  if (Failed) return 1;

  // The picture holds device pixels: at a device pixel ratio of 2 it is twice the size.
  const QImage& Surface = Form->am1->Surface();
  const QImage Picture = Surface.copy(
      QRect(QPoint(0, 0), (QSizeF(Options.Size) * Surface.devicePixelRatio()).toSize()));
  if (!Picture.save(Options.Output, "PNG")) {
    PrintError(QStringLiteral("cannot write %1").arg(Options.Output));
    return 1;
  }
  return 0;
}
