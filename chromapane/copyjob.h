// A copy of the selection under way: the rows read so far and where to go on.
// Internal to the control.
#pragma once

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
  std::string Text;
  std::string Raw;
  std::optional<THtmlWriter> Html;
  bool ToClipboard = false;
  bool ToPrimary = false;
  QTimer Timer;
};
}  // namespace chromapane
