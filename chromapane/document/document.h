// SPDX-License-Identifier: MIT
/// @file
/// TDocument: the text that views show. Several TChromapane views can show one
/// document, each with its own position, selection and page markers.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chromapane_export.h"
#include "marks.h"
#include "stringlist.h"
#include "unicode.h"

namespace chromapane {

class TMappedText;

/// How a document's bytes are read: code page 1251, UTF-8, or told by a
/// byte-order mark or the bytes themselves (UTF-8, UTF-16 LE/BE or 1251).
enum TTextEncoding : std::uint8_t { teCp1251, teUtf8, teAutomatic };

/// How a file's bytes become lines: where lines end, what a NUL byte does and
/// which encoding the bytes are in.
struct TReading {
  TLineBreaks Breaks = lbCrOrLf;
  TNulBytes Nul = nbEndText;
  TTextEncoding Encoding = teCp1251;
  // A compressed file (gzip, bzip2, xz, zstd, told by its first bytes) is
  // read as its decompressed text rather than its bytes.
  bool Decompress = false;
  bool operator==(const TReading&) const = default;
};

/// A document: its lines (held in memory, or read through a mapping of a large
/// file and indexed in the background), the file they came from and how it was
/// read. It knows nothing of windows; views listen to its signals.
///
/// Every change of the lines made through the document is announced: Changing
/// before (views stop the work that reads the lines), then Reset (the lines
/// were replaced) or LinesAdded (they grew at the end). Lines changed through
/// Lines() directly are announced by whoever changes them (see Edited).
class CHROMAPANE_EXPORT TDocument : public QObject {
  Q_OBJECT

 public:
  explicit TDocument(QObject* Parent = nullptr);
  ~TDocument() override;
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  /// The lines; page markers are never among them.
  TStringList* Lines() const { return FLines.get(); }
  /// The lines, for a view that shows them (TStringList::ShowLinesOf).
  const std::shared_ptr<TStringList>& SharedLines() const { return FLines; }
  /// The number of lines.
  int LineCount() const { return FLines->Count(); }

  /// The file the lines were last read from; empty after a failed read.
  std::string FileName() const { return FFileName; }
  /// True while the lines are exactly as the last load read them.
  bool LoadedFromFile() const;
  /// How the document was last read.
  const TReading& Reading() const { return FReading; }
  /// The encoding the lines are in: as set, or as detected at the last load.
  TDetectedEncoding DetectedEncoding() const { return FDetected; }
  /// Where a NUL byte ended the loaded text and how many bytes after it are not
  /// shown; nothing while an index is still looking or once the lines changed.
  TNulCut HiddenAfterNul() const;
  /// The compressed format the lines were decompressed from ("gzip"), empty
  /// for a file read as it is.
  std::string SourceFormat() const { return FSourceFormat; }
  /// Why the last load's text stops short of its file (a damaged compressed
  /// file, the text limit, a stop), once the load has ended; else empty.
  std::string LoadProblem() const { return FLoadProblem; }

  /// Replaces the lines by those of a file read as Reading says, indexing a
  /// large file completely before it returns. False, with Cause set and no
  /// lines, when the file cannot be read.
  bool Load(const std::string& FileName, const TReading& Reading, std::string& Cause);
  /// Load that returns once the first lines are there: a large file goes on
  /// being indexed on a worker thread, its lines announced as they come, with
  /// LoadProgress, and LoadFinished (or LoadCancelled) at the end. True when
  /// that goes on. Cause is set when the file cannot be read.
  bool BeginLoad(const std::string& FileName, const TReading& Reading, std::string& Cause);
  /// Has the next background load (BeginLoad) map room for its file to grow
  /// to Reserve bytes, as a spooled stream does; Grow then takes in its growth.
  void ExpectGrowth(std::size_t Reserve) { FGrowthReserve = Reserve; }
  /// The file of a load begun after ExpectGrowth has grown to Size bytes, and
  /// ends there when Final: the background index goes on over the new bytes
  /// only, announcing their lines as it finds them (LinesAdded), and ends the
  /// load (LoadFinished) once it has the final size. False when the document
  /// cannot grow so (no such load, stopped, or Size past the room mapped).
  bool Grow(std::size_t Size, bool Final);
  /// Stops a background index; the lines indexed so far stay.
  void CancelLoad();
  /// True while a background index is under way.
  bool Loading() const;
  /// Takes in the lines the index found since the last call (announced by
  /// LinesAdded); false when none came or readers hold the lines still.
  bool FollowIndex();

  /// Reads the file again as Reading says; announced as Reread. Until the next change,
  /// LineAfterReread maps a line of the lines before to the line that now
  /// holds its first byte. False, with Cause set and the lines unchanged, when
  /// the file cannot be read; the document then no longer names the file.
  bool ReadAgain(const TReading& Reading, std::string& Cause);
  /// ReadAgain that returns once the first lines are there when the file is
  /// large, its lines then indexed on a worker thread as BeginLoad indexes
  /// them (LoadProgress, LoadFinished or LoadCancelled). Each mark moves to
  /// the line that holds its first byte once the index has reached it. True
  /// when the index goes on; false when the file was read whole or not at all
  /// (then Cause is set and the lines are unchanged).
  bool BeginReadAgain(const TReading& Reading, std::string& Cause);
  /// After ReadAgain: the line that holds the first byte of OldLine. After
  /// BeginReadAgain: the same, or -1 while the index has not reached that byte.
  int LineAfterReread(int OldLine) const;

  /// A job reading the lines on another thread holds them still: the index's
  /// new lines wait until the last holder lets go.
  void HoldLines();
  /// Ends a HoldLines; new lines that waited are taken in.
  void ReleaseLines();

  /// Announces a change about to be made through Lines() (Changing).
  void BeginEdit();
  /// Announces a change made through Lines() (Edited): views lay out again.
  /// With KeepsFile the lines still count as read from the file (as a page
  /// marker taken out again, which a re-read would bring back).
  void EndEdit(bool KeepsFile = false);
  /// Announces lines about to be added at the end through Lines() (Growing).
  void BeginAppend();
  /// Announces the lines added from FirstChanged on (LinesAdded).
  void EndAppend(int FirstChanged);

  /// Of the followers of the document's file (the views that follow it), one
  /// at a time adds the file's growth to the lines: true when Follower has
  /// that turn, taking it when no follower has it.
  bool TakeFollowTurn(const void* Follower);
  /// Gives Follower's turn up, with the file followed to KnownSize bytes: the
  /// next follower to take the turn goes on from there.
  void GiveUpFollowTurn(const void* Follower, std::int64_t KnownSize);
  /// Where the last follower to give its turn up left the file; -1 when none
  /// did since the lines were last read.
  std::int64_t HandedOverSize() const { return FHandedOverSize; }

  /// The marked lines, shown by every view of the document. A load clears
  /// them (told by Reset alone), a re-read moves them to the lines that hold
  /// their first bytes, and an edit drops those past the end.
  const TLineMarks& Marks() const { return FMarks; }
  /// Marks or unmarks Line (from 0; a line outside the document is ignored).
  void ToggleMark(int Line);
  /// Replaces the marks by Lines (MarksChanged).
  void SetMarks(std::vector<int> Lines);

 signals:
  /// The lines are about to change: stop what reads them.
  void Changing();
  /// Lines are about to be added at the end: stop what reads their count.
  void Growing();
  /// The lines were replaced as a whole by a load.
  void Reset();
  /// The lines were replaced by the same file read again (LineAfterReread).
  void Reread();
  /// Lines came at the end from line First on (earlier lines unchanged):
  /// Appended through Lines(), as a followed file grows, or else found by
  /// the index of a load.
  void LinesAdded(int First, bool Appended);
  /// The lines were changed through Lines().
  void Edited();
  /// A background index has read Permille thousandths of the file.
  void LoadProgress(int Permille);
  /// A background index reached the end of the file.
  void LoadFinished();
  /// A background index was stopped before the end.
  void LoadCancelled();
  /// A load found bytes hidden after a NUL (HiddenAfterNul) once it knew.
  void NulCutKnown();
  /// The load ended with its text cut short: LoadProblem says why.
  void LoadCutShort();
  /// The marked lines changed, other than by a load (Reset).
  void MarksChanged();

 private:
  // Opens a file indexed by its caller (documentloading.h, not installed).
  friend class TDocumentLoading;
  // Who indexes a large file's lines: the load before it returns, the
  // document's worker thread, or the caller (tests and benchmarks).
  enum TIndexing : std::uint8_t { ixNow, ixWorker, ixCaller };
  // BeginLoad with the indexing chosen: with ixCaller the caller indexes the
  // returned mapping (TMappedText::Index) and calls FollowIndex. Null when
  // the file was read whole.
  std::shared_ptr<TMappedText> Open(const std::string& FileName, const TReading& Reading,
                                    std::string& Cause, TIndexing Indexing);

  static constexpr int kFollowIntervalMs = 50;
  static constexpr int kProgressScale = 1000;

  void ReadFile(const std::string& FileName, const TReading& Reading, bool Background,
                std::shared_ptr<TMappedText>& Mapped);
  // Reads FileName into Into, leaving the index of a mapped or decompressed
  // text to the caller: that text, or null when the file was read whole.
  std::shared_ptr<TMappedText> BeginReading(TStringList& Into, const std::string& FileName,
                                            const TReading& Reading, std::size_t Reserve = 0);
  // BeginReading for a compressed file; false when FileName is not one.
  bool ReadCompressed(TStringList& Into, const std::string& FileName, const TReading& Reading,
                      std::shared_ptr<TMappedText>& Text);
  TTextConverter ConverterFor(const TReading& Reading);
  // Indexes Mapped, the document's lines, on the worker's job.
  void StartIndexing(std::shared_ptr<TMappedText> Mapped);
  // Starts a run of the worker's job on the index.
  void StartIndexRun();
  // Starts the growth told last, once the worker's last run has ended.
  void RunPendingGrowth();
  void StopWorker();
  void FollowWorker();
  void LoadEnded();
  // Emits Changing; lines that a reader held back are dropped with the change.
  void AnnounceChange();
  bool FAnnouncing = false;
  // Drops every mark: a load replaced the lines.
  void ClearMarks();

  struct TWorker;
  std::shared_ptr<TStringList> FLines;
  std::unique_ptr<TWorker> FWorker;
  std::string FFileName;
  std::uint64_t FLoadedVersion = 0;  // the lines' version when read from the file
  TReading FReading;
  TDetectedEncoding FDetected = deCp1251;
  TNulCut FNulCut;
  std::string FSourceFormat;
  std::string FLoadProblem;
  bool FNulCutPending = false;  // an index has yet to find it
  int FHolders = 0;
  bool FGrowthWaiting = false;
  bool FAppendKeepsFile = false;
  std::size_t FGrowthReserve = 0;  // for the next background load
  // ReadAgain's line map: the text read again, while the lines are still it,
  // and how it was read before.
  std::string_view FRereadText;
  std::uint64_t FRereadVersion = 0;
  TReading FOldReading;
  // BeginReadAgain's line map: the mapping read before, kept until the index
  // ends, and the first bytes of marks the index has yet to reach.
  std::shared_ptr<const TMappedText> FOldMapped;
  std::vector<std::size_t> FMarkOffsets;
  void ForgetOldMapping();
  // Takes the lines of Fresh, read whole as Reading says, as the file read again.
  void AdoptReread(TStringList& Fresh, const TReading& Reading);
  // The line that now holds byte Offset of the file; -1 while not indexed.
  int IndexedLineAt(std::size_t Offset) const;
  // Marks the lines that now hold the first bytes of marks read before.
  void PlaceMovedMarks();
  TLineMarks FMarks;
  const void* FFollowTurn = nullptr;
  std::int64_t FHandedOverSize = -1;
};

}  // namespace chromapane
