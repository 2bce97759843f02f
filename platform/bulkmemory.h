// SPDX-License-Identifier: MIT
// Memory for large arrays: big requests are mapped directly and marked for
// huge pages, so that filling hundreds of megabytes costs a few thousand page
// faults instead of a few hundred thousand.
#pragma once

#include <cstddef>
#include <new>

#include "chromapane_export.h"

namespace chromapane {

CHROMAPANE_EXPORT void* AllocateBulk(std::size_t Bytes);
CHROMAPANE_EXPORT void FreeBulk(void* Memory, std::size_t Bytes) noexcept;

// A standard allocator over AllocateBulk, for containers that grow large.
template <typename T>
struct TBulkAllocator {
  using value_type = T;
  TBulkAllocator() = default;
  template <typename U>
  TBulkAllocator(const TBulkAllocator<U>&) noexcept {}
  T* allocate(std::size_t Count) {
    if (Count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateBulk(Count * sizeof(T)));
  }
  void deallocate(T* Memory, std::size_t Count) noexcept { FreeBulk(Memory, Count * sizeof(T)); }
  template <typename U>
  bool operator==(const TBulkAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace chromapane
