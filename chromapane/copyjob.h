// SPDX-License-Identifier: MIT
// A copy of the selection under way: the rows read so far and where to go on.
// Internal to the control.
#pragma once

#include <QByteArray>
#include <QTimer>
#include <optional>
#include <string>

#include "escape.h"
#include "htmlexport.h"
#include "selection.h"
#include "terminal.h"

namespace chromapane {
struct TCopyJob {
  TSelection Range;
  int NextLine = 0;
  TColourState Classic;
  TTermState Terminal;
  // Byte arrays rather than strings: the clipboard takes them without a copy,
  // and growing a large one moves no bytes.
  QByteArray Text;
  QByteArray Raw;
  std::optional<THtmlWriter> Html;
  bool ToClipboard = false;
  bool ToPrimary = false;
  QTimer Timer;
};
}  // namespace chromapane
