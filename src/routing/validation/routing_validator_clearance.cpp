// Proposed copper of different nets judged against itself, with the
// clearance the net, pair and area rules ask for between the two nets at that
// place, and the area rules' width and via limits. Pairs come from box
// indices over the proposed copper, never from trying every pair.

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/tickwarden.h"
#include "routing/model/obstacle_index.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing::validator_detail {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t Clamp(__int128 v) { return static_cast<int64_t>(v > kInt64Max ? kInt64Max : (v < kInt64Min ? kInt64Min : v)); }

int64_t Add(int64_t a, int64_t b) { return Clamp(static_cast<__int128>(a) + b); }

Bounds Grown(const Bounds& box, int64_t by) {
  Bounds grown = box;
  grown.min_x = Clamp(static_cast<__int128>(box.min_x) - by);
  grown.min_y = Clamp(static_cast<__int128>(box.min_y) - by);
  grown.max_x = Clamp(static_cast<__int128>(box.max_x) + by);
  grown.max_y = Clamp(static_cast<__int128>(box.max_y) + by);
  return grown;
}

// The boxes of one kind of proposed object and the ways to ask which of them
// meet a query. Without a focus every query goes to one index over all boxes.
// With a focus, a query from outside the focus may only meet focus objects,
// which `focus` lists in ascending order; a query from a focus object meets
// any object: a short scan of every box while few such queries come, an index
// once many have. All three answer with the same boxes (`Overlap` decides
// each), and the caller sorts the answer, so which one answers never shows.
struct KindIndex {
  // A focus object queries each kind a few times; past this many scans an
  // index over every box is cheaper than scanning again.
  static constexpr uint64_t kScansBeforeIndex = 64;

  std::vector<Bounds> boxes;
  std::vector<uint64_t> focus;  // ascending; only with a focus
  std::optional<ObstacleIndex> all;
  uint64_t scans = 0;

  void Everything(const Bounds& query, std::vector<uint64_t>& out) {
    if (!all && scans < kScansBeforeIndex) {
      ++scans;
      out.clear();
      for (uint64_t i = 0; i < boxes.size(); ++i) {
        if (ObstacleIndex::Overlap(boxes[i], query)) out.push_back(i);
      }
      return;
    }
    if (!all) all.emplace(boxes);
    all->Overlapping(query, out);
  }

  void FocusOnly(const Bounds& query, std::vector<uint64_t>& out) const {
    out.clear();
    for (const uint64_t i : focus) {
      if (ObstacleIndex::Overlap(boxes[i], query)) out.push_back(i);
    }
  }
};

template <typename Object>
KindIndex MakeIndex(const ValidationCall& call, const std::vector<Object>& objects, std::vector<Bounds> boxes) {
  KindIndex index;
  if (call.Focused()) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (call.Passes(objects[i].net)) index.focus.push_back(i);
    }
  } else {
    index.all.emplace(boxes);
  }
  index.boxes = std::move(boxes);
  return index;
}

class PairChecker {
 public:
  explicit PairChecker(ValidationCall& call) : call(call), preview(call.preview), config(call.config) {
    const auto& rules = config.area_rules;
    for (const AreaRule& rule : rules) {
      Bounds box;
      for (const Point& p : rule.polygon) box.Include(p);
      area_boxes.push_back(box);
    }
    largest = config.clearance;
    for (const NetRule& rule : config.net_rules) largest = std::max(largest, rule.clearance);
    for (const NetPairClearance& rule : config.pair_clearances) largest = std::max(largest, rule.clearance);
    for (const AreaRule& rule : rules) largest = std::max(largest, rule.clearance.value_or(0));
    // A via's hole reaches no farther than its copper, but keeps the hole
    // clearance beyond it.
    largest = std::max(largest, config.hole_clearance);

    std::vector<Bounds> segment_boxes;
    for (const RouteSegment& s : preview.segments) {
      Bounds box;
      const int64_t h = std::max<int64_t>(s.width / 2, 0);
      box.Include(s.start, h);
      box.Include(s.end, h);
      segment_boxes.push_back(box);
    }
    std::vector<Bounds> arc_boxes;
    for (size_t a = 0; a < preview.arcs.size(); ++a) {
      Bounds box;
      const geometry::ArcCover& cover = call.covers[a];
      if (cover.valid) {
        for (const auto& piece : cover.chords) {
          const int64_t grow = std::max<int64_t>(Add(preview.arcs[a].width / 2, piece.deviation_nm), 0);
          box.Include(piece.start, grow);
          box.Include(piece.end, grow);
        }
      }
      if (!box.valid) {
        box = Bounds{};
        coverless.push_back(a);
      }
      arc_boxes.push_back(box);
    }
    std::vector<Bounds> via_boxes;
    for (const RouteVia& v : preview.vias) {
      Bounds box;
      box.Include(v.position, std::max<int64_t>(v.diameter / 2 + v.diameter % 2, 0));
      via_boxes.push_back(box);
    }
    segments = MakeIndex(call, preview.segments, std::move(segment_boxes));
    arcs = MakeIndex(call, preview.arcs, std::move(arc_boxes));
    vias = MakeIndex(call, preview.vias, std::move(via_boxes));

    segment_area.assign(preview.segments.size(), 0);
    segment_area_known.assign(preview.segments.size(), false);
    for (const RouteArc& a : preview.arcs) {
      Bounds query;
      query.Include(a.start, a.width / 2);
      query.Include(a.end, a.width / 2);
      arc_area.push_back(AreaClearance(query, a.net, a.layer));
    }
    const uint64_t layer_count = WalkedLayerCount(call.stackup);
    for (const RouteVia& v : preview.vias) {
      Bounds query;
      query.Include(v.position, v.diameter / 2);
      via_area.push_back(AreaClearance(query, v.net, std::nullopt));
      std::vector<int64_t> per_layer;
      for (uint64_t k = 0; k < layer_count; ++k) per_layer.push_back(AreaClearance(query, v.net, MakeRoutingLayer(k)));
      via_layer_area.push_back(std::move(per_layer));
    }
  }

  void Run() {
    SegmentPairs();
    for (uint64_t a = 0; a < preview.arcs.size(); ++a) {
      TICKWARDEN_SCOPE("ValidateRoutePreview");
      ArcPairs(a);
    }
    CheckHoleToHole(call);
    for (uint64_t v = 0; v < preview.vias.size(); ++v) ViaPairs(v);
  }

 private:
  // The largest clearance among the area rules that apply to an object, 0
  // when none does.
  int64_t AreaClearance(const Bounds& query, int32_t net, std::optional<RoutingLayer> layer) const {
    int64_t found = 0;
    for (size_t r = 0; r < config.area_rules.size(); ++r) {
      const AreaRule& rule = config.area_rules[r];
      if (!rule.clearance || *rule.clearance <= found) continue;
      if (!BoxesShareAPoint(area_boxes[r], query) || !AreaRuleForNet(rule, net) ||
          !AreaRuleOnLayer(rule, call.stackup, layer) || !BoxTouchesPolygon(query, rule.polygon)) {
        continue;
      }
      found = *rule.clearance;
    }
    return found;
  }

  int64_t SegmentArea(uint64_t s) {
    if (!segment_area_known[s]) {
      const RouteSegment& segment = preview.segments[s];
      Bounds query;
      query.Include(segment.start, segment.width / 2);
      query.Include(segment.end, segment.width / 2);
      segment_area[s] = AreaClearance(query, segment.net, segment.layer);
      segment_area_known[s] = true;
    }
    return segment_area[s];
  }

  int64_t ViaAreaOn(uint64_t v, RoutingLayer layer) const {
    return layer < via_layer_area[v].size() ? via_layer_area[v][layer] : via_area[v];
  }

  // Inside an area with its own clearance the nets' own clearances give way
  // to the area's value; only a pair rule can raise it.
  int64_t Clearance(int32_t p, int32_t q, int64_t a1, int64_t a2) const {
    const int64_t area = std::max(a1, a2);
    if (area <= 0) return config.ClearanceBetween(p, q);
    return std::max(config.PairClearance(p, q), area);
  }

  // A pair is looked at when the nets differ and, with a focus, one side
  // passes it.
  bool Judged(int32_t p, int32_t q) const { return !call.Focused() || call.Passes(p) || call.Passes(q); }

  std::vector<uint64_t> Candidates(KindIndex& kind, const Bounds& box, int32_t net, bool with_coverless) {
    std::vector<uint64_t> out;
    if (!box.valid) {
      out.resize(kind.boxes.size());
      for (uint64_t i = 0; i < out.size(); ++i) out[i] = i;
      return out;
    }
    const Bounds query = Grown(box, Add(std::max<int64_t>(largest, 0), 1));
    if (call.Focused() && !call.Passes(net)) {
      kind.FocusOnly(query, out);
    } else {
      kind.Everything(query, out);
    }
    if (with_coverless) out.insert(out.end(), coverless.begin(), coverless.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // The cheap test before the exact one: the two segments' end-point ranges,
  // grown by both half widths and the largest clearance, must meet.
  bool RangesMeet(const RouteSegment& a, const RouteSegment& b) const {
    const __int128 q = (static_cast<__int128>(a.width) + b.width) / 2 + largest + 1;
    auto apart = [q](int64_t a1, int64_t a2, int64_t b1, int64_t b2) {
      return static_cast<__int128>(std::min(a1, a2)) - q > std::max(b1, b2) ||
             static_cast<__int128>(std::min(b1, b2)) - q > std::max(a1, a2);
    };
    return !apart(a.start.x, a.end.x, b.start.x, b.end.x) && !apart(a.start.y, a.end.y, b.start.y, b.end.y);
  }

  bool SegmentsCollide(uint64_t lo, uint64_t hi) {
    const RouteSegment& a = preview.segments[lo];
    const RouteSegment& b = preview.segments[hi];
    if (a.layer != b.layer || a.net == b.net || !RangesMeet(a, b)) return false;
    const int64_t c = Clearance(a.net, b.net, SegmentArea(lo), SegmentArea(hi));
    return SegmentsTooClose(a.start, a.end, Add(a.width / 2, c), b.start, b.end, b.width / 2);
  }

  void SegmentPairs() {
    const auto& list = preview.segments;
    if (!call.Focused()) {
      for (uint64_t i = 0; i < list.size(); ++i) {
        for (uint64_t j : Candidates(segments, segments.boxes[i], list[i].net, false)) {
          if (j <= i) continue;
          if (SegmentsCollide(i, j)) {
            call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", std::to_string(i) + ":" + std::to_string(j));
          }
        }
      }
      return;
    }
    std::vector<std::pair<uint64_t, uint64_t>> colliding;
    for (uint64_t i = 0; i < list.size(); ++i) {
      if (!call.Passes(list[i].net)) continue;
      for (uint64_t j : Candidates(segments, segments.boxes[i], list[i].net, false)) {
        if (j == i || (j < i && call.Passes(list[j].net))) continue;
        const uint64_t lo = std::min(i, j);
        const uint64_t hi = std::max(i, j);
        if (SegmentsCollide(lo, hi)) colliding.push_back({lo, hi});
      }
    }
    std::sort(colliding.begin(), colliding.end());
    for (const auto& [lo, hi] : colliding) {
      call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", std::to_string(lo) + ":" + std::to_string(hi));
    }
  }

  void ArcPairs(uint64_t a) {
    const RouteArc& arc = preview.arcs[a];
    const geometry::ArcCover& cover = call.covers[a];
    const Bounds& box = arcs.boxes[a];
    const int64_t half = arc.width / 2;
    const std::string named = "arc " + std::to_string(a) + ":";

    for (uint64_t s : Candidates(segments, box, arc.net, false)) {
      const RouteSegment& segment = preview.segments[s];
      if (segment.layer != arc.layer || segment.net == arc.net || !Judged(arc.net, segment.net)) continue;
      const int64_t c = Clearance(arc.net, segment.net, arc_area[a], SegmentArea(s));
      if (ArcTooCloseToSegment(cover, Add(half, c), segment.start, segment.end, segment.width / 2)) {
        call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", named + std::to_string(s));
      }
    }
    for (uint64_t e : Candidates(arcs, box, arc.net, true)) {
      const RouteArc& other = preview.arcs[e];
      if (e <= a || other.layer != arc.layer || other.net == arc.net || !Judged(arc.net, other.net)) continue;
      const int64_t c = Clearance(arc.net, other.net, arc_area[a], arc_area[e]);
      if (ArcTooCloseToArc(cover, Add(half, c), call.covers[e], other.width / 2)) {
        call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", named + "arc " + std::to_string(e));
      }
    }
    for (uint64_t v : Candidates(vias, box, arc.net, false)) {
      const RouteVia& via = preview.vias[v];
      if (via.net == arc.net || !Judged(arc.net, via.net)) continue;
      const int64_t c = Clearance(arc.net, via.net, arc_area[a], ViaAreaOn(v, arc.layer));
      if (ArcTooCloseToVia(cover, half, via.position, Add(via.diameter / 2, c))) {
        call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", named + "via " + std::to_string(v));
      } else if (HoleRuled(via) && ArcTooCloseToVia(cover, half, via.position, HoleReach(via))) {
        call.Add("ROUTING_HOLE_CLEARANCE", named + "via " + std::to_string(v));
      }
    }
  }

  void ViaPairs(uint64_t v) {
    const RouteVia& via = preview.vias[v];
    const Bounds& box = vias.boxes[v];
    const std::string named = "via " + std::to_string(v) + ":";
    for (uint64_t s : Candidates(segments, box, via.net, false)) {
      const RouteSegment& segment = preview.segments[s];
      if (segment.net == via.net || !Judged(via.net, segment.net)) continue;
      const int64_t c = Clearance(via.net, segment.net, SegmentArea(s), ViaAreaOn(v, segment.layer));
      if (ViaTooCloseToSegment(via.position, Add(via.diameter / 2, c), segment.start, segment.end,
                               segment.width / 2)) {
        call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", named + "segment " + std::to_string(s));
      } else if (HoleRuled(via) &&
                 ViaTooCloseToSegment(via.position, HoleReach(via), segment.start, segment.end, segment.width / 2)) {
        call.Add("ROUTING_HOLE_CLEARANCE", named + "segment " + std::to_string(s));
      }
    }
    for (uint64_t w : Candidates(vias, box, via.net, false)) {
      if (w <= v) continue;
      const RouteVia& other = preview.vias[w];
      if (!Judged(via.net, other.net)) continue;
      if (other.net == via.net) {
        if (ViaBordersOverlap(via.position, via.diameter, other.position, other.diameter)) {
          call.Add("ROUTING_VIA_BORDER_OVERLAP", named + "via " + std::to_string(w));
        }
        continue;
      }
      const int64_t c = Clearance(via.net, other.net, via_area[v], via_area[w]);
      if (ViaTooCloseToSegment(via.position, Add(via.diameter / 2, c), other.position, other.position,
                               other.diameter / 2 + other.diameter % 2)) {
        call.Add("ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", named + "via " + std::to_string(w));
      } else if ((HoleRuled(via) && ViaTooCloseToSegment(via.position, HoleReach(via), other.position,
                                                         other.position, other.diameter / 2 + other.diameter % 2)) ||
                 (HoleRuled(other) && ViaTooCloseToSegment(other.position, HoleReach(other), via.position,
                                                           via.position, via.diameter / 2 + via.diameter % 2))) {
        call.Add("ROUTING_HOLE_CLEARANCE", named + "via " + std::to_string(w));
      }
    }
  }

  // Whether the via's hole has a clearance of its own to keep.
  bool HoleRuled(const RouteVia& via) const { return config.hole_clearance > 0 && via.drill > 0; }

  // Half the via's drill, rounded up, plus the hole clearance.
  int64_t HoleReach(const RouteVia& via) const { return Add(via.drill / 2 + via.drill % 2, config.hole_clearance); }

  ValidationCall& call;
  const RoutePreview& preview;
  const RoutingConfig& config;
  std::vector<Bounds> area_boxes;
  int64_t largest = 0;  // the largest clearance in force anywhere
  KindIndex segments;
  KindIndex arcs;
  KindIndex vias;
  std::vector<uint64_t> coverless;  // arcs without a box, tried against every arc
  std::vector<int64_t> segment_area;
  std::vector<bool> segment_area_known;
  std::vector<int64_t> arc_area;
  std::vector<int64_t> via_area;                     // with no layer
  std::vector<std::vector<int64_t>> via_layer_area;  // per stack-up layer
};

}  // namespace

void CheckProposedClearances(ValidationCall& call) { PairChecker(call).Run(); }

void CheckAreaRules(ValidationCall& call) {
  const RoutePreview& preview = call.preview;
  for (const AreaRule& rule : call.config.area_rules) {
    TICKWARDEN_SCOPE("ValidateRoutePreview");
    // Only copper that passes the focus is judged here, as everywhere else:
    // other nets' copper is not reported for its own faults.
    auto applies = [&](int32_t net) { return call.Passes(net) && AreaRuleForNet(rule, net); };
    if (rule.track_width_min) {
      const int64_t minimum = *rule.track_width_min;
      for (uint64_t s = 0; s < preview.segments.size(); ++s) {
        const RouteSegment& segment = preview.segments[s];
        if (segment.width < minimum && applies(segment.net) &&
            SegmentTouchesPolygon(segment.start, segment.end, rule.polygon)) {
          call.Add("ROUTING_RULE_TRACK_WIDTH", rule.name + ": segment " + std::to_string(s));
        }
      }
      for (uint64_t a = 0; a < preview.arcs.size(); ++a) {
        const RouteArc& arc = preview.arcs[a];
        if (arc.width < minimum && applies(arc.net) &&
            (SegmentTouchesPolygon(arc.start, arc.mid, rule.polygon) ||
             SegmentTouchesPolygon(arc.mid, arc.end, rule.polygon))) {
          call.Add("ROUTING_RULE_TRACK_WIDTH", rule.name + ": arc " + std::to_string(a));
        }
      }
    }
    if (rule.via_diameter_max) {
      for (uint64_t v = 0; v < preview.vias.size(); ++v) {
        const RouteVia& via = preview.vias[v];
        if (via.diameter > *rule.via_diameter_max && applies(via.net) &&
            SegmentTouchesPolygon(via.position, via.position, rule.polygon)) {
          call.Add("ROUTING_RULE_VIA_DIAMETER", rule.name + ": via " + std::to_string(v));
        }
      }
    }
  }
}

}  // namespace router::routing::validator_detail
