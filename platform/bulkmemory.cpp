#include "bulkmemory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {
// Below this, the ordinary heap serves: mapping is only worth it for arrays
// that span several huge pages.
constexpr std::size_t kMappedFrom = std::size_t(4) << 20;
}  // namespace

void* AllocateBulk(std::size_t Bytes) {
  if (Bytes < kMappedFrom) return ::operator new(Bytes == 0 ? 1 : Bytes);
  void* Memory = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) throw std::bad_alloc();
  ::madvise(Memory, Bytes, MADV_HUGEPAGE);
  return Memory;
}

void FreeBulk(void* Memory, std::size_t Bytes) noexcept {
  if (!Memory) return;
  if (Bytes < kMappedFrom)
    ::operator delete(Memory);
  else
    ::munmap(Memory, Bytes);
}
