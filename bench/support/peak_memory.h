#pragma once

// The resident high-water mark of the benchmark process, restarted before a
// benchmark so that its own peak can be read afterwards (Linux only).

#include <malloc.h>

#include <fstream>
#include <string>

namespace router::bench {

// Starts a new peak for this process (writing 5 to clear_refs resets the
// resident high-water mark to what is resident now, so freed memory is
// handed back first); false where that is not possible.
inline bool ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  if (!out) return false;
  out << "5";
  return static_cast<bool>(out);
}

// The resident high-water mark in MiB, 0 when unknown.
inline double PeakMemoryMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace router::bench
