#pragma once

// tickwarden: the built-in profiler. Instrumented scopes (whole functions, as
// a rule) are timed on every thread at a small fixed cost, lock-free, into
// one static site record each; the report lists every site as text or CSV.
//
//   void Route() {
//     TICKWARDEN_FUNCTION();           // site named after the function
//     ...
//   }
//   { TICKWARDEN_SCOPE("BuildMesh"); ... }   // site with a name of its own
//
// Times are steady-clock nanoseconds. Self time is elapsed time less the
// time of instrumented scopes nested on the same thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace tickwarden {

// Elapsed times 0-7 ns have a bucket each; above, every power-of-two range
// is split into four equal sub-ranges, so a bucket's lower bound is within
// 25% of any time in it. Bucket 167 also takes everything longer.
inline constexpr int kBucketCount = 168;

struct Site {
  const char* function;
  const char* file;
  int32_t line;
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> inclusiveNanos{0};
  std::atomic<uint64_t> selfNanos{0};
  std::atomic<uint64_t> minNanos{std::numeric_limits<uint64_t>::max()};
  std::atomic<uint64_t> maxNanos{0};
  std::atomic<uint64_t> buckets[kBucketCount]{};
  std::atomic<bool> registered{false};
  Site* next = nullptr;

  constexpr Site(const char* function_name, const char* file_path, int32_t source_line)
      : function(function_name), file(file_path), line(source_line) {}
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
};

struct Row {
  Site* site;
  uint64_t calls;
  uint64_t inclusiveNanos;
  uint64_t selfNanos;
  uint64_t minNanos;
  uint64_t maxNanos;
  uint64_t p50Nanos;
  uint64_t p95Nanos;
};

namespace detail {

// Every site that has completed a scope, most recent first. Sites are only
// ever added.
inline std::atomic<Site*> head{nullptr};

// Instrumented time nested inside the innermost open scope of this thread.
inline thread_local uint64_t childNanos = 0;

inline uint64_t nowNanos() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

inline int bucketOf(uint64_t nanos) {
  if (nanos < 8) return static_cast<int>(nanos);
  const int n = 63 - __builtin_clzll(nanos);  // index of the highest set bit
  const uint64_t bucket = 4 * static_cast<uint64_t>(n - 1) + ((nanos >> (n - 2)) & 3);
  return bucket > kBucketCount - 1 ? kBucketCount - 1 : static_cast<int>(bucket);
}

inline uint64_t bucketLowerBound(int bucket) {
  if (bucket < 8) return static_cast<uint64_t>(bucket);
  return ((static_cast<uint64_t>(bucket) & 3) | 4) << (bucket / 4 - 1);
}

// Adds one completed scope to the site (the site joins the list first time).
inline void record(Site& site, uint64_t elapsed, uint64_t child) {
  if (!site.registered.load(std::memory_order_acquire) && !site.registered.exchange(true, std::memory_order_acq_rel)) {
    Site* expected = head.load(std::memory_order_acquire);
    do {
      site.next = expected;
    } while (!head.compare_exchange_weak(expected, &site, std::memory_order_acq_rel, std::memory_order_acquire));
  }
  const uint64_t self = child < elapsed ? elapsed - child : 0;
  site.calls.fetch_add(1, std::memory_order_relaxed);
  site.inclusiveNanos.fetch_add(elapsed, std::memory_order_relaxed);
  site.selfNanos.fetch_add(self, std::memory_order_relaxed);
  uint64_t low = site.minNanos.load(std::memory_order_relaxed);
  while (elapsed < low && !site.minNanos.compare_exchange_weak(low, elapsed, std::memory_order_relaxed)) {
  }
  uint64_t high = site.maxNanos.load(std::memory_order_relaxed);
  while (elapsed > high && !site.maxNanos.compare_exchange_weak(high, elapsed, std::memory_order_relaxed)) {
  }
  site.buckets[bucketOf(elapsed)].fetch_add(1, std::memory_order_relaxed);
}

// The estimate of a percentile (0.5, 0.95) from the histogram: the lower
// bound of the bucket where the running count reaches the target.
inline uint64_t percentile(const Site& site, uint64_t calls, uint64_t maxNanos, double fraction) {
  const double wanted = std::ceil(static_cast<double>(calls) * fraction);
  const uint64_t target = wanted < 1 ? 1 : static_cast<uint64_t>(wanted);
  uint64_t sum = 0;
  for (int i = 0; i < kBucketCount; ++i) {
    sum += site.buckets[i].load(std::memory_order_relaxed);
    if (sum >= target) return bucketLowerBound(i);
  }
  return maxNanos;
}

inline std::string_view fileName(const char* path) {
  const std::string_view text(path == nullptr ? "" : path);
  const size_t separator = text.find_last_of("/\\");
  return separator == std::string_view::npos ? text : text.substr(separator + 1);
}

inline std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

inline Row rowOf(Site& site) {
  Row row{&site, 0, 0, 0, 0, 0, 0, 0};
  row.calls = site.calls.load(std::memory_order_relaxed);
  row.inclusiveNanos = site.inclusiveNanos.load(std::memory_order_relaxed);
  row.selfNanos = site.selfNanos.load(std::memory_order_relaxed);
  row.minNanos = site.minNanos.load(std::memory_order_relaxed);
  row.maxNanos = site.maxNanos.load(std::memory_order_relaxed);
  row.p50Nanos = percentile(site, row.calls, row.maxNanos, 0.5);
  row.p95Nanos = percentile(site, row.calls, row.maxNanos, 0.95);
  return row;
}

inline bool writeCsv(std::ostream& out, const std::vector<Row>& rows) {
  if (rows.empty()) return false;
  uint64_t total = 0;
  for (const Row& row : rows) total += row.selfNanos;
  out << "function,file,line,calls,self_ns,inclusive_ns,avg_ns,min_ns,max_ns,p50_ns,p95_ns,self_share_pct\n";
  for (const Row& row : rows) {
    const double share = total == 0 ? 0.0 : static_cast<double>(row.selfNanos) * 100 / static_cast<double>(total);
    out << csvField(row.site->function == nullptr ? "" : row.site->function) << ','
        << csvField(fileName(row.site->file)) << ',' << row.site->line << ',' << row.calls << ',' << row.selfNanos
        << ',' << row.inclusiveNanos << ',' << (row.calls == 0 ? 0 : row.inclusiveNanos / row.calls) << ','
        << row.minNanos << ',' << row.maxNanos << ',' << row.p50Nanos << ',' << row.p95Nanos << ',' << share << '\n';
  }
  return true;
}

inline bool writeText(std::ostream& out, const std::vector<Row>& rows) {
  if (rows.empty()) return false;
  uint64_t total = 0;
  for (const Row& row : rows) total += row.selfNanos;
  out << "===== TickWarden report =====\n";
  out << fmt::format("sites: {}   total self time: {:.3f} ms\n", rows.size(), static_cast<double>(total) / 1000000);
  out << "self  = time in the function, excluding instrumented calls it made\n"
         "incl  = time in the function, including them\n"
         "p50/p95 are histogram lower bounds, accurate to 25%\n"
         "\n";
  out << fmt::format("{:<46} {:>10} {:>8} {:>12} {:>12} {:>10} {:>10} {:>10}\n", "site", "calls", "self%", "self ms",
                     "incl ms", "avg us", "p50 us", "p95 us");
  for (const Row& row : rows) {
    std::string label = fmt::format("{} ({}:{})", row.site->function == nullptr ? "" : row.site->function,
                                    fileName(row.site->file), row.site->line);
    if (label.size() > 255) label.resize(255);
    // The label column holds 46 bytes, cut or padded.
    label.resize(46, ' ');
    const double share = total == 0 ? 0.0 : static_cast<double>(row.selfNanos) * 100 / static_cast<double>(total);
    const double calls = static_cast<double>(row.calls);
    out << fmt::format("{} {:>10} {:>7.1f}% {:>12.3f} {:>12.3f} {:>10.1f} {:>10.1f} {:>10.1f}\n", label, row.calls,
                       share, static_cast<double>(row.selfNanos) / 1000000,
                       static_cast<double>(row.inclusiveNanos) / 1000000,
                       static_cast<double>(row.inclusiveNanos) / 1000 / calls,
                       static_cast<double>(row.p50Nanos) / 1000, static_cast<double>(row.p95Nanos) / 1000);
  }
  return true;
}

}  // namespace detail

// Times one scope into its site.
class ScopedTimer {
 public:
  explicit ScopedTimer(Site* timed) : site(timed), start(detail::nowNanos()), savedChildNanos(detail::childNanos) {
    detail::childNanos = 0;
  }
  ~ScopedTimer() {
    const uint64_t elapsed = detail::nowNanos() - start;
    detail::record(*site, elapsed, detail::childNanos);
    // The enclosing scope counts this whole scope as nested time.
    detail::childNanos = savedChildNanos + elapsed;
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  Site* site;
  uint64_t start;
  uint64_t savedChildNanos;
};

// Every site with at least one completed scope, largest self time first.
// Counters are read one by one while recording may go on.
inline std::vector<Row> rows() {
  std::vector<Row> out;
  for (Site* site = detail::head.load(std::memory_order_acquire); site != nullptr; site = site->next) {
    if (site->calls.load(std::memory_order_relaxed) == 0) continue;
    out.push_back(detail::rowOf(*site));
  }
  std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.selfNanos > b.selfNanos; });
  return out;
}

// The report as CSV; false, writing nothing, when no scope has completed.
inline bool printCsv(std::ostream& out) { return detail::writeCsv(out, rows()); }

// The report as text; false, writing nothing, when no scope has completed.
inline bool printText(std::ostream& out) { return detail::writeText(out, rows()); }

}  // namespace tickwarden

#define TICKWARDEN_CONCAT_INNER(a, b) a##b
#define TICKWARDEN_CONCAT(a, b) TICKWARDEN_CONCAT_INNER(a, b)

// Times the rest of the enclosing scope under a site of the given name.
#define TICKWARDEN_SCOPE(name)                                                                       \
  constinit static ::tickwarden::Site TICKWARDEN_CONCAT(tickwardenSite_, __LINE__){name, __FILE__, __LINE__}; \
  ::tickwarden::ScopedTimer TICKWARDEN_CONCAT(tickwardenTimer_, __LINE__)(&TICKWARDEN_CONCAT(tickwardenSite_, __LINE__))

// Times the rest of the enclosing function under a site named after it.
#define TICKWARDEN_FUNCTION() TICKWARDEN_SCOPE(__func__)
