#pragma once

// A small, independent reading of the copper of a KiCad board text, for the
// writer's tests on real boards: the top-level segments, arcs and vias, the
// copper layers, the nets and the file version. It checks the writer's output
// without relying on the board reader.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::kicad::writer_testing {

struct BoardCopperText {
  int32_t version = 0;
  std::vector<std::string> copper_layers;  // in the file's layer order
  std::vector<Net> nets;
  routing::RoutePreview copper;  // the board's own segments, arcs and vias
  bool scanned = false;          // false when the text did not scan
};

BoardCopperText ScanBoardCopper(std::string_view text);

// A file of a real board: the boards folder, `name` (such as
// "modern/dac2020_bm02") and `suffix` (such as ".routed.kicad_pcb").
std::filesystem::path BoardFile(const std::string& name, const std::string& suffix);

// The items of `more` not matched one for one by an item of `less`, in the
// order of `more`.
routing::RoutePreview CopperBeyond(const routing::RoutePreview& more, const routing::RoutePreview& less);

// True when both hold the same items, whatever their order.
bool SameCopper(const routing::RoutePreview& a, const routing::RoutePreview& b);

// A real board with the designer's copper its routed original carries.
struct RealBoard {
  const char* name;  // relative to the boards folder
  uint64_t segments;
  uint64_t arcs;
  uint64_t vias;
};

inline constexpr RealBoard kRealBoards[] = {
    {"test_pads_inside_pads", 4, 0, 0},  {"custom_pads_test", 19, 0, 0},   {"ecc83-pp", 59, 0, 0},
    {"complex_hierarchy", 365, 0, 0},    {"pic_programmer", 370, 0, 6},    {"StickHub", 1111, 180, 87},
    {"carte_test", 635, 0, 12},          {"modern/dac2020_bm02", 181, 0, 4}, {"modern/dac2020_bm04", 706, 0, 44},
    {"modern/dac2020_bm07", 346, 0, 30}, {"modern/dac2020_bm08", 89, 0, 0},
};

// A test-name-safe form of a real board's file name.
std::string RealBoardTestName(const RealBoard& board);

}  // namespace router::kicad::writer_testing
