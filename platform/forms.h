// SPDX-License-Identifier: MIT
// Windows made of components (TForm) and the application object's message loop.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "commondialogs.h"
#include "events.h"
#include "menus.h"

namespace chromapane {

// A top-level window with a main menu and a client area that holds its
// controls. Left, Top, Width and Height describe the outer frame.
class TForm : public QMainWindow, public TObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(bool Ctl3D MEMBER FCtl3D)
  Q_PROPERTY(uint Color READ Color WRITE SetColor)
  Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(TMainMenu* Menu READ Menu WRITE SetMenu)
  Q_PROPERTY(int PixelsPerInch MEMBER FPixelsPerInch)
  Q_PROPERTY(TNotifyEvent OnCreate READ GetOnCreate WRITE SetOnCreate)

 public:
  explicit TForm(QWidget* Owner = nullptr);
  ~TForm() override;

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& Value) { setWindowTitle(Value); }
  int Left() const { return frameGeometry().x(); }
  void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
  int Top() const { return frameGeometry().y(); }
  void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
  int Width() const { return frameGeometry().width(); }
  void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
  int Height() const { return frameGeometry().height(); }
  void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
  // Places the outer frame at (Left, Top) with the size Width x Height.
  void SetBounds(int Left, int Top, int Width, int Height);

  // The client area: below the menu bar, inside the frame.
  QWidget* ClientArea() const { return FClientArea; }
  int ClientWidth() const;
  int ClientHeight() const;

  // The colour of the client area.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // The form's font. The menu bar keeps the desktop's menu font, as native
  // menus do, and controls with a font of their own keep theirs, so nothing
  // here draws with it.
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // The control that has the keyboard focus while the window is active.
  QWidget* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(QWidget* Value);

  // Closes the window; closing the main window ends the program.
  void Close() { close(); }

  TNotifyEvent OnCreate;
  TNotifyEvent GetOnCreate() const { return OnCreate; }
  void SetOnCreate(TNotifyEvent Value) { OnCreate = std::move(Value); }
  // Files dropped on the window, full paths; the window accepts drops while set.
  std::function<void(const QStringList& Files)> OnDropFiles;
  // The same as the system's bytes, which need not be UTF-8; taken in place of
  // OnDropFiles while set.
  std::function<void(const QList<QByteArray>& FileNames)> OnDropFileNames;

 signals:
  // The window has closed.
  void Closed();

 protected:
  // Runs OnCreate; called once the stored layout is in place.
  void DoCreate();

  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void FitFrame();
  static constexpr int kFrameFitAttempts = 10;
  static constexpr int kFrameFitRetryMilliseconds = 50;
  int FFitAttempts = 0;

  QWidget* FClientArea;
  QRect FBounds;  // the outer frame asked for
  bool FShown = false;
  bool FCtl3D = true;
  int FPixelsPerInch = 96;
  TColor FColor = clWhite;
  std::unique_ptr<TFont> FFont;
  QPointer<TMainMenu> FMenu;
  QPointer<QWidget> FActiveControl;
};

// The application's Qt side: owns the forms and runs the message loop. An
// exception that escapes an event handler is reported by Application() in an
// error box and the loop goes on.
class TApplicationLoop : public QApplication {
  Q_OBJECT

 public:
  TApplicationLoop(int& Argc, char** Argv);
  ~TApplicationLoop() override;

  // Makes a form of class T and stores it in Reference; the first form made is
  // the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T;
    AddForm(Reference, [&Reference] { Reference = nullptr; });
  }
  TForm* MainForm() const { return FMainForm; }
  // Shows the main form and processes messages until it closes; the exit code.
  int Run();

  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  void AddForm(TForm* Form, std::function<void()> Forget);

  struct TOwnedForm {
    std::unique_ptr<TForm> Form;
    std::function<void()> Forget;
  };
  std::vector<TOwnedForm> FForms;
  TForm* FMainForm = nullptr;
};

}  // namespace chromapane
