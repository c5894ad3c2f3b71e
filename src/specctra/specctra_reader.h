#pragma once

// The Specctra design import: a `.dsn` file becomes a router::Board with an
// ImportContext (what routing and session writing need of the design that the
// board cannot hold) and an ImportReport (what was read, approximated,
// ignored or refused, and why). A board and its context come together, and
// only when nothing blocked the import.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "specctra/specctra_capabilities.h"
#include "specctra/specctra_parser.h"
#include "specctra/specctra_units.h"

namespace router::specctra {

// The parse counters, in the parser's order.
struct ParseStatistics {
  uint64_t source_bytes = 0;
  uint64_t nodes = 0;
  uint64_t atoms = 0;
  uint64_t deepest_nesting = 0;
  uint64_t longest_token = 0;

  friend bool operator==(const ParseStatistics&, const ParseStatistics&) = default;
};

struct ImportReport {
  std::string source_name;
  uint64_t source_bytes = 0;
  ParseStatistics parse_statistics;
  std::vector<Diagnostic> diagnostics;
  CapabilityReport capabilities{256};

  // The capability report is blocked, or a diagnostic was found.
  bool Blocked() const;
  // A diagnostic with exactly this code (no prefixes, case counts).
  bool HasDiagnostic(std::string_view code) const;
};

struct LayerMapEntry {
  std::string dsn_name;
  uint64_t declaration_index = 0;  // among all layer lists of the structure, signal or not
  int32_t board_layer = 0;         // stack-up position, front first
  std::string board_name;
  bool mapped = false;

  friend bool operator==(const LayerMapEntry&, const LayerMapEntry&) = default;
};

struct ViaTemplate {
  std::string padstack;
  int64_t diameter = 0;
  std::vector<std::string> layers;  // DSN names of the padstack's shapes, in its order

  friend bool operator==(const ViaTemplate&, const ViaTemplate&) = default;
};

struct ClassRule {
  std::string name;
  std::vector<std::string> nets;
  std::optional<int64_t> width;
  std::optional<int64_t> clearance;
  std::string via;

  friend bool operator==(const ClassRule&, const ClassRule&) = default;
};

struct ImportContext {
  std::string source_name;
  std::string host_cad;
  std::string host_version;
  LexicalPolicy lexical_policy;
  EngineeringUnit unit = EngineeringUnit::Micrometre;
  int64_t resolution = 1;
  int64_t nanometres_per_unit = 1;
  std::vector<LayerMapEntry> layers;
  std::vector<std::string> net_names;  // declaration order
  ViaTemplate via;
  int64_t track_width = 0;
  int64_t clearance = 0;
  std::vector<ClassRule> classes;

  friend bool operator==(const ImportContext&, const ImportContext&) = default;
};

struct ReadRequest {
  std::filesystem::path path;
  ParseLimits limits = ParseLimits::Default();
  uint64_t record_limit = 256;
};

struct ReadResult {
  std::optional<Board> board;
  std::optional<ImportContext> context;
  ImportReport report;
};

class DsnReader {
 public:
  // Checks and reads the file, then converts it; never throws for a missing,
  // misnamed, unreadable or oversized file.
  ReadResult Read(const ReadRequest& request) const;
  // Converts the text of a design; every problem is a diagnostic or a
  // capability record.
  ReadResult Parse(std::string_view text, std::string_view source_name, const ParseLimits& limits,
                   uint64_t record_limit) const;
};

}  // namespace router::specctra
