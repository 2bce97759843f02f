// The viewer's main block: makes the application and the main window, opens the
// file named on the command line, and runs until the window closes.
#include <QTextStream>

#include "Unit1.h"

namespace {
int Usage() {
  QTextStream(stderr) << "usage: chromapane-demo [FILE]\n";
  return 2;
}
}  // namespace

int main(int argc, char* argv[]) {
  TApplicationLoop App(argc, argv);
  // No help file ships with the viewer: F1 asks for the view's topic, and
  // nothing shows.
  Application()->OnHelp = [](int) { return false; };

  const QStringList Arguments = App.arguments().mid(1);
  if (Arguments.size() > 1 || Arguments.value(0).startsWith(QLatin1Char('-'))) return Usage();

  try {
    App.CreateForm(Form1);
  } catch (const std::exception& Error) {
    Application()->ShowException(Error);
    return 1;
  }
  if (!Arguments.isEmpty()) {
    // Opened from the message loop, once the window shows, so that a failure
    // box appears over it.
    const QString Path = Arguments.first();
    QMetaObject::invokeMethod(
        Form1, [Path] { Form1->OpenDocument(Path); }, Qt::QueuedConnection);
  }
  return App.Run();
}
