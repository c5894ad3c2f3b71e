#pragma once

// Routed copper as the product keeps it: one plain-text form of a board's
// copper (one item a line) that stores, sends and compares it, the identities
// built on that text, and the copper one board holds beyond another, turned
// into engine copper.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app {

// Every copper line of the board in board order (tracks, arcs, vias), each
// ended by a line feed. It reproduces the board's item order exactly.
std::string OrderedCopper(const Board& board);

// The board's copper lines beyond the base's (each base line cancels one
// equal board line), sorted byte-wise: independent of item order.
std::string CanonicalCopper(const Board& board, const Board& base);

// A copy of the base with the text's items appended in text order, net names
// taken from the base's nets, derived data rebuilt. Lines other than "T",
// "A" and "V" items are skipped, and so is an item line whose fields do not
// all read as their types (a via's layer list may be empty).
Board BoardFromCopper(const Board& base, std::string_view text);

// A copy of the base whose tracks, arcs and vias are the text's items.
Board BoardWithOrderedCopper(const Board& base, std::string_view text);

// 64-bit FNV-1a of the text's bytes.
uint64_t CopperHash(std::string_view text);

struct CopperFingerprint {
  std::string sha256;  // of the canonical text against an empty board
  uint64_t tracks = 0;
  uint64_t arcs = 0;
  uint64_t vias = 0;

  friend bool operator==(const CopperFingerprint&, const CopperFingerprint&) = default;
};

CopperFingerprint FingerprintCopper(const Board& board);
// "<sha256> tracks=<n> arcs=<n> vias=<n>"
std::string CopperFingerprintText(const CopperFingerprint& fingerprint);

// The copper states already visited, as canonical texts against an empty
// board. Keyed by hash; equal hashes of different texts are told apart by
// comparing whole texts. Not locked: its owner serialises writes.
struct PositionMemory {
  std::unordered_map<uint64_t, std::vector<std::string>> by_hash;
  uint64_t count = 0;

  // True when the text was new and is now stored.
  bool VisitCanonical(std::string text);
  bool Visit(const Board& board);
  bool Contains(std::string_view text) const;
};

struct AddedCopperResult {
  routing::RoutePreview copper;
  std::vector<routing::RoutingIssue> issues;
};

// True when the two boards describe the same design apart from copper:
// layers, nets, graphics, footprints with their pads, keep-outs and zones
// agree in every field routing must not change. Tracks, arcs, vias, zone
// fills, derived data and header fields take no part.
bool SameDesign(const Board& a, const Board& b);

// The board's tracks, arcs and vias that no item of the base matches exactly
// (each base item takes the first equal unmatched board item), in board
// order, with all fields copied and each layer's index in the stack-up. Base
// copper the board lacks and added tracks or arcs on a layer the stack-up
// does not name are reported (issues of tracks, then arcs, then vias; a
// kind's missing copper before its unknown layers). Added vias span the
// stack-up from front to back whatever layers they name.
AddedCopperResult AddedCopper(const Board& board, const Board& base, const routing::RoutingStackup& stackup);

}  // namespace router::app
