// SPDX-License-Identifier: MIT
// Follows the file a view shows, as tail -f does: bytes appended to it are read
// and added to the view without re-reading the rest; a file truncated or
// replaced (rotated) is read again. Several views of one document may follow
// its file: one at a time has the turn to add the growth, and the next to take
// the turn goes on from where the last left the file.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "chromapane.h"
#include "follow.h"

namespace chromapane {

class TFileFollower : public QObject {
  Q_OBJECT

 public:
  // How often the file is looked at while following.
  static constexpr int kPollMilliseconds = 250;
  // At most this much of an appended run is read per look; the rest comes next time.
  static constexpr std::int64_t kMaxReadPerPoll = 64 << 20;

  explicit TFileFollower(TChromapane* View, QObject* Parent = nullptr);
  ~TFileFollower() override;

  // Starts following the view's file from what it shows now; false when the
  // view shows no file.
  bool Start();
  // Starts following the view's file from KnownSize bytes, what the view is
  // known to show of it (the file may have grown since it was read).
  bool StartFrom(std::int64_t KnownSize);
  // Stops looking at the file, and gives up the document's turn to follow it.
  void Stop();
  // Looks at the file every Milliseconds from now on.
  void SetPollInterval(int Milliseconds) { FTimer.setInterval(Milliseconds); }
  // Reads at most Bytes of an appended run per look from now on.
  void SetMaxReadPerPoll(std::int64_t Bytes) { FMaxReadPerPoll = Bytes; }
  // How much of the file the view shows.
  std::int64_t KnownSize() const { return FKnown.Size; }
  bool Active() const { return FTimer.isActive(); }
  // Looks at the file once and brings the view up to date; what it did.
  TFollowAction Poll();

  // The inode and size of the file FileName (bytes as the system takes them);
  // size -1 when it cannot be read.
  static TFileStamp StampOf(const std::string& FileName);

 private:
  // Reads Count bytes of the file from Offset; empty on failure.
  static std::string ReadBytes(const std::string& FileName, std::int64_t Offset,
                               std::int64_t Count);
  void ResetSplitter();
  // True when this follower has the document's turn to add the file's growth,
  // taken over where the follower before it left the file.
  bool TakeTurn();
  void GiveUpTurn();
  void Append(const TFileStamp& Now);
  void Reload();

  TChromapane* FView;
  QTimer FTimer;
  std::string FFileName;
  TFileStamp FKnown;
  TAppendSplitter FSplitter;
  std::int64_t FMaxReadPerPoll = kMaxReadPerPoll;
  std::shared_ptr<TDocument> FTurnDocument;  // whose turn to follow this follower has
  // The version of the document's lines when they last held the file up to
  // FKnown: a follower that gives its turn up hands that size on only then.
  std::uint64_t FLinesVersion = 0;
  // Notes that the document's lines hold the file up to FKnown.
  void NoteLinesInStep();
};

}  // namespace chromapane
