// SPDX-License-Identifier: MIT
// A text file read through a read-only mapping, with a compact index of where
// its lines start. Lines are read from the mapping when asked for; pages not
// read are never loaded. A text made by a source (a compressed file's) is
// indexed as it is made and read back through the source in pieces.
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

class TTextSource;

class TMappedText : public std::enable_shared_from_this<TMappedText> {
 public:
  // The index is built in chunks of this many bytes; each chunk keeps its
  // line starts as 32-bit offsets from its own 64-bit base.
  static constexpr std::size_t kChunkBytes = std::size_t(16) << 20;

  // Maps Size bytes of the open file Fd (which it duplicates); Nul tells
  // whether a NUL byte ends the text. Returns null when the file cannot be mapped.
  // A Reserve above Size maps that much, for a file that grows (a spooled
  // stream): Grow then extends the text and its index over the new bytes
  // only, without mapping again, until Grow says the file ended.
  static std::shared_ptr<TMappedText> Map(int Fd, std::size_t Size, TLineBreaks Breaks,
                                          TNulBytes Nul = nbEndText, std::size_t Reserve = 0);
  // A text that Source makes: Index takes it in as Source makes it, up to
  // Room bytes, and lines are read back through Source.
  static std::shared_ptr<TMappedText> ReadThrough(std::shared_ptr<TTextSource> Source,
                                                  TLineBreaks Breaks, TNulBytes Nul,
                                                  std::size_t Room);
  ~TMappedText();
  TMappedText(const TMappedText&) = delete;

  // True when the text is read through a source rather than a mapping: a
  // line read is then valid while its thread reads a few more pieces of text
  // (kPinnedPieces), not for the text's whole life.
  bool ReadsThrough() const { return FSource != nullptr; }
  // How far the index has come, from 0 to 1.
  double IndexedShare() const;
  // Why a source's text ends short (damage, a limit), else empty.
  std::string SourceProblem() const;
  // Pieces of a read-through text each thread keeps.
  static constexpr std::size_t kPinnedPieces = 8;

  // All the mapped bytes, for a look before indexing (none when read through).
  std::string_view Bytes() const {
    return FData ? std::string_view(FData, FSize) : std::string_view();
  }
  // Leaves the first Skip bytes (a byte-order mark) out of the text; before Index.
  void SkipBytes(std::size_t Skip) { FSkip = FSource || Skip < FSize ? Skip : FSize; }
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
  // True while the text may still grow: mapped with a reserve, its end not yet told.
  bool Growing() const { return FGrowing && !Complete(); }
  // The most bytes the text can grow to.
  std::size_t Room() const { return FMappedBytes; }
  // The file grew to Size bytes, and ends there when Final: the next Index
  // takes in the bytes after those indexed. Only while no Index runs; false
  // (nothing changed) when the text cannot grow to Size.
  bool Grow(std::size_t Size, bool Final);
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
  // The text the lines were split from (once complete; empty before, and
  // for a text read through a source).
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
    // Line starts, relative to Base; a growing text's last chunk gains more
    // while readers read those published before.
    const std::uint32_t* StartData = nullptr;
    std::atomic<std::size_t> StartCount{0};
    std::span<const std::uint32_t> Starts() const {
      return {StartData, StartCount.load(std::memory_order_acquire)};
    }
    std::size_t End = 0;              // where the text ends if it ends in this chunk
    bool HasEnd = false;              // a NUL byte in this chunk ends the text
    bool Done = false;
    std::size_t Longest = 0;   // the longest line that starts and ends here
    std::size_t FirstEnd = 0;  // where the line running into the chunk ends
    bool HasFirstEnd = false;
    bool MayHoldPhrase = false;  // the noted phrase's bytes up to its anchor are here
  };
  // Where a scan stands between breaks: the start of the line a break ends.
  struct ScanState {
    std::size_t Previous = 0;
    bool HasPrevious = false;
    std::size_t Longest = 0;  // the longest line that started and ended in the scan
  };
  TMappedText() = default;
  struct TPiece;
  void PrepareChunks();
  // Scans a growing text's bytes from where its scan stands up to Stop.
  void ScanGrowthTo(std::size_t Stop, const std::atomic<bool>* Cancel);
  // Copies the bytes Finish looks at: from the mapping, or as the scan reads.
  void ReadEndBytes(char* Target, std::size_t Count, std::size_t Offset) const;
  // A read-through text's first pass: the source's text indexed as it comes.
  void IndexProduced(const std::atomic<bool>* Cancel);
  // Takes Piece in: kept for the scan, which goes as far as it can.
  bool TakeProduced(std::string_view Piece, const std::atomic<bool>* Cancel);
  // Copies bytes for the index's scan: from the file, or the source's newest text.
  std::size_t ReadScanned(char* Target, std::size_t Count, std::size_t Offset) const;
  // Line Index of a read-through text, from a piece of whole lines.
  std::string_view LineThrough(std::size_t Index) const;
  std::shared_ptr<const TPiece> MakePiece(std::size_t Index) const;
  // Where line Line's bytes, its break included, end.
  std::size_t StopOf(std::size_t Line) const;
  void ScanChunk(std::size_t ChunkIndex, std::vector<std::uint32_t>& Scratch);
  // Adds to Starts the lines that start after breaks in bytes [Begin, Stop)
  // of chunk Stretch, going on from State.
  void ScanRange(Chunk& Stretch, std::size_t Begin, std::size_t Stop, ScanState& State,
                 std::vector<std::uint32_t>& Starts);
  // A growing text's index: the chunks from where the last run stopped to
  // the size told, one after another on the calling thread.
  void IndexGrowth(const std::atomic<bool>* Cancel);
  // Scans chunk ChunkIndex from where the growth's scan stands to Stop; the starts it added.
  std::size_t ScanGrowth(std::size_t ChunkIndex, std::size_t Stop,
                         std::vector<std::uint32_t>& Scratch);
  void PublishGrowth(std::size_t ChunkIndex, std::size_t Added);
  // Room for every start a chunk can hold, mapped and filled as it grows.
  std::uint32_t* GrowthStarts(Chunk& Stretch);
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

  std::size_t FMappedBytes = 0;          // the mapping's length: the size, or the reserve
  bool FGrowing = false;                 // mapped with a reserve
  bool FFinal = false;                   // a growing text's end is told
  std::atomic<std::size_t> FScanned{0};  // a growing text's bytes indexed
  ScanState FGrowthState;                // where a growing text's scan stands
  std::vector<std::pair<void*, std::size_t>> FGrowthBlocks;  // GrowthStarts' mappings

  // A read-through text: its source, the newest text not yet scanned (from
  // FRecentStart), the number that tells its pieces apart from other texts',
  // and its pieces read lately, shared by the threads.
  std::shared_ptr<TTextSource> FSource;
  std::string FRecent;
  std::size_t FRecentStart = 0;
  std::uint64_t FSerial = 0;
  std::atomic<bool> FProducing{false};
  mutable std::mutex FPieceLock;
  mutable std::vector<std::shared_ptr<const TPiece>> FPieces;

  std::vector<Chunk> FChunks;
  // Per published chunk: its first line's number (and one past the last
  // chunk: the line count), read while a growing text's last chunk grows.
  std::vector<std::atomic<std::size_t>> FFirstLine;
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
