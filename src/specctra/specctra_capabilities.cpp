#include "specctra/specctra_capabilities.h"

#include <algorithm>
#include <utility>

namespace router::specctra {

std::string_view DispositionName(Disposition disposition) {
  switch (disposition) {
    case Disposition::Supported: return "supported";
    case Disposition::ConservativeApproximation: return "conservative_approximation";
    case Disposition::IgnoredMetadata: return "ignored_metadata";
    default: return "blocking";
  }
}

void CapabilityReport::Record(std::string construct, Disposition disposition, std::string code, std::string detail,
                              SourceLocation location) {
  for (CapabilityRecord& record : records_) {
    if (record.disposition == disposition && record.construct == construct && record.code == code) {
      ++record.count;
      return;
    }
  }
  if (records_.size() >= limit_) {
    truncated_ = true;
    return;
  }
  records_.push_back(
      CapabilityRecord{std::move(construct), disposition, std::move(code), std::move(detail), location, 1});
}

bool CapabilityReport::Blocked() const { return truncated_ || FirstBlocking() != nullptr; }

uint64_t CapabilityReport::CountWith(Disposition disposition) const {
  uint64_t total = 0;
  for (const CapabilityRecord& record : records_) {
    if (record.disposition == disposition) total += record.count;
  }
  return total;
}

bool CapabilityReport::HasCode(std::string_view code) const {
  return std::any_of(records_.begin(), records_.end(), [code](const CapabilityRecord& r) { return r.code == code; });
}

const CapabilityRecord* CapabilityReport::FirstBlocking() const {
  for (const CapabilityRecord& record : records_) {
    if (record.disposition == Disposition::Blocking) return &record;
  }
  return nullptr;
}

}  // namespace router::specctra
