#include <algorithm>
#include <cmath>

#include "core/thread_placement.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

// The net's own value of a rule field when it has a per-net rule with a
// positive one, else the configuration's default.
int64_t NetTraceWidth(const RoutingConfig& config, int32_t net) {
  if (net >= 1 && static_cast<uint64_t>(net) < config.net_rules.size() && config.net_rules[net].width > 0) {
    return config.net_rules[net].width;
  }
  return config.trace_width;
}

int64_t NetClearance(const RoutingConfig& config, int32_t net) {
  if (net >= 1 && static_cast<uint64_t>(net) < config.net_rules.size() && config.net_rules[net].clearance > 0) {
    return config.net_rules[net].clearance;
  }
  return config.clearance;
}

}  // namespace

void RunStrided(uint64_t count, uint64_t workers, const std::function<void(uint64_t)>& body,
                const std::function<std::thread(std::function<void()>)>& start) {
  workers = std::min(workers, count);
  if (workers <= 1) {
    for (uint64_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::vector<std::exception_ptr> slots(workers);
  auto series = [&](uint64_t w) {
    try {
      for (uint64_t i = w; i < count; i += workers) body(i);
    } catch (...) {
      slots[w] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (uint64_t w = 1; w < workers; ++w) {
    // A thread that cannot be started keeps its failure in its own slot;
    // threads already running must still be joined before anything is thrown.
    try {
      threads.push_back(start([&series, &slots, w] {
        // Taking the placement on may throw before the series' own catch.
        try {
          Placed([&series, w] { series(w); })();
        } catch (...) {
          slots[w] = std::current_exception();
        }
      }));
    } catch (...) {
      slots[w] = std::current_exception();
      break;
    }
  }
  series(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& slot : slots) {
    if (slot) std::rethrow_exception(slot);
  }
}

void Sketch::InParallel(uint64_t count, const std::function<void(uint64_t)>& body) {
  RunStrided(count, HelperThreads(), body, [](std::function<void()> run) { return std::thread(std::move(run)); });
}

bool Sketch::Valid() const {
  if (layers.empty()) return false;
  for (const LayerSketch& layer : layers) {
    if (!layer.partition.Valid()) return false;
  }
  return true;
}

int64_t Sketch::OwnerClearance(int32_t owner, int32_t net) const {
  if (owner == kKeepout) return config.clearance;
  if (owner == kOutlineNet) {
    // A wire's square end past the outline's corner reaches (sqrt 2 - 1) of
    // its half width further than its side.
    const double half = static_cast<double>(NetTraceWidth(config, net)) * 0.5;
    return static_cast<int64_t>(std::ceil(1.4142135623730951 * half - half)) + geometry.outline_margin;
  }
  if (owner == kUnknown) return NetClearance(config, net);
  return config.ClearanceBetween(owner, net);
}

int64_t Sketch::VertexClearance(const LayerSketch& layer, uint64_t vertex, int32_t net) const {
  const int64_t own = layer.vertex_pad_clearance[vertex];
  const int32_t owner = layer.vertex_net[vertex];
  if (owner == net) return std::max<int64_t>(own, 0);
  const int64_t width = NetTraceWidth(config, net);
  const int64_t rule = OwnerClearance(owner, net);
  int64_t result = std::max({layer.vertex_mask_margin[vertex], own, rule});
  if (const auto& pad = layer.vertex_obstacle[vertex]; pad && *pad < geometry.obstacles.size()) {
    const Point p = layer.partition.points[vertex];
    result = config.clearance + geometry.TrackPadExtraClearance(p, p, std::nullopt, width / 2, net,
                                                                geometry.obstacles[*pad], result - config.clearance);
  }
  return result;
}

int64_t Sketch::VertexRoom(const LayerSketch& layer, uint64_t vertex, int32_t net) const {
  const int64_t clearance = VertexClearance(layer, vertex, net);
  const int64_t slack = layer.vertex_slack[vertex];
  if (slack < 0) return std::max<int64_t>(0, clearance + slack);
  return layer.vertex_net[vertex] == net ? clearance : clearance + slack;
}

}  // namespace router::routing::sketch

namespace router::routing::sketch {

Sketch::Sketch(const Board& board_, const RoutingConfig& config_, int64_t margin_, int64_t wall_feet_,
               bool bundle_nets_)
    : board(board_),
      config(config_),
      margin(margin_),
      wall_feet(wall_feet_),
      bundle_nets(bundle_nets_),
      geometry(BuildRoutingGeometry(board_, config_)) {
  const RoutingStackup& stackup = config.stackup;
  for (uint64_t i = 0; i < stackup.Count(); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (stackup.Enabled(layer)) layers.emplace_back(layer);
  }
  RoutePreview copper;
  for (const Track& track : board.tracks) {
    if (auto layer = stackup.Find(track.layer)) {
      copper.segments.push_back({track.start, track.end, *layer, track.width, track.net});
    }
  }
  for (const TrackArc& arc : board.arcs) {
    if (auto layer = stackup.Find(arc.layer)) {
      copper.arcs.push_back({arc.start, arc.mid, arc.end, *layer, arc.width, arc.net});
    }
  }
  graph = BuildMultilayerRouteGraph(board, config, copper, {}, nullptr);
  graph.built_layer_joins = graph.layer_joins.size();
  graph.RefreshTopologyLinks();
  terminal_points.assign(layers.size(), {});
  BuildLayers();
  for (const Via& via : board.vias) {
    board_vias.push_back({via.at, via.diameter, via.drill, via.net, stackup.Front(), stackup.Back()});
  }
}

Sketch::Sketch(const Sketch& other)
    : board(other.board),
      config(other.config),
      margin(other.margin),
      cut_history(other.cut_history),
      wall_feet(other.wall_feet),
      bundle_nets(other.bundle_nets),
      geometry(other.geometry),
      board_vias(other.board_vias),
      via_site_memo(other.via_site_memo),
      layers(other.layers),
      graph(other.graph),
      terminal_points(other.terminal_points) {}

void Sketch::Restore(const Sketch& other) {
  if (&other == this) return;
  layers = other.layers;
  graph = other.graph;
  terminal_points = other.terminal_points;
}

void Sketch::BuildLayers() {
  built_layers.resize(layers.size());
  // Each body writes only its own layer sketch and cache queue.
  InParallel(layers.size(), [this](uint64_t r) {
    auto& queue = built_layers[r];
    const auto& terminals = terminal_points[r];
    for (const BuiltLayer& built : queue) {
      if (built.wall_feet == wall_feet && built.vias == graph.topology_vias && built.terminal_points == terminals) {
        layers[r] = built.layer_sketch;
        return;
      }
    }
    LayerSketch& layer = layers[r];
    layer.Build(board, config, geometry, layer.layer, graph.topology_vias, terminals, wall_feet);
    if (queue.size() > 2) queue.pop_front();
    queue.push_back({graph.topology_vias, terminals, wall_feet, layer});
  });
}

void Sketch::AddTerminals(std::vector<std::vector<TerminalPoint>> lists) {
  lists.resize(layers.size());
  for (auto& list : lists) {
    std::stable_sort(list.begin(), list.end(), [](const TerminalPoint& l, const TerminalPoint& r) {
      return l.position.x < r.position.x || (l.position.x == r.position.x && l.position.y < r.position.y);
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const TerminalPoint& l, const TerminalPoint& r) { return l.position == r.position; }),
               list.end());
  }
  terminal_points = std::move(lists);
  for (LayerSketch& layer : layers) layer = LayerSketch(layer.layer);
  BuildLayers();
}

bool Sketch::ViaSiteOnBoard(Point p, int32_t net, int64_t diameter) const {
  const ViaSiteKey key{p.x, p.y, net, diameter};
  if (auto it = via_site_memo.find(key); it != via_site_memo.end()) return it->second;
  bool allowed = true;
  for (const LayerSketch& layer : layers) {
    if (!IsRoutingViaPlacementLegal(geometry, p, layer.layer, net, diameter, config.clearance)) {
      allowed = false;
      break;
    }
  }
  if (allowed && !config.via_on_pad_allowed) allowed = !ViaOverlapsPadCopper(board, p, diameter / 2);
  via_site_memo.emplace(key, allowed);
  return allowed;
}

}  // namespace router::routing::sketch
