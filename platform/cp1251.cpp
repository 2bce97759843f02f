// SPDX-License-Identifier: MIT
#include "cp1251.h"

namespace chromapane {

namespace {

// Unicode of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

// Bytes below 0x80 are ASCII and keep their value. From 0xC0 the Cyrillic letters run without
// gaps, so 0xE0 gives 0x0410 + 0x20 = U+0430. The rest index the table from 0x80.
char16_t Cp1251ToUnicode(unsigned char Byte) {
  if (Byte < 0x80) return Byte;
  if (Byte >= 0xC0) return char16_t(0x0410 + (Byte - 0xC0));
  return kHighHalf[Byte - 0x80];
}

QString DecodeCp1251(std::string_view Text) {
  // One byte gives one UTF-16 unit, so the loop fills the whole uninitialised buffer.
  QString Result(qsizetype(Text.size()), Qt::Uninitialized);
  QChar* Out = Result.data();
  for (unsigned char Byte : Text) {
    // The table's 0 marks byte 0x98, while a real NUL byte also decodes to 0; testing Byte tells
    // them apart, and the NUL survives.
    char16_t Code = Cp1251ToUnicode(Byte);
    *Out++ = QChar(Code == 0 && Byte != 0 ? kReplacement : Code);
  }
  return Result;
}

QString DecodeCp1251ForDisplay(std::string_view Text) {
  QString Result(qsizetype(Text.size()), Qt::Uninitialized);
  QChar* Out = Result.data();
  for (unsigned char Byte : Text) {
    char16_t Code = Cp1251ToUnicode(Byte);
    // Tabs and line breaks are replaced too, which keeps one visible cell per byte.
    if (Code < 0x20 || Code == 0x7F || Code == 0) Code = kReplacement;
    *Out++ = QChar(Code);
  }
  return Result;
}

std::string EncodeCp1251(const QString& Text) {
  std::string Result;
  Result.reserve(std::size_t(Text.size()));
  for (QChar Ch : Text) {
    const char16_t Code = Ch.unicode();
    char Byte = '?';
    if (Code < 0x80) {
      Byte = char(Code);
    } else if (Code >= 0x0410 && Code <= 0x044F) {
      Byte = char(0xC0 + (Code - 0x0410));
    } else {
      // U+20AC sits at index 8 and so becomes 0x88.
      for (int Index = 0; Index < 64; ++Index)
        if (kHighHalf[Index] == Code && Code != 0) Byte = char(0x80 + Index);
    }
    Result.push_back(Byte);
  }
  return Result;
}

}  // namespace chromapane
