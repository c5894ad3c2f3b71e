#pragma once

// One connection a finished run left open: its two ends, why it is open and
// the copper layers its ends lie on.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::app {

struct OpenConnection {
  int32_t net = 0;
  std::string net_name;
  std::string from;  // "REF:PAD", or "copper" when the end is not at a named pad
  std::string to;
  Point from_at;
  Point to_at;
  int64_t length = 0;  // straight distance of the ends, nm
  bool rule_bound = false;
  bool room_bound = false;
  std::string reason;
  bool poured = false;
  std::vector<std::string> layers;  // union of both ends' layers, ascending
  std::vector<std::string> from_layers;
  std::vector<std::string> to_layers;
  bool from_layers_known = false;
  bool to_layers_known = false;
  Bounds bounds;

  friend bool operator==(const OpenConnection&, const OpenConnection&) = default;
};

}  // namespace router::app
