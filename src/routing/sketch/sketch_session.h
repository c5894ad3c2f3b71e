#pragma once

// The records the sketch session hands out: negotiation rounds, kept pad
// exits that other wires took, room certificates, per-connection reports,
// the result of a realisation and the room notes of connections left open,
// and the sentence that words a connection's room.
// Plain values: copies are deep, moves take texts and lists over.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// One negotiation round.
struct SketchRoundEvent {
  uint64_t round = 0;  // from 1
  uint64_t laid = 0;
  uint64_t overfull_cuts = 0;
  int64_t worst_overuse = 0;  // nm
  uint64_t laid_again = 0;

  friend bool operator==(const SketchRoundEvent&, const SketchRoundEvent&) = default;
};

// A kept pad exit whose neck a wire of another connection took.
struct SketchExitTaking {
  int32_t net = 0;          // net of the connection whose wire took the exit
  std::string connection;   // "<pad> - <pad>"
  std::string pad;          // the pad whose kept neck was taken
  int32_t pad_net = 0;
  uint64_t free_before = 0;  // that pad's free exits before the taking
  bool pad_still_open = false;

  friend bool operator==(const SketchExitTaking&, const SketchExitTaking&) = default;
};

// The room of a connection's widest way at its narrowest cut.
struct SketchRoomCertificate {
  bool found = false;
  int64_t room = 0;  // nm; negative: the way is short by -room
  uint64_t layer = 0;
  std::string layer_name;
  Point cut_first;
  Point cut_second;
  std::vector<int32_t> nets;

  friend bool operator==(const SketchRoomCertificate&, const SketchRoomCertificate&) = default;
};

struct SketchConnectionReport {
  struct Crossing {
    Point edge_first;
    Point edge_second;
    uint64_t rank = 0;
    uint64_t of = 0;

    friend bool operator==(const Crossing&, const Crossing&) = default;
  };

  struct Path {
    uint64_t layer = 0;  // sketch layer index
    bool neck = false;
    std::vector<Point> points;
    std::vector<Crossing> crossings;

    friend bool operator==(const Path&, const Path&) = default;
  };

  struct StackedWire {
    int32_t net = 0;
    int64_t width = 0;

    friend bool operator==(const StackedWire&, const StackedWire&) = default;
  };

  struct ArcNote {
    Point centre;
    int32_t net = 0;
    std::string source;
    double radius = 0.0;
    bool forced = false;
    std::vector<StackedWire> stack_inside;

    friend bool operator==(const ArcNote&, const ArcNote&) = default;
  };

  int32_t net = 0;
  std::string from;
  std::string to;
  Point from_point;
  Point to_point;
  std::string status;  // "pending", "taken_out", "laid", "no_path", "kept", "dropped"
  std::string reason;
  std::optional<Point> near_point;
  bool ripped_up = false;
  std::vector<Path> paths;
  std::optional<SketchRoomCertificate> room;
  std::optional<SketchRoomCertificate> bare_room;
  std::string room_sentence;
  RoutePreview copper;
  std::vector<ArcNote> arc_notes;

  friend bool operator==(const SketchConnectionReport&, const SketchConnectionReport&) = default;
};

// Why a connection is open, in one sentence about room: `laid` as the copper
// stands, `bare` on the bare board, `names` what walls it in. No full stop.
std::string RoomSentence(const SketchRoomCertificate& laid, const SketchRoomCertificate& bare,
                         const std::vector<std::string>& names);
// The sentence of the report's two certificates, naming the nets across the
// laid one by the board's names; empty unless the report has both.
std::string RoomSentence(const Board& board, const SketchConnectionReport& report);

// One partition edge of one sketch layer.
struct SketchMeshEdge {
  uint64_t layer = 0;
  Point first;
  Point second;
  bool wall = false;

  friend bool operator==(const SketchMeshEdge&, const SketchMeshEdge&) = default;
};

// What a realisation, and a whole sketch run, returns.
struct SketchRouteResult {
  RoutePreview copper;
  uint64_t connections = 0;
  uint64_t found = 0;
  uint64_t realised = 0;
  uint64_t vias = 0;
  uint64_t ripped_up = 0;
  uint64_t overfull_cuts = 0;
  int64_t overuse = 0;
  std::vector<SketchRoundEvent> rounds;
  std::vector<SketchExitTaking> exit_takings;
  uint64_t spare_count = 0;       // connections laid another way to spare a kept exit
  uint64_t hard_spare_count = 0;  // connections left unlaid to spare a kept exit
  std::vector<std::string> refusals;
  std::vector<RoutingIssue> issues;
  std::vector<SketchConnectionReport> reports;  // index = connection number
  std::vector<RoutingLayer> layers;
  std::vector<SketchMeshEdge> mesh;

  friend bool operator==(const SketchRouteResult&, const SketchRouteResult&) = default;
};

// For a connection the sketch router found no way for: how much room its
// pads have and what walls it in.
struct SketchRoomNote {
  int32_t net_id = 0;
  std::string from;
  std::string to;
  std::string sentence;
  bool bound = false;  // the bare board itself is short of room

  friend bool operator==(const SketchRoomNote&, const SketchRoomNote&) = default;
};

}  // namespace router::routing
