// The viewer's main block: makes the application and the main window, applies
// the saved View menu choices, opens the file named on the command line, and
// runs until the window closes.
//
//   chromapane-demo [--terminal] [--encoding auto|utf-8|windows-1251] [--follow] [FILE]
//   chromapane-demo --help | --version
//
// --terminal shows this run in terminal colours and --encoding reads its
// documents in that encoding, whatever the saved choices; --follow follows
// FILE as it grows. The window takes the place and size it had when it last closed.
#include <QTextStream>

#include "Unit1.h"

namespace {
int Usage(const QString& Error) {
  QTextStream(stderr) << "chromapane-demo: error: " << Error << "\n"
                      << "usage: chromapane-demo [--terminal] "
                         "[--encoding auto|utf-8|windows-1251] [--follow] [FILE]\n";
  return 1;
}

// The arguments after the program's name as the system passed them.
QList<QByteArray> RawArguments(int argc, char* argv[]) {
  QList<QByteArray> Arguments;
  for (int Index = 1; Index < argc; ++Index) Arguments << QByteArray(argv[Index]);
  return Arguments;
}
}  // namespace

int main(int argc, char* argv[]) {
  TApplicationLoop App(argc, argv);
  // No help file ships with the viewer: F1 asks for the view's topic, and
  // nothing shows.
  Application()->OnHelp = [](int) { return false; };

  TViewerArguments Arguments;
  if (!ParseViewerArguments(RawArguments(argc, argv), Arguments)) return Usage(Arguments.Error);
  if (!Arguments.Output.isEmpty()) {
    QTextStream(stdout) << Arguments.Output;
    return 0;
  }

  try {
    App.CreateForm(Form1);
  } catch (const std::exception& Error) {
    Application()->ShowException(Error);
    return 1;
  }
  Form1->RestoreViewSettings();
  Form1->RestoreViewerSettings();
  Form1->RestoreGeometry();
  if (Arguments.Follow) Form1->SetFollowing(true);
  if (Arguments.Terminal) Form1->UseTerminalColours();
  if (Arguments.HasEncoding) Form1->UseEncoding(Arguments.Encoding);
  if (!Arguments.File.isEmpty()) {
    // Opened from the message loop, once the window shows, so that a failure
    // box appears over it.
    const QByteArray FileName = Arguments.FileName;
    QMetaObject::invokeMethod(
        Form1, [FileName] { Form1->OpenFileName(FileName, true); }, Qt::QueuedConnection);
  }
  return App.Run();
}
