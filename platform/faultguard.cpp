// SPDX-License-Identifier: MIT
#include "faultguard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace chromapane {

namespace {
// More mappings than this at once are read without mapping.
constexpr int kGuardSlots = 64;

// One guarded mapping, from Begin up to but not including End. The fields are atomic because the
// signal handler reads them on whichever thread faulted, where taking a lock could deadlock. Valid
// only shrinks while the slot is taken.
struct TGuardSlot {
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};
  std::atomic<int> Fd{-1};
  std::atomic<std::size_t> Valid{0};
  std::atomic<bool> Damaged{false};
  std::atomic<bool> Taken{false};
};

TGuardSlot Slots[kGuardSlots];
std::uintptr_t PageSize = 4096;
struct sigaction Previous {};
std::once_flag Installed;

// Hands a fault that is not ours to whatever handled SIGBUS before.
void PassOn(int Signal, siginfo_t* Info, void* Context) {
  if ((Previous.sa_flags & SA_SIGINFO) && Previous.sa_sigaction) {
    Previous.sa_sigaction(Signal, Info, Context);
    return;
  }
  if (Previous.sa_handler != SIG_DFL && Previous.sa_handler != SIG_IGN && Previous.sa_handler) {
    Previous.sa_handler(Signal);
    return;
  }
  // The faulting read runs again and now ends the program as it would have.
  ::signal(SIGBUS, SIG_DFL);
}

// Runs on the thread whose read faulted; uses only async-signal-safe calls
// (fstat, mmap) and lock-free atomics.
void OnBusError(int Signal, siginfo_t* Info, void* Context) {
  const auto Address = reinterpret_cast<std::uintptr_t>(Info->si_addr);
  for (TGuardSlot& Slot : Slots) {
    const std::uintptr_t Begin = Slot.Begin.load(), End = Slot.End.load();
    if (Address < Begin || Address >= End) continue;
    // Mappings change in whole pages, so the address is rounded down; this needs a page size that
    // is a power of two.
    const std::uintptr_t Page = Address & ~(PageSize - 1);
    // An upper bound that holds even if fstat fails. With 4096-byte pages, a fault at offset 5000
    // gives 4096; if the file now has 3000 bytes, Valid becomes 3000.
    std::size_t Valid = Page - Begin;
    struct stat FileInfo {};
    if (::fstat(Slot.Fd.load(), &FileInfo) == 0)
      Valid = std::min(Valid, std::size_t(std::max<off_t>(FileInfo.st_size, 0)));
    // MAP_FIXED replaces the lost pages in place, so the interrupted read finds zeros when it runs
    // again after the return.
    void* Zeros = ::mmap(reinterpret_cast<void*>(Page), End - Page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (Zeros == MAP_FAILED) break;
    std::size_t Known = Slot.Valid.load();
    // Threads may fault at once. A failed exchange reloads Known, and the loop ends once the
    // stored length is no larger than Valid.
    while (Valid < Known && !Slot.Valid.compare_exchange_weak(Known, Valid)) {
    }
    // Set after Valid, so whoever sees the damage also sees the shortened length.
    Slot.Damaged.store(true);
    return;
  }
  PassOn(Signal, Info, Context);
}

void InstallHandler() {
  // Must be known before the handler is installed, as the handler rounds with it.
  PageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  struct sigaction Action {};
  Action.sa_sigaction = OnBusError;
  Action.sa_flags = SA_SIGINFO;
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGBUS, &Action, &Previous);
}
}  // namespace

int GuardMapping(const char* Data, std::size_t Size, int Fd) {
  std::call_once(Installed, InstallHandler);
  for (int Index = 0; Index < kGuardSlots; ++Index) {
    TGuardSlot& Slot = Slots[Index];
    // A failed exchange writes true into Free, so each slot needs a fresh false.
    bool Free = false;
    if (!Slot.Taken.compare_exchange_strong(Free, true)) continue;
    // The handler calls fstat on this descriptor, so it must stay open while the mapping is
    // guarded.
    Slot.Fd.store(Fd);
    Slot.Valid.store(Size);
    Slot.Damaged.store(false);
    Slot.End.store(reinterpret_cast<std::uintptr_t>(Data) + Size);
    Slot.Begin.store(reinterpret_cast<std::uintptr_t>(Data));
    return Index;
  }
  return -1;
}

void UnguardMapping(int Slot) {
  if (Slot < 0) return;
  Slots[Slot].Begin.store(0);
  Slots[Slot].End.store(0);
  Slots[Slot].Fd.store(-1);
  // Released last, so that no other GuardMapping call claims the slot while its fields are being
  // cleared.
  Slots[Slot].Taken.store(false);
}

bool MappingDamaged(int Slot) {
  return Slot >= 0 && Slots[Slot].Damaged.load();
}

void NoteMappingShortened(int Slot, std::size_t Valid) {
  if (Slot < 0) return;
  std::size_t Known = Slots[Slot].Valid.load();
  while (Valid < Known && !Slots[Slot].Valid.compare_exchange_weak(Known, Valid)) {
  }
  Slots[Slot].Damaged.store(true);
}

std::size_t MappingValidSize(int Slot) {
  return Slot >= 0 ? Slots[Slot].Valid.load() : 0;
}

}  // namespace chromapane
