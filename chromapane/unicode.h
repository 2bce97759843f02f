// SPDX-License-Identifier: MIT
// Unicode building blocks for UTF-8 documents: decoding and encoding, the cells
// a character takes, search folding and search, and encoding detection.
// Pure code, no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chromapane_export.h"

namespace chromapane {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// One character decoded from the front of some bytes: the code point and the bytes it took.
struct CHROMAPANE_EXPORT TDecodedChar {
  char32_t Ch;
  std::uint8_t Length;
  bool operator==(const TDecodedChar&) const = default;
};

// Decodes a character that does not start with an ASCII byte (see DecodeUtf8).
CHROMAPANE_EXPORT TDecodedChar DecodeUtf8NonAscii(const unsigned char* Bytes,
                                                  std::size_t Available);

// One character decoded from the front of Bytes (Available > 0 bytes). Bad bytes give
// U+FFFD once per maximal subpart, as the Unicode standard recommends: a lead byte and
// the continuation bytes after it that could still begin a valid character (cut off by
// the end or by any other byte) take one replacement together; every other bad byte
// (a lone continuation, a byte that never leads, the first byte of an overlong,
// surrogate or above-U+10FFFF form) takes one of its own. Nothing is dropped.
inline TDecodedChar DecodeUtf8(const unsigned char* Bytes, std::size_t Available) {
  if (Bytes[0] < 0x80) return {Bytes[0], 1};
  return DecodeUtf8NonAscii(Bytes, Available);
}

// Appends the UTF-8 of Ch to Out (U+FFFD for surrogates and values above U+10FFFF).
CHROMAPANE_EXPORT void AppendUtf8(std::string& Out, char32_t Ch);

// Cells a character takes in a terminal: 2 for East Asian wide and fullwidth characters
// and emoji shown as emoji by default; 0 for combining marks, zero-width characters,
// variation selectors and Hangul medial and final jamo; 1 otherwise, controls included.
CHROMAPANE_EXPORT int CharCells(char32_t Ch);

// Search folding of one character: simple case folding, then the Latin/Cyrillic
// look-alike folding of the code-page-1251 search (FoldTable), so that a UTF-8 search
// finds what the 8-bit search finds for the same letters.
CHROMAPANE_EXPORT char32_t FoldForSearch(char32_t Ch);

// Finds the folded Needle (each code point already FoldForSearch'ed) in the UTF-8
// Haystack, decoding and folding as it goes. Returns the byte offset of the first match
// and sets MatchBytes to its length in bytes; npos when absent. An empty needle matches
// at 0 with no bytes.
CHROMAPANE_EXPORT std::size_t FindFoldedUtf8(std::string_view Haystack, std::u32string_view Needle,
                                             std::size_t& MatchBytes);

// Document encodings.
enum TDetectedEncoding : std::uint8_t { deCp1251, deUtf8, deUtf16Le, deUtf16Be };

// The encoding found and the length of the byte-order mark that told it (0 for none).
struct CHROMAPANE_EXPORT TDetection {
  TDetectedEncoding Encoding;
  std::size_t BomLength;
  bool operator==(const TDetection&) const = default;
};

// Detects the encoding from the first bytes of a file: a byte-order mark decides; else
// UTF-8 when Head is valid UTF-8 holding at least one complete multi-byte sequence (a
// sequence cut off at the end of Head counts as valid); else code page 1251.
CHROMAPANE_EXPORT TDetection DetectEncoding(std::string_view Head);

// UTF-16 bytes (without a byte-order mark) as UTF-8: surrogate pairs joined, unpaired
// surrogates and an odd last byte become U+FFFD, NUL characters stay NUL bytes.
CHROMAPANE_EXPORT std::string Utf16ToUtf8(std::string_view Bytes, bool BigEndian);

}  // namespace chromapane
