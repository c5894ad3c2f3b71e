// Copper pours and rule areas. A `zone` with a `keepout` child is a rule
// area whose track and via prohibitions become a Keepout; any other zone is
// a pour, read for its net, outline and fills.

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

int64_t LengthOrZero(const SExpression* list) {
  if (list == nullptr || list->At(1) == nullptr) return 0;
  return ParseLength(Atom(*list, 1), list->location);
}

std::vector<Point> PointsOf(const SExpression& pts) {
  std::vector<Point> points;
  for (const SExpression* xy : pts.FindAll("xy")) points.push_back(ParsePoint(*xy));
  return points;
}

}  // namespace

Zone ParseZone(const SExpression& list) {
  Zone zone;
  if (const SExpression* net = list.Find("net")) {
    if (net->At(2) != nullptr) {
      zone.net = ParseInteger32(Atom(*net, 1), net->location);
      zone.net_name = std::string(Atom(*net, 2));
    } else {
      zone.net_name = std::string(Atom(*net, 1));
    }
  }
  if (const SExpression* net_name = list.Find("net_name")) zone.net_name = std::string(Atom(*net_name, 1));
  if (const SExpression* layer = list.Find("layer")) zone.layers.emplace_back(Atom(*layer, 1));
  if (const SExpression* layers = list.Find("layers")) {
    for (size_t i = 1; i < layers->children.size(); ++i) zone.layers.emplace_back(Atom(*layers, i));
  }
  if (const SExpression* polygon = list.Find("polygon")) {
    if (const SExpression* pts = polygon->Find("pts")) zone.outline = PointsOf(*pts);
  }
  if (const SExpression* connect = list.Find("connect_pads")) {
    zone.clearance = LengthOrZero(connect->Find("clearance"));
    const SExpression* mode = connect->At(1);
    if (mode != nullptr && mode->atom) {
      zone.connect_pads_solid = mode->text == "yes";
      if (mode->text == "yes") {
        zone.pad_connection = 1;
      } else if (mode->text == "no") {
        zone.pad_connection = 2;
      } else if (mode->text == "thru_hole_only") {
        zone.pad_connection = 3;
      }
    }
  }
  zone.min_thickness = LengthOrZero(list.Find("min_thickness"));
  if (const SExpression* fill = list.Find("fill")) {
    zone.thermal_gap = LengthOrZero(fill->Find("thermal_gap"));
    zone.thermal_bridge_width = LengthOrZero(fill->Find("thermal_bridge_width"));
  }
  for (const SExpression* filled : list.FindAll("filled_polygon")) {
    const SExpression* pts = filled->Find("pts");
    if (pts == nullptr) continue;
    std::vector<Point> points = PointsOf(*pts);
    if (points.size() <= 2) continue;
    const SExpression* layer = filled->Find("layer");
    zone.fills.push_back(std::move(points));
    zone.fill_layers.push_back(layer != nullptr ? std::string(Atom(*layer, 1)) : std::string());
  }
  if (const SExpression* name = list.Find("name")) zone.name = std::string(Atom(*name, 1));
  return zone;
}

bool Forbids(const SExpression& keepout, std::string_view name) {
  const SExpression* rule = keepout.Find(name);
  if (rule == nullptr || rule->At(1) == nullptr) return false;
  return Atom(*rule, 1) == "not_allowed";
}

std::optional<RuleArea> ParseRuleArea(const SExpression& list) {
  const SExpression* keepout = list.Find("keepout");
  if (keepout == nullptr) return std::nullopt;
  RuleArea area;
  area.tracks = Forbids(*keepout, "tracks");
  area.vias = Forbids(*keepout, "vias");
  area.pads = Forbids(*keepout, "pads");
  area.copper_pour = Forbids(*keepout, "copperpour");
  area.footprints = Forbids(*keepout, "footprints");
  return area;
}

Keepout MakeKeepout(const Board& board, const Zone& zone, const RuleArea& area, std::vector<Point> polygon,
                    std::string fallback_label) {
  Keepout keepout;
  for (const std::string& name : zone.layers) {
    if (name == "*.Cu" || name == "F&B.Cu" || name == "*.In.Cu") {
      for (const Layer& layer : board.layers) {
        if (!layer.copper) continue;
        const bool outer = layer.name == "F.Cu" || layer.name == "B.Cu";
        if (name == "*.Cu" || (name == "F&B.Cu" && outer) || (name == "*.In.Cu" && !outer)) {
          keepout.layers.push_back(layer.name);
        }
      }
    } else {
      keepout.layers.push_back(name);
    }
  }
  keepout.polygon = std::move(polygon);
  keepout.label = zone.name.empty() ? std::move(fallback_label) : "rule area " + zone.name;
  keepout.name = zone.name;
  keepout.no_tracks = area.tracks;
  keepout.no_vias = area.vias;
  keepout.no_footprints = area.footprints;
  return keepout;
}

}  // namespace router::kicad::detail
