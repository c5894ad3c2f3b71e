// Violation mitigation: the board's own copper is judged as a proposal
// against the same board without copper, the clash findings name the nets to
// relay by the indices of that proposal, and a relaid copy replaces the board
// only when it clashes less and loses no connection.

#include "routing/fanout/mitigate_violations.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "routing/fanout/mitigate_violations_internal.h"
#include "routing/maze/maze_router.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing {

namespace mitigation_detail {

namespace {

constexpr std::array<std::string_view, 6> kClashCodes = {
    "ROUTING_SEGMENT_COLLISION",     "ROUTING_VIA_COLLISION",
    "ROUTING_KEEPOUT_COLLISION",     "ROUTING_PREVIEW_ARC_COLLISION",
    "ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "ROUTING_VIA_BORDER_OVERLAP"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The most digits an index can be written with: those of 2^64 - 1.
constexpr size_t kIndexDigits = 20;

// Reads the maximal run of digits at `at` and moves `at` past it. Footprint
// references and pad names reach the messages, so a run may be longer than
// any index is ever written: such a run names nothing, rather than wrapping
// round to some other conductor's index.
std::optional<uint64_t> ReadRun(const std::string& text, size_t& at) {
  const size_t first = at;
  uint64_t value = 0;
  bool overflow = false;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow || at - first > kIndexDigits) return std::nullopt;
  return value;
}

}  // namespace

bool IsAClash(const std::string& code) {
  return std::find(kClashCodes.begin(), kClashCodes.end(), code) != kClashCodes.end();
}

std::vector<int32_t> NetsInClashes(const RouteValidationReport& report, const RoutePreview& preview) {
  std::map<int32_t, uint64_t> tally;
  for (const RoutingIssue& finding : report.issues) {
    if (!IsAClash(finding.code)) continue;
    const std::string& message = finding.message;
    if (finding.code == "ROUTING_VIA_BORDER_OVERLAP") {
      static constexpr std::string_view kVia = "via ";
      size_t at = message.find(kVia);
      while (at != std::string::npos) {
        at += kVia.size();
        if (at < message.size() && IsDigit(message[at])) {
          const std::optional<uint64_t> index = ReadRun(message, at);
          if (index && *index < preview.vias.size()) ++tally[preview.vias[*index].net];
        }
        at = message.find(kVia, at);
      }
      continue;
    }
    size_t at = 0;
    while (at < message.size()) {
      if (!IsDigit(message[at])) {
        ++at;
        continue;
      }
      const std::optional<uint64_t> index = ReadRun(message, at);
      if (index && *index < preview.segments.size()) ++tally[preview.segments[*index].net];
    }
  }
  std::vector<std::pair<int32_t, uint64_t>> ordered(tally.begin(), tally.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<int32_t> nets;
  for (const auto& [net, count] : ordered) {
    if (net > 0) nets.push_back(net);
  }
  return nets;
}

std::optional<std::string> RejectionNote(uint64_t pass, uint64_t ripped, uint64_t before, uint64_t after,
                                         const std::map<int32_t, uint64_t>& open_before,
                                         const std::map<int32_t, uint64_t>& open_after) {
  bool lost = false;
  for (const auto& [net, open] : open_after) {
    const auto was = open_before.find(net);
    if (open > 0 && (was == open_before.end() || was->second < open)) lost = true;
  }
  if (!lost && after < before) return std::nullopt;
  return "pass " + std::to_string(pass) + ": relaying " + std::to_string(ripped) + " net(s) took clashes " +
         std::to_string(before) + " to " + std::to_string(after) + (lost ? " and lost a connection" : "") +
         "; discarded";
}

}  // namespace mitigation_detail

namespace {

using validator_detail::BackLayer;
using validator_detail::FindLayer;

using mitigation_detail::IsAClash;

RoutePreview PreviewOf(const Board& board, const RoutingStackup& stackup) {
  RoutePreview preview;
  for (const Track& track : board.tracks) {
    if (const std::optional<RoutingLayer> layer = FindLayer(stackup, track.layer)) {
      preview.segments.push_back(RouteSegment{track.start, track.end, *layer, track.width, track.net});
    }
  }
  for (const TrackArc& arc : board.arcs) {
    if (const std::optional<RoutingLayer> layer = FindLayer(stackup, arc.layer)) {
      preview.arcs.push_back(RouteArc{arc.start, arc.mid, arc.end, *layer, arc.width, arc.net});
    }
  }
  for (const Via& via : board.vias) {
    preview.vias.push_back(
        RouteVia{via.at, via.diameter, via.drill, via.net, stackup.Front(), BackLayer(stackup)});
  }
  return preview;
}

// Removes every track, track arc and via of the nets; the rest keep their
// order. This one serves mitigation alone: pads, zones and keep-outs stay.
void RemoveNetCopper(Board& board, const std::set<int32_t>& nets) {
  const auto in = [&nets](int32_t net) { return nets.count(net) != 0; };
  std::erase_if(board.tracks, [&](const Track& t) { return in(t.net); });
  std::erase_if(board.arcs, [&](const TrackArc& a) { return in(a.net); });
  std::erase_if(board.vias, [&](const Via& v) { return in(v.net); });
}

std::map<int32_t, uint64_t> OpenPerNet(const Board& board) {
  std::map<int32_t, uint64_t> open;
  for (const Airwire& airwire : board.airwires) ++open[airwire.net];
  return open;
}

std::optional<MazeTerminalRef> PadAt(const Board& board, Point at, int32_t net) {
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t k = 0; k < footprint.pads.size(); ++k) {
      const Pad& pad = footprint.pads[k];
      if (pad.net == net && board.PadBoardPosition(footprint, pad) == at) return MazeTerminalRef{f, k};
    }
  }
  return std::nullopt;
}

uint64_t ClashCount(const RouteValidationReport& report) {
  return static_cast<uint64_t>(
      std::count_if(report.issues.begin(), report.issues.end(), [](const RoutingIssue& i) { return IsAClash(i.code); }));
}

class Mitigation {
 public:
  Mitigation(Board& board, const RoutingConfig& config, const MitigationOptions& options)
      : board_(board), config_(config), options_(options) {
    relaxed_ = config;
    relaxed_.angle_policy = AnglePolicy::any_angle;
    relaxed_.commit_with_violations = true;
    relaxed_.surface_pads_block_search = false;
  }

  MitigationResult Run() {
    board_.RebuildDerivedData();
    result_.violations_before = ClashCount(FindingsOf(board_));
    result_.connections_open_before = board_.airwires.size();
    for (uint64_t pass = 0; pass < options_.passes; ++pass) {
      if (!Pass(pass)) break;
    }
    board_.RebuildDerivedData();
    result_.violations_after = ClashCount(FindingsOf(board_));
    result_.connections_open_after = board_.airwires.size();
    return std::move(result_);
  }

 private:
  void Note(uint64_t pass, const char* text) { result_.notes.push_back("pass " + std::to_string(pass) + text); }

  // The board's own copper judged as a proposal against the board without it.
  RouteValidationReport FindingsOf(const Board& board) const {
    const RoutePreview preview = PreviewOf(board, config_.stackup);
    std::vector<std::string_view> names;
    for (const Net& net : board.nets) {
      if (net.code != 0) names.push_back(net.name);
    }
    const RoutingScope scope = ResolveRoutingScope(board, names);
    Board bare = board;
    bare.tracks.clear();
    bare.arcs.clear();
    bare.vias.clear();
    bare.RebuildDerivedData();
    return ValidateRoutePreview(bare, scope, config_, preview);
  }

  // One pass; true when an attempt was kept and another pass may follow.
  bool Pass(uint64_t pass) {
    const RouteValidationReport findings = FindingsOf(board_);
    const uint64_t clashes = ClashCount(findings);
    if (clashes == 0) return false;
    const std::vector<int32_t> nets =
        mitigation_detail::NetsInClashes(findings, PreviewOf(board_, config_.stackup));
    if (nets.empty()) {
      Note(pass, ": the findings name no conductor this pass can move");
      return false;
    }
    for (size_t i = 0; i < nets.size(); ++i) {
      if (Attempt(pass, nets, i, clashes)) return true;
    }
    Note(pass, ": nothing improved the board");
    return false;
  }

  // Every segment and via of the result as new board copper; arcs are not laid.
  void Lay(Board& board, const MazeRouteResult& routed) const {
    const RoutingStackup& stackup = config_.stackup;
    for (const RouteSegment& segment : routed.preview.segments) {
      board.tracks.push_back(
          Track{segment.start, segment.end, segment.width, std::string(LayerName(stackup, segment.layer)),
                segment.net, std::string()});
    }
    for (const RouteVia& via : routed.preview.vias) {
      board.vias.push_back(Via{via.position, via.diameter, via.drill, stackup.Names(), via.net, std::string()});
    }
  }

  bool Attempt(uint64_t pass, const std::vector<int32_t>& nets, size_t first, uint64_t clashes) {
    ++result_.attempts;
    std::set<int32_t> ripped;
    for (size_t i = first; i < nets.size() && i - first < options_.nets_per_attempt; ++i) ripped.insert(nets[i]);

    Board repaired = board_;
    RemoveNetCopper(repaired, ripped);
    repaired.RebuildDerivedData();
    std::vector<std::string_view> names;
    for (const Net& net : repaired.nets) {
      if (ripped.count(net.code) != 0) names.push_back(net.name);
    }
    const RoutingScope scope = ResolveRoutingScope(repaired, names);
    if (!scope.Valid()) {
      Note(pass, ": the ripped nets do not resolve to a scope");
      return false;
    }

    MazeRouteResult routed = RouteSelectedNets(repaired, scope, config_);
    {
      // The same nets on a board without any tracks: another net's leftover
      // track never blocks them there. Fewer segments on the real board win.
      Board trackless = repaired;
      std::erase_if(trackless.tracks, [&](const Track& t) { return ripped.count(t.net) == 0; });
      std::erase_if(trackless.arcs, [&](const TrackArc& a) { return ripped.count(a.net) == 0; });
      trackless.RebuildDerivedData();
      MazeRouteResult second = RouteSelectedNets(trackless, scope, config_);
      if (routed.preview.segments.size() < second.preview.segments.size()) routed = std::move(second);
    }
    Lay(repaired, routed);
    repaired.RebuildDerivedData();

    Lay(repaired, RouteSelectedNets(repaired, scope, relaxed_));
    repaired.RebuildDerivedData();

    const std::vector<Airwire> open = repaired.airwires;
    for (const Airwire& airwire : open) {
      if (ripped.count(airwire.net) == 0) continue;
      const std::optional<MazeTerminalRef> a = PadAt(repaired, airwire.from, airwire.net);
      const std::optional<MazeTerminalRef> b = PadAt(repaired, airwire.to, airwire.net);
      if (!a || !b) continue;
      RoutingScope single;
      single.nets = {airwire.net};
      const MazeTerminalRef terminals[] = {*a, *b};
      const MazeRouteResult joined =
          RouteTwoTerminalNet(repaired, single, relaxed_, RoutingTraceContext(), nullptr, terminals, {}, {}, {});
      if (!joined.Complete()) continue;
      Lay(repaired, joined);
      repaired.RebuildDerivedData();
    }

    const uint64_t after = ClashCount(FindingsOf(repaired));
    std::optional<std::string> note = mitigation_detail::RejectionNote(pass, ripped.size(), clashes, after,
                                                                         OpenPerNet(board_), OpenPerNet(repaired));
    if (note) {
      result_.notes.push_back(std::move(*note));
      return false;
    }
    board_ = std::move(repaired);
    ++result_.kept;
    return true;
  }

  Board& board_;
  const RoutingConfig& config_;
  const MitigationOptions& options_;
  RoutingConfig relaxed_;
  MitigationResult result_;
};

}  // namespace

MitigationResult MitigateViolations(Board& board, const RoutingConfig& config, const MitigationOptions& options) {
  return Mitigation(board, config, options).Run();
}

}  // namespace router::routing
