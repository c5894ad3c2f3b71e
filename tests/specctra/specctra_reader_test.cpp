// The design reader on small fixtures: the header, each section's records
// and values, and every refusal with its construct, code and message.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "specctra/specctra_reader.h"
#include "specctra_reader_fixture.h"
#include "specctra_support.h"

namespace router::specctra {
namespace {

using testing::Edited;
using testing::kFixtureDesign;
using Edits = std::vector<std::pair<std::string, std::string>>;

ReadResult Read(const Edits& edits = {}) { return testing::ParseDesign(Edited(kFixtureDesign, edits)); }

const CapabilityRecord* FindRecord(const ImportReport& report, std::string_view construct, std::string_view code) {
  for (const CapabilityRecord& record : report.capabilities.Records()) {
    if (record.construct == construct && record.code == code) return &record;
  }
  return nullptr;
}

const Footprint& FootprintOf(const Board& board, std::string_view reference) {
  for (const Footprint& footprint : board.footprints) {
    if (footprint.reference == reference) return footprint;
  }
  ADD_FAILURE() << "no footprint " << reference;
  static const Footprint none;
  return none;
}

TEST(DsnReaderTest, FixtureReadsWholeWithItsContext) {
  const ReadResult result = Read();
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  ASSERT_TRUE(result.context.has_value());
  const ImportContext& context = *result.context;
  EXPECT_EQ(context.source_name, "test.dsn");
  EXPECT_EQ(context.host_cad, "Host CAD");
  EXPECT_EQ(context.host_version, "1.0");
  EXPECT_TRUE(context.lexical_policy.space_in_quoted_tokens);
  EXPECT_EQ(context.unit, EngineeringUnit::Micrometre);
  EXPECT_EQ(context.resolution, 10);
  EXPECT_EQ(context.nanometres_per_unit, 1000);
  EXPECT_EQ(context.track_width, 250000);
  EXPECT_EQ(context.clearance, 200000);
  EXPECT_EQ(context.via, (ViaTemplate{"Via600", 600000, {"F.Cu", "B.Cu"}}));
  ASSERT_EQ(context.classes.size(), 1u);
  EXPECT_EQ(context.classes[0], (ClassRule{"default", {"VCC", "GND"}, 250000, 200000, "Via600"}));
  EXPECT_EQ(context.net_names, (std::vector<std::string>{"VCC", "GND"}));

  const Board& board = *result.board;
  EXPECT_EQ(board.generator, "Host CAD");
  ASSERT_EQ(board.layers.size(), 2u);
  EXPECT_TRUE(board.layers[1].copper);
  ASSERT_EQ(board.graphics.size(), 1u);
  EXPECT_EQ(board.graphics[0].layer, "Edge.Cuts");
  EXPECT_EQ(board.graphics[0].points.size(), 4u);
  EXPECT_EQ(board.graphics[0].points[2], (Point{10000000, 8000000}));
  EXPECT_EQ(board.airwires.size(), 2u);

  const ImportReport& report = result.report;
  EXPECT_EQ(report.source_bytes, std::string(kFixtureDesign).size());
  EXPECT_EQ(report.parse_statistics.deepest_nesting, 5u);
  const CapabilityRecord* layer = FindRecord(report, "pcb.structure.layer", "");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->count, 2u);
  EXPECT_EQ(layer->detail, "mapped signal layer, ordered by its (property (index 0))");
  EXPECT_NE(FindRecord(report, "pcb.structure.rule.clearance.type", ""), nullptr);
  EXPECT_NE(FindRecord(report, "pcb.library.image.outline", ""), nullptr);
  EXPECT_NE(FindRecord(report, "pcb.structure.plane", "DSN_CAP_NO_POUR_INFORMATION"), nullptr);
  EXPECT_EQ(FindRecord(report, "pcb.network.class.rule", "")->detail, "class default states the structure's rule");
  EXPECT_EQ(FindRecord(report, "pcb.resolution", "")->detail, "coordinates are expressed directly in the declared unit");
}

TEST(DsnReaderTest, FootprintsAndPadsOnBothSides) {
  const ReadResult result = Read({{"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (pin Rect 5@2 0 100)"},
                                  {"(pins R1-2 R2-2)", "(pins R1-2 R2-2 R1-5@2)"},
                                  {"(place R2 5000 -2000 back 90)", "(place R2 1000 2000 back 90)"},
                                  {"front 0 (PN", "front 12.3456 (PN"}});
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const Board& board = *result.board;
  const Footprint& r1 = FootprintOf(board, "R1");
  EXPECT_EQ(r1.layer, "F.Cu");
  EXPECT_EQ(r1.rotation, 12345);
  ASSERT_EQ(r1.pads.size(), 3u);
  EXPECT_EQ(r1.pads[2].number, "5");
  EXPECT_EQ(r1.pads[2].net_name, "GND");
  EXPECT_EQ(r1.pads[0].type, "smd");
  EXPECT_EQ(r1.pads[0].shape, "rect");
  EXPECT_EQ(r1.pads[0].size, (Point{600000, 400000}));
  EXPECT_EQ(r1.pads[0].layers, (std::vector<std::string>{"F.Cu"}));
  EXPECT_FALSE(r1.pads[0].padstack);

  const Footprint& r2 = FootprintOf(board, "R2");
  EXPECT_EQ(r2.layer, "B.Cu");
  EXPECT_EQ(r2.position, (Point{1000000, -2000000}));
  EXPECT_EQ(r2.rotation, 90000);
  EXPECT_EQ(r2.pads[0].offset, (Point{500000, 0}));
  EXPECT_EQ(r2.pads[0].layers, (std::vector<std::string>{"B.Cu"}));
  EXPECT_EQ(r2.pads[0].net_name, "VCC");
  EXPECT_EQ(r2.pads[2].net, 0) << "R2-5@2 is claimed by no net";
}

TEST(DsnReaderTest, BackSideMirrorsPadLayersAndImageKeepouts) {
  const ReadResult result = Read({
      {"(padstack Via600", "(padstack TH (shape (circle F.Cu 800)) (shape (circle B.Cu 800))) (padstack Via600"},
      {"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (pin TH 3 0 0)"
                             "(keepout \"\" (polygon F.Cu 0  100 0  300 0  300 -200))"},
      {"(place R2 5000 -2000 back 90)", "(place R2 5000 -2000 back 0)"},
  });
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const Footprint& r2 = FootprintOf(*result.board, "R2");
  EXPECT_EQ(r2.pads[2].type, "thru_hole");
  EXPECT_EQ(r2.pads[2].layers, (std::vector<std::string>{"B.Cu", "F.Cu"}));
  EXPECT_EQ(FootprintOf(*result.board, "R1").pads[2].layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  ASSERT_EQ(result.board->keepouts.size(), 2u);
  const Keepout& back = result.board->keepouts[1];
  EXPECT_EQ(back.name, "R2 R");
  EXPECT_EQ(back.layers, (std::vector<std::string>{"B.Cu"}));
  // Mirrored in x about the footprint, then moved to (5000, 2000) um on the board.
  EXPECT_EQ(back.polygon, (std::vector<Point>{{4900000, 2000000}, {4700000, 2000000}, {4700000, 2200000}}));
}

TEST(DsnReaderTest, PowerLayersAreRoutingLayers) {
  const ReadResult result = Read({{"(layer B.Cu (type signal) (property (index 1)))",
                                   "(layer In1.Cu (type power) (property (index 1))) "
                                   "(layer B.Cu (type signal) (property (index 2)))"},
                                  {"(shape (circle B.Cu 600))", "(shape (circle B.Cu 600)) (shape (circle In1.Cu 600))"}});
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  ASSERT_EQ(result.board->layers.size(), 3u);
  EXPECT_EQ(result.board->layers[1].name, "In1.Cu");
  EXPECT_TRUE(result.board->layers[1].copper);
  const CapabilityRecord* power = FindRecord(result.report, "pcb.structure.layer.type", "");
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->disposition, Disposition::Supported);
}

TEST(DsnReaderTest, NetCodesFollowTheByteOrderOfTheirNames) {
  const ReadResult result =
      Read({{"(net GND (pins R1-2 R2-2))", "(net GND (pins R1-2 R2-2)) (net +3V3 (pins))"}});
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const std::vector<Net>& nets = result.board->nets;
  ASSERT_EQ(nets.size(), 4u);
  EXPECT_EQ(nets[0].name, "");
  EXPECT_EQ(nets[1].name, "+3V3");
  EXPECT_EQ(nets[2].name, "GND");
  EXPECT_EQ(nets[3].name, "VCC");
  EXPECT_EQ(FootprintOf(*result.board, "R1").pads[0].net, 3);
  EXPECT_EQ(result.context->net_names, (std::vector<std::string>{"VCC", "GND", "+3V3"}));
}

TEST(DsnReaderTest, LayersFollowTheirIndexes) {
  const ReadResult result = Read({{"(layer B.Cu (type signal) (property (index 1)))",
                                   "(layer In1.Cu (type signal) (property (index 2))) "
                                   "(layer B.Cu (type signal) (property (index 1)))"},
                                  {"(shape (circle B.Cu 600))", "(shape (circle B.Cu 600)) (shape (circle In1.Cu 600))"}});
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const std::vector<LayerMapEntry>& layers = result.context->layers;
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0], (LayerMapEntry{"F.Cu", 0, 0, "F.Cu", true}));
  EXPECT_EQ(layers[1], (LayerMapEntry{"B.Cu", 2, 1, "B.Cu", true}));
  EXPECT_EQ(layers[2], (LayerMapEntry{"In1.Cu", 1, 2, "In1.Cu", true}));
  EXPECT_EQ(result.board->layers[2].name, "In1.Cu");
  EXPECT_EQ(result.board->layers[2].number, 2);
}

TEST(DsnReaderTest, PadstackShapesAndKeepouts) {
  const ReadResult result = Read({
      {"(padstack Rect (shape (rect F.Cu -300 -200 300 200)) (attach off))",
       "(padstack Rect (shape (rect F.Cu -500 -300 500 300)) (shape (circle B.Cu 500)))"
       "(padstack Oval (shape (path F.Cu 400 -100 0 100 0)))"
       "(padstack Poly (shape (polygon F.Cu 0 -100 -50 100 -50 100 50 -100 50)))"},
      {"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (pin Oval 3 0 1000) (pin Poly (rotate 45.5) 4 0 -1000)"
                             "(keepout \"\" (circle F.Cu 1001))"},
      {"(via \"Via600\")",
       "(via \"Via600\") (keepout \"\" (polygon signal 0  0 0  100 0  100 -100  0 0))"
       "(keepout \"\" (circle B.Cu 1 5 5))"},
  });
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const Footprint& r1 = FootprintOf(*result.board, "R1");
  ASSERT_EQ(r1.pads.size(), 4u);
  EXPECT_EQ(r1.pads[0].size, (Point{1000000, 600000}));
  EXPECT_EQ(r1.pads[0].type, "thru_hole");
  EXPECT_EQ(r1.pads[0].layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_TRUE(r1.pads[0].padstack) << "a rect and a circle differ";
  EXPECT_EQ(r1.pads[2].shape, "oval");
  EXPECT_EQ(r1.pads[2].size, (Point{600000, 400000}));
  EXPECT_EQ(r1.pads[3].shape, "roundrect");
  EXPECT_EQ(r1.pads[3].rotation, 45500);
  EXPECT_EQ(r1.pads[3].outline.size(), 4u);
  EXPECT_EQ(r1.pads[3].size, (Point{200000, 100000}));
  const CapabilityRecord* rotate = FindRecord(result.report, "pcb.library.image.pin.rotate", "");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->detail, "1 pin(s) carry a rotation, applied exactly to the pad geometry");
  EXPECT_NE(FindRecord(result.report, "pcb.library.padstack.shape.polygon", "DSN_CAP_PAD_BOUNDING_BOX"), nullptr);

  const std::vector<Keepout>& keepouts = result.board->keepouts;
  ASSERT_EQ(keepouts.size(), 4u);
  EXPECT_EQ(keepouts[0].name, "structure signal");
  EXPECT_EQ(keepouts[0].layers, (std::vector<std::string>{"F.Cu", "B.Cu"})) << "signal covers every layer";
  EXPECT_EQ(keepouts[0].polygon.size(), 3u) << "the closing vertex is dropped";
  EXPECT_EQ(keepouts[1].name, "structure B.Cu");
  EXPECT_EQ(keepouts[1].polygon,
            (std::vector<Point>{{4500, -5500}, {5500, -5500}, {5500, -4500}, {4500, -4500}}));
  // R1 at (1000, -2000) um on the front: a 1001 um circle is a square of half side 500500 nm.
  EXPECT_EQ(keepouts[2].name, "R1 R");
  EXPECT_EQ(keepouts[2].layers, (std::vector<std::string>{"F.Cu"}));
  EXPECT_EQ(keepouts[2].polygon[0], (Point{499500, 1499500}));
  EXPECT_EQ(keepouts[2].polygon[2], (Point{1500500, 2500500}));
  EXPECT_EQ(keepouts[3].name, "R2 R");
  EXPECT_EQ(keepouts[3].layers, (std::vector<std::string>{"B.Cu"})) << "the back side trades the outer layers";
}

TEST(DsnReaderTest, ParseFailureKeepsTheParserDiagnosticsOnly) {
  const ReadResult result = testing::ParseDesign("(pcb (structure)", "broken.dsn");
  EXPECT_FALSE(result.board.has_value());
  EXPECT_FALSE(result.context.has_value());
  ASSERT_EQ(result.report.diagnostics.size(), 1u);
  EXPECT_EQ(result.report.diagnostics[0].code, "DSN_SYN_UNTERMINATED_LIST");
  EXPECT_EQ(result.report.diagnostics[0].location, (SourceLocation{1, 1, 0}));
  EXPECT_EQ(result.report.source_name, "broken.dsn");
  EXPECT_EQ(result.report.source_bytes, 16u);
  EXPECT_TRUE(result.report.capabilities.Records().empty());
  EXPECT_TRUE(result.report.Blocked());
  EXPECT_TRUE(result.report.HasDiagnostic("DSN_SYN_UNTERMINATED_LIST"));
  EXPECT_FALSE(result.report.HasDiagnostic("DSN_SYN_UNTERMINATED"));
  EXPECT_FALSE(result.report.HasDiagnostic("dsn_syn_unterminated_list"));
}

TEST(DsnReaderTest, HeaderRefusals) {
  const ReadResult root = testing::ParseDesign("(PCB (unit um))");
  EXPECT_TRUE(root.report.HasDiagnostic("DSN_SYN_UNEXPECTED_ROOT"));
  EXPECT_EQ(root.report.diagnostics[0].message, "the root list is not a pcb list");
  EXPECT_TRUE(root.report.capabilities.Records().empty());

  const ReadResult no_parser = testing::ParseDesign("(pcb (unit um))");
  EXPECT_TRUE(no_parser.report.diagnostics.empty());
  EXPECT_EQ(no_parser.report.capabilities.Records().size(), 1u);
  EXPECT_EQ(no_parser.report.capabilities.Records()[0].code, "DSN_NUM_MISSING_UNIT_TRANSFORM");
  EXPECT_EQ(no_parser.report.capabilities.Records()[0].location, (SourceLocation{1, 1, 0}));

  const ReadResult mode = Read({{"(space_in_quoted_tokens on)", "(space_in_quoted_tokens yes)"}});
  ASSERT_EQ(mode.report.diagnostics.size(), 1u);
  EXPECT_EQ(mode.report.diagnostics[0].code, "DSN_SYN_UNSUPPORTED_PARSER_MODE");
}

// One construct refused: its record, and no board.
struct RefusalCase {
  const char* name;
  Edits edits;
  const char* construct;
  const char* code;
  const char* detail;
};

TEST(DsnReaderTest, RefusalTable) {
  const std::vector<RefusalCase> cases = {
      {"unit against resolution", {{"(unit um)", "(unit mm)"}, {"(resolution um 10)", "(resolution mil 10)"}},
       "pcb.unit", "DSN_NUM_CONFLICTING_UNIT",
       "unit and resolution name different engineering units"},
      {"unknown unit", {{"(resolution um 10)", "(resolution nm 10)"}}, "pcb.resolution", "DSN_NUM_UNKNOWN_UNIT",
       "resolution names an unadmitted engineering unit"},
      {"fractional resolution", {{"(resolution um 10)", "(resolution um 10.5)"}}, "pcb.resolution",
       "DSN_NUM_BAD_RESOLUTION", "resolution is not a whole number"},
      {"zero resolution", {{"(resolution um 10)", "(resolution um 0)"}}, "pcb.resolution",
       "DSN_NUM_NONPOSITIVE_RESOLUTION", "resolution must be a positive integer"},
      {"no structure", {{"(structure", "(structurx"}}, "pcb.structure", "DSN_CAP_NO_STRUCTURE",
       "the structure section is missing"},
      {"no library", {{"(library", "(librarx"}}, "pcb.library", "DSN_CAP_NO_LIBRARY", "the library section is missing"},
      {"no placement", {{"(placement", "(placemenx"}}, "pcb.placement", "DSN_CAP_NO_PLACEMENT",
       "the placement section is missing"},
      {"no network", {{"(network", "(networx"}}, "pcb.network", "DSN_CAP_NO_NETWORK", "the network section is missing"},
      {"no wiring", {{"(wiring", "(wirinx"}}, "pcb.wiring", "DSN_CAP_NO_WIRING_SECTION", "the wiring section is missing"},
      {"existing wiring", {{"(wiring\n", "(wiring (wire (path F.Cu 100 0 0 10 10))"}}, "pcb.wiring",
       "DSN_CAP_EXISTING_WIRING", "pre-existing wiring is present; KiCad import may replace it"},
      {"plane", {{"(via \"Via600\")", "(via \"Via600\") (plane GND (polygon F.Cu 0 0 0 1 0 1 1))"}},
       "pcb.structure.plane", "DSN_CAP_PLANE_UNSUPPORTED",
       "a copper plane is declared and this project does not model one"},
      {"layer type", {{"(layer B.Cu (type signal)", "(layer B.Cu (type jumper)"}}, "pcb.structure.layer",
       "DSN_CAP_LAYER_TYPE_UNSUPPORTED", "layer B.Cu is not a signal layer"},
      {"same index", {{"(index 1)", "(index 0)"}}, "pcb.structure.layer.property.index",
       "DSN_CAP_LAYER_ORDER_AMBIGUOUS", "layers F.Cu and B.Cu state the same index 0"},
      {"fractional index", {{"(index 1)", "(index 1.0)"}}, "pcb.structure.layer.property.index",
       "DSN_CAP_LAYER_ORDER_AMBIGUOUS", "layer B.Cu states an index that is not a whole number"},
      {"some indexes", {{"(property (index 1))", ""}}, "pcb.structure.layer.property.index",
       "DSN_CAP_LAYER_ORDER_AMBIGUOUS",
       "some signal layers state (property (index N)) and others do not, so the file states no stackup order"},
      {"no boundary", {{"(boundary", "(boundarx"}}, "pcb.structure.boundary", "DSN_CAP_NO_BOUNDARY",
       "the board boundary is missing"},
      {"rect boundary", {{"(path pcb 0  0 0  10000 0  10000 -8000  0 -8000  0 0)", "(rect pcb 0 0 10 10)"}},
       "pcb.structure.boundary", "DSN_CAP_BOUNDARY_UNSUPPORTED", "exactly one simple closed boundary path is admitted"},
      {"short boundary", {{"10000 -8000  0 -8000  0 0)", "0 0)"}}, "pcb.structure.boundary.path",
       "DSN_CAP_BOUNDARY_UNSUPPORTED", "the boundary path has fewer than three points"},
      {"inexact boundary", {{"10000 -8000  0 -8000", "10000 -8000.0001  0 -8000"}}, "pcb.structure.boundary.path",
       "DSN_NUM_INEXACT", "a boundary coordinate does not convert exactly"},
      {"no rule", {{"(rule (width 250) (clearance 200) (clearance 50 (type smd_smd)))", ""}}, "pcb.structure.rule",
       "DSN_CAP_NO_RULE", "no explicit width and clearance rule is present"},
      {"inexact width", {{"(rule (width 250)", "(rule (width 250.0001)"}}, "pcb.structure.rule.width",
       "DSN_NUM_INEXACT", "track width does not convert exactly"},
      {"inexact clearance", {{"(clearance 200) (clearance 50", "(clearance 1e3) (clearance 50"}},
       "pcb.structure.rule.clearance", "DSN_NUM_INEXACT", "clearance does not convert exactly"},
      {"two via padstacks", {{"(via \"Via600\")", "(via \"Via600\" Rect)"}}, "pcb.structure.via",
       "DSN_CAP_VIA_UNSUPPORTED", "more than one via padstack is referenced"},
      {"two via lists", {{"(via \"Via600\")", "(via \"Via600\") (via Rect)"}}, "pcb.structure.via",
       "DSN_CAP_VIA_UNSUPPORTED", "exactly one through-via padstack is admitted"},
      {"undefined via", {{"(via \"Via600\")", "(via Via700)"}}, "pcb.structure.via", "DSN_ID_PADSTACK_UNRESOLVED",
       "via padstack Via700 is not defined in the library"},
      {"square via", {{"(via \"Via600\")", "(via Rect)"}}, "pcb.structure.via", "DSN_CAP_VIA_UNSUPPORTED",
       "the via padstack is not circular on any layer"},
      {"uneven via", {{"(circle B.Cu 600)", "(circle B.Cu 500)"}}, "pcb.structure.via", "DSN_CAP_VIA_UNSUPPORTED",
       "the via padstack is not the same circle on every layer"},
      {"via span 2 of 4",
       {{"(layer B.Cu (type signal) (property (index 1)))",
         "(layer In1.Cu (type signal) (property (index 1))) (layer In2.Cu (type signal) (property (index 2)))"
         " (layer B.Cu (type signal) (property (index 3)))"}},
       "pcb.structure.via", "DSN_CAP_VIA_SPAN_PARTIAL",
       "only a through via spanning every signal layer is admitted; this padstack covers 2 of 4"},
      {"via misses a layer", {{"(circle B.Cu 600)", "(circle F.Cu 600)"}}, "pcb.structure.via",
       "DSN_CAP_VIA_SPAN_PARTIAL", "the via padstack does not cover signal layer B.Cu"},
      {"class via", {{"(use_via Via600)", "(use_via Rect)"}}, "pcb.network.class.circuit.use_via",
       "DSN_CAP_VIA_UNSUPPORTED", "class default uses via Rect, not the structure's Via600"},
      {"class width", {{"(rule (width 250) (clearance 200)))", "(rule (width 0.5e) (clearance 200)))"}},
       "pcb.network.class.rule.width", "DSN_NUM_INEXACT", "class default width does not convert exactly"},
      {"unnamed padstack", {{"(padstack Via600", "(padstack \"\""}}, "pcb.library.padstack",
       "DSN_ID_PADSTACK_UNRESOLVED", "a padstack has no identifier"},
      {"padstack twice", {{"(padstack Via600", "(padstack Rect (shape (circle F.Cu 5))) (padstack Via600"}},
       "pcb.library.padstack", "DSN_ID_PADSTACK_DUPLICATE", "padstack Rect is defined more than once"},
      {"empty padstack", {{"(padstack Via600", "(padstack Empty (attach off)) (padstack Via600"}},
       "pcb.library.padstack", "DSN_CAP_PAD_UNSUPPORTED", "padstack Empty has no admitted shape"},
      {"shape without geometry", {{"(shape (rect F.Cu -300", "(shape x) (shape (rect F.Cu -300"}},
       "pcb.library.padstack.shape", "DSN_CAP_PAD_UNSUPPORTED", "a padstack shape has no geometry"},
      {"inexact rect", {{"(rect F.Cu -300 -200", "(rect F.Cu -300.0001 -200"}}, "pcb.library.padstack.shape",
       "DSN_NUM_INEXACT", "a rect corner does not convert exactly"},
      {"long oval", {{"(rect F.Cu -300 -200 300 200)", "(path F.Cu 400 -100 0 100 0 200 0)"}},
       "pcb.library.padstack.shape", "DSN_CAP_PAD_UNSUPPORTED", "an oval pad path has more than two points"},
      {"inexact oval", {{"(rect F.Cu -300 -200 300 200)", "(path F.Cu x -100 0 100 0 200 0)"}},
       "pcb.library.padstack.shape", "DSN_NUM_INEXACT", "an oval pad does not convert exactly"},
      {"inexact diameter", {{"(circle F.Cu 600)", "(circle F.Cu 600.0005)"}}, "pcb.library.padstack.shape",
       "DSN_NUM_INEXACT", "a circle diameter does not convert exactly"},
      {"flat polygon", {{"(rect F.Cu -300 -200 300 200)", "(polygon F.Cu 0 0 0 1 1)"}}, "pcb.library.padstack.shape",
       "DSN_CAP_PAD_UNSUPPORTED", "a polygon pad is degenerate or does not convert exactly"},
      {"unknown geometry", {{"(rect F.Cu -300 -200 300 200)", "(qarc F.Cu 1 2 3)"}}, "pcb.library.padstack.shape",
       "DSN_CAP_PAD_UNSUPPORTED", "padstack shape geometry is not admitted"},
      {"unnamed image", {{"(image R", "(image \"\" (pin Rect 1 0 0)) (image R"}}, "pcb.library.image",
       "DSN_ID_IMAGE_UNRESOLVED", "an image has no identifier"},
      {"image twice", {{"(image R", "(image R (pin Rect 1 0 0)) (image R"}}, "pcb.library.image",
       "DSN_ID_IMAGE_DUPLICATE", "image R is defined more than once"},
      {"inexact rotation", {{"(pin Rect 2 500 0)", "(pin Rect (rotate 0.0005) 2 500 0)"}}, "pcb.library.image.pin",
       "DSN_PAD_ROTATION_INEXACT", "a pin rotation cannot be stated exactly in millidegrees"},
      {"rotation word", {{"(pin Rect 2 500 0)", "(pin Rect (rotate left) 2 500 0)"}}, "pcb.library.image.pin",
       "DSN_NUM_INVALID_ANGLE", "a pin rotation does not parse"},
      {"rotation overflow", {{"(pin Rect 2 500 0)", "(pin Rect (rotate 9223372036854776) 2 500 0)"}},
       "pcb.library.image.pin", "DSN_NUM_OVERFLOW", "a pin rotation overflows"},
      {"pin without y", {{"(pin Rect 2 500 0)", "(pin Rect 2 500)"}}, "pcb.library.image.pin", "DSN_NUM_INEXACT",
       "a pin position does not convert exactly"},
      {"pin without padstack", {{"(pin Rect 2 500 0)", "(pin \"\" 2 500 0)"}}, "pcb.library.image.pin",
       "DSN_ID_PIN_UNRESOLVED", "a pin has no identifier or padstack"},
      {"undefined padstack", {{"(pin Rect 2 500 0)", "(pin Square 2 500 0)"}}, "pcb.library.image.pin",
       "DSN_ID_PADSTACK_UNRESOLVED", "pin R1-2 references undefined padstack Square"},
      {"image keepout rect", {{"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (keepout \"\" (rect F.Cu 0 0 1 1))"}},
       "pcb.library.image.keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout is neither a circle nor a polygon"},
      {"inexact position", {{"(place R1 1000 -2000", "(place R1 1000.0001 -2000"}}, "pcb.placement.component.place",
       "DSN_NUM_INEXACT", "a component position does not convert exactly"},
      {"side", {{"(place R2 5000 -2000 back", "(place R2 5000 -2000 bottom"}}, "pcb.placement.component.place",
       "DSN_CAP_SIDE_UNSUPPORTED", "component side is neither front nor back"},
      {"angle word", {{"back 90)", "back ninety)"}}, "pcb.placement.component.place", "DSN_NUM_INVALID_ANGLE",
       "a component angle does not parse"},
      {"angle overflow", {{"back 90)", "back 9223372036854776)"}}, "pcb.placement.component.place",
       "DSN_NUM_OVERFLOW", "a component angle overflows"},
      {"undefined image", {{"(component R\n", "(component Q\n"}}, "pcb.placement.component", "DSN_ID_IMAGE_UNRESOLVED",
       "component R1 references undefined image Q"},
      {"duplicate reference", {{"(place R2 ", "(place R1 "}}, "pcb.placement.component.place",
       "DSN_ID_COMPONENT_DUPLICATE", "component reference R1 is placed more than once"},
      {"unnamed net", {{"(net GND", "(net \"\""}}, "pcb.network.net", "DSN_ID_NET_UNRESOLVED", "a net has no name"},
      {"net twice", {{"(net GND", "(net VCC"}}, "pcb.network.net", "DSN_ID_NET_DUPLICATE",
       "net VCC is declared more than once"},
      {"pin twice", {{"(pins R1-2 R2-2)", "(pins R1-2 R2-2 R1-1)"}}, "pcb.network.net.pins", "DSN_ID_PIN_DUPLICATE",
       "pin R1-1 is claimed by more than one net"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult result = Read(c.edits);
    EXPECT_FALSE(result.board.has_value());
    EXPECT_FALSE(result.context.has_value());
    EXPECT_TRUE(result.report.diagnostics.empty());
    const CapabilityRecord* record = FindRecord(result.report, c.construct, c.code);
    ASSERT_NE(record, nullptr) << testing::BlockingLines(result.report);
    EXPECT_EQ(record->disposition, Disposition::Blocking);
    EXPECT_EQ(record->detail, c.detail);
  }
}

TEST(DsnReaderTest, AReportOutOfRoomBlocksTheImport) {
  const ReadResult result = DsnReader().Parse(kFixtureDesign, "x.dsn", ParseLimits::Default(), 3);
  EXPECT_TRUE(result.report.capabilities.Truncated());
  EXPECT_TRUE(result.report.Blocked());
  EXPECT_FALSE(result.board.has_value());
  EXPECT_EQ(result.report.capabilities.FirstBlocking(), nullptr);
}

TEST(DsnReaderTest, GeneratorDefaultsWithoutAHostCad) {
  const ReadResult result = Read({{"(host_cad \"Host CAD\")", ""}});
  ASSERT_TRUE(result.board.has_value());
  EXPECT_EQ(result.board->generator, "specctra");
}

}  // namespace
}  // namespace router::specctra
