// The viewer's main window: a menu, the document view filling the client area,
// an open dialog and a find dialog, all built from the stored layout
// Unit1.layout.
#pragma once

#include <QString>

#include "chromapane.h"
#include "forms.h"

class TForm1 : public TForm {
  Q_OBJECT
  // The components, filled by name from the stored layout.
  Q_PROPERTY(TMainMenu* MainMenu1 MEMBER MainMenu1)
  Q_PROPERTY(TMenuItem* File1 MEMBER File1)
  Q_PROPERTY(TMenuItem* Open1 MEMBER Open1)
  Q_PROPERTY(TMenuItem* N1 MEMBER N1)
  Q_PROPERTY(TMenuItem* Exit1 MEMBER Exit1)
  Q_PROPERTY(TMenuItem* About1 MEMBER About1)
  Q_PROPERTY(TOpenDialog* OpenDialog1 MEMBER OpenDialog1)
  Q_PROPERTY(TMenuItem* Search1 MEMBER Search1)
  Q_PROPERTY(TMenuItem* ShowPages1 MEMBER ShowPages1)
  Q_PROPERTY(TMenuItem* mnPrnt MEMBER mnPrnt)
  Q_PROPERTY(TFindDialog* FindDialog1 MEMBER FindDialog1)
  Q_PROPERTY(TChromapane* am1 MEMBER am1)

 public:
  // Builds the window from its stored layout, then runs FormCreate.
  explicit TForm1(QWidget* Owner = nullptr);

  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* File1 = nullptr;
  TMenuItem* Open1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* Exit1 = nullptr;
  TMenuItem* About1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TMenuItem* Search1 = nullptr;
  TMenuItem* ShowPages1 = nullptr;
  TMenuItem* mnPrnt = nullptr;
  TFindDialog* FindDialog1 = nullptr;
  TChromapane* am1 = nullptr;

  // Shows the document in the file at Path (from the command line or a drop).
  void OpenDocument(const QString& Path);
  // The resource that holds the stored layout.
  static QString LayoutResource();

  // Event handlers, bound by name from the stored layout.
 public slots:
  // Start-up adjustments of the view once the layout is in place.
  void FormCreate(TObject* Sender);
  // File > Open: asks for a file and loads it into the view.
  void Open1Click(TObject* Sender);
  // File > Exit: closes the window, which ends the program.
  void Exit1Click(TObject* Sender);
  // About: has no effect.
  void About1Click(TObject* Sender);
  // File > Show Pages: turns the page markers on or off, with the check mark.
  void ShowPages1Click(TObject* Sender);
  // Search: opens the find dialog; searches start at the first visible line.
  void Search1Click(TObject* Sender);
  // The find dialog's Find Next: searches from the last hit on.
  void FindDialog1Find(TObject* Sender);
  // File > Print: prints the whole document on the default printer.
  void mnPrntClick(TObject* Sender);

 private:
  int FSearchLine = 0;  // the line the next search starts from: the last hit
};

// The main window.
extern TForm1* Form1;
