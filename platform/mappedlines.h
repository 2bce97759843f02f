// SPDX-License-Identifier: MIT
// TMappedLinesAccess: the mapping behind a TStringList's lines, for the
// library's own code, its tests and benchmarks; not installed, so that the
// installed interface does not depend on how a large file is read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "mappedtext.h"
#include "stringlist.h"

namespace chromapane {

class TMappedText;

class TMappedLinesAccess {
 public:
  // Lines.LoadFromFile that leaves the indexing of a mapped file to the caller
  // (TMappedText::Index on any thread, then Lines.FollowIndex); returns that
  // mapping, or null when the file was read completely in memory. A
  // GrowthReserve above the file's size maps that much, for a file that grows
  // (TMappedText::Grow).
  static std::shared_ptr<TMappedText> BeginLoadFromFile(TStringList& Lines,
                                                        const std::string& FileName,
                                                        TLineBreaks Breaks = lbCrOrLf,
                                                        const TTextConverter& Convert = {},
                                                        TNulBytes Nul = nbEndText,
                                                        std::size_t GrowthReserve = 0) {
    return Lines.BeginLoadFromFile(FileName, Breaks, Convert, Nul, GrowthReserve);
  }

  // Makes Lines show the lines of Text (a mapping, or a text read through a
  // source), which the caller indexes (TMappedText::Index, then
  // Lines.FollowIndex).
  static void ShowMappedText(TStringList& Lines, std::shared_ptr<TMappedText> Text) {
    Lines.RefuseChangeOfSomeLines();
    if (Lines.FSource) {
      Lines.FHeadingSpacing = 0;
      Lines.FHeadingTexts.clear();
      return ShowMappedText(*Lines.FSource, std::move(Text));
    }
    Lines.Clear();
    Text->NotePhrase(Lines.FNotedPhrase);
    Lines.AdoptMapped(std::move(Text));
  }

  // The mapping whose lines Lines shows (between heading rows when they are
  // shown; no change since loading), or null: lets a search read the file's
  // bytes in bulk instead of line by line.
  static const TMappedText* MappedLines(const TStringList& Lines) { return Lines.MappedLines(); }
};

}  // namespace chromapane
