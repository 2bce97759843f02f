// SPDX-License-Identifier: MIT
// Following a growing file, as tail -f does: the decision what a change of the
// file asks for, and the splitting of appended bytes into lines when the last
// line may still be unfinished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stringlist.h"

namespace chromapane {

// What identifies a file's contents cheaply: its inode and its size.
struct TFileStamp {
  std::uint64_t Inode = 0;
  std::int64_t Size = -1;  // -1: the file could not be read
  bool operator==(const TFileStamp&) const = default;
};

// What a followed file's change asks of the view.
enum class TFollowAction : std::uint8_t {
  None,    // nothing changed (or the file is gone for now)
  Append,  // bytes were added at the end: read only those
  Reload,  // truncated or replaced (rotated): read it all again
};

// Compares the stamp the view was read at with the file's stamp now.
TFollowAction DecideFollowAction(const TFileStamp& Known, const TFileStamp& Now);

// Lines made from appended bytes. When ReplacesLast is set the first line is
// the document's unfinished last line with its newly arrived rest: it takes
// that line's place.
struct TAppendedLines {
  bool ReplacesLast = false;
  std::vector<std::string> Lines;
};

// Splits bytes appended to a document into lines as TStringList::LoadFromFile
// splits a file, keeping an unfinished last line (and a CR that an LF may yet
// follow) across calls.
class TAppendSplitter {
 public:
  explicit TAppendSplitter(TLineBreaks Breaks = lbCrOrLf) : FBreaks(Breaks) {}

  // Starts after a document whose whole text (or at least its last line with
  // its break) is Text, read with Breaks and Nul.
  void Reset(std::string_view Text, TLineBreaks Breaks, TNulBytes Nul = nbEndText);
  // The lines that Bytes, appended to the text so far, add or complete.
  TAppendedLines Split(std::string_view Bytes);

 private:
  TLineBreaks FBreaks;
  TNulBytes FNul = nbEndText;
  std::string FOpenLine;  // the last line, not yet ended by a break
  bool FHasOpenLine = false;
  bool FPendingCr = false;  // the text so far ends in a CR, which ended a line
};

}  // namespace chromapane
