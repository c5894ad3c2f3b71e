#include "app/product/copper_text.h"

#include <string>

namespace router::app {
namespace {

bool Same(const Track& a, const Track& b) {
  return a.start == b.start && a.end == b.end && a.width == b.width && a.layer == b.layer && a.net == b.net;
}

bool Same(const TrackArc& a, const TrackArc& b) {
  return a.start == b.start && a.mid == b.mid && a.end == b.end && a.width == b.width && a.layer == b.layer &&
         a.net == b.net;
}

bool Same(const Via& a, const Via& b) {
  return a.at == b.at && a.diameter == b.diameter && a.drill == b.drill && a.layers == b.layers && a.net == b.net;
}

// One flag per board item: taken by a base item. Each base item takes the
// first equal item still free; a base item without one is reported.
template <typename Item, typename Missing>
std::vector<bool> Match(const std::vector<Item>& board_items, const std::vector<Item>& base_items,
                        Missing&& missing) {
  std::vector<bool> matched(board_items.size(), false);
  for (const Item& base_item : base_items) {
    bool found = false;
    for (size_t i = 0; i < board_items.size() && !found; ++i) {
      if (!matched[i] && Same(board_items[i], base_item)) {
        matched[i] = true;
        found = true;
      }
    }
    if (!found) missing(base_item);
  }
  return matched;
}

}  // namespace

AddedCopperResult AddedCopper(const Board& board, const Board& base, const routing::RoutingStackup& stackup) {
  AddedCopperResult result;
  auto issue = [&result](const char* code, std::string message) {
    result.issues.push_back(routing::RoutingIssue{code, std::move(message)});
  };
  // A name the stack-up holds past index 63 cannot be a routing layer: it is
  // as unknown as a name it does not hold.
  auto find = [&stackup](const std::string& name) -> std::optional<routing::RoutingLayer> {
    try {
      return stackup.Find(name);
    } catch (const std::out_of_range&) {
      return std::nullopt;
    }
  };

  const std::vector<bool> tracks = Match(board.tracks, base.tracks, [&](const Track& t) {
    issue("OPTIMISATION_SOURCE_TRACK_MISSING", t.layer);
  });
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    if (tracks[i]) continue;
    const Track& t = board.tracks[i];
    if (const auto layer = find(t.layer)) {
      result.copper.segments.push_back(routing::RouteSegment{t.start, t.end, *layer, t.width, t.net});
    } else {
      issue("OPTIMISATION_TRACK_LAYER_UNKNOWN", t.layer);
    }
  }

  const std::vector<bool> arcs = Match(board.arcs, base.arcs, [&](const TrackArc& a) {
    issue("OPTIMISATION_SOURCE_ARC_MISSING", a.layer);
  });
  for (size_t i = 0; i < board.arcs.size(); ++i) {
    if (arcs[i]) continue;
    const TrackArc& a = board.arcs[i];
    if (const auto layer = find(a.layer)) {
      result.copper.arcs.push_back(routing::RouteArc{a.start, a.mid, a.end, *layer, a.width, a.net});
    } else {
      issue("OPTIMISATION_ARC_LAYER_UNKNOWN", a.layer);
    }
  }

  const std::vector<bool> vias = Match(board.vias, base.vias, [&](const Via& v) {
    issue("OPTIMISATION_SOURCE_VIA_MISSING", std::to_string(v.net));
  });
  const routing::RoutingLayer front = stackup.Front();
  routing::RoutingLayer back = front;
  try {
    back = stackup.Back();
  } catch (const std::out_of_range&) {
    // More than 64 names: the last routing layer there can be.
    back = static_cast<routing::RoutingLayer>(routing::kRoutingLayerLimit - 1);
  }
  for (size_t i = 0; i < board.vias.size(); ++i) {
    if (vias[i]) continue;
    const Via& v = board.vias[i];
    result.copper.vias.push_back(routing::RouteVia{v.at, v.diameter, v.drill, v.net, front, back});
  }
  return result;
}

}  // namespace router::app
