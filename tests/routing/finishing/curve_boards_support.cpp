#include "routing/finishing/curve_boards_support.h"

#include "app/product/copper_text.h"
#include "kicad/kicad_reader.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::testing {

const std::vector<std::string>& CurveBoardNames() {
  static const std::vector<std::string> names = {
      "test_pads_inside_pads", "custom_pads_test",    "ecc83-pp",           "complex_hierarchy",
      "pic_programmer",        "StickHub",            "carte_test",         "modern/dac2020_bm02",
      "modern/dac2020_bm04",   "modern/dac2020_bm07", "modern/dac2020_bm08"};
  return names;
}

CurveBoard LoadCurveBoard(const std::string& name) {
  CurveBoard out;
  out.name = name;
  out.kicad6 = name.rfind("modern/", 0) != 0;
  const std::filesystem::path base = ::router::testing::BoardsDir() / name;
  out.unrouted = base.parent_path() / (base.filename().string() + ".kicad_pcb");
  out.board = kicad::KicadReader().Read(out.unrouted);
  const Board routed = kicad::KicadReader().Read(base.parent_path() / (base.filename().string() + ".routed.kicad_pcb"));
  out.config = ::router::testing::ProjectRoutingConfig(out.board, out.unrouted);
  out.config.angle_policy = AnglePolicy::any_angle;
  out.config.poured_nets = PouredNetsFromZones(out.board);
  app::AddedCopperResult added = app::AddedCopper(routed, out.board, out.config.stackup);
  out.copper = std::move(added.copper);
  out.copper_issues = std::move(added.issues);
  std::vector<std::string_view> names;
  for (const Net& net : out.board.nets) {
    if (net.code > 0 && !net.name.empty()) names.push_back(net.name);
  }
  out.scope = ResolveRoutingScope(out.board, names);
  return out;
}

Board BoardWithCopper(const Board& board, const RoutingStackup& stackup, const RoutePreview& copper) {
  Board out = board;
  for (const RouteSegment& s : copper.segments) {
    out.tracks.push_back(Track{s.start, s.end, s.width, std::string(LayerName(stackup, s.layer)), s.net, ""});
  }
  for (const RouteArc& a : copper.arcs) {
    out.arcs.push_back(TrackArc{a.start, a.mid, a.end, a.width, std::string(LayerName(stackup, a.layer)), a.net, ""});
  }
  for (const RouteVia& v : copper.vias) {
    Via via{v.position, v.diameter, v.drill, {}, v.net, ""};
    for (RoutingLayer l = v.top; l <= v.bottom && l < stackup.Count(); ++l) via.layers.emplace_back(LayerName(stackup, l));
    out.vias.push_back(std::move(via));
  }
  out.RebuildDerivedData();
  return out;
}

}  // namespace router::routing::testing
