// Drawings of a board or footprint become Graphic records. Copper drawings
// that are costly or impossible to represent exactly (polygons of many
// corners, curves) are replaced by a convex cover that surely holds them.

#include <fmt/format.h>

#include <algorithm>

#include "geometry/convex_hull.h"
#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

// Polygons with more corners than this become their convex hull on copper.
constexpr size_t kMaxExactCopperCorners = 16;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void CountCopperGraphic(const Graphic& graphic, uint64_t& graphics, uint64_t& texts, uint64_t& hulls,
                        uint64_t& approximate) {
  if (!IsCopperLayer(graphic.layer)) return;
  const std::string& label = graphic.label;
  if (label.size() >= 4 && label.compare(0, 4, "text") == 0) {
    ++texts;
  } else {
    ++graphics;
  }
  if (label.size() >= 6 && EndsWith(label, "(hull)")) ++hulls;
  if (label.size() >= 13 && EndsWith(label, "(approximate)")) ++approximate;
}

}  // namespace

Graphic ParseGraphic(const SExpression& list, GraphicKind kind) {
  Graphic graphic;
  graphic.kind = kind;
  graphic.width = ParseWidth(list);
  graphic.layer = ParseLayer(list);
  for (std::string_view name : {"center", "start", "mid", "end"}) {
    if (const SExpression* point = list.Find(name)) graphic.points.push_back(ParsePoint(*point));
  }
  if (const SExpression* pts = list.Find("pts")) {
    graphic.points.clear();
    for (const SExpression* xy : pts->FindAll("xy")) graphic.points.push_back(ParsePoint(*xy));
  }
  if (const SExpression* fill = list.Find("fill")) {
    const SExpression* value = fill->At(1);
    if (value != nullptr && !value->atom) value = value->At(1);
    graphic.filled = value != nullptr && value->atom && (value->text == "solid" || value->text == "yes");
  } else {
    graphic.filled = kind == GraphicKind::Polygon;
  }
  if (const SExpression* net = list.Find("net"); net != nullptr && net->At(1) != nullptr && net->At(1)->atom) {
    const std::string& first = net->At(1)->text;
    if (net->At(2) != nullptr && net->At(2)->atom) {
      graphic.net = ParseInteger32(first, net->location);
      graphic.net_name = net->At(2)->text;
    } else if (AllDigits(first)) {
      graphic.net = ParseInteger32(first, net->location);
    } else {
      graphic.net_name = first;
    }
  }
  return graphic;
}

Graphic ParseCopperCurve(const SExpression& list) {
  Graphic graphic = ParseGraphic(list, GraphicKind::Polygon);
  graphic.points = geometry::ConvexHull(std::move(graphic.points));
  graphic.filled = true;
  graphic.label = "copper curve (hull)";
  return graphic;
}

void SimplifyCopperGraphic(Graphic& graphic) {
  if (graphic.kind != GraphicKind::Polygon || graphic.points.size() <= kMaxExactCopperCorners) return;
  graphic.points = geometry::ConvexHull(std::move(graphic.points));
  graphic.filled = true;
  graphic.label = graphic.label.empty() ? "copper polygon (hull)" : graphic.label + " (hull)";
}

void AddCopperGraphicIssues(Board& board) {
  uint64_t graphics = 0;
  uint64_t texts = 0;
  uint64_t hulls = 0;
  uint64_t approximate = 0;
  for (const Graphic& graphic : board.graphics) CountCopperGraphic(graphic, graphics, texts, hulls, approximate);
  for (const Footprint& footprint : board.footprints) {
    for (const Graphic& graphic : footprint.graphics) CountCopperGraphic(graphic, graphics, texts, hulls, approximate);
  }
  if (graphics == 0 && texts == 0) return;
  std::string message = fmt::format(
      "{} graphic(s) and {} text(s) on copper layers are copper that routing keeps clear of: a text as the box of "
      "its strokes",
      graphics, texts);
  if (approximate > 0) {
    message += fmt::format(
        ", {} text(s) with markup, a variable, a slant, a knockout or characters outside ASCII as a larger box",
        approximate);
  }
  if (hulls > 0) message += fmt::format(", {} shape(s) of many corners or curves as their convex hulls", hulls);
  board.issues.push_back(CapabilityIssue{0, "KICAD_COPPER_GRAPHICS_READ", std::move(message)});
}

}  // namespace router::kicad::detail
