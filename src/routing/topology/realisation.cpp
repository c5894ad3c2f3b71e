#include "routing/topology/realisation.h"

namespace router::routing {

std::string_view RealisationOutcomeName(RealisationOutcome outcome) {
  // The value travels as a stored number, so anything may arrive here.
  switch (outcome) {
    case RealisationOutcome::Realised:
      return "realised";
    case RealisationOutcome::CorridorTooNarrow:
      return "corridor-too-narrow";
    case RealisationOutcome::RefusedByValidator:
      return "refused-by-validator";
    case RealisationOutcome::NoGeometry:
      return "no-geometry";
    case RealisationOutcome::RealisedWithViolation:
      return "realised-with-violation";
  }
  return "unknown";
}

}  // namespace router::routing
