// SPDX-License-Identifier: MIT
// How the control reports what failed: by default in the message boxes it has
// always shown; an embedding program can take the reports over. Warnings (the
// document is shown, but not all of it) are logged and signalled, never boxed.
#pragma once

#include <QLoggingCategory>
#include <cstdint>
#include <functional>
#include <string>

#include "chromapane_export.h"
#include "stringlist.h"

namespace chromapane {

class TObject;

// The concern a failure belongs to; each has its own logging category.
enum class TErrorArea : std::uint8_t { Construction, Loading, PageMarkers, Painting, Printing };

struct TErrorInfo {
  TErrorArea Area = TErrorArea::Loading;
  // The text the default error box shows.
  std::string Message;
  // Why it failed, as detailed as it is known: the path and the system's reason,
  // or the message of the exception that stopped the work. May be empty.
  std::string Cause;
};

// Replaces the error box when set; the report is logged and signalled either way.
using TErrorEvent = std::function<void(TObject* Sender, const TErrorInfo& Error)>;

// The text of the exception being handled, for use inside a catch block.
CHROMAPANE_EXPORT std::string CurrentExceptionText();

CHROMAPANE_EXPORT const QLoggingCategory& ErrorCategory(TErrorArea Area);

/// The warning a load gives when a NUL byte ended the text before the file's
/// end: how many bytes after it are not shown, where it is, and what shows them.
CHROMAPANE_EXPORT std::string HiddenAfterNulMessage(const TNulCut& Cut);

}  // namespace chromapane
