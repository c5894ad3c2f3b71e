// The design reader against the real exports: each reads with the counts of
// its board, its pads lie where our KiCad reader puts the same pads, and its
// open connections are those of the KiCad board without copper.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "kicad/kicad_reader.h"
#include "specctra_support.h"
#include "support/test_paths.h"

namespace router::specctra {
namespace {

using testing::RealDesign;

struct PadKey {
  std::string reference;
  std::string number;
  std::string net;
  auto operator<=>(const PadKey&) const = default;
};

std::multimap<PadKey, Point> PadPositions(const Board& board) {
  std::multimap<PadKey, Point> out;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      out.emplace(PadKey{footprint.reference, pad.number, pad.net_name}, board.PadBoardPosition(footprint, pad));
    }
  }
  return out;
}

bool Near(Point a, Point b) { return std::llabs(a.x - b.x) <= 1000 && std::llabs(a.y - b.y) <= 1000; }

// The KiCad board of the same design with its copper and zones removed.
Board UnroutedKicadBoard(const RealDesign& design) {
  Board board = kicad::KicadReader().Read(testing::KicadBoardPath(design));
  board.tracks.clear();
  board.arcs.clear();
  board.vias.clear();
  board.zones.clear();
  board.RebuildDerivedData();
  return board;
}

ReadResult ReadDesign(const RealDesign& design) {
  if (!design.planes) return DsnReader().Read(ReadRequest{testing::DesignPath(design)});
  const std::string text = testing::WithoutPlanes(testing::ReadText(testing::DesignPath(design)));
  return testing::ParseDesign(text, design.name + ".dsn");
}

TEST(DsnRealBoardTest, ExportsWithPlanesAreBlockedByThemAlone) {
  ROUTER_REQUIRE_BOARDS();
  for (const RealDesign& design : testing::RealDesigns()) {
    if (!design.planes) continue;
    SCOPED_TRACE(design.name);
    const ReadResult result = DsnReader().Read(ReadRequest{testing::DesignPath(design)});
    EXPECT_FALSE(result.board.has_value());
    EXPECT_FALSE(result.context.has_value());
    EXPECT_TRUE(result.report.diagnostics.empty());
    std::vector<std::string> blocking;
    for (const CapabilityRecord& record : result.report.capabilities.Records()) {
      if (record.disposition == Disposition::Blocking) blocking.push_back(record.code + ": " + record.detail);
    }
    if (design.name == "carte_test") {
      EXPECT_EQ(blocking, (std::vector<std::string>{
                              "DSN_CAP_VIA_UNSUPPORTED: more than one via padstack is referenced",
                              "DSN_CAP_VIA_UNSUPPORTED: class pwr uses via Via[0-1]_1200:600_um, not the structure's "
                              "Via[0-1]_900:600_um",
                              "DSN_CAP_PLANE_UNSUPPORTED: a copper plane is declared and this project does not model one",
                          }));
      EXPECT_TRUE(testing::ParseDesign(testing::WithoutPlanes(testing::ReadText(testing::DesignPath(design))))
                      .report.capabilities.HasCode("DSN_CAP_VIA_UNSUPPORTED"));
    } else {
      EXPECT_EQ(blocking, (std::vector<std::string>{
                              "DSN_CAP_PLANE_UNSUPPORTED: a copper plane is declared and this project does not model one"}));
    }
  }
}

TEST(DsnRealBoardTest, EveryExportReadsWithTheCountsOfItsBoard) {
  ROUTER_REQUIRE_BOARDS();
  for (const RealDesign& design : testing::RealDesigns()) {
    if (design.name == "carte_test") continue;
    SCOPED_TRACE(design.name);
    const ReadResult result = ReadDesign(design);
    ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
    ASSERT_TRUE(result.context.has_value());
    EXPECT_FALSE(result.report.Blocked());
    const Board& board = *result.board;
    EXPECT_EQ(board.CopperLayerCount(), design.layers);
    EXPECT_EQ(result.context->layers.size(), design.layers);
    EXPECT_EQ(board.footprints.size(), design.footprints);
    EXPECT_EQ(testing::PadCount(board), design.pads);
    EXPECT_EQ(board.nets.size(), design.nets + 1);
    EXPECT_EQ(result.context->net_names.size(), design.nets);
  }
}

TEST(DsnRealBoardTest, TastexxKeepsItsSignalKeepoutsOnBothLayers) {
  ROUTER_REQUIRE_BOARDS();
  const RealDesign& design = testing::RealDesigns()[6];
  ASSERT_EQ(design.name, "tastexx");
  const ReadResult result = ReadDesign(design);
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const std::vector<std::string> both = {"F.Cu", "B.Cu"};
  uint64_t structure = 0;
  for (const Keepout& keepout : result.board->keepouts) {
    if (keepout.name != "structure signal") continue;
    ++structure;
    EXPECT_EQ(keepout.layers, both);
    EXPECT_GE(keepout.polygon.size(), 3u);
  }
  EXPECT_EQ(structure, 5u);
}

TEST(DsnRealBoardTest, PadsLieWhereTheKicadReaderPutsThem) {
  ROUTER_REQUIRE_BOARDS();
  for (const RealDesign& design : testing::RealDesigns()) {
    if (design.name == "carte_test") continue;
    SCOPED_TRACE(design.name);
    const ReadResult result = ReadDesign(design);
    ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
    const std::multimap<PadKey, Point> kicad = PadPositions(kicad::KicadReader().Read(testing::KicadBoardPath(design)));
    for (const auto& [key, at] : PadPositions(*result.board)) {
      const auto [begin, end] = kicad.equal_range(key);
      const bool found = std::any_of(begin, end, [&at](const auto& entry) { return Near(entry.second, at); });
      EXPECT_TRUE(found) << key.reference << " pad " << key.number << " net " << key.net << " at (" << at.x << ", "
                         << at.y << ")" << (begin == end ? " has no KiCad pad of that key" : "");
    }
  }
}

TEST(DsnRealBoardTest, OpenConnectionsMatchTheKicadBoardWithoutCopper) {
  ROUTER_REQUIRE_BOARDS();
  for (const RealDesign& design : testing::RealDesigns()) {
    if (design.name == "carte_test") continue;
    SCOPED_TRACE(design.name);
    const ReadResult result = ReadDesign(design);
    ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
    const Board kicad = UnroutedKicadBoard(design);
    EXPECT_EQ(result.board->airwires.size(), kicad.airwires.size());
  }
}

TEST(DsnRealBoardTest, RepeatReadsAreIdentical) {
  ROUTER_REQUIRE_BOARDS();
  for (const RealDesign& design : testing::RealDesigns()) {
    SCOPED_TRACE(design.name);
    const ReadResult first = DsnReader().Read(ReadRequest{testing::DesignPath(design)});
    const ReadResult second = DsnReader().Read(ReadRequest{testing::DesignPath(design)});
    EXPECT_EQ(first.context, second.context);
    EXPECT_EQ(first.report.parse_statistics, second.report.parse_statistics);
    EXPECT_EQ(testing::ResultFingerprint(first), testing::ResultFingerprint(second));
  }
}

}  // namespace
}  // namespace router::specctra
