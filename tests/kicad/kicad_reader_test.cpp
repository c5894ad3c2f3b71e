#include "kicad/kicad_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace router::kicad {
namespace {

namespace fs = std::filesystem;

Board Parse(const std::string& body, const std::string& layers = "(layers (0 \"F.Cu\" signal) (31 \"B.Cu\" signal) "
                                                                 "(44 \"Edge.Cuts\" user))") {
  return KicadReader().Parse("(kicad_pcb (version 20211014) (generator pcbnew) " + layers + " " + body + ")");
}

std::vector<std::string> Codes(const Board& board) {
  std::vector<std::string> codes;
  for (const CapabilityIssue& issue : board.issues) codes.push_back(issue.code);
  return codes;
}

const CapabilityIssue* FindIssue(const Board& board, const std::string& code) {
  for (const CapabilityIssue& issue : board.issues) {
    if (issue.code == code) return &issue;
  }
  return nullptr;
}

const char* kOutline = "(gr_rect (start 0 0) (end 50 50) (layer \"Edge.Cuts\") (width 0.1))";

struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;  // the full what() text
};

class BoardParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BoardParseErrorTest, RefusedWithLineAndColumn) {
  const ErrorCase& c = GetParam();
  try {
    KicadReader().Parse(c.text);
    FAIL() << "read " << c.name;
  } catch (const ParseError& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardParseErrorTest,
    ::testing::Values(
        ErrorCase{"empty", "", "line 1, column 1: document is empty"},
        ErrorCase{"content_after_root", "(kicad_pcb)\n(kicad_pcb)", "line 2, column 1: unexpected content after root expression"},
        ErrorCase{"not_a_board", "\n  (footprint \"X\")", "line 2, column 3: root expression is not kicad_pcb"},
        ErrorCase{"too_precise", "(kicad_pcb\n (segment (start 1.0000001 0)))",
                  "line 2, column 11: number exceeds supported fixed-point precision"},
        ErrorCase{"overflowing", "(kicad_pcb (via (at 9223372036855 0)))",
                  "line 1, column 17: fixed-point number overflows internal coordinate"},
        ErrorCase{"beyond_kicad_range", "(kicad_pcb (segment (start 2147.483648 0)))",
                  "line 1, column 21: number outside KiCad's coordinate range of -2147.483647 to 2147.483647 mm "
                  "'2147.483648'"},
        ErrorCase{"arc_beyond_kicad_range", "(kicad_pcb (arc (start 0 0) (mid 1 1) (end -3000 0)))",
                  "line 1, column 39: number outside KiCad's coordinate range of -2147.483647 to 2147.483647 mm "
                  "'-3000'"},
        ErrorCase{"version_beyond_32_bits", "(kicad_pcb (version 20211014000))",
                  "line 1, column 12: integer outside the 32-bit range '20211014000'"},
        ErrorCase{"layer_beyond_32_bits", "(kicad_pcb (layers (4294967296 \"F.Cu\" signal)))",
                  "line 1, column 20: integer outside the 32-bit range '4294967296'"},
        ErrorCase{"net_beyond_32_bits", "(kicad_pcb (net -2147483649 \"X\"))",
                  "line 1, column 12: integer outside the 32-bit range '-2147483649'"},
        ErrorCase{"item_net_beyond_32_bits", "(kicad_pcb (segment (net 99999999999)))",
                  "line 1, column 21: integer outside the 32-bit range '99999999999'"},
        ErrorCase{"million_parentheses", "(kicad_pcb " + std::string(1000000, '('),
                  "line 1, column 267: lists nested deeper than 256 levels"},
        ErrorCase{"kicad5", "(kicad_pcb (version 20171130) (host pcbnew 5.1.9)\n  (module R_0805 (layer F.Cu)))",
                  "line 2, column 3: KiCad 5 board: footprints are 'module' lists, which this reader does not read; "
                  "open and save the board in KiCad 6 or later"},
        ErrorCase{"missing_atom", "(kicad_pcb (segment (start 1)))", "line 1, column 21: expected atom at index 2"},
        ErrorCase{"bad_integer", "(kicad_pcb (version 2021x))", "line 1, column 12: invalid integer '2021x'"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(BoardReaderTest, HeaderLayersAndNets) {
  const Board board = Parse(std::string(kOutline) +
                            "(layers (0 \"ignored\" signal)) (net 0 \"\") (net 2 \"GND\") (net 1 \"VCC\") (net 5) "
                            "(net) (setup (pad_to_mask_clearance -0.05) (solder_mask_min_width 0))",
                            "(layers (0 \"F.Cu\" signal) (1 \"In1.Cu\" signal) (2 \"Cu\" user) (3 \"F.Mask\") "
                            "(31 \"B.Cu\" signal \"Back\") x (4)) ");
  EXPECT_EQ(board.version, 20211014);
  EXPECT_EQ(board.generator, "pcbnew");
  ASSERT_EQ(board.layers.size(), 4u);
  EXPECT_EQ(board.layers[1].name, "In1.Cu");
  EXPECT_TRUE(board.layers[1].copper);
  EXPECT_FALSE(board.layers[2].copper);
  EXPECT_EQ(board.layers[3].number, 31);
  EXPECT_EQ(board.CopperLayerCount(), 3u);
  EXPECT_EQ(board.pad_to_mask_clearance, -50000);
  EXPECT_EQ(board.solder_mask_min_width, 0);
  // Declared nets sorted by number; the one-argument declaration is a name.
  ASSERT_EQ(board.nets.size(), 4u);
  EXPECT_EQ(board.nets[0].code, 0);
  EXPECT_EQ(board.nets[1].name, "5");
  EXPECT_EQ(board.nets[1].code, 0);
  EXPECT_EQ(board.nets[2].name, "VCC");
  EXPECT_EQ(board.nets[3].code, 2);
  EXPECT_TRUE(board.issues.empty()) << Codes(board).size();
}

TEST(BoardReaderTest, FindingsInTheirOrder) {
  const Board board = Parse(
      "(setup (solder_mask_min_width 0.1)) "
      "(zone (net 1) (net_name \"GND\") (layer \"F.Cu\") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))) "
      "(zone (layer \"F.Cu\")) "
      "(zone (layers \"*.Cu\") (keepout (tracks not_allowed) (vias not_allowed) (footprints not_allowed)) "
      "(polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))) "
      "(arc (start 0 0) (mid 1 1) (end 2 0) (width 0.2) (layer \"F.Cu\") (net 1)) "
      "(arc (start 0 0) (mid 1 0) (end 2 0) (width 0.2) (layer \"F.Cu\") (net 1)) "
      "(dimension (layer \"UNDEFINED\")) (dimension (layer \"UNDEFINED\")) (dimension (layer \"Dwgs.User\")) "
      "(gr_line (start 0 0) (end 1 0) (layer \"F.Cu\") (width 0.2)) "
      "(footprint \"X\" (layer \"F.Cu\") (property \"Reference\" \"U3\") (zone (keepout (tracks not_allowed)))) "
      "(footprint \"Y\" (layer \"F.Cu\") (pad \"1\" smd custom (size 1 1) (layers \"F.Cu\") (primitives "
      "(gr_line (start 0 0) (end 5 0) (width 0.2)))))",
      "");
  EXPECT_EQ(Codes(board),
            (std::vector<std::string>{"KICAD_SOLDER_MASK_MIN_WIDTH_NOT_APPLIED", "KICAD_CUSTOM_PAD_COVERED",
                                      "ROUTING_LAYER_COUNT_UNSUPPORTED", "KICAD_ZONE_READ", "KICAD_RULE_AREA_READ",
                                      "KICAD_TRACK_ARC_READ", "KICAD_TRACK_ARC_DEGENERATE", "KICAD_UNSUPPORTED_LAYER",
                                      "KICAD_UNSUPPORTED_LAYER", "KICAD_COPPER_GRAPHICS_READ",
                                      "KICAD_BOARD_OUTLINE_MISSING"}));
  EXPECT_EQ(board.solder_mask_min_width, 100000);
  EXPECT_EQ(board.issues[0].severity, 1);
  EXPECT_EQ(board.issues[0].message,
            "the board states a minimum solder mask web of 0.1 mm; copper is kept out of each pad's mask opening, but "
            "openings nearer than that are not joined, so KiCad's solder_mask_bridge check can still find copper "
            "between two close pads");
  EXPECT_EQ(FindIssue(board, "ROUTING_LAYER_COUNT_UNSUPPORTED")->message, "routing needs at least one copper layer");
  EXPECT_EQ(FindIssue(board, "KICAD_ZONE_READ")->message,
            "2 root-level zone(s) read; a zone does not block routing, and a net a pour carries is only left unrouted "
            "when a poured-net rule says so");
  EXPECT_EQ(FindIssue(board, "KICAD_RULE_AREA_READ")->message,
            "2 rule area(s) read as keepouts, honouring their track and via prohibitions; 1 also forbid pads, pours "
            "or footprints, which this router does not place");
  EXPECT_EQ(FindIssue(board, "KICAD_TRACK_ARC_READ")->message,
            "1 routed track arc(s) read as curved copper: they obstruct routing, join their nets, and are drawn");
  EXPECT_EQ(FindIssue(board, "KICAD_TRACK_ARC_DEGENERATE")->message,
            "1 routed track arc(s) have collinear or repeated points and were not admitted");
  EXPECT_EQ(FindIssue(board, "KICAD_UNSUPPORTED_LAYER")->severity, 2);
  EXPECT_EQ(FindIssue(board, "KICAD_BOARD_OUTLINE_MISSING")->message, "no supported Edge.Cuts graphic found");

  ASSERT_EQ(board.zones.size(), 2u);
  EXPECT_EQ(board.zones[0].label, "GND");
  EXPECT_EQ(board.zones[1].label, "unnamed zone");
  ASSERT_EQ(board.keepouts.size(), 2u);
  EXPECT_EQ(board.keepouts[0].label, "rule area 1");
  EXPECT_TRUE(board.keepouts[0].no_footprints);
  EXPECT_EQ(board.keepouts[1].label, "rule area in U3");
  EXPECT_EQ(board.keepouts[1].exempt_reference, "U3");
  EXPECT_TRUE(board.keepouts[1].no_tracks);
  EXPECT_FALSE(board.keepouts[1].no_vias);
  ASSERT_EQ(board.arcs.size(), 1u);
  EXPECT_EQ(board.arcs[0].mid, (Point{1000000, 1000000}));
}

TEST(BoardReaderTest, TracksViasAndItemNets) {
  const Board board = Parse(std::string(kOutline) +
                            "(net 0 \"\") (net 3 \"GND\") "
                            "(segment (start 1 2) (end 3 4) (width 0.25) (layer \"F.Cu\") (net 3)) "
                            "(segment (layer \"B.Cu\") (net \"GND\")) (segment (net 5)) (segment (net \"5V\")) "
                            "(via (at 5 6) (size 0.8) (drill 0.4) (layers \"F.Cu\" \"B.Cu\") (net 3)) (via (at 1 1))");
  ASSERT_EQ(board.tracks.size(), 4u);
  EXPECT_EQ(board.tracks[0].start, (Point{1000000, 2000000}));
  EXPECT_EQ(board.tracks[0].end, (Point{3000000, 4000000}));
  EXPECT_EQ(board.tracks[0].width, 250000);
  EXPECT_EQ(board.tracks[0].net, 3);
  EXPECT_EQ(board.tracks[0].net_name, "");
  EXPECT_EQ(board.tracks[1].start, (Point{0, 0}));
  EXPECT_EQ(board.tracks[1].net, 3);
  EXPECT_EQ(board.tracks[2].net, 5);
  EXPECT_EQ(board.tracks[2].net_name, "");
  EXPECT_EQ(board.tracks[3].net_name, "5V");
  EXPECT_EQ(board.tracks[3].net, 1);
  ASSERT_EQ(board.vias.size(), 2u);
  EXPECT_EQ(board.vias[0].at, (Point{5000000, 6000000}));
  EXPECT_EQ(board.vias[0].diameter, 800000);
  EXPECT_EQ(board.vias[0].drill, 400000);
  EXPECT_EQ(board.vias[0].layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_EQ(board.vias[1].drill, 0);
}

TEST(BoardReaderTest, GraphicsGroupedByKindAndCopperTexts) {
  const Board board = Parse(
      "(gr_arc (start 0 0) (mid 1 1) (end 2 0) (layer \"Edge.Cuts\")) (gr_line (start 0 0) (end 1 0) "
      "(layer \"Edge.Cuts\")) (gr_text \"silk\" (at 0 0) (layer \"F.SilkS\")) (gr_text \"T\" (at 0 0) (layer \"F.Cu\")) "
      "(gr_text \"E\" (at 0 0) (layer \"Edge.Cuts\")) "
      "(gr_text_box \"box\" (pts (xy 0 0) (xy 1 0) (xy 1 1)) (layer \"B.Cu\")) "
      "(gr_curve (pts (xy 0 0) (xy 1 1) (xy 2 1) (xy 3 0)) (layer \"F.SilkS\"))");
  ASSERT_EQ(board.graphics.size(), 4u);
  EXPECT_EQ(board.graphics[0].kind, GraphicKind::Line);
  EXPECT_EQ(board.graphics[1].kind, GraphicKind::Arc);
  EXPECT_EQ(board.graphics[2].label, "text 'T'");
  EXPECT_EQ(board.graphics[3].label, "text box");
  EXPECT_TRUE(board.graphics[3].filled);
  EXPECT_EQ(board.graphics[3].kind, GraphicKind::Polygon);
  EXPECT_EQ(FindIssue(board, "KICAD_BOARD_OUTLINE_MISSING"), nullptr);
}

TEST(BoardReaderTest, OldVersionsAreReported) {
  const Board board = KicadReader().Parse("(kicad_pcb (version 20171130) (layers (0 \"F.Cu\" signal)))");
  ASSERT_FALSE(board.issues.empty());
  EXPECT_EQ(board.issues[0].code, "KICAD_VERSION_UNSUPPORTED");
  EXPECT_EQ(board.issues[0].severity, 2);
  EXPECT_EQ(board.issues[0].message,
            "file version 20171130 predates KiCad 6; items written in older syntax may be missing");
  // A KiCad 6 development version is read without the finding.
  EXPECT_EQ(FindIssue(KicadReader().Parse("(kicad_pcb (version 20210424))"), "KICAD_VERSION_UNSUPPORTED"), nullptr);
}

TEST(BoardReaderTest, OutlineInsideAFootprintDoesNotCount) {
  const Board board =
      Parse("(footprint \"X\" (fp_rect (start 0 0) (end 9 9) (layer \"Edge.Cuts\")))");
  EXPECT_NE(FindIssue(board, "KICAD_BOARD_OUTLINE_MISSING"), nullptr);
}

TEST(BoardReaderTest, NetsNamedOnlyByItemsAreNumbered) {
  const Board board = Parse(std::string(kOutline) +
                            "(footprint \"X\" (pad \"1\" smd rect (size 1 1) (net \"B\")) (pad \"2\" smd rect "
                            "(size 1 1) (net \"A\"))) (segment (net \"B\"))");
  ASSERT_EQ(board.nets.size(), 2u);
  EXPECT_EQ(board.nets[0].name, "A");
  EXPECT_EQ(board.nets[0].code, 1);
  EXPECT_EQ(board.footprints[0].pads[0].net, 2);
  EXPECT_EQ(board.tracks[0].net, 2);
}

class TempFile {
 public:
  TempFile(const std::string& stem, const std::string& text) {
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() /
              ("kicad_reader_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(folder_);
    path_ = folder_ / (stem + ".kicad_pcb");
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempFile() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const fs::path& path() const { return path_; }
  void WriteBeside(const std::string& extension, const std::string& text) const {
    fs::path other = path_;
    other.replace_extension(extension);
    std::ofstream(other, std::ios::binary) << text;
  }

 private:
  fs::path folder_;
  fs::path path_;
};

TEST(BoardReaderFileTest, MissingFileAndProjectMaskSettings) {
  const fs::path missing = fs::temp_directory_path() / "no_such_board_here.kicad_pcb";
  try {
    KicadReader().Read(missing);
    FAIL();
  } catch (const ParseError&) {
    FAIL() << "a missing file is not a parse error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open KiCad board read-only: " + missing.string());
  }

  TempFile board("b", "(kicad_pcb (version 20211014) (layers (0 \"F.Cu\" signal)))");
  Board read = KicadReader().Read(board.path());
  EXPECT_EQ(read.solder_mask_to_copper_clearance, 0);
  EXPECT_FALSE(read.solder_mask_bridge_ignored);
  board.WriteBeside(".kicad_pro", R"({"board": {"design_settings": {"rules": {"min_clearance": 0.1,
      "solder_mask_to_copper_clearance": 0.05}, "rule_severities": {"solder_mask_bridge": "ignore"}}}})");
  read = KicadReader().Read(board.path());
  EXPECT_EQ(read.solder_mask_to_copper_clearance, 50000);
  EXPECT_TRUE(read.solder_mask_bridge_ignored);
  // A project's own findings never reach the board.
  board.WriteBeside(".kicad_dru", "(rule \"x\")\n");
  EXPECT_EQ(KicadReader().Read(board.path()).issues.size(), read.issues.size());
}

TEST(BoardReaderFileTest, ParseErrorsPassThroughRead) {
  TempFile board("broken", "(kicad_pcb\n  (segment (start 1 2 (end 3 4)))");
  try {
    KicadReader().Read(board.path());
    FAIL();
  } catch (const ParseError& error) {
    EXPECT_STREQ(error.what(), "line 1, column 1: unterminated list");
  }
  // A folder in place of the file fails as a read.
  EXPECT_THROW(KicadReader().Read(fs::temp_directory_path()), std::runtime_error);
}

TEST(KicadReaderTest, UnknownPadLayerIsAFindingNamingThePad) {
  const Board board = Parse(std::string(kOutline) +
                            "(net 1 \"TCK\") (footprint \"X\" (layer \"F.Cu\") (at 10 10) "
                            "(fp_text reference \"J3\" (at 0 0)) "
                            "(pad \"4\" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) "
                            "(layers F&B.Cu \"F.Mask\" \"Top.Cu\") (net 1 \"TCK\")))");
  ASSERT_EQ(board.footprints.size(), 1u);
  EXPECT_EQ(board.footprints[0].pads[0].layers, (std::vector<std::string>{"F.Cu", "B.Cu", "F.Mask"}));
  const CapabilityIssue* issue = FindIssue(board, "KICAD_PAD_LAYER_UNKNOWN");
  ASSERT_NE(issue, nullptr);
  EXPECT_EQ(issue->severity, 1);
  EXPECT_NE(issue->message.find("pad 4 of J3"), std::string::npos) << issue->message;
  EXPECT_NE(issue->message.find("\"Top.Cu\""), std::string::npos) << issue->message;
}

}  // namespace
}  // namespace router::kicad
