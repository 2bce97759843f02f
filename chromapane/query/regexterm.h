// SPDX-License-Identifier: MIT
// A regular expression over UTF-8 text, compiled once (with the JIT where the
// processor has it) and matched with a bound on backtracking, so that a
// pattern such as /(a+)+$/ gives up on a line instead of hanging the search.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string>
#include <string_view>

namespace chromapane::query {

class TRegexTerm {
 public:
  enum class TResult { NoMatch, Match, LimitHit };

  // Compiles Pattern; null with Error and ErrorOffset (in Pattern) set when
  // it is not a valid expression.
  static std::unique_ptr<TRegexTerm> Compile(std::string_view Pattern, bool IgnoreCase,
                                             std::string& Error, std::size_t& ErrorOffset);
  ~TRegexTerm();
  TRegexTerm(const TRegexTerm&) = delete;
  TRegexTerm& operator=(const TRegexTerm&) = delete;

  // Whether Text (valid UTF-8) holds a match; safe on several threads at once.
  TResult Match(std::string_view Text) const;
  // ASCII text that every match holds, as RequiredLiteral finds it; empty
  // when the expression ignores case or none is known.
  const std::string& RequiredText() const { return FRequired; }

 private:
  TRegexTerm(void* Code, std::string Required) : FCode(Code), FRequired(std::move(Required)) {}
  void* FCode;  // pcre2_code_8, kept out of this header
  std::string FRequired;
};

// The longest run of plain ASCII characters, at least three, that every match
// of the case-sensitive Pattern holds: taken only outside groups and classes,
// without the character a quantifier may drop, and only from patterns with no
// alternation and no inline options. Empty when none is certain.
std::string RequiredLiteral(std::string_view Pattern);

}  // namespace chromapane::query
