#include "app/combined/combined_notes.h"

#include <algorithm>

namespace router::app {

namespace {

// However many exits a pass took, the notes name only the first ones.
constexpr size_t kExitTakingDetails = 60;

}  // namespace

void NoteExitReservation(std::vector<std::string>& notes, std::string_view label,
                         const routing::SketchRouterOptions& options, const routing::SketchRouteResult& result) {
  using Reservation = routing::SketchRouterOptions::ExitReservation;
  if (options.exit_reservation == Reservation::off) return;
  const auto& takings = result.exit_takings;
  const auto open = std::count_if(takings.begin(), takings.end(),
                                  [](const routing::SketchExitTaking& taking) { return taking.pad_still_open; });
  notes.push_back("sketch exit reservation (" + std::string(label) + ", " +
                  std::string(routing::ExitReservationName(options.exit_reservation)) + "): " +
                  std::to_string(takings.size()) + " kept exit(s) taken, " + std::to_string(open) +
                  " of their pads still open; " + std::to_string(result.spare_count) +
                  " connection(s) laid another way to spare one, " + std::to_string(result.hard_spare_count) +
                  " not laid for one");
  for (size_t i = 0; i < takings.size() && i < kExitTakingDetails; ++i) {
    const routing::SketchExitTaking& taking = takings[i];
    std::string note = "sketch exit taken (" + std::string(label) + "): net " + std::to_string(taking.net) + " (" +
                       taking.connection + ") took the kept neck of " + taking.pad + " (net " +
                       std::to_string(taking.pad_net) + ", " + std::to_string(taking.free_before) + " free before)";
    if (taking.pad_still_open) note += "; its pad still open";
    notes.push_back(std::move(note));
  }
}

std::string Numbers(const std::vector<int32_t>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

}  // namespace router::app
