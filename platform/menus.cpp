// SPDX-License-Identifier: MIT
#include "menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <algorithm>

namespace chromapane {

TMenuItem::TMenuItem(QObject* Owner) : QObject(Owner), FAction(new QAction(this)) {
  connect(FAction, &QAction::triggered, this, [this] {
    // A checkable action flips its own mark when chosen; the mark is the
    // item's Checked, which only the program changes.
    const QSignalBlocker Blocker(FAction);
    FAction->setChecked(FChecked);
    Click();
  });
}

TMenuItem::~TMenuItem() {
  delete FMenu;
}

void TMenuItem::SetCaption(const QString& Value) {
  FCaption = Value;
  const bool Separator = Value == QLatin1String("-");
  FAction->setSeparator(Separator);
  // A separator with text draws the text beside its line.
  FAction->setText(Separator ? QString() : Value);
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  const QSignalBlocker Blocker(FAction);
  // Only a checkable action shows a mark; an unchecked item shows none at all.
  FAction->setCheckable(Value);
  FAction->setChecked(Value);
}

void TMenuItem::Add(TMenuItem* Item) {
  if (!FMenu) {
    FMenu = new QMenu;
    FAction->setMenu(FMenu.data());
  }
  FItems.push_back(Item);
  FMenu->addAction(Item->Action());
}

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (Index >= Count()) {
    Add(Item);
    return;
  }
  QAction* Before = Items(std::max(0, Index))->Action();
  FItems.insert(FItems.begin() + std::max(0, Index), Item);
  FMenu->insertAction(Before, Item->Action());
}

void TMenuItem::Clear() {
  for (TMenuItem* Item : FItems) {
    if (FMenu) FMenu->removeAction(Item->Action());
    // Freed once control returns to the event loop: a sub-item's own OnClick
    // may be what clears the menu (a list of recent files rebuilt when one of
    // them opens), and its action is still inside its triggered signal then.
    Item->deleteLater();
  }
  FItems.clear();
}

void TMenuItem::Click() {
  RunEventHandler(OnClick, this);
}

TMainMenu::TMainMenu(QObject* Owner) : QObject(Owner) {}

void TMainMenu::Add(TMenuItem* Item) {
  FItems.push_back(Item);
  if (FBar) FBar->addAction(Item->Action());
}

void TMainMenu::AttachTo(QMenuBar* Bar) {
  if (FBar) FBar->clear();
  FBar = Bar;
  if (!FBar) return;
  FBar->clear();
  for (TMenuItem* Item : FItems) FBar->addAction(Item->Action());
}

}  // namespace chromapane
