#pragma once

// The design reader's working pieces, shared by its section files and by no
// one else: the exact coordinate converter, tolerant atom reading, keep-out
// shapes, the library and placement records, and the state of one import.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "specctra/specctra_reader.h"

namespace router::specctra::detail {

// Board coordinates stay within ±(2^31 − 1) nm, the bound the triangulation
// and the arc code rely on; a file value beyond it does not convert.
inline constexpr int64_t kCoordinateLimit = 2147483647;

inline bool WithinCoordinateLimit(int64_t v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; }
inline bool WithinCoordinateLimit(Point p) { return WithinCoordinateLimit(p.x) && WithinCoordinateLimit(p.y); }

// Number atoms to board nanometres; X also serves for lengths. On failure
// `out` keeps its value and no message is made: the caller words its own.
struct Converter {
  const UnitScale& scale;

  bool X(const Node* node, int64_t& out) const;
  bool Y(const Node* node, int64_t& out) const;
};

// The text of child `index` when it exists and is an atom; empty otherwise.
std::string AtomValue(const Node* node, uint64_t index);

struct KeepoutShape {
  std::string layer;
  bool circle = false;
  int64_t diameter = 0;
  int64_t x = 0;
  int64_t y = 0;
  std::vector<Point> points;
  SourceLocation location;
};

// Reads the circle or polygon of a keep-out list. Returns the code of the
// refusal and sets `message`, or returns empty.
std::string ReadKeepoutShape(const Node& node, const Converter& converter, KeepoutShape& shape, std::string& message);

// The shape as a board polygon; through the footprint (mirrored first on the
// back) when there is one. A circle becomes its circumscribing square.
std::vector<Point> KeepoutPolygon(const KeepoutShape& shape, const Board& board, const Footprint* footprint,
                                  bool front);

struct SignalLayer {
  const Node* node = nullptr;
  std::string name;
  uint64_t position = 0;
  std::optional<int64_t> index;
  bool states_index = false;  // an index list was present, valid or not
};

struct PadstackShape {
  std::string layer;
  std::string kind;  // "circle", "rect", "oval", "roundrect"
  int64_t width = 0;
  int64_t height = 0;
  int64_t centre_x = 0;
  int64_t centre_y = 0;
  std::vector<Point> points;
};

struct PadstackDefinition {
  std::string name;
  std::vector<PadstackShape> shapes;
};

struct ImagePin {
  std::string padstack;
  std::string id;
  int64_t x = 0;
  int64_t y = 0;
  int64_t rotation = 0;
  SourceLocation location;
};

struct ImageDefinition {
  std::string name;
  std::vector<ImagePin> pins;
  std::vector<KeepoutShape> keepouts;
};

struct Placement {
  std::string image;
  std::string reference;
  int64_t x = 0;
  int64_t y = 0;
  bool front = true;
  int64_t rotation = 0;
  SourceLocation location;
};

struct PinOwner {
  int32_t code = 0;
  std::string name;
};

// One conversion in progress.
struct Import {
  explicit Import(ImportReport& report_in, const UnitScale& scale_in)
      : report(report_in), scale(scale_in), converter{scale} {}

  ImportReport& report;
  const UnitScale& scale;
  Converter converter;
  Board board;
  ImportContext context;
  std::map<std::string, PadstackDefinition, std::less<>> padstacks;
  std::map<std::string, ImageDefinition, std::less<>> images;
  std::map<std::string, PinOwner, std::less<>> pin_nets;
  std::set<std::string, std::less<>> references;
  std::vector<Placement> placements;
  // DSN names of the first and last signal layer of the final order.
  std::string first_layer;
  std::string last_layer;

  void Record(std::string construct, Disposition disposition, std::string code, std::string detail,
              SourceLocation location) {
    report.capabilities.Record(std::move(construct), disposition, std::move(code), std::move(detail), location);
  }
  void RecordBlocking(std::string construct, std::string code, std::string detail, SourceLocation location) {
    Record(std::move(construct), Disposition::Blocking, std::move(code), std::move(detail), location);
  }
  // On the back the outer layers trade names; inner layers keep theirs.
  std::string SideLayerName(const std::string& name, bool keep) const;
  // The mapped signal layer of that DSN name, or null.
  const LayerMapEntry* MappedLayer(std::string_view name) const;
  // The board layers a DSN layer word stands for: every signal layer for
  // "signal", the one mapped layer otherwise, nothing for an unknown name.
  std::vector<std::string> BoardLayersOf(const std::string& dsn_name) const;
};

// A rotation in degrees as whole millidegrees. `exact` refuses digits below
// a millidegree; otherwise they are dropped, rounding toward zero.
enum class AngleFailure { None, Parse, Overflow, Inexact };
AngleFailure ReadAngle(std::string_view text, bool exact, int64_t& out);

// Blocks every wire_keepout and via_keepout list of the owner.
void RefuseSingleKindKeepouts(Import& import, const Node& owner, const std::string& construct);

// The sections, in the order the conversion visits them.
void ReadStructure(Import& import, const Node& structure);
void ReadPadstacks(Import& import, const Node& library);
void ResolveVia(Import& import, const Node& structure);
void ReadImages(Import& import, const Node& library);
void CollectPlacements(Import& import, const Node& placement);
void ReadNetwork(Import& import, const Node& network);
void JudgeWiring(Import& import, const Node& root);
void JudgePlanes(Import& import, const Node& structure);
void BuildFootprints(Import& import, const Node& placement);

}  // namespace router::specctra::detail
