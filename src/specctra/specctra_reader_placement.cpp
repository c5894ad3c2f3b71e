// The placement section: each placed image becomes a footprint with its pads
// and keep-outs, once the library and the nets are known.

#include <algorithm>
#include <string>

#include "specctra/specctra_reader_internal.h"

namespace router::specctra::detail {
namespace {

constexpr const char* kPlace = "pcb.placement.component.place";

// The pad's copper differs from a plain shape at the pin: its first shape is
// off-centre, or another layer's shape differs from the first.
bool NeedsPadstack(const std::vector<PadstackShape>& shapes) {
  const PadstackShape& first = shapes.front();
  if (first.points.empty() && (first.centre_x != 0 || first.centre_y != 0)) return true;
  return std::any_of(shapes.begin() + 1, shapes.end(), [&first](const PadstackShape& s) {
    return s.kind != first.kind || s.width != first.width || s.height != first.height ||
           s.centre_x != first.centre_x || s.centre_y != first.centre_y || s.points != first.points;
  });
}

void AddUnique(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The pad of one image pin, or none after recording why it was left out.
std::optional<Pad> BuildPad(Import& import, const Placement& place, const Footprint& footprint, const ImagePin& pin) {
  const std::string key = place.reference + "-" + pin.id;
  const auto found = import.padstacks.find(pin.padstack);
  if (found == import.padstacks.end()) {
    import.RecordBlocking("pcb.library.image.pin", "DSN_ID_PADSTACK_UNRESOLVED",
                          "pin " + key + " references undefined padstack " + pin.padstack, pin.location);
    return std::nullopt;
  }
  const std::vector<PadstackShape>& shapes = found->second.shapes;
  const PadstackShape& first = shapes.front();
  Pad pad;
  pad.number = pin.id.substr(0, pin.id.find('@'));
  pad.type = shapes.size() == 1 ? "smd" : "thru_hole";
  pad.shape = first.kind;
  pad.offset = Point{place.front ? pin.x : -pin.x, pin.y};
  pad.rotation = place.front ? pin.rotation : -pin.rotation;
  pad.size = Point{first.width, first.height};
  pad.drill = 0;
  for (const PadstackShape& shape : shapes) {
    const std::string mapped = import.SideLayerName(shape.layer, place.front);
    const std::vector<std::string> layers = import.BoardLayersOf(mapped);
    // A shape on a layer the board does not have would be copper nowhere.
    if (layers.empty()) {
      import.RecordBlocking("pcb.library.image.pin", "DSN_CAP_PAD_UNSUPPORTED",
                            "pin " + key + " names layer " + shape.layer + ", which is not a signal layer of the design",
                            pin.location);
      return std::nullopt;
    }
    for (const std::string& layer : layers) AddUnique(pad.layers, layer);
  }
  for (Point p : first.points) {
    if (!place.front) p.x = -p.x;
    pad.outline.push_back(p);
  }
  pad.padstack = NeedsPadstack(shapes);
  if (const auto owner = import.pin_nets.find(key); owner != import.pin_nets.end()) {
    pad.net = owner->second.code;
    pad.net_name = owner->second.name;
  }
  if (!WithinCoordinateLimit(import.board.FootprintBoardPosition(footprint, pad.offset))) {
    import.RecordBlocking(kPlace, "DSN_NUM_OVERFLOW", "a placed pad lies outside the coordinate range", place.location);
    return std::nullopt;
  }
  return pad;
}

void AddImageKeepouts(Import& import, const Placement& place, const Footprint& footprint, const ImageDefinition& image) {
  for (const KeepoutShape& shape : image.keepouts) {
    std::vector<Point> polygon = KeepoutPolygon(shape, import.board, &footprint, place.front);
    if (!std::all_of(polygon.begin(), polygon.end(), [](Point p) { return WithinCoordinateLimit(p); })) {
      import.RecordBlocking(kPlace, "DSN_NUM_OVERFLOW", "a placed keepout lies outside the coordinate range",
                            place.location);
      continue;
    }
    Keepout keepout;
    keepout.layers = import.BoardLayersOf(import.SideLayerName(shape.layer, place.front));
    keepout.polygon = std::move(polygon);
    keepout.name = place.reference + " " + image.name;
    keepout.no_tracks = true;
    keepout.no_vias = true;
    keepout.no_footprints = false;
    import.board.keepouts.push_back(std::move(keepout));
  }
}

}  // namespace

void CollectPlacements(Import& import, const Node& placement) {
  for (const Node* component : placement.FindAll("component")) {
    const std::string image = AtomValue(component, 1);
    for (const Node* place : component->FindAll("place")) {
      Placement out;
      out.image = image;
      out.reference = AtomValue(place, 1);
      out.location = place->location;
      if (place->At(3) == nullptr || !import.converter.X(place->At(2), out.x) ||
          !import.converter.Y(place->At(3), out.y)) {
        import.RecordBlocking(kPlace, "DSN_NUM_INEXACT", "a component position does not convert exactly",
                              place->location);
        continue;
      }
      const std::string side = AtomValue(place, 4);
      if (side != "front" && side != "back") {
        import.RecordBlocking(kPlace, "DSN_CAP_SIDE_UNSUPPORTED", "component side is neither front nor back",
                              place->location);
        continue;
      }
      out.front = side == "front";
      const AngleFailure angle = ReadAngle(AtomValue(place, 5), false, out.rotation);
      if (angle == AngleFailure::Parse) {
        import.RecordBlocking(kPlace, "DSN_NUM_INVALID_ANGLE", "a component angle does not parse", place->location);
        continue;
      }
      if (angle == AngleFailure::Overflow) {
        import.RecordBlocking(kPlace, "DSN_NUM_OVERFLOW", "a component angle overflows", place->location);
        continue;
      }
      import.placements.push_back(std::move(out));
    }
  }
}

void BuildFootprints(Import& import, const Node& placement) {
  for (const Placement& place : import.placements) {
    const auto image = import.images.find(place.image);
    if (image == import.images.end()) {
      import.RecordBlocking("pcb.placement.component", "DSN_ID_IMAGE_UNRESOLVED",
                            "component " + place.reference + " references undefined image " + place.image,
                            place.location);
      continue;
    }
    if (!import.references.insert(place.reference).second) {
      import.RecordBlocking(kPlace, "DSN_ID_COMPONENT_DUPLICATE",
                            "component reference " + place.reference + " is placed more than once", place.location);
      continue;
    }
    Footprint footprint;
    footprint.name = place.image;
    footprint.reference = place.reference;
    footprint.layer = place.front ? "F.Cu" : "B.Cu";
    footprint.position = Point{place.x, place.y};
    footprint.rotation = place.rotation;
    for (const ImagePin& pin : image->second.pins) {
      if (std::optional<Pad> pad = BuildPad(import, place, footprint, pin)) footprint.pads.push_back(std::move(*pad));
    }
    AddImageKeepouts(import, place, footprint, image->second);
    import.board.footprints.push_back(std::move(footprint));
  }
  import.Record("pcb.placement.component", Disposition::Supported, "", "component placement mapped",
                placement.location);
}

}  // namespace router::specctra::detail
