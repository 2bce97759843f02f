// SPDX-License-Identifier: MIT
// The everyday viewer's documents that arrive as a stream: standard input, or
// the output of a program run under a pseudo-terminal. The stream goes to a
// spool file that the view shows as any file, followed as it grows and read
// again through its mapping now and then, so that it never lives in memory.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "chromapane.h"
#include "follower.h"

namespace chromapane {

class TAsyncLoad;
class TPtyCommand;
class TStreamSpool;

/// The status bar's words for a stream: "stdin - reading", "stdin - 2.0 MiB read",
/// "ls - running", "ls - exit status 0".
QString StreamStatusText(const QString& Name, bool IsCommand, bool Live, const QString& EndText,
                         std::int64_t Bytes);

/// A stream shown in a view, from its start until another document replaces it.
class TStreamDocument : public QObject {
  Q_OBJECT

 public:
  /// How often a live stream is looked at.
  static constexpr int kLivePollMilliseconds = 50;
  /// From this size on the stream is large: the view reads the spool file
  /// through its mapping (in the background, as a large file is opened),
  /// which holds no lines in memory, instead of adding its lines as they come.
  static constexpr std::int64_t kRemapBytes = 32LL << 20;
  /// The mapping has room for the stream to grow to its spool's limit, or to
  /// this much when that is more; the index then goes on over the new bytes
  /// as they come, without reading the spool again.
  static constexpr std::int64_t kMostGrowthRoom = 64LL << 30;
  /// A large stream that cannot grow in its mapping (one grown past its room,
  /// or whose load was stopped) is read again once it has grown by this part
  /// of its size (1/8) or ended, and at most every kRemapIntervalMilliseconds.
  static constexpr std::int64_t kRemapGrowthDivisor = 8;
  static constexpr int kRemapIntervalMilliseconds = 1000;
  /// A growing large stream's view that follows the end shows it this often:
  /// in terminal mode the end's colours need the state of every line before.
  static constexpr int kShowEndMilliseconds = 1000;
  /// A live stream's follower reads at most this much at a time.
  static constexpr std::int64_t kMaxReadPerPoll = 4LL << 20;

  TStreamDocument(TChromapane* View, TAsyncLoad* Loader, QObject* Parent = nullptr);
  ~TStreamDocument() override;

  /// Shows what arrives on Descriptor (which the document then owns), named Name.
  bool OpenStream(int Descriptor, const QString& Name, QString& Error);
  /// Runs Arguments under a pseudo-terminal of the view's size and shows its
  /// output; false with Error set (the system's reason) when it cannot start.
  bool RunCommand(const std::vector<std::string>& Arguments, QString& Error);
  /// Reads the spool again from its start and follows on from there, after
  /// the view re-read its file (a change of mode or encoding).
  void ReadAgain();
  /// Forgets the stream (a running program is killed, the spool removed).
  void Close();

  /// Whether a stream is the view's document.
  bool Active() const { return FSpool != nullptr; }
  /// Whether the stream is a program's output.
  bool IsCommand() const { return FCommand != nullptr; }
  /// Whether bytes may still arrive or are still to be shown.
  bool Live() const { return FLive; }
  /// Whether a program is running.
  bool CommandRunning() const;
  /// "stdin" or the program's command line.
  QString Name() const { return FName; }
  /// The program's arguments, as given.
  const std::vector<std::string>& Arguments() const { return FArguments; }
  /// The status bar's text for the stream.
  QString StatusText() const;
  /// The spool file the view reads.
  std::string SpoolFileName() const;
  /// The view's size changed: a running program's terminal takes it.
  void ViewResized();
  /// Ctrl+C: SIGINT to a running program, SIGKILL the second time; the signal sent or 0.
  int Interrupt();

 signals:
  /// The stream's state changed (more bytes, its end, the program's end).
  void Changed();

 private:
  // Shows the spool's bytes written so far and follows the rest.
  void ShowSpool();
  void Poll();
  // Reads the spool file again through its mapping, in the background.
  void Remap();
  // Tells the growing document the spool's size; false when it cannot grow
  // (the spool is then read again as a whole, now or when RemapDue).
  bool FollowGrowth(bool Ended);
  // Keeps the view at the end while lines come, when it was there.
  void StartFollowingEnd();
  // Brings the view to the end when it follows it and the last time is long
  // enough ago, or Now.
  void ShowEndWhenDue(bool Now);
  bool CaughtUp() const;
  bool RemapDue(bool Ended) const;
  // The view's size in character cells, which a program's terminal gets.
  void ViewCells(int& Columns, int& Rows) const;

  TChromapane* FView;
  TAsyncLoad* FLoader;
  TFileFollower FFollower;
  QTimer FTimer;
  std::unique_ptr<TPtyCommand> FCommand;
  std::unique_ptr<TStreamSpool> FOwnSpool;  // standard input's spool; a program's is its own
  TStreamSpool* FSpool = nullptr;
  std::vector<std::string> FArguments;
  QString FName;
  bool FLive = false;
  bool FRemapping = false;      // a background read of the spool is running
  bool FEndAfterRemap = false;  // the view showed the end when it started
  bool FLarge = false;          // read through the mapping only, not followed
  bool FGrowing = false;        // the mapped document grows with the spool
  bool FEndTold = false;        // the growing document knows the stream ended
  bool FFollowEnd = false;      // the view stays at the end as lines come
  int FEndTop = -1;             // the top line when the end was last shown
  QElapsedTimer FSinceEndShown;
  QElapsedTimer FSinceRemap;    // since the last read of the spool ended
  std::int64_t FMappedSize = 0;
};

}  // namespace chromapane
