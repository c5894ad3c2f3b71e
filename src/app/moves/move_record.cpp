#include "app/moves/move_record.h"

#include <cctype>
#include <optional>

namespace router::app {
namespace {

constexpr std::string_view kHeaderWord = "%VELKANBROOK-RECORD";
constexpr std::string_view kHeaderLine = "%VELKANBROOK-RECORD 1";

std::string DecimalText(int64_t value, uint64_t scale, int digits) {
  std::string text = value < 0 ? "-" : "";
  // The magnitude as unsigned, so that the most negative value has one.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  text += std::to_string(magnitude / scale);
  const uint64_t remainder = magnitude % scale;
  if (remainder != 0) {
    std::string fraction = std::to_string(remainder);
    fraction.insert(0, static_cast<size_t>(digits) - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

// A signed decimal of at most 9 whole digits and `digits` fraction digits,
// read exactly in units of 1/scale; nothing for any other text.
std::optional<int64_t> Decimal(std::string_view text, int64_t scale, int digits) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t whole = 0;
  int whole_digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (++whole_digits > 9) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
    ++i;
  }
  int64_t value = whole * scale;
  int fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    int64_t unit = scale;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (++fraction_digits > digits) return std::nullopt;
      unit /= 10;
      value += (text[i] - '0') * unit;
      ++i;
    }
  }
  if (i != text.size() || whole_digits + fraction_digits == 0) return std::nullopt;
  return negative ? -value : value;
}

std::string QuotedWord(std::string_view word) {
  std::string text = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// One line split into its words and its comment.
struct SplitLine {
  std::vector<std::string> words;
  bool has_comment = false;
  std::string comment;     // everything after the first unquoted ';'
  std::string command;     // everything before it
  bool unclosed = false;   // the line ended inside quotes
};

SplitLine Split(std::string_view line) {
  SplitLine split;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  size_t i = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\') {
        if (i + 1 >= line.size()) {
          split.unclosed = true;
          return split;
        }
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_word) split.words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (c == ';') {
      split.has_comment = true;
      split.comment = std::string(line.substr(i + 1));
      break;
    } else if (c == '"') {
      quoted = true;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) {
    split.unclosed = true;
    return split;
  }
  if (in_word) split.words.push_back(std::move(word));
  std::string_view command = line.substr(0, i);
  while (!command.empty() && (command.back() == ' ' || command.back() == '\t')) command.remove_suffix(1);
  split.command = std::string(command);
  return split;
}

// A word of one letter (any case) followed at once by a number.
std::optional<int64_t> Lettered(const std::string& word, char letter, int64_t scale, int digits) {
  if (word.size() < 2 || std::toupper(static_cast<unsigned char>(word[0])) != letter) return std::nullopt;
  return Decimal(std::string_view(word).substr(1), scale, digits);
}

std::optional<int64_t> Millimetres(const std::string& word, char letter) {
  return Lettered(word, letter, 1000000, 6);
}

// The parse state that lives across lines.
struct Reader {
  bool header_seen = false;
  bool open_move = false;
  uint64_t ripups = 0;
  std::string pending_reason;
};

// Fills `command` from the line's words; the fault's message when they do
// not fit the command.
std::optional<std::string> ReadCommand(const std::vector<std::string>& words, Reader& reader,
                                       RecordCommand& command) {
  using Kind = RecordCommand::Kind;
  const std::string keyword = Upper(words[0]);
  const size_t n = words.size();
  if (keyword == "MOVE" || keyword == "MOVETO") {
    const std::string fault = keyword + " takes a part, X<mm> and Y<mm>";
    if (n != 4) return fault;
    const auto x = Millimetres(words[2], 'X');
    const auto y = Millimetres(words[3], 'Y');
    if (!x || !y) return fault;
    command.kind = keyword == "MOVE" ? Kind::Move : Kind::MoveTo;
    command.part = words[1];
    command.x = *x;
    command.y = *y;
    return std::nullopt;
  }
  if (keyword == "ROT") {
    const std::string fault = "ROT takes a part and an angle in degrees";
    if (n != 3) return fault;
    const auto angle = Decimal(words[2], 1000, 3);
    if (!angle) return fault;
    command.kind = Kind::Rot;
    command.part = words[1];
    command.angle = *angle;
    return std::nullopt;
  }
  if (keyword == "PLACE") {
    const std::string fault = "PLACE takes a part, X<mm>, Y<mm> and A<degrees>";
    if (n != 5) return fault;
    const auto x = Millimetres(words[2], 'X');
    const auto y = Millimetres(words[3], 'Y');
    const auto angle = Lettered(words[4], 'A', 1000, 3);
    if (!x || !y || !angle) return fault;
    command.kind = Kind::Place;
    command.part = words[1];
    command.x = *x;
    command.y = *y;
    command.angle = *angle;
    return std::nullopt;
  }
  if (keyword == "FLIP") {
    if (n != 2) return "FLIP takes a part";
    command.kind = Kind::Flip;
    command.part = words[1];
    return std::nullopt;
  }
  if (keyword == "SWAP") {
    if (n != 3) return "SWAP takes two parts";
    command.kind = Kind::Swap;
    command.part = words[1];
    command.other_part = words[2];
    return std::nullopt;
  }
  if (keyword == "REASSIGN") {
    if (n != 4) return "REASSIGN takes a part and two of its pads";
    command.kind = Kind::Reassign;
    command.part = words[1];
    command.pad = words[2];
    command.other_pad = words[3];
    return std::nullopt;
  }
  if (keyword == "ROUTE") {
    if (n != 1) return "ROUTE takes nothing";
    command.kind = Kind::Route;
    return std::nullopt;
  }
  if (keyword == "RIPUP") {
    const std::string fault = "RIPUP takes a net, and may take two of its pads (as U1:4)";
    if ((n != 2 && n != 4) || words[1].empty()) return fault;
    if (n == 4 && (words[2].find(':') == std::string::npos || words[3].find(':') == std::string::npos)) return fault;
    command.kind = Kind::RipUp;
    command.net = words[1];
    if (n == 4) {
      command.pad = words[2];
      command.other_pad = words[3];
    }
    reader.open_move = true;
    ++reader.ripups;
    return std::nullopt;
  }
  if (keyword == "PREFER") {
    if (n != 3 || words[1].empty() || words[2].empty()) return "PREFER takes a net and a layer";
    command.kind = Kind::Prefer;
    command.net = words[1];
    command.layer = words[2];
    reader.open_move = true;
    return std::nullopt;
  }
  if (keyword == "AVOID") {
    const std::string fault = "AVOID takes X<mm>, Y<mm> and R<mm>, a radius above nothing";
    if (n != 4) return fault;
    const auto x = Millimetres(words[1], 'X');
    const auto y = Millimetres(words[2], 'Y');
    const auto r = Millimetres(words[3], 'R');
    if (!x || !y || !r || *r <= 0) return fault;
    command.kind = Kind::Avoid;
    command.x = *x;
    command.y = *y;
    command.radius = *r;
    reader.open_move = true;
    return std::nullopt;
  }
  if (keyword == "RELAY") {
    if (n < 2 || n % 2 != 0) return "RELAY takes an engine (grid or sketch), then SETTINGS and FROM with their values";
    const std::string engine = Lower(words[1]);
    if (engine != "grid" && engine != "sketch") return "RELAY's engine is grid or sketch, not " + words[1];
    for (size_t k = 2; k < n; k += 2) {
      const std::string key = Upper(words[k]);
      if (key == "SETTINGS") {
        command.settings = words[k + 1];
      } else if (key == "FROM") {
        command.from = words[k + 1];
      } else {
        return "RELAY takes SETTINGS and FROM, not " + words[k];
      }
    }
    if (reader.ripups == 0) return "RELAY lays again what RIPUP lines before it name; there are none";
    command.kind = Kind::Relay;
    command.engine = engine;
    command.reason = std::move(reader.pending_reason);
    reader.pending_reason.clear();
    reader.ripups = 0;
    reader.open_move = false;
    return std::nullopt;
  }
  return "unknown command " + words[0];
}

}  // namespace

std::string RecordText(const std::vector<std::string>& lines) {
  std::string text = std::string(kHeaderLine) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

RecordParse ParseRecord(std::string_view text) {
  RecordParse parse;
  Reader reader;
  int64_t number = 0;
  const auto fail = [&](const std::string& message) {
    parse.commands.clear();
    parse.error = "line " + std::to_string(number) + ": " + message;
    return parse;
  };
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const SplitLine split = Split(line);
    if (split.unclosed) return fail("a quote is not closed");
    const std::string comment = Trimmed(split.comment);
    if (split.words.empty()) {
      if (reader.header_seen && comment.size() >= 7 && comment.compare(0, 7, "reason:") == 0) {
        reader.pending_reason = Trimmed(std::string_view(comment).substr(7));
      }
      continue;
    }
    if (!reader.header_seen) {
      if (Upper(split.words[0]) != kHeaderWord || split.words.size() != 2 || split.words[1] != "1") {
        return fail("a record begins with " + std::string(kHeaderLine));
      }
      reader.header_seen = true;
      continue;
    }
    RecordCommand command;
    command.line = number;
    command.text = split.command;
    command.by_hand = comment == "reason: by hand";
    command.auto_place = comment == "reason: auto-place";
    if (const auto fault = ReadCommand(split.words, reader, command)) return fail(*fault);
    parse.commands.push_back(std::move(command));
  }
  if (!reader.header_seen) return fail("a record begins with " + std::string(kHeaderLine));
  if (reader.open_move) return fail("a routing move ends with RELAY");
  return parse;
}

// References and pad numbers go through QuotedWord: an empty pad number (a
// mounting hole's) or a reference holding a blank, ';' or '"' would
// otherwise write a line the reader refuses, and with it the whole record.
std::string PlaceLine(const Footprint& footprint) {
  return "PLACE " + QuotedWord(footprint.reference) + " X" + MillimetreText(footprint.position.x) + " Y" +
         MillimetreText(footprint.position.y) + " A" + DegreeText(footprint.rotation);
}

std::string MoveLine(const Board& board, const routing::PlacementMove& move) {
  if (move.move_class == routing::MoveClass::Swap && move.with) return SwapLine(board, move.part, *move.with);
  const Footprint& footprint = board.footprints[move.part];
  if (move.move_class == routing::MoveClass::Flip) return "FLIP " + QuotedWord(footprint.reference);
  Footprint moved = footprint;
  moved.position = move.to;
  moved.rotation = move.to_angle;
  return PlaceLine(moved);
}

std::string SwapLine(const Board& board, uint64_t part, uint64_t other_part) {
  return "SWAP " + QuotedWord(board.footprints[part].reference) + " " +
         QuotedWord(board.footprints[other_part].reference);
}

std::string ReassignLine(const Board& board, const DeadEndMove& move) {
  const Footprint& footprint = board.footprints[move.part];
  return "REASSIGN " + QuotedWord(footprint.reference) + " " + QuotedWord(footprint.pads[move.pad].number) + " " +
         QuotedWord(footprint.pads[move.other_pad].number);
}

std::string MillimetreText(int64_t nm) { return DecimalText(nm, 1000000, 6); }

std::string DegreeText(int64_t millidegrees) { return DecimalText(millidegrees, 1000, 3); }

}  // namespace router::app
