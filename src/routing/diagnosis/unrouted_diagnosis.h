#pragma once

// Why pads and connections stay open: dead terminals (pads no track of the
// net's width can leave), narrow pads (surface pads narrower than their net's
// track), and the diagnosis of open connections with the nets in their way.
// Pads are named "U3:7" (reference, ':', number) and nets by the name of the
// first board net with their code, else "net " and the code, everywhere here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/trees/net_tree_router.h"

namespace router::routing {

// How far a finding's claim reaches.
enum class ProofScope : int32_t {
  rule_model = 0,        // the design rules themselves forbid the connection
  restricted_model = 1,  // only the restricted model a stage searched
  sampled = 2,           // sampled attempts only, or nothing at all
  bound_hit = 3,         // a search that stopped at its budget
};

// A pad that still has to be joined and from which the bounded access search
// finds no exit for a track of the net's width at the net's clearance.
struct DeadTerminal {
  ProofScope proof_scope = ProofScope::restricted_model;
  uint64_t footprint_index = 0;
  uint64_t pad_index = 0;
  std::string pad;
  int32_t net_id = 0;
  std::string net_name;
  int64_t width_nm = 0;      // the track width searched
  int64_t clearance_nm = 0;  // the net's clearance
  Point pad_size;
  bool off_board = false;    // the pad's anchor lies outside the board outline
  bool has_nearest = false;  // a nearest pad of another net was found
  std::string nearest_pad;
  std::string nearest_net_name;
  int64_t nearest_gap_nm = 0;     // between the two pads' outline extents
  int64_t required_gap_nm = 0;    // what the two pads need between them
  std::string clearance_rule;     // the area or pair rule setting it; empty: the nets' own
  std::string clearance_net_name; // the net of the larger clearance
  int64_t fit_width_nm = 0;       // widest sampled neck that finds an exit; 0: none
  std::string part;
  std::string net_class;            // filled by callers that know the classes
  std::string clearance_net_class;  // likewise

  friend bool operator==(const DeadTerminal&, const DeadTerminal&) = default;
};

struct DeadTerminalReport {
  uint64_t bare_terminals = 0;  // bare terminals examined
  std::vector<DeadTerminal> terminals;
};

// Every dead terminal, in footprint and pad order. A cancel seen after the
// census or before any terminal gives an empty report. The board's derived
// data must be current.
DeadTerminalReport FindDeadTerminals(const Board& board, const RoutingConfig& config, RoutingControl* control);
// The neck widths a dead terminal's search tries, widest first: whole
// hundredths of a millimetre below `width_nm`, down to 0.01 mm.
std::vector<int64_t> NeckCandidates(int64_t width_nm);
// One paragraph, without line breaks.
std::string DescribeDeadTerminal(const DeadTerminal& terminal);
// A suggested .kicad_dru rule that would free the pad, or empty.
std::string DeadTerminalRule(const DeadTerminal& terminal);

// A surface pad narrower than the track its net is routed with.
struct NarrowPad {
  uint64_t footprint_index = 0;
  uint64_t pad_index = 0;
  std::string pad;
  int32_t net_id = 0;
  std::string net_name;
  int64_t width_nm = 0;       // the net's track width
  int64_t pad_width_nm = 0;   // the smaller side of the pad's size
  int64_t neck_width_nm = 0;  // the neck the router uses to leave it; 0: none fits
  std::string part;
  std::string net_class;  // filled by callers that know the classes
};

// Every narrow pad, in footprint and pad order.
std::vector<NarrowPad> FindNarrowPads(const Board& board, const RoutingConfig& config);
// One sentence, without line breaks.
std::string DescribeNarrowPad(const NarrowPad& pad);
// A suggested .kicad_dru rule necking the track to the pad's own width, or empty.
std::string NarrowPadRule(const NarrowPad& pad);

// One net in the way of an open connection.
struct BlockingNet {
  int32_t net_id = 0;  // 0 for copper of no net
  std::string name;
  // Conductors in the corridor, or refusals of the router's search when taken
  // from the router; in a diagnosis's totals, the sum over its connections.
  uint64_t conductors = 0;
  std::optional<Point> refused_at;  // where the router was first refused
  std::string source;               // the first refusing obstacle, "track", "via", ...
  Bounds bounds;                    // that obstacle's box

  friend bool operator==(const BlockingNet&, const BlockingNet&) = default;
};

// One open connection, explained.
struct UnroutedConnection {
  int32_t net_id = 0;
  std::string net_name;
  std::string from_pad;  // "U5:2"; "?" or "U5:?" where no pad can be named
  std::string to_pad;
  Point from_point;
  Point to_point;
  int64_t length_nm = 0;  // straight distance, truncated
  std::string code;       // the router's reason, "ROUTING_NO_PATH" for open links
  std::vector<BlockingNet> blockers;
  bool search_refused = false;  // blockers are the router's refusals, not the corridor's
  uint64_t corridor_conductors = 0;
  uint64_t from_pad_conductors = 0;
  uint64_t to_pad_conductors = 0;

  friend bool operator==(const UnroutedConnection&, const UnroutedConnection&) = default;
};

struct UnroutedDiagnosis {
  std::vector<UnroutedConnection> connections;
  std::vector<BlockingNet> blocking_nets;  // most conductors first, then by net id

  friend bool operator==(const UnroutedDiagnosis&, const UnroutedDiagnosis&) = default;
};

// The failed branches of a tree route, blockers from the router where it
// recorded them. A reach of 0 or less is the trace width plus the clearance.
UnroutedDiagnosis DiagnoseUnrouted(const Board& board, const MazeTreeRouteResult& result,
                                   const RoutingConfig& config, int64_t corridor_reach_nm);
// The given open links, each with the corridor estimate and "ROUTING_NO_PATH".
UnroutedDiagnosis DiagnoseOpenLinks(const Board& board, std::span<const Airwire> links, const RoutingConfig& config,
                                    int64_t corridor_reach_nm);
// `DiagnoseOpenLinks` over every airwire of the board.
UnroutedDiagnosis DiagnoseBoardAirwires(const Board& board, const RoutingConfig& config, int64_t corridor_reach_nm);

}  // namespace router::routing
