// SPDX-License-Identifier: MIT
// Basic value types of the platform layer: colours, rectangles, shift states, virtual keys.
#pragma once

#include <cstdint>
#include <string>

#include "chromapane_export.h"

namespace chromapane {

using TColor = std::uint32_t;
using COLORREF = std::uint32_t;

// Colours are $00BBGGRR; values with the top bit set name a system colour.
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clTeal = 0x808000;
constexpr TColor clSystemColorFlag = 0x80000000;
constexpr TColor clActiveCaption = clSystemColorFlag | 2;
constexpr TColor clWindow = clSystemColorFlag | 5;
constexpr TColor clWindowText = clSystemColorFlag | 8;
constexpr TColor clHighlight = clSystemColorFlag | 13;
constexpr TColor clHighlightText = clSystemColorFlag | 14;

// Resolves system colours to $00BBGGRR through the application's palette.
CHROMAPANE_EXPORT COLORREF ColorToRGB(TColor Color);

constexpr std::uint8_t GetRValue(COLORREF c) {
  return c & 0xFF;
}
constexpr std::uint8_t GetGValue(COLORREF c) {
  return (c >> 8) & 0xFF;
}
constexpr std::uint8_t GetBValue(COLORREF c) {
  return (c >> 16) & 0xFF;
}
// The name is parenthesised so that a consumer's own RGB macro does not expand here.
constexpr COLORREF (RGB)(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return r | (g << 8) | (b << 16);
}

// A rectangle in pixels; Right and Bottom are exclusive.
struct CHROMAPANE_EXPORT TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

struct CHROMAPANE_EXPORT TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Modifier keys and mouse buttons held during an input event.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;

using Word = std::uint16_t;

// Virtual-key codes.
constexpr Word VK_BACK = 8;
constexpr Word VK_TAB = 9;
constexpr Word VK_RETURN = 13;
constexpr Word VK_SHIFT = 16;
constexpr Word VK_CONTROL = 17;
constexpr Word VK_MENU = 18;
constexpr Word VK_ESCAPE = 27;
constexpr Word VK_SPACE = 32;
constexpr Word VK_PRIOR = 33;
constexpr Word VK_NEXT = 34;
constexpr Word VK_END = 35;
constexpr Word VK_HOME = 36;
constexpr Word VK_LEFT = 37;
constexpr Word VK_UP = 38;
constexpr Word VK_RIGHT = 39;
constexpr Word VK_DOWN = 40;
constexpr Word VK_INSERT = 45;
constexpr Word VK_DELETE = 46;
constexpr Word VK_F1 = 112;
constexpr Word VK_F2 = 113;
constexpr Word VK_F3 = 114;
constexpr Word VK_F4 = 115;

// Scroll-bar identifiers and scroll codes carried by the scroll messages.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;
// The same codes by their horizontal names.
constexpr int SB_LINELEFT = SB_LINEUP;
constexpr int SB_LINERIGHT = SB_LINEDOWN;
constexpr int SB_PAGELEFT = SB_PAGEUP;
constexpr int SB_PAGERIGHT = SB_PAGEDOWN;
constexpr int SB_LEFT = SB_TOP;
constexpr int SB_RIGHT = SB_BOTTOM;

// Window-style bits that decide which scroll bars a control's window has.
constexpr unsigned WS_HSCROLL = 0x00100000;
constexpr unsigned WS_VSCROLL = 0x00200000;

// Dialog codes: which keys a control keeps from the dialog navigation.
constexpr int DLGC_WANTARROWS = 1;
constexpr int DLGC_WANTTAB = 2;
constexpr int DLGC_WANTALLKEYS = 4;
constexpr int DLGC_WANTCHARS = 128;

// Message-box styles and answers.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr int IDOK = 1;

// Raster operation of the block copies: source pixels copied unchanged.
constexpr unsigned SRCCOPY = 0x00CC0020;

// Font character sets.
constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t RUSSIAN_CHARSET = 204;

CHROMAPANE_EXPORT std::string IntToStr(long long Value);

}  // namespace chromapane
