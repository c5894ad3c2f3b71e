#include "app/combined/rip_up_stage.h"

#include <stdexcept>

#include "app/combined/explicit_nets.h"

namespace router::app {

void RipUpWhatIsLeft(CombinedRoutingResult& result, const CombinedRoutingOptions& options,
                    [[maybe_unused]] const Board& input) {
  if (routing::CancelRequested(options.board.control)) return;
  ReorganizeExplicitNets(result, options);
  if (!options.rip_up) return;
  result.board.RebuildDerivedData();
  if (result.board.airwires.empty()) return;
  throw std::logic_error("internal error: the rip-up stage (RipUpWhatIsLeft) is not built yet");
}

}  // namespace router::app
