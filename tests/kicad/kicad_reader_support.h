#pragma once

// An independent count of a KiCad board file's lists, made with a scanner of
// its own (not the reader's parser), for comparison with what the reader
// builds.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace router::kicad::testing {

struct BoardListCounts {
  uint64_t footprints = 0;  // root `footprint` lists
  uint64_t pads = 0;        // `pad` lists directly inside root footprints
  uint64_t tracks = 0;      // root `segment` lists
  uint64_t arcs = 0;        // root `arc` lists
  uint64_t vias = 0;        // root `via` lists
  uint64_t zones = 0;       // root `zone` lists without a `keepout` child
  uint64_t rule_areas = 0;  // root `zone` lists with a `keepout` child
  uint64_t layers = 0;      // entries of the root `layers` list with at least three elements
  uint64_t declared_nets = 0;         // root `net` lists
  std::set<std::string> declared_names;  // their names
  std::set<std::string> used_names;      // net names that items carry anywhere
  uint64_t module_lists = 0;             // root `module` lists (an older format)

  // Declared nets plus the names items use without a declaration: the
  // reader's net list after numbering.
  uint64_t Nets() const;
};

BoardListCounts CountBoardLists(std::string_view text);

std::string ReadFile(const std::string& path);

}  // namespace router::kicad::testing
