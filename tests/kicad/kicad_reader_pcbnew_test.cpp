// What KiCad itself makes of boards we read: KiCad's own count of unconnected
// items (connectivity of the loaded board, zone fills as stored) against our
// open connections, on small KiCad 6 boards written for the test.

#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_reader.h"
#include "kicad_writer_support.h"
#include "support/kicad_check.h"

namespace router::kicad {
namespace {

std::string JumperBoard(const std::string& drawing) {
  return R"((kicad_pcb (version 20211014) (generator pcbnew)
  (general (thickness 1.6))
  (paper "A4")
  (layers (0 "F.Cu" signal) (31 "B.Cu" signal) (37 "F.SilkS" user) (39 "F.Mask" user) (44 "Edge.Cuts" user))
  (setup (pad_to_mask_clearance 0))
  (net 0 "")
  (net 1 "A")
  (gr_rect (start 0 0) (end 20 10) (layer "Edge.Cuts") (width 0.1) (fill none))
  (footprint "Fixture:Jumper" (layer "F.Cu") (at 10 5)
    (fp_text reference "JP1" (at 0 -1.5) (layer "F.SilkS") (effects (font (size 0.5 0.5) (thickness 0.1))))
    (pad "1" smd rect (at -1 0) (size 1 1) (layers "F.Cu" "F.Mask") (net 1 "A"))
    (pad "2" smd rect (at 1 0) (size 1 1) (layers "F.Cu" "F.Mask") (net 1 "A"))
)" + drawing + "  )\n)\n";
}

// A copper drawing touching two pads of one net does not join them: KiCad
// 6's connectivity holds tracks, arcs, vias, pads and zones, never drawings,
// so the pads stay one open connection apart whatever copper is drawn
// between them, in the footprint or on the board.
TEST(KicadReaderPcbnewTest, CopperDrawingsJoinNoPadsAsKicadCounts) {
  ROUTER_REQUIRE_KICAD();
  writer_testing::ScratchFolder folder;
  struct Case {
    const char* name;
    std::string drawing;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"footprint line on F.Cu", "    (fp_line (start -1 0) (end 1 0) (layer \"F.Cu\") (width 0.3))\n"},
      {"footprint line on B.Cu", "    (fp_line (start -1 0) (end 1 0) (layer \"B.Cu\") (width 0.3))\n"},
      {"footprint polygon on F.Cu",
       "    (fp_poly (pts (xy -1 -0.2) (xy 1 -0.2) (xy 1 0.2) (xy -1 0.2)) (layer \"F.Cu\") (width 0) (fill solid))\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder / (std::string("jumper-") + std::to_string(&c - cases) + ".kicad_pcb");
    writer_testing::WriteFile(path, JumperBoard(c.drawing));
    const Board board = KicadReader().Read(path);
    const ::router::testing::KicadCheckResult kicad =
        ::router::testing::RunKicadCheck(path, ::router::testing::KicadCheckOptions{false, {}, {}, {}});
    ASSERT_TRUE(kicad.ran) << kicad.error << "\n" << kicad.output;
    EXPECT_EQ(kicad.unconnected, 1);
    EXPECT_EQ(static_cast<int64_t>(board.airwires.size()), kicad.unconnected);
  }
  // The same for a line drawn on the board between the pads.
  const std::filesystem::path path = folder / "jumper-board-line.kicad_pcb";
  std::string text = JumperBoard("");
  text.insert(text.find("  (footprint"), "  (gr_line (start 9 5) (end 11 5) (layer \"F.Cu\") (width 0.3))\n");
  writer_testing::WriteFile(path, text);
  const ::router::testing::KicadCheckResult kicad =
      ::router::testing::RunKicadCheck(path, ::router::testing::KicadCheckOptions{false, {}, {}, {}});
  ASSERT_TRUE(kicad.ran) << kicad.error << "\n" << kicad.output;
  EXPECT_EQ(static_cast<int64_t>(KicadReader().Read(path).airwires.size()), kicad.unconnected);
  EXPECT_EQ(kicad.unconnected, 1);
}

}  // namespace
}  // namespace router::kicad
