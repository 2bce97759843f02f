// SPDX-License-Identifier: MIT
// Helpers for the tests of the open-file window: files named by raw bytes, and
// driving the window from inside its modal loop.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QListView>
#include <QTimer>
#include <functional>

#include "openfilewindow.h"

// Writes Bytes to the file named by the bytes Path (which Qt's file classes
// could not name when they are not UTF-8); false on failure.
inline bool WriteRawName(const QByteArray& Path, const QByteArray& Bytes) {
  const int File = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (File < 0) return false;
  const bool Written = ::write(File, Bytes.constData(), std::size_t(Bytes.size())) == Bytes.size();
  ::close(File);
  return Written;
}

// Handles the next open-file window from inside its modal loop.
inline void WhenOpenFileWindowShows(std::function<void(chromapane::TOpenFileWindow*)> Handle) {
  constexpr int kPollMs = 10;
  constexpr int kGiveUpMs = 5000;
  auto* Poll = new QTimer;
  QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Handle] {
    for (QWidget* Window : QApplication::topLevelWidgets()) {
      auto* Dialog = qobject_cast<chromapane::TOpenFileWindow*>(Window);
      if (!Dialog || !Dialog->isVisible()) continue;
      Poll->stop();
      Poll->deleteLater();
      Handle(Dialog);
      // Should the handler leave the window open, close it so that the test
      // fails on its checks instead of hanging in the window's loop.
      QTimer::singleShot(kGiveUpMs, Dialog, [Dialog] { Dialog->reject(); });
      return;
    }
  });
  Poll->start(kPollMs);
}

// The window's list of entries.
inline QListView* EntryList(const chromapane::TOpenFileWindow* Window) {
  return Window->findChild<QListView*>(QStringLiteral("entryList"));
}

// The list entry whose name is the bytes Name; invalid when none is listed.
inline QModelIndex EntryNamed(const chromapane::TOpenFileWindow* Window, const QByteArray& Name) {
  const QAbstractItemModel* Entries = EntryList(Window)->model();
  for (int Row = 0; Row < Entries->rowCount(); ++Row) {
    const QModelIndex Entry = Entries->index(Row, 0);
    if (Entry.data(chromapane::TOpenFileWindow::NameRole).toByteArray() == Name) return Entry;
  }
  return {};
}
