#pragma once

// A rip-up transaction that runs in another process: the request and its
// answer, and the texts that carry them. Free text (names, reasons, copper)
// travels in length-prefixed blocks so it may hold any bytes; the accepted
// board travels as its ordered copper text and is rebuilt on the board the
// reader already has.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/maze/refusal_history.h"

namespace router::app {

// One attempt of a transaction, kept in its outcome and, for reports, in the
// combined result.
struct CombinedRipUpAttempt {
  int32_t wanted_net = 0;
  std::vector<int32_t> blockers;  // nets whose copper the attempt cut
  uint64_t relative_connections_before = 0;
  uint64_t relative_connections_after = 0;
  bool kept = false;
  std::string refusal;
  uint64_t depth = 1;
  uint64_t unresolved_before = 0;
  uint64_t unresolved_after = 0;
  std::vector<int32_t> regressed_nets;
  uint64_t cut_tracks = 0;
  bool bridge_attempted = false;
  bool bridge_routed = false;
  std::string bridge_refusal;
  std::string joint;

  friend bool operator==(const CombinedRipUpAttempt&, const CombinedRipUpAttempt&) = default;
};

struct RipUpTransactionInput {
  routing::UnroutedConnection connection;
  uint64_t queue_depth = 1;
  uint64_t queue_capacity = 1;
  uint64_t connections_wanted = 0;
  int64_t corridor_width_nm = 0;  // below 1: the user's own default

  friend bool operator==(const RipUpTransactionInput&, const RipUpTransactionInput&) = default;
};

struct RipUpTransactionOutcome {
  std::optional<Board> accepted;  // absent when the transaction was refused
  uint64_t scoped_validation_checks = 0;        // not carried by the text
  uint64_t scoped_validation_disagreements = 0;  // not carried by the text
  std::vector<CombinedRipUpAttempt> attempts;
  std::vector<routing::RefusedCell> refused_frontier;  // not carried by the text
  uint64_t attempts_made = 0;
  uint64_t repeated = 0;
  std::vector<std::string> positions;
};

std::string SerialiseRipUpInput(const RipUpTransactionInput& input);
// Nothing unless the text is a complete, well-formed input text.
std::optional<RipUpTransactionInput> ParseRipUpInput(std::string_view text);

std::string SerialiseRipUpOutcome(const RipUpTransactionOutcome& outcome);
// Nothing unless the text is a complete outcome text; the accepted board is
// rebuilt on `board`, the board the transaction started from.
std::optional<RipUpTransactionOutcome> ParseRipUpOutcome(std::string_view text, const Board& board);

}  // namespace router::app
