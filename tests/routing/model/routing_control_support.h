#pragma once

// A clock the tests set by hand, so elapsed times, estimates and the search
// display's publishing interval are observed without sleeping.

#include <atomic>
#include <cstdint>

#include "routing/model/routing_control.h"

namespace router::routing::testing {

class ManualClock {
 public:
  // A steady time of 0 means "not set", so the clock starts well above it.
  explicit ManualClock(SteadyTime start = 1'000'000'000'000) : now_(start) {}

  // The source a control reads; counts its reads.
  SteadyClock Source() {
    return [this] {
      reads_.fetch_add(1, std::memory_order_relaxed);
      return now_.load(std::memory_order_relaxed);
    };
  }

  void Advance(SteadyDuration nanoseconds) { now_.fetch_add(nanoseconds, std::memory_order_relaxed); }
  void AdvanceMs(int64_t milliseconds) { Advance(milliseconds * 1'000'000); }
  void AdvanceSeconds(int64_t seconds) { Advance(seconds * 1'000'000'000); }
  SteadyTime Now() const { return now_.load(std::memory_order_relaxed); }
  uint64_t Reads() const { return reads_.load(std::memory_order_relaxed); }

 private:
  std::atomic<SteadyTime> now_;
  std::atomic<uint64_t> reads_{0};
};

}  // namespace router::routing::testing
