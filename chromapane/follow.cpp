// SPDX-License-Identifier: MIT
#include "follow.h"

namespace chromapane {

TFollowAction DecideFollowAction(const TFileStamp& Known, const TFileStamp& Now) {
  if (Now.Size < 0 || Now == Known) return TFollowAction::None;
  if (Known.Size < 0 || Now.Inode != Known.Inode || Now.Size < Known.Size)
    return TFollowAction::Reload;
  return TFollowAction::Append;
}

namespace {
bool IsBreak(char Ch, TLineBreaks Breaks) {
  return Ch == '\n' || (Ch == '\r' && Breaks == lbCrOrLf);
}

// The start of Text's last line (Text's size when Text ends with a break).
std::size_t LastLineStart(std::string_view Text, TLineBreaks Breaks) {
  std::size_t Start = Text.size();
  while (Start > 0 && !IsBreak(Text[Start - 1], Breaks)) --Start;
  return Start;
}
}  // namespace

void TAppendSplitter::Reset(std::string_view Text, TLineBreaks Breaks, TNulBytes Nul) {
  FBreaks = Breaks;
  FNul = Nul;
  // Where a NUL ends a file's text, nothing after it is shown.
  if (Nul == nbEndText) Text = Text.substr(0, Text.find('\0'));
  const std::size_t Start = LastLineStart(Text, Breaks);
  FOpenLine.assign(Text.substr(Start));
  FHasOpenLine = Start < Text.size();
  FPendingCr = !Text.empty() && Text.back() == '\r' && Breaks == lbCrOrLf;
}

TAppendedLines TAppendSplitter::Split(std::string_view Bytes) {
  TAppendedLines Result;
  if (FNul == nbEndText) Bytes = Bytes.substr(0, Bytes.find('\0'));
  // The LF of a CR LF pair whose CR came in an earlier piece already ended its line.
  if (FPendingCr && !Bytes.empty() && Bytes.front() == '\n') Bytes.remove_prefix(1);
  if (Bytes.empty()) return Result;
  FPendingCr = Bytes.back() == '\r' && FBreaks == lbCrOrLf;

  std::string Text = FHasOpenLine ? FOpenLine : std::string();
  Result.ReplacesLast = FHasOpenLine;
  Text.append(Bytes);
  const std::size_t Start = LastLineStart(Text, FBreaks);
  // In terminal mode a CR before the LF belongs to the break, not the line.
  auto Add = [&](std::string_view Line) { Result.Lines.emplace_back(Line); };
  SplitTextLinesBy(std::string_view(Text).substr(0, Start), FBreaks, FNul, Add);
  FHasOpenLine = Start < Text.size();
  FOpenLine = Text.substr(Start);
  if (FHasOpenLine) Result.Lines.push_back(FOpenLine);
  return Result;
}

}  // namespace chromapane
