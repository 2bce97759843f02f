// SPDX-License-Identifier: MIT
// A main window whose central widget is the control, showing the file given on
// the command line, or a few coloured lines. With EMBED_QUIT_AFTER_SHOW set,
// the program ends once the window is shown (for the tests).
#include <chromapane/chromapane.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QMainWindow Window;
  auto* View = new chromapane::TChromapane(&Window);
  Window.setCentralWidget(View);
  constexpr QSize kWindowSize(640, 400);
  Window.resize(kWindowSize);

  if (argc > 1) {
    View->LoadFromFile(argv[1]);
  } else {
    chromapane::TStringList Text;
    Text.Add("\x1b[1;32mchromapane\x1b[0m embedded in a QMainWindow");
    Text.Add("\x1b[31mred\x1b[0m, \x1b[34mblue\x1b[0m and plain text");
    View->SetLines(&Text);
  }
  Window.show();

  if (qEnvironmentVariableIsSet("EMBED_QUIT_AFTER_SHOW"))
    QTimer::singleShot(0, &App, [&App, View] { App.exit(View->isVisible() ? 0 : 1); });
  return App.exec();
}
