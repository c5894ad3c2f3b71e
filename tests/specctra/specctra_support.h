#pragma once

// Shared by the Specctra tests and benchmarks: the real designs, their
// expected counts, reading a file, and cutting the plane lists out of a text.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "specctra/specctra_reader.h"

namespace router::specctra::testing {

// One real design and what it reads as; blocked ones list only the plane
// refusal (and carte_test its vias) and the counts read with planes cut out.
struct RealDesign {
  std::string name;    // NAME of NAME.dsn
  std::string folder;  // "" or "modern"
  bool planes = false;
  uint64_t layers = 0;
  uint64_t footprints = 0;
  uint64_t pads = 0;
  uint64_t nets = 0;  // named nets, net 0 not counted
};

const std::vector<RealDesign>& RealDesigns();

std::filesystem::path DesignPath(const RealDesign& design);
std::filesystem::path KicadBoardPath(const RealDesign& design);

std::string ReadText(const std::filesystem::path& path);

// The text with every (plane ...) list of the structure removed.
std::string WithoutPlanes(std::string_view text);

ReadResult ParseDesign(std::string_view text, std::string_view name = "test.dsn");

uint64_t PadCount(const Board& board);

// Everything an import gives, as text: board records, context and report,
// so that two reads can be compared whole.
std::string ResultFingerprint(const ReadResult& result);

// Every blocking record as "code: detail" lines, for failure messages.
std::string BlockingLines(const ImportReport& report);

}  // namespace router::specctra::testing
