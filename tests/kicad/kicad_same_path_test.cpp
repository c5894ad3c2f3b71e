#include <gtest/gtest.h>

#include "kicad/kicad_writer.h"

namespace router::kicad {
namespace {

TEST(SamePath, ComparesFilesNotSpellings) {
  const std::pair<const char*, const char*> same[] = {
      {"r.kicad_pcb", "r.kicad_pcb"}, {"./r.kicad_pcb", "r.kicad_pcb"}, {"x/../r.kicad_pcb", "r.kicad_pcb"}};
  for (const auto& [a, b] : same) EXPECT_TRUE(SamePath(a, b)) << a << " " << b;
  EXPECT_TRUE(SamePath(std::filesystem::current_path() / "r.kicad_pcb", "r.kicad_pcb"));
  EXPECT_FALSE(SamePath("r.kicad_pcb", "s.kicad_pcb"));
  EXPECT_FALSE(SamePath("a/r.kicad_pcb", "b/r.kicad_pcb"));
}

}  // namespace
}  // namespace router::kicad
