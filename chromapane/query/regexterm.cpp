// SPDX-License-Identifier: MIT
// Regular expressions through PCRE2's 8-bit library, in UTF mode.
#include "regexterm.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace chromapane::query {

namespace {
// Backtracking steps one line may take before the expression gives up on it:
// far more than any sensible pattern needs on a long line, reached within
// milliseconds by a catastrophic one.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

pcre2_code* CodeOf(void* Code) {
  return static_cast<pcre2_code*>(Code);
}

// What one thread needs to match: the match data and the limits, made once.
struct TMatchScratch {
  pcre2_match_data* Data = pcre2_match_data_create(1, nullptr);
  pcre2_match_context* Context = MakeContext();
  ~TMatchScratch() {
    pcre2_match_data_free(Data);
    pcre2_match_context_free(Context);
  }
  static pcre2_match_context* MakeContext() {
    pcre2_match_context* Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(Context, kMatchLimit);
    pcre2_set_depth_limit(Context, kDepthLimit);
    return Context;
  }
};

std::string ErrorText(int Code) {
  PCRE2_UCHAR Buffer[256];
  const int Length = pcre2_get_error_message(Code, Buffer, sizeof Buffer);
  return Length > 0 ? std::string(reinterpret_cast<const char*>(Buffer), std::size_t(Length))
                    : std::string("invalid regular expression");
}
}  // namespace

std::unique_ptr<TRegexTerm> TRegexTerm::Compile(std::string_view Pattern, bool IgnoreCase,
                                                std::string& Error, std::size_t& ErrorOffset) {
  int Code = 0;
  PCRE2_SIZE Offset = 0;
  const std::uint32_t Options = PCRE2_UTF | (IgnoreCase ? PCRE2_CASELESS : 0);
  pcre2_code* Compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                                       Options, &Code, &Offset, nullptr);
  if (!Compiled) {
    Error = ErrorText(Code);
    ErrorOffset = Offset;
    return nullptr;
  }
  // Without a JIT (an unsupported processor) the interpreter matches instead.
  pcre2_jit_compile(Compiled, PCRE2_JIT_COMPLETE);
  return std::unique_ptr<TRegexTerm>(new TRegexTerm(Compiled));
}

TRegexTerm::~TRegexTerm() {
  pcre2_code_free(CodeOf(FCode));
}

TRegexTerm::TResult TRegexTerm::Match(std::string_view Text) const {
  thread_local TMatchScratch Scratch;
  const int Result = pcre2_match(CodeOf(FCode), reinterpret_cast<PCRE2_SPTR>(Text.data()),
                                 Text.size(), 0, PCRE2_NO_UTF_CHECK, Scratch.Data, Scratch.Context);
  if (Result >= 0) return TResult::Match;
  if (Result == PCRE2_ERROR_NOMATCH) return TResult::NoMatch;
  // Too much backtracking, too deep, or the JIT's stack full: the pattern
  // gave up on this line.
  return TResult::LimitHit;
}

}  // namespace chromapane::query
