#pragma once

// Move records: a line-oriented text of placement moves, route requests and
// routing moves, read strictly (the first fault refuses the whole record,
// its text naming the line) and written by the writers below.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/moves/dead_end_moves.h"
#include "core/board.h"
#include "routing/placement/placement_moves.h"

namespace router::app {

// One parsed command line. Fields the command does not set stay empty, zero
// or false.
struct RecordCommand {
  // The numbers are fixed: a routing line is one of the last four kinds.
  enum class Kind : int32_t {
    Move = 0,
    MoveTo = 1,
    Rot = 2,
    Place = 3,
    Flip = 4,
    Swap = 5,
    Reassign = 6,
    Route = 7,
    RipUp = 8,
    Prefer = 9,
    Avoid = 10,
    Relay = 11,
  };

  Kind kind = Kind::Move;
  int64_t line = 0;    // the line's number in the record, from 1
  std::string text;    // the line before its comment, as written, trailing blanks dropped
  std::string part;
  std::string other_part;
  std::string pad;        // REASSIGN: a pad number; RIPUP: part:pad
  std::string other_pad;
  int64_t x = 0;       // nm
  int64_t y = 0;       // nm
  int64_t angle = 0;   // millidegrees
  std::string net;
  std::string layer;
  int64_t radius = 0;  // nm, above zero
  std::string engine;  // "grid" or "sketch"
  std::string settings;
  std::string from;
  std::string reason;  // RELAY: the last comment-only reason line before it
  bool by_hand = false;     // the line's own comment is "reason: by hand"
  bool auto_place = false;  // the line's own comment is "reason: auto-place"
};

struct RecordParse {
  std::vector<RecordCommand> commands;
  // Empty when the record reads; otherwise "line N: " and the first fault,
  // and `commands` is empty.
  std::string error;
};

// The header line, a newline, then each line followed by a newline.
std::string RecordText(const std::vector<std::string>& lines);

RecordParse ParseRecord(std::string_view text);

// "PLACE <reference> X<mm> Y<mm> A<degrees>" of the footprint as it stands.
std::string PlaceLine(const Footprint& footprint);
// A swap with a second part as SWAP, a flip as FLIP, every other move as the
// PLACE line of the part where the move leaves it.
std::string MoveLine(const Board& board, const routing::PlacementMove& move);
std::string SwapLine(const Board& board, uint64_t part, uint64_t other_part);
// "REASSIGN <reference> <pad number> <pad number>" of a reassignment.
std::string ReassignLine(const Board& board, const DeadEndMove& move);

// Exact decimal texts: 12500000 nm is "12.5", -45500 millidegrees "-45.5".
std::string MillimetreText(int64_t nm);
std::string DegreeText(int64_t millidegrees);

}  // namespace router::app
