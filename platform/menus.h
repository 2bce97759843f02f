// SPDX-License-Identifier: MIT
// Main menus and their items, over a window's QMenuBar.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "events.h"

class QAction;
class QMenu;
class QMenuBar;

namespace chromapane {

// One menu command, sub-menu or separator ("-"). The '&' in a caption marks the
// access letter. An item with sub-items opens them; one without runs OnClick.
class TMenuItem : public QObject, public TObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(TNotifyEvent OnClick READ GetOnClick WRITE SetOnClick)

 public:
  // Owner frees the item with itself.
  explicit TMenuItem(QObject* Owner = nullptr);
  ~TMenuItem() override;

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value);
  // Whether a check mark shows beside the item; clicking does not change it.
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);

  // Appends Item as a sub-item.
  void Add(TMenuItem* Item);
  // Inserts Item as a sub-item before position Index (Count: appends).
  void Insert(int Index, TMenuItem* Item);
  // Removes every sub-item at once and frees them when control returns to the
  // event loop, so that a sub-item's own OnClick may clear its menu.
  void Clear();
  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(std::size_t(Index)); }
  // Runs OnClick as a choice of the item would.
  void Click();

  // The Qt action that shows the item.
  QAction* Action() const { return FAction; }

  TNotifyEvent OnClick;
  TNotifyEvent GetOnClick() const { return OnClick; }
  void SetOnClick(TNotifyEvent Value) { OnClick = std::move(Value); }

 private:
  QString FCaption;
  bool FChecked = false;
  QAction* FAction;
  QPointer<QMenu> FMenu;
  std::vector<TMenuItem*> FItems;
};

// The menu bar's contents: top-level items shown by the window it is attached to.
class TMainMenu : public QObject, public TObject {
  Q_OBJECT

 public:
  explicit TMainMenu(QObject* Owner = nullptr);

  // Appends a top-level item.
  void Add(TMenuItem* Item);
  int Count() const { return int(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(std::size_t(Index)); }
  // Shows the items in Bar, now and as they are added.
  void AttachTo(QMenuBar* Bar);

 private:
  std::vector<TMenuItem*> FItems;
  QPointer<QMenuBar> FBar;
};

}  // namespace chromapane
