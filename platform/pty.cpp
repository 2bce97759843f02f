// SPDX-License-Identifier: MIT
// Running a program under a pseudo-terminal: the terminal is made and sized
// here, the program started with fork and execvpe (a failure to start comes
// back through a pipe closed on exec), its output spooled and its end awaited
// on a thread of its own.
#include "pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace chromapane {

namespace {

// Characters that a command line shows without quotes.
bool IsPlainArgumentChar(char Char) {
  return std::isalnum(static_cast<unsigned char>(Char)) || std::strchr("_@%+=:,./-", Char);
}

std::string SingleQuoted(const std::string& Argument) {
  std::string Quoted = "'";
  for (const char Char : Argument)
    Quoted += Char == '\'' ? std::string("'\\''") : std::string(1, Char);
  return Quoted + "'";
}

bool IsBlank(char Char) {
  return Char == ' ' || Char == '\t' || Char == '\n';
}

// The entries of the program's own environment.
std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> Entries;
  for (char** Entry = environ; Entry && *Entry; ++Entry) Entries.emplace_back(*Entry);
  return Entries;
}

// Pointers to the strings of List, ending in a null pointer, as exec takes them.
std::vector<char*> PointerList(std::vector<std::string>& List) {
  std::vector<char*> Pointers;
  for (std::string& Entry : List) Pointers.push_back(Entry.data());
  Pointers.push_back(nullptr);
  return Pointers;
}

void SetTerminalSize(int Master, int Columns, int Rows) {
  winsize Size{};
  Size.ws_col = static_cast<unsigned short>(Columns);
  Size.ws_row = static_cast<unsigned short>(Rows);
  ::ioctl(Master, TIOCSWINSZ, &Size);
}

// A new pseudo-terminal's master (closed on exec) sized Columns x Rows, and
// its slave's name; -1 with Error set when none can be made.
int OpenTerminal(int Columns, int Rows, std::string& SlaveName, std::string& Error) {
  const int Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char Name[256] = {};
  if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0 ||
      ::ptsname_r(Master, Name, sizeof Name) != 0) {
    Error = std::string("Cannot make a pseudo-terminal: ") + std::strerror(errno);
    if (Master >= 0) ::close(Master);
    return -1;
  }
  SetTerminalSize(Master, Columns, Rows);
  SlaveName = Name;
  return Master;
}

// In the child, between fork and exec (async-signal-safe calls only): the
// terminal becomes the child's controlling terminal and its standard streams;
// on failure the reason goes down Report and the child ends.
[[noreturn]] void ExecOnTerminal(const char* SlaveName, char* const* Arguments,
                                 char* const* Environment, int Report) {
  ::setsid();
  const int Slave = ::open(SlaveName, O_RDWR);
  if (Slave >= 0) {
    ::ioctl(Slave, TIOCSCTTY, 0);
    ::dup2(Slave, STDIN_FILENO);
    ::dup2(Slave, STDOUT_FILENO);
    ::dup2(Slave, STDERR_FILENO);
    if (Slave > STDERR_FILENO) ::close(Slave);
    // The program starts with no signal blocked and SIGPIPE at its default.
    sigset_t None;
    sigemptyset(&None);
    ::sigprocmask(SIG_SETMASK, &None, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(Arguments[0], Arguments, Environment);
  }
  const int Reason = errno;
  [[maybe_unused]] const ssize_t Sent = ::write(Report, &Reason, sizeof Reason);
  ::_exit(127);
}

// The errno the child sent before it ended, or 0 when exec closed the pipe.
int StartFailure(int Report) {
  int Reason = 0;
  ssize_t Got;
  while ((Got = ::read(Report, &Reason, sizeof Reason)) < 0 && errno == EINTR) {
  }
  return Got == ssize_t(sizeof Reason) ? Reason : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command lines and end statuses

bool SplitCommandLine(const std::string& Line, std::vector<std::string>& Arguments,
                      std::string& Error) {
  Arguments.clear();
  std::string Word;
  bool InWord = false;
  char Quote = 0;
  for (std::size_t Index = 0; Index < Line.size(); ++Index) {
    const char Char = Line[Index];
    const bool HasNext = Index + 1 < Line.size();
    if (Quote == '\'') {
      if (Char == '\'')
        Quote = 0;
      else
        Word += Char;
    } else if (Quote == '"') {
      if (Char == '"')
        Quote = 0;
      else if (Char == '\\' && HasNext && (Line[Index + 1] == '"' || Line[Index + 1] == '\\'))
        Word += Line[++Index];
      else
        Word += Char;
    } else if (IsBlank(Char)) {
      if (InWord) Arguments.push_back(std::move(Word));
      Word.clear();
      InWord = false;
    } else {
      InWord = true;
      if (Char == '\'' || Char == '"')
        Quote = Char;
      else if (Char == '\\' && HasNext)
        Word += Line[++Index];
      else
        Word += Char;
    }
  }
  if (Quote != 0) {
    Error = std::string("unterminated ") + (Quote == '\'' ? "single" : "double") + " quote";
    Arguments.clear();
    return false;
  }
  if (InWord) Arguments.push_back(std::move(Word));
  return true;
}

std::string CommandLineText(const std::vector<std::string>& Arguments) {
  std::string Line;
  for (const std::string& Argument : Arguments) {
    if (!Line.empty()) Line += ' ';
    const bool Plain =
        !Argument.empty() && std::all_of(Argument.begin(), Argument.end(), IsPlainArgumentChar);
    Line += Plain ? Argument : SingleQuoted(Argument);
  }
  return Line;
}

std::string EndStatusText(int WaitStatus) {
  if (WIFEXITED(WaitStatus)) return "exit status " + std::to_string(WEXITSTATUS(WaitStatus));
  if (WIFSIGNALED(WaitStatus)) {
    const int Signal = WTERMSIG(WaitStatus);
    const char* Name = ::strsignal(Signal);
    return "killed by signal " + std::to_string(Signal) + " (" + (Name ? Name : "unknown") + ")";
  }
  return "ended";
}

std::vector<std::string> TerminalEnvironment(const std::vector<std::string>& Environment,
                                             int Columns, int Rows) {
  const std::vector<std::string> Set = {std::string("TERM=") + TPtyCommand::kTerminalType,
                                        "COLUMNS=" + std::to_string(Columns),
                                        "LINES=" + std::to_string(Rows)};
  std::vector<std::string> Result;
  const auto IsSet = [&Set](const std::string& Entry) {
    const std::size_t Equals = Entry.find('=');
    for (const std::string& Ours : Set)
      if (Equals != std::string::npos &&
          Entry.compare(0, Equals + 1, Ours, 0, Ours.find('=') + 1) == 0)
        return true;
    return false;
  };
  for (const std::string& Entry : Environment)
    if (!IsSet(Entry)) Result.push_back(Entry);
  Result.insert(Result.end(), Set.begin(), Set.end());
  return Result;
}

// ---------------------------------------------------------------------------
// The running program

TPtyCommand::~TPtyCommand() {
  if (Running()) {
    ::kill(-FPid, SIGKILL);
    ::kill(FPid, SIGKILL);
  }
  if (FReaper.joinable()) FReaper.join();
  if (FMaster >= 0) ::close(FMaster);
}

bool TPtyCommand::Start(const std::vector<std::string>& Arguments, int Columns, int Rows,
                        std::string& Error) {
  if (FPid > 0 || Arguments.empty() || Arguments.front().empty()) {
    Error = FPid > 0 ? "A command is already running" : "No program to run";
    return false;
  }
  FOutput = std::make_unique<TStreamSpool>();
  if (FOutput->FileName().empty()) {
    Error = FOutput->Error();
    return false;
  }
  std::string SlaveName;
  const int Master = OpenTerminal(Columns, Rows, SlaveName, Error);
  if (Master < 0) return false;
  int Report[2];
  if (::pipe2(Report, O_CLOEXEC) != 0) {
    Error = std::string("Cannot start the program: ") + std::strerror(errno);
    ::close(Master);
    return false;
  }
  // Everything the child needs is made before fork: it may only call
  // async-signal-safe functions.
  std::vector<std::string> ArgumentList = Arguments;
  std::vector<std::string> Environment = TerminalEnvironment(OwnEnvironment(), Columns, Rows);
  const std::vector<char*> ArgumentPointers = PointerList(ArgumentList);
  const std::vector<char*> EnvironmentPointers = PointerList(Environment);
  const pid_t Pid = ::fork();
  if (Pid == 0)
    ExecOnTerminal(SlaveName.c_str(), ArgumentPointers.data(), EnvironmentPointers.data(),
                   Report[1]);
  const int ForkReason = errno;
  ::close(Report[1]);
  const int Reason = Pid < 0 ? ForkReason : StartFailure(Report[0]);
  ::close(Report[0]);
  if (Reason != 0) {
    if (Pid > 0) ::waitpid(Pid, nullptr, 0);
    ::close(Master);
    Error = "Cannot run " + Arguments.front() + ": " + std::strerror(Reason);
    return false;
  }
  FPid = Pid;
  FMaster = ::fcntl(Master, F_DUPFD_CLOEXEC, 0);
  FOutput->Start(Master);
  FReaper = std::thread([this] { Reap(); });
  return true;
}

void TPtyCommand::Reap() {
  int Status = 0;
  while (::waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {
  }
  FWaitStatus.store(Status, std::memory_order_release);
  FEnded.store(true, std::memory_order_release);
}

void TPtyCommand::Resize(int Columns, int Rows) {
  if (FMaster >= 0) SetTerminalSize(FMaster, Columns, Rows);
}

int TPtyCommand::Interrupt() {
  if (!Running()) return 0;
  const pid_t Foreground = FMaster >= 0 ? ::tcgetpgrp(FMaster) : -1;
  const pid_t Group = Foreground > 0 ? Foreground : FPid;
  const int Signal = FInterrupts++ == 0 ? SIGINT : SIGKILL;
  ::kill(-Group, Signal);
  if (Signal == SIGKILL && Group != FPid) ::kill(-FPid, SIGKILL);
  return Signal;
}

}  // namespace chromapane
