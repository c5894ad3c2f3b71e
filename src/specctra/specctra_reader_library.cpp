// The library section: padstacks (the copper of a pad or via on each layer),
// the structure's via resolved against them, and images (footprint
// definitions with their pins and keep-outs).

#include <algorithm>
#include <limits>
#include <string>

#include "specctra/specctra_reader_internal.h"

namespace router::specctra::detail {
namespace {

constexpr const char* kShape = "pcb.library.padstack.shape";
constexpr const char* kPin = "pcb.library.image.pin";

int64_t Absolute(int64_t v) { return v < 0 ? -v : v; }

// Reads one geometry list into a shape. Returns false after recording why it
// was refused. Converted values lie within the coordinate bound, so sums of
// two of them cannot overflow.
bool ReadShapeGeometry(Import& import, const Node& geometry, PadstackShape& shape) {
  const Converter& cv = import.converter;
  const std::string_view head = geometry.Head();
  const auto refuse = [&](const char* code, const char* message) {
    import.RecordBlocking(kShape, code, message, geometry.location);
    return false;
  };
  shape.layer = AtomValue(&geometry, 1);
  if (head == "circle" && geometry.At(2) != nullptr) {
    int64_t d = 0;
    if (!cv.X(geometry.At(2), d)) return refuse("DSN_NUM_INEXACT", "a circle diameter does not convert exactly");
    if (geometry.At(4) != nullptr &&
        (!cv.X(geometry.At(3), shape.centre_x) || !cv.Y(geometry.At(4), shape.centre_y))) {
      return refuse("DSN_NUM_INEXACT", "a circle centre does not convert exactly");
    }
    shape.kind = "circle";
    shape.width = shape.height = d;
  } else if (head == "rect" && geometry.At(5) != nullptr) {
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!cv.X(geometry.At(2), x1) || !cv.Y(geometry.At(3), y1) || !cv.X(geometry.At(4), x2) ||
        !cv.Y(geometry.At(5), y2)) {
      return refuse("DSN_NUM_INEXACT", "a rect corner does not convert exactly");
    }
    shape.kind = "rect";
    shape.width = Absolute(x2 - x1);
    shape.height = Absolute(y2 - y1);
    shape.centre_x = (x1 + x2) / 2;
    shape.centre_y = (y1 + y2) / 2;
  } else if (head == "path" && geometry.At(6) != nullptr) {
    int64_t w = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!cv.X(geometry.At(2), w) || !cv.X(geometry.At(3), x1) || !cv.Y(geometry.At(4), y1) ||
        !cv.X(geometry.At(5), x2) || !cv.Y(geometry.At(6), y2)) {
      return refuse("DSN_NUM_INEXACT", "an oval pad does not convert exactly");
    }
    if (geometry.children.size() > 7) return refuse("DSN_CAP_PAD_UNSUPPORTED", "an oval pad path has more than two points");
    shape.kind = "oval";
    shape.width = w + Absolute(x2 - x1);
    shape.height = w + Absolute(y2 - y1);
    shape.centre_x = (x1 + x2) / 2;
    shape.centre_y = (y1 + y2) / 2;
  } else if (head == "polygon" && geometry.At(3) != nullptr) {
    for (size_t i = 3; i + 1 < geometry.children.size(); i += 2) {
      Point p;
      if (!cv.X(geometry.At(i), p.x) || !cv.Y(geometry.At(i + 1), p.y)) {
        return refuse("DSN_CAP_PAD_UNSUPPORTED", "a polygon pad is degenerate or does not convert exactly");
      }
      shape.points.push_back(p);
    }
    if (shape.points.size() < 3) {
      return refuse("DSN_CAP_PAD_UNSUPPORTED", "a polygon pad is degenerate or does not convert exactly");
    }
    Bounds box;
    for (const Point& p : shape.points) box.Include(p);
    shape.kind = "roundrect";
    shape.width = box.max_x - box.min_x;
    shape.height = box.max_y - box.min_y;
    shape.centre_x = (box.min_x + box.max_x) / 2;
    shape.centre_y = (box.min_y + box.max_y) / 2;
  } else {
    return refuse("DSN_CAP_PAD_UNSUPPORTED", "padstack shape geometry is not admitted");
  }
  // A shape of no extent would be a pad without copper.
  if (shape.width <= 0 || shape.height <= 0) return refuse("DSN_CAP_PAD_UNSUPPORTED", "a padstack shape encloses no area");
  if (shape.kind == "oval") {
    import.Record("pcb.library.padstack.shape.path", Disposition::Supported, "", "oval pad encoded as a stroked path",
                  geometry.location);
  } else if (shape.kind == "roundrect") {
    import.Record("pcb.library.padstack.shape.polygon", Disposition::ConservativeApproximation,
                  "DSN_CAP_PAD_BOUNDING_BOX", "round-rectangle polygon widened to its bounding box", geometry.location);
  }
  return true;
}

void ReadPin(Import& import, const Node& pin, ImageDefinition& image, uint64_t& rotated, const Node*& first_rotate) {
  ImagePin out;
  out.location = pin.location;
  out.padstack = AtomValue(&pin, 1);
  size_t next = 2;
  const Node* second = pin.At(2);
  if (second != nullptr && !second->IsAtom() && second->Head() == "rotate") {
    switch (ReadAngle(AtomValue(second, 1), true, out.rotation)) {
      case AngleFailure::Parse:
        import.RecordBlocking(kPin, "DSN_NUM_INVALID_ANGLE", "a pin rotation does not parse", second->location);
        return;
      case AngleFailure::Overflow:
        import.RecordBlocking(kPin, "DSN_NUM_OVERFLOW", "a pin rotation overflows", second->location);
        return;
      case AngleFailure::Inexact:
        import.RecordBlocking(kPin, "DSN_PAD_ROTATION_INEXACT", "a pin rotation cannot be stated exactly in millidegrees",
                              second->location);
        return;
      case AngleFailure::None: break;
    }
    ++rotated;
    if (first_rotate == nullptr) first_rotate = second;
    next = 3;
  }
  out.id = AtomValue(&pin, next);
  if (pin.At(next + 2) == nullptr || !import.converter.X(pin.At(next + 1), out.x) ||
      !import.converter.Y(pin.At(next + 2), out.y)) {
    import.RecordBlocking(kPin, "DSN_NUM_INEXACT", "a pin position does not convert exactly", pin.location);
    return;
  }
  if (out.padstack.empty() || out.id.empty()) {
    import.RecordBlocking(kPin, "DSN_ID_PIN_UNRESOLVED", "a pin has no identifier or padstack", pin.location);
    return;
  }
  image.pins.push_back(std::move(out));
}

void ReadImageKeepouts(Import& import, const Node& list, ImageDefinition& image) {
  for (const Node* keepout : list.FindAll("keepout")) {
    KeepoutShape shape;
    std::string message;
    const std::string code = ReadKeepoutShape(*keepout, import.converter, shape, message);
    if (!code.empty()) {
      import.RecordBlocking("pcb.library.image.keepout", code, message, keepout->location);
      continue;
    }
    if (import.BoardLayersOf(shape.layer).empty()) {
      import.RecordBlocking("pcb.library.image.keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED",
                            "a keepout names layer " + shape.layer + ", which is not a signal layer of the design",
                            keepout->location);
      continue;
    }
    if (shape.circle) {
      import.Record("pcb.library.image.keepout", Disposition::ConservativeApproximation, "DSN_CAP_KEEPOUT_AS_OBSTACLE",
                    "image-local circular keepout blocked by the square that circumscribes it", keepout->location);
    } else {
      import.Record("pcb.library.image.keepout", Disposition::Supported, "",
                    "image-local polygon keepout blocked by its bounding box", keepout->location);
    }
    image.keepouts.push_back(std::move(shape));
  }
}

}  // namespace

AngleFailure ReadAngle(std::string_view text, bool exact, int64_t& out) {
  const Expected<Number, NumberError> number = ParseNumber(text);
  if (!number) return AngleFailure::Parse;
  int64_t value = 0;
  if (!CheckedMultiply(number->mantissa, 1000, value)) return AngleFailure::Overflow;
  for (int32_t i = 0; i < number->fraction_digits; ++i) {
    if (exact && value % 10 != 0) return AngleFailure::Inexact;
    value /= 10;
  }
  out = value;
  return AngleFailure::None;
}

void ReadPadstacks(Import& import, const Node& library) {
  for (const Node* list : library.FindAll("padstack")) {
    const std::string name = AtomValue(list, 1);
    if (name.empty()) {
      import.RecordBlocking("pcb.library.padstack", "DSN_ID_PADSTACK_UNRESOLVED", "a padstack has no identifier",
                            list->location);
      continue;
    }
    if (import.padstacks.count(name) != 0) {
      import.RecordBlocking("pcb.library.padstack", "DSN_ID_PADSTACK_DUPLICATE",
                            "padstack " + name + " is defined more than once", list->location);
      continue;
    }
    PadstackDefinition definition{name, {}};
    for (const Node* shape_list : list->FindAll("shape")) {
      const Node* geometry = shape_list->At(1);
      if (geometry == nullptr || geometry->IsAtom()) {
        import.RecordBlocking(kShape, "DSN_CAP_PAD_UNSUPPORTED", "a padstack shape has no geometry",
                              shape_list->location);
        continue;
      }
      PadstackShape shape;
      if (ReadShapeGeometry(import, *geometry, shape)) definition.shapes.push_back(std::move(shape));
    }
    if (definition.shapes.empty()) {
      import.RecordBlocking("pcb.library.padstack", "DSN_CAP_PAD_UNSUPPORTED",
                            "padstack " + name + " has no admitted shape", list->location);
      continue;
    }
    import.padstacks.emplace(name, std::move(definition));
  }
}

void ResolveVia(Import& import, const Node& structure) {
  ViaTemplate& via = import.context.via;
  if (via.padstack.empty()) return;
  const SourceLocation at = structure.location;
  const auto found = import.padstacks.find(via.padstack);
  if (found == import.padstacks.end()) {
    import.RecordBlocking("pcb.structure.via", "DSN_ID_PADSTACK_UNRESOLVED",
                          "via padstack " + via.padstack + " is not defined in the library", at);
    return;
  }
  const std::vector<PadstackShape>& shapes = found->second.shapes;
  const auto circle = std::find_if(shapes.begin(), shapes.end(), [](const PadstackShape& s) { return s.kind == "circle"; });
  if (circle == shapes.end()) {
    import.RecordBlocking("pcb.structure.via", "DSN_CAP_VIA_UNSUPPORTED", "the via padstack is not circular on any layer",
                          at);
    return;
  }
  via.diameter = circle->width;
  for (const PadstackShape& shape : shapes) {
    via.layers.push_back(shape.layer);
    if (shape.kind != "circle" || shape.width != via.diameter) {
      import.RecordBlocking("pcb.structure.via", "DSN_CAP_VIA_UNSUPPORTED",
                            "the via padstack is not the same circle on every layer", at);
    }
  }
  const std::vector<LayerMapEntry>& layers = import.context.layers;
  if (via.layers.size() == layers.size()) {
    for (const LayerMapEntry& layer : layers) {
      if (std::find(via.layers.begin(), via.layers.end(), layer.dsn_name) == via.layers.end()) {
        import.RecordBlocking("pcb.structure.via", "DSN_CAP_VIA_SPAN_PARTIAL",
                              "the via padstack does not cover signal layer " + layer.dsn_name, at);
      }
    }
  } else {
    import.RecordBlocking("pcb.structure.via", "DSN_CAP_VIA_SPAN_PARTIAL",
                          "only a through via spanning every signal layer is admitted; this padstack covers " +
                              std::to_string(via.layers.size()) + " of " + std::to_string(layers.size()),
                          at);
  }
  import.Record("pcb.structure.via", Disposition::Supported, "", "one resolved circular through-via padstack", at);
}

void ReadImages(Import& import, const Node& library) {
  uint64_t rotated = 0;
  const Node* first_rotate = nullptr;
  for (const Node* list : library.FindAll("image")) {
    const std::string name = AtomValue(list, 1);
    if (name.empty()) {
      import.RecordBlocking("pcb.library.image", "DSN_ID_IMAGE_UNRESOLVED", "an image has no identifier",
                            list->location);
      continue;
    }
    if (import.images.count(name) != 0) {
      import.RecordBlocking("pcb.library.image", "DSN_ID_IMAGE_DUPLICATE", "image " + name + " is defined more than once",
                            list->location);
      continue;
    }
    ImageDefinition image{name, {}, {}};
    if (list->Find("outline") != nullptr) {
      import.Record("pcb.library.image.outline", Disposition::IgnoredMetadata, "",
                    "image drawing outline; not copper and not a routing obstacle", list->location);
    }
    for (const Node* pin : list->FindAll("pin")) ReadPin(import, *pin, image, rotated, first_rotate);
    ReadImageKeepouts(import, *list, image);
    RefuseSingleKindKeepouts(import, *list, "pcb.library.image");
    import.images.emplace(name, std::move(image));
  }
  if (rotated > 0) {
    import.Record("pcb.library.image.pin.rotate", Disposition::Supported, "",
                  std::to_string(rotated) + " pin(s) carry a rotation, applied exactly to the pad geometry",
                  first_rotate->location);
  }
}

}  // namespace router::specctra::detail
