// SPDX-License-Identifier: MIT
// The spool's writer thread, and the list of spool files that a terminating
// signal removes.
#include "spool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace chromapane {

namespace {

// ---------------------------------------------------------------------------
// Spool files to remove on a terminating signal. The handler may only call
// async-signal-safe functions, so the paths sit in fixed slots.

constexpr std::size_t kSpoolSlots = 32;
constexpr std::size_t kSpoolPathBytes = 4096;

// Used is set after Path has been written in full, so the signal handler, which may run at any
// moment, finds either a free slot or a complete path.
struct TSpoolSlot {
  std::atomic<bool> Used{false};
  char Path[kSpoolPathBytes] = {};
};
std::array<TSpoolSlot, kSpoolSlots> SpoolSlots;
// Serialises registering and unregistering. The handler reads the slots without it, because
// locking a mutex is not async-signal-safe.
std::mutex SpoolSlotsLock;

void RegisterSpool(const std::string& Path) {
  // The path must leave room for its terminating null. One that is too long, or that finds all 32
  // slots taken, goes unrecorded, and its file is then removed by the spool's destructor alone.
  if (Path.size() >= kSpoolPathBytes) return;
  const std::lock_guard Lock(SpoolSlotsLock);
  for (TSpoolSlot& Slot : SpoolSlots)
    if (!Slot.Used.load()) {
      std::memcpy(Slot.Path, Path.c_str(), Path.size() + 1);
      Slot.Used.store(true);
      return;
    }
}

void UnregisterSpool(const std::string& Path) {
  const std::lock_guard Lock(SpoolSlotsLock);
  for (TSpoolSlot& Slot : SpoolSlots)
    if (Slot.Used.load() && Path == Slot.Path) Slot.Used.store(false);
}

// Restoring the default action and raising the signal again makes the process end by that signal,
// so its parent sees the true cause.
void RemoveSpoolsAndEnd(int Signal) {
  for (TSpoolSlot& Slot : SpoolSlots)
    if (Slot.Used.load()) ::unlink(Slot.Path);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

std::string SystemReason(int ErrorCode) {
  return std::strerror(ErrorCode);
}

}  // namespace

std::string SpoolFolder() {
  const char* Folder = std::getenv("TMPDIR");
  return Folder && *Folder ? Folder : "/tmp";
}

void RemoveSpoolsOnTerminatingSignals() {
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction Current {};
    // A signal that is ignored or already handled keeps its disposition, which also makes a second
    // call harmless.
    if (::sigaction(Signal, nullptr, &Current) != 0 || Current.sa_handler != SIG_DFL) continue;
    struct sigaction Handler {};
    Handler.sa_handler = RemoveSpoolsAndEnd;
    sigemptyset(&Handler.sa_mask);
    ::sigaction(Signal, &Handler, nullptr);
  }
}

// ---------------------------------------------------------------------------
// The spool

std::int64_t DefaultSpoolLimit(const std::string& Folder) {
  if (const char* Set = std::getenv(TStreamSpool::kLimitVariable); Set && *Set) {
    const long long Bytes = std::atoll(Set);
    // Text without leading digits converts to 0 and falls through to the free-space limit; "10MB"
    // counts as 10 bytes.
    if (Bytes > 0) return Bytes;
  }
  struct statvfs Space {};
  if (::statvfs(Folder.c_str(), &Space) != 0) return std::numeric_limits<std::int64_t>::max();
  const auto Free = std::int64_t(Space.f_bavail) * std::int64_t(Space.f_frsize);
  return std::max<std::int64_t>(Free - TStreamSpool::kFreeSpaceMargin, 0);
}

std::string ByteCountText(std::int64_t Bytes) {
  constexpr std::size_t kGroup = 3;
  const std::string Digits = std::to_string(Bytes);
  std::string Text;
  for (std::size_t Index = 0; Index < Digits.size(); ++Index) {
    const std::size_t Left = Digits.size() - Index;
    // A comma goes in wherever a multiple of three digits remains: 1234567 gets one with 6 left
    // and one with 3 left, giving 1,234,567. The sign check keeps -123456 from becoming -,123,456.
    if (Index > 0 && Left % kGroup == 0 && Digits[Index - 1] != '-') Text += ',';
    Text += Digits[Index];
  }
  return Text;
}

TStreamSpool::TStreamSpool(const std::string& Folder, std::int64_t Limit) {
  const std::string Place = Folder.empty() ? SpoolFolder() : Folder;
  FLimit = Limit > 0 ? Limit : DefaultSpoolLimit(Place);
  std::string Template = Place + "/chromapane-spool-XXXXXX";
  std::vector<char> Path(Template.begin(), Template.end());
  Path.push_back('\0');
  // mkostemp writes the final name over the X's, hence the writable, null-terminated copy of the
  // template.
  FFile = ::mkostemp(Path.data(), O_CLOEXEC);
  if (FFile < 0) {
    FError = "Cannot make a spool file in " + Template.substr(0, Template.rfind('/')) + ": " +
             SystemReason(errno);
    // No worker will ever run for this spool, so it counts as finished from the start.
    FFinished = true;
    return;
  }
  FFileName = Path.data();
  RegisterSpool(FFileName);
  if (::pipe2(FWake, O_CLOEXEC) != 0) FWake[0] = FWake[1] = -1;
}

TStreamSpool::~TStreamSpool() {
  // The byte wakes a worker blocked in poll. It must be joined before the descriptors it uses are
  // closed, and the file is unlinked before its slot is freed so that a signal in between still
  // finds it.
  if (FWake[1] >= 0) {
    const char Stop = 0;
    [[maybe_unused]] const ssize_t Sent = ::write(FWake[1], &Stop, 1);
  }
  if (FWorker.joinable()) FWorker.join();
  for (const int Descriptor : {FWake[0], FWake[1], FFile})
    if (Descriptor >= 0) ::close(Descriptor);
  if (!FFileName.empty()) {
    ::unlink(FFileName.c_str());
    UnregisterSpool(FFileName);
  }
}

// Takes over Descriptor: it is closed here when the spool cannot take it, otherwise by the worker.
void TStreamSpool::Start(int Descriptor) {
  if (FFile < 0 || FWorker.joinable()) {
    ::close(Descriptor);
    return;
  }
  FWorker = std::thread([this, Descriptor] { Run(Descriptor); });
}

void TStreamSpool::Wait() {
  if (FWorker.joinable()) FWorker.join();
}

std::string TStreamSpool::Error() const {
  const std::lock_guard Lock(FErrorLock);
  return FError;
}

void TStreamSpool::Fail(const std::string& Message) {
  const std::lock_guard Lock(FErrorLock);
  FError = Message;
}

// False means the destructor asked for a stop, which wins even when data is waiting too. Without a
// wake pipe the second entry is not polled and its revents stays 0.
bool TStreamSpool::WaitReadable(int Descriptor) const {
  std::array<pollfd, 2> Waits{{{Descriptor, POLLIN, 0}, {FWake[0], POLLIN, 0}}};
  const nfds_t Count = FWake[0] >= 0 ? 2 : 1;
  while (::poll(Waits.data(), Count, -1) < 0)
    if (errno != EINTR) return true;  // the read that follows tells what is wrong
  return Waits[1].revents == 0;
}

std::size_t TStreamSpool::RoomLeft() const {
  return std::size_t(std::max<std::int64_t>(FLimit - FWritten.load(std::memory_order_relaxed), 0));
}

void TStreamSpool::StopAtLimit() {
  // The message is stored before the flag, so whoever sees the limit reached also finds the
  // reason.
  Fail("the stream was cut at the spool's limit of " + ByteCountText(FLimit) +
       " bytes; the bytes before it are kept");
  FLimitReached.store(true, std::memory_order_release);
}

bool TStreamSpool::Append(const char* Block, std::size_t Count) {
  const std::lock_guard Lock(FWriteLock);
  while (Count > 0) {
    const ssize_t Wrote = ::write(FFile, Block, Count);
    if (Wrote < 0 && errno == EINTR) continue;
    if (Wrote < 0) {
      Fail("Cannot write the spool file " + FFileName + ": " + SystemReason(errno));
      return false;
    }
    Block += Wrote;
    Count -= std::size_t(Wrote);
    // Counted after the write, piece by piece, so the total never runs ahead of the bytes in the
    // file, even if a later piece fails.
    FWritten.fetch_add(Wrote, std::memory_order_release);
  }
  return true;
}

void TStreamSpool::Run(int Descriptor) {
  std::vector<char> Block(kBlockBytes);
  while (WaitReadable(Descriptor)) {
    // One byte more than the room: a stream that ends right at the limit is whole.
    const std::size_t Room = RoomLeft();
    // With a limit of 10 and 8 written, Room is 2 and up to 3 bytes are asked for. Getting 3 keeps
    // 2 and stops; getting 2 leaves the next read to ask for 1 byte and find the end.
    const ssize_t Got = ::read(Descriptor, Block.data(), std::min(Block.size(), Room + 1));
    if (Got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A pseudo-terminal whose last program has closed it answers EIO: its end.
    if (Got == 0 || (Got < 0 && errno == EIO)) break;
    if (Got < 0) {
      Fail("Cannot read the stream: " + SystemReason(errno));
      break;
    }
    const bool Over = std::size_t(Got) > Room;
    if (!Append(Block.data(), Over ? Room : std::size_t(Got))) break;
    if (Over) {
      StopAtLimit();
      break;
    }
  }
  ::close(Descriptor);
  // Set last on every way out of the loop, once any error or limit has been recorded and the
  // stream closed.
  FFinished.store(true, std::memory_order_release);
}

}  // namespace chromapane
