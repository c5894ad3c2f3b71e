#pragma once

// In-place edits of a KiCad board text: moved and turned footprints, changed
// pad nets and replaced zone fills. The text is never parsed into values and
// printed again; only the lists that change are rewritten, so every other byte
// of the user's file reaches the result unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"

namespace router::kicad {

// One pad whose net changed. A `net` of 0 with an empty `net_name` means the
// pad has no net any more.
struct PadNetChange {
  std::string number;  // as the board model holds it, without quotes
  int32_t net = 0;
  std::string net_name;
};

// One footprint's new placement, in board coordinates. The side never changes
// here: callers hand over only footprints that kept their side.
struct FootprintPlacement {
  std::string reference;  // without quotes
  int64_t x = 0;          // nanometres
  int64_t y = 0;          // nanometres
  int64_t rotation = 0;   // millidegrees, absolute; any value, reduced when written
  std::vector<PadNetChange> pads;
};

struct FootprintRewrite {
  // The rewritten board text; empty when the text holds no board document
  // that scans.
  std::string text;
  // What was asked for and not found: "<reference> pad <number>" for each pad
  // entry that matched no pad, in the order met, then the reference of every
  // placement whose footprint was not found (or could not be read), in
  // placement order.
  std::vector<std::string> missing;
  // Footprint lists of the text that were matched to a placement.
  uint64_t rewritten = 0;
};

// Millidegrees as KiCad writes an angle: "-" for a negative value, the whole
// degrees, and "." with up to three thousandths when there is a remainder.
std::string FormatDegrees(int64_t millidegrees);

// Moves and turns each placed footprint of the board text, turns its pads'
// and texts' angles with it, moves the coordinates of its zones and points,
// and changes the nets of the listed pads. When a reference is placed twice
// the first placement is used; when a placement lists one pad twice, the
// first entry decides that pad's net. Never throws on bad input.
FootprintRewrite RewriteFootprints(std::string_view text, const std::vector<FootprintPlacement>& placements);

// Replaces the fill of every pour list of the board text (a zone list of the
// board document without a keepout child) by the fill polygons of the zone at
// the same position in `zones`. Returns an empty string when the text holds no
// board document that scans, when the number of pour lists differs from the
// number of zones, or when a fill polygon has no layer name.
std::string RewriteZoneFills(std::string_view text, const std::vector<Zone>& zones);

}  // namespace router::kicad
