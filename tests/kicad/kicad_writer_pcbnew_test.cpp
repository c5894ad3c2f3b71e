// Routed copies opened by KiCad itself, through its Python module pcbnew
// (Debian's KiCad 6 package, under Debian's own Python 3). Each KiCad 6 copy
// must load with the designer's tracks, arcs and vias, and KiCad's
// design-rule check must find on it, after refilling the zones, what it finds
// on the routed original. Without the module the test skips and says so.

#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kicad/kicad_writer.h"
#include "kicad_writer_boards_support.h"
#include "kicad_writer_support.h"
#include "support/kicad_check.h"
#include "support/test_paths.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;
using writer_testing::BoardCopperText;
using writer_testing::ReadFile;
using writer_testing::ScanBoardCopper;
using writer_testing::ScratchFolder;

constexpr const char* kKicad6Boards[] = {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp", "complex_hierarchy",
                                         "pic_programmer",        "StickHub",         "carte_test"};

// Writes the copy of a board that carries its routed original's copper.
RoutedCopyResult WriteCopy(const std::string& name, const fs::path& output,
                           const std::vector<FootprintPlacement>& placements = {}) {
  const fs::path input = writer_testing::BoardFile(name, ".kicad_pcb");
  const BoardCopperText unrouted = ScanBoardCopper(ReadFile(input));
  const BoardCopperText original = ScanBoardCopper(ReadFile(writer_testing::BoardFile(name, ".routed.kicad_pcb")));
  Board board;
  board.version = unrouted.version;
  board.nets = unrouted.nets;
  return WriteRoutedCopy(input, output, board, writer_testing::CopperBeyond(original.copper, unrouted.copper),
                         routing::RoutingStackup(unrouted.copper_layers, {}), placements, false);
}

TEST(KicadLoadsRoutedCopyTest, CopiesLoadWithTheDesignersCopperAndTheSameDesignRuleFindings) {
  ROUTER_REQUIRE_BOARDS();
  ROUTER_REQUIRE_KICAD();
  ScratchFolder folder;
  for (const std::string name : kKicad6Boards) {
    SCOPED_TRACE(name);
    const fs::path copy = folder / (name + ".copy.kicad_pcb");
    const RoutedCopyResult result = WriteCopy(name, copy);
    ASSERT_TRUE(result.written) << result.detail;
    // The routed original, beside the project it shares with the unrouted board.
    const fs::path original = folder / (name + ".original.kicad_pcb");
    fs::copy_file(writer_testing::BoardFile(name, ".routed.kicad_pcb"), original);
    fs::copy_file(writer_testing::BoardFile(name, ".kicad_pro"), folder / (name + ".original.kicad_pro"));

    const testing::KicadCheckResult on_copy = testing::RunKicadCheck(copy);
    const testing::KicadCheckResult on_original = testing::RunKicadCheck(original);
    ASSERT_TRUE(on_copy.ran) << on_copy.error << "\n" << on_copy.output;
    ASSERT_TRUE(on_original.ran) << on_original.error << "\n" << on_original.output;
    const BoardCopperText designer = ScanBoardCopper(ReadFile(original));
    EXPECT_EQ(on_copy.tracks, static_cast<int64_t>(designer.copper.segments.size()));
    EXPECT_EQ(on_copy.arcs, static_cast<int64_t>(designer.copper.arcs.size()));
    EXPECT_EQ(on_copy.vias, static_cast<int64_t>(designer.copper.vias.size()));
    EXPECT_EQ(on_copy.unconnected_after_fill, on_original.unconnected_after_fill);
    EXPECT_EQ(testing::FindingLines(on_copy), testing::FindingLines(on_original)) << on_copy.output;
  }
}

TEST(KicadLoadsRoutedCopyTest, ACopyWithAMovedAndTurnedFootprintAndANewPadNetLoads) {
  ROUTER_REQUIRE_BOARDS();
  ROUTER_REQUIRE_KICAD();
  // The first footprint of the board and its first pad, read from the text.
  const std::string text = ReadFile(writer_testing::BoardFile("StickHub", ".kicad_pcb"));
  const size_t footprint = text.find("\n  (footprint ");
  ASSERT_NE(footprint, std::string::npos);
  const size_t at = text.find("(at ", footprint);
  std::istringstream at_list(text.substr(at + 4, text.find(')', at) - at - 4));
  double x_mm = 0;
  double y_mm = 0;
  double degrees = 0;
  at_list >> x_mm >> y_mm;
  if (!(at_list >> degrees)) degrees = 0;
  const size_t reference_at = text.find("(fp_text reference \"", footprint) + 20;
  const std::string reference = text.substr(reference_at, text.find('"', reference_at) - reference_at);
  const size_t pad_at = text.find("(pad \"", footprint) + 6;
  const std::string pad = text.substr(pad_at, text.find('"', pad_at) - pad_at);
  const BoardCopperText nets = ScanBoardCopper(text);
  ASSERT_GE(nets.nets.size(), 2u);
  const Net& net = nets.nets.back();

  const int64_t x = std::llround(x_mm * 1e6) + 1000000;
  const int64_t y = std::llround(y_mm * 1e6);
  const int64_t rotation = std::llround(degrees * 1000) + 90000;
  ScratchFolder folder;
  const fs::path copy = folder / "StickHub.moved.kicad_pcb";
  const RoutedCopyResult result =
      WriteCopy("StickHub", copy, {FootprintPlacement{reference, x, y, rotation, {{pad, net.code, net.name}}}});
  ASSERT_TRUE(result.written) << result.detail;
  const testing::KicadCheckResult view = testing::RunKicadCheck(
      copy, {.design_rule_check = false, .footprint_reference = reference, .footprint_pad = pad});
  ASSERT_TRUE(view.ran) << view.error << "\n" << view.output;
  ASSERT_TRUE(view.footprint.has_value()) << view.output;
  EXPECT_EQ(view.footprint->x, x) << view.output;
  EXPECT_EQ(view.footprint->y, y) << view.output;
  // KiCad may normalise the angle to either half-turn range; compare turns.
  const double turned = std::stod(view.footprint->degrees) * 1000.0 - static_cast<double>(rotation);
  EXPECT_NEAR(std::remainder(turned, 360000.0), 0.0, 1.0) << view.output;
  EXPECT_EQ(view.footprint->pad_net, net.name) << view.output;
}

}  // namespace
}  // namespace router::kicad
