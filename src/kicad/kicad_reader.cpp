#include "kicad/kicad_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "geometry/arc.h"
#include "kicad/kicad_project.h"
#include "kicad/kicad_reader_internal.h"

namespace router::kicad {
namespace {

using namespace detail;

// KiCad 6 development began at this file version; older boards are KiCad 5's.
constexpr int32_t kFirstKicad6Version = 20200000;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The net of a segment, via or track arc: a number and a name, a lone number,
// or a lone name.
void ReadItemNet(const SExpression& item, int32_t& code, std::string& name) {
  const SExpression* net = item.Find("net");
  if (net == nullptr) return;
  if (net->At(2) != nullptr) {
    code = ParseInteger32(Atom(*net, 1), net->location);
    name = std::string(Atom(*net, 2));
    return;
  }
  const std::string_view only = Atom(*net, 1);
  if (AllDigits(only)) {
    code = ParseInteger32(only, net->location);
  } else {
    name = std::string(only);
  }
}

Point PointOrOrigin(const SExpression& item, std::string_view name) {
  const SExpression* list = item.Find(name);
  return list != nullptr ? ParsePoint(*list) : Point{};
}

int64_t LengthAtom(const SExpression& item, std::string_view name) {
  const SExpression* list = item.Find(name);
  return list != nullptr ? ParseLength(Atom(*list, 1), list->location) : 0;
}

// Calls visit(list) for every root list with this head, in file order, then
// releases those lists: the tree shrinks while the board grows, so the two
// are never held whole together.
template <typename Visit>
void ConsumeRoot(SExpression& root, std::string_view head, Visit&& visit) {
  for (SExpression& child : root.children) {
    if (child.atom || child.Head() != head) continue;
    visit(child);
    child = SExpression{};
  }
}

void AddIssue(Board& board, int32_t severity, std::string code, std::string message) {
  board.issues.push_back(CapabilityIssue{severity, std::move(code), std::move(message)});
}

// Reads every item of a parsed board. The tree is released as soon as the
// records are taken from it, before the net numbering and derived data.
Board ConvertBoard(SExpression root) {
  if (root.Head() != "kicad_pcb") throw ParseError(root.location, "root expression is not kicad_pcb");
  Board board;

  // KiCad 5 writes footprints as `module` lists; reading such a board would
  // silently give a board without parts.
  if (const SExpression* module = root.Find("module")) {
    throw ParseError(module->location,
                     "KiCad 5 board: footprints are 'module' lists, which this reader does not read; open and save "
                     "the board in KiCad 6 or later");
  }
  if (const SExpression* version = root.Find("version")) {
    board.version = ParseInteger32(Atom(*version, 1), version->location);
  }
  if (board.version > 0 && board.version < kFirstKicad6Version) {
    AddIssue(board, 2, "KICAD_VERSION_UNSUPPORTED",
             fmt::format("file version {} predates KiCad 6; items written in older syntax may be missing",
                         board.version));
  }
  if (const SExpression* generator = root.Find("generator")) board.generator = std::string(Atom(*generator, 1));

  if (const SExpression* setup = root.Find("setup")) {
    if (const SExpression* clearance = setup->Find("pad_to_mask_clearance")) {
      board.pad_to_mask_clearance = ParseLength(Atom(*clearance, 1), clearance->location);
    }
    if (const SExpression* web = setup->Find("solder_mask_min_width")) {
      const std::string_view written = Atom(*web, 1);
      const int64_t value = ParseLength(written, web->location);
      if (value > 0) {
        board.solder_mask_min_width = value;
        AddIssue(board, 1, "KICAD_SOLDER_MASK_MIN_WIDTH_NOT_APPLIED",
                 fmt::format("the board states a minimum solder mask web of {} mm; copper is kept out of each pad's "
                             "mask opening, but openings nearer than that are not joined, so KiCad's "
                             "solder_mask_bridge check can still find copper between two close pads",
                             written));
      }
    }
  }

  if (const SExpression* layers = root.Find("layers")) {
    for (size_t i = 1; i < layers->children.size(); ++i) {
      const SExpression& entry = layers->children[i];
      if (entry.atom || entry.children.size() < 3) continue;
      Layer layer;
      layer.name = std::string(Atom(entry, 1));
      layer.number = ParseInteger32(Atom(entry, 0), entry.location);
      layer.copper = IsCopperLayer(layer.name);
      board.layers.push_back(std::move(layer));
    }
  }

  ConsumeRoot(root, "net", [&](const SExpression& net) {
    if (net.At(2) != nullptr && net.At(2)->atom) {
      board.nets.push_back(Net{ParseInteger32(Atom(net, 1), net.location), net.At(2)->text});
    } else if (net.children.size() == 2) {
      board.nets.push_back(Net{0, std::string(Atom(net, 1))});
    }
  });

  const std::pair<std::string_view, GraphicKind> drawings[] = {{"gr_line", GraphicKind::Line},
                                                               {"gr_arc", GraphicKind::Arc},
                                                               {"gr_rect", GraphicKind::Rect},
                                                               {"gr_poly", GraphicKind::Polygon},
                                                               {"gr_circle", GraphicKind::Circle}};
  for (const auto& [head, kind] : drawings) {
    ConsumeRoot(root, head, [&, kind = kind](const SExpression& list) {
      board.graphics.push_back(ParseGraphic(list, kind));
    });
  }
  ConsumeRoot(root, "gr_text", [&](const SExpression& text) {
    if (!IsCopperLayer(ParseLayer(text))) return;
    const SExpression* words = text.At(1);
    if (words == nullptr || !words->atom) return;
    if (std::optional<Graphic> graphic = ParseCopperText(text, words->text, 0, false)) {
      board.graphics.push_back(std::move(*graphic));
    }
  });
  ConsumeRoot(root, "gr_text_box", [&](const SExpression& box) {
    if (!IsCopperLayer(ParseLayer(box))) return;
    Graphic graphic = ParseGraphic(box, box.Find("pts") != nullptr ? GraphicKind::Polygon : GraphicKind::Rect);
    graphic.filled = true;
    graphic.label = "text box";
    board.graphics.push_back(std::move(graphic));
  });
  ConsumeRoot(root, "gr_curve", [&](const SExpression& curve) {
    if (IsCopperLayer(ParseLayer(curve))) board.graphics.push_back(ParseCopperCurve(curve));
  });
  for (Graphic& graphic : board.graphics) {
    if (IsCopperLayer(graphic.layer)) SimplifyCopperGraphic(graphic);
  }

  // The zones inside each footprint are kept for the rule areas, read after
  // the board's own zones.
  FootprintReadNotes notes;
  std::vector<std::vector<SExpression>> footprint_zones;
  ConsumeRoot(root, "footprint", [&](SExpression& list) {
    board.footprints.push_back(ParseFootprint(list, &notes));
    std::vector<SExpression>& zones = footprint_zones.emplace_back();
    for (SExpression& child : list.children) {
      if (!child.atom && child.Head() == "zone") zones.push_back(std::move(child));
    }
  });
  for (const UnknownPadLayer& unknown : notes.unknown_pad_layers) {
    AddIssue(board, 1, "KICAD_PAD_LAYER_UNKNOWN",
             fmt::format("pad {} of {} lists layer \"{}\", which is no KiCad layer; the pad is read without it, "
                         "so it has no copper there",
                         unknown.pad, unknown.reference.empty() ? "an unnamed footprint" : unknown.reference,
                         unknown.layer));
  }
  if (notes.covered_custom_pads > 0) {
    AddIssue(board, 0, "KICAD_CUSTOM_PAD_COVERED",
             fmt::format("{} custom pad(s) drawn with several primitives, strokes or shapes other than one filled "
                         "polygon are read as the convex hull of their primitives grown by their widths; routing "
                         "keeps clear of that hull",
                         notes.covered_custom_pads));
  }

  ConsumeRoot(root, "segment", [&](const SExpression& list) {
    Track track;
    track.start = PointOrOrigin(list, "start");
    track.end = PointOrOrigin(list, "end");
    track.width = ParseWidth(list);
    track.layer = ParseLayer(list);
    ReadItemNet(list, track.net, track.net_name);
    board.tracks.push_back(std::move(track));
  });
  ConsumeRoot(root, "via", [&](const SExpression& list) {
    Via via;
    via.at = PointOrOrigin(list, "at");
    via.diameter = LengthAtom(list, "size");
    via.drill = LengthAtom(list, "drill");
    if (const SExpression* layers = list.Find("layers")) {
      for (size_t i = 1; i < layers->children.size(); ++i) via.layers.emplace_back(Atom(*layers, i));
    }
    ReadItemNet(list, via.net, via.net_name);
    board.vias.push_back(std::move(via));
  });

  if (board.CopperLayerCount() == 0) {
    AddIssue(board, 1, "ROUTING_LAYER_COUNT_UNSUPPORTED", "routing needs at least one copper layer");
  }

  uint64_t rule_areas = 0;
  uint64_t unplaced = 0;
  auto count_rule_area = [&](const RuleArea& area) {
    ++rule_areas;
    if (area.pads || area.copper_pour || area.footprints) ++unplaced;
  };
  ConsumeRoot(root, "zone", [&](const SExpression& list) {
    Zone zone = ParseZone(list);
    if (std::optional<RuleArea> area = ParseRuleArea(list)) {
      count_rule_area(*area);
      std::string fallback = fmt::format("rule area {}", board.keepouts.size() + 1);
      board.keepouts.push_back(MakeKeepout(board, zone, *area, zone.outline, std::move(fallback)));
      return;
    }
    zone.label = zone.net_name.empty() ? "unnamed zone" : zone.net_name;
    board.zones.push_back(std::move(zone));
  });
  for (size_t n = 0; n < footprint_zones.size(); ++n) {
    const std::string reference = board.footprints[n].reference;
    for (const SExpression& list : footprint_zones[n]) {
      std::optional<RuleArea> area = ParseRuleArea(list);
      if (!area) continue;
      const Zone zone = ParseZone(list);
      count_rule_area(*area);
      board.keepouts.push_back(MakeKeepout(board, zone, *area, zone.outline, "rule area in " + reference));
      board.keepouts.back().exempt_reference = reference;
    }
  }
  if (!board.zones.empty()) {
    AddIssue(board, 0, "KICAD_ZONE_READ",
             fmt::format("{} root-level zone(s) read; a zone does not block routing, and a net a pour carries is only "
                         "left unrouted when a poured-net rule says so",
                         board.zones.size()));
  }
  if (rule_areas > 0) {
    AddIssue(board, 0, "KICAD_RULE_AREA_READ",
             fmt::format("{} rule area(s) read as keepouts, honouring their track and via prohibitions; {} also "
                         "forbid pads, pours or footprints, which this router does not place",
                         rule_areas, unplaced));
  }

  // Every coordinate is already within KiCad's range, so an arc is dropped
  // only for collinear or repeated points.
  uint64_t degenerate = 0;
  ConsumeRoot(root, "arc", [&](const SExpression& list) {
    TrackArc arc;
    arc.start = PointOrOrigin(list, "start");
    arc.mid = PointOrOrigin(list, "mid");
    arc.end = PointOrOrigin(list, "end");
    arc.width = ParseWidth(list);
    arc.layer = ParseLayer(list);
    ReadItemNet(list, arc.net, arc.net_name);
    if (!geometry::CircleThrough(arc.start, arc.mid, arc.end)) {
      ++degenerate;
      return;
    }
    board.arcs.push_back(std::move(arc));
  });
  if (!board.arcs.empty()) {
    AddIssue(board, 0, "KICAD_TRACK_ARC_READ",
             fmt::format("{} routed track arc(s) read as curved copper: they obstruct routing, join their nets, and "
                         "are drawn",
                         board.arcs.size()));
  }
  if (degenerate > 0) {
    AddIssue(board, 1, "KICAD_TRACK_ARC_DEGENERATE",
             fmt::format("{} routed track arc(s) have collinear or repeated points and were not admitted", degenerate));
  }

  for (const SExpression* dimension : root.FindAll("dimension")) {
    if (ParseLayer(*dimension) == "UNDEFINED") {
      AddIssue(board, 2, "KICAD_UNSUPPORTED_LAYER",
               "dimension uses literal layer UNDEFINED; source is preserved and not repaired");
    }
  }

  { const SExpression released = std::move(root); }
  { const std::vector<std::vector<SExpression>> released = std::move(footprint_zones); }

  AddCopperGraphicIssues(board);
  const bool has_outline = std::any_of(board.graphics.begin(), board.graphics.end(),
                                       [](const Graphic& graphic) { return graphic.layer == "Edge.Cuts"; });
  if (!has_outline) AddIssue(board, 2, "KICAD_BOARD_OUTLINE_MISSING", "no supported Edge.Cuts graphic found");

  AssignNetIds(board);
  board.RebuildDerivedData();
  return board;
}

}  // namespace

Board KicadReader::Parse(std::string_view text) const { return ConvertBoard(ParseSExpression(text)); }

Board KicadReader::Read(const std::filesystem::path& path) const {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open KiCad board read-only: " + path.string());
  std::string text;
  // Reserved exactly, so the text takes no growth slack while the tree is built.
  std::error_code size_error;
  const uintmax_t size = std::filesystem::file_size(path, size_error);
  if (!size_error && size < text.max_size()) text.reserve(static_cast<size_t>(size));
  char buffer[1 << 16];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (file.eof()) break;
  }
  if (file.bad() || (file.fail() && !file.eof())) {
    throw std::runtime_error("failed while reading KiCad board: " + path.string());
  }
  // The text is released once parsed, so the file and the finished board are
  // never held together with the tree.
  SExpression tree = ParseSExpression(text);
  std::string().swap(text);
  Board board = ConvertBoard(std::move(tree));

  const ProjectReadResult project = ReadProjectRules(path);
  if (project.Found()) {
    board.solder_mask_to_copper_clearance = project.rules->solder_mask_to_copper_clearance.value_or(0);
    board.solder_mask_bridge_ignored = project.rules->solder_mask_bridge_ignored;
  }
  return board;
}

}  // namespace router::kicad
