// SPDX-License-Identifier: MIT
// Seams the tests use to make the control's own steps fail; not installed.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "stringlist.h"

namespace chromapane {
namespace jobs {
struct TJobControl;
}
using TSearchControl = jobs::TJobControl;
class TChromapane;
class TMappedText;
}

namespace chromapane::testhooks {

// Makes the line list in the control's constructor.
extern std::unique_ptr<TStringList> (*CreateLineList)();

// Called on a background search's worker thread before it reads a line; null
// by default. A test holds the worker here to change the document under it.
extern std::atomic<void (*)(const TSearchControl& Control)> SearchWorkerStarts;

// A copy's worker looks at its stop flag after this many rows (0: its own
// spacing), so a test can have it stop at any row.
extern std::atomic<int> CopySliceLines;

// Loads FileName into View's document as BeginLoadFromFile does, but leaves
// the indexing to the caller (TMappedText::Index, then View.FollowLoad()):
// returns the mapping to index, or null when the file was read whole.
std::shared_ptr<TMappedText> BeginLoadIndexedByCaller(TChromapane& View,
                                                      const std::string& FileName);

}  // namespace chromapane::testhooks
