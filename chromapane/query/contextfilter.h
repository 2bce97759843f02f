// SPDX-License-Identifier: MIT
// Which lines a filtered listing shows, decided line by line in reading order:
// each matching line with up to N lines of context before and after it, and a
// separator between groups of shown lines that do not touch (as grep -C does).
#pragma once

#include <deque>
#include <utility>

namespace chromapane::query {

// Holds back at most Context lines (with what the caller shows for them) until
// it is known whether a later match needs them.
template <typename TPayload>
class TContextFilter {
 public:
  /// A filter that shows Context lines around each match.
  explicit TContextFilter(int Context) : FContext(Context) {}

  /// Takes line Index (indices ascending) and calls ShowLine(Index, Payload)
  /// for every line that is shown from now, ShowSeparator() before a group
  /// that does not follow the previous one directly.
  template <class TShowLine, class TShowSeparator>
  void Take(int Index, bool Match, TPayload Payload, TShowLine&& ShowLine,
            TShowSeparator&& ShowSeparator) {
    if (Match) {
      const int First = FBefore.empty() ? Index : FBefore.front().first;
      if (FLastShown >= 0 && First > FLastShown + 1) ShowSeparator();
      for (auto& [Line, Held] : FBefore) ShowLine(Line, std::move(Held));
      FBefore.clear();
      ShowLine(Index, std::move(Payload));
      FLastShown = Index;
      FAfterLeft = FContext;
    } else if (FAfterLeft > 0) {
      ShowLine(Index, std::move(Payload));
      FLastShown = Index;
      --FAfterLeft;
    } else if (FContext > 0) {
      FBefore.emplace_back(Index, std::move(Payload));
      if (int(FBefore.size()) > FContext) FBefore.pop_front();
    }
  }

 private:
  int FContext;
  int FLastShown = -1;
  int FAfterLeft = 0;
  std::deque<std::pair<int, TPayload>> FBefore;
};

}  // namespace chromapane::query
