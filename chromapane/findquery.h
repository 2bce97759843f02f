// SPDX-License-Identifier: MIT
// What the find bar looks for: a text, or a regular expression, and how it matches.
#pragma once

#include <QString>

namespace chromapane {

struct TFindQuery {
  QString Text;
  bool MatchCase = false;
  bool WholeWord = false;
  bool RegularExpression = false;
  bool operator==(const TFindQuery&) const = default;
};

}  // namespace chromapane
