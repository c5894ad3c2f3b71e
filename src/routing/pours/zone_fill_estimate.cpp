#include "routing/pours/zone_fill_estimate.h"

#include <chrono>

#include "core/tickwarden.h"
#include "routing/pours/zone_fill_exact.h"
#include "routing/pours/zone_fill_raster.h"

namespace router::routing {

namespace {

// Every caller of the exact model in the system fills with these.
ExactFillOptions StandardExactOptions() { return ExactFillOptions{1000, 1, 45, true}; }

}  // namespace

ZoneFillEstimate EstimatePouredConnectivity(const Board& board, const RoutingConfig& config,
                                            const std::vector<std::string>& poured_nets,
                                            const ZoneFillParameters& parameters) {
  TICKWARDEN_SCOPE("EstimatePouredConnectivity");
  if (config.pour_islands_exact_fill) {
    return FillPoursExact(board, config, poured_nets, StandardExactOptions(), nullptr).estimate;
  }
  const auto state = pour_raster::Prepare(board, config, poured_nets, parameters);
  return state->Count({});
}

PourIslandVerdict JudgePourIslands(const Board& before, const Board& after, const RoutingConfig& config) {
  if (config.pour_islands_mode == PourIslandsMode::off || config.poured_nets.empty()) return {};
  TICKWARDEN_SCOPE("JudgePourIslands");
  const ZoneFillParameters parameters{50000};
  PourIslandVerdict verdict;
  verdict.missing_before = EstimatePouredConnectivity(before, config, config.poured_nets, parameters).missing;
  verdict.missing_after = EstimatePouredConnectivity(after, config, config.poured_nets, parameters).missing;
  return verdict;
}

PourIslandGuard::PourIslandGuard(const Board& board, const RoutingConfig& config,
                                 const std::vector<std::string>& poured_nets, const ZoneFillParameters& parameters) {
  TICKWARDEN_SCOPE("PourIslandGuard");
  if (config.pour_islands_exact_fill) {
    exact_ = new ExactPourGuard(board, config, poured_nets, StandardExactOptions());
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  state_ = pour_raster::Prepare(board, config, poured_nets, parameters);
  state_->missing = state_->Count({}).missing;
  state_->measure.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

PourIslandGuard::PourIslandGuard(PourIslandGuard&& other) noexcept
    : state_(std::move(other.state_)), exact_(other.exact_) {
  other.exact_ = nullptr;
}

PourIslandGuard& PourIslandGuard::operator=(PourIslandGuard&& other) noexcept {
  if (this == &other) return *this;
  delete exact_;
  state_ = std::move(other.state_);
  exact_ = other.exact_;
  other.exact_ = nullptr;
  return *this;
}

PourIslandGuard::~PourIslandGuard() { delete exact_; }

bool PourIslandGuard::Active() const {
  if (exact_ != nullptr) return exact_->Active();
  return state_ != nullptr && !state_->planes.empty();
}

uint64_t PourIslandGuard::Missing() const {
  if (exact_ != nullptr) return exact_->Missing();
  return state_ != nullptr ? state_->missing : 0;
}

const PourGuardMeasure& PourIslandGuard::Measured() const {
  static const PourGuardMeasure kZero{};
  if (exact_ != nullptr) {
    // Kept per thread: the reference stays valid until this thread asks again.
    thread_local PourGuardMeasure copy;
    const ExactGuardMeasure& measure = exact_->Measured();
    copy = PourGuardMeasure{measure.applied, measure.unchanged, measure.recounted, 0, measure.seconds};
    return copy;
  }
  return state_ != nullptr ? state_->measure : kZero;
}

PourIslandVerdict PourIslandGuard::Judge(const RoutePreview& candidate) {
  if (!Active()) return {};
  TICKWARDEN_SCOPE("Judge");
  if (exact_ != nullptr) return exact_->Judge(candidate);
  return state_->Apply(candidate, false);
}

void PourIslandGuard::Commit(const RoutePreview& candidate) {
  if (!Active()) return;
  TICKWARDEN_SCOPE("Commit");
  if (exact_ != nullptr) {
    exact_->Commit(candidate);
  } else {
    state_->Apply(candidate, true);
  }
}

}  // namespace router::routing
