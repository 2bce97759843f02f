// SPDX-License-Identifier: MIT
// A regular expression over UTF-8 text, compiled once (with the JIT where the
// processor has it) and matched with a bound on backtracking, so that a
// pattern such as /(a+)+$/ gives up on a line instead of hanging the search.
#pragma once

#include <cstddef>
#include <memory>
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

 private:
  explicit TRegexTerm(void* Code) : FCode(Code) {}
  void* FCode;  // pcre2_code_8, kept out of this header
};

}  // namespace chromapane::query
