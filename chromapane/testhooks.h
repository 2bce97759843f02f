// Seams the tests use to make the control's own steps fail; not installed.
#pragma once

#include <atomic>
#include <memory>

#include "stringlist.h"

namespace chromapane {
struct TSearchControl;
}

namespace chromapane::testhooks {

// Makes the line list in the control's constructor.
extern std::unique_ptr<TStringList> (*CreateLineList)();

// Called on a background search's worker thread before it reads a line; null
// by default. A test holds the worker here to change the document under it.
extern std::atomic<void (*)(const TSearchControl& Control)> SearchWorkerStarts;

}  // namespace chromapane::testhooks
