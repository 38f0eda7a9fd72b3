#pragma once

// Measurements shared by the benchmark programs.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace kelbrix::bench {

// Peak resident memory of this process in KiB (-1 when unknown).
inline long peak_memory_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Processor time of this process (the machine is shared, so wall time would
// count other people's work).
inline double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Wall-clock time: what threads shorten (processor time sums over them).
inline double wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace kelbrix::bench
