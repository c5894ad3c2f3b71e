#pragma once

// Sizing and placing helper threads. A job confined to a group of logical
// processors installs a ThreadPlacement on its thread; pools size themselves
// with HelperThreads or CapHelperThreads and start every worker through
// Placed, so each worker carries (and applies) its creator's placement.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace router {

// Immutable once made; shared by every thread that carries it.
struct ThreadPlacement {
  // How many threads a parallel step of the job may use; 0 means no limit.
  uint64_t helper_threads = 0;
  // Binds the calling thread to the job's processors; may be empty. Run once
  // at the start of each thread that enters the placement.
  std::function<void()> apply;
};

// The calling thread's placement, empty when none is installed.
const std::shared_ptr<const ThreadPlacement>& CurrentThreadPlacement();

// Installs a placement in the calling thread's slot for the guard's scope
// and restores what the slot held before. Guards nest and must end in
// reverse order on their own thread.
class ScopedThreadPlacement {
 public:
  explicit ScopedThreadPlacement(std::shared_ptr<const ThreadPlacement> placement);
  ~ScopedThreadPlacement();
  ScopedThreadPlacement(const ScopedThreadPlacement&) = delete;
  ScopedThreadPlacement& operator=(const ScopedThreadPlacement&) = delete;

 private:
  std::shared_ptr<const ThreadPlacement> previous;
};

// Never 0: the placement's count when it sets one, otherwise the machine's
// hardware-thread count (1 when unknown).
uint64_t HelperThreads();

// The smaller of `requested` and the placement's count when it sets one;
// otherwise `requested` unchanged.
uint64_t CapHelperThreads(uint64_t requested);

namespace detail {
// The first step on a thread started through Placed, after its placement
// is installed: runs the placement's binding, or, when there is none, gives
// the thread back the processors the process started with (a new thread
// would otherwise inherit whatever binding its creator had).
void EnterPlacedThread();
}  // namespace detail

// Wraps a thread body so that the new thread carries the creating thread's
// placement (copied now, on the creating thread). Arguments are forwarded to
// the body.
template <typename Body>
auto Placed(Body&& body) {
  return [body = std::forward<Body>(body), placement = CurrentThreadPlacement()](auto&&... args) mutable -> decltype(auto) {
    ScopedThreadPlacement guard(placement);
    detail::EnterPlacedThread();
    return body(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace router
