#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/fanout/package_shape.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

Pad MakePad(std::string type, Point offset, Point size, std::vector<std::string> layers = {"F.Cu"}) {
  Pad pad;
  pad.type = std::move(type);
  pad.shape = "rect";
  pad.offset = offset;
  pad.size = size;
  pad.layers = std::move(layers);
  return pad;
}

Footprint WithPads(std::vector<Pad> pads, std::string reference = "U1") {
  Footprint footprint;
  footprint.reference = std::move(reference);
  footprint.pads = std::move(pads);
  return footprint;
}

// A rows x columns grid of surface (or through-hole) pads at the pitch.
std::vector<Pad> Grid(int rows, int columns, int64_t pitch, const std::string& type = "smd",
                      int64_t size = 400000) {
  std::vector<Pad> pads;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      pads.push_back(MakePad(type, {c * pitch, r * pitch}, {size, size},
                             type == "smd" ? std::vector<std::string>{"F.Cu"} : std::vector<std::string>{"*.Cu"}));
    }
  }
  return pads;
}

// A quad package: n pads per side at the pitch around a square, optionally
// with an exposed centre pad and four paste sub-pads inside it.
std::vector<Pad> Quad(int per_side, int64_t pitch, bool exposed) {
  std::vector<Pad> pads;
  const int64_t span = (per_side + 1) * pitch;
  for (int i = 1; i <= per_side; ++i) {
    pads.push_back(MakePad("smd", {i * pitch, 0}, {250000, 800000}));
    pads.push_back(MakePad("smd", {i * pitch, span}, {250000, 800000}));
    pads.push_back(MakePad("smd", {0, i * pitch}, {800000, 250000}));
    pads.push_back(MakePad("smd", {span, i * pitch}, {800000, 250000}));
  }
  if (exposed) {
    pads.push_back(MakePad("smd", {span / 2, span / 2}, {3 * kMm, 3 * kMm}));
    for (const int64_t dx : {-kMm, kMm}) {
      for (const int64_t dy : {-kMm, kMm}) {
        pads.push_back(MakePad("smd", {span / 2 + dx, span / 2 + dy}, {800000, 800000}, {"F.Paste", "F.Cu"}));
      }
    }
  }
  return pads;
}

TEST(PackageShapeTest, NothingToClassify) {
  const std::vector<Footprint> empty = {
      WithPads({}),
      WithPads({MakePad("np_thru_hole", {0, 0}, {kMm, kMm}, {"*.Cu"})}),
      WithPads({MakePad("smd", {0, 0}, {kMm, kMm}, {"F.SilkS"}), MakePad("smd", {kMm, 0}, {kMm, kMm}, {})}),
      WithPads({MakePad("smd", {0, 0}, {0, kMm}), MakePad("smd", {kMm, 0}, {kMm, -1})}),
  };
  for (const Footprint& f : empty) EXPECT_EQ(ClassifyPackage(f), PackageShape{});
}

TEST(PackageShapeTest, FamiliesByPadPattern) {
  struct Case {
    const char* what;
    Footprint footprint;
    PackageShape shape;
  };
  std::vector<Pad> resistor = {MakePad("smd", {-750000, 0}, {600000, 900000}),
                               MakePad("smd", {750000, 0}, {600000, 900000})};
  std::vector<Pad> unequal = resistor;
  unequal[1].size = {700000, 900000};
  std::vector<Pad> row;
  for (int i = 0; i < 10; ++i) row.push_back(MakePad("smd", {i * 650000, 0}, {300000, 1500000}));
  std::vector<Pad> header;
  for (int i = 0; i < 20; ++i) {
    header.push_back(MakePad("thru_hole", {0, i * 2540000}, {1700000, 1700000}, {"*.Cu"}));
    header.push_back(MakePad("thru_hole", {2540000, i * 2540000}, {1700000, 1700000}, {"*.Cu"}));
  }
  std::vector<Pad> depopulated = Grid(5, 5, 800000);
  depopulated.erase(depopulated.begin() + 12);  // the centre ball
  std::vector<Pad> mixed = Grid(3, 3, kMm);
  mixed[4].type = "thru_hole";
  const std::vector<Case> cases = {
      {"one pad", WithPads({MakePad("smd", {0, 0}, {kMm, kMm})}), {PackageFamily::Single, 1, 0, 0, 0, false}},
      {"equal chip", WithPads(resistor), {PackageFamily::Chip, 2, 1500000, 1, 2, false}},
      {"unequal two-pad part", WithPads(unequal), {PackageFamily::SmallOutline, 2, 1500000, 1, 0, false}},
      {"a row of ten", WithPads(row), {PackageFamily::SmallOutline, 10, 650000, 1, 0, false}},
      {"2 x 20 header", WithPads(header), {PackageFamily::ThroughHoleInline, 40, 2540000, 2, 0, false}},
      {"3 x 3 header", WithPads(Grid(3, 3, 2540000, "thru_hole", 1700000)),
       {PackageFamily::ThroughHoleGrid, 9, 2540000, 3, 3, false}},
      {"full ball grid", WithPads(Grid(6, 8, 800000)), {PackageFamily::GridArray, 48, 800000, 6, 8, false}},
      {"depopulated centre", WithPads(depopulated), {PackageFamily::GridArray, 24, 800000, 5, 5, false}},
      {"quad flat", WithPads(Quad(8, 500000, false)), {PackageFamily::QuadFlat, 32, 500000, 4, 0, false}},
      {"quad no-lead", WithPads(Quad(8, 500000, true)), {PackageFamily::QuadNoLead, 32, 500000, 4, 0, true}},
      {"mixed grid", WithPads(mixed), {PackageFamily::Other, 9, 0, 0, 0, false}},
  };
  for (const Case& c : cases) {
    const PackageShape shape = ClassifyPackage(c.footprint);
    EXPECT_EQ(PackageFamilyName(shape.family), PackageFamilyName(c.shape.family)) << c.what;
    EXPECT_EQ(shape.pads, c.shape.pads) << c.what;
    EXPECT_EQ(shape.pitch, c.shape.pitch) << c.what;
    EXPECT_EQ(shape.lines, c.shape.lines) << c.what;
    EXPECT_EQ(shape.columns, c.shape.columns) << c.what;
    EXPECT_EQ(shape.exposed_pad, c.shape.exposed_pad) << c.what;
  }
}

TEST(PackageShapeTest, OnlyPadsInsideAnExposedPad) {
  // Five pads: a large centre pad in the middle third and four small pads
  // centred in it, the pattern's box spanned by the small ones.
  std::vector<Pad> pads = {MakePad("smd", {0, 0}, {3 * kMm, 3 * kMm})};
  for (const int64_t dx : {-kMm, kMm}) {
    for (const int64_t dy : {-kMm, kMm}) pads.push_back(MakePad("smd", {dx, dy}, {100000, 100000}));
  }
  const PackageShape shape = ClassifyPackage(WithPads(pads));
  EXPECT_EQ(shape.family, PackageFamily::Other);
  EXPECT_EQ(shape.pads, 0u);
  EXPECT_TRUE(shape.exposed_pad);
}

TEST(PackageShapeTest, LinesDoNotChain) {
  // Offsets 0, 900 and 1800 on x make two lines, 0 and 1800, so three pads
  // on a 5 mm y pitch form a two-column pattern.
  const std::vector<Pad> pads = {MakePad("smd", {0, 0}, {kMm, kMm}), MakePad("smd", {900, 5 * kMm}, {kMm, kMm}),
                                 MakePad("smd", {1800, 10 * kMm}, {kMm, kMm})};
  const PackageShape shape = ClassifyPackage(WithPads(pads));
  EXPECT_EQ(shape.family, PackageFamily::SmallOutline);
  EXPECT_EQ(shape.lines, 2);  // nx = 2 < ny = 3: measured along the columns
}

TEST(PackageShapeTest, FamilyNames) {
  const std::vector<std::pair<int, std::string_view>> names = {
      {0, "other"},       {1, "single"},       {2, "chip"},
      {3, "small-outline"}, {4, "quad-flat"},  {5, "quad-no-lead"},
      {6, "grid-array"},  {7, "through-hole-inline"}, {8, "through-hole-grid"},
      {9, "other"},       {-1, "other"}};
  for (const auto& [value, text] : names) EXPECT_EQ(PackageFamilyName(static_cast<PackageFamily>(value)), text);
}

TEST(PackageShapeTest, GridStepFromThePackageWithMostPads) {
  Board board;
  EXPECT_EQ(GridStepFromPackages(board, 500000, 25000).step, 500000);
  board.footprints.push_back(WithPads({MakePad("smd", {0, 0}, {kMm, kMm})}, "TP1"));  // pitch 0
  const PackageGridStep none = GridStepFromPackages(board, 500000, 25000);
  EXPECT_EQ(none.step, 500000);
  EXPECT_TRUE(none.reference.empty());

  board.footprints.push_back(WithPads(Grid(6, 6, 400000, "smd", 250000), "U1"));
  board.footprints.push_back(WithPads(Grid(2, 10, 1270000, "thru_hole", 900000), "J1"));
  const PackageGridStep step = GridStepFromPackages(board, 500000, 25000);
  EXPECT_EQ(step.reference, "U1");
  EXPECT_EQ(step.family, PackageFamily::GridArray);
  EXPECT_EQ(step.pads, 36u);
  EXPECT_EQ(step.pitch, 400000);
  EXPECT_EQ(step.step, 100000);
  EXPECT_EQ(GridStepFromPackages(board, 500000, 150000).step, 150000);

  // Equal pad counts: the smaller pitch; equal pitches: the first.
  Board tie;
  tie.footprints.push_back(WithPads(Grid(6, 6, 800000), "U7"));
  tie.footprints.push_back(WithPads(Grid(6, 6, 500000), "U8"));
  tie.footprints.push_back(WithPads(Grid(6, 6, 500000), "U9"));
  EXPECT_EQ(GridStepFromPackages(tie, 500000, 25000).reference, "U8");
  // A chosen footprint without a reference is no choice.
  Board unnamed;
  unnamed.footprints.push_back(WithPads(Grid(6, 6, 500000), ""));
  EXPECT_EQ(GridStepFromPackages(unnamed, 500000, 25000).step, 500000);
  unnamed.footprints.push_back(WithPads(Grid(2, 2, 1000000), "U2"));
  EXPECT_EQ(GridStepFromPackages(unnamed, 500000, 25000).reference, "U2");
}

}  // namespace
}  // namespace router::routing
