// The viewer's main block: makes the application and the main window, applies
// the saved View menu choices, opens the file named on the command line, and
// runs until the window closes.
//
//   chromapane-demo [--terminal] [--encoding auto|utf-8|windows-1251] [FILE]
//
// --terminal shows this run in terminal colours and --encoding reads its
// documents in that encoding, whatever the saved choices.
#include <QTextStream>

#include "Unit1.h"

namespace {
int Usage(const QString& Error) {
  QTextStream(stderr) << "chromapane-demo: " << Error << "\n"
                      << "usage: chromapane-demo [--terminal] "
                         "[--encoding auto|utf-8|windows-1251] [FILE]\n";
  return 2;
}
}  // namespace

int main(int argc, char* argv[]) {
  TApplicationLoop App(argc, argv);
  // No help file ships with the viewer: F1 asks for the view's topic, and
  // nothing shows.
  Application()->OnHelp = [](int) { return false; };

  TViewerArguments Arguments;
  if (!ParseViewerArguments(App.arguments().mid(1), Arguments)) return Usage(Arguments.Error);

  try {
    App.CreateForm(Form1);
  } catch (const std::exception& Error) {
    Application()->ShowException(Error);
    return 1;
  }
  Form1->RestoreViewSettings();
  if (Arguments.Terminal) Form1->UseTerminalColours();
  if (Arguments.HasEncoding) Form1->UseEncoding(Arguments.Encoding);
  if (!Arguments.File.isEmpty()) {
    // Opened from the message loop, once the window shows, so that a failure
    // box appears over it.
    const QString Path = Arguments.File;
    QMetaObject::invokeMethod(
        Form1, [Path] { Form1->OpenDocumentInBackground(Path); }, Qt::QueuedConnection);
  }
  return App.Run();
}
