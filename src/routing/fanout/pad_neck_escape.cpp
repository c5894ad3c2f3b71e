#include "routing/fanout/pad_neck_escape.h"

#include "routing/fanout/package_shape.h"

namespace router::routing {

bool NeckDownMayLeave(const Footprint& footprint, const Pad& pad) {
  return pad.type == "smd" && ClassifyPackage(footprint).family != PackageFamily::GridArray;
}

}  // namespace router::routing
