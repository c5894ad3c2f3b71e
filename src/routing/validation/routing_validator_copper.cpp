// Each proposed segment and arc judged on its own: the rules of its net, the
// routing stack-up, the angle policy and the board's fixed obstacles. Segment
// verdicts are kept in the obstacle model's memo across calls.

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing::validator_detail {

namespace {

// Verdict bits of a segment; at most one of the last five is ever set.
constexpr uint16_t kBelowMinimum = 1;
constexpr uint16_t kWidthMismatch = 2;
constexpr uint16_t kUnsupportedAngle = 4;
constexpr uint16_t kOutsideOutline = 8;
constexpr uint16_t kKeepout = 16;
constexpr uint16_t kCollision = 32;
constexpr uint16_t kHoleClearance = 64;

// The rule values of an object's net.
struct NetValues {
  int64_t width = 0;    // the rule width, or the default trace width
  int64_t minimum = 0;  // 0 or less: no minimum
};

NetValues ValuesOf(const RoutingConfig& config, int32_t net) {
  const NetRule* rule = NetRuleOf(config, net);
  NetValues values;
  values.width = rule != nullptr && rule->width > 0 ? rule->width : config.trace_width;
  values.minimum = rule != nullptr ? rule->minimum_width : 0;
  return values;
}

// Half the width (toward zero) plus the default clearance, held at the int64
// limits rather than wrapping for absurd widths.
int64_t MarginOf(int64_t width, int64_t clearance) {
  int64_t margin = 0;
  if (__builtin_add_overflow(width / 2, clearance, &margin)) {
    return clearance > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return margin;
}

// The board refused the segment only because it runs inside a pad of its own
// net (a neck inside its pad): the pad's corner rectangle stands for its
// copper whatever its shape.
bool SegmentWithinOwnNetPad(const Board& board, const RoutingStackup& stackup, const RouteSegment& segment) {
  TICKWARDEN_SCOPE("SegmentWithinOwnNetPad");
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net != segment.net || !PadOnLayer(stackup, pad, footprint, segment.layer)) continue;
      const auto corners = board.PadBoardCorners(footprint, pad);
      const std::vector<Point> polygon(corners.begin(), corners.end());
      if (SegmentWithinPad(polygon, segment.start, segment.end, segment.width / 2)) return true;
    }
  }
  return false;
}

uint16_t SegmentVerdict(const ValidationCall& call, const RouteSegment& s, const NetValues& values) {
  const RoutingConfig& config = call.config;
  uint16_t bits = 0;
  if (values.minimum > 0 && s.width < values.minimum) bits |= kBelowMinimum;
  if (s.width != values.width && !NeckWidthAllowed(call.board, config, s.net, s.width, s.start, s.end)) {
    bits |= kWidthMismatch;
  }
  const int64_t margin = MarginOf(s.width, config.clearance);
  const RoutingGeometry& geometry = call.geometry;
  if (!IsSupportedRouteSegment(s.start, s.end, config.angle_policy)) {
    bits |= kUnsupportedAngle;
  } else if (!SegmentObeysHardRules(geometry, s.start, s.end, s.layer, margin, s.net)) {
    if (SegmentLeavesBoard(geometry, s.start, s.end, margin, s.layer, s.net)) {
      bits |= kOutsideOutline;
    } else if (SegmentEntersKeepout(geometry, s.start, s.end, s.layer, margin)) {
      bits |= kKeepout;
    } else {
      bits |= kCollision;
    }
  } else {
    const ConductorVerdict verdict =
        ClassifyRoutingSegment(geometry, s.start, s.end, s.layer, s.net, margin, config.angle_policy);
    if (!verdict.Legal() && !SegmentWithinOwnNetPad(call.board, call.stackup, s)) {
      const bool hole = verdict.obstacle < geometry.obstacles.size() && geometry.obstacles[verdict.obstacle].hole;
      bits |= hole ? kHoleClearance : kCollision;
    }
  }
  return bits;
}

// Two segments on one line that share a stretch of positive length.
// Exact: differences and products in 128 bits.
bool SegmentsShareAStretch(Point a, Point b, Point c, Point d) {
  const __int128 ux = static_cast<__int128>(b.x) - a.x;
  const __int128 uy = static_cast<__int128>(b.y) - a.y;
  const auto cross = [&](Point p) {
    return ux * (static_cast<__int128>(p.y) - a.y) - uy * (static_cast<__int128>(p.x) - a.x);
  };
  if (cross(c) != 0 || cross(d) != 0) return false;
  const auto along = [&](Point p) {
    return ux * (static_cast<__int128>(p.x) - a.x) + uy * (static_cast<__int128>(p.y) - a.y);
  };
  const __int128 length = ux * ux + uy * uy;
  const __int128 tc = along(c);
  const __int128 td = along(d);
  const __int128 low = std::max<__int128>(0, std::min(tc, td));
  const __int128 high = std::min(length, std::max(tc, td));
  return low < high;
}

// The ends two segments share where the copper turns back over itself: both
// leave such an end along one line in the same direction. None when they
// share no stretch.
std::vector<Point> TurningTips(const RouteSegment& first, const RouteSegment& second) {
  std::vector<Point> tips;
  if (!SegmentsShareAStretch(first.start, first.end, second.start, second.end)) return tips;
  for (const Point tip : {first.start, first.end}) {
    if (tip == second.start || tip == second.end) tips.push_back(tip);
  }
  return tips;
}

// Other copper of the net meets the tip on the segments' layer: another
// proposed segment, arc or via, board copper, or a pad's copper. A tip that
// meets nothing else is the dangling end of a stub.
bool TipJoinsOtherCopper(const ValidationCall& call, uint64_t first, uint64_t second, Point tip) {
  const RouteSegment& segment = call.preview.segments[first];
  const int32_t net = segment.net;
  const RoutingLayer layer = segment.layer;
  for (uint64_t i = 0; i < call.preview.segments.size(); ++i) {
    const RouteSegment& s = call.preview.segments[i];
    if (i != first && i != second && s.net == net && s.layer == layer && PointOnSegment(tip, s.start, s.end)) {
      return true;
    }
  }
  for (const RouteVia& v : call.preview.vias) {
    if (v.net == net && v.position == tip) return true;
  }
  for (const RouteArc& a : call.preview.arcs) {
    if (a.net == net && a.layer == layer && (a.start == tip || a.end == tip)) return true;
  }
  const Board& board = call.board;
  if (ForNetTracks(board, call.nets, net, [&](const Track& t) {
        return FindLayer(call.stackup, t.layer) == layer && PointOnSegment(tip, t.start, t.end);
      })) {
    return true;
  }
  if (ForNetArcs(board, call.nets, net, [&](const TrackArc& a) {
        return FindLayer(call.stackup, a.layer) == layer && (a.start == tip || a.end == tip);
      })) {
    return true;
  }
  if (ForNetVias(board, call.nets, net, [&](const Via& v) { return v.at == tip; })) return true;
  return ForNetPads(board, call.nets, net, [&](const Footprint& footprint, const Pad& pad) {
    return PadOnLayer(call.stackup, pad, footprint, layer) &&
           (board.PadCopperContains(footprint, pad, tip) || board.PadCopperJoins(footprint, pad, tip));
  });
}

// The layer findings shared by segments and arcs.
void ReportLayer(ValidationCall& call, RoutingLayer layer, const std::string& message) {
  if (!call.stackup.Contains(layer)) {
    call.Add("ROUTING_LAYER_OUT_OF_RANGE", message);
  } else if (!call.stackup.Enabled(layer)) {
    call.Add("ROUTING_LAYER_DISABLED", message);
  }
}

}  // namespace

void CheckProposedSegments(ValidationCall& call) {
  const RoutingConfig& config = call.config;
  for (uint64_t i = 0; i < call.preview.segments.size(); ++i) {
    const RouteSegment& s = call.preview.segments[i];
    if (!call.Passes(s.net)) continue;
    const NetValues values = ValuesOf(config, s.net);
    const bool contained = call.stackup.Contains(s.layer);
    const bool enabled = contained && call.stackup.Enabled(s.layer);

    const UnaryVerdictMemo::Key key{s.start.x,
                                    s.start.y,
                                    s.end.x,
                                    s.end.y,
                                    s.layer,
                                    s.width,
                                    s.net,
                                    config.clearance,
                                    static_cast<int64_t>(config.angle_policy),
                                    values.width,
                                    values.minimum,
                                    (contained ? 1 : 0) + (enabled ? 2 : 0)};
    uint16_t bits = 0;
    if (const auto known = call.geometry.verdict_memo.Find(key)) {
      bits = *known;
    } else {
      bits = SegmentVerdict(call, s, values);
      call.geometry.verdict_memo.Store(key, bits);
    }

    const std::string index = std::to_string(i);
    if (bits & kBelowMinimum) {
      call.Add("ROUTING_RULE_TRACK_WIDTH",
               "net " + std::to_string(s.net) + ": segment " + index + " is below its minimum");
    }
    if (!call.scope.Contains(s.net)) call.Add("ROUTING_OUT_OF_SCOPE", index);
    if (bits & kWidthMismatch) call.Add("ROUTING_WIDTH_MISMATCH", index);
    ReportLayer(call, s.layer, index);
    if (bits & kUnsupportedAngle) {
      call.Add("ROUTING_NON_ORTHOGONAL_SEGMENT", index);
    } else if (bits & kOutsideOutline) {
      call.Add("ROUTING_SEGMENT_OUTSIDE_OUTLINE", index);
    } else if (bits & kKeepout) {
      call.Add("ROUTING_KEEPOUT_COLLISION", index);
    } else if (bits & kCollision) {
      call.Add("ROUTING_SEGMENT_COLLISION", index);
    } else if (bits & kHoleClearance) {
      call.Add("ROUTING_HOLE_CLEARANCE", "segment " + index);
    }
  }
}

void CheckRetracedSegments(ValidationCall& call) {
  // By net and layer, each segment's index in the preview; zero-length
  // segments run over nothing.
  std::map<std::pair<int32_t, RoutingLayer>, std::vector<uint64_t>> groups;
  for (uint64_t i = 0; i < call.preview.segments.size(); ++i) {
    const RouteSegment& s = call.preview.segments[i];
    if (call.Passes(s.net) && s.start != s.end) groups[{s.net, s.layer}].push_back(i);
  }
  for (const auto& [key, members] : groups) {
    for (size_t m = 0; m < members.size(); ++m) {
      const RouteSegment& first = call.preview.segments[members[m]];
      for (size_t n = m + 1; n < members.size(); ++n) {
        const RouteSegment& second = call.preview.segments[members[n]];
        for (const Point tip : TurningTips(first, second)) {
          if (TipJoinsOtherCopper(call, members[m], members[n], tip)) continue;
          call.Add("ROUTING_SEGMENT_RETRACED", "segments " + std::to_string(members[m]) + ":" +
                                                   std::to_string(members[n]) + " of net " +
                                                   std::to_string(first.net) + " turn back at " + PointText(tip));
        }
      }
    }
  }
}

void CheckProposedArcs(ValidationCall& call) {
  const RoutingConfig& config = call.config;
  call.covers.clear();
  call.covers.reserve(call.preview.arcs.size());
  for (const RouteArc& a : call.preview.arcs) {
    call.covers.push_back(geometry::CoverArc(a.start, a.mid, a.end, 1000, 65536));
  }

  for (uint64_t i = 0; i < call.preview.arcs.size(); ++i) {
    TICKWARDEN_SCOPE("ValidateRoutePreview");
    const RouteArc& a = call.preview.arcs[i];
    if (!call.Passes(a.net)) continue;
    const NetValues values = ValuesOf(config, a.net);
    const std::string index = std::to_string(i);
    const std::string named = "arc " + index;
    if (values.minimum > 0 && a.width < values.minimum) {
      call.Add("ROUTING_RULE_TRACK_WIDTH",
               "net " + std::to_string(a.net) + ": arc " + index + " is below its minimum");
    }
    if (!call.scope.Contains(a.net)) call.Add("ROUTING_OUT_OF_SCOPE", named);
    if (a.width != values.width && !NeckWidthAllowed(call.board, config, a.net, a.width, a.start, a.end)) {
      call.Add("ROUTING_WIDTH_MISMATCH", named);
    }
    ReportLayer(call, a.layer, named);
    const ArcLegality legality = ClassifyRoutingArc(call.geometry, a.start, a.mid, a.end, call.covers[i], a.layer,
                                                    a.net, MarginOf(a.width, config.clearance));
    if (legality != ArcLegality::Legal) call.Add(std::string(ArcLegalityCode(legality)), index);
  }
}

}  // namespace router::routing::validator_detail
