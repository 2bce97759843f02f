// SPDX-License-Identifier: MIT
// The main block shared by chromapane-demo and chromapane: the command line is
// read before the application object exists, so --help and --version need no
// display; then the window of the program's flavour runs until it closes.
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTextStream>

#include "Unit1.h"
#include "spool.h"

namespace {
QString ProgramOf(TViewerFlavour Flavour) {
  return Flavour == TViewerFlavour::Everyday ? QStringLiteral("chromapane")
                                             : QStringLiteral("chromapane-demo");
}

int Usage(const QString& Program, const QString& Error) {
  const bool Everyday = Program == QLatin1String(kEverydaySettingsApplication);
  QTextStream(stderr) << Program << ": error: " << Error << "\n"
                      << "usage: " << Program
                      << " [--terminal] [--encoding auto|utf-8|windows-1251] [--follow] "
                      << (Everyday ? "[FILE | - | --exec PROGRAM [ARGS...]]" : "[FILE]") << "\n";
  return 1;
}

// Standard input that is a pipe or a file is the everyday viewer's document
// when no other is named; a terminal (or /dev/null) is not.
bool StandardInputIsStream() {
  struct stat Info {};
  return ::fstat(STDIN_FILENO, &Info) == 0 && (S_ISFIFO(Info.st_mode) || S_ISREG(Info.st_mode));
}

std::vector<std::string> CommandArguments(const QList<QByteArray>& Command) {
  std::vector<std::string> Arguments;
  for (const QByteArray& Word : Command) Arguments.push_back(Word.toStdString());
  return Arguments;
}

// What the window shows first: a file, standard input or a program's output,
// opened from the message loop once the window shows, so that a failure box
// appears over it.
void OpenFirstDocument(const TViewerArguments& Arguments, TViewerFlavour Flavour) {
  const bool Everyday = Flavour == TViewerFlavour::Everyday;
  if (Everyday && !Arguments.Command.isEmpty()) {
    const std::vector<std::string> Command = CommandArguments(Arguments.Command);
    QMetaObject::invokeMethod(
        Form1, [Command] { Form1->RunCommand(Command); }, Qt::QueuedConnection);
  } else if (!Arguments.File.isEmpty()) {
    const QByteArray FileName = Arguments.FileName;
    QMetaObject::invokeMethod(
        Form1, [FileName] { Form1->OpenFileName(FileName, true); }, Qt::QueuedConnection);
  } else if (Everyday && (Arguments.StandardInput || StandardInputIsStream())) {
    QMetaObject::invokeMethod(
        Form1, [] { Form1->OpenStandardInput(); }, Qt::QueuedConnection);
  }
}

// The arguments after the program's name as the system passed them.
QList<QByteArray> RawArguments(int argc, char* argv[]) {
  QList<QByteArray> Arguments;
  for (int Index = 1; Index < argc; ++Index) Arguments << QByteArray(argv[Index]);
  return Arguments;
}

// The everyday viewer starts from its own defaults and the choices of its
// last run; the demonstration starts as its layout describes it, every time.
void RestoreChoices(TForm1* Form) {
  if (!Form->Everyday()) return;
  Form->ApplyEverydayDefaults();
  Form->RestoreViewSettings();
  Form->RestoreViewerSettings();
  Form->RestoreGeometry();
}

// The everyday viewer's window, made by the application object as the
// demonstration's is.
class TEverydayForm : public TForm1 {
 public:
  TEverydayForm() : TForm1(nullptr, TViewerFlavour::Everyday) {}
};
TEverydayForm* EverydayForm = nullptr;

void CreateMainForm(TApplicationLoop& App, TViewerFlavour Flavour) {
  if (Flavour == TViewerFlavour::Demo) {
    App.CreateForm(Form1);
    return;
  }
  App.CreateForm(EverydayForm);
  Form1 = EverydayForm;
}
}  // namespace

int RunViewer(int argc, char* argv[], TViewerFlavour Flavour) {
  const QString Program = ProgramOf(Flavour);
  TViewerArguments Arguments;
  {
    // A core application names the program in the help text and loads no
    // platform plugin; it is gone before the window system's one is made.
    const QCoreApplication Console(argc, argv);
    if (!ParseViewerArguments(RawArguments(argc, argv), Arguments, Program))
      return Usage(Program, Arguments.Error);
    if (!Arguments.Output.isEmpty()) {
      QTextStream(stdout) << Arguments.Output;
      return 0;
    }
  }

  TApplicationLoop App(argc, argv);
  // No help file ships with the viewer: F1 asks for the view's topic, and
  // nothing shows.
  Application()->OnHelp = [](int) { return false; };
  try {
    CreateMainForm(App, Flavour);
  } catch (const std::exception& Error) {
    Application()->ShowException(Error);
    return 1;
  }
  RestoreChoices(Form1);
  if (Arguments.Follow) Form1->SetFollowing(true);
  if (Arguments.Terminal) Form1->UseTerminalColours();
  if (Arguments.HasEncoding) Form1->UseEncoding(Arguments.Encoding);
  // Spool files of streams go with the viewer, also when a signal ends it.
  if (Flavour == TViewerFlavour::Everyday) RemoveSpoolsOnTerminatingSignals();
  OpenFirstDocument(Arguments, Flavour);
  return App.Run();
}
