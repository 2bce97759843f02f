// SPDX-License-Identifier: MIT
// Event handlers of components: how they are stored and how they are run.
#pragma once

#include <QMetaType>
#include <functional>

#include "graphics.h"

namespace chromapane {

// Runs Action; an exception that escapes it is reported by the application
// object in an error box, and the program goes on.
void RunGuarded(const std::function<void()>& Action);

// Runs an event handler, if there is one, guarded as RunGuarded does.
void RunEventHandler(const TNotifyEvent& Handler, TObject* Sender);

}  // namespace chromapane

// Event properties travel in QVariants (stored layouts bind handlers by name).
Q_DECLARE_METATYPE(chromapane::TNotifyEvent)
