// SPDX-License-Identifier: MIT
// The keys that scroll the view: each row maps a key (with or without Ctrl held
// alone) to a scroll code on one axis.
#pragma once

#include <array>

#include "types.h"

namespace chromapane {

struct TScrollKey {
  Word Key;
  bool Ctrl;
  int Bar;   // SB_HORZ or SB_VERT
  int Code;  // SB_LINEUP .. SB_BOTTOM
};

inline constexpr std::array<TScrollKey, 16> ScrollKeyTable = {{
    {VK_LEFT, false, SB_HORZ, SB_LINELEFT},
    {VK_RIGHT, false, SB_HORZ, SB_LINERIGHT},
    {VK_LEFT, true, SB_HORZ, SB_PAGELEFT},
    {VK_RIGHT, true, SB_HORZ, SB_PAGERIGHT},
    {VK_HOME, false, SB_VERT, SB_TOP},
    {VK_END, false, SB_VERT, SB_BOTTOM},
    {VK_SPACE, false, SB_VERT, SB_PAGEDOWN},
    {VK_UP, false, SB_VERT, SB_LINEUP},
    {VK_DOWN, false, SB_VERT, SB_LINEDOWN},
    {VK_PRIOR, false, SB_VERT, SB_PAGEUP},
    {VK_NEXT, false, SB_VERT, SB_PAGEDOWN},
    {VK_F2, false, SB_VERT, SB_PAGEUP},
    {VK_F3, false, SB_VERT, SB_TOP},
    {VK_F4, false, SB_VERT, SB_BOTTOM},
    {VK_HOME, true, SB_HORZ, SB_LEFT},
    {VK_END, true, SB_HORZ, SB_RIGHT},
}};

// The first row for Key with Ctrl as the only modifier (CtrlOnly) or not; null
// when no row matches.
constexpr const TScrollKey* FindScrollKey(Word Key, bool CtrlOnly) {
  for (const TScrollKey& Row : ScrollKeyTable)
    if (Row.Key == Key && Row.Ctrl == CtrlOnly) return &Row;
  return nullptr;
}

// The new position of one axis for a scroll code; the caller clamps it.
constexpr int NewScrollPos(int Code, int ThumbPos, int Pos, int Page, int Max) {
  switch (Code) {
    case SB_LINEUP:
      return Pos - 1;
    case SB_LINEDOWN:
      return Pos + 1;
    case SB_PAGEUP:
      return Pos - Page;
    case SB_PAGEDOWN:
      return Pos + Page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return ThumbPos;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return Max;
    default:
      return Pos;
  }
}

}  // namespace chromapane
