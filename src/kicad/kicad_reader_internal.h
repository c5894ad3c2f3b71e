#pragma once

// The board reader's own operations, shared by its source files
// (kicad_reader_*.cpp) and by its tests. Nothing outside the reader calls
// them; the public door is KicadReader (kicad_reader.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "kicad/sexpr_parser.h"

namespace router::kicad::detail {

// ---- Numbers and atoms -------------------------------------------------

// KiCad keeps coordinates in 32-bit nanometres; anything beyond is refused
// when read, so later arithmetic on board coordinates cannot overflow.
inline constexpr int64_t kMaxKicadCoordinate = 2147483647;

// The text of the atom at index; throws "expected atom at index N" at the
// list's location when the child is missing or is a list.
std::string_view Atom(const SExpression& list, uint64_t index);
// Atom 1 of the item's first `layer` list; empty without one.
std::string ParseLayer(const SExpression& item);
// An optional minus and decimal digits within the signed 64-bit range.
int64_t ParseInteger(std::string_view text, SourceLocation location);
// ParseInteger, refusing values outside the signed 32-bit range (versions,
// layer and net numbers).
int32_t ParseInteger32(std::string_view text, SourceLocation location);
// Exact decimal to integer scaled by 10^places; digits beyond the kept
// places must be zeros.
int64_t ParseFixed(std::string_view text, int places, SourceLocation location);
// Degrees to millidegrees; further decimals are rounded to the nearest
// millidegree, halves away from zero.
int64_t ParseAngle(std::string_view text, SourceLocation location);
// Millimetres to nanometres (six places) within KiCad's coordinate range.
int64_t ParseLength(std::string_view text, SourceLocation location);
// x and y of atoms 1 and 2 of a list such as `xy`, `start` or `at`.
Point ParsePoint(const SExpression& list);
// The item's own `width`, else its `stroke`'s `width`, else 0.
int64_t ParseWidth(const SExpression& item);
// A layer name of more than two characters ending in ".Cu".
bool IsCopperLayer(std::string_view name);

// ---- Copper text ----------------------------------------------------------

// origin + (dx, dy) turned by angle millidegrees; quarter turns exact.
Point TurnedAbout(Point origin, int64_t dx, int64_t dy, int64_t angle);
bool HasFlag(const SExpression& list, std::string_view name);
bool HasAtom(const SExpression& list, std::string_view name);
// The covering box of a copper text as a filled four-corner polygon; nothing
// for a text without `at`, an empty, hidden or blank text.
std::optional<Graphic> ParseCopperText(const SExpression& list, std::string_view text, int64_t rotation,
                                       bool inside_footprint);

// ---- Graphics ---------------------------------------------------------------

Graphic ParseGraphic(const SExpression& list, GraphicKind kind);
Graphic ParseCopperCurve(const SExpression& list);
void SimplifyCopperGraphic(Graphic& graphic);
void AddCopperGraphicIssues(Board& board);

// ---- Footprints, pads and courtyards ----------------------------------------

// A pad layer name that is no KiCad layer nor a layer-set word.
struct UnknownPadLayer {
  std::string reference;
  std::string pad;
  std::string layer;
};

// What reading footprints noticed that the board's findings report.
struct FootprintReadNotes {
  // Custom pads whose copper is covered by the hull of their primitives.
  uint64_t covered_custom_pads = 0;
  std::vector<UnknownPadLayer> unknown_pad_layers;
};

// Appends the layers a pad's layer word means, each once: a KiCad layer
// name as written; "F&B.Cu" the two outer copper layers; "*In.Cu" every
// inner copper layer; "*.Paste", "*.SilkS", "*.Adhes", "*.Fab", "*.CrtYd"
// the back and front layer; the old "InnerN.Cu" its inner layer. "*.Cu" and
// "*.Mask" stay as written. False, adding nothing, for an unknown word.
bool AddPadLayers(std::vector<std::string>& layers, std::string_view word);

Footprint ParseFootprint(const SExpression& list, FootprintReadNotes* notes = nullptr);
std::optional<int32_t> RatioPartsPerMillion(const SExpression* atom);
void ParseCourtyard(Footprint& footprint, const SExpression& list);
void AddCircleBounds(std::vector<Point>& points, const SExpression& circle);

// ---- Zones and rule areas ---------------------------------------------------

// Prohibitions of one rule area.
struct RuleArea {
  bool tracks = false;
  bool vias = false;
  bool pads = false;
  bool copper_pour = false;
  bool footprints = false;
};

Zone ParseZone(const SExpression& list);
std::optional<RuleArea> ParseRuleArea(const SExpression& list);
bool Forbids(const SExpression& keepout, std::string_view name);
Keepout MakeKeepout(const Board& board, const Zone& zone, const RuleArea& area, std::vector<Point> polygon,
                    std::string fallback_label);

// ---- Net identities ---------------------------------------------------------

// Gives every net name an item carries one number and a net-list entry,
// numbers name-only items, sorts the net list, and appends a finding for
// items whose number and name disagree with the declarations.
void AssignNetIds(Board& board);

}  // namespace router::kicad::detail
