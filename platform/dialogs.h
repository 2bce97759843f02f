// SPDX-License-Identifier: MIT
// Message boxes and the application object.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "chromapane_export.h"
#include "types.h"

namespace chromapane {

class TCustomControl;

// Every message box goes through one replaceable hook, so that tests and
// headless tools can capture boxes instead of blocking on them. The texts are
// 8-bit, code page 1251; the result is the button pressed (IDOK).
using TMessageBoxHook =
    std::function<int(const std::string& Text, const std::string& Caption, unsigned Type)>;

// Installs Hook (none restores the modal Qt box) and returns the one it replaces.
CHROMAPANE_EXPORT TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook);

// A modal box with Text, Caption and the icon and buttons of Type; Owner unused.
CHROMAPANE_EXPORT int MessageBoxA(TCustomControl* Owner, const char* Text, const char* Caption,
                                  unsigned Type);
// A modal box with Text, an OK button and the application's title as caption.
CHROMAPANE_EXPORT void ShowMessage(const std::string& Text);

// The application: its title, its help requests and its last-resort handling of
// exceptions that escape an event handler.
class CHROMAPANE_EXPORT TApplication {
 public:
  // The title, 8-bit; the program's name unless set.
  std::string Title() const;
  void SetTitle(const std::string& Value);
  // Asks for the help topic Context; false when no help handler shows it.
  bool HelpContext(int Context);
  std::function<bool(int Context)> OnHelp;
  // Reports an exception that no handler caught, in an error box.
  void ShowException(const std::exception& Error);

 private:
  std::string FTitle;
};

CHROMAPANE_EXPORT TApplication* Application();

}  // namespace chromapane
