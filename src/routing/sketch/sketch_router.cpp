#include "routing/sketch/sketch_router.h"

namespace router::routing {

std::string_view ExitReservationName(SketchRouterOptions::ExitReservation reservation) {
  switch (reservation) {
    case SketchRouterOptions::ExitReservation::observe:
      return "observe";
    case SketchRouterOptions::ExitReservation::soft:
      return "soft";
    case SketchRouterOptions::ExitReservation::hard:
      return "hard";
    default:
      return "off";
  }
}

std::optional<SketchRouterOptions::ExitReservation> ParseExitReservation(std::string_view text) {
  using Reservation = SketchRouterOptions::ExitReservation;
  if (text == "off") return Reservation::off;
  if (text == "observe") return Reservation::observe;
  if (text == "soft") return Reservation::soft;
  if (text == "hard") return Reservation::hard;
  return std::nullopt;
}

}  // namespace router::routing
