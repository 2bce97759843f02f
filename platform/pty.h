// SPDX-License-Identifier: MIT
// A program run under a pseudo-terminal of its own, its output taken into a
// spool file as it comes; and the pure pieces around it: splitting a typed
// command line into arguments, writing arguments back as a command line, and
// saying how a program ended.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "spool.h"

namespace chromapane {

/// Splits Line into arguments as a shell splits words: blanks separate them,
/// 'single quotes' keep everything, "double quotes" keep all but \" and \\,
/// and a backslash outside quotes keeps the next character. Nothing is
/// expanded or run. False with Error set for an unterminated quote.
bool SplitCommandLine(const std::string& Line, std::vector<std::string>& Arguments,
                      std::string& Error);
/// Arguments as one command line that SplitCommandLine reads back, quoting
/// only those that need it.
std::string CommandLineText(const std::vector<std::string>& Arguments);
/// How a program ended, from its wait status: "exit status 2",
/// "killed by signal 9 (Killed)".
std::string EndStatusText(int WaitStatus);
/// The environment a command starts with: Environment (NAME=value entries)
/// with TERM, COLUMNS and LINES set for a terminal of Columns x Rows.
std::vector<std::string> TerminalEnvironment(const std::vector<std::string>& Environment,
                                             int Columns, int Rows);

/// A program running under a new pseudo-terminal, its output spooled.
class TPtyCommand {
 public:
  /// The terminal type the program is told it runs on.
  static constexpr const char* kTerminalType = "xterm-256color";

  TPtyCommand() = default;
  /// Kills a program still running (SIGKILL to its process group) and waits for it.
  ~TPtyCommand();
  TPtyCommand(const TPtyCommand&) = delete;
  TPtyCommand& operator=(const TPtyCommand&) = delete;

  /// Runs Arguments (the program, then its arguments, passed as given; the
  /// program is looked up in PATH) on a terminal of Columns x Rows; false
  /// with Error set (the system's reason) when it cannot start.
  bool Start(const std::vector<std::string>& Arguments, int Columns, int Rows, std::string& Error);
  /// The spool the program's output goes to; null before Start.
  TStreamSpool* Output() const { return FOutput.get(); }
  /// Whether the program has started and not yet ended.
  bool Running() const { return FPid > 0 && !Ended(); }
  /// Whether the program has ended (its wait status is known).
  bool Ended() const { return FEnded.load(std::memory_order_acquire); }
  /// The program's wait status once it has ended.
  int WaitStatus() const { return FWaitStatus.load(std::memory_order_acquire); }
  /// Sets the terminal's size to Columns x Rows (the program gets SIGWINCH).
  void Resize(int Columns, int Rows);
  /// Asks the program to stop: SIGINT to the terminal's foreground process
  /// group the first time, SIGKILL after; the signal sent, or 0 when none was.
  int Interrupt();

 private:
  void Reap();

  std::unique_ptr<TStreamSpool> FOutput;
  pid_t FPid = -1;
  int FInterrupts = 0;
  int FMaster = -1;  // a copy of the terminal's master, to ask for its foreground group
  std::thread FReaper;
  std::atomic<bool> FEnded{false};
  std::atomic<int> FWaitStatus{0};
};

}  // namespace chromapane
