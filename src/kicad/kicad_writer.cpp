#include "kicad/kicad_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "core/sha256.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Routed copper text

// From this file version on, records carry `(uuid "<id>")`; older files (the
// KiCad 6 and 7 formats) name the same identifier `(tstamp <id>)`, unquoted,
// and refuse a uuid list.
constexpr int32_t kFirstUuidVersion = 20240108;
// From this file version on, a record names its net by its quoted name alone;
// older files name it by its code.
constexpr int32_t kLastNetCodeVersion = 20259999;

const Net* NetWithCode(const Board& board, int32_t code) {
  for (const Net& net : board.nets) {
    if (net.code == code) return &net;
  }
  return nullptr;
}

std::string NetSpelling(const Board& board, int32_t net) {
  if (board.version > kLastNetCodeVersion) {
    if (const Net* found = NetWithCode(board, net)) return Quoted(found->name);
  }
  return std::to_string(net);
}

// A UUID-shaped identifier derived from the record's own text, so the same
// route written twice gives byte-identical files. Version nibble 4 and the
// variant bits 10 make it read as a random (version 4) UUID.
std::string RecordUuid(std::string_view kind, uint64_t index, std::string_view text) {
  std::string input;
  input.reserve(kind.size() + text.size() + 24);
  input.append(kind);
  input.push_back('\n');
  input += std::to_string(index);
  input.push_back('\n');
  input.append(text);
  std::string digits = Sha256Hexadecimal(input).substr(0, 32);
  digits[12] = '4';
  // The character code's two lowest bits pick the variant digit, so "a" to
  // "f" map by their codes, not their values.
  digits[16] = "89ab"[static_cast<unsigned char>(digits[16]) & 3u];
  std::string out;
  out.reserve(36);
  out.append(digits, 0, 8).push_back('-');
  out.append(digits, 8, 4).push_back('-');
  out.append(digits, 12, 4).push_back('-');
  out.append(digits, 16, 4).push_back('-');
  out.append(digits, 20, 12);
  return out;
}

// One record line: indentation, record text, identifier clause, line feed.
void AppendRecordLine(std::string& out, const std::string& indent, const Board& board, std::string_view kind,
                      uint64_t index, std::string_view record) {
  const std::string id = RecordUuid(kind, index, record);
  out += indent;
  out.append(record);
  if (board.version < kFirstUuidVersion) {
    out += " (tstamp ";
    out += id;
  } else {
    out += " (uuid ";
    out += Quoted(id);
  }
  out += "))\n";
}

void AppendPoint(std::string& out, Point p) {
  out += FormatMillimetres(p.x);
  out.push_back(' ');
  out += FormatMillimetres(p.y);
}

void AppendPoints(std::string& out, const std::vector<Point>& points) {
  out += " (pts";
  for (const Point& p : points) {
    out += " (xy ";
    AppendPoint(out, p);
    out += ")";
  }
  out += "))";
}

// The code files before the name-only form give a zone's net: the first net
// of the board with that name, else 0 (no net).
int32_t NetCodeOfName(const Board& board, const std::string& name) {
  for (const Net& net : board.nets) {
    if (net.name == name) return net.code;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// File protocol helpers


// Reads a whole file byte for byte. Reads until the end rather than trusting
// a size, so pipes and files that change size are read whole too.
std::optional<std::string> ReadBytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return out;
}

// Writes `bytes` to `path`, creating or truncating it; false on any failure,
// including one only reported when the file is closed.
bool WriteBytes(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, data, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    data += put;
    left -= static_cast<size_t>(put);
  }
  return ::close(fd) == 0;
}

// Moves `from` to `to` only when `to` does not exist: a plain rename would
// silently replace a file that appeared after it was checked. File systems
// without the no-replace flag get a hard link, which fails on an existing name
// just the same, and the old name is then removed.
std::error_code RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return std::error_code(error, std::system_category());
  if (::link(from.c_str(), to.c_str()) != 0) return std::error_code(errno, std::system_category());
  if (::unlink(from.c_str()) != 0) {
    const int unlink_error = errno;
    ::unlink(to.c_str());
    return std::error_code(unlink_error, std::system_category());
  }
  return {};
}

fs::path WithExtension(fs::path path, const char* extension) {
  path.replace_extension(extension);
  return path;
}

constexpr const char* kCompanionExtensions[] = {".kicad_pro", ".kicad_dru", ".rules.lua"};

RoutedCopyResult Refused(std::string code, std::string detail) {
  RoutedCopyResult result;
  result.code = std::move(code);
  result.detail = std::move(detail);
  return result;
}

// The first route item on a layer the stack-up does not hold, described for
// the refusal; none when every item's layers exist.
std::optional<std::string> LayerOutsideStackup(const routing::RoutePreview& route,
                                               const routing::RoutingStackup& stackup) {
  const uint64_t count = stackup.Count();
  const auto describe = [&](const char* kind, uint64_t index, unsigned layer) {
    return std::string(kind) + " " + std::to_string(index) + " is on layer index " + std::to_string(layer) +
           ", past the " + std::to_string(count) + " layers of the stack-up";
  };
  for (uint64_t i = 0; i < route.segments.size(); ++i) {
    if (route.segments[i].layer >= count) return describe("segment", i, route.segments[i].layer);
  }
  for (uint64_t i = 0; i < route.arcs.size(); ++i) {
    if (route.arcs[i].layer >= count) return describe("arc", i, route.arcs[i].layer);
  }
  for (uint64_t i = 0; i < route.vias.size(); ++i) {
    const routing::RouteVia& via = route.vias[i];
    if (via.top >= count) return describe("via", i, via.top);
    if (via.bottom >= count) return describe("via", i, via.bottom);
  }
  return std::nullopt;
}

}  // namespace

bool SamePath(const fs::path& first, const fs::path& second) {
  std::error_code ec;
  if (fs::equivalent(first, second, ec) && !ec) return true;
  std::error_code ea;
  std::error_code eb;
  const fs::path a = fs::absolute(first, ea);
  const fs::path b = fs::absolute(second, eb);
  if (ea || eb) return false;
  return a == b || a.lexically_normal() == b.lexically_normal();
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string FormatDecimal(int64_t value, int decimals) {
  std::string out;
  // The magnitude in unsigned arithmetic also holds the most negative value.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    out.push_back('-');
    magnitude = 0 - magnitude;
  }
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  out += std::to_string(magnitude / scale);
  uint64_t rest = magnitude % scale;
  if (rest != 0) {
    char digits[18];
    for (int i = decimals - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    int used = decimals;
    while (digits[used - 1] == '0') --used;
    out.push_back('.');
    out.append(digits, static_cast<size_t>(used));
  }
  return out;
}

std::string FormatMillimetres(int64_t nanometres) { return FormatDecimal(nanometres, 6); }

std::string ZoneRecords(const Board& board, const std::string& indent) {
  std::string out;
  uint64_t written = 0;
  for (const Zone& zone : board.zones) {
    if (!zone.write_back || zone.outline.size() < 3) continue;
    std::string record = "(zone (net ";
    if (board.version > kLastNetCodeVersion) {
      record += Quoted(zone.net_name);
    } else {
      // Files before the name-only form need the code; the name follows in
      // its own list, as those files write it.
      record += std::to_string(NetCodeOfName(board, zone.net_name));
      record += ") (net_name ";
      record += Quoted(zone.net_name);
    }
    record += ")";
    if (zone.layers.size() == 1) {
      record += " (layer " + Quoted(zone.layers[0]) + ")";
    } else if (zone.layers.size() >= 2) {
      record += " (layers";
      for (const std::string& layer : zone.layers) record += " " + Quoted(layer);
      record += ")";
    }
    if (zone.keep_tracks_out || zone.keep_vias_out) {
      record += " (keepout (tracks ";
      record += zone.keep_tracks_out ? "not_allowed" : "allowed";
      record += ") (vias ";
      record += zone.keep_vias_out ? "not_allowed" : "allowed";
      record += ") (copperpour allowed))";
    }
    record += " (polygon";
    AppendPoints(record, zone.outline);
    for (uint64_t f = 0; f < zone.fills.size(); ++f) {
      record += " (filled_polygon";
      if (f < zone.fill_layers.size() && !zone.fill_layers[f].empty()) {
        record += " (layer " + Quoted(zone.fill_layers[f]) + ")";
      }
      AppendPoints(record, zone.fills[f]);
    }
    AppendRecordLine(out, indent, board, "zone", written, record);
    ++written;
  }
  return out;
}

std::string AppendRoutedCopper(std::string_view board_text, const Board& board,
                               const routing::RoutePreview& route, const routing::RoutingStackup& stackup) {
  if (board_text.find("(kicad_pcb") == std::string_view::npos) return std::string();
  const auto insert_at = board_text.rfind(')');
  if (insert_at == std::string_view::npos) return std::string();
  const std::string indent = board_text.find("\n\t(") != std::string_view::npos ? "\t" : "  ";

  std::string records;
  std::string record;
  uint64_t index = 0;
  const auto layer = [&](routing::RoutingLayer l) { return Quoted(routing::LayerName(stackup, l)); };
  for (const routing::RouteSegment& s : route.segments) {
    record = "(segment (start ";
    AppendPoint(record, s.start);
    record += ") (end ";
    AppendPoint(record, s.end);
    record += ") (width " + FormatMillimetres(s.width) + ") (layer " + layer(s.layer) + ") (net " +
              NetSpelling(board, s.net) + ")";
    AppendRecordLine(records, indent, board, "segment", index++, record);
  }
  for (const routing::RouteArc& a : route.arcs) {
    record = "(arc (start ";
    AppendPoint(record, a.start);
    record += ") (mid ";
    AppendPoint(record, a.mid);
    record += ") (end ";
    AppendPoint(record, a.end);
    record += ") (width " + FormatMillimetres(a.width) + ") (layer " + layer(a.layer) + ") (net " +
              NetSpelling(board, a.net) + ")";
    AppendRecordLine(records, indent, board, "arc", index++, record);
  }
  for (const routing::RouteVia& v : route.vias) {
    record = "(via (at ";
    AppendPoint(record, v.position);
    record += ") (size " + FormatMillimetres(v.diameter) + ") (drill " + FormatMillimetres(v.drill) +
              ") (layers " + layer(v.top) + " " + layer(v.bottom) + ") (net " + NetSpelling(board, v.net) + ")";
    AppendRecordLine(records, indent, board, "via", index++, record);
  }
  records += ZoneRecords(board, indent);

  const std::string_view before = board_text.substr(0, insert_at);
  const std::string_view after = board_text.substr(insert_at);
  std::string out;
  out.reserve(board_text.size() + records.size() + 2);
  out.append(before);
  if (!before.empty() && before.back() != '\n') out.push_back('\n');
  out += records;
  out.append(after);
  if (out.back() != '\n') out.push_back('\n');
  return out;
}

RoutedCopyResult WriteRoutedCopy(const fs::path& input, const fs::path& output, const Board& board,
                                 const routing::RoutePreview& route, const routing::RoutingStackup& stackup,
                                 const std::vector<FootprintPlacement>& placements, bool write_zone_fills) {
  // Checking: nothing on disk changes until the temporary folder is made.
  // An empty output names no file to write; refused as the input itself.
  if (output.empty() || SamePath(input, output)) {
    return Refused("KICAD_WRITE_SAME_PATH", "the routed copy must not replace its input");
  }
  {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(output, ec);
    if (!ec && fs::exists(status)) {
      return Refused("KICAD_WRITE_EXISTS", output.string() + " already exists and is left untouched");
    }
  }
  // A layer index the stack-up does not hold has no name; a record naming an
  // empty layer makes the file unloadable, so such a route is refused whole.
  if (const auto outside = LayerOutsideStackup(route, stackup)) {
    return Refused("KICAD_WRITE_LAYER", *outside);
  }
  auto text = ReadBytes(input);
  if (!text) return Refused("KICAD_WRITE_INPUT_UNREADABLE", input.string());
  const std::string not_a_board = input.string() + " does not contain a (kicad_pcb \u2026) document";

  if (!placements.empty()) {
    FootprintRewrite rewrite = RewriteFootprints(*text, placements);
    if (rewrite.text.empty() || !rewrite.missing.empty()) {
      std::string detail = "a moved part is not in " + input.string();
      for (const std::string& entry : rewrite.missing) detail += " " + entry;
      return Refused("KICAD_WRITE_PLACEMENT", std::move(detail));
    }
    *text = std::move(rewrite.text);
  }
  std::string copy = AppendRoutedCopper(*text, board, route, stackup);
  text.reset();
  if (write_zone_fills) {
    if (copy.empty()) return Refused("KICAD_WRITE_NOT_A_BOARD", not_a_board);
    copy = RewriteZoneFills(copy, board.zones);
  }
  if (copy.empty()) return Refused("KICAD_WRITE_NOT_A_BOARD", not_a_board);

  std::vector<std::pair<fs::path, std::string>> to_stage;
  std::vector<fs::path> to_back_up;
  for (const char* extension : kCompanionExtensions) {
    const fs::path source = WithExtension(input, extension);
    const fs::path destination = WithExtension(output, extension);
    std::optional<std::string> source_bytes;
    std::error_code ec;
    const fs::file_status source_status = fs::status(source, ec);
    if (ec && source_status.type() != fs::file_type::not_found) {
      return Refused("KICAD_WRITE_COMPANION", "could not inspect " + source.string() + ": " + ec.message());
    }
    if (!ec && fs::exists(source_status)) {
      source_bytes = ReadBytes(source);
      if (!source_bytes) return Refused("KICAD_WRITE_COMPANION", "could not read " + source.string());
    }
    const fs::file_status destination_status = fs::symlink_status(destination, ec);
    if (ec && destination_status.type() != fs::file_type::not_found) {
      return Refused("KICAD_WRITE_COMPANION", "could not inspect " + destination.string() + ": " + ec.message());
    }
    if (!ec && fs::exists(destination_status)) {
      const auto destination_bytes = ReadBytes(destination);
      if (!destination_bytes) return Refused("KICAD_WRITE_COMPANION", "could not read " + destination.string());
      if (source_bytes && *source_bytes == *destination_bytes) continue;
      to_back_up.push_back(destination);
    }
    if (source_bytes) to_stage.emplace_back(destination, std::move(*source_bytes));
  }

  // Staging.
  fs::path temporary;
  for (int n = 0; n < 16; ++n) {
    const fs::path candidate = fs::path(output.string() + ".tmp" + std::to_string(n));
    std::error_code ec;
    if (fs::create_directory(candidate, ec) && !ec) {
      temporary = candidate;
      break;
    }
  }
  if (temporary.empty()) {
    return Refused("KICAD_WRITE_NO_TEMPORARY", "could not create a temporary beside " + output.string() +
                                                   "; every candidate name is taken and none was disturbed");
  }

  std::vector<std::pair<fs::path, fs::path>> backups_made;  // companion, backup
  std::vector<fs::path> published;
  const auto roll_back = [&](std::string code, std::string detail) {
    std::error_code ignored;
    for (const fs::path& companion : published) fs::remove(companion, ignored);
    for (auto it = backups_made.rbegin(); it != backups_made.rend(); ++it) {
      if (RenameNoReplace(it->second, it->first)) {
        detail += "; could not restore " + it->first.string() + "; original preserved in " + it->second.string();
      }
    }
    fs::remove_all(temporary, ignored);
    return Refused(std::move(code), std::move(detail));
  };

  const fs::path staged_copy = temporary / output.filename();
  if (!WriteBytes(staged_copy, copy)) return roll_back("KICAD_WRITE_IO", "could not write " + staged_copy.string());
  copy.clear();
  copy.shrink_to_fit();
  for (const auto& [destination, bytes] : to_stage) {
    if (!WriteBytes(temporary / destination.filename(), bytes)) {
      return roll_back("KICAD_WRITE_COMPANION", "could not stage " + destination.string());
    }
  }

  // Backing up companions that stand in the way.
  for (const fs::path& companion : to_back_up) {
    fs::path backup;
    for (uint64_t n = 0;; ++n) {
      const fs::path candidate(companion.string() + ".bak" + (n == 0 ? std::string() : std::to_string(n)));
      std::error_code ec;
      const fs::file_status status = fs::symlink_status(candidate, ec);
      if (ec && status.type() != fs::file_type::not_found) {
        return roll_back("KICAD_WRITE_COMPANION", "could not inspect " + candidate.string() + ": " + ec.message());
      }
      if (ec || !fs::exists(status)) {
        backup = candidate;
        break;
      }
    }
    if (const std::error_code ec = RenameNoReplace(companion, backup)) {
      return roll_back("KICAD_WRITE_COMPANION", "could not back up " + companion.string() + ": " + ec.message());
    }
    backups_made.emplace_back(companion, backup);
  }

  // Publishing.
  for (const auto& staged : to_stage) {
    const fs::path& destination = staged.first;
    if (const std::error_code ec = RenameNoReplace(temporary / destination.filename(), destination)) {
      return roll_back("KICAD_WRITE_COMPANION", "could not publish " + destination.string() + ": " + ec.message());
    }
    published.push_back(destination);
  }
  if (const std::error_code ec = RenameNoReplace(staged_copy, output)) {
    if (ec == std::errc::file_exists) {
      return roll_back("KICAD_WRITE_EXISTS", output.string() + " already exists and is left untouched");
    }
    return roll_back("KICAD_WRITE_IO", "could not move the finished copy into place: " + ec.message());
  }

  std::error_code ignored;
  fs::remove_all(temporary, ignored);
  RoutedCopyResult result;
  result.written = true;
  for (const auto& made : backups_made) result.backups.push_back(made.second);
  result.path = output;
  result.segments = route.segments.size();
  result.arcs = route.arcs.size();
  result.vias = route.vias.size();
  return result;
}

}  // namespace router::kicad
