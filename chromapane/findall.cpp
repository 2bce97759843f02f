// SPDX-License-Identifier: MIT
// The find engine and its counting worker.
#include "findall.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plaintext.h"

namespace chromapane {

namespace {
constexpr char kLowerCaseBit = 0x20;

bool IsAsciiText(QStringView Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](QChar Ch) { return Ch.unicode() >= 0x20 && Ch.unicode() < 0x7F; });
}

char LowerAscii(char Ch) {
  return Ch >= 'A' && Ch <= 'Z' ? char(Ch | kLowerCaseBit) : Ch;
}

char UpperAscii(char Ch) {
  return Ch >= 'a' && Ch <= 'z' ? char(Ch & ~kLowerCaseBit) : Ch;
}

// The first position from From before End where Text holds A or B; npos when none.
std::size_t FindEitherByte(std::string_view Text, std::size_t From, std::size_t End, char A,
                           char B) {
  std::size_t At = From;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  const __m128i WantA = _mm_set1_epi8(A), WantB = _mm_set1_epi8(B);
  for (; At + kBlock <= End; At += kBlock) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + At));
    const int Mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(Bytes, WantA), _mm_cmpeq_epi8(Bytes, WantB)));
    if (Mask) return At + std::size_t(__builtin_ctz(unsigned(Mask)));
  }
#endif
  for (; At < End; ++At)
    if (Text[At] == A || Text[At] == B) return At;
  return std::string_view::npos;
}

// Whether Text equals Lower (lower-case ASCII) ignoring the case of ASCII letters.
bool EqualsIgnoringAsciiCase(const char* Text, std::string_view Lower) {
  for (std::size_t Index = 0; Index < Lower.size(); ++Index)
    if (LowerAscii(Text[Index]) != Lower[Index]) return false;
  return true;
}

bool IsAsciiWordChar(char Ch) {
  const char Lower = LowerAscii(Ch);
  return (Lower >= 'a' && Lower <= 'z') || (Ch >= '0' && Ch <= '9') || Ch == '_';
}

QString PatternOf(const TFindQuery& Query) {
  QString Pattern =
      Query.RegularExpression ? Query.Text : QRegularExpression::escape(Query.Text);
  // Around the match, not around its ends: a whole word needs no word
  // character next to it, whatever the match begins or ends with.
  if (Query.WholeWord) Pattern = QStringLiteral("(?<!\\w)(?:%1)(?!\\w)").arg(Pattern);
  return Pattern;
}
}  // namespace

void RowTextOf(const TCellRow& Row, TRowText& Text) {
  Text.Text.clear();
  Text.Cell.clear();
  Text.CellEnd.clear();
  auto Append = [&](char32_t Ch, int Cell, int End) {
    const QString Units = QString::fromUcs4(&Ch, 1);
    for (const QChar Unit : Units) {
      Text.Text.append(Unit);
      Text.Cell.push_back(Cell);
      Text.CellEnd.push_back(End);
    }
  };
  for (int Column = 0; Column < int(Row.Cells.size()); ++Column) {
    const TCell& Cell = Row.Cells[std::size_t(Column)];
    if (Cell.Width == 0) continue;
    const int End = Column + (Cell.Width == 2 ? 2 : 1);
    Append(Cell.Ch, Column, End);
    for (const TCellMark& Mark : Row.Marks)
      if (int(Mark.Cell) == Column) Append(Mark.Ch, Column, End);
  }
}

TFinder::TFinder(const TFindQuery& Query, const TRowReading& Reading)
    : FReading(Reading), FMatchCase(Query.MatchCase), FWholeWord(Query.WholeWord) {
  if (Query.Text.isEmpty()) return;
  QRegularExpression::PatternOptions Options = QRegularExpression::UseUnicodePropertiesOption;
  if (!Query.MatchCase) Options |= QRegularExpression::CaseInsensitiveOption;
  FRegex = QRegularExpression(PatternOf(Query), Options);
  if (!FRegex.isValid()) {
    FError = FRegex.errorString();
    return;
  }
  FRegex.optimize();
  FValid = true;
  FPlainAscii = !Query.RegularExpression && IsAsciiText(Query.Text);
  if (!FPlainAscii) return;
  FNeedle = Query.Text.toStdString();
  if (!FMatchCase) std::transform(FNeedle.begin(), FNeedle.end(), FNeedle.begin(), LowerAscii);
}

void TFinder::Matches(std::string_view Stored, std::vector<TCellSpan>& Spans) const {
  Spans.clear();
  if (!FValid) return;
  TCellRow Row;
  StandaloneRowCells(Stored, FReading, Row);
  TRowText Text;
  RowTextOf(Row, Text);
  QRegularExpressionMatchIterator Each = FRegex.globalMatch(Text.Text);
  while (Each.hasNext()) {
    const QRegularExpressionMatch Match = Each.next();
    if (Match.capturedLength() == 0) continue;
    const auto Start = std::size_t(Match.capturedStart());
    const auto End = std::size_t(Match.capturedEnd());
    Spans.push_back(TCellSpan{Text.Cell[Start], Text.CellEnd[End - 1]});
  }
}

std::size_t TFinder::FindNeedle(std::string_view Haystack, std::size_t From) const {
  // Lines are short: the first byte found by memchr (in either case when case
  // does not matter) and the rest compared costs less than a general substring
  // search's set-up for each line, and less than folding the line first.
  const std::size_t Size = FNeedle.size();
  if (Size > Haystack.size()) return std::string_view::npos;
  const std::size_t End = Haystack.size() - Size + 1;
  const char First = FNeedle[0], OtherCase = FMatchCase ? First : UpperAscii(First);
  const std::string_view Rest = std::string_view(FNeedle).substr(1);
  while (From < End) {
    std::size_t At;
    if (First == OtherCase) {
      const void* Hit = std::memchr(Haystack.data() + From, First, End - From);
      if (!Hit) break;
      At = std::size_t(static_cast<const char*>(Hit) - Haystack.data());
    } else {
      At = FindEitherByte(Haystack, From, End, First, OtherCase);
      if (At == std::string_view::npos) break;
    }
    const char* After = Haystack.data() + At + 1;
    if (FMatchCase ? std::memcmp(After, Rest.data(), Rest.size()) == 0
                   : EqualsIgnoringAsciiCase(After, Rest))
      return At;
    From = At + 1;
  }
  return std::string_view::npos;
}

int TFinder::CountPlainAscii(std::string_view Line) const {
  // Unicode folding takes a few characters beyond ASCII to ASCII letters (the
  // Kelvin sign to k): UTF-8 lines with such bytes are left to the full match.
  if (!FMatchCase && FReading.Options.Utf8 && HasNonAsciiByte(Line)) return -1;
  const std::string_view Haystack = Line;
  int Count = 0;
  const std::size_t Size = FNeedle.size();
  for (std::size_t From = 0; From + Size <= Haystack.size();) {
    const std::size_t At = FindNeedle(Haystack, From);
    if (At == std::string_view::npos) break;
    const char Before = At == 0 ? ' ' : Line[At - 1];
    const char After = At + Size == Line.size() ? ' ' : Line[At + Size];
    // Whether a character beyond ASCII is a letter takes decoding: left to the full match.
    if (FWholeWord && ((Before & 0x80) || (After & 0x80))) return -1;
    const bool Whole = !FWholeWord || (!IsAsciiWordChar(Before) && !IsAsciiWordChar(After));
    // Matches do not overlap, as the regular expression's do not.
    if (Whole) {
      ++Count;
      From = At + Size;
    } else {
      From = At + 1;
    }
  }
  return Count;
}

int TFinder::Count(std::string_view Stored) const {
  if (!FValid) return 0;
  if (FPlainAscii) {
    thread_local std::string Stripped;
    std::string_view Visible;
    if (PlainVisibleText(Stored, Stripped, Visible))
      if (const int Count = CountPlainAscii(Visible); Count >= 0) return Count;
  }
  std::vector<TCellSpan> Spans;
  Matches(Stored, Spans);
  return int(Spans.size());
}

bool TFinder::FindFrom(const TLineSource& Source, int Lines, TTextPos Pos, bool Down,
                       int& FoundLine, TCellSpan& Found) const {
  if (!FValid || Lines <= 0) return false;
  const int Start = std::clamp(Pos.Line, 0, Lines - 1);
  std::vector<TCellSpan> Spans;
  // Every line once, starting and ending with the start line: at the end its
  // part on the other side of Pos is searched.
  for (int Step = 0; Step <= Lines; ++Step) {
    const int Line = Down ? (Start + Step) % Lines : ((Start - Step) % Lines + Lines) % Lines;
    const bool First = Step == 0, Last = Step == Lines;
    const std::string_view Stored = Source(Line);
    if (!First && !Last && Count(Stored) == 0) continue;
    Matches(Stored, Spans);
    if (!Down) std::reverse(Spans.begin(), Spans.end());
    for (const TCellSpan& Span : Spans) {
      const bool After = Span.First >= Pos.Column;
      const bool Before = Span.Last <= Pos.Column;
      if (First && (Down ? !After : !Before)) continue;
      if (Last && (Down ? After : Before)) continue;
      FoundLine = Line;
      Found = Span;
      return true;
    }
  }
  return false;
}

std::int64_t TMatchTally::IndexOf(int Line, int MatchInLine) const {
  const auto At = std::lower_bound(Lines.begin(), Lines.end(), Line);
  if (At == Lines.end() || *At != Line) return -1;
  return Before[std::size_t(At - Lines.begin())] + MatchInLine;
}

namespace {
// Documents shorter than this are counted by one thread.
constexpr int kSplitFromLines = 1 << 16;
// Lines a counting thread counts between two looks at the shared progress.
constexpr int kProgressBatch = 4096;

// Room for the tally of Span lines, guessed from the lines with matches among
// the Sampled lines counted first, with an eighth more: one allocation instead
// of a vector doubled a score of times, each time copied into fresh pages.
void ReserveForDensity(TMatchTally& Tally, int Sampled, int Span) {
  if (Sampled <= 0) return;
  const auto Guess = std::size_t(double(Tally.Lines.size()) / Sampled * Span * 9 / 8);
  const std::size_t Room = std::min(std::size_t(Span), Guess + kProgressBatch);
  Tally.Lines.reserve(Room);
  Tally.Before.reserve(Room);
}

// Counts the matches of lines From to To - 1 with a finder of its own,
// adding the lines done to the job's progress and the matches found to Found
// after every kProgressBatch lines and then calling After, if set, on this
// thread. The tally is built on the counting thread's own stack (two halves
// counted at once into tallies side by side would share a cache line that
// both threads write for every line with a match), with room for the
// matching lines of Span lines, as many as it will hold once merged.
TMatchTally CountRange(const TFindQuery& Query, const TRowReading& Reading,
                       const TLineSource& Source, int From, int To, int Span,
                       jobs::TJobControl& Control, std::atomic<std::int64_t>& Found,
                       const std::function<void()>& After) {
  const TFinder Finder(Query, Reading);
  TMatchTally Tally;
  std::int64_t Reported = 0;
  for (int Line = From; Line < To;) {
    if (Control.Stopped()) break;
    const int BatchStart = Line;
    const int BatchEnd = std::min(To, Line + kProgressBatch);
    for (; Line < BatchEnd; ++Line) {
      if (const int Count = Finder.Count(Source(Line)); Count > 0) {
        Tally.Lines.push_back(Line);
        Tally.Before.push_back(Tally.Total);
        Tally.Total += Count;
      }
    }
    if (BatchStart == From) ReserveForDensity(Tally, BatchEnd - From, Span);
    Control.Count(BatchEnd - BatchStart);
    Found += Tally.Total - Reported;
    Reported = Tally.Total;
    if (After) After();
  }
  return Tally;
}

// Tally's counts after First's: the matches of a later part of the document.
void AppendTally(TMatchTally& First, const TMatchTally& Second) {
  First.Lines.insert(First.Lines.end(), Second.Lines.begin(), Second.Lines.end());
  First.Before.reserve(First.Lines.size());
  for (const std::int64_t Before : Second.Before) First.Before.push_back(First.Total + Before);
  First.Total += Second.Total;
}
}  // namespace

void TMatchCounter::Start(const TFindQuery& Query, const TRowReading& Reading, int Lines,
                          TLineSource Source, TProgress Progress, TDone Done) {
  FJob.Cancel();
  FJob.ResetProgress();
  FJob.Control().Total.store(Lines);
  FJob.Start([Query, Reading, Lines, Source = std::move(Source), Progress = std::move(Progress),
              Done = std::move(Done)](const jobs::TJobRun& Run) {
    // The document is counted in two halves at once, the second on a thread
    // of its own under the same stop flag; progress is reported from this
    // thread only, one report for every kProgressLines lines counted by either.
    jobs::TJobControl& Control = Run.Control();
    std::atomic<std::int64_t> Found{0};
    int Reports = 0;
    const auto Report = [&] {
      const int Due = int(Control.Done.load(std::memory_order_relaxed) / kProgressLines);
      for (; Reports < Due; ++Reports) {
        if (!Progress) continue;
        const int LinesDone = (Reports + 1) * kProgressLines;
        const std::int64_t Count = Found;
        Run.Post([Progress, LinesDone, Count] { Progress(LinesDone, Count); });
      }
    };
    const int Middle = Lines >= kSplitFromLines ? Lines / 2 : Lines;
    TMatchTally Later;
    std::thread SecondHalf;
    if (Middle < Lines)
      SecondHalf = std::thread([&] {
        Later = CountRange(Query, Reading, Source, Middle, Lines, Lines - Middle, Control, Found,
                           nullptr);
      });
    // The first half's tally takes in the second's: room for both.
    TMatchTally Tally =
        CountRange(Query, Reading, Source, 0, Middle, Lines, Control, Found, Report);
    if (SecondHalf.joinable()) SecondHalf.join();
    if (Run.Stopped()) return;
    Report();
    AppendTally(Tally, Later);
    if (!Done) return;
    // Shared, so that the posted call stays copyable and the tally is moved, not copied.
    auto Result = std::make_shared<TMatchTally>(std::move(Tally));
    Run.Post([Done, Result] { Done(std::move(*Result)); });
  });
}

}  // namespace chromapane
