// Open connections as KiCad counts them. Each fixture is a small KiCad 6
// board that shows one way copper of a net can be joined; the board is read,
// its derived data rebuilt, and its open connections compared with the
// unconnected items KiCad's own connectivity finds on the same file (zone
// fills as stored). The last test does the same for every real board KiCad 6
// loads. Without KiCad's Python module the comparisons skip and say so.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kicad/kicad_reader.h"
#include "kicad_writer_support.h"
#include "support/kicad_check.h"
#include "support/test_paths.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;

// A two-layer KiCad 6 board holding `body`, with nets "N1" ... "N<nets>".
std::string BoardText(const std::string& body, int nets = 1) {
  std::string text =
      "(kicad_pcb (version 20211014) (generator pcbnew)\n"
      "  (general (thickness 1.6))\n  (paper \"A4\")\n"
      "  (layers (0 \"F.Cu\" signal) (31 \"B.Cu\" signal) (34 \"B.Paste\" user) (35 \"F.Paste\" user)\n"
      "    (36 \"B.SilkS\" user) (37 \"F.SilkS\" user) (38 \"B.Mask\" user) (39 \"F.Mask\" user)\n"
      "    (44 \"Edge.Cuts\" user) (49 \"F.Fab\" user))\n"
      "  (setup (pad_to_mask_clearance 0))\n  (net 0 \"\")\n";
  for (int n = 1; n <= nets; ++n) text += fmt::format("  (net {} \"N{}\")\n", n, n);
  return text + body + "  (gr_rect (start 40 40) (end 200 200) (layer \"Edge.Cuts\") (width 0.1))\n)\n";
}

std::string FootprintText(const std::string& reference, double x, double y, const std::vector<std::string>& pads) {
  std::string text = fmt::format(
      "  (footprint \"Test:{}\" (layer \"F.Cu\") (at {} {})\n"
      "    (fp_text reference \"{}\" (at 0 0) (layer \"F.Fab\") (effects (font (size 1 1) (thickness 0.15))))\n",
      reference, x, y, reference);
  for (const std::string& pad : pads) text += "    " + pad + "\n";
  return text + "  )\n";
}

// A pad list entry; `shape` holds the type, shape and any shape options.
std::string PadText(const std::string& number, const std::string& shape, double x, double y, int angle,
                    const std::string& size, int net, const std::string& layers = "\"F.Cu\" \"F.Mask\"") {
  return fmt::format("(pad \"{}\" {} (at {} {} {}) (size {}) (layers {}) (net {} \"N{}\"))", number, shape, x, y,
                     angle, size, layers, net, net);
}

std::string TrackText(double x1, double y1, double x2, double y2, double width, const std::string& layer, int net) {
  return fmt::format("  (segment (start {} {}) (end {} {}) (width {}) (layer \"{}\") (net {}))\n", x1, y1, x2, y2,
                     width, layer, net);
}

// Our open connections after the rebuild, and KiCad's unconnected items, of
// one board file.
struct Counts {
  int64_t ours = -1;
  int64_t kicad = -1;
};

Counts CountBoth(const fs::path& file) {
  Counts counts;
  Board board = KicadReader().Read(file);
  board.RebuildDerivedData();
  counts.ours = static_cast<int64_t>(board.airwires.size());
  testing::KicadCheckOptions options;
  options.design_rule_check = false;
  const testing::KicadCheckResult check = testing::RunKicadCheck(file, options);
  EXPECT_TRUE(check.ran) << check.error << "\n" << check.output;
  counts.kicad = check.unconnected;
  return counts;
}

Counts CountBoth(const std::string& name, const std::string& text) {
  writer_testing::ScratchFolder folder;
  const fs::path file = folder / (name + ".kicad_pcb");
  std::ofstream(file) << text;
  return CountBoth(file);
}

// Through-hole pads saved from older designs list their copper as "F&B.Cu".
// Net 1 (three pads, no copper) has two open connections, not one; nets 2
// and 3 reach the connector pins by a track on the front and on the back.
TEST(KicadConnectivityTest, FrontAndBackCopperWord) {
  ROUTER_REQUIRE_KICAD();
  const std::string pin = "thru_hole circle";
  const std::string drill = "1.7 1.7) (drill 1";
  const std::string through = "F&B.Cu \"F.Paste\" \"F.SilkS\" \"F.Mask\"";
  const std::string back = "\"B.Cu\" \"B.Mask\"";
  const std::string text = BoardText(
      FootprintText("R1", 100, 100, {PadText("1", "smd rect", 0, 0, 0, "1 1", 1), PadText("2", "smd rect", 0, 10, 0, "1 1", 2)}) +
          FootprintText("J1", 110, 100,
                        {PadText("4", pin, 0, 0, 0, drill, 1, through), PadText("5", pin, 0, 10, 0, drill, 2, through),
                         PadText("6", pin, 0, 20, 0, drill, 3, through)}) +
          FootprintText("U1", 120, 100,
                        {PadText("1", "smd rect", 0, 0, 0, "1 1", 1, back), PadText("3", "smd rect", 0, 20, 0, "1 1", 3, back)}) +
          TrackText(100, 110, 110, 110, 0.25, "F.Cu", 2) + TrackText(110, 120, 120, 120, 0.25, "B.Cu", 3),
      3);
  const Counts counts = CountBoth("front_and_back", text);
  EXPECT_EQ(counts.kicad, 2);
  EXPECT_EQ(counts.ours, counts.kicad);
}

// A solder-bridge footprint: a rectangle and two near-triangular trapezoids,
// turned 45 and 315 degrees, all numbered "2" on one net and touching. KiCad
// joins them, so net 1 keeps only its connection to R1.
TEST(KicadConnectivityTest, TouchingPadsOfASolderBridge) {
  ROUTER_REQUIRE_KICAD();
  const std::string text = BoardText(
      FootprintText("JP1", 100, 100,
                    {PadText("1", "smd rect", -1.3, 0, 0, "1 1.5", 2),
                     PadText("2", "smd rect", 0, 0, 0, "0.4 1.5", 1),
                     PadText("2", "smd trapezoid", -0.45, 0, 45, "0.6 0.6) (rect_delta 0 0.59", 1),
                     PadText("2", "smd trapezoid", 0.45, 0, 315, "0.6 0.6) (rect_delta 0 0.59", 1),
                     PadText("3", "smd rect", 1.3, 0, 0, "1 1.5", 3)}) +
          FootprintText("R1", 110, 100, {PadText("1", "smd rect", 0, 0, 0, "1 1", 1)}),
      3);
  const Counts counts = CountBoth("solder_bridge", text);
  EXPECT_EQ(counts.kicad, 1);
  EXPECT_EQ(counts.ours, counts.kicad);
}

// Every pad shape against every other, each pair on its own net: placed at
// spread offsets and turns, then exactly touching, tangent and overlapping by
// 1 nm. Polygons that touch are joined; rounded copper must overlap.
TEST(KicadConnectivityTest, PadShapesMeetAsKicadJoinsThem) {
  ROUTER_REQUIRE_KICAD();
  const std::vector<std::string> shapes = {
      "smd rect (size 1 1.5)",
      "smd roundrect (size 1.5 1) (roundrect_rratio 0.25)",
      "smd oval (size 2 1)",
      "smd circle (size 1 1)",
      "smd trapezoid (size 1 1) (rect_delta 0.3 0)",
      "smd roundrect (size 1.5 1.5) (roundrect_rratio 0) (chamfer_ratio 0.2) "
      "(chamfer top_left top_right bottom_left bottom_right)",
      "smd custom (size 0.5 0.5) (options (clearance outline) (anchor circle)) "
      "(primitives (gr_poly (pts (xy 0 -0.2) (xy 1 0) (xy 0 0.2)) (width 0) (fill yes)))",
  };
  const auto pad = [](const std::string& number, const std::string& shape, double x, double y, int angle, int net) {
    return fmt::format("(pad \"{}\" {} (at {} {} {}) (layers \"F.Cu\" \"F.Mask\") (net {} \"N{}\"))", number, shape,
                       x, y, angle, net, net);
  };
  std::string body;
  int net = 0;
  const auto add = [&](const std::string& a, double x, double y, int angle_a, const std::string& b, int angle_b) {
    ++net;
    body += FootprintText(fmt::format("P{}", net), 42 + (net % 40) * 3.5, 42 + (net / 40) * 3.5,
                          {pad("1", a, 0, 0, angle_a, net), pad("2", b, x, y, angle_b, net)});
  };
  // A fixed scatter of offsets (0.3 to 2.2 mm away, any direction) and turns.
  uint64_t state = 12345;
  const auto next = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  const int turns[] = {0, 30, 45, 60, 90};
  for (const std::string& a : shapes) {
    for (const std::string& b : shapes) {
      for (int k = 0; k < 5; ++k) {
        const double angle = next() * 2 * M_PI;
        const double distance = 0.3 + next() * 1.9;
        const double x = std::round(distance * std::cos(angle) * 10000) / 10000;
        const double y = std::round(distance * std::sin(angle) * 10000) / 10000;
        add(a, x, y, turns[static_cast<int>(next() * 5) % 5], b, turns[static_cast<int>(next() * 5) % 5]);
      }
    }
  }
  const std::string& rect = shapes[0];
  const std::string& circle = shapes[3];
  const std::string square = "smd rect (size 1 1)";
  add(square, 1, 0, 0, square, 0);               // edges touching
  add(square, 1, 1, 0, square, 0);               // corners touching
  add(square, 1.000001, 0, 0, square, 0);        // 1 nm apart
  add(square, 1.2071, 0, 45, square, 0);         // a turned corner on an edge
  add(square, 1, 0, 0, circle, 0);               // tangent circle
  add(square, 0.999999, 0, 0, circle, 0);        // circle overlapping by 1 nm
  add(circle, 0.999999, 0, 0, circle, 0);        // circles overlapping by 1 nm
  add(square, 1.25, 0, 0, shapes[1], 0);         // a rounded side exactly on an edge
  add(square, 0.5, 1, 0, shapes[2], 0);          // an oval's side on a corner
  add(square, 1, 0, 0, "smd trapezoid (size 1 1) (rect_delta 0 0.4)", 0);
  add(rect, 1.5, 0, 0, shapes[6], 180);          // a custom pad's tip on an edge
  const Counts counts = CountBoth("pad_shapes", BoardText(body, net));
  EXPECT_GT(counts.kicad, 0);
  EXPECT_LT(counts.kicad, net);
  EXPECT_EQ(counts.ours, counts.kicad);
}

// Tracks join a pad wherever their copper meets it: an end outside the pad
// within the track's half width, a track over the pad's anchor or over its
// edge, a track crossing it with neither end inside. A track whose end cap
// only reaches the edge is apart.
TEST(KicadConnectivityTest, TracksMeetingPads) {
  ROUTER_REQUIRE_KICAD();
  std::string body;
  int net = 0;
  const auto add = [&](const std::string& shape, const std::string& size, double x1, double y1, double x2, double y2,
                       double width) {
    ++net;
    const double x = 60 + (net % 6) * 20;
    const double y = 60 + (net / 6) * 20;
    body += FootprintText(fmt::format("A{}", net), x, y, {PadText("1", shape, 0, 0, 0, size, net)});
    body += FootprintText(fmt::format("B{}", net), x + 10, y, {PadText("1", "smd rect", 0, 0, 0, "1 1", net)});
    body += TrackText(x + x1, y + y1, x + x2, y + y2, width, "F.Cu", net);
    body += TrackText(x + x2, y + y2, x + 10, y, width, "F.Cu", net);
  };
  add("smd circle", "1 1", 0.6, 0, 0.6, 0.001, 0.4);   // end outside, within the half width
  add("smd circle", "1 1", 0.71, 0, 0.71, 0.001, 0.4);  // end outside, beyond it
  add("smd circle", "1 1", 0, -1, 0, 1, 0.25);           // over the anchor
  add("smd rect", "2 2", 0.8, -1, 0.8, 1.5, 0.25);       // over the edge
  add("smd rect", "2 2", 0.995, 0.5, 1.5, 0.5, 0.1);     // end inside, near the edge
  add("smd rect", "2 2", -1, 0.5, 1.5, 0.5, 0.1);        // crossing, no end inside
  add("smd rect", "1 1", 0.75, 0, 1.5, 0, 0.5);          // end cap touching the edge
  add("smd roundrect", "2 1) (roundrect_rratio 0.25", 0.9, 0.55, 1.5, 0.55, 0.2);
  add("smd oval", "2 1", -1.2, 0.6, 1.5, 0.6, 0.25);
  const Counts counts = CountBoth("tracks_meeting_pads", BoardText(body, net));
  EXPECT_GT(counts.kicad, 0);
  EXPECT_EQ(counts.ours, counts.kicad);
}

// Stitching vias drawn as footprints of one through-hole pad (reference
// REF**, every copper layer, solid zone connection and no zone): on a track
// beside its centre line, on a pad's edge, stacked on each other, and joined
// only through a back-side track.
TEST(KicadConnectivityTest, StackedViaFootprints) {
  ROUTER_REQUIRE_KICAD();
  const auto via = [](double x, double y, int net) {
    return FootprintText("REF**", x, y,
                         {PadText("1", "thru_hole circle", 0, 0, 0, "0.6 0.6) (drill 0.3) (zone_connect 2", net,
                                  "*.Cu")});
  };
  const auto part = [](const std::string& reference, double x, double y, int net) {
    return FootprintText(reference, x, y, {PadText("1", "smd rect", 0, 0, 0, "1 1", net)});
  };
  const std::string body =
      // Net 1: a via beside a track's centre line, off its ends.
      part("U1", 60, 60, 1) + part("U2", 70, 60, 1) + TrackText(60, 60, 64, 60, 0.25, "F.Cu", 1) +
      TrackText(66, 60, 70, 60, 0.25, "F.Cu", 1) + via(64, 60.1, 1) + via(66, 60.2, 1) +
      TrackText(64, 60.1, 66, 60.2, 0.25, "B.Cu", 1) +
      // Net 2: vias touching a pad's edge and each other, reached on the back.
      part("U3", 60, 80, 2) + via(60.79, 80, 2) + via(61.3, 80, 2) + via(61.85, 80, 2) + part("U4", 70, 80, 2) +
      via(69.21, 80, 2) + TrackText(61.85, 80, 69.21, 80, 0.25, "B.Cu", 2) +
      // Net 3: stacked vias with nothing else, and a pad they miss.
      via(80, 60, 3) + via(80, 60, 3) + via(80.3, 60, 3) + part("U5", 81.2, 60, 3) +
      // Net 4: discs exactly tangent to a pad and to each other stay apart.
      part("U6", 60, 100, 4) + via(60.8, 100, 4) + via(61.4, 100, 4);
  const Counts counts = CountBoth("via_footprints", BoardText(body, 4));
  EXPECT_EQ(counts.kicad, 3);
  EXPECT_EQ(counts.ours, counts.kicad);
}

// A surface pad listing both outer layers counts on the front only, in
// whatever order it lists them: a back track to it leaves net 1 open, a front
// track closes net 2, and a back pad under it stays apart on net 3.
TEST(KicadConnectivityTest, SurfacePadsCountOnTheirFirstCopperLayer) {
  ROUTER_REQUIRE_KICAD();
  const std::string both = "\"B.Cu\" \"F.Cu\" \"F.Mask\"";
  const std::string back = "\"B.Cu\" \"B.Mask\"";
  const std::string body =
      FootprintText("U1", 60, 60,
                    {PadText("1", "smd rect", 0, 0, 0, "1 1", 1, both), PadText("2", "smd rect", 0, 10, 0, "1 1", 2, both),
                     PadText("3", "smd rect", 0, 20, 0, "1 1", 3, both), PadText("4", "smd rect", 0.5, 20, 0, "1 1", 3, back)}) +
      FootprintText("U2", 70, 60,
                    {PadText("1", "smd rect", 0, 0, 0, "1 1", 1, back), PadText("2", "smd rect", 0, 10, 0, "1 1", 2)}) +
      TrackText(60, 60, 70, 60, 0.25, "B.Cu", 1) + TrackText(60, 70, 70, 70, 0.25, "F.Cu", 2);
  const Counts counts = CountBoth("surface_pads", BoardText(body, 3));
  EXPECT_EQ(counts.kicad, 2);
  EXPECT_EQ(counts.ours, counts.kicad);
}

// Every real board KiCad 6 can open, unrouted and routed: our open
// connections are KiCad's unconnected items.
TEST(KicadConnectivityTest, RealBoardsCountAsKicadCounts) {
  ROUTER_REQUIRE_BOARDS();
  ROUTER_REQUIRE_KICAD();
  std::vector<fs::path> files;
  for (const fs::path& dir : {testing::BoardsDir(), testing::BoardsDir() / "modern"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().extension() == ".kicad_pcb") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    testing::KicadCheckOptions options;
    options.design_rule_check = false;
    const testing::KicadCheckResult check = testing::RunKicadCheck(file, options);
    if (!check.ran) continue;  // a newer format than KiCad 6 reads
    Board board = KicadReader().Read(file);
    board.RebuildDerivedData();
    EXPECT_EQ(static_cast<int64_t>(board.airwires.size()), check.unconnected);
    ++compared;
  }
  EXPECT_GE(compared, 14);
}

}  // namespace
}  // namespace router::kicad
