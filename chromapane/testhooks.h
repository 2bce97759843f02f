// Seams the tests use to make the control's own steps fail; not installed.
#pragma once

#include <memory>

#include "stringlist.h"

namespace chromapane::testhooks {

// Makes the line list in the control's constructor.
extern std::unique_ptr<TStringList> (*CreateLineList)();

}  // namespace chromapane::testhooks
