// Designs the board cannot hold are refused, never taken half: coordinates
// beyond the board's range, layers named twice or too many, keep-outs and
// pads on layers the design lacks, keep-outs of one kind, shapes of no area.

#include <gtest/gtest.h>

#include <string>

#include "specctra/specctra_reader.h"
#include "specctra_reader_fixture.h"
#include "specctra_support.h"

namespace router::specctra {
namespace {

using testing::Edited;
using testing::kFixtureDesign;
using Edits = std::vector<std::pair<std::string, std::string>>;

ReadResult Read(const Edits& edits) { return testing::ParseDesign(Edited(kFixtureDesign, edits)); }

struct MendCase {
  const char* name;
  Edits edits;
  const char* construct;
  const char* code;
  const char* detail;
};

std::string SignalLayers(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string name = i == 0 ? "F.Cu" : i == count - 1 ? "B.Cu" : "L" + std::to_string(i);
    out += "(layer " + name + " (type signal) (property (index " + std::to_string(i) + ")))\n";
  }
  return out;
}

TEST(DsnReaderMendsTest, RefusalTable) {
  const std::string two_layers =
      "(layer F.Cu (type signal) (property (index 0)))\n    (layer B.Cu (type signal) (property (index 1)))";
  const std::vector<MendCase> cases = {
      // The board holds coordinates within ±(2^31 − 1) nm.
      {"boundary beyond the range", {{"10000 -8000  0 -8000", "2147483.648 -8000  0 -8000"}},
       "pcb.structure.boundary.path", "DSN_NUM_INEXACT", "a boundary coordinate does not convert exactly"},
      {"rect corners beyond the range", {{"(rect F.Cu -300 -200 300 200)", "(rect F.Cu 9000000000000 0 9000000000000 1)"}},
       "pcb.library.padstack.shape", "DSN_NUM_INEXACT", "a rect corner does not convert exactly"},
      {"oval aperture beyond the range",
       {{"(rect F.Cu -300 -200 300 200)", "(path F.Cu 9223372036854775 -100 0 100 0)"}}, "pcb.library.padstack.shape",
       "DSN_NUM_INEXACT", "an oval pad does not convert exactly"},
      {"pad placed beyond the range", {{"(place R1 1000 -2000", "(place R1 2147483 -2000"}},
       "pcb.placement.component.place", "DSN_NUM_OVERFLOW", "a placed pad lies outside the coordinate range"},
      {"keepout placed beyond the range",
       {{"(place R1 1000 -2000", "(place R1 2147000 -2000"},
        {"(pin Rect 2 500 0)", "(pin Rect 2 -500 0) (keepout \"\" (circle F.Cu 2000))"}},
       "pcb.placement.component.place", "DSN_NUM_OVERFLOW", "a placed keepout lies outside the coordinate range"},
      {"structure keepout beyond the range",
       {{"(via \"Via600\")", "(via \"Via600\") (keepout \"\" (circle F.Cu 2000 2147483 0))"}}, "pcb.structure.keepout",
       "DSN_NUM_OVERFLOW", "a keepout lies outside the coordinate range"},
      // A keep-out or a pad on a layer the design does not have.
      {"structure keepout on an unknown layer",
       {{"(via \"Via600\")", "(via \"Via600\") (keepout \"\" (polygon Top 0 0 0 10 0 10 10))"}},
       "pcb.structure.keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED",
       "a keepout names layer Top, which is not a signal layer of the design"},
      {"image keepout on an unknown layer",
       {{"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (keepout \"\" (circle Top 100))"}}, "pcb.library.image.keepout",
       "DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout names layer Top, which is not a signal layer of the design"},
      {"pad on an unknown layer", {{"(rect F.Cu -300 -200 300 200)", "(rect Top -300 -200 300 200)"}},
       "pcb.library.image.pin", "DSN_CAP_PAD_UNSUPPORTED",
       "pin R1-1 names layer Top, which is not a signal layer of the design"},
      // Keep-outs of one kind leave no board record.
      {"wire keepout", {{"(via \"Via600\")", "(via \"Via600\") (wire_keepout \"\" (polygon signal 0 0 0 1 0 1 1))"}},
       "pcb.structure.wire_keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED", "wire_keepout is not modelled"},
      {"via keepout in an image",
       {{"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (via_keepout \"\" (circle F.Cu 100))"}},
       "pcb.library.image.via_keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED", "via_keepout is not modelled"},
      // Layers the board cannot hold.
      {"layer named twice", {{two_layers, two_layers + "\n(layer B.Cu (type signal) (property (index 2)))"}},
       "pcb.structure.layer", "DSN_CAP_LAYER_ORDER_AMBIGUOUS", "layer B.Cu is declared more than once"},
      {"65 signal layers", {{two_layers, SignalLayers(65)}}, "pcb.structure.layer", "DSN_CAP_LAYER_COUNT_UNSUPPORTED",
       "at most 64 signal layers are admitted"},
      // Shapes and centres.
      {"circle centre", {{"(rect F.Cu -300 -200 300 200)", "(circle F.Cu 600 0.0001 0)"}}, "pcb.library.padstack.shape",
       "DSN_NUM_INEXACT", "a circle centre does not convert exactly"},
      {"circle of no diameter", {{"(rect F.Cu -300 -200 300 200)", "(circle F.Cu 0)"}}, "pcb.library.padstack.shape",
       "DSN_CAP_PAD_UNSUPPORTED", "a padstack shape encloses no area"},
      {"rect of no height", {{"(rect F.Cu -300 -200 300 200)", "(rect F.Cu -300 200 300 200)"}},
       "pcb.library.padstack.shape", "DSN_CAP_PAD_UNSUPPORTED", "a padstack shape encloses no area"},
      {"oval of negative aperture", {{"(rect F.Cu -300 -200 300 200)", "(path F.Cu -400 -100 0 100 0)"}},
       "pcb.library.padstack.shape", "DSN_CAP_PAD_UNSUPPORTED", "a padstack shape encloses no area"},
      {"keepout circle of no diameter",
       {{"(via \"Via600\")", "(via \"Via600\") (keepout \"\" (circle F.Cu 0))"}}, "pcb.structure.keepout",
       "DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout circle encloses no area"},
      {"keepout circle of negative diameter",
       {{"(pin Rect 2 500 0)", "(pin Rect 2 500 0) (keepout \"\" (circle F.Cu -10))"}}, "pcb.library.image.keepout",
       "DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout circle encloses no area"},
      {"keepout triangle closed on itself",
       {{"(via \"Via600\")", "(via \"Via600\") (keepout \"\" (polygon F.Cu 0  0 0  10 0  0 0))"}},
       "pcb.structure.keepout", "DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout polygon encloses no area"},
  };
  for (const MendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult result = Read(c.edits);
    EXPECT_FALSE(result.board.has_value());
    bool found = false;
    for (const CapabilityRecord& record : result.report.capabilities.Records()) {
      if (record.construct == c.construct && record.code == c.code && record.detail == c.detail &&
          record.disposition == Disposition::Blocking) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << testing::BlockingLines(result.report);
  }
}

TEST(DsnReaderMendsTest, SixtyFourSignalLayersAreAdmitted) {
  const std::string two_layers =
      "(layer F.Cu (type signal) (property (index 0)))\n    (layer B.Cu (type signal) (property (index 1)))";
  std::string via = "(padstack Via600";
  for (int i = 0; i < 64; ++i) {
    via += " (shape (circle " + std::string(i == 0 ? "F.Cu" : i == 63 ? "B.Cu" : "L" + std::to_string(i)) + " 600))";
  }
  const ReadResult result = Read({{two_layers, SignalLayers(64)},
                                  {"(padstack Via600 (shape (circle F.Cu 600)) (shape (circle B.Cu 600))", via}});
  EXPECT_FALSE(result.report.capabilities.HasCode("DSN_CAP_LAYER_COUNT_UNSUPPORTED"));
  ASSERT_TRUE(result.context.has_value()) << testing::BlockingLines(result.report);
  EXPECT_EQ(result.context->layers.size(), 64u);
}

TEST(DsnReaderMendsTest, SignalCoversEveryLayerForKeepoutsAndPads) {
  const ReadResult result = Read({{"(rect F.Cu -300 -200 300 200)", "(circle signal 600)"},
                                  {"(via \"Via600\")", "(via \"Via600\") (keepout \"\" (circle signal 100))"}});
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  const std::vector<std::string> both = {"F.Cu", "B.Cu"};
  ASSERT_EQ(result.board->keepouts.size(), 1u);
  EXPECT_EQ(result.board->keepouts[0].layers, both);
  EXPECT_EQ(result.board->footprints[0].pads[0].layers, both);
  EXPECT_EQ(result.board->footprints[1].pads[0].layers, both);
}

TEST(DsnReaderMendsTest, CoordinatesAtTheBoundAreKept) {
  const ReadResult result = Read({{"10000 -8000  0 -8000", "2147483.647 -2147483.647  0 -8000"}});
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  EXPECT_EQ(result.board->graphics[0].points[2], (Point{2147483647, 2147483647}));
}

}  // namespace
}  // namespace router::specctra
