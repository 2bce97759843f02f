// SPDX-License-Identifier: MIT
// The find engine: a query (text, case, whole word, regular expression)
// matched against the visible text of lines, so that escape bytes never match;
// finding the next or previous match from a position; and counting every
// match of a document on a worker thread, with progress and cancel.
// Pure code: no widget is touched, lines come from a line source.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "findquery.h"
#include "job.h"
#include "rowcells.h"
#include "selection.h"

namespace chromapane {

// One match in a line: cells [First, Last).
struct TCellSpan {
  int First = 0;
  int Last = 0;
  bool operator==(const TCellSpan&) const = default;
};

// The stored line Index of a document; valid while the document is unchanged.
using TLineSource = std::function<std::string_view(int Index)>;

// A query made ready for matching lines read one way.
class TFinder {
 public:
  TFinder(const TFindQuery& Query, const TRowReading& Reading);

  // False for an empty text or a regular expression that does not compile;
  // ErrorText then says why (empty for an empty text).
  bool Valid() const { return FValid; }
  const QString& ErrorText() const { return FError; }

  // The cells of every match in the stored line, left to right.
  void Matches(std::string_view Stored, std::vector<TCellSpan>& Spans) const;
  // How many matches the stored line has (a fast path for plain ASCII lines).
  int Count(std::string_view Stored) const;

  // The first match after Pos (Down) or the last one before it, among Lines
  // lines, wrapping round the document's ends once; false when there is none.
  bool FindFrom(const TLineSource& Source, int Lines, TTextPos Pos, bool Down, int& FoundLine,
                TCellSpan& Found) const;

 private:
  // The matches of the plain ASCII text in Line, a line of visible text; -1
  // when only the full match can tell.
  int CountPlainAscii(std::string_view Line) const;
  // Where FNeedle next occurs in Haystack from From, in any case of its ASCII
  // letters unless MatchCase; npos when nowhere.
  std::size_t FindNeedle(std::string_view Haystack, std::size_t From) const;

  TRowReading FReading;
  QRegularExpression FRegex;
  std::string FNeedle;  // plain ASCII text, folded to lower case unless MatchCase
  bool FMatchCase = false;
  bool FWholeWord = false;
  bool FPlainAscii = false;
  bool FValid = false;
  QString FError;
};

// The counts a finished count leaves: the total and, for each line with
// matches, how many matches come before it (to number the current match).
struct TMatchTally {
  std::int64_t Total = 0;
  std::vector<int> Lines;
  std::vector<std::int64_t> Before;
  // The number (from 0) of the match that is MatchInLine-th in line Line, or -1.
  std::int64_t IndexOf(int Line, int MatchInLine) const;
};

// Counts the matches of a query over a document as a background job.
class TMatchCounter {
 public:
  using TProgress = std::function<void(int LinesDone, std::int64_t Count)>;
  using TDone = std::function<void(TMatchTally Tally)>;
  // Lines between two progress reports.
  static constexpr int kProgressLines = 1 << 16;

  // How Progress and Done reach the owner's thread; without a poster they
  // are called on the worker thread.
  void SetPoster(jobs::TPoster Poster) { FJob.SetPoster(std::move(Poster)); }
  // Cancels a count under way, then counts Lines lines of Source. Progress and
  // Done are posted; none arrives after a cancel or a newer start.
  void Start(const TFindQuery& Query, const TRowReading& Reading, int Lines, TLineSource Source,
             TProgress Progress, TDone Done);
  // Stops a count under way and waits for its thread.
  void Cancel() { FJob.Cancel(); }
  bool Running() const { return FJob.Running(); }

 private:
  jobs::TJob FJob;
};

// The visible text of a row as UTF-16, with the cell each unit starts in and
// the cell after its character.
struct TRowText {
  QString Text;
  std::vector<int> Cell;
  std::vector<int> CellEnd;
};
void RowTextOf(const TCellRow& Row, TRowText& Text);

}  // namespace chromapane
