#pragma once

// A real board loaded into the product state as the real-board tests and the
// benchmarks route it: the grid stage alone (no hand-off, no plane fanout, no
// poured nets), straight copper, 20,000 expansions per search.

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/product/product_state.h"
#include "kicad/kicad_reader.h"
#include "support/test_paths.h"

namespace router::app::testing {

// NAME.kicad_pcb in the boards folder, else in its modern/ folder.
inline std::filesystem::path BoardPath(const std::string& name) {
  const std::filesystem::path root = ::router::testing::BoardsDir();
  const std::filesystem::path top = root / (name + ".kicad_pcb");
  return std::filesystem::exists(top) ? top : root / "modern" / (name + ".kicad_pcb");
}

inline ProductState LoadedForRouting(const std::string& name) {
  const std::filesystem::path path = BoardPath(name);
  ProductState state;
  state.LoadNative(kicad::KicadReader().Read(path), path);
  state.settings.hand_over_residue = false;
  state.settings.fanout_poured = false;
  std::fill(state.settings.poured_net_flags.begin(), state.settings.poured_net_flags.end(), 0);
  state.settings.finish_style.clear();
  state.settings.curve.mode = routing::CurveMode::off;
  state.settings.maximum_expansions = 20000;
  return state;
}

}  // namespace router::app::testing
