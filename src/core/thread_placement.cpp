#include "core/thread_placement.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace router {
namespace {

std::shared_ptr<const ThreadPlacement>& Slot() {
  thread_local std::shared_ptr<const ThreadPlacement> placement;
  return placement;
}

struct ProcessorMask {
  bool valid = false;
  cpu_set_t set{};
};

ProcessorMask CurrentMask() {
  ProcessorMask mask;
  CPU_ZERO(&mask.set);
  mask.valid = sched_getaffinity(0, sizeof(mask.set), &mask.set) == 0;
  return mask;
}

const ProcessorMask& StartupMask() {
  static const ProcessorMask mask = CurrentMask();
  return mask;
}

// Taken while the process starts, before any thread can have been rebound.
[[maybe_unused]] const ProcessorMask& kStartupMask = StartupMask();

}  // namespace

const std::shared_ptr<const ThreadPlacement>& CurrentThreadPlacement() { return Slot(); }

ScopedThreadPlacement::ScopedThreadPlacement(std::shared_ptr<const ThreadPlacement> placement)
    : previous(std::move(Slot())) {
  Slot() = std::move(placement);
}

ScopedThreadPlacement::~ScopedThreadPlacement() { Slot() = std::move(previous); }

uint64_t HelperThreads() {
  const auto& placement = Slot();
  if (placement && placement->helper_threads != 0) return placement->helper_threads;
  // Asked once: the library reads the processor count from the system's
  // files on every call, and searches ask for it net after net.
  static const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

uint64_t CapHelperThreads(uint64_t requested) {
  const auto& placement = Slot();
  if (placement && placement->helper_threads != 0) return std::min(requested, placement->helper_threads);
  return requested;
}

namespace detail {

void EnterPlacedThread() {
  const auto& placement = Slot();
  if (placement && placement->apply) {
    placement->apply();
    return;
  }
  // Linux threads inherit their creator's processors; a thread started
  // without a binding of its own must not stay confined to another job's.
  // Whether this succeeds is not examined: the thread then runs as it is.
  const ProcessorMask& startup = StartupMask();
  if (!startup.valid) return;
  ProcessorMask now = CurrentMask();
  if (now.valid && CPU_EQUAL(&now.set, &startup.set)) return;
  pthread_setaffinity_np(pthread_self(), sizeof(startup.set), &startup.set);
}

}  // namespace detail
}  // namespace router
