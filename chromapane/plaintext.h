// SPDX-License-Identifier: MIT
// Lines that need no interpreter: text with no control byte but plain colour
// sequences (ESC [ digits and semicolons m), which every mode reads alike and
// shows as nothing, so that their visible text is their bytes less those
// sequences. Pure code, for the fast paths of find and copy.
#pragma once

#include <string>
#include <string_view>

namespace chromapane {

// Whether Text has a byte below 0x20 or 0x7F (a line with one may move or
// rewrite cells: only the interpreter knows what it shows).
bool HasControlByte(std::string_view Text);
// Whether Text has a byte of 0x80 or above.
bool HasNonAsciiByte(std::string_view Text);
// The text Line shows when its only escapes are plain colour sequences and it
// has no other control byte: Visible views Line itself or Out (which holds
// the bytes less those sequences). False otherwise.
bool PlainVisibleText(std::string_view Line, std::string& Out, std::string_view& Visible);

}  // namespace chromapane
