#include "routing/fanout/plane_fanout.h"

#include <stdexcept>

namespace router::routing {

PlaneFanoutResult FanoutToPlanes(const Board&, const RoutingConfig&, const std::vector<std::string>&) {
  throw std::logic_error("internal error: plane fanout (FanoutToPlanes) is not built yet");
}

}  // namespace router::routing
