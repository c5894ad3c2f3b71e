// Routed copies opened by KiCad itself, through its Python module pcbnew
// (Debian's KiCad 6 package, under Debian's own Python 3). Each KiCad 6 copy
// must load with the designer's tracks, arcs and vias, and KiCad's
// design-rule check must find on it, after refilling the zones, what it finds
// on the routed original. Without the module the test skips and says so.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kicad/kicad_writer.h"
#include "kicad_writer_boards_support.h"
#include "kicad_writer_support.h"
#include "support/test_paths.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;
using writer_testing::BoardCopperText;
using writer_testing::ReadFile;
using writer_testing::ScanBoardCopper;
using writer_testing::ScratchFolder;
using writer_testing::WriteFile;

constexpr const char* kPython = "/usr/bin/python3";

bool PcbnewImports() {
  const std::string command = std::string(kPython) + " -c \"import pcbnew\" >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the command and returns what it printed (standard error included).
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "<could not start>";
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// Prints "counts <tracks> <arcs> <vias>" for a board, then, after refilling
// its zones, every "** Found ..." line of KiCad's design-rule report; with a
// reference, a pad number, a position, an angle and a net name it also checks
// a moved footprint and prints "footprint ok".
constexpr const char* kScript = R"PY(
import sys
import pcbnew

def main():
    path, report = sys.argv[1], sys.argv[2]
    board = pcbnew.LoadBoard(path)
    tracks = arcs = vias = 0
    for item in board.GetTracks():
        kind = item.Type()
        if kind == pcbnew.PCB_VIA_T:
            vias += 1
        elif kind == pcbnew.PCB_ARC_T:
            arcs += 1
        elif kind == pcbnew.PCB_TRACE_T:
            tracks += 1
    print("counts %d %d %d" % (tracks, arcs, vias))
    if len(sys.argv) > 3:
        reference, pad_number, x, y, degrees, net = sys.argv[3:9]
        footprint = board.FindFootprintByReference(reference)
        position = footprint.GetPosition()
        print("position %d %d" % (position.x, position.y))
        print("orientation %.3f" % footprint.GetOrientationDegrees())
        for pad in footprint.Pads():
            number = pad.GetNumber() if hasattr(pad, "GetNumber") else pad.GetName()
            if number == pad_number:
                print("pad net %s" % pad.GetNetname())
        return
    filler = pcbnew.ZONE_FILLER(board)
    filler.Fill(board.Zones())
    pcbnew.WriteDRCReport(board, report, pcbnew.EDA_UNITS_MILLIMETRES, True)
    with open(report) as text:
        for line in text:
            if line.startswith("** Found"):
                print(line.strip())

main()
)PY";

struct KicadView {
  std::string counts;
  std::vector<std::string> found;  // the report's "** Found ..." lines
  std::string all;                 // everything printed, for messages
};

KicadView Look(const fs::path& script, const fs::path& board, const fs::path& report,
               const std::string& extra = std::string()) {
  KicadView view;
  view.all = Run(std::string(kPython) + " '" + script.string() + "' '" + board.string() + "' '" + report.string() +
                 "'" + extra);
  std::istringstream lines(view.all);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("counts ", 0) == 0) view.counts = line;
    if (line.rfind("** Found", 0) == 0) view.found.push_back(line);
  }
  return view;
}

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
  if (!PcbnewImports()) {
    GTEST_SKIP() << "KiCad's Python module pcbnew does not import under " << kPython
                 << "; skipping the checks that load routed copies in KiCad";
  }
  ScratchFolder folder;
  const fs::path script = folder / "look.py";
  WriteFile(script, kScript);
  for (const std::string name : kKicad6Boards) {
    SCOPED_TRACE(name);
    const fs::path copy = folder / (name + ".copy.kicad_pcb");
    const RoutedCopyResult result = WriteCopy(name, copy);
    ASSERT_TRUE(result.written) << result.detail;
    // The routed original, beside the project it shares with the unrouted board.
    const fs::path original = folder / (name + ".original.kicad_pcb");
    fs::copy_file(writer_testing::BoardFile(name, ".routed.kicad_pcb"), original);
    fs::copy_file(writer_testing::BoardFile(name, ".kicad_pro"), folder / (name + ".original.kicad_pro"));

    const KicadView on_copy = Look(script, copy, folder / (name + ".copy.rpt"));
    const KicadView on_original = Look(script, original, folder / (name + ".original.rpt"));
    const BoardCopperText designer = ScanBoardCopper(ReadFile(original));
    EXPECT_EQ(on_copy.counts, "counts " + std::to_string(designer.copper.segments.size()) + " " +
                                  std::to_string(designer.copper.arcs.size()) + " " +
                                  std::to_string(designer.copper.vias.size()))
        << on_copy.all;
    EXPECT_EQ(on_copy.counts, on_original.counts) << on_original.all;
    EXPECT_FALSE(on_original.found.empty()) << on_original.all;
    EXPECT_EQ(on_copy.found, on_original.found) << on_copy.all << "\n" << on_original.all;
  }
}

TEST(KicadLoadsRoutedCopyTest, ACopyWithAMovedAndTurnedFootprintAndANewPadNetLoads) {
  ROUTER_REQUIRE_BOARDS();
  if (!PcbnewImports()) {
    GTEST_SKIP() << "KiCad's Python module pcbnew does not import under " << kPython
                 << "; skipping the checks that load routed copies in KiCad";
  }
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
  const fs::path script = folder / "look.py";
  WriteFile(script, kScript);
  const fs::path copy = folder / "StickHub.moved.kicad_pcb";
  const RoutedCopyResult result =
      WriteCopy("StickHub", copy, {FootprintPlacement{reference, x, y, rotation, {{pad, net.code, net.name}}}});
  ASSERT_TRUE(result.written) << result.detail;
  const KicadView view = Look(script, copy, folder / "moved.rpt",
                              " '" + reference + "' '" + pad + "' 0 0 0 '" + net.name + "'");
  EXPECT_NE(view.all.find("position " + std::to_string(x) + " " + std::to_string(y)), std::string::npos) << view.all;
  // KiCad may normalise the angle to either half-turn range; compare turns.
  const size_t orientation_at = view.all.find("orientation ");
  ASSERT_NE(orientation_at, std::string::npos) << view.all;
  const double turned = std::stod(view.all.substr(orientation_at + 12)) * 1000.0 - static_cast<double>(rotation);
  EXPECT_NEAR(std::remainder(turned, 360000.0), 0.0, 1.0) << view.all;
  EXPECT_NE(view.all.find("pad net " + net.name), std::string::npos) << view.all;
}

}  // namespace
}  // namespace router::kicad
