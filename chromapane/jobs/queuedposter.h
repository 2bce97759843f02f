// SPDX-License-Identifier: MIT
// How a view's jobs post to the window's thread: a queued call bound to the
// view, which Qt drops when the view is gone. Internal to the control.
#pragma once

#include <QMetaObject>
#include <QObject>

#include "job.h"

namespace chromapane::jobs {

/// A poster that runs each call on Owner's thread through its event loop.
/// Owner must outlive the jobs that post through it (a view cancels its jobs
/// before it goes).
inline TPoster QueuedPoster(QObject* Owner) {
  return [Owner](std::function<void()> Call) {
    QMetaObject::invokeMethod(Owner, std::move(Call), Qt::QueuedConnection);
  };
}

}  // namespace chromapane::jobs
