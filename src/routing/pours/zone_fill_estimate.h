#pragma once

// Pour connectivity: which pads a poured net's copper zones join, by a raster
// estimate or by the exact fill, and the pour guard every router asks whether
// proposed copper would part a pour. The guard and the estimate only measure;
// callers refuse by the configuration's pour-island policy.
//
// Pour connections missing are always counted per poured net as its number of
// pad groups less one, and summed.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct ZoneFillParameters {
  // Edge of a raster cell. Guards and the routing passes use 50000; reports
  // take it from their rules. The exact fill ignores it.
  int64_t cell_nm = 50000;
};

struct PouredNetGroups {
  std::string net;
  uint64_t pads = 0;    // the net's pads, "np_thru_hole" pads left out
  uint64_t groups = 0;  // 0 when the net has no pads
  // Pads outside the largest group ("U3:12"), group by group in `pad_groups` order.
  std::vector<std::string> apart;
  // The largest group first, then the others in order of their first pad;
  // (footprint index, pad index) pairs in board order.
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> pad_groups;
};

struct ZoneFillEstimate {
  std::vector<PouredNetGroups> nets;  // one per poured name naming a board net, in name order
  uint64_t missing = 0;               // sum of max(groups, 1) - 1
  uint64_t cells = 0;                 // raster cells examined; 0 for the exact fill
};

struct PourIslandVerdict {
  uint64_t missing_before = 0;
  uint64_t missing_after = 0;

  friend bool operator==(const PourIslandVerdict&, const PourIslandVerdict&) = default;
};

struct PourGuardMeasure {
  uint64_t applied = 0;    // judge and commit calls that reached a guard state
  uint64_t unchanged = 0;  // of those, the calls that removed no fill
  uint64_t settled = 0;    // raster: plane changes settled locally; exact: recounts
  uint64_t reflooded = 0;  // raster: plane changes that needed a relabel; exact: 0
  double seconds = 0;      // preparing the baseline and applying candidates
};

class ExactPourGuard;

// Built once per run on the starting board; judges each candidate (the copper
// to be added, never a whole board) against a baseline that moves with each
// Commit. Move-only; a moved-from guard is inactive. One thread at a time.
class PourIslandGuard {
 public:
  struct State;

  PourIslandGuard(const Board& board, const RoutingConfig& config, const std::vector<std::string>& poured_nets,
                  const ZoneFillParameters& parameters);
  PourIslandGuard(PourIslandGuard&& other) noexcept;
  PourIslandGuard& operator=(PourIslandGuard&& other) noexcept;
  PourIslandGuard(const PourIslandGuard&) = delete;
  PourIslandGuard& operator=(const PourIslandGuard&) = delete;
  ~PourIslandGuard();

  // The guard has at least one plane to watch.
  bool Active() const;
  // Pour connections missing at the baseline.
  uint64_t Missing() const;
  // For an exact guard, a record kept per thread, valid until that thread asks again.
  const PourGuardMeasure& Measured() const;
  PourIslandVerdict Judge(const RoutePreview& candidate);
  void Commit(const RoutePreview& candidate);

 private:
  std::unique_ptr<State> state_;
  ExactPourGuard* exact_ = nullptr;  // owned
};

// Which pads each poured net's zones join on this board; the exact fill when
// the configuration asks for it, else the raster estimate.
ZoneFillEstimate EstimatePouredConnectivity(const Board& board, const RoutingConfig& config,
                                            const std::vector<std::string>& poured_nets,
                                            const ZoneFillParameters& parameters);

// Pour connections missing before and after a stage; {0, 0} when the
// pour-island mode is off or no net is poured.
PourIslandVerdict JudgePourIslands(const Board& before, const Board& after, const RoutingConfig& config);

}  // namespace router::routing
