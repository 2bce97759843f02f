// SPDX-License-Identifier: MIT
#include "bulkmemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace chromapane {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this, the ordinary heap serves.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

// Mapped arrays are whole huge pages: the kernel backs only aligned 2 MB
// extents with huge pages.
std::size_t MappedSize(std::size_t Bytes) { return (Bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void* AllocateBulk(std::size_t Bytes) {
  if (Bytes < kMappedFrom) return ::operator new(Bytes == 0 ? 1 : Bytes);
  const std::size_t Size = MappedSize(Bytes);
  if (Size < Bytes) throw std::bad_alloc();
  // Map one huge page more than needed, then trim to an aligned extent.
  void* Raw = ::mmap(nullptr, Size + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Raw == MAP_FAILED) throw std::bad_alloc();
  const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
  const std::uintptr_t Aligned = (Start + kHugePage - 1) / kHugePage * kHugePage;
  if (Aligned > Start) ::munmap(Raw, Aligned - Start);
  const std::uintptr_t End = Start + Size + kHugePage;
  if (End > Aligned + Size) ::munmap(reinterpret_cast<void*>(Aligned + Size), End - (Aligned + Size));
  void* Memory = reinterpret_cast<void*>(Aligned);
  ::madvise(Memory, Size, MADV_HUGEPAGE);
  return Memory;
}

void FreeBulk(void* Memory, std::size_t Bytes) noexcept {
  if (!Memory) return;
  if (Bytes < kMappedFrom)
    ::operator delete(Memory);
  else
    ::munmap(Memory, MappedSize(Bytes));
}

}  // namespace chromapane
