// SPDX-License-Identifier: MIT
// Regular expressions through PCRE2's 8-bit library, in UTF mode.
#include "regexterm.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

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

// The shortest required text worth looking for before the expression runs.
constexpr std::size_t kShortestRequired = 3;

// Characters that stand for themselves outside a class, ASCII only.
bool LiteralCharacter(char Ch) {
  const auto Byte = static_cast<unsigned char>(Ch);
  if (Byte < 0x20 || Byte >= 0x7F) return false;
  return std::string_view("\\^$.[]|()?*+{}").find(Ch) == std::string_view::npos;
}

// The index just after the class that starts at Pattern[Start] ('['), or npos.
std::size_t AfterClass(std::string_view Pattern, std::size_t Start) {
  std::size_t At = Start + 1;
  if (At < Pattern.size() && Pattern[At] == '^') ++At;
  if (At < Pattern.size() && Pattern[At] == ']') ++At;  // a leading ] is a member
  while (At < Pattern.size()) {
    if (Pattern[At] == '\\') {
      At += 2;
    } else if (Pattern.substr(At, 2) == "[:") {
      const std::size_t End = Pattern.find(":]", At + 2);
      if (End == std::string_view::npos) return End;
      At = End + 2;
    } else if (Pattern[At] == ']') {
      return At + 1;
    } else {
      ++At;
    }
  }
  return std::string_view::npos;
}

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
  return std::unique_ptr<TRegexTerm>(
      new TRegexTerm(Compiled, IgnoreCase ? std::string() : RequiredLiteral(Pattern)));
}

std::string RequiredLiteral(std::string_view Pattern) {
  if (Pattern.find('|') != std::string_view::npos || Pattern.find("(?") != std::string_view::npos ||
      Pattern.find("(*") != std::string_view::npos)
    return {};
  std::string Best, Run;
  const auto EndRun = [&] {
    if (Run.size() > Best.size()) Best = Run;
    Run.clear();
  };
  int Depth = 0;
  for (std::size_t At = 0; At < Pattern.size();) {
    const char Ch = Pattern[At];
    if (Ch == '[') {
      EndRun();
      At = AfterClass(Pattern, At);
      if (At == std::string_view::npos) break;
      continue;
    }
    if (Ch == '\\') {
      // An escaped letter or digit is a class, a reference or a code: stop there.
      const unsigned char Next = At + 1 < Pattern.size() ? Pattern[At + 1] : 0;
      if (Next < 0x20 || Next >= 0x7F || std::isalnum(Next)) break;
      if (Depth == 0) Run.push_back(Pattern[At + 1]);
      At += 2;
      continue;
    }
    if (Ch == '(' || Ch == ')') {
      EndRun();
      Depth += Ch == '(' ? 1 : -1;
      ++At;
      continue;
    }
    if (Ch == '?' || Ch == '*' || Ch == '{') {
      // The character before may be left out: the run ends before it.
      if (!Run.empty()) Run.pop_back();
      EndRun();
      if (Ch == '{') {
        At = Pattern.find('}', At);
        if (At == std::string_view::npos) break;
      }
      ++At;
      continue;
    }
    if (Depth == 0 && LiteralCharacter(Ch)) {
      Run.push_back(Ch);
    } else {
      EndRun();  // ^ $ . +, a character outside ASCII, or anything in a group
    }
    ++At;
  }
  EndRun();
  return Best.size() >= kShortestRequired ? Best : std::string();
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
