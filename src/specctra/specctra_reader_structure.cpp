// The structure section: signal layers and their order, the outline, the
// keep-outs, the width and clearance rule, the via reference and the planes.

#include <algorithm>
#include <set>
#include <string>

#include "specctra/specctra_reader_internal.h"

namespace router::specctra::detail {
namespace {

// The engine numbers routing layers in one byte and refuses a 65th.
constexpr size_t kMaxSignalLayers = 64;

std::vector<SignalLayer> CollectSignalLayers(Import& import, const Node& structure) {
  std::vector<SignalLayer> layers;
  std::set<std::string, std::less<>> seen;
  const std::vector<const Node*> lists = structure.FindAll("layer");
  for (size_t i = 0; i < lists.size(); ++i) {
    const Node& list = *lists[i];
    const std::string name = AtomValue(&list, 1);
    // A power layer is routable copper that may also carry a plane; the
    // plane itself is judged with the planes.
    const std::string type = AtomValue(list.Find("type"), 1);
    if (type != "signal" && type != "power") {
      import.RecordBlocking("pcb.structure.layer", "DSN_CAP_LAYER_TYPE_UNSUPPORTED",
                            "layer " + name + " is not a signal layer", list.location);
      continue;
    }
    // A second layer of one name would send its copper to the first.
    if (!seen.insert(name).second) {
      import.RecordBlocking("pcb.structure.layer", "DSN_CAP_LAYER_ORDER_AMBIGUOUS",
                            "layer " + name + " is declared more than once", list.location);
      continue;
    }
    if (type == "power") {
      import.Record("pcb.structure.layer.type", Disposition::Supported, "",
                    "power layer mapped as a routing layer; its planes are judged with the planes", list.location);
    }
    SignalLayer layer{&list, name, i, std::nullopt, false};
    const Node* property = list.Find("property");
    if (const Node* index = property != nullptr ? property->Find("index") : nullptr) {
      layer.states_index = true;
      const Expected<Number, NumberError> number = ParseNumber(AtomValue(index, 1));
      if (number && number->fraction_digits == 0 && number->mantissa >= 0) {
        layer.index = number->mantissa;
      } else {
        import.RecordBlocking("pcb.structure.layer.property.index", "DSN_CAP_LAYER_ORDER_AMBIGUOUS",
                              "layer " + name + " states an index that is not a whole number", index->location);
      }
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

void ReadLayers(Import& import, const Node& structure) {
  if (structure.Find("layer") == nullptr) {
    import.RecordBlocking("pcb.structure.layer", "DSN_CAP_LAYER_COUNT_UNSUPPORTED",
                          "at least one signal layer is required", structure.location);
    return;
  }
  std::vector<SignalLayer> layers = CollectSignalLayers(import, structure);
  const size_t stating = static_cast<size_t>(
      std::count_if(layers.begin(), layers.end(), [](const SignalLayer& l) { return l.states_index; }));
  const bool by_index = !layers.empty() && stating == layers.size();
  if (by_index) {
    const auto key = [](const SignalLayer& l) { return l.index.value_or(-1); };
    std::stable_sort(layers.begin(), layers.end(),
                     [&key](const SignalLayer& a, const SignalLayer& b) { return key(a) < key(b); });
    for (size_t k = 1; k < layers.size(); ++k) {
      const SignalLayer& a = layers[k - 1];
      const SignalLayer& b = layers[k];
      if (a.index && b.index && *a.index == *b.index) {
        import.RecordBlocking("pcb.structure.layer.property.index", "DSN_CAP_LAYER_ORDER_AMBIGUOUS",
                              "layers " + a.name + " and " + b.name + " state the same index " +
                                  std::to_string(*a.index),
                              b.node->location);
      }
    }
  } else if (stating > 0) {
    import.RecordBlocking("pcb.structure.layer.property.index", "DSN_CAP_LAYER_ORDER_AMBIGUOUS",
                          "some signal layers state (property (index N)) and others do not, so the file states no "
                          "stackup order",
                          structure.location);
  }
  if (layers.size() > kMaxSignalLayers) {
    import.RecordBlocking("pcb.structure.layer", "DSN_CAP_LAYER_COUNT_UNSUPPORTED",
                          "at most 64 signal layers are admitted", structure.location);
  }
  for (size_t k = 0; k < layers.size(); ++k) {
    const SignalLayer& layer = layers[k];
    const int32_t number = static_cast<int32_t>(k);
    import.context.layers.push_back(LayerMapEntry{layer.name, layer.position, number, layer.name, true});
    import.board.layers.push_back(Layer{number, layer.name, true});
    const std::string detail =
        by_index ? "mapped signal layer, ordered by its (property (index " + std::to_string(layer.index.value_or(0)) +
                       "))"
                 : std::string("mapped signal layer, in declaration order (the file states no index)");
    import.Record("pcb.structure.layer", Disposition::Supported, "", detail, layer.node->location);
  }
  if (!layers.empty()) {
    import.first_layer = import.context.layers.front().dsn_name;
    import.last_layer = import.context.layers.back().dsn_name;
  }
}

void ReadBoundary(Import& import, const Node& structure) {
  const Node* boundary = structure.Find("boundary");
  if (boundary == nullptr) {
    import.RecordBlocking("pcb.structure.boundary", "DSN_CAP_NO_BOUNDARY", "the board boundary is missing",
                          structure.location);
    return;
  }
  const std::vector<const Node*> paths = boundary->FindAll("path");
  if (paths.size() != 1) {
    import.RecordBlocking("pcb.structure.boundary", "DSN_CAP_BOUNDARY_UNSUPPORTED",
                          "exactly one simple closed boundary path is admitted", boundary->location);
    return;
  }
  const Node& path = *paths[0];
  std::vector<Point> points;
  for (size_t i = 3; i + 1 < path.children.size(); i += 2) {
    Point p;
    if (!import.converter.X(path.At(i), p.x) || !import.converter.Y(path.At(i + 1), p.y)) {
      import.RecordBlocking("pcb.structure.boundary.path", "DSN_NUM_INEXACT",
                            "a boundary coordinate does not convert exactly", path.children[i].location);
      return;
    }
    points.push_back(p);
  }
  if (points.size() >= 2 && points.back() == points.front()) points.pop_back();
  if (points.size() < 3) {
    import.RecordBlocking("pcb.structure.boundary.path", "DSN_CAP_BOUNDARY_UNSUPPORTED",
                          "the boundary path has fewer than three points", path.location);
    return;
  }
  Graphic outline;
  outline.kind = GraphicKind::Polygon;
  outline.points = std::move(points);
  outline.width = 0;
  outline.layer = "Edge.Cuts";
  outline.filled = false;
  import.board.graphics.push_back(std::move(outline));
  import.Record("pcb.structure.boundary", Disposition::Supported, "", "single closed outer boundary",
                boundary->location);
}

void ReadKeepouts(Import& import, const Node& structure) {
  for (const Node* list : structure.FindAll("keepout")) {
    KeepoutShape shape;
    std::string message;
    const std::string code = ReadKeepoutShape(*list, import.converter, shape, message);
    if (!code.empty()) {
      import.RecordBlocking("pcb.structure.keepout", code, message, list->location);
      continue;
    }
    std::vector<std::string> layers = import.BoardLayersOf(shape.layer);
    if (layers.empty()) {
      import.RecordBlocking("pcb.structure.keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED",
                            "a keepout names layer " + shape.layer + ", which is not a signal layer of the design",
                            list->location);
      continue;
    }
    std::vector<Point> polygon = KeepoutPolygon(shape, import.board, nullptr, true);
    if (!std::all_of(polygon.begin(), polygon.end(), [](Point p) { return WithinCoordinateLimit(p); })) {
      import.RecordBlocking("pcb.structure.keepout", "DSN_NUM_OVERFLOW", "a keepout lies outside the coordinate range",
                            list->location);
      continue;
    }
    Keepout keepout;
    keepout.layers = std::move(layers);
    keepout.polygon = std::move(polygon);
    keepout.name = "structure " + shape.layer;
    keepout.no_tracks = true;
    keepout.no_vias = true;
    keepout.no_footprints = false;
    import.board.keepouts.push_back(std::move(keepout));
    if (shape.circle) {
      import.Record("pcb.structure.keepout", Disposition::ConservativeApproximation, "DSN_CAP_KEEPOUT_AS_OBSTACLE",
                    "structure keepout circle blocked by the square that circumscribes it", list->location);
    } else {
      import.Record("pcb.structure.keepout", Disposition::Supported, "",
                    "structure polygon keepout blocked by its bounding box", list->location);
    }
  }
}

void ReadRule(Import& import, const Node& structure) {
  const Node* rule = structure.Find("rule");
  if (rule == nullptr) {
    import.RecordBlocking("pcb.structure.rule", "DSN_CAP_NO_RULE", "no explicit width and clearance rule is present",
                          structure.location);
    return;
  }
  if (const Node* width = rule->Find("width"); width != nullptr && width->At(1) != nullptr) {
    if (!import.converter.X(width->At(1), import.context.track_width)) {
      import.RecordBlocking("pcb.structure.rule.width", "DSN_NUM_INEXACT", "track width does not convert exactly",
                            width->location);
    }
  }
  for (const Node* clearance : rule->FindAll("clearance")) {
    if (clearance->Find("type") != nullptr) {
      import.Record("pcb.structure.rule.clearance.type", Disposition::IgnoredMetadata, "",
                    "typed clearance ignored in favour of the wider general clearance", clearance->location);
      continue;
    }
    if (clearance->At(1) == nullptr) continue;
    if (!import.converter.X(clearance->At(1), import.context.clearance)) {
      import.RecordBlocking("pcb.structure.rule.clearance", "DSN_NUM_INEXACT", "clearance does not convert exactly",
                            clearance->location);
    }
  }
  import.Record("pcb.structure.rule", Disposition::Supported, "", "explicit width and clearance", rule->location);
}

void ReadViaReference(Import& import, const Node& structure) {
  const std::vector<const Node*> vias = structure.FindAll("via");
  if (vias.size() != 1) {
    import.RecordBlocking("pcb.structure.via", "DSN_CAP_VIA_UNSUPPORTED", "exactly one through-via padstack is admitted",
                          structure.location);
    return;
  }
  import.context.via.padstack = AtomValue(vias[0], 1);
  if (vias[0]->children.size() > 2) {
    import.RecordBlocking("pcb.structure.via", "DSN_CAP_VIA_UNSUPPORTED", "more than one via padstack is referenced",
                          vias[0]->location);
  }
}

}  // namespace

// Lists that forbid only wires or only vias leave no board record, so the
// import refuses them rather than route where the design forbids copper.
void RefuseSingleKindKeepouts(Import& import, const Node& owner, const std::string& construct) {
  for (const char* keyword : {"wire_keepout", "via_keepout"}) {
    for (const Node* list : owner.FindAll(keyword)) {
      import.RecordBlocking(construct + "." + keyword, "DSN_CAP_KEEPOUT_UNSUPPORTED",
                            std::string(keyword) + " is not modelled", list->location);
    }
  }
}

void ReadStructure(Import& import, const Node& structure) {
  ReadLayers(import, structure);
  ReadBoundary(import, structure);
  ReadKeepouts(import, structure);
  RefuseSingleKindKeepouts(import, structure, "pcb.structure");
  ReadRule(import, structure);
  ReadViaReference(import, structure);
}

void JudgePlanes(Import& import, const Node& structure) {
  const Node* plane = structure.Find("plane");
  if (plane == nullptr) {
    import.Record("pcb.structure.plane", Disposition::IgnoredMetadata, "DSN_CAP_NO_POUR_INFORMATION",
                  "this export conveys no copper pour; a net carried by one must be declared with a poured-net rule "
                  "or it will be routed with track",
                  structure.location);
    return;
  }
  import.RecordBlocking("pcb.structure.plane", "DSN_CAP_PLANE_UNSUPPORTED",
                        "a copper plane is declared and this project does not model one", plane->location);
}

}  // namespace router::specctra::detail
