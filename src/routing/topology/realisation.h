#pragma once

// What realising topological sections into copper returns: the outcome of
// every section, the committed copper, the places where two sections' copper
// comes too close, and the feedback a later layer assignment takes from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// Stored numbers; a section counts as realised for 0 and 4.
enum class RealisationOutcome : uint32_t {
  Realised = 0,
  CorridorTooNarrow = 1,
  RefusedByValidator = 2,
  NoGeometry = 3,
  RealisedWithViolation = 4,
};

// "realised", "corridor-too-narrow", "refused-by-validator", "no-geometry",
// "realised-with-violation"; "unknown" for any other stored value.
std::string_view RealisationOutcomeName(RealisationOutcome outcome);

struct RealisedSection {
  uint64_t section = 0;
  RealisationOutcome outcome = RealisationOutcome::NoGeometry;
  std::string detail;
  std::vector<RouteSegment> segments;  // committed, from the first terminal to the second
  std::vector<RouteVia> vias;
  std::vector<RouteSegment> refused_segments;  // outcome 2 only
  std::vector<RouteVia> refused_vias;          // outcome 2 only

  friend bool operator==(const RealisedSection&, const RealisedSection&) = default;
};

// Which pieces meet: the section under test's first, the other's second.
enum class RealisationConflictKind : int32_t {
  SegmentSegment = 0,
  SegmentVia = 1,
  ViaSegment = 2,
  ViaVia = 3,
};

// A via is held as a segment of zero length as wide as its diameter.
struct RealisationConflict {
  RealisationConflictKind kind = RealisationConflictKind::SegmentSegment;
  uint64_t section = 0;
  uint64_t other_section = 0;
  uint64_t primitive = 0;
  uint64_t other_primitive = 0;
  int32_t net = 0;
  int32_t other_net = 0;
  std::optional<RoutingLayer> layer;  // empty for via against via: every layer
  Point from;
  Point to;
  int64_t size = 0;
  Point other_from;
  Point other_to;
  int64_t other_size = 0;

  friend bool operator==(const RealisationConflict&, const RealisationConflict&) = default;
};

struct RealisationConflictComponent {
  std::vector<uint64_t> sections;  // ascending, once each
  uint64_t conflicts = 0;

  friend bool operator==(const RealisationConflictComponent&, const RealisationConflictComponent&) = default;
};

struct RealisationResult {
  RoutePreview copper;
  std::vector<RealisedSection> sections;  // at the position of their section index
  std::vector<RoutingIssue> issues;
  std::vector<RealisationConflict> conflicts;
  std::vector<RealisationConflictComponent> components;
  uint64_t realised = 0;
  uint64_t refused = 0;
  uint64_t violations = 0;
  uint64_t detours_lifted = 0;
  uint64_t detours_rerouted = 0;
  uint64_t detours_blocked = 0;
  uint64_t pad_vias_escaped = 0;
  uint64_t pad_vias_stuck = 0;

  friend bool operator==(const RealisationResult&, const RealisationResult&) = default;
};

// Two sections that must take different layers at these places.
struct LayerAssignmentFeedback {
  uint64_t section = 0;        // the lower section index
  uint64_t other_section = 0;  // the higher
  uint64_t place = 0;
  uint64_t other_place = 0;
  std::optional<RoutingLayer> layer;
  uint64_t round = 0;

  friend bool operator==(const LayerAssignmentFeedback&, const LayerAssignmentFeedback&) = default;
};

}  // namespace router::routing
