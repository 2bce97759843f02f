// SPDX-License-Identifier: MIT
/// @file
/// The overview strip's arithmetic: where a document line's tick stands on a
/// strip of some height, which line a point of the strip stands for, and the
/// queries whose matches it shows.
#pragma once

#include <string>
#include <vector>

#include "chromapane_export.h"
#include "findall.h"
#include "highlight.h"

namespace chromapane {

/// The pixel rows (ascending, each once) of the ticks of Lines (ascending
/// document lines) on a strip Height pixels high for a document of LineCount lines.
CHROMAPANE_EXPORT std::vector<int> OverviewTickRows(const std::vector<int>& Lines, int LineCount,
                                                    int Height);
/// The document line that pixel row Y of the strip stands for (clamped into
/// the document); 0 for an empty document.
CHROMAPANE_EXPORT int OverviewLineAt(int Y, int LineCount, int Height);
/// One query that matches the lines any rule of Set matches; empty for none.
CHROMAPANE_EXPORT std::string AnyRuleQuery(const THighlightSet& Set);
/// Find's query in the query language: a quoted text (case: when the case
/// matters), or a regular expression for a regular expression or a whole word;
/// empty for no text.
CHROMAPANE_EXPORT std::string FindQueryText(const TFindQuery& Query);

}  // namespace chromapane
