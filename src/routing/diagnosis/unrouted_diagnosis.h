#pragma once

// The explanation of a connection a route left open: which net, which two
// pads and where, why the router gave up, and the nets whose copper stands in
// the way. Plain values, copied and moved member-wise.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::routing {

// One net in the way of an open connection.
struct BlockingNet {
  int32_t net_id = 0;  // 0 for copper of no net
  std::string name;
  // Conductors of the net in the straight corridor, or refusals of the
  // router's search when taken from the router; summed in a diagnosis's list.
  uint64_t conductors = 0;
  std::optional<Point> refused_at;  // where the search was first refused by the net
  std::string source;               // the first refusing obstacle: "track", "track arc", "via", ...
  Bounds bounds;                    // of that obstacle; not valid in corridor estimates

  friend bool operator==(const BlockingNet&, const BlockingNet&) = default;
};

// One open connection.
struct UnroutedConnection {
  int32_t net_id = 0;
  std::string net_name;
  std::string from_pad;  // footprint reference ":" pad number
  std::string to_pad;
  Point from_point;
  Point to_point;
  int64_t length_nm = 0;  // straight distance, truncated
  std::string code;       // the reason code the router gave up with
  std::vector<BlockingNet> blockers;
  // True: the blockers refused the router's search (counts are refusals);
  // false: they are the nets with conductors in the straight corridor.
  bool search_refused = false;
  uint64_t corridor_conductors = 0;
  uint64_t from_pad_conductors = 0;
  uint64_t to_pad_conductors = 0;

  friend bool operator==(const UnroutedConnection&, const UnroutedConnection&) = default;
};

struct UnroutedDiagnosis {
  std::vector<UnroutedConnection> connections;
  std::vector<BlockingNet> blocking_nets;  // summed over connections, ranked

  friend bool operator==(const UnroutedDiagnosis&, const UnroutedDiagnosis&) = default;
};

}  // namespace router::routing
