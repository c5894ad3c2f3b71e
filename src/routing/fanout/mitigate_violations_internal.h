#pragma once

// Steps of violation mitigation reachable from tests: which findings are
// clashes, which nets they name, and the verdict on one attempt.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "routing/model/routing_model.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::mitigation_detail {

// One of the six codes whose messages name conductors of the preview.
bool IsAClash(const std::string& code);

// The nets the clash findings name through the preview's segment and via
// indices, most named first, equal counts by smaller net; nets 0 and below
// are left out. A number that indexes nothing, also one too long to be an
// index at all, names no conductor.
std::vector<int32_t> NetsInClashes(const RouteValidationReport& report, const RoutePreview& preview);

// The note that rejects an attempt of pass `pass` relaying `ripped` nets,
// which took the clash count from `before` to `after`; none when the attempt
// is accepted (fewer clashes and no net with more open connections than it
// had, a net that had none counting as having fewer).
std::optional<std::string> RejectionNote(uint64_t pass, uint64_t ripped, uint64_t before, uint64_t after,
                                         const std::map<int32_t, uint64_t>& open_before,
                                         const std::map<int32_t, uint64_t>& open_after);

}  // namespace router::routing::mitigation_detail
