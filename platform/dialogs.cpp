// SPDX-License-Identifier: MIT
#include "dialogs.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

#include "cp1251.h"

namespace chromapane {

namespace {
// Shows message boxes and keeps the application object. ShowMessage and ShowException both pass
// through MessageBoxA, which calls the installed hook or, without one, opens the modal Qt box. The
// hook and the application live in function-local statics, so they exist from their first use,
// even during static initialisation.
TMessageBoxHook& CurrentHook() {
  static TMessageBoxHook Hook;
  return Hook;
}

int ShowQtBox(const std::string& Text, const std::string& Caption, unsigned Type) {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  // The mask strips the other bits of Type, so that they cannot keep an icon from matching.
  switch (Type & MB_ICONMASK) {
    case MB_ICONERROR:
      Icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      Icon = QMessageBox::Question;
      break;
    case MB_ICONWARNING:
      Icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      Icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QMessageBox Box(Icon, DecodeCp1251(Caption), DecodeCp1251(Text), QMessageBox::Ok);
  // Without this Qt may take text that looks like markup for rich text and hide its tags.
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
  return IDOK;
}
}  // namespace

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook) {
  return std::exchange(CurrentHook(), std::move(Hook));
}

int MessageBoxA(TCustomControl*, const char* Text, const char* Caption, unsigned Type) {
  // A std::string must not be built from a null pointer.
  const std::string TextString = Text ? Text : "";
  const std::string CaptionString = Caption ? Caption : "Error";
  if (CurrentHook()) return CurrentHook()(TextString, CaptionString, Type);
  return ShowQtBox(TextString, CaptionString, Type);
}

void ShowMessage(const std::string& Text) {
  MessageBoxA(nullptr, Text.c_str(), Application()->Title().c_str(), MB_OK);
}

// An empty FTitle counts as unset, so SetTitle("") brings the program's name back.
std::string TApplication::Title() const {
  if (!FTitle.empty()) return FTitle;
  return QCoreApplication::applicationName().toStdString();
}

void TApplication::SetTitle(const std::string& Value) {
  FTitle = Value;
}

bool TApplication::HelpContext(int Context) {
  return OnHelp ? OnHelp(Context) : false;
}

void TApplication::ShowException(const std::exception& Error) {
  MessageBoxA(nullptr, Error.what(), Title().c_str(), MB_OK | MB_ICONERROR);
}

TApplication* Application() {
  static TApplication Instance;
  return &Instance;
}

}  // namespace chromapane
