#pragma once

// How each construct of one design import was taken: one record per distinct
// judgement (construct path, disposition, code) with a repeat count, up to a
// fixed number of distinct records. A report that ran out of room counts as
// blocked, since what it dropped may have been blocking.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "specctra/specctra_parser.h"

namespace router::specctra {

enum class Disposition : int32_t { Supported = 0, ConservativeApproximation = 1, IgnoredMetadata = 2, Blocking = 3 };

// "supported", "conservative_approximation", "ignored_metadata"; any other value "blocking".
std::string_view DispositionName(Disposition disposition);

struct CapabilityRecord {
  std::string construct;  // dotted path of DSN keywords, "pcb.structure.boundary.path"
  Disposition disposition = Disposition::Supported;
  std::string code;
  std::string detail;
  SourceLocation location;  // of the first occurrence
  uint64_t count = 1;
};

class CapabilityReport {
 public:
  explicit CapabilityReport(uint64_t limit) : limit_(limit) {}

  // A repeat of (construct, disposition, code) raises the first record's
  // count and keeps its detail and location.
  void Record(std::string construct, Disposition disposition, std::string code, std::string detail,
              SourceLocation location);

  const std::vector<CapabilityRecord>& Records() const { return records_; }
  uint64_t Limit() const { return limit_; }
  bool Truncated() const { return truncated_; }
  bool Blocked() const;
  uint64_t CountWith(Disposition disposition) const;
  bool HasCode(std::string_view code) const;
  const CapabilityRecord* FirstBlocking() const;

 private:
  std::vector<CapabilityRecord> records_;
  uint64_t limit_ = 0;
  bool truncated_ = false;
};

}  // namespace router::specctra
