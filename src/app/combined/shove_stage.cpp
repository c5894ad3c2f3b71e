#include "app/combined/shove_stage.h"

#include <stdexcept>

namespace router::app {

namespace {

// Open connections may end on copper, so copper the stages added can add one
// and a board may hold more open connections than the run wanted: the count
// joined is floored at 0 rather than wrapped.
uint64_t JoinedOf(const CombinedRoutingResult& result) {
  const uint64_t open = result.board.airwires.size();
  return open > result.connections_wanted ? 0 : result.connections_wanted - open;
}

}  // namespace

void ShoveWhatIsLeft(CombinedRoutingResult& result, const CombinedRoutingOptions& options) {
  if (routing::CancelRequested(options.board.control)) return;
  result.board.RebuildDerivedData();
  result.joined_before_shove = JoinedOf(result);
  if (!options.shove) return;
  throw std::logic_error("internal error: the shove stage (ShoveWhatIsLeft) is not built yet");
}

}  // namespace router::app
