// SPDX-License-Identifier: MIT
// Reading a mapped file that shrank under its mapping raises SIGBUS. The guard
// catches it for the mappings it knows: it maps zero-filled pages over the
// lost part, so the read goes on with zeros, and records how long the file
// still is. Faults at other addresses go to the handler there was before.
#pragma once

#include <cstddef>

namespace chromapane {

// Registers Size bytes at Data, mapped from the open file Fd; returns the
// record's slot, or -1 when all slots are taken (the caller should not map).
int GuardMapping(const char* Data, std::size_t Size, int Fd);
// Forgets the mapping of Slot before it is unmapped.
void UnguardMapping(int Slot);
// True once a read of Slot's mapping faulted.
bool MappingDamaged(int Slot);
// Records that a read through the file (not the mapping) found it ending
// Valid bytes in: the mapping counts as damaged from then on.
void NoteMappingShortened(int Slot, std::size_t Valid);
// The bytes of Slot's mapping that the file still holds.
std::size_t MappingValidSize(int Slot);

}  // namespace chromapane
