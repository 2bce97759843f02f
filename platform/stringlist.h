// SPDX-License-Identifier: MIT
// TStringList: an ordered list of 8-bit text lines kept byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bulkmemory.h"
#include "chromapane_export.h"
#include "exceptions.h"

namespace chromapane {

class TMappedText;

class CHROMAPANE_EXPORT TObject {
 public:
  virtual ~TObject() = default;
};

// What a file's bytes become before they are split into lines: given the
// bytes, either sets Skip (bytes to leave out at the front, as a byte-order
// mark) and returns nothing, or returns the text to split in their place.
using TTextConverter =
    std::function<std::optional<std::string>(std::string_view Bytes, std::size_t& Skip)>;

// Where a file's lines end: at CR LF, a lone CR or a lone LF; or at LF and CR
// LF only, so that a lone CR stays inside its line (as a terminal reads it).
enum TLineBreaks : std::uint8_t { lbCrOrLf, lbLfOnly };

// What a NUL byte does to a file's text: ends it, whatever follows being
// ignored (the text is read as a C string), or stays in its line as any other
// control byte does.
enum TNulBytes : std::uint8_t { nbEndText, nbKeep };

// Where a NUL byte ended a loaded file's text and how many bytes after it
// were left out: at least BytesAfter when MoreAfter (a source too long to
// count to its end).
struct TNulCut {
  std::size_t Offset = 0;  // the NUL's byte offset in the file
  std::size_t BytesAfter = 0;
  bool MoreAfter = false;
  // True when bytes after the NUL were left out.
  bool HidesBytes() const { return BytesAfter > 0 || MoreAfter; }
};

// Lines live in shared, append-only text blocks (a file read in one piece, or
// chunks of added text); the list itself holds one 16-byte reference per line.
// Copies of a list share the blocks, so Assign costs one reference per line.
// A large file is read through a mapping instead, its lines found through a
// compact index; heading rows, made rows ahead of every group of lines, can be
// shown without being stored. Either view turns into stored references the
// first time the lines are changed.
//
// A list can also show the lines of another list (ShowLinesOf): reads go
// through to that list as it changes, with heading rows of its own, so several
// views show one document's lines without a copy; changes go to that list.
class CHROMAPANE_EXPORT TStringList : public TObject {
 public:
  TStringList();
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  int Count() const { return FHeadingSpacing ? RowsWithHeadings(BaseCount()) : BaseCount(); }
  // The line at Index; valid until the list is next changed. Raises
  // EStringListError when Index lies outside 0 to Count - 1.
  std::string_view Strings(int Index) const;
  std::string_view operator[](int Index) const { return Strings(Index); }

  void Add(std::string_view S);
  // Inserts S before Index; Index = Count appends.
  void Insert(int Index, std::string_view S);
  void Delete(int Index);
  void Clear();
  // Replaces every line by the lines of Source.
  void Assign(const TStringList& Source);

  // Replaces the lines by the text of a file. Lines end at CR LF, a lone CR or a
  // lone LF; a final line break adds no empty line; a NUL byte ends the text
  // unless Nul keeps it. Raises EFOpenError or EReadError (and leaves the list
  // empty) on failure.
  void LoadFromFile(const std::string& FileName, TLineBreaks Breaks = lbCrOrLf,
                    const TTextConverter& Convert = {}, TNulBytes Nul = nbEndText);
  // Replaces the lines by Text, split as LoadFromFile splits a file.
  void SetText(std::string_view Text, TLineBreaks Breaks = lbCrOrLf, TNulBytes Nul = nbEndText);
  // Where a NUL ended the text of the last load (of a mapped file: once its
  // index is complete); Offset and BytesAfter are 0 when none did.
  TNulCut NulCut() const;
  // All lines, each followed by CR LF.
  std::string Text() const;

  // Bulk building without copying text: appends Count lines of Source from
  // First; the two lists then share the text blocks.
  void AddLinesFrom(const TStringList& Source, int First, int Count);
  void Reserve(int Capacity);
  void Swap(TStringList& Other) noexcept;

  // Where line Line starts in Text split with Breaks (Text's size past the end).
  static std::size_t LineStartOffset(std::string_view Text, int Line, TLineBreaks Breaks,
                                     TNulBytes Nul = nbEndText);
  // The line of Text split with Breaks that holds byte Offset.
  static int LineAtOffset(std::string_view Text, std::size_t Offset, TLineBreaks Breaks,
                          TNulBytes Nul = nbEndText);
  // Changes with every change of the lines, to a value no list had before:
  // lets users of the lines keep what they derived from them.
  // A list showing another's lines has the version of those lines, marked when
  // it shows heading rows over them: equal lines, equal versions.
  std::uint64_t ContentVersion() const {
    if (!FSource || FOnly) return FContentVersion;
    return FSource->ContentVersion() | (FHeadingSpacing ? kHeadedVersionBit : 0);
  }
  // The whole text that LoadFromFile or SetText split, while the lines are
  // still exactly those; empty otherwise.
  std::string_view LoadedText() const;

  // Has every later load look out for Phrase, so that LoadedTextLacks(Phrase)
  // answers for a mapped file without reading it again.
  void NotePhrase(std::string_view Phrase) {
    FNotedPhrase = Phrase;
    if (FSource) FSource->NotePhrase(Phrase);
  }
  // True when the lines are still those loaded and their text surely does not
  // hold Phrase; false when it does or may.
  bool LoadedTextLacks(std::string_view Phrase) const;

  // Regular files of at least this many bytes are read through a mapping.
  static std::size_t MapFilesFrom;
  // The most bytes read from a source that is not a regular file (a pipe, a
  // device) when NUL bytes are kept: beyond it the load fails instead of
  // filling the memory, as an endless source such as /dev/zero would.
  static std::size_t MostStreamBytesKept;
  // Takes in the lines indexed since the last call; true when Count changed.
  bool FollowIndex();
  // True when FollowIndex has lines to take in.
  bool IndexGrew() const {
    if (FOnly) return false;
    return FSource ? FSource->IndexGrew() : FMapped && IndexedCount() != FMappedCount;
  }
  // True while the lines come from a mapping whose index is still growing.
  bool Indexing() const;
  // The longest line in bytes when the list knows it without reading the
  // lines (a mapped file's index measured them); -1 otherwise.
  long long KnownLongestLine() const;
  // True the first time it is asked after a read found the mapped file cut short.
  bool TakeSourceDamageReport();

  // Makes the text of the heading row of group Group (1, 2, ...).
  using THeadingMaker = std::string (*)(int Group);
  // Shows a heading row, made by MakeHeading from its group's number, ahead of
  // every Spacing lines and one after the last full group, without storing
  // them; 0 stops showing them. The rows are placed by arithmetic: reading a
  // line costs no call to MakeHeading.
  void ShowHeadingRows(int Spacing, THeadingMaker MakeHeading);
  // The lines in a group under a heading row; 0 when none are shown.
  int HeadingRowSpacing() const { return FHeadingSpacing; }

  // Shows the lines of Source, read through as they change, under this list's
  // own heading rows. A change made through this list is made to Source:
  // heading rows shown become stored lines of Source first, as they become
  // stored lines of a list of its own. Null makes this an empty list of its own.
  void ShowLinesOf(std::shared_ptr<TStringList> Source);
  // Shows only lines Only (ascending indices of Source's lines) of Source, as
  // a filtered view does; a negative index is a row that separates groups of
  // lines and reads kSeparatorRowText. Such a list cannot be changed
  // (EStringListError), and ShownLinesChanged tells it that Only changed.
  void ShowSomeLinesOf(std::shared_ptr<TStringList> Source,
                       std::shared_ptr<const std::vector<int>> Only);
  void ShownLinesChanged() { ContentChanged(); }
  // The text of a row that separates groups of shown lines.
  static constexpr std::string_view kSeparatorRowText = "--";
  // The line of the source that row Row shows (Row itself when all are shown).
  int SourceLineOfRow(int Row) const { return FOnly ? (*FOnly)[std::size_t(Row)] : Row; }
  // Whether the list shows only some of its source's lines.
  bool ShowsSomeLines() const { return FOnly != nullptr; }
  // The list whose lines this one shows, or null.
  const std::shared_ptr<TStringList>& LinesShown() const { return FSource; }
  // The text of heading row Row, made afresh and not kept: a search through
  // every heading of a huge list would otherwise keep them all.
  std::string FreshHeadingText(int Row) const {
    return FMakeHeading(Row / (FHeadingSpacing + 1) + 1);
  }

 private:
  // Reaches the mapping behind the lines for the library's own code and its
  // tests (mappedlines.h, not installed).
  friend class TMappedLinesAccess;

  // LoadFromFile that leaves the indexing of a mapped file to the caller and
  // returns the mapping (TMappedLinesAccess::BeginLoadFromFile).
  std::shared_ptr<chromapane::TMappedText> BeginLoadFromFile(const std::string& FileName,
                                                             TLineBreaks Breaks = lbCrOrLf,
                                                             const TTextConverter& Convert = {},
                                                             TNulBytes Nul = nbEndText,
                                                             std::size_t GrowthReserve = 0);

  // The mapping whose lines the list shows, or null (TMappedLinesAccess::MappedLines).
  const chromapane::TMappedText* MappedLines() const {
    if (FOnly) return nullptr;  // rows are not the mapping's lines
    return FSource ? FSource->MappedLines() : FMapped.get();
  }

  struct TextBlock;
  struct LineRef {
    const char* Data;
    std::size_t Length;
  };

  void CheckIndex(int Index) const;
  int IndexedCount() const;
  int BaseCount() const {
    if (FOnly) return int(FOnly->size());
    return FSource ? FSource->Count() : FMapped ? FMappedCount : int(FLines.size());
  }
  int RowsWithHeadings(int Lines) const { return Lines + Lines / FHeadingSpacing + 1; }
  std::string_view BaseString(int Index) const;
  std::string_view HeadingText(int Group) const;
  bool IsHeadingRow(int Row) const { return FHeadingSpacing && Row % (FHeadingSpacing + 1) == 0; }
  bool Virtual() const { return FMapped || FHeadingSpacing || FSource; }
  // The list that stores the lines this one shows: the source, or itself.
  const TStringList& Storage() const { return FSource ? *FSource : *this; }
  // A list showing another's lines: its heading rows become stored lines of
  // the source, ahead of a change made through it.
  void StoreHeadingsInSource();
  // Turns the mapped and heading views into stored line references.
  void Materialise();
  void AdoptMapped(std::shared_ptr<chromapane::TMappedText> Mapped);
  // Opens FileName and reads it in memory, or maps it and returns the mapping.
  std::shared_ptr<chromapane::TMappedText> OpenAndRead(const std::string& FileName,
                                                       TLineBreaks Breaks,
                                                       const TTextConverter& Convert, TNulBytes Nul,
                                                       std::size_t GrowthReserve = 0);
  LineRef Store(std::string_view S);
  void ShareBlocksOf(const TStringList& Source);
  void AdoptText(std::shared_ptr<TextBlock> Block, std::size_t Size, TLineBreaks Breaks,
                 TNulBytes Nul, std::size_t Skip = 0);
  void ContentChanged();
  // Content versions count up from 1 and never reach this bit.
  static constexpr std::uint64_t kHeadedVersionBit = std::uint64_t(1) << 63;
  std::shared_ptr<TStringList> FSource;           // the lines shown, when another list's
  std::shared_ptr<const std::vector<int>> FOnly;  // ... and which of them, when not all
  // Raises EStringListError for a change of a list that shows some lines only.
  void RefuseChangeOfSomeLines() const;
  std::uint64_t FContentVersion = 0;
  std::string_view FLoadedText;
  std::uint64_t FLoadedVersion = 0;
  TNulCut FNulCut;  // of a text read in memory, or of a mapping no longer shown

  std::vector<LineRef, TBulkAllocator<LineRef>> FLines;
  std::vector<std::shared_ptr<TextBlock>> FBlocks;
  TextBlock* FAppendBlock = nullptr;
  // Changes whenever FBlocks changes, so that building a list from many pieces
  // of one source shares that source's blocks once, not once per piece.
  std::uint64_t FBlocksVersion = 0;
  const TStringList* FSharedSource = nullptr;
  std::uint64_t FSharedSourceVersion = 0;
  void BlocksChanged();

  std::shared_ptr<chromapane::TMappedText> FMapped;  // the lines, while set
  int FMappedCount = 0;                              // mapped lines taken in
  // Mappings that stored references point into.
  std::vector<std::shared_ptr<chromapane::TMappedText>> FKeepMapped;
  int FHeadingSpacing = 0;
  std::uint64_t FUnheadedVersion = 0;  // the content version with the headings off
  THeadingMaker FMakeHeading = nullptr;
  std::string FNotedPhrase;  // belongs to the list, not to its lines: never swapped
  mutable std::unordered_map<int, std::string> FHeadingTexts;  // made as read
  mutable std::mutex FHeadingLock;                             // reads may come from threads
};

using TStrings = TStringList;

// Splits Text into lines as TStringList::LoadFromFile does and calls OnLine with
// each line; returns the number of lines. The breaks are found sixteen bytes at
// a time (a compare and a bit mask per block), so short lines cost no call each.
template <TLineBreaks Breaks = lbCrOrLf, TNulBytes NulBytes = nbEndText, typename Sink>
std::size_t SplitTextLines(std::string_view Text, Sink&& OnLine) {
  const char* Begin = Text.data();
  const char* End = Begin + Text.size();
  if constexpr (NulBytes == nbEndText) {
    if (const void* Nul = std::memchr(Begin, '\0', Text.size()))
      End = static_cast<const char*>(Nul);
  }

  std::size_t Count = 0;
  const char* LineStart = Begin;
  // A break at Break ends the line before it; a CR LF pair is one break.
  auto Split = [&](const char* Break) {
    if constexpr (Breaks == lbLfOnly) {
      if (*Break != '\n') return;  // a lone CR stays in its line
      const bool AfterCr = Break > LineStart && Break[-1] == '\r';
      OnLine(std::string_view(LineStart, std::size_t(Break - LineStart) - (AfterCr ? 1 : 0)));
      ++Count;
      LineStart = Break + 1;
      return;
    }
    if (Break < LineStart) return;  // the LF of a CR LF pair already taken
    OnLine(std::string_view(LineStart, std::size_t(Break - LineStart)));
    ++Count;
    LineStart = Break + 1;
    if (*Break == '\r' && LineStart < End && *LineStart == '\n') ++LineStart;
  };
  const char* Block = Begin;
#if defined(__SSE2__)
  const __m128i Lf = _mm_set1_epi8('\n');
  const __m128i Cr = _mm_set1_epi8('\r');
  for (; End - Block >= 16; Block += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block));
    unsigned Mask = unsigned(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Lf), _mm_cmpeq_epi8(Bytes, Cr))));
    while (Mask) {
      Split(Block + __builtin_ctz(Mask));
      Mask &= Mask - 1;
    }
  }
#endif
  for (; Block < End; ++Block)
    if (*Block == '\n' || *Block == '\r') Split(Block);
  if (LineStart < End) {
    OnLine(std::string_view(LineStart, std::size_t(End - LineStart)));
    ++Count;
  }
  return Count;
}

// SplitTextLines with its rules chosen at run time.
template <typename Sink>
std::size_t SplitTextLinesBy(std::string_view Text, TLineBreaks Breaks, TNulBytes NulBytes,
                             Sink&& OnLine) {
  if (Breaks == lbLfOnly && NulBytes == nbKeep)
    return SplitTextLines<lbLfOnly, nbKeep>(Text, OnLine);
  if (Breaks == lbLfOnly) return SplitTextLines<lbLfOnly>(Text, OnLine);
  if (NulBytes == nbKeep) return SplitTextLines<lbCrOrLf, nbKeep>(Text, OnLine);
  return SplitTextLines(Text, OnLine);
}

}  // namespace chromapane
