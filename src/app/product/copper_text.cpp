#include "app/product/copper_text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <unordered_map>

#include "core/sha256.h"

namespace router::app {
namespace {

// ---------------------------------------------------------------------------
// Writing

void PutNumber(std::string& line, int64_t value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof(digits), value);
  line.append(digits, written.ptr);
}

// One line per item, tracks, then arcs, then vias, without line feeds.
std::vector<std::string> CopperLines(const Board& board) {
  std::vector<std::string> lines;
  lines.reserve(board.tracks.size() + board.arcs.size() + board.vias.size());
  for (const Track& t : board.tracks) {
    std::string line = "T ";
    for (const int64_t value : {t.start.x, t.start.y, t.end.x, t.end.y, t.width}) {
      PutNumber(line, value);
      line += ' ';
    }
    line += t.layer;
    line += ' ';
    PutNumber(line, t.net);
    lines.push_back(std::move(line));
  }
  for (const TrackArc& a : board.arcs) {
    std::string line = "A ";
    for (const int64_t value : {a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y, a.width}) {
      PutNumber(line, value);
      line += ' ';
    }
    line += a.layer;
    line += ' ';
    PutNumber(line, a.net);
    lines.push_back(std::move(line));
  }
  for (const Via& v : board.vias) {
    std::string line = "V ";
    for (const int64_t value : {v.at.x, v.at.y, v.diameter, v.drill}) {
      PutNumber(line, value);
      line += ' ';
    }
    PutNumber(line, v.net);
    line += ' ';
    for (size_t i = 0; i < v.layers.size(); ++i) {
      if (i > 0) line += ',';
      line += v.layers[i];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// ---------------------------------------------------------------------------
// Reading

// Reads the fields of one line in order, as a stream would: words are
// separated by runs of spaces or tabs (a carriage return belongs to its
// word). Once a field fails to read the line is damaged: `Ok` turns false and
// the caller drops the item rather than add copper of zero width or no net.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  std::string_view Word() {
    const std::string_view word = OptionalWord();
    if (word.empty()) failed_ = true;
    return word;
  }

  // A via's layer list may be empty: its line then ends after the net.
  std::string_view OptionalWord() {
    if (failed_) return {};
    SkipBlanks();
    const size_t start = at_;
    while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t') ++at_;
    return line_.substr(start, at_ - start);
  }

  bool Ok() const { return !failed_; }

  template <typename Number>
  Number Read() {
    if (failed_) return 0;
    SkipBlanks();
    Number value = 0;
    const char* first = line_.data() + at_;
    const char* last = line_.data() + line_.size();
    const auto parsed = std::from_chars(first, last, value);
    if (parsed.ec != std::errc{}) {
      failed_ = true;
      return 0;
    }
    at_ = static_cast<size_t>(parsed.ptr - line_.data());
    return value;
  }

 private:
  void SkipBlanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
  }

  std::string_view line_;
  size_t at_ = 0;
  bool failed_ = false;
};

Point ReadPoint(LineReader& reader) {
  const int64_t x = reader.Read<int64_t>();
  const int64_t y = reader.Read<int64_t>();
  return Point{x, y};
}

// Split at ",": the pieces between commas count, a trailing comma adds none.
std::vector<std::string> LayerList(std::string_view word) {
  std::vector<std::string> layers;
  size_t start = 0;
  while (start < word.size()) {
    const size_t comma = word.find(',', start);
    if (comma == std::string_view::npos) {
      layers.emplace_back(word.substr(start));
      break;
    }
    layers.emplace_back(word.substr(start, comma - start));
    start = comma + 1;
  }
  return layers;
}

bool Same(const Track& a, const Track& b) {
  return a.start == b.start && a.end == b.end && a.width == b.width && a.layer == b.layer && a.net == b.net;
}

bool Same(const TrackArc& a, const TrackArc& b) {
  return a.start == b.start && a.mid == b.mid && a.end == b.end && a.width == b.width && a.layer == b.layer &&
         a.net == b.net;
}

bool Same(const Via& a, const Via& b) {
  return a.at == b.at && a.diameter == b.diameter && a.drill == b.drill && a.layers == b.layers && a.net == b.net;
}

// 64-bit FNV-1a over the compared fields, so that matching looks only at
// board items whose fields hash alike instead of scanning them all.
class FieldHash {
 public:
  void Add(int64_t value) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i)));
  }
  void Add(const Point& p) {
    Add(p.x);
    Add(p.y);
  }
  void Add(const std::string& text) {
    Add(static_cast<int64_t>(text.size()));
    for (const char c : text) Byte(static_cast<unsigned char>(c));
  }
  uint64_t value() const { return hash_; }

 private:
  void Byte(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 1099511628211ULL;
  }
  uint64_t hash_ = 14695981039346656037ULL;
};

uint64_t Fields(const Track& t) {
  FieldHash h;
  h.Add(t.start);
  h.Add(t.end);
  h.Add(t.width);
  h.Add(t.layer);
  h.Add(t.net);
  return h.value();
}

uint64_t Fields(const TrackArc& a) {
  FieldHash h;
  h.Add(a.start);
  h.Add(a.mid);
  h.Add(a.end);
  h.Add(a.width);
  h.Add(a.layer);
  h.Add(a.net);
  return h.value();
}

uint64_t Fields(const Via& v) {
  FieldHash h;
  h.Add(v.at);
  h.Add(v.diameter);
  h.Add(v.drill);
  h.Add(static_cast<int64_t>(v.layers.size()));
  for (const std::string& layer : v.layers) h.Add(layer);
  h.Add(v.net);
  return h.value();
}

// One flag per board item: taken by a base item. Each base item takes the
// first equal item still free, in board order; a base item without one is
// reported. Board items are grouped by the hash of their compared fields
// (positions ascending within a group); a group's taken items at its front
// are skipped for good, so equal items are found without a quadratic scan.
template <typename Item, typename Missing>
std::vector<bool> Match(const std::vector<Item>& board_items, const std::vector<Item>& base_items,
                        Missing&& missing) {
  struct Group {
    std::vector<size_t> positions;
    size_t first_free = 0;
  };
  std::unordered_map<uint64_t, Group> groups;
  for (size_t i = 0; i < board_items.size(); ++i) groups[Fields(board_items[i])].positions.push_back(i);
  std::vector<bool> matched(board_items.size(), false);
  for (const Item& base_item : base_items) {
    bool found = false;
    const auto group = groups.find(Fields(base_item));
    if (group != groups.end()) {
      Group& g = group->second;
      while (g.first_free < g.positions.size() && matched[g.positions[g.first_free]]) ++g.first_free;
      for (size_t k = g.first_free; k < g.positions.size() && !found; ++k) {
        const size_t i = g.positions[k];
        if (!matched[i] && Same(board_items[i], base_item)) {
          matched[i] = true;
          found = true;
        }
      }
    }
    if (!found) missing(base_item);
  }
  return matched;
}

// ---------------------------------------------------------------------------
// Same design

template <typename Item, typename Equal>
bool SameList(const std::vector<Item>& a, const std::vector<Item>& b, Equal&& equal) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!equal(a[i], b[i])) return false;
  }
  return true;
}

bool SameGraphic(const Graphic& a, const Graphic& b) {
  return a.kind == b.kind && a.points == b.points && a.width == b.width && a.layer == b.layer &&
         a.filled == b.filled && a.net == b.net && a.label == b.label;
}

bool SamePad(const Pad& a, const Pad& b) {
  return a.number == b.number && a.type == b.type && a.shape == b.shape && a.offset == b.offset &&
         a.rotation == b.rotation && a.size == b.size && a.drill == b.drill && a.drill_offset == b.drill_offset &&
         a.layers == b.layers && a.net == b.net && a.clearance == b.clearance &&
         a.roundrect_ratio == b.roundrect_ratio && a.chamfer_ratio == b.chamfer_ratio && a.padstack == b.padstack &&
         a.outline == b.outline && a.padstack_polygon == b.padstack_polygon;
}

bool SameFootprint(const Footprint& a, const Footprint& b) {
  return a.reference == b.reference && a.layer == b.layer && a.position == b.position && a.rotation == b.rotation &&
         a.locked == b.locked && SameList(a.pads, b.pads, SamePad) && a.courtyard_polygons == b.courtyard_polygons &&
         a.courtyard_polygon_layers == b.courtyard_polygon_layers &&
         a.duplicate_pad_numbers_are_jumpers == b.duplicate_pad_numbers_are_jumpers &&
         a.jumper_pad_groups == b.jumper_pad_groups && SameList(a.graphics, b.graphics, SameGraphic);
}

bool SameKeepout(const Keepout& a, const Keepout& b) {
  return a.layers == b.layers && a.polygon == b.polygon && a.name == b.name && a.no_tracks == b.no_tracks &&
         a.no_vias == b.no_vias && a.exempt_reference == b.exempt_reference;
}

bool SameZone(const Zone& a, const Zone& b) {
  return a.net == b.net && a.name == b.name && a.layers == b.layers && a.outline == b.outline &&
         a.clearance == b.clearance && a.min_thickness == b.min_thickness && a.thermal_gap == b.thermal_gap &&
         a.thermal_bridge_width == b.thermal_bridge_width && a.pad_connection == b.pad_connection &&
         a.keep_tracks_out == b.keep_tracks_out && a.keep_vias_out == b.keep_vias_out;
}

}  // namespace

bool SameDesign(const Board& a, const Board& b) {
  return SameList(a.layers, b.layers,
                  [](const Layer& x, const Layer& y) {
                    return x.number == y.number && x.name == y.name && x.copper == y.copper;
                  }) &&
         SameList(a.nets, b.nets, [](const Net& x, const Net& y) { return x.code == y.code && x.name == y.name; }) &&
         SameList(a.graphics, b.graphics, SameGraphic) && SameList(a.footprints, b.footprints, SameFootprint) &&
         SameList(a.keepouts, b.keepouts, SameKeepout) && SameList(a.zones, b.zones, SameZone);
}

std::string OrderedCopper(const Board& board) { return Joined(CopperLines(board)); }

std::string CanonicalCopper(const Board& board, const Board& base) {
  std::map<std::string, uint64_t> base_count;
  for (std::string& line : CopperLines(base)) ++base_count[std::move(line)];
  std::vector<std::string> kept;
  for (std::string& line : CopperLines(board)) {
    const auto found = base_count.find(line);
    if (found != base_count.end() && found->second > 0) {
      --found->second;
      continue;
    }
    kept.push_back(std::move(line));
  }
  // std::string compares with char_traits<char>, which compares as unsigned
  // char: plain byte order.
  std::sort(kept.begin(), kept.end());
  return Joined(kept);
}

Board BoardFromCopper(const Board& base, std::string_view text) {
  Board result = base;
  std::map<int32_t, std::string> names;
  for (const Net& net : base.nets) names[net.code] = net.name;
  auto name_of = [&names](int32_t net) {
    const auto found = names.find(net);
    return found == names.end() ? std::string() : found->second;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    LineReader reader(text.substr(start, end - start));
    start = end + 1;
    const std::string_view kind = reader.Word();
    if (kind == "T") {
      Track track;
      track.start = ReadPoint(reader);
      track.end = ReadPoint(reader);
      track.width = reader.Read<int64_t>();
      track.layer = std::string(reader.Word());
      track.net = reader.Read<int32_t>();
      if (!reader.Ok()) continue;
      track.net_name = name_of(track.net);
      result.tracks.push_back(std::move(track));
    } else if (kind == "A") {
      TrackArc arc;
      arc.start = ReadPoint(reader);
      arc.mid = ReadPoint(reader);
      arc.end = ReadPoint(reader);
      arc.width = reader.Read<int64_t>();
      arc.layer = std::string(reader.Word());
      arc.net = reader.Read<int32_t>();
      if (!reader.Ok()) continue;
      arc.net_name = name_of(arc.net);
      result.arcs.push_back(std::move(arc));
    } else if (kind == "V") {
      Via via;
      via.at = ReadPoint(reader);
      via.diameter = reader.Read<int64_t>();
      via.drill = reader.Read<int64_t>();
      via.net = reader.Read<int32_t>();
      via.layers = LayerList(reader.OptionalWord());
      if (!reader.Ok()) continue;
      via.net_name = name_of(via.net);
      result.vias.push_back(std::move(via));
    }
  }
  result.RebuildDerivedData();
  return result;
}

Board BoardWithOrderedCopper(const Board& base, std::string_view text) {
  Board bare = base;
  bare.tracks.clear();
  bare.arcs.clear();
  bare.vias.clear();
  return BoardFromCopper(bare, text);
}

uint64_t CopperHash(std::string_view text) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

CopperFingerprint FingerprintCopper(const Board& board) {
  return CopperFingerprint{Sha256Hexadecimal(CanonicalCopper(board, Board{})), board.tracks.size(),
                           board.arcs.size(), board.vias.size()};
}

std::string CopperFingerprintText(const CopperFingerprint& fingerprint) {
  return fingerprint.sha256 + " tracks=" + std::to_string(fingerprint.tracks) +
         " arcs=" + std::to_string(fingerprint.arcs) + " vias=" + std::to_string(fingerprint.vias);
}

bool PositionMemory::VisitCanonical(std::string text) {
  std::vector<std::string>& stored = by_hash[CopperHash(text)];
  if (std::find(stored.begin(), stored.end(), text) != stored.end()) return false;
  stored.push_back(std::move(text));
  ++count;
  return true;
}

bool PositionMemory::Visit(const Board& board) { return VisitCanonical(CanonicalCopper(board, Board{})); }

bool PositionMemory::Contains(std::string_view text) const {
  const auto found = by_hash.find(CopperHash(text));
  if (found == by_hash.end()) return false;
  return std::find(found->second.begin(), found->second.end(), text) != found->second.end();
}

AddedCopperResult AddedCopper(const Board& board, const Board& base, const routing::RoutingStackup& stackup) {
  AddedCopperResult result;
  auto issue = [&result](const char* code, std::string message) {
    result.issues.push_back(routing::RoutingIssue{code, std::move(message)});
  };
  // A name the stack-up holds past index 63 cannot be a routing layer: it is
  // as unknown as a name it does not hold.
  auto find = [&stackup](const std::string& name) -> std::optional<routing::RoutingLayer> {
    try {
      return stackup.Find(name);
    } catch (const std::out_of_range&) {
      return std::nullopt;
    }
  };

  const std::vector<bool> tracks = Match(board.tracks, base.tracks, [&](const Track& t) {
    issue("OPTIMISATION_SOURCE_TRACK_MISSING", t.layer);
  });
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    if (tracks[i]) continue;
    const Track& t = board.tracks[i];
    if (const auto layer = find(t.layer)) {
      result.copper.segments.push_back(routing::RouteSegment{t.start, t.end, *layer, t.width, t.net});
    } else {
      issue("OPTIMISATION_TRACK_LAYER_UNKNOWN", t.layer);
    }
  }

  const std::vector<bool> arcs = Match(board.arcs, base.arcs, [&](const TrackArc& a) {
    issue("OPTIMISATION_SOURCE_ARC_MISSING", a.layer);
  });
  for (size_t i = 0; i < board.arcs.size(); ++i) {
    if (arcs[i]) continue;
    const TrackArc& a = board.arcs[i];
    if (const auto layer = find(a.layer)) {
      result.copper.arcs.push_back(routing::RouteArc{a.start, a.mid, a.end, *layer, a.width, a.net});
    } else {
      issue("OPTIMISATION_ARC_LAYER_UNKNOWN", a.layer);
    }
  }

  const std::vector<bool> vias = Match(board.vias, base.vias, [&](const Via& v) {
    issue("OPTIMISATION_SOURCE_VIA_MISSING", std::to_string(v.net));
  });
  const routing::RoutingLayer front = stackup.Front();
  routing::RoutingLayer back = front;
  try {
    back = stackup.Back();
  } catch (const std::out_of_range&) {
    // More than 64 names: the last routing layer there can be.
    back = static_cast<routing::RoutingLayer>(routing::kRoutingLayerLimit - 1);
  }
  for (size_t i = 0; i < board.vias.size(); ++i) {
    if (vias[i]) continue;
    const Via& v = board.vias[i];
    result.copper.vias.push_back(routing::RouteVia{v.at, v.diameter, v.drill, v.net, front, back});
  }
  return result;
}

}  // namespace router::app
