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

// One "Vm..." line of /proc/self/status in KiB (key without the colon), -1
// when unknown.
inline long long StatusKilobytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  }
  return -1;
}

// The resident high-water mark in MiB, 0 when unknown.
inline double PeakMemoryMiB() {
  const long long peak = StatusKilobytes("VmHWM");
  return peak < 0 ? 0 : static_cast<double>(peak) / 1024.0;
}

}  // namespace router::bench
