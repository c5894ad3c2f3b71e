// Footprints with their placement, pads, copper drawings and courtyards.
// Everything stays in the footprint's own frame; only angles change, from
// orientations on the board to angles relative to the footprint.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "geometry/convex_hull.h"
#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

constexpr int64_t kCourtyardJoinTolerance = 1000;  // nm, per coordinate
// Joining lines into outlines compares each chain end with the lines left,
// which is quadratic; a courtyard layer drawn with more lines than this is
// not joined but reported as having gaps, so no file can stall the read.
constexpr size_t kMaxCourtyardLinesJoined = 1000;

bool StartsWithDigitOrPoint(std::string_view text) {
  return !text.empty() && ((text.front() >= '0' && text.front() <= '9') || text.front() == '.');
}

std::optional<int64_t> OptionalLength(const SExpression& list, std::string_view name) {
  const SExpression* child = list.Find(name);
  if (child == nullptr) return std::nullopt;
  return ParseLength(Atom(*child, 1), child->location);
}

std::optional<int32_t> OptionalInteger32(const SExpression& list, std::string_view name) {
  const SExpression* child = list.Find(name);
  if (child == nullptr) return std::nullopt;
  return ParseInteger32(Atom(*child, 1), child->location);
}

// ---- Covering custom pads -------------------------------------------------

int64_t HalfUp(int64_t v) { return v / 2 + v % 2; }

// The four corners of the square of half-side `grow` around p: the square
// holds the disc of that radius, so the hull of such squares holds the
// stroke drawn with it.
void AddGrown(std::vector<Point>& points, Point p, int64_t grow) {
  points.push_back(Point{p.x - grow, p.y - grow});
  points.push_back(Point{p.x + grow, p.y - grow});
  points.push_back(Point{p.x + grow, p.y + grow});
  points.push_back(Point{p.x - grow, p.y + grow});
}

// A stroked arc through start, mid and end: points along it, each grown by
// the half width plus the largest gap between the arc and its chords.
void AddGrownArc(std::vector<Point>& points, Point start, Point mid, Point end, int64_t half_width) {
  const double ax = static_cast<double>(start.x), ay = static_cast<double>(start.y);
  const double bx = static_cast<double>(mid.x), by = static_cast<double>(mid.y);
  const double cx = static_cast<double>(end.x), cy = static_cast<double>(end.y);
  const double d = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
  if (std::fabs(d) < 1e-9) {  // collinear or repeated points: a polyline
    for (Point p : {start, mid, end}) AddGrown(points, p, half_width);
    return;
  }
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ux = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d;
  const double uy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
  const double radius = std::hypot(ax - ux, ay - uy);
  if (!(radius < 1e12)) {  // nearly straight: the polyline covers it within nanometres
    for (Point p : {start, mid, end}) AddGrown(points, p, half_width);
    return;
  }
  const double a0 = std::atan2(ay - uy, ax - ux);
  const double am = std::atan2(by - uy, bx - ux);
  const double a1 = std::atan2(cy - uy, cx - ux);
  const double two_pi = 2.0 * M_PI;
  auto ccw = [&](double from, double to) {
    double delta = std::fmod(to - from, two_pi);
    return delta < 0 ? delta + two_pi : delta;
  };
  // Sweep from start to end through mid, in whichever sense passes mid.
  double sweep = ccw(a0, a1);
  if (ccw(a0, am) > sweep) sweep -= two_pi;
  constexpr int kSteps = 32;
  const double step = sweep / kSteps;
  const double gap = radius * (1.0 - std::cos(step / 2.0));
  const int64_t grow = half_width + static_cast<int64_t>(std::ceil(gap)) + 1;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = a0 + step * i;
    AddGrown(points, Point{std::llround(ux + radius * std::cos(t)), std::llround(uy + radius * std::sin(t))}, grow);
  }
}

// The points whose hull covers every primitive of a custom pad and its
// anchor, each primitive grown by half its stroke width.
std::vector<Point> CustomPadCover(const SExpression& primitives, Point anchor_size) {
  std::vector<Point> points;
  const int64_t ax = HalfUp(anchor_size.x < 0 ? -anchor_size.x : anchor_size.x);
  const int64_t ay = HalfUp(anchor_size.y < 0 ? -anchor_size.y : anchor_size.y);
  points.push_back(Point{-ax, -ay});
  points.push_back(Point{ax, -ay});
  points.push_back(Point{ax, ay});
  points.push_back(Point{-ax, ay});
  for (size_t i = 1; i < primitives.children.size(); ++i) {
    const SExpression& primitive = primitives.children[i];
    if (primitive.atom) continue;
    const std::string_view head = primitive.Head();
    const int64_t half_width = HalfUp(ParseWidth(primitive));
    auto point = [&](std::string_view name) -> std::optional<Point> {
      const SExpression* child = primitive.Find(name);
      if (child == nullptr) return std::nullopt;
      return ParsePoint(*child);
    };
    if (head == "gr_circle") {
      const std::optional<Point> centre = point("center");
      const std::optional<Point> rim = point("end");
      if (!centre) continue;
      int64_t radius = 0;
      if (rim) {
        radius = static_cast<int64_t>(std::ceil(std::hypot(static_cast<double>(rim->x - centre->x),
                                                           static_cast<double>(rim->y - centre->y))));
      }
      AddGrown(points, *centre, radius + half_width);
    } else if (head == "gr_arc") {
      const std::optional<Point> start = point("start");
      const std::optional<Point> mid = point("mid");
      const std::optional<Point> end = point("end");
      if (start && mid && end) {
        AddGrownArc(points, *start, *mid, *end, half_width);
      } else {
        for (const std::optional<Point>& p : {start, mid, end}) {
          if (p) AddGrown(points, *p, half_width);
        }
      }
    } else if (head == "gr_rect") {
      const std::optional<Point> start = point("start");
      const std::optional<Point> end = point("end");
      for (const std::optional<Point>& p : {start, end}) {
        if (p) AddGrown(points, *p, half_width);
      }
      if (start && end) {
        AddGrown(points, Point{start->x, end->y}, half_width);
        AddGrown(points, Point{end->x, start->y}, half_width);
      }
    } else {
      // Lines, polygons, curves (which lie inside the hull of their control
      // points) and anything else that names points.
      for (std::string_view name : {"start", "mid", "end", "center"}) {
        if (std::optional<Point> p = point(name)) AddGrown(points, *p, half_width);
      }
      if (const SExpression* pts = primitive.Find("pts")) {
        for (const SExpression& entry : pts->children) {
          if (entry.atom) continue;
          if (entry.Head() == "xy") {
            AddGrown(points, ParsePoint(entry), half_width);
          } else if (entry.Head() == "arc") {
            const SExpression* start = entry.Find("start");
            const SExpression* mid = entry.Find("mid");
            const SExpression* end = entry.Find("end");
            if (start && mid && end) {
              AddGrownArc(points, ParsePoint(*start), ParsePoint(*mid), ParsePoint(*end), half_width);
            }
          }
        }
      }
    }
  }
  return geometry::ConvexHull(std::move(points));
}

// ---- Pads -------------------------------------------------------------------

// The name of every layer of KiCad 6's fixed stack, whether or not the board
// uses it; a board's own layer user names are not pad layer names.
bool IsKicadLayerName(std::string_view name) {
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> all = {
        "F.Cu",      "B.Cu",      "B.Adhes",   "F.Adhes", "B.Paste", "F.Paste", "B.SilkS", "F.SilkS",
        "B.Mask",    "F.Mask",    "Dwgs.User", "Cmts.User", "Eco1.User", "Eco2.User", "Edge.Cuts", "Margin",
        "B.CrtYd",   "F.CrtYd",   "B.Fab",     "F.Fab",   "Rescue"};
    for (int i = 1; i <= 30; ++i) all.insert(fmt::format("In{}.Cu", i));
    for (int i = 1; i <= 9; ++i) all.insert(fmt::format("User.{}", i));
    return all;
  }();
  return names.count(name) != 0;
}

void AddLayerOnce(std::vector<std::string>& layers, std::string name) {
  if (std::find(layers.begin(), layers.end(), name) == layers.end()) layers.push_back(std::move(name));
}

}  // namespace

bool AddPadLayers(std::vector<std::string>& layers, std::string_view word) {
  // "*.Cu" and "*.Mask" are the board model's own words for every copper
  // layer and both mask sides: every reader of pad layers knows them.
  if (word == "*.Cu" || word == "*.Mask" || IsKicadLayerName(word)) {
    AddLayerOnce(layers, std::string(word));
    return true;
  }
  if (word == "F&B.Cu") {
    AddLayerOnce(layers, "F.Cu");
    AddLayerOnce(layers, "B.Cu");
    return true;
  }
  if (word == "*In.Cu") {
    for (int i = 1; i <= 30; ++i) AddLayerOnce(layers, fmt::format("In{}.Cu", i));
    return true;
  }
  for (std::string_view pair : {"Adhes", "Paste", "SilkS", "Fab", "CrtYd"}) {
    if (word.size() == pair.size() + 2 && word.substr(0, 2) == "*." && word.substr(2) == pair) {
      AddLayerOnce(layers, fmt::format("B.{}", pair));
      AddLayerOnce(layers, fmt::format("F.{}", pair));
      return true;
    }
  }
  // The first board format numbered 14 inner layers the other way round:
  // Inner1.Cu is In14.Cu, Inner14.Cu is In1.Cu.
  for (int i = 1; i <= 14; ++i) {
    if (word == fmt::format("Inner{}.Cu", i)) {
      AddLayerOnce(layers, fmt::format("In{}.Cu", 15 - i));
      return true;
    }
  }
  return false;
}

namespace {

Pad ParsePad(const SExpression& list, int64_t footprint_rotation, std::string_view reference,
             FootprintReadNotes* notes) {
  Pad pad;
  pad.number = std::string(Atom(list, 1));
  pad.type = std::string(Atom(list, 2));
  pad.shape = std::string(Atom(list, 3));
  int64_t angle = 0;
  if (const SExpression* at = list.Find("at")) {
    pad.offset = ParsePoint(*at);
    if (at->At(3) != nullptr) angle = ParseAngle(Atom(*at, 3), at->location);
  }
  if (const SExpression* size = list.Find("size")) pad.size = ParsePoint(*size);
  if (const SExpression* drill = list.Find("drill")) {
    const SExpression* first = drill->At(1);
    if (first != nullptr && first->atom) {
      if (first->text != "oval") {
        pad.drill = ParseLength(first->text, drill->location);
      } else if (drill->At(2) != nullptr && drill->At(2)->atom) {
        pad.drill = ParseLength(drill->At(2)->text, drill->location);
      }
    }
    if (const SExpression* offset = drill->Find("offset");
        offset != nullptr && offset->At(1) != nullptr && offset->At(1)->atom && offset->At(2) != nullptr &&
        offset->At(2)->atom) {
      pad.drill_offset = ParsePoint(*offset);
    }
  }
  if (const SExpression* layers = list.Find("layers")) {
    for (size_t i = 1; i < layers->children.size(); ++i) {
      const std::string_view word = Atom(*layers, i);
      if (!AddPadLayers(pad.layers, word) && notes != nullptr) {
        notes->unknown_pad_layers.push_back(UnknownPadLayer{std::string(reference), pad.number, std::string(word)});
      }
    }
  }
  if (const SExpression* net = list.Find("net")) {
    if (net->At(2) != nullptr) {
      pad.net = ParseInteger32(Atom(*net, 1), net->location);
      pad.net_name = std::string(Atom(*net, 2));
    } else {
      pad.net_name = std::string(Atom(*net, 1));
    }
  }
  if (const SExpression* clearance = list.Find("clearance")) {
    const std::string_view value = Atom(*clearance, 1);
    if (StartsWithDigitOrPoint(value)) pad.clearance = ParseLength(value, clearance->location);
  }
  pad.zone_connect = OptionalInteger32(list, "zone_connect");
  pad.thermal_gap = OptionalLength(list, "thermal_gap");
  pad.thermal_bridge_width = OptionalLength(list, "thermal_bridge_width");
  if (pad.shape == "roundrect") {
    const SExpression* ratio = list.Find("roundrect_rratio");
    if (std::optional<int32_t> ppm = RatioPartsPerMillion(ratio != nullptr ? ratio->At(1) : nullptr)) {
      pad.roundrect_ratio = static_cast<uint32_t>(*ppm);
    }
  }
  if (const SExpression* chamfer = list.Find("chamfer"); chamfer != nullptr && chamfer->children.size() > 1) {
    const SExpression* ratio = list.Find("chamfer_ratio");
    const std::optional<int32_t> ppm = RatioPartsPerMillion(ratio != nullptr ? ratio->At(1) : nullptr);
    pad.chamfer_ratio = static_cast<uint32_t>(ppm.value_or(500000));
  }
  pad.padstack = list.Find("padstack") != nullptr;
  pad.solder_mask_margin = OptionalLength(list, "solder_mask_margin");

  if (pad.shape == "trapezoid") {
    const int64_t sx = pad.size.x;
    const int64_t sy = pad.size.y;
    int64_t dx = 0;
    int64_t dy = 0;
    if (const SExpression* delta = list.Find("rect_delta")) {
      const Point d = ParsePoint(*delta);
      dx = d.x;
      dy = d.y;
    }
    pad.outline = {Point{-sx / 2 - dy / 2, sy / 2 + dx / 2}, Point{sx / 2 + dy / 2, sy / 2 - dx / 2},
                   Point{sx / 2 - dy / 2, -sy / 2 + dx / 2}, Point{-sx / 2 + dy / 2, -sy / 2 - dx / 2}};
    pad.size = Point{std::max<int64_t>(2, sx - (dy < 0 ? -dy : dy)), std::max<int64_t>(2, sy - (dx < 0 ? -dx : dx))};
    pad.shape = "custom";
  } else if (pad.shape == "custom") {
    if (const SExpression* primitives = list.Find("primitives"); primitives != nullptr && primitives->children.size() > 1) {
      const SExpression& only = primitives->children[1];
      const bool single_polygon = primitives->children.size() == 2 && !only.atom && only.Head() == "gr_poly";
      bool filled = false;
      if (single_polygon) {
        if (const SExpression* fill = only.Find("fill"); fill != nullptr && fill->At(1) && fill->At(1)->atom) {
          filled = fill->At(1)->text == "yes" || fill->At(1)->text == "solid";
        }
      }
      if (single_polygon && filled && ParseWidth(only) == 0) {
        if (const SExpression* pts = only.Find("pts")) {
          for (const SExpression* xy : pts->FindAll("xy")) pad.outline.push_back(ParsePoint(*xy));
        }
        if (pad.outline.size() <= 2) pad.outline.clear();
      } else {
        // Several primitives, strokes, circles, lines or open polygons: the
        // anchor alone would let routing cross real copper, so the pad is
        // covered by the hull of everything it draws.
        pad.outline = CustomPadCover(*primitives, pad.size);
        if (notes != nullptr) ++notes->covered_custom_pads;
      }
    }
  }
  pad.rotation = angle - footprint_rotation;
  return pad;
}

// ---- Courtyards -------------------------------------------------------------

struct Segment {
  Point start;
  Point end;
};

bool Near(Point a, Point b) {
  const int64_t dx = a.x - b.x;
  const int64_t dy = a.y - b.y;
  return dx <= kCourtyardJoinTolerance && dx >= -kCourtyardJoinTolerance && dy <= kCourtyardJoinTolerance &&
         dy >= -kCourtyardJoinTolerance;
}

}  // namespace

std::optional<int32_t> RatioPartsPerMillion(const SExpression* atom) {
  if (atom == nullptr || !atom->atom) return std::nullopt;
  const std::string_view text = atom->text;
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  if (whole != "0" && whole != "1") return std::nullopt;
  int64_t value = whole == "1" ? 1000000 : 0;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    int64_t weight = 100000;
    bool excess = false;
    for (size_t i = 0; i < fraction.size(); ++i) {
      const char c = fraction[i];
      if (c < '0' || c > '9') return std::nullopt;
      if (i < 6) {
        value += (c - '0') * weight;
        weight /= 10;
      } else if (c != '0') {
        excess = true;
      }
    }
    if (excess) ++value;
  }
  if (value > 1000000) return std::nullopt;
  return static_cast<int32_t>(value);
}

void AddCircleBounds(std::vector<Point>& points, const SExpression& circle) {
  const SExpression* centre_list = circle.Find("center");
  const SExpression* end_list = circle.Find("end");
  if (centre_list == nullptr || end_list == nullptr) return;
  const Point c = ParsePoint(*centre_list);
  const Point e = ParsePoint(*end_list);
  const auto r = static_cast<int64_t>(
      std::ceil(std::hypot(static_cast<double>(e.x - c.x), static_cast<double>(e.y - c.y))));
  points.push_back(Point{c.x - r, c.y - r});
  points.push_back(Point{c.x + r, c.y - r});
  points.push_back(Point{c.x + r, c.y + r});
  points.push_back(Point{c.x - r, c.y + r});
}

void ParseCourtyard(Footprint& footprint, const SExpression& list) {
  std::map<std::string, std::vector<Segment>> segments;  // ordered by layer name bytes
  for (const SExpression& child : list.children) {
    if (child.atom) continue;
    const std::string layer = ParseLayer(child);
    if (layer != "F.CrtYd" && layer != "B.CrtYd") continue;
    const std::string_view head = child.Head();
    if (head == "fp_line") {
      const SExpression* start = child.Find("start");
      const SExpression* end = child.Find("end");
      std::optional<Point> a, b;
      if (start != nullptr) footprint.courtyard_points.push_back(*(a = ParsePoint(*start)));
      if (end != nullptr) footprint.courtyard_points.push_back(*(b = ParsePoint(*end)));
      if (a && b) segments[layer].push_back(Segment{*a, *b});
      footprint.has_courtyard = true;
    } else if (head == "fp_rect") {
      const SExpression* start = child.Find("start");
      const SExpression* end = child.Find("end");
      if (start != nullptr && end != nullptr) {
        const Point a = ParsePoint(*start);
        const Point b = ParsePoint(*end);
        const std::vector<Point> corners = {a, Point{b.x, a.y}, b, Point{a.x, b.y}};
        footprint.courtyard_points.insert(footprint.courtyard_points.end(), corners.begin(), corners.end());
        footprint.courtyard_polygons.push_back(corners);
        footprint.courtyard_polygon_layers.push_back(layer);
      }
      footprint.has_courtyard = true;
    } else if (head == "fp_poly") {
      std::vector<Point> polygon;
      if (const SExpression* pts = child.Find("pts")) {
        for (const SExpression* xy : pts->FindAll("xy")) polygon.push_back(ParsePoint(*xy));
      }
      footprint.courtyard_points.insert(footprint.courtyard_points.end(), polygon.begin(), polygon.end());
      if (polygon.size() > 2) {
        footprint.courtyard_polygons.push_back(std::move(polygon));
        footprint.courtyard_polygon_layers.push_back(layer);
      }
      footprint.has_courtyard = true;
    } else if (head == "fp_circle") {
      std::vector<Point> square;
      AddCircleBounds(square, child);
      if (!square.empty()) {
        footprint.courtyard_points.insert(footprint.courtyard_points.end(), square.begin(), square.end());
        footprint.courtyard_polygons.push_back(std::move(square));
        footprint.courtyard_polygon_layers.push_back(layer);
        footprint.courtyard_inexact_layers.push_back(layer);
      }
      footprint.has_courtyard = true;
    } else if (head == "fp_text" || head == "fp_text_box") {
      continue;
    } else if (head.substr(0, 3) == "fp_") {
      footprint.has_courtyard = true;
      footprint.courtyard_closed = false;
      footprint.courtyard_inexact_layers.push_back(layer);
    }
  }

  for (auto& [layer, remaining] : segments) {
    if (remaining.size() > kMaxCourtyardLinesJoined) {
      footprint.courtyard_closed = false;
      footprint.courtyard_inexact_layers.push_back(layer);
      continue;
    }
    size_t next = 0;  // segments before `next` are used; the rest keep file order
    std::vector<bool> used(remaining.size(), false);
    auto take_first = [&]() -> std::optional<Segment> {
      while (next < remaining.size() && used[next]) ++next;
      if (next >= remaining.size()) return std::nullopt;
      used[next] = true;
      return remaining[next];
    };
    while (std::optional<Segment> first = take_first()) {
      std::vector<Point> chain = {first->start, first->end};
      while (true) {
        if (chain.size() > 3 && Near(chain.back(), chain.front())) {
          footprint.courtyard_polygons.push_back(std::move(chain));
          footprint.courtyard_polygon_layers.push_back(layer);
          break;
        }
        bool extended = false;
        for (size_t i = next; i < remaining.size(); ++i) {
          if (used[i]) continue;
          if (Near(remaining[i].start, chain.back())) {
            chain.push_back(remaining[i].end);
          } else if (Near(remaining[i].end, chain.back())) {
            chain.push_back(remaining[i].start);
          } else {
            continue;
          }
          used[i] = true;
          extended = true;
          break;
        }
        if (!extended) {
          footprint.courtyard_closed = false;
          footprint.courtyard_inexact_layers.push_back(layer);
          break;
        }
      }
    }
  }

  if (footprint.has_courtyard && footprint.courtyard_points.empty()) footprint.courtyard_closed = false;
}

Footprint ParseFootprint(const SExpression& list, FootprintReadNotes* notes) {
  Footprint footprint;
  footprint.name = std::string(Atom(list, 1));
  footprint.layer = ParseLayer(list);
  if (const SExpression* at = list.Find("at")) {
    footprint.position = ParsePoint(*at);
    if (at->At(3) != nullptr) footprint.rotation = ParseAngle(Atom(*at, 3), at->location);
  }
  if (const SExpression* locked = list.Find("locked")) {
    footprint.locked = locked->children.size() == 1 || Atom(*locked, 1) == "yes";
  }
  // Older files write the lock as a bare word after the name.
  for (size_t i = 2; i < list.children.size() && !footprint.locked; ++i) {
    footprint.locked = list.children[i].atom && list.children[i].text == "locked";
  }
  footprint.solder_mask_margin = OptionalLength(list, "solder_mask_margin");
  if (const SExpression* clearance = list.Find("clearance")) {
    const std::string_view value = Atom(*clearance, 1);
    if (StartsWithDigitOrPoint(value)) footprint.clearance = ParseLength(value, clearance->location);
  }
  footprint.thermal_gap = OptionalLength(list, "thermal_gap");
  footprint.thermal_bridge_width = OptionalLength(list, "thermal_bridge_width");
  footprint.zone_connect = OptionalInteger32(list, "zone_connect");
  if (const SExpression* jumpers = list.Find("duplicate_pad_numbers_are_jumpers")) {
    footprint.duplicate_pad_numbers_are_jumpers = jumpers->At(1) != nullptr && Atom(*jumpers, 1) == "yes";
  }
  if (const SExpression* groups = list.Find("jumper_pad_groups")) {
    for (size_t i = 1; i < groups->children.size(); ++i) {
      const SExpression& group = groups->children[i];
      if (group.atom) continue;
      std::vector<std::string> names;
      for (const SExpression& name : group.children) {
        if (name.atom) names.push_back(name.text);
      }
      if (names.size() >= 2) footprint.jumper_pad_groups.push_back(std::move(names));
    }
  }
  for (const SExpression* property : list.FindAll("property")) {
    if (Atom(*property, 1) == "Reference") {
      footprint.reference = std::string(Atom(*property, 2));
      break;
    }
  }
  if (footprint.reference.empty()) {
    for (const SExpression* text : list.FindAll("fp_text")) {
      if (Atom(*text, 1) == "reference") {
        footprint.reference = std::string(Atom(*text, 2));
        break;
      }
    }
  }
  for (const SExpression* pad : list.FindAll("pad")) {
    footprint.pads.push_back(ParsePad(*pad, footprint.rotation, footprint.reference, notes));
  }
  for (const SExpression& child : list.children) {
    if (child.atom) continue;
    const std::string layer = ParseLayer(child);
    const std::string_view head = child.Head();
    // Drawings on the Margin layer are board edges the routing keeps its edge
    // clearance from; texts and curves there are not.
    if (layer == "Margin") {
      const std::pair<std::string_view, GraphicKind> shapes[] = {{"fp_line", GraphicKind::Line},
                                                                 {"fp_arc", GraphicKind::Arc},
                                                                 {"fp_rect", GraphicKind::Rect},
                                                                 {"fp_poly", GraphicKind::Polygon},
                                                                 {"fp_circle", GraphicKind::Circle}};
      for (const auto& [name, kind] : shapes) {
        if (head == name) footprint.graphics.push_back(ParseGraphic(child, kind));
      }
      continue;
    }
    if (!IsCopperLayer(layer)) continue;
    std::optional<Graphic> graphic;
    if (head == "fp_line") {
      graphic = ParseGraphic(child, GraphicKind::Line);
    } else if (head == "fp_arc") {
      graphic = ParseGraphic(child, GraphicKind::Arc);
    } else if (head == "fp_rect") {
      graphic = ParseGraphic(child, GraphicKind::Rect);
    } else if (head == "fp_poly") {
      graphic = ParseGraphic(child, GraphicKind::Polygon);
    } else if (head == "fp_circle") {
      graphic = ParseGraphic(child, GraphicKind::Circle);
    } else if (head == "fp_text_box") {
      graphic = ParseGraphic(child, child.Find("pts") != nullptr ? GraphicKind::Polygon : GraphicKind::Rect);
      graphic->filled = true;
      graphic->label = "text box";
    } else if (head == "fp_curve") {
      graphic = ParseCopperCurve(child);
    } else if ((head == "fp_text" || head == "property") && child.At(2) != nullptr && child.At(2)->atom) {
      graphic = ParseCopperText(child, child.At(2)->text, footprint.rotation, true);
    }
    if (!graphic) continue;
    SimplifyCopperGraphic(*graphic);
    footprint.graphics.push_back(std::move(*graphic));
  }
  ParseCourtyard(footprint, list);
  return footprint;
}

}  // namespace router::kicad::detail
