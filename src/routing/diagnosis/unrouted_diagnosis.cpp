#include "routing/diagnosis/unrouted_diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/pad_geometry.h"
#include "geometry/board_outline.h"
#include "geometry/predicates.h"
#include "routing/fanout/grid_array_fanout.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

// ---------------------------------------------------------------------------
// Texts shared by every diagnosis here

// Two fixed decimals, no unit: 150000 nm is "0.15".
std::string Millimetres(int64_t nm) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(nm) / 1000000.0);
  return text;
}

std::string NetNameOf(const Board& board, int32_t code) {
  for (const Net& net : board.nets) {
    if (net.code == code) return net.name;
  }
  return "net " + std::to_string(code);
}

std::string NetOf(const DeadTerminal& terminal) {
  return terminal.net_name.empty() ? "net " + std::to_string(terminal.net_id) : terminal.net_name;
}

std::string PadName(const Board& board, uint64_t footprint, uint64_t pad) {
  const Footprint& f = board.footprints[footprint];
  return f.reference + ":" + f.pads[pad].number;
}

// The net's own rule value when it has one, else the default.
int64_t NetWidth(const RoutingConfig& config, int32_t net) {
  if (net > 0 && static_cast<uint64_t>(net) < config.net_rules.size() && config.net_rules[net].width > 0) {
    return config.net_rules[net].width;
  }
  return config.trace_width;
}

int64_t NetClearance(const RoutingConfig& config, int32_t net) {
  if (net > 0 && static_cast<uint64_t>(net) < config.net_rules.size() && config.net_rules[net].clearance > 0) {
    return config.net_rules[net].clearance;
  }
  return config.clearance;
}

// The suggested neck rule: the track necked to `width` inside the part's
// courtyard for the class.
std::string NeckRule(const std::string& net_class, const std::string& part, int64_t width) {
  return "(rule \"" + net_class + " neck at " + part + "\" (condition \"A.NetClass == '" + net_class +
         "' && A.intersectsCourtyard('" + part + "')\") (constraint track_width (min " + Millimetres(width) + "mm)))";
}

// ---------------------------------------------------------------------------
// Dead terminals

// Index of each footprint's first pad among all pads, in board order.
std::vector<uint64_t> PadPrefix(const Board& board) {
  std::vector<uint64_t> prefix;
  prefix.reserve(board.footprints.size());
  uint64_t total = 0;
  for (const Footprint& footprint : board.footprints) {
    prefix.push_back(total);
    total += footprint.pads.size();
  }
  return prefix;
}

const Bounds* OutlineExtents(const Board& board, const std::vector<uint64_t>& prefix, uint64_t footprint,
                             uint64_t pad) {
  const uint64_t entry = prefix[footprint] + pad;
  if (entry >= board.pad_outlines.size() || !board.pad_outlines[entry].bounds.valid) return nullptr;
  return &board.pad_outlines[entry].bounds;
}

// The distance between two boxes, rounded to the nearest nanometre.
int64_t BoxGap(const Bounds& a, const Bounds& b) {
  const auto apart = [](int64_t a_min, int64_t a_max, int64_t b_min, int64_t b_max) {
    const __int128 d = std::max<__int128>({static_cast<__int128>(a_min) - b_max, static_cast<__int128>(b_min) - a_max,
                                           __int128{0}});
    return static_cast<double>(d);
  };
  const double dx = apart(a.min_x, a.max_x, b.min_x, b.max_x);
  const double dy = apart(a.min_y, a.max_y, b.min_y, b.max_y);
  return std::llround(std::sqrt(dx * dx + dy * dy));
}

struct Nearest {
  uint64_t footprint = 0;
  int32_t net = 0;
};

std::optional<Nearest> FindNearestPad(const Board& board, const RoutingConfig& config,
                                      const std::vector<uint64_t>& prefix, uint64_t f, uint64_t p,
                                      DeadTerminal& record) {
  const Bounds* own = OutlineExtents(board, prefix, f, p);
  if (own == nullptr) return std::nullopt;
  const Footprint& footprint = board.footprints[f];
  const Pad& pad = footprint.pads[p];
  std::vector<RoutingLayer> layers;
  const uint64_t count = RepresentableLayerCount(config.stackup);
  for (uint64_t l = 0; l < count; ++l) {
    const RoutingLayer layer = MakeRoutingLayer(l);
    if (PadOnLayer(config.stackup, pad, footprint, layer)) layers.push_back(layer);
  }
  std::optional<Nearest> best;
  int64_t best_gap = 0;
  for (uint64_t cf = 0; cf < board.footprints.size(); ++cf) {
    const Footprint& other_footprint = board.footprints[cf];
    for (uint64_t cp = 0; cp < other_footprint.pads.size(); ++cp) {
      const Pad& other = other_footprint.pads[cp];
      if ((cf == f && cp == p) || other.net == pad.net) continue;
      const Bounds* extents = OutlineExtents(board, prefix, cf, cp);
      if (extents == nullptr) continue;
      const bool shares = std::any_of(layers.begin(), layers.end(), [&](RoutingLayer layer) {
        return PadOnLayer(config.stackup, other, other_footprint, layer);
      });
      if (!shares) continue;
      const int64_t gap = BoxGap(*own, *extents);
      if (best && gap >= best_gap) continue;
      best = Nearest{cf, other.net};
      best_gap = gap;
      record.nearest_pad = PadName(board, cf, cp);
      record.nearest_net_name = NetNameOf(board, other.net);
      record.nearest_gap_nm = gap;
    }
  }
  record.has_nearest = best.has_value();
  return best;
}

void FillRequiredGap(const Board& board, const RoutingConfig& config, const Nearest& nearest, DeadTerminal& record) {
  const int32_t net = record.net_id;
  const int64_t pair = config.PairClearance(net, nearest.net);
  int64_t area = 0;
  const auto consider = [&](const Footprint& footprint, int32_t for_net) {
    const AreaRule* rule = AreaRuleCovering(board, config, footprint, for_net);
    if (rule != nullptr && rule->clearance && *rule->clearance > area) {
      area = *rule->clearance;
      record.clearance_rule = rule->name;
    }
  };
  consider(board.footprints[record.footprint_index], net);
  consider(board.footprints[nearest.footprint], nearest.net);
  const int64_t own = NetClearance(config, net);
  const int64_t theirs = NetClearance(config, nearest.net);
  record.clearance_net_name = own >= theirs ? record.net_name : record.nearest_net_name;
  const int64_t base = area > 0 ? area : std::max(own, theirs);
  record.required_gap_nm = std::max(base, pair);
  if (pair > base) {
    record.clearance_rule.clear();
    for (const NetPairClearance& rule : config.pair_clearances) {
      if (rule.clearance != pair) continue;
      const auto holds = [](const std::vector<int32_t>& nets, int32_t id) {
        return std::find(nets.begin(), nets.end(), id) != nets.end();
      };
      if ((holds(rule.first, net) && holds(rule.second, nearest.net)) ||
          (holds(rule.second, net) && holds(rule.first, nearest.net))) {
        record.clearance_rule = rule.name;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Open connections

double PointToSegment(Point p, Point a, Point b) {
  const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
  const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
  const double dx = static_cast<double>(b.x) - ax, dy = static_cast<double>(b.y) - ay;
  const double length = dx * dx + dy * dy;
  if (length <= 0) return std::hypot(px - ax, py - ay);
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

double SegmentToSegment(Point a1, Point a2, Point b1, Point b2) {
  // The crossing test is exact; only the distances are in double.
  const int s1 = geometry::Orientation(b1, b2, a1), s2 = geometry::Orientation(b1, b2, a2);
  const int s3 = geometry::Orientation(a1, a2, b1), s4 = geometry::Orientation(a1, a2, b2);
  if (s1 != s2 && s3 != s4) return 0.0;
  return std::min({PointToSegment(a1, b1, b2), PointToSegment(a2, b1, b2), PointToSegment(b1, a1, a2),
                   PointToSegment(b2, a1, a2)});
}

std::vector<BlockingNet> SortedByConductors(const std::map<int32_t, uint64_t>& counts, const Board& board) {
  std::vector<BlockingNet> nets;
  nets.reserve(counts.size());
  for (const auto& [net, count] : counts) {
    BlockingNet blocking;
    blocking.net_id = net;
    blocking.name = NetNameOf(board, net);
    blocking.conductors = count;
    nets.push_back(std::move(blocking));
  }
  std::stable_sort(nets.begin(), nets.end(), [](const BlockingNet& a, const BlockingNet& b) {
    return a.conductors != b.conductors ? a.conductors > b.conductors : a.net_id < b.net_id;
  });
  return nets;
}

std::string PadNameOf(const Board& board, const TreeTerminal& terminal) {
  if (terminal.footprint_index >= board.footprints.size()) return "?";
  const Footprint& footprint = board.footprints[terminal.footprint_index];
  if (terminal.pad_index >= footprint.pads.size()) return footprint.reference + ":?";
  return footprint.reference + ":" + footprint.pads[terminal.pad_index].number;
}

std::string PadNameAt(const Board& board, int32_t net, Point at) {
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net && board.PadBoardPosition(footprint, pad) == at) return footprint.reference + ":" + pad.number;
    }
  }
  return "?";
}

int64_t StraightLength(Point a, Point b) {
  const double dx = static_cast<double>(static_cast<__int128>(b.x) - a.x);
  const double dy = static_cast<double>(static_cast<__int128>(b.y) - a.y);
  return static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
}

int64_t CorridorReach(const RoutingConfig& config, int64_t corridor_reach_nm) {
  return corridor_reach_nm > 0 ? corridor_reach_nm : config.trace_width + config.clearance;
}

}  // namespace

// ---------------------------------------------------------------------------
// Dead terminals

std::vector<int64_t> NeckCandidates(int64_t width_nm) {
  std::vector<int64_t> widths;
  for (int64_t width = (width_nm / 10000) * 10000; width >= 10000; width -= 10000) {
    if (width < width_nm) widths.push_back(width);
  }
  return widths;
}

DeadTerminalReport FindDeadTerminals(const Board& board, const RoutingConfig& config, RoutingControl* control) {
  const TerminalEscapeCountList census = CountBareTerminalEscapes(board, config, control);
  if (CancelRequested(control)) return {};
  DeadTerminalReport report;
  report.bare_terminals = census.size();
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, 10000);
  const std::vector<uint64_t> prefix = PadPrefix(board);
  std::optional<RoutingGeometry> obstacles;  // built when the first neck search needs it
  for (const TerminalEscapeCount& entry : census) {
    if (CancelRequested(control)) return {};
    if (entry.exit_count != 0) continue;
    const uint64_t f = entry.footprint_index;
    const uint64_t p = entry.pad_index;
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    DeadTerminal record;
    record.footprint_index = f;
    record.pad_index = p;
    record.pad = PadName(board, f, p);
    record.net_id = pad.net;
    record.net_name = NetNameOf(board, pad.net);
    // A net's copper may run past the edge inside its own pad when the edge
    // clearance is 0 and the rules allow it: such a pad is never off the board.
    const bool edge_in_pad = config.edge_clearance == 0 && config.edge_within_own_pad &&
                             (!board.PadExactCopper(footprint, pad).empty() ||
                              !board.PadInnerCopper(footprint, pad).empty());
    if (!edge_in_pad && outline.Valid()) {
      record.off_board = !geometry::PointInOrOnPolygon(board.PadBoardPosition(footprint, pad), outline.polygon);
    }
    record.width_nm = NetWidth(config, pad.net);
    const AreaRule* area = AreaRuleCovering(board, config, footprint, pad.net);
    if (area != nullptr && area->track_width_min) {
      record.width_nm = std::min(record.width_nm, *area->track_width_min);
    } else if (config.neck_down_allowed && config.neck_down_width > 0 && NeckDownMayLeave(footprint, pad)) {
      record.width_nm = std::min(record.width_nm, config.neck_down_width);
    }
    record.clearance_nm = NetClearance(config, pad.net);
    record.pad_size = pad.size;
    record.part = footprint.reference;
    if (const auto nearest = FindNearestPad(board, config, prefix, f, p, record)) {
      FillRequiredGap(board, config, *nearest, record);
    }
    if (!record.off_board && (!record.has_nearest || record.nearest_gap_nm >= record.required_gap_nm)) {
      if (!obstacles) obstacles.emplace(BuildRoutingGeometry(board, config));
      RoutingConfig narrowed = config.ForNet(pad.net);
      for (int64_t width : NeckCandidates(record.width_nm)) {
        narrowed.trace_width = width;
        if (!TerminalExits(board, narrowed, *obstacles, f, p, nullptr, nullptr).empty()) {
          record.fit_width_nm = width;
          break;
        }
      }
    }
    report.terminals.push_back(std::move(record));
  }
  return report;
}

std::string DeadTerminalRule(const DeadTerminal& t) {
  if (t.off_board || t.part.empty()) return "";
  if (!t.has_nearest || t.nearest_gap_nm >= t.required_gap_nm) {
    if (t.fit_width_nm <= 0 || t.net_class.empty()) return "";
    return NeckRule(t.net_class, t.part, t.fit_width_nm);
  }
  if (t.proof_scope != ProofScope::rule_model || !t.clearance_rule.empty() || t.clearance_net_class.empty()) return "";
  const std::string& cls = t.clearance_net_class;
  return "(rule \"" + cls + " clearance at " + t.part + "\" (condition \"A.NetClass == '" + cls +
         "' && A.intersectsCourtyard('" + t.part + "')\") (constraint clearance (min " +
         Millimetres(t.nearest_gap_nm) + "mm)))";
}

std::string DescribeDeadTerminal(const DeadTerminal& t) {
  const std::string net = NetOf(t);
  const std::string part = t.part.empty() ? "the part" : t.part;
  const std::string nearest_net = t.nearest_net_name.empty() ? "no net" : t.nearest_net_name;
  const std::string rule = DeadTerminalRule(t);
  std::string text;
  if (t.proof_scope != ProofScope::rule_model) {
    text = t.pad + " " + net + ": no exit found by the bounded access search for a " + Millimetres(t.width_nm) +
           " mm track at " + Millimetres(t.clearance_nm) + " mm clearance";
    if (t.off_board) text += "; its centre is outside the board outline";
    if (t.has_nearest) {
      text += "; nearest pad " + t.nearest_pad + " (" + t.nearest_net_name + ") has a " +
              Millimetres(t.nearest_gap_nm) + " mm bounding-box gap (an estimate)";
    }
    text += ". Board infeasibility is not proved; try other access directions, layers or via sites";
    if (t.fit_width_nm >= 1) {
      text += ". A sampled " + Millimetres(t.fit_width_nm) + " mm neck found an exit";
      if (!rule.empty()) text += "; a candidate .kicad_dru rule to review: " + rule;
    }
    return text;
  }
  if (t.off_board) return t.pad + " " + net + ": its centre is off the board, where no track may end";
  if (t.has_nearest && t.nearest_gap_nm < t.required_gap_nm) {
    text = t.pad + " " + net + ": " + t.nearest_pad + " (" + nearest_net + ") is " + Millimetres(t.nearest_gap_nm) +
           " mm away, but ";
    if (!t.clearance_rule.empty()) {
      text += "the rule \"" + t.clearance_rule + "\" keeps them ";
    } else {
      text += t.clearance_net_name;
      if (!t.clearance_net_class.empty()) text += " (class " + t.clearance_net_class + ")";
      text += " keeps ";
    }
    text += Millimetres(t.required_gap_nm) +
            " mm from other nets. The two pads are already closer than that, so no track of any width can leave " +
            t.pad;
    if (t.clearance_rule.empty()) text += ", and KiCad's DRC flags the pair too";
    text += ". Fix: let the clearance near " + part + " come down to " + Millimetres(t.nearest_gap_nm) + " mm or less";
    if (!rule.empty()) {
      text += ", with this .kicad_dru rule: " + rule;
    } else if (!t.clearance_rule.empty()) {
      text += " (lower that rule there)";
    } else {
      text += " (a clearance rule inside " + part + "'s courtyard in the .kicad_dru)";
    }
    return text;
  }
  text = t.pad + " " + net + ": no way out for a " + Millimetres(t.width_nm) + " mm track at " +
         Millimetres(t.clearance_nm) + " mm clearance from a " + Millimetres(t.pad_size.x) + " x " +
         Millimetres(t.pad_size.y) + " mm pad";
  if (t.has_nearest) {
    text += "; " + t.nearest_pad + " (" + nearest_net + ") is " + Millimetres(t.nearest_gap_nm) + " mm away";
  }
  if (t.fit_width_nm < 1) {
    return text +
           ". Not even a 0.01 mm track leaves it, so its neighbours' clearance is not all that blocks it: look for a "
           "keepout, the board edge or other copper close to it";
  }
  text += ". The track is too wide for the room beside the pad: a " + Millimetres(t.fit_width_nm) +
          " mm track would leave it. Fix: neck " + net + " down to " + Millimetres(t.fit_width_nm) + " mm near " + part;
  if (!rule.empty()) return text + ", with this .kicad_dru rule: " + rule;
  return text + " (a track_width rule inside " + part + "'s courtyard in the .kicad_dru)";
}

// ---------------------------------------------------------------------------
// Narrow pads

std::vector<NarrowPad> FindNarrowPads(const Board& board, const RoutingConfig& config) {
  std::map<int32_t, uint64_t> pads_of_net;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net > 0) ++pads_of_net[pad.net];
    }
  }
  std::vector<NarrowPad> narrow;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      const Pad& pad = footprint.pads[p];
      if (pad.net <= 0 || pad.type != "smd") continue;
      if (pads_of_net[pad.net] < 2) continue;
      const std::string net_name = NetNameOf(board, pad.net);
      if (std::find(config.poured_nets.begin(), config.poured_nets.end(), net_name) != config.poured_nets.end()) {
        continue;
      }
      const int64_t width = NetWidth(config, pad.net);
      const int64_t pad_width = std::min(pad.size.x, pad.size.y);
      if (pad_width <= 0 || pad_width >= width) continue;
      int64_t neck = 0;
      const AreaRule* area = AreaRuleCovering(board, config, footprint, pad.net);
      if (area != nullptr && area->track_width_min) {
        if (*area->track_width_min > 0 && *area->track_width_min <= pad_width) continue;
      } else if (config.neck_down_allowed && config.neck_down_width > 0 && pad_width >= config.neck_down_width &&
                 NeckDownMayLeave(footprint, pad)) {
        neck = config.neck_down_width;
      }
      NarrowPad record;
      record.footprint_index = f;
      record.pad_index = p;
      record.pad = PadName(board, f, p);
      record.net_id = pad.net;
      record.net_name = net_name;
      record.width_nm = width;
      record.pad_width_nm = pad_width;
      record.neck_width_nm = neck;
      record.part = footprint.reference;
      narrow.push_back(std::move(record));
    }
  }
  return narrow;
}

std::string NarrowPadRule(const NarrowPad& pad) {
  if (pad.net_class.empty() || pad.part.empty()) return "";
  // The pad's width brought down to a whole hundredth of a millimetre.
  const int64_t hundredths = (pad.pad_width_nm / 10000) * 10000;
  if (pad.neck_width_nm >= hundredths) return "";
  return NeckRule(pad.net_class, pad.part, hundredths);
}

std::string DescribeNarrowPad(const NarrowPad& pad) {
  const std::string net = pad.net_name.empty() ? "net " + std::to_string(pad.net_id) : pad.net_name;
  std::string text = pad.pad + " " + net + ": the " + Millimetres(pad.pad_width_nm) + " mm pad is narrower than its " +
                     Millimetres(pad.width_nm) + " mm track";
  if (!pad.net_class.empty()) text += " (class " + pad.net_class + ")";
  text += ". ";
  if (pad.neck_width_nm < 1) {
    text += "No neck the rules allow fits the pad, so the track overhangs it or does not enter";
  } else {
    text += "Where the full width cannot leave it, the router necks to " + Millimetres(pad.neck_width_nm) +
            " mm, the board's minimum track width";
  }
  const std::string rule = NarrowPadRule(pad);
  if (!rule.empty()) text += ". To neck it to the pad's own width instead, add this .kicad_dru rule: " + rule;
  return text;
}

// ---------------------------------------------------------------------------
// Open connections

UnroutedDiagnosis DiagnoseUnrouted(const Board& board, const MazeTreeRouteResult& result,
                                   const RoutingConfig& config, int64_t corridor_reach_nm) {
  const double reach = static_cast<double>(CorridorReach(config, corridor_reach_nm));
  const double near_pad = config.via_diameter > 0 ? static_cast<double>(config.via_diameter) : 600000.0;
  UnroutedDiagnosis diagnosis;
  std::map<int32_t, uint64_t> totals;
  for (const NetTreeRouteRecord& record : result.nets) {
    const NetTreeIntent& intent = record.intent;
    for (const FailedBranch& failed : record.failed_branches) {
      if (failed.branch_index >= intent.branches.size()) continue;
      const TreeBranch& branch = intent.branches[failed.branch_index];
      if (branch.first_terminal >= intent.terminals.size() || branch.second_terminal >= intent.terminals.size()) {
        continue;
      }
      const TreeTerminal& from = intent.terminals[branch.first_terminal];
      const TreeTerminal& to = intent.terminals[branch.second_terminal];
      UnroutedConnection connection;
      connection.net_id = intent.net_id;
      connection.net_name = NetNameOf(board, intent.net_id);
      connection.from_pad = PadNameOf(board, from);
      connection.to_pad = PadNameOf(board, to);
      connection.from_point = from.position;
      connection.to_point = to.position;
      connection.length_nm = StraightLength(from.position, to.position);
      connection.code = failed.code;
      std::map<int32_t, uint64_t> local;
      const auto count = [&](Point start, Point end, int32_t net) {
        if (net == connection.net_id) return;
        if (SegmentToSegment(connection.from_point, connection.to_point, start, end) <= reach) {
          ++local[net];
          ++connection.corridor_conductors;
        }
        if (PointToSegment(connection.from_point, start, end) <= near_pad) ++connection.from_pad_conductors;
        if (PointToSegment(connection.to_point, start, end) <= near_pad) ++connection.to_pad_conductors;
      };
      for (const Track& track : board.tracks) count(track.start, track.end, track.net);
      for (const RouteSegment& segment : result.preview.segments) count(segment.start, segment.end, segment.net);
      if (!failed.blocked_by.empty()) {
        connection.search_refused = true;
        for (const MazeRouteResult::BlockingNet& blocker : failed.blocked_by) {
          BlockingNet blocking;
          blocking.net_id = blocker.net;
          blocking.name = NetNameOf(board, blocker.net);
          blocking.conductors = blocker.refusals;
          if (blocker.has_point) blocking.refused_at = blocker.first_point;
          blocking.source = blocker.description;
          blocking.bounds = blocker.bounds;
          connection.blockers.push_back(std::move(blocking));
          totals[blocker.net] += blocker.refusals;
        }
      } else {
        connection.blockers = SortedByConductors(local, board);
        for (const auto& [net, n] : local) totals[net] += n;
      }
      diagnosis.connections.push_back(std::move(connection));
    }
  }
  std::stable_sort(diagnosis.connections.begin(), diagnosis.connections.end(),
                   [](const UnroutedConnection& a, const UnroutedConnection& b) {
                     if (a.length_nm != b.length_nm) return a.length_nm < b.length_nm;
                     if (a.net_id != b.net_id) return a.net_id < b.net_id;
                     return a.from_pad < b.from_pad;
                   });
  diagnosis.blocking_nets = SortedByConductors(totals, board);
  return diagnosis;
}

UnroutedDiagnosis DiagnoseOpenLinks(const Board& board, std::span<const Airwire> links, const RoutingConfig& config,
                                    int64_t corridor_reach_nm) {
  const double reach = static_cast<double>(CorridorReach(config, corridor_reach_nm));
  UnroutedDiagnosis diagnosis;
  std::map<int32_t, uint64_t> totals;
  for (const Airwire& link : links) {
    UnroutedConnection connection;
    connection.net_id = link.net;
    connection.net_name = NetNameOf(board, link.net);
    connection.from_point = link.from;
    connection.to_point = link.to;
    connection.from_pad = PadNameAt(board, link.net, link.from);
    connection.to_pad = PadNameAt(board, link.net, link.to);
    connection.length_nm = StraightLength(link.from, link.to);
    connection.code = "ROUTING_NO_PATH";
    std::map<int32_t, uint64_t> local;
    for (const Track& track : board.tracks) {
      if (track.net == link.net) continue;
      if (SegmentToSegment(link.from, link.to, track.start, track.end) <= reach) {
        ++local[track.net];
        ++connection.corridor_conductors;
      }
    }
    connection.blockers = SortedByConductors(local, board);
    for (const auto& [net, n] : local) totals[net] += n;
    diagnosis.connections.push_back(std::move(connection));
  }
  std::stable_sort(diagnosis.connections.begin(), diagnosis.connections.end(),
                   [](const UnroutedConnection& a, const UnroutedConnection& b) {
                     return a.length_nm != b.length_nm ? a.length_nm < b.length_nm : a.net_id < b.net_id;
                   });
  diagnosis.blocking_nets = SortedByConductors(totals, board);
  return diagnosis;
}

UnroutedDiagnosis DiagnoseBoardAirwires(const Board& board, const RoutingConfig& config, int64_t corridor_reach_nm) {
  return DiagnoseOpenLinks(board, board.airwires, config, corridor_reach_nm);
}

}  // namespace router::routing
