// SPDX-License-Identifier: MIT
#include "measure.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

long StatusKilobytes(const std::string& Field) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    // The colon makes the whole name match, so asking for VmH does not find VmHWM.
    if (Line.rfind(Field + ":", 0) != 0) continue;
    std::istringstream Value(Line.substr(Field.size() + 1));
    long Kilobytes = 0;
    // Extraction skips the padding and stops before the kB unit.
    Value >> Kilobytes;
    return Kilobytes;
  }
  return 0;
}

void ResetPeakMemory() {
  // Writing 5 to clear_refs resets VmHWM to the current resident size.
  std::ofstream ClearRefs("/proc/self/clear_refs");
  // The stream's destructor flushes this on return, before the caller's next reading.
  ClearRefs << "5";
}

std::size_t FileSize(const std::string& Path) {
  struct stat Info {};
  // A failed stat gives 0, as an empty file does.
  return ::stat(Path.c_str(), &Info) == 0 ? std::size_t(Info.st_size) : 0;
}
