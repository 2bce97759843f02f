// SPDX-License-Identifier: MIT
// The background filter: walks the lines in order carrying the colour state
// from line to line, decides plain lines on their bytes and the rest on their
// cells, and publishes each chunk's matches as the chunk completes.
//
// With two threads the range is cut in two halves of whole chunks. When the
// state at a line's start matters (terminal mode, whose character sets change
// what letters show, or a query that reads colours) the second thread first
// runs the first half's lines through the state-only scan, which builds no
// cells, to learn the state at its own start; then it scans its half.
#include "filterjob.h"

#include <algorithm>
#include <thread>

#include "bytefilter.h"
#include "querytree.h"
#include "rowcells.h"
#include "types.h"

namespace chromapane::query {

namespace {

// Whether Node or a node under it reads the line's characters.
bool ReadsText(const TQueryNode& Node) {
  if (Node.Kind == TNodeKind::Text || Node.Kind == TNodeKind::ExactText ||
      Node.Kind == TNodeKind::Regex)
    return true;
  return std::any_of(Node.Children.begin(), Node.Children.end(),
                     [](const auto& Child) { return ReadsText(*Child); });
}

// Whether two cells look alike to every rendering term: the same colours,
// attributes and link, both shown or both not, both blank or both inked.
bool LookAlike(const TCell& A, const TCell& B) {
  return A.Fg == B.Fg && A.Bg == B.Bg && A.Flags == B.Flags && A.Link == B.Link &&
         (A.Width == 0) == (B.Width == 0) && (A.Ch == U' ') == (B.Ch == U' ');
}

// Keeps one cell of each run of cells that look alike. Rendering terms ask
// whether any cell is drawn some way, so the answer stays; each colour is then
// resolved once a run instead of once a cell.
void KeepOneCellPerLook(TCellRow& Row) {
  Row.Cells.erase(std::unique(Row.Cells.begin(), Row.Cells.end(), LookAlike), Row.Cells.end());
  Row.Marks.clear();
}

// The cells of a classic line, one for each look in each colour run: an
// inked one where the run shows a glyph, a blank one where it shows a space.
// This is KeepOneCellPerLook of the line's cells, up to order, without
// building them; false (State untouched) when the line holds UTF-8
// characters beyond ASCII or may run past the row's end.
bool ClassicLooks(std::string_view Line, TColourState& State, const TColourDefaults& Defaults,
                  bool Utf8, TCellRow& Row) {
  if (Line.size() > std::size_t(kMaxLineCells)) return false;
  const TColourState Before = State;
  bool Decodes = false;
  Row.Clear();
  InterpretLine(Line, State, Defaults, [&](const TColourRun& Run) {
    bool Inked = false, Blank = false;
    for (std::size_t Pos = Run.Offset; Pos < Run.Offset + Run.Length; ++Pos) {
      const auto Byte = (unsigned char)Line[Pos];
      Decodes |= Utf8 && Byte >= 0x80;
      (Byte == ' ' ? Blank : Inked) = true;
    }
    TCell Cell;
    Cell.Fg = RgbColour(ColorToRGB(Run.Color));
    if (Blank) Row.Cells.push_back(Cell);
    Cell.Ch = U'x';
    if (Inked) Row.Cells.push_back(Cell);
  });
  if (Decodes) State = Before;
  return !Decodes;
}

// Adds a cell drawn with Pen for each look Text shows: a blank, a glyph.
void AddLooks(std::string_view Text, const TCellPen& Pen, TCellRow& Row) {
  TCell Cell;
  Cell.Fg = Pen.Fg;
  Cell.Bg = Pen.Bg;
  Cell.Flags = Pen.Flags;
  if (Text.find(' ') != std::string_view::npos) Row.Cells.push_back(Cell);
  Cell.Ch = U'x';
  if (Text.find_first_not_of(' ') != std::string_view::npos) Row.Cells.push_back(Cell);
}

// The cells of a terminal line that is plain but for colour sequences, one
// for each look between two sequences; the sequences bring the pen on.
void TerminalLooks(std::string_view Line, TTermState& State, const TTermOptions& Options,
                   TScanMemo& Memo, TCellRow& Row) {
  constexpr char kEscape = 0x1B;
  Row.Clear();
  for (std::size_t Pos = 0; Pos < Line.size();) {
    const std::size_t Escape = std::min(Line.find(kEscape, Pos), Line.size());
    if (Escape > Pos) AddLooks(Line.substr(Pos, Escape - Pos), State.Pen, Row);
    if (Escape == Line.size()) break;
    const std::size_t Length = ColourSequenceLength(Line.substr(Escape));
    ScanTerminalLine(Line.substr(Escape, Length), State, Options, Memo);
    Pos = Escape + Length;
  }
}

// Decides line after line whether the query matches, the bytes first.
class TLineJudge {
 public:
  TLineJudge(const TQuery& Query, const TFilterReading& Reading)
      : FQuery(Query),
        FReading(Reading),
        FBytes(Query, Reading.Options.Utf8),
        FLooksOnly(Query.Root() && !ReadsText(*Query.Root())) {}

  bool Matches(std::string_view Line, TTermState& State, bool& LimitHit) {
    // A line plain but for colour sequences leaves the character sets as it
    // found them and changes the pen only; a plain line changes nothing.
    std::string_view Visible;
    const bool Simple = State.Charsets == 0 && FBytes.VisibleBytes(Line, FBuffer, Visible);
    if (Simple && FLooksOnly) {
      TerminalLooks(Line, State, FReading.Options, FMemo, FRow);
      return FQuery.Matches(FRow, FReading.Ink, &LimitHit);
    }
    if (Simple) {
      const TByteVerdict Verdict = FBytes.Decide(Visible, LimitHit);
      if (Verdict != TByteVerdict::Unknown) {
        if (Visible.data() != Line.data()) Advance(Line, State);
        return Verdict == TByteVerdict::Yes;
      }
    }
    InterpretTerminalLine(Line, State, FReading.Options, FRow);
    return MatchesRow(LimitHit);
  }

  bool Matches(std::string_view Line, TColourState& State, bool& LimitHit) {
    std::string_view Visible;
    if (FBytes.VisibleBytes(Line, FBuffer, Visible)) {
      const TByteVerdict Verdict = FBytes.Decide(Visible, LimitHit);
      if (Verdict != TByteVerdict::Unknown) {
        if (FQuery.NeedsRendering()) Advance(Line, State);
        return Verdict == TByteVerdict::Yes;
      }
    }
    if (FLooksOnly &&
        ClassicLooks(Line, State, FReading.ClassicDefaults, FReading.Options.Utf8, FRow))
      return FQuery.Matches(FRow, FReading.Ink, &LimitHit);
    ClassicRowCells(Line, State, FReading.ClassicDefaults, FReading.Options.Utf8, FRow);
    return MatchesRow(LimitHit);
  }

  // Leaves State as Line ends, building no cells.
  void Advance(std::string_view Line, TTermState& State) {
    ScanTerminalLine(Line, State, FReading.Options, FMemo);
  }
  void Advance(std::string_view Line, TColourState& State) const {
    InterpretLine(Line, State, FReading.ClassicDefaults, [](const TColourRun&) {});
  }

 private:
  bool MatchesRow(bool& LimitHit) {
    if (FLooksOnly) KeepOneCellPerLook(FRow);
    return FQuery.Matches(FRow, FReading.Ink, &LimitHit);
  }

  const TQuery& FQuery;
  const TFilterReading& FReading;
  TByteFilter FBytes;
  const bool FLooksOnly;  // the query reads no text: one cell a look will do
  TCellRow FRow;
  TScanMemo FMemo;
  std::string FBuffer;
};

}  // namespace

TFilterJob::TFilterJob(const TStringList& Lines, TQuery Query, const TFilterReading& Reading,
                       std::uint64_t Generation)
    : FLines(Lines),
      FQuery(std::move(Query)),
      FReading(Reading),
      FGeneration(Generation),
      FClassicState(Reading.ClassicStart),
      FTerminalState(Reading.TerminalStart) {}

TFilterJob::~TFilterJob() {
  Cancel();
}

void TFilterJob::Start(int First, int End, int Threads) {
  {
    std::lock_guard Guard(FLock);
    FThreads = std::clamp(Threads, 1, 2);
    FEnd = std::max(0, First);
  }
  Extend(End);
}

void TFilterJob::Extend(int NewEnd) {
  {
    std::lock_guard Guard(FLock);
    if (FCancelled || NewEnd <= FEnd) return;
    FPending.push_back(TSegment{FEnd, NewEnd});
    FWanted += NewEnd - FEnd;
    FEnd = NewEnd;
    if (FRunning) return;
    FRunning = true;
  }
  // The worker before, if any, has left its loop: the job's start waits for
  // it, which does not take long.
  FJob.Start([this](const jobs::TJobRun&) { Run(); });
}

void TFilterJob::Cancel() {
  FJob.CancelWithoutWaiting();
  {
    std::lock_guard Guard(FLock);
    FCancelled = true;
    FPending.clear();
  }
  FJob.Wait();
}

void TFilterJob::Wait() {
  std::unique_lock Guard(FLock);
  FIdle.wait(Guard, [this] { return !FRunning; });
}

bool TFilterJob::Finished() const {
  std::lock_guard Guard(FLock);
  return !FRunning;
}

std::int64_t TFilterJob::LinesWanted() const {
  std::lock_guard Guard(FLock);
  return FWanted;
}

std::uint64_t TFilterJob::TakeNew(std::vector<int>& Out) {
  std::lock_guard Guard(FLock);
  while (!FChunks.empty() && FChunks.front().Done) {
    Out.insert(Out.end(), FChunks.front().Matches.begin(), FChunks.front().Matches.end());
    FChunks.pop_front();
    ++FTaken;
  }
  return FGeneration;
}

void TFilterJob::Run() {
  for (;;) {
    TSegment Segment;
    {
      std::lock_guard Guard(FLock);
      if (FPending.empty() || FJob.Control().Stopped()) {
        FPending.clear();
        FRunning = false;
        FIdle.notify_all();
        return;
      }
      Segment = FPending.front();
      FPending.pop_front();
    }
    ScanSegment(Segment);
  }
}

void TFilterJob::Publish(std::size_t Chunk, std::vector<int>& Matches) {
  // Copied to a vector of just the right size: a match costs its 4 bytes.
  std::vector<int> Kept(Matches.begin(), Matches.end());
  Matches.clear();
  std::lock_guard Guard(FLock);
  TChunk& Slot = FChunks[Chunk - FTaken];
  Slot.Matches = std::move(Kept);
  Slot.Done = true;
}

template <typename TState>
TState TFilterJob::ScanChunks(std::size_t Base, int First, int End, int FirstChunk, int EndChunk,
                              TState State) {
  TLineJudge Judge(FQuery, FReading);
  std::vector<int> Matches;
  bool LimitHit = false;
  for (int Chunk = FirstChunk; Chunk < EndChunk; ++Chunk) {
    if (FJob.Control().Stopped()) return State;
    const int From = First + Chunk * kChunkLines;
    const int To = std::min<long long>(End, (long long)From + kChunkLines);
    if (FQuery.Empty()) {
      for (int Line = From; Line < To; ++Line) Matches.push_back(Line);
    } else if (FQuery.Valid()) {
      for (int Line = From; Line < To; ++Line)
        if (Judge.Matches(FLines.Strings(Line), State, LimitHit)) Matches.push_back(Line);
    }
    Publish(Base + std::size_t(Chunk), Matches);
    FJob.Control().Count(To - From);
  }
  if (LimitHit) FLimitHit.store(true);
  return State;
}

namespace {

// Runs lines [First, End) of Lines through the state-only scan; stops early
// when Control is stopped.
template <typename TState>
TState StateAfter(const TStringList& Lines, int First, int End, TState State, TLineJudge& Judge,
                  const jobs::TJobControl& Control) {
  for (int Line = First; Line < End; ++Line) {
    if ((Line - First) % TFilterJob::kChunkLines == 0 && Control.Stopped()) break;
    Judge.Advance(Lines.Strings(Line), State);
  }
  return State;
}

}  // namespace

void TFilterJob::ScanSegment(const TSegment& Segment) {
  const int Count = Segment.End - Segment.First;
  const int Chunks = int((Count + (long long)kChunkLines - 1) / kChunkLines);
  std::size_t Base = 0;
  {
    std::lock_guard Guard(FLock);
    Base = FTaken + FChunks.size();
    FChunks.resize(FChunks.size() + std::size_t(Chunks));
  }
  const bool StateMatters = FReading.Terminal || FQuery.NeedsRendering();
  const auto Scan = [&](auto& State) {
    using TState = std::decay_t<decltype(State)>;
    if (FThreads < 2 || Count < kLinesForTwoThreads) {
      State = ScanChunks(Base, Segment.First, Segment.End, 0, Chunks, State);
      return;
    }
    const int Half = Chunks / 2;
    const int Middle = Segment.First + Half * kChunkLines;
    TState Second = State;
    // The second half's thread, under the job's stop flag.
    std::thread Helper([&, Start = State]() mutable {
      if (StateMatters) {
        TLineJudge Judge(FQuery, FReading);
        Start = StateAfter(FLines, Segment.First, Middle, Start, Judge, FJob.Control());
      }
      Second = ScanChunks(Base, Segment.First, Segment.End, Half, Chunks, Start);
    });
    ScanChunks(Base, Segment.First, Segment.End, 0, Half, State);
    Helper.join();
    State = Second;
  };
  if (FReading.Terminal)
    Scan(FTerminalState);
  else
    Scan(FClassicState);
}

}  // namespace chromapane::query
