#pragma once

// A dead terminal: a pad that still has to be joined to its net and from
// which no track of the net's width can even start. The record says what
// explains it; how far it proves anything is its proof scope.

#include <cstdint>
#include <string>

#include "core/board.h"

namespace router::routing {

// How far a finding's claim reaches.
enum class ProofScope : int32_t {
  rule_model = 0,        // the design rules themselves
  restricted_model = 1,  // the model a stage searched
  sampled = 2,           // sampled attempts only, or nothing at all
  bound_hit = 3,         // a search that stopped at its budget
};

struct DeadTerminal {
  ProofScope proof_scope = ProofScope::restricted_model;
  uint64_t footprint_index = 0;
  uint64_t pad_index = 0;
  std::string pad;
  int32_t net_id = 0;
  std::string net_name;
  int64_t width_nm = 0;
  int64_t clearance_nm = 0;
  Point pad_size;
  bool off_board = false;
  bool has_nearest = false;
  std::string nearest_pad;
  std::string nearest_net_name;
  int64_t nearest_gap_nm = 0;
  int64_t required_gap_nm = 0;
  std::string clearance_rule;  // empty when the nets' own clearances set the gap
  std::string clearance_net_name;
  int64_t fit_width_nm = 0;
  std::string part;
  std::string net_class;
  std::string clearance_net_class;

  friend bool operator==(const DeadTerminal&, const DeadTerminal&) = default;
};

}  // namespace router::routing
