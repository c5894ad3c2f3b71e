// Routed copies of real boards: the designer's copper, taken from each
// board's routed original, written into a copy of the unrouted board.

#include <gtest/gtest.h>

#include <filesystem>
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

using writer_testing::RealBoard;

// The copy with the lines the writer inserted taken out, and those lines.
struct Split {
  std::string rest;
  std::vector<std::string> inserted;
};

// The writer inserts whole lines just before the board's closing
// parenthesis, with a line feed before them when the text there does not end
// a line, and one at the very end when the text does not end with one.
Split SplitInsertedLines(const std::string& input, const std::string& copy) {
  Split out;
  const size_t close = input.rfind(')');
  const std::string before = input.substr(0, close);
  const std::string after = input.substr(close);
  const size_t line_feed_before = !before.empty() && before.back() != '\n' ? 1 : 0;
  const size_t line_feed_after = after.back() != '\n' ? 1 : 0;
  if (copy.size() < before.size() + line_feed_before + after.size() + line_feed_after) return out;
  const size_t middle_begin = before.size() + line_feed_before;
  const size_t middle_end = copy.size() - after.size() - line_feed_after;
  out.rest = copy.substr(0, before.size()) + copy.substr(middle_end, after.size());
  if (line_feed_before && copy[before.size()] != '\n') out.rest += "<no line feed before the records>";
  if (line_feed_after && copy.back() != '\n') out.rest += "<no line feed at the end>";
  const std::string middle = copy.substr(middle_begin, middle_end - middle_begin);
  for (size_t at = 0; at < middle.size();) {
    const size_t eol = middle.find('\n', at);
    if (eol == std::string::npos) {
      out.inserted.push_back("<unterminated> " + middle.substr(at));
      break;
    }
    out.inserted.push_back(middle.substr(at, eol - at));
    at = eol + 1;
  }
  return out;
}

class RealBoardCopyTest : public ::testing::TestWithParam<RealBoard> {};

TEST_P(RealBoardCopyTest, CarriesTheDesignersCopperAndKeepsEveryInputByte) {
  ROUTER_REQUIRE_BOARDS();
  const RealBoard& real = GetParam();
  const fs::path input = writer_testing::BoardFile(real.name, ".kicad_pcb");
  const fs::path routed = writer_testing::BoardFile(real.name, ".routed.kicad_pcb");
  ASSERT_TRUE(fs::exists(input)) << input;
  ASSERT_TRUE(fs::exists(routed)) << routed;
  const std::string input_text = ReadFile(input);
  const BoardCopperText unrouted = ScanBoardCopper(input_text);
  const BoardCopperText original = ScanBoardCopper(ReadFile(routed));
  ASSERT_TRUE(unrouted.scanned && original.scanned);
  ASSERT_EQ(unrouted.copper_layers, original.copper_layers);
  const routing::RoutePreview route = writer_testing::CopperBeyond(original.copper, unrouted.copper);
  EXPECT_EQ(original.copper.segments.size(), real.segments);
  EXPECT_EQ(original.copper.arcs.size(), real.arcs);
  EXPECT_EQ(original.copper.vias.size(), real.vias);

  Board board;
  board.version = unrouted.version;
  board.nets = unrouted.nets;
  const routing::RoutingStackup stackup(unrouted.copper_layers, {});
  ScratchFolder folder;
  const fs::path output = folder / (fs::path(real.name).filename().string() + ".kicad_pcb");
  const RoutedCopyResult result = WriteRoutedCopy(input, output, board, route, stackup, {}, false);
  ASSERT_TRUE(result.written) << result.code << ": " << result.detail;
  EXPECT_EQ(result.segments, route.segments.size());
  EXPECT_EQ(result.arcs, route.arcs.size());
  EXPECT_EQ(result.vias, route.vias.size());

  const std::string copy = ReadFile(output);
  EXPECT_EQ(ScanBoardCopper(copy).version, unrouted.version);
  if (fs::path(real.name).parent_path().empty() && std::string(real.name) != "test_pads_inside_pads") {
    EXPECT_EQ(unrouted.version, 20211014);
  }

  // Without its inserted lines the copy is the input, byte for byte.
  const Split split = SplitInsertedLines(input_text, copy);
  EXPECT_EQ(split.rest, input_text);
  ASSERT_EQ(split.inserted.size(), route.segments.size() + route.arcs.size() + route.vias.size());
  const std::string indent = input_text.find("\n\t(") != std::string::npos ? "\t" : "  ";
  for (const std::string& line : split.inserted) {
    EXPECT_EQ(line.rfind(indent + "(", 0), 0u) << line;
    EXPECT_NE(line.find(unrouted.version < 20240108 ? " (tstamp " : " (uuid \""), std::string::npos) << line;
  }

  // Read again, the copy holds exactly the designer's copper.
  const BoardCopperText back = ScanBoardCopper(copy);
  ASSERT_TRUE(back.scanned);
  EXPECT_EQ(back.copper.segments.size(), real.segments);
  EXPECT_EQ(back.copper.arcs.size(), real.arcs);
  EXPECT_EQ(back.copper.vias.size(), real.vias);
  EXPECT_TRUE(writer_testing::SameCopper(back.copper, original.copper));
  // The companions travel with the copy.
  const fs::path project = writer_testing::BoardFile(real.name, ".kicad_pro");
  if (fs::exists(project)) {
    EXPECT_EQ(ReadFile(fs::path(output).replace_extension(".kicad_pro")), ReadFile(project));
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, RealBoardCopyTest, ::testing::ValuesIn(writer_testing::kRealBoards),
                         [](const ::testing::TestParamInfo<RealBoard>& info) {
                           return writer_testing::RealBoardTestName(info.param);
                         });

}  // namespace
}  // namespace router::kicad
