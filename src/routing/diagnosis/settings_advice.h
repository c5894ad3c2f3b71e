#pragma once

// Settings advice: which routing settings could still help with the
// refusals of a grid route, and which refusals no setting reaches.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "routing/model/routing_model.h"
#include "routing/trees/net_tree_router.h"

namespace router::routing {

// How far repeated routing attempts have got.
struct AttemptHistory {
  uint64_t attempts = 1;
  uint64_t attempts_without_gain = 0;  // of the latest attempts, those no better than the best
};

// The setting a remedy changes; the window applies remedies by these numbers.
enum class RemedyKind : int32_t {
  grid_step = 0,
  access_rings = 1,
  expansions = 2,
  enable_layer = 3,
  routing_passes = 4,
  none = 5,
};

struct Remedy {
  RemedyKind kind = RemedyKind::none;
  std::string change;  // as the user would make it in the panel
  std::string reason;
  uint64_t refusals = 0;
  bool automatic = false;     // the system may make the change for the user
  bool out_of_reach = false;  // no setting answers these refusals
};

struct SettingsDiagnosis {
  std::vector<Remedy> remedies;  // reachable first, then by refusals
  uint64_t refusals = 0;         // every count but the two codes that are no refusals
  uint64_t unremedied = 0;       // the refusals of the out-of-reach remedies
  std::string headline;

  bool AnythingAutomatic() const;
};

// Counts the codes of the route's issues and advises on them.
SettingsDiagnosis DiagnoseRefusals(const MazeTreeRouteResult& result, const RoutingConfig& config,
                                   const AttemptHistory& history);
// The advice for (code, count) pairs, in any order, a code possibly twice.
SettingsDiagnosis DiagnoseRefusalCodes(const std::vector<std::pair<std::string, uint64_t>>& codes,
                                       const RoutingConfig& config, const AttemptHistory& history);
// The configuration with an automatic remedy applied (fixed step sizes); a
// remedy that is not automatic leaves it unchanged.
RoutingConfig ApplyRemedy(RoutingConfig config, const Remedy& remedy);

}  // namespace router::routing
