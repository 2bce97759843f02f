// SPDX-License-Identifier: MIT
// A text file read through a read-only mapping, with a compact index of where
// its lines start. Lines are read from the mapping when asked for; pages not
// read are never loaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stringlist.h"

namespace chromapane {

class TMappedText : public std::enable_shared_from_this<TMappedText> {
 public:
  // The index is built in chunks of this many bytes; each chunk keeps its
  // line starts as 32-bit offsets from its own 64-bit base.
  static constexpr std::size_t kChunkBytes = std::size_t(16) << 20;

  // Maps Size bytes of the open file Fd (which it duplicates); Nul tells
  // whether a NUL byte ends the text. Returns null when the file cannot be mapped.
  static std::shared_ptr<TMappedText> Map(int Fd, std::size_t Size, TLineBreaks Breaks,
                                          TNulBytes Nul = nbEndText);
  ~TMappedText();
  TMappedText(const TMappedText&) = delete;

  // All the mapped bytes, for a look before indexing.
  std::string_view Bytes() const { return {FData, FSize}; }
  // Leaves the first Skip bytes (a byte-order mark) out of the text; before Index.
  void SkipBytes(std::size_t Skip) { FSkip = Skip < FSize ? Skip : FSize; }
  TMappedText& operator=(const TMappedText&) = delete;

  // Has the index look out for Phrase (a short text; before Index), so that
  // MayHold can later tell without reading the text again.
  void NotePhrase(std::string_view Phrase);
  // False when the indexed lines surely do not hold Phrase, which must be the
  // noted one; true when they may, or when the index cannot tell.
  bool MayHold(std::string_view Phrase) const;
  // Indexes the rest of the text on Threads threads; stops early (keeping
  // what is indexed) once Cancel is set. Safe to run on a worker thread while
  // other threads read published lines.
  void Index(int Threads, const std::atomic<bool>* Cancel = nullptr);
  // True once the whole text (or all of it that will be) is indexed.
  bool Complete() const { return FComplete.load(std::memory_order_acquire); }
  // Lines that can be read now: all of them once complete; before that the
  // lines whose end is already known.
  std::size_t Count() const;
  // Bytes of the file indexed so far, and the file's size: the progress.
  std::size_t IndexedBytes() const;
  std::size_t FileSize() const { return FSize; }
  // Line Index (below Count()); bytes the file lost since it was mapped read
  // as missing: the line is cut or empty.
  std::string_view Line(std::size_t Index) const;
  // Where published line Line starts, and where its text ends (before its
  // break), in bytes of the mapping.
  std::size_t LineStart(std::size_t Line) const { return StartOf(Line); }
  std::size_t LineEnd(std::size_t Line) const { return EndOf(Line); }
  // The published line that holds byte Offset; a line break belongs to the
  // line it ends.
  std::size_t LineAt(std::size_t Offset) const;
  // Copies Count bytes from Offset through the file, leaving the mapping
  // untouched; bytes the file no longer has read as NUL.
  void ReadBytes(std::size_t Offset, std::size_t Count, char* Target) const;
  // Calls OnLine with published lines First to End - 1 (each as Line would
  // give it) until it returns false. The lines are read through the file in
  // pieces, leaving the mapping untouched, so their pages do not stay
  // resident; bytes the file no longer has read as NUL.
  void ReadLines(std::size_t First, std::size_t End,
                 const std::function<bool(std::string_view)>& OnLine) const;
  // The text the lines were split from (once complete; empty before).
  std::string_view Text() const;
  // Where the NUL byte that ended the text lies, once complete; none when no
  // NUL did (or NUL bytes are kept).
  std::optional<std::size_t> NulOffset() const;
  // The longest line indexed so far, in bytes (the longest of all once complete).
  std::size_t LongestLine() const { return FLongest.load(std::memory_order_acquire); }
  // True once reading found the file shorter than when it was mapped.
  bool Damaged() const;
  // True the first time it is called after the damage: report it once.
  bool TakeDamageReport();

  // Called before each read of lines or bytes, for tests that change the
  // file mid-read.
  static void (*BeforeLineRead)();

 private:
  struct Chunk {
    std::size_t Base = 0;             // byte offset of the chunk in the mapping
    std::span<const std::uint32_t> Starts;  // line starts, relative to Base
    std::size_t End = 0;              // where the text ends if it ends in this chunk
    bool HasEnd = false;              // a NUL byte in this chunk ends the text
    bool Done = false;
    std::size_t Longest = 0;   // the longest line that starts and ends here
    std::size_t FirstEnd = 0;  // where the line running into the chunk ends
    bool HasFirstEnd = false;
    bool MayHoldPhrase = false;  // the noted phrase's bytes up to its anchor are here
  };
  TMappedText() = default;
  void ScanChunk(std::size_t ChunkIndex, std::vector<std::uint32_t>& Scratch);
  // A lasting copy of a chunk's line starts.
  std::span<const std::uint32_t> KeepStarts(const std::vector<std::uint32_t>& Starts);
  void Publish(std::size_t ChunkIndex);
  void Finish(std::size_t TextEnd);
  std::size_t StartOf(std::size_t Line) const;
  std::size_t EndOf(std::size_t Line) const;

  const char* FData = nullptr;  // the mapping
  std::size_t FSize = 0;
  std::size_t FSkip = 0;
  TLineBreaks FBreaks = lbCrOrLf;
  TNulBytes FNul = nbEndText;
  int FSlot = -1;  // the fault guard's record of this mapping
  int FFd = -1;    // kept open for the guard to measure the file

  std::vector<Chunk> FChunks;
  std::vector<std::size_t> FFirstLine;  // per published chunk: its first line's number
  std::mutex FPublishLock;
  std::atomic<std::size_t> FPublished{0};  // chunks readers may use
  std::atomic<std::size_t> FLines{0};      // line starts in published chunks
  std::atomic<std::size_t> FNextChunk{0};
  std::atomic<bool> FComplete{false};
  std::size_t FTextEnd = 0;     // valid once complete
  bool FEndsAtNul = false;
  std::size_t FLastLineEnd = 0;  // valid once complete
  std::atomic<bool> FReported{false};
  std::atomic<std::size_t> FLongest{0};
  std::size_t FOpenStart = 0;  // while publishing: the start of the line still open
  bool FHasOpenStart = false;
  // The noted phrase, and the byte of it the scan looks for: a rare one, so
  // that the phrase's bytes before it are compared seldom.
  std::string FPhrase;
  std::size_t FAnchor = 0;
  // The chunks' line starts, packed one after another into large blocks of
  // huge pages that never move: a few page faults for the whole index, where
  // an allocation per chunk costs one fault every 4 KB.
  struct TStartBlock {
    std::uint32_t* Data;
    std::size_t Capacity;  // in starts
  };
  std::mutex FStartBlockLock;
  std::vector<TStartBlock> FStartBlocks;
  std::size_t FStartBlockUsed = 0;  // starts used in the last block
};

}  // namespace chromapane
