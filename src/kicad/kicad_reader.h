#pragma once

// The one door into a KiCad board: a `.kicad_pcb` file becomes a
// router::Board with the findings that say what was read with a reservation,
// what was not applied and what is missing.

#include <filesystem>
#include <string_view>

#include "core/board.h"
#include "kicad/sexpr_parser.h"

namespace router::kicad {

class KicadReader {
 public:
  // Reads the file whole, parses it, and takes the two solder-mask settings
  // from the project beside it. Throws std::runtime_error when the file
  // cannot be opened or read, ParseError for malformed text or numbers.
  Board Read(const std::filesystem::path& path) const;

  // Parses a whole board text. Throws ParseError only.
  Board Parse(std::string_view text) const;
};

}  // namespace router::kicad
