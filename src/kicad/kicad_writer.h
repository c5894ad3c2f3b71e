#pragma once

// The routed copy of a KiCad board: the user's own .kicad_pcb text with the
// route's copper appended as new records, published beside the input together
// with the input's companion files. The input text is never re-serialised;
// every byte the writer does not change reaches the copy as it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_placement_writer.h"
#include "routing/model/routing_model.h"

namespace router::kicad {

// True when the two paths name one file: the same existing file (links
// followed), or equal once made absolute and lexically normal, so
// "./r.kicad_pcb" and "r.kicad_pcb" are one file whether or not it exists.
bool SamePath(const std::filesystem::path& first, const std::filesystem::path& second);

// Nanometres as millimetre text: an optional "-", the whole millimetres, and
// "." with up to six fraction digits only when there is a remainder. Exact to
// the nanometre, never in exponent form. This is the length formatter of every
// KiCad text the system writes.
std::string FormatMillimetres(int64_t nanometres);

// A text as a KiCad string atom: in double quotes, with '"' and '\\' escaped
// by a backslash.
std::string Quoted(std::string_view text);

// A fixed-point integer with `decimals` (0 to 18) implied fraction digits as
// text: sign, whole part, and "." with the fraction's trailing zeros dropped
// only when there is a remainder. Shared by the length and angle formatters.
std::string FormatDecimal(int64_t value, int decimals);

// The record lines of the board's zones that carry `write_back` and have an
// outline of at least three points, concatenated; empty when none qualifies.
// `indent` is the file's indentation unit.
std::string ZoneRecords(const Board& board, const std::string& indent);

// The board text with the route's segments, arcs and vias and the board's
// written-back zones inserted as whole lines before the parenthesis that
// closes the board list. Empty when the text holds no board list: that is how
// a caller recognises a file that is not a board.
std::string AppendRoutedCopper(std::string_view board_text, const Board& board,
                               const routing::RoutePreview& route, const routing::RoutingStackup& stackup);

struct RoutedCopyResult {
  bool written = false;
  std::string code;    // empty on success, else a KICAD_WRITE_ code
  std::string detail;  // empty on success, else what went wrong
  std::vector<std::filesystem::path> backups;  // companions moved aside, in order
  std::filesystem::path path;                  // the output as passed, once published
  uint64_t segments = 0;
  uint64_t arcs = 0;
  uint64_t vias = 0;
};

// Writes `input` with the placements, the route and (on request) the board's
// zone fills applied to `output`, which must not exist yet, and copies the
// input's companion files (.kicad_pro, .kicad_dru, .rules.lua) beside it under
// the output's name. Differing companions already there are first moved to
// ".bak" names. Nothing is ever replaced in place: the copy is staged in a
// fresh temporary folder and published by renames that refuse to overwrite,
// and any failure after staging began is rolled back. Never throws for these
// failures.
RoutedCopyResult WriteRoutedCopy(const std::filesystem::path& input, const std::filesystem::path& output,
                                 const Board& board, const routing::RoutePreview& route,
                                 const routing::RoutingStackup& stackup,
                                 const std::vector<FootprintPlacement>& placements, bool write_zone_fills);

}  // namespace router::kicad
