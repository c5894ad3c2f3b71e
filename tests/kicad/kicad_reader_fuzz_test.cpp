// Mutated board texts: every outcome is a board or a positioned ParseError,
// never a crash, a hang or another exception.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kicad/kicad_reader.h"

namespace router::kicad {
namespace {

const char* kSeedBoard = R"((kicad_pcb (version 20211014) (generator pcbnew)
  (layers (0 "F.Cu" signal) (31 "B.Cu" signal) (44 "Edge.Cuts" user))
  (setup (pad_to_mask_clearance 0.05) (solder_mask_min_width 0.1))
  (net 0 "") (net 1 "GND") (net 2 "VCC")
  (gr_rect (start 0 0) (end 40 30) (layer "Edge.Cuts") (width 0.1))
  (gr_text "T1 ${X}" (at 5 5 45.5) (layer "F.Cu") (effects (font (size 1 1.2) (thickness 0.15) bold) (justify left)))
  (gr_poly (pts (xy 1 1) (xy 2 1) (xy 2 2)) (layer "B.Cu") (width 0) (fill solid) (net 1))
  (footprint "R" locked (layer "F.Cu") (at 10 10 90)
    (property "Reference" "R1")
    (fp_text reference "R1" (at 0 -1.5) (layer "F.Cu") (effects (font (size 1 1) (thickness 0.15))))
    (fp_line (start -1 -1) (end 1 -1) (layer "F.CrtYd") (width 0.05))
    (fp_line (start 1 -1) (end 1 1) (layer "F.CrtYd") (width 0.05))
    (fp_circle (center 0 0) (end 0.5 0) (layer "B.CrtYd") (width 0.05))
    (pad "1" smd roundrect (at -0.5 0 90) (size 0.6 0.5) (layers "F.Cu" "F.Mask") (roundrect_rratio 0.25)
      (net 1 "GND") (chamfer top_left) (clearance 0.1))
    (pad "2" thru_hole trapezoid (at 0.5 0) (size 1 1) (rect_delta 0.2 0) (drill oval 0.6 0.4 (offset 0 0.1))
      (layers "*.Cu") (net 2 "VCC"))
    (pad "3" smd custom (at 0 1) (size 0.5 0.5) (layers "F.Cu")
      (primitives (gr_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)) (width 0.1) (fill yes))
        (gr_arc (start 0 0) (mid 1 1) (end 2 0) (width 0.2))))
    (zone (layers "*.Cu") (keepout (tracks not_allowed) (vias allowed)) (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))))
  (segment (start 1 1) (end 2 2) (width 0.25) (layer "F.Cu") (net 1))
  (arc (start 0 0) (mid 1 1) (end 2 0) (width 0.2) (layer "F.Cu") (net "VCC"))
  (via (at 3 3) (size 0.8) (drill 0.4) (layers "F.Cu" "B.Cu") (net 2))
  (zone (net 1) (net_name "GND") (layers "F.Cu" "B.Cu") (connect_pads yes (clearance 0.3)) (min_thickness 0.2)
    (fill yes (thermal_gap 0.5) (thermal_bridge_width 0.5))
    (polygon (pts (xy 0 0) (xy 10 0) (xy 10 10)))
    (filled_polygon (layer "F.Cu") (pts (xy 0 0) (xy 9 0) (xy 9 9))))
  (dimension (layer "UNDEFINED"))
))";

TEST(ReaderFuzzTest, MutatedBoardsReadOrFailWithAPosition) {
  const std::string seed = kSeedBoard;
  ASSERT_NO_THROW(KicadReader().Parse(seed));
  const std::string alphabet = "()\"\\ \n0123456789.-+eE*abcxyzFCu_";
  std::mt19937 random(12345);
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        default: text.erase(at, 1 + random() % 8); break;
      }
    }
    try {
      const Board board = KicadReader().Parse(text);
      ++read;
    } catch (const ParseError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("line ", 0), 0u);
      ++refused;
    }
  }
  // Both outcomes occur: the mutations are neither all harmless nor all fatal.
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace router::kicad
