#include <limits>

#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

// The leading decimal digits of the text; none when it does not start with
// one or when they leave 64 bits (a wrapped number could name a real piece).
std::optional<uint64_t> LeadingNumber(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

NamedPiece PieceOf(const RoutePreview& preview, std::string_view name) {
  NamedPiece piece;
  if (name.size() > 7 && name.starts_with("segment ")) name.remove_prefix(8);
  enum class Kind { segment, arc, via } kind = Kind::segment;
  if (name.size() > 3 && name.starts_with("arc ")) {
    kind = Kind::arc;
    name.remove_prefix(4);
  } else if (name.size() > 3 && name.starts_with("via ")) {
    kind = Kind::via;
    name.remove_prefix(4);
  }
  const auto number = LeadingNumber(name);
  if (!number) return piece;
  switch (kind) {
    case Kind::arc:
      if (*number >= preview.arcs.size()) return piece;
      piece.points = ArcPoints(preview.arcs[*number].start, preview.arcs[*number].mid, preview.arcs[*number].end);
      piece.width = preview.arcs[*number].width;
      break;
    case Kind::via:
      if (*number >= preview.vias.size()) return piece;
      piece.points = {preview.vias[*number].position};
      piece.half_extent = preview.vias[*number].diameter / 2;
      break;
    case Kind::segment:
      if (*number >= preview.segments.size()) return piece;
      piece.points = {preview.segments[*number].start, preview.segments[*number].end};
      piece.width = preview.segments[*number].width;
      break;
  }
  piece.found = true;
  return piece;
}

std::vector<RoutingIssue> HardIssues(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                     const RoutePreview& preview, const ValidationFocus& focus) {
  std::vector<RoutingIssue> issues = ValidateRoutePreview(board, scope, config, preview, focus).issues;
  std::erase_if(issues, [](const RoutingIssue& issue) { return issue.code == "ROUTING_TERMINALS_DISCONNECTED"; });
  return issues;
}

std::string NetNameOf(const Board& board, int32_t net) {
  for (const Net& candidate : board.nets) {
    if (candidate.code == net) return candidate.name;
  }
  return "net " + std::to_string(net);
}

}  // namespace router::routing::sketch
