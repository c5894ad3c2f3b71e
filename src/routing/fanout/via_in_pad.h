#pragma once

// Vias and pads. A via may not touch pad copper, with one exception: a via
// placed exactly in a pad of its own net that the fabricator fills,
// planarises and caps (a via in pad). The policy a routing configuration
// carries, and the one verdict every router, fanout stage and the route
// validator ask before they place a via.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/board.h"

namespace router::routing {

struct RoutingConfig;

// Registry texts: "none", "filled_capped".
enum class ViaInPadMode : int32_t {
  none = 0,
  filled_capped = 1,
};

struct ViaInPadPolicy {
  ViaInPadMode mode = ViaInPadMode::none;
  bool grid_arrays = true;
  bool exposed_pads = true;
  bool leaded_and_no_lead = false;
  bool chips = false;
  int64_t fill_drill_min = 0;  // nm; smallest drill the board house fills
  int64_t fill_drill_max = 0;  // nm; largest drill the board house fills (0: no range declared)

  friend bool operator==(const ViaInPadPolicy&, const ViaInPadPolicy&) = default;
};

// The verdict on one via with respect to pads.
struct ViaInPadCheck {
  bool allowed = false;
  // Empty when allowed, else "ROUTING_VIA_PAD_OVERLAP",
  // "ROUTING_VIA_IN_PAD_NOT_PERMITTED", "ROUTING_VIA_IN_PAD_OFF_CENTRE",
  // "ROUTING_VIA_IN_PAD_PARTIAL" or "ROUTING_VIA_NOT_FILLABLE".
  std::string code;
  std::string message;       // empty when allowed, else the offending pad's label ("U3:A7")
  int64_t hosting_pads = 0;  // pads of the via's own net that host it

  friend bool operator==(const ViaInPadCheck&, const ViaInPadCheck&) = default;
};

// A pad by (footprint index in the board, pad index in that footprint).
using PadUnderVia = std::pair<uint64_t, uint64_t>;

// Vias in pads are switched on: `via_on_pad_allowed`, or the filled-and-
// capped mode. The drill range plays no part.
bool ViaInPadEnabled(const RoutingConfig& config);

// Whether the pad may host a via once vias in pads are switched on: a
// surface pad of a net with a positive inscribed radius, of an exposed pad
// (by area) or of a package family the policy covers.
bool PadMayHostVia(const Board& board, const RoutingConfig& config, uint64_t footprint, uint64_t pad);

// Every pad, of any type or net, whose size rectangle a disc of `radius` at
// `centre` touches, in board order.
std::vector<PadUnderVia> PadsUnderVia(const Board& board, Point centre, int64_t radius);

// The verdict on a via of `diameter`, `drill` and `net` at `at`. Only reads
// its inputs; safe from many threads at once.
ViaInPadCheck CheckViaOnPads(const Board& board, const RoutingConfig& config, Point at, int64_t diameter,
                             int64_t drill, int32_t net);

// A screen in front of the exact via-on-pad check: the size rectangles of a
// board's pads in buckets, so that a via far from every pad is known to touch
// none without walking the board's pads. It only ever says "maybe" where the
// exact check could find a pad.
class PadBoxScreen {
 public:
  PadBoxScreen() = default;
  explicit PadBoxScreen(const Board& board);

  // False only when no pad's size rectangle, grown by `radius` (and a few
  // nanometres for rounding), holds the centre.
  bool MayTouch(Point centre, int64_t radius) const;

  // The pads whose grown size rectangles hold the centre, as (footprint,
  // pad) in board order with their ordinals in the board's pad order; every
  // other pad is out of the disc's reach. False when the screen cannot
  // narrow the pads down (it indexes none).
  struct Candidate {
    uint64_t ordinal;
    PadUnderVia pad;
  };
  bool Candidates(Point centre, int64_t radius, std::vector<Candidate>& out) const;

  // The board's derived pad outlines were listed for every pad but some no
  // longer stood for their pad: `PadsUnderVia` reads those as they are, and
  // the screen, made from the pads themselves, does not stand in front of it.
  bool StaleOutlines() const { return stale_outlines; }

 private:
  static constexpr int64_t kBucket = 1000000;  // nm
  std::vector<Bounds> boxes;
  std::vector<Candidate> refs;  // one per box
  std::unordered_map<uint64_t, std::vector<uint32_t>> buckets;
  bool everything = false;  // too many buckets to index: every via may touch
  bool stale_outlines = false;
};

// `CheckViaOnPads` behind a screen of the same board's pads: a via the
// screen clears touches no pad, which the exact check would allow with no
// hosting pads. Without a screen, the exact check alone.
ViaInPadCheck CheckViaOnPads(const Board& board, const RoutingConfig& config, Point at, int64_t diameter,
                             int64_t drill, int32_t net, const PadBoxScreen* screen);

// A via of the board that sits in a pad of its own net.
struct ViaInPad {
  uint64_t via = 0;  // index in the board's via list
  std::string pad;   // the hosting pad's label ("U1:A1")
  int64_t drill = 0;  // nm

  friend bool operator==(const ViaInPad&, const ViaInPad&) = default;
};

// The board's vias that touch a pad of their own net, in via order, each
// with the first such pad in board order; empty while vias in pads are
// switched off. Records where vias are, whatever the policy said when they
// were placed: no test of centring, size, family or drill.
std::vector<ViaInPad> ViasInPads(const Board& board, const RoutingConfig& config);

// The fabrication note asking to fill, planarise and cap those vias, with
// the declared fillable drill range and one line per via; empty for an empty
// list. No final line feed.
std::string ViaInPadFabNote(const std::vector<ViaInPad>& vias, const RoutingConfig& config);

}  // namespace router::routing
