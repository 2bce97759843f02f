// SPDX-License-Identifier: MIT
// Code page 1251: the 8-bit character set of documents and messages.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace chromapane {

// Decodes 8-bit text so that every byte becomes exactly one character: control
// characters and the one unassigned byte become U+FFFD, drawn as one visible cell.
QString DecodeCp1251ForDisplay(std::string_view Text);

// Decodes 8-bit text faithfully (control characters stay themselves), for messages.
QString DecodeCp1251(std::string_view Text);

// Encodes text as code page 1251; characters the code page lacks become '?'.
std::string EncodeCp1251(const QString& Text);

// The Unicode character of one byte, 0 for the unassigned byte 0x98.
char16_t Cp1251ToUnicode(unsigned char Byte);

}  // namespace chromapane
