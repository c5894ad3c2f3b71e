#include "app/combined/hard_findings.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/combined/combined_routing_internal.h"
#include "app/product/copper_text.h"
#include "routing/graph/route_graph.h"
#include "routing/validation/routing_scope.h"

namespace router::app {

namespace {

constexpr std::string_view kOpenConnection = "ROUTING_TERMINALS_DISCONNECTED";

std::optional<routing::RoutingLayer> KnownLayer(const routing::RoutingStackup& stackup, const std::string& name) {
  try {
    return stackup.Find(name);
  } catch (const std::out_of_range&) {
    return std::nullopt;  // past the 64 layers a route can name: unknown
  }
}

routing::RoutingLayer BackLayer(const routing::RoutingStackup& stackup) {
  try {
    return stackup.Back();
  } catch (const std::out_of_range&) {
    return static_cast<routing::RoutingLayer>(routing::kRoutingLayerLimit - 1);
  }
}

FindingCounts Count(const std::vector<routing::RoutingIssue>& issues) {
  FindingCounts counts;
  for (const routing::RoutingIssue& issue : issues) ++counts[issue.code];
  return counts;
}

uint64_t CountOf(const FindingCounts& counts, const std::string& code) {
  const auto found = counts.find(code);
  return found == counts.end() ? 0 : found->second;
}

// One copper record reduced to what identifies it: kind (0 track, 1 arc,
// 2 via), seven numbers and the layer name (empty for vias).
struct Signature {
  int32_t kind = 0;
  std::array<int64_t, 7> numbers{};
  std::string layer;

  friend auto operator<=>(const Signature&, const Signature&) = default;
};

std::map<int32_t, std::vector<Signature>> CopperByNet(const Board& board) {
  std::map<int32_t, std::vector<Signature>> nets;
  for (const Track& t : board.tracks) {
    nets[t.net].push_back(Signature{0, {t.start.x, t.start.y, t.end.x, t.end.y, t.width, 0, 0}, t.layer});
  }
  for (const TrackArc& a : board.arcs) {
    nets[a.net].push_back(
        Signature{1, {a.start.x, a.start.y, a.end.x, a.end.y, a.width, a.mid.x, a.mid.y}, a.layer});
  }
  for (const Via& v : board.vias) {
    nets[v.net].push_back(Signature{2, {v.at.x, v.at.y, v.diameter, v.drill, 0, 0, 0}, std::string()});
  }
  for (auto& [net, signatures] : nets) std::sort(signatures.begin(), signatures.end());
  return nets;
}

}  // namespace

namespace combined_detail {

CopperAsProposal CopperOf(const Board& board, const routing::RoutingConfig& config) {
  CopperAsProposal result;
  result.bare = board;
  result.bare.tracks.clear();
  result.bare.arcs.clear();
  result.bare.vias.clear();
  result.bare.RebuildDerivedData();
  const routing::RoutingStackup& stackup = config.stackup;
  for (const Track& t : board.tracks) {
    if (const auto layer = KnownLayer(stackup, t.layer)) {
      result.copper.segments.push_back(routing::RouteSegment{t.start, t.end, *layer, t.width, t.net});
    }
  }
  for (const TrackArc& a : board.arcs) {
    if (const auto layer = KnownLayer(stackup, a.layer)) {
      result.copper.arcs.push_back(routing::RouteArc{a.start, a.mid, a.end, *layer, a.width, a.net});
    }
  }
  const routing::RoutingLayer front = stackup.Front();
  const routing::RoutingLayer back = BackLayer(stackup);
  for (const Via& v : board.vias) {
    result.copper.vias.push_back(routing::RouteVia{v.at, v.diameter, v.drill, v.net, front, back});
  }
  std::vector<std::string_view> names;
  for (const Net& net : board.nets) {
    if (net.code > 0) names.push_back(net.name);
  }
  result.scope = routing::ResolveRoutingScope(result.bare, names);
  return result;
}

}  // namespace combined_detail

std::vector<routing::RoutingIssue> HardFindingIssues(const Board& board, const routing::RoutingConfig& config,
                                                     const routing::ValidationFocus& focus) {
  const combined_detail::CopperAsProposal proposal = combined_detail::CopperOf(board, config);
  routing::RouteValidationReport report =
      routing::ValidateRoutePreview(proposal.bare, proposal.scope, config, proposal.copper, focus);
  std::erase_if(report.issues, [](const routing::RoutingIssue& issue) { return issue.code == kOpenConnection; });
  return std::move(report.issues);
}

uint64_t HardFindingCount(const Board& board, const routing::RoutingConfig& config) {
  return HardFindingIssues(board, config, routing::ValidationFocus{}).size();
}

FindingCounts HardFindingCounts(const Board& board, const routing::RoutingConfig& config) {
  return Count(HardFindingIssues(board, config, routing::ValidationFocus{}));
}

std::string HardFindingsAdded(const FindingCounts& before, const Board& after, const routing::RoutingConfig& config) {
  return HardFindingsAdded(before, HardFindingCounts(after, config));
}

std::string HardFindingsAdded(const FindingCounts& before, const FindingCounts& after) {
  std::string text;
  for (const auto& [code, count] : after) {
    const uint64_t was = CountOf(before, code);
    if (was >= count) continue;
    if (!text.empty()) text += ", ";
    text += code + " " + std::to_string(was) + " -> " + std::to_string(count);
  }
  return text;
}

std::string AddedHardFindingDetails(const std::vector<routing::RoutingIssue>& before,
                                    const std::vector<routing::RoutingIssue>& after) {
  constexpr uint64_t kDetails = 8;
  const FindingCounts before_counts = Count(before);
  const FindingCounts after_counts = Count(after);
  std::multiset<std::pair<std::string_view, std::string_view>> existing;
  for (const routing::RoutingIssue& issue : before) existing.emplace(issue.code, issue.message);
  std::string text;
  uint64_t written = 0;
  for (const routing::RoutingIssue& issue : after) {
    const auto found = existing.find({issue.code, issue.message});
    if (found != existing.end()) {
      existing.erase(found);
      continue;
    }
    if (CountOf(before_counts, issue.code) >= CountOf(after_counts, issue.code)) continue;
    if (written == kDetails) {
      text += "; more findings omitted";
      break;
    }
    text += "; " + issue.code + ": " + issue.message;
    ++written;
  }
  return text;
}

std::string FindingsWorse(const Board& before, const FindingCounts& before_counts, const Board& after,
                          const routing::RoutingConfig& config, const CombinedRoutingOptions& options,
                          uint64_t& checks, uint64_t& disagreements) {
  if (!options.scoped_validation) {
    std::string text = HardFindingsAdded(before_counts, after, config);
    if (!text.empty()) {
      text += AddedHardFindingDetails(HardFindingIssues(before, config, routing::ValidationFocus{}),
                                      HardFindingIssues(after, config, routing::ValidationFocus{}));
    }
    return text;
  }
  std::string text;
  routing::ValidationFocus focus{NetsWithDifferentCopper(before, after)};
  if (!focus.nets.empty()) {
    const std::vector<routing::RoutingIssue> found_before = HardFindingIssues(before, config, focus);
    const std::vector<routing::RoutingIssue> found_after = HardFindingIssues(after, config, focus);
    text = HardFindingsAdded(Count(found_before), Count(found_after));
    if (!text.empty()) text += AddedHardFindingDetails(found_before, found_after);
  }
  if (options.check_scoped_validation) {
    ++checks;
    const std::string whole = HardFindingsAdded(before_counts, after, config);
    if (whole.empty() != text.empty()) ++disagreements;
  }
  return text;
}

std::vector<int32_t> NetsWithDifferentCopper(const Board& a, const Board& b) {
  const auto copper_a = CopperByNet(a);
  const auto copper_b = CopperByNet(b);
  std::vector<int32_t> nets;
  for (const auto& [net, signatures] : copper_a) {
    const auto other = copper_b.find(net);
    if (other == copper_b.end() || other->second != signatures) nets.push_back(net);
  }
  for (const auto& [net, signatures] : copper_b) {
    if (!copper_a.contains(net)) nets.push_back(net);
  }
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  return nets;
}

std::optional<GlobalGraphScore> GlobalGraphScoreFor(const Board& board, const routing::RoutingConfig& config,
                                                    routing::RoutingControl* control) {
  Board base = board;
  base.tracks.clear();
  base.arcs.clear();
  base.vias.clear();
  const AddedCopperResult copper = AddedCopper(board, base, config.stackup);
  if (!copper.issues.empty()) return std::nullopt;
  const routing::MultilayerRouteGraph graph =
      routing::BuildMultilayerRouteGraph(board, config, copper.copper, {}, control);
  if (graph.cancelled) return std::nullopt;
  const routing::RouteGraphAnalysis analysis = routing::AnalyzeMultilayerRouteGraph(graph);
  return GlobalGraphScore{board.vias.size(), analysis.largest_degree, analysis.chains};
}

}  // namespace router::app
