#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "specctra/specctra_reader_internal.h"

namespace router::specctra {
namespace {

using detail::Import;

void Fail(ReadResult& result, std::string code, std::string message) {
  result.report.diagnostics.push_back(Diagnostic{std::move(code), std::move(message), SourceLocation{}});
}

void CopyStatistics(const ParseResult& parse, ImportReport& report) {
  report.parse_statistics =
      ParseStatistics{parse.source_bytes, parse.nodes, parse.atoms, parse.deepest_nesting, parse.longest_token};
}

// Unit and resolution; the scale of the import, or none after a blocking record.
std::optional<UnitScale> ReadUnits(const Node& root, ImportReport& report) {
  CapabilityReport& caps = report.capabilities;
  const Node* unit = root.Find("unit");
  const Node* resolution = root.Find("resolution");
  if (unit == nullptr || resolution == nullptr) {
    caps.Record("pcb.resolution", Disposition::Blocking, "DSN_NUM_MISSING_UNIT_TRANSFORM",
                "unit or resolution record is missing", root.location);
    return std::nullopt;
  }
  const std::string unit_name = detail::AtomValue(resolution, 1);
  const std::optional<EngineeringUnit> parsed_unit = ParseEngineeringUnit(unit_name);
  if (!parsed_unit) {
    caps.Record("pcb.resolution", Disposition::Blocking, "DSN_NUM_UNKNOWN_UNIT",
                "resolution names an unadmitted engineering unit", resolution->location);
    return std::nullopt;
  }
  if (detail::AtomValue(unit, 1) != unit_name) {
    caps.Record("pcb.unit", Disposition::Blocking, "DSN_NUM_CONFLICTING_UNIT",
                "unit and resolution name different engineering units", unit->location);
    return std::nullopt;
  }
  const Expected<Number, NumberError> steps = ParseNumber(detail::AtomValue(resolution, 2));
  if (!steps || steps->fraction_digits != 0) {
    caps.Record("pcb.resolution", Disposition::Blocking, "DSN_NUM_BAD_RESOLUTION", "resolution is not a whole number",
                resolution->location);
    return std::nullopt;
  }
  const Expected<UnitScale, UnitError> scale = UnitScale::Create(*parsed_unit, steps->mantissa);
  if (!scale) {
    caps.Record("pcb.resolution", Disposition::Blocking, UnitErrorCode(scale.error()),
                UnitErrorMessage(scale.error()), resolution->location);
    return std::nullopt;
  }
  caps.Record("pcb.resolution", Disposition::Supported, "", "coordinates are expressed directly in the declared unit",
              resolution->location);
  return *scale;
}

// The sections after the header, in their fixed order; false at an early stop.
bool ReadSections(Import& import, const Node& root) {
  const Node* structure = root.Find("structure");
  if (structure == nullptr) {
    import.RecordBlocking("pcb.structure", "DSN_CAP_NO_STRUCTURE", "the structure section is missing", root.location);
    return false;
  }
  detail::ReadStructure(import, *structure);
  const Node* library = root.Find("library");
  if (library == nullptr) {
    import.RecordBlocking("pcb.library", "DSN_CAP_NO_LIBRARY", "the library section is missing", root.location);
    return false;
  }
  detail::ReadPadstacks(import, *library);
  detail::ResolveVia(import, *structure);
  detail::ReadImages(import, *library);
  const Node* placement = root.Find("placement");
  if (placement == nullptr) {
    import.RecordBlocking("pcb.placement", "DSN_CAP_NO_PLACEMENT", "the placement section is missing", root.location);
    return false;
  }
  detail::CollectPlacements(import, *placement);
  const Node* network = root.Find("network");
  if (network == nullptr) {
    import.RecordBlocking("pcb.network", "DSN_CAP_NO_NETWORK", "the network section is missing", root.location);
    return false;
  }
  detail::ReadNetwork(import, *network);
  detail::JudgeWiring(import, root);
  detail::JudgePlanes(import, *structure);
  detail::BuildFootprints(import, *placement);
  return true;
}

}  // namespace

bool ImportReport::Blocked() const { return capabilities.Blocked() || !diagnostics.empty(); }

bool ImportReport::HasDiagnostic(std::string_view code) const {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [code](const Diagnostic& d) { return d.code == code; });
}

ReadResult DsnReader::Read(const ReadRequest& request) const {
  ReadResult result;
  result.report.source_name = request.path.filename().string();
  result.report.capabilities = CapabilityReport(request.record_limit);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(request.path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    Fail(result, "DSN_IO_NOT_A_REGULAR_FILE", "input path is not a regular file");
    return result;
  }
  if (request.path.extension() != std::filesystem::path(".dsn")) {
    Fail(result, "DSN_IO_UNEXPECTED_EXTENSION", "input path does not end in .dsn");
    return result;
  }
  std::ifstream in(request.path, std::ios::binary);
  if (!in) {
    Fail(result, "DSN_IO_UNREADABLE", "input file cannot be opened for reading");
    return result;
  }
  // The size comes from the file's status, so an oversized file is refused
  // without reading a byte of it.
  const uintmax_t size = std::filesystem::file_size(request.path, ec);
  if (ec) {
    Fail(result, "DSN_IO_UNREADABLE", "input file cannot be opened for reading");
    return result;
  }
  if (size > request.limits.max_source_bytes) {
    result.report.source_bytes = size;
    result.report.parse_statistics.source_bytes = size;
    Fail(result, "DSN_SYN_SOURCE_TOO_LARGE", "source is larger than the configured limit");
    return result;
  }
  // Read to the end, but never more than one byte past the limit: a file
  // that grew since its status was taken is then refused by the parser.
  std::string text;
  text.reserve(static_cast<size_t>(size));
  const uint64_t cap = request.limits.max_source_bytes + 1;
  char buffer[65536];
  while (text.size() < cap) {
    const uint64_t want = std::min<uint64_t>(sizeof buffer, cap - text.size());
    in.read(buffer, static_cast<std::streamsize>(want));
    const std::streamsize got = in.gcount();
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
    if (!in) break;
  }
  if (in.bad()) {
    Fail(result, "DSN_IO_UNREADABLE", "input file cannot be opened for reading");
    return result;
  }
  return Parse(text, result.report.source_name, request.limits, request.record_limit);
}

ReadResult DsnReader::Parse(std::string_view text, std::string_view source_name, const ParseLimits& limits,
                            uint64_t record_limit) const {
  ReadResult result;
  ImportReport& report = result.report;
  report.source_name = std::string(source_name);
  report.source_bytes = text.size();
  report.capabilities = CapabilityReport(record_limit);

  ParseResult parse = ParseDocument(text, limits);
  CopyStatistics(parse, report);
  if (!parse.ok) {
    report.diagnostics = std::move(parse.diagnostics);
    return result;
  }
  const Node& root = *parse.root;
  if (root.Head() != "pcb") {
    report.diagnostics.push_back(
        Diagnostic{"DSN_SYN_UNEXPECTED_ROOT", "the root list is not a pcb list", root.location});
    return result;
  }
  ImportContext context;
  context.source_name = report.source_name;
  const Expected<DeclaredPolicy, Diagnostic> declared = ReadDeclaredPolicy(root);
  if (!declared) {
    report.diagnostics.push_back(declared.error());
    return result;
  }
  context.lexical_policy = declared->policy;
  if (const Node* parser = root.Find("parser")) {
    context.host_cad = detail::AtomValue(parser->Find("host_cad"), 1);
    context.host_version = detail::AtomValue(parser->Find("host_version"), 1);
    report.capabilities.Record("pcb.parser", Disposition::Supported, "", "admitted lexical modes only",
                               parser->location);
  }
  const std::optional<UnitScale> scale = ReadUnits(root, report);
  if (!scale) return result;
  context.unit = scale->Unit();
  context.resolution = scale->Resolution();
  context.nanometres_per_unit = scale->Numerator();

  Import import(report, *scale);
  import.context = std::move(context);
  import.board.generator = import.context.host_cad.empty() ? "specctra" : import.context.host_cad;
  if (!ReadSections(import, root)) return result;
  if (report.Blocked()) return result;
  import.board.RebuildDerivedData();
  result.board = std::move(import.board);
  result.context = std::move(import.context);
  return result;
}

namespace detail {

namespace {

bool Convert(const UnitScale& scale, const Node* node, int64_t& out, bool y_axis) {
  if (node == nullptr || !node->IsAtom()) return false;
  const Expected<Number, NumberError> number = ParseNumber(node->text);
  if (!number) return false;
  const Expected<int64_t, UnitError> value = y_axis ? scale.ToBoardY(*number) : scale.ToBoardX(*number);
  if (!value || !WithinCoordinateLimit(*value)) return false;
  out = *value;
  return true;
}

}  // namespace

bool Converter::X(const Node* node, int64_t& out) const { return Convert(scale, node, out, false); }

bool Converter::Y(const Node* node, int64_t& out) const { return Convert(scale, node, out, true); }

std::string AtomValue(const Node* node, uint64_t index) {
  if (node == nullptr) return {};
  const Node* child = node->At(index);
  if (child == nullptr || !child->IsAtom()) return {};
  return child->text;
}

std::string ReadKeepoutShape(const Node& node, const Converter& converter, KeepoutShape& shape,
                             std::string& message) {
  const auto fail = [&message](const char* code, const char* text) {
    message = text;
    return std::string(code);
  };
  shape.location = node.location;
  if (const Node* circle = node.Find("circle")) {
    shape.circle = true;
    shape.layer = AtomValue(circle, 1);
    int64_t diameter = 0;
    if (!converter.X(circle->At(2), diameter)) {
      return fail("DSN_NUM_INEXACT", "a keepout diameter does not convert exactly");
    }
    shape.diameter = diameter;
    if (circle->At(4) != nullptr) {
      if (!converter.X(circle->At(3), shape.x) || !converter.Y(circle->At(4), shape.y)) {
        return fail("DSN_NUM_INEXACT", "a keepout centre does not convert exactly");
      }
    } else if (circle->At(3) != nullptr) {
      return fail("DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout circle has an X coordinate without a Y coordinate");
    }
    // A circle of no extent would keep nothing out while the report said it
    // was taken.
    if (shape.diameter <= 0) return fail("DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout circle encloses no area");
    return {};
  }
  if (const Node* polygon = node.Find("polygon")) {
    shape.circle = false;
    shape.layer = AtomValue(polygon, 1);
    const size_t count = polygon->children.size();
    if (count < 9 || count % 2 == 0) {
      return fail("DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout polygon needs at least three complete coordinate pairs");
    }
    for (size_t i = 3; i + 1 < count; i += 2) {
      Point p;
      if (!converter.X(polygon->At(i), p.x) || !converter.Y(polygon->At(i + 1), p.y)) {
        return fail("DSN_NUM_INEXACT", "a keepout polygon coordinate does not convert exactly");
      }
      shape.points.push_back(p);
    }
    // The closing vertex repeats the first; without it three pairs may
    // leave a line, which keeps nothing out.
    if (shape.points.size() > 1 && shape.points.back() == shape.points.front()) shape.points.pop_back();
    if (shape.points.size() < 3) return fail("DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout polygon encloses no area");
    return {};
  }
  return fail("DSN_CAP_KEEPOUT_UNSUPPORTED", "a keepout is neither a circle nor a polygon");
}

std::vector<Point> KeepoutPolygon(const KeepoutShape& shape, const Board& board, const Footprint* footprint,
                                  bool front) {
  const auto to_board = [&](Point p) {
    if (footprint == nullptr) return p;
    if (!front) p.x = -p.x;
    return board.FootprintBoardPosition(*footprint, p);
  };
  if (!shape.circle) {
    std::vector<Point> out;
    out.reserve(shape.points.size());
    for (const Point& p : shape.points) out.push_back(to_board(p));
    return out;
  }
  const Point c = to_board(Point{shape.x, shape.y});
  const int64_t r = shape.diameter / 2;
  // Saturating corners: a centre at the int64 ends must not wrap round; the
  // caller refuses any corner outside the coordinate range anyway.
  const auto add = [](int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
  };
  return {Point{add(c.x, -r), add(c.y, -r)}, Point{add(c.x, r), add(c.y, -r)}, Point{add(c.x, r), add(c.y, r)},
          Point{add(c.x, -r), add(c.y, r)}};
}

std::string Import::SideLayerName(const std::string& name, bool keep) const {
  if (keep || first_layer == last_layer) return name;
  if (name == first_layer) return last_layer;
  if (name == last_layer) return first_layer;
  return name;
}

const LayerMapEntry* Import::MappedLayer(std::string_view name) const {
  for (const LayerMapEntry& entry : context.layers) {
    if (entry.dsn_name == name) return &entry;
  }
  return nullptr;
}

std::vector<std::string> Import::BoardLayersOf(const std::string& dsn_name) const {
  std::vector<std::string> names;
  if (dsn_name == "signal") {
    for (const LayerMapEntry& entry : context.layers) names.push_back(entry.board_name);
  } else if (const LayerMapEntry* entry = MappedLayer(dsn_name)) {
    names.push_back(entry->board_name);
  }
  return names;
}

}  // namespace detail
}  // namespace router::specctra
