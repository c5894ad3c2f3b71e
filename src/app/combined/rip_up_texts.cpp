#include "app/combined/rip_up_texts.h"

#include <charconv>
#include <limits>
#include <type_traits>

#include "app/combined/combined_notes.h"
#include "app/product/copper_text.h"

namespace router::app {

namespace {

constexpr std::string_view kInputHeader = "router-rip-up-input 1";
constexpr std::string_view kOutcomeHeader = "router-rip-up-outcome 1";

// ---------------------------------------------------------------------------
// Writing

void PutBlock(std::string& text, std::string_view key, std::string_view bytes) {
  text += key;
  text += ' ';
  text += std::to_string(bytes.size());
  text += '\n';
  text += bytes;
  text += '\n';
}

std::string NetList(const std::vector<int32_t>& nets) { return nets.empty() ? std::string("-") : Numbers(nets); }

// Values joined by single blanks.
class Line {
 public:
  template <typename Value>
  Line& operator<<(const Value& value) {
    if (!text_.empty()) text_ += ' ';
    if constexpr (std::is_same_v<Value, bool>) {
      text_ += value ? '1' : '0';
    } else if constexpr (std::is_arithmetic_v<Value>) {
      text_ += std::to_string(value);
    } else {
      text_ += value;
    }
    return *this;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

void PutLine(std::string& text, const Line& line) {
  text += line.Text();
  text += '\n';
}

// ---------------------------------------------------------------------------
// Reading

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The text as a stream of blank-separated words. Every number is read as its
// field's type: an unsigned field refuses a minus sign and every field
// refuses a value outside its range, where a plain stream would wrap or
// clamp. Once a read fails, every later read fails.
class WordStream {
 public:
  explicit WordStream(std::string_view text) : text_(text) {}

  bool Ok() const { return ok_; }
  size_t Position() const { return at_; }
  void Rewind(size_t position) {
    at_ = position;
    ok_ = true;
  }

  // Up to the first line feed, which is consumed; the whole rest when none.
  std::string_view HeaderLine() {
    const size_t end = text_.find('\n', at_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    const std::string_view line = text_.substr(at_, stop - at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    return line;
  }

  std::string_view Word() {
    if (!ok_) return {};
    SkipSpace();
    const size_t start = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
    if (at_ == start) ok_ = false;
    return text_.substr(start, at_ - start);
  }

  template <typename Number>
  Number Read() {
    if (!ok_) return 0;
    SkipSpace();
    size_t start = at_;
    if (start < text_.size() && text_[start] == '+') ++start;
    if constexpr (std::is_unsigned_v<Number>) {
      if (start < text_.size() && text_[start] == '-') {
        ok_ = false;
        return 0;
      }
    }
    Number value = 0;
    const auto parsed = std::from_chars(text_.data() + start, text_.data() + text_.size(), value);
    if (parsed.ec != std::errc{}) {
      ok_ = false;
      return 0;
    }
    at_ = static_cast<size_t>(parsed.ptr - text_.data());
    return value;
  }

  // A whole number; anything but 0 is true.
  bool ReadBool() { return Read<int64_t>() != 0; }

  // One character, whatever it is; fails at the end of the text.
  void Skip() {
    if (!ok_) return;
    if (at_ >= text_.size()) {
      ok_ = false;
      return;
    }
    ++at_;
  }

  // Exactly `length` bytes. The length is checked against what is left
  // before anything is allocated: a peer's count never sizes memory.
  std::optional<std::string> Bytes(uint64_t length) {
    if (!ok_) return std::nullopt;
    if (length > text_.size() - at_) {
      ok_ = false;
      return std::nullopt;
    }
    std::string bytes(text_.substr(at_, static_cast<size_t>(length)));
    at_ += static_cast<size_t>(length);
    return bytes;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }

  std::string_view text_;
  size_t at_ = 0;
  bool ok_ = true;
};

std::optional<std::string> TakeBlock(WordStream& in, std::string_view key) {
  const std::string_view word = in.Word();
  const uint64_t length = in.Read<uint64_t>();
  if (!in.Ok() || word != key) return std::nullopt;
  in.Skip();
  std::optional<std::string> bytes = in.Bytes(length);
  in.Skip();
  if (!in.Ok()) return std::nullopt;
  return bytes;
}

// "-" alone is the empty list; otherwise decimal pieces between commas, each
// in the signed 32-bit range (a sign is accepted, anything after the digits
// ignored).
std::optional<std::vector<int32_t>> ParseNumbers(std::string_view text) {
  std::vector<int32_t> nets;
  if (text == "-") return nets;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    int32_t value = 0;
    const auto parsed = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (parsed.ec != std::errc{}) return std::nullopt;
    nets.push_back(value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return nets;
}

std::optional<CombinedRipUpAttempt> ReadAttempt(std::string_view content) {
  WordStream in(content);
  CombinedRipUpAttempt attempt;
  attempt.wanted_net = in.Read<int32_t>();
  const std::string_view blockers = in.Word();
  attempt.relative_connections_before = in.Read<uint64_t>();
  attempt.relative_connections_after = in.Read<uint64_t>();
  attempt.kept = in.ReadBool();
  attempt.depth = in.Read<uint64_t>();
  attempt.unresolved_before = in.Read<uint64_t>();
  attempt.unresolved_after = in.Read<uint64_t>();
  const std::string_view regressed = in.Word();
  attempt.cut_tracks = in.Read<uint64_t>();
  attempt.bridge_attempted = in.ReadBool();
  attempt.bridge_routed = in.ReadBool();
  if (!in.Ok()) return std::nullopt;
  auto blocker_list = ParseNumbers(blockers);
  auto regressed_list = ParseNumbers(regressed);
  if (!blocker_list || !regressed_list) return std::nullopt;
  attempt.blockers = std::move(*blocker_list);
  attempt.regressed_nets = std::move(*regressed_list);
  return attempt;
}

}  // namespace

std::string SerialiseRipUpInput(const RipUpTransactionInput& input) {
  const routing::UnroutedConnection& c = input.connection;
  std::string text(kInputHeader);
  text += '\n';
  PutLine(text, Line() << input.queue_depth << input.queue_capacity << input.connections_wanted
                       << input.corridor_width_nm);
  PutLine(text, Line() << c.net_id << c.from_point.x << c.from_point.y << c.to_point.x << c.to_point.y
                       << c.length_nm << c.search_refused << c.corridor_conductors << c.from_pad_conductors
                       << c.to_pad_conductors);
  PutBlock(text, "net_name", c.net_name);
  PutBlock(text, "from_pad", c.from_pad);
  PutBlock(text, "to_pad", c.to_pad);
  PutBlock(text, "code", c.code);
  PutLine(text, Line() << "blockers" << c.blockers.size());
  for (const routing::BlockingNet& b : c.blockers) {
    const Point refused = b.refused_at.value_or(Point{});
    PutLine(text, Line() << b.net_id << b.conductors << refused.x << refused.y << b.refused_at.has_value()
                         << b.bounds.valid << b.bounds.min_x << b.bounds.min_y << b.bounds.max_x
                         << b.bounds.max_y);
    PutBlock(text, "name", b.name);
    PutBlock(text, "source", b.source);
  }
  return text;
}

std::optional<RipUpTransactionInput> ParseRipUpInput(std::string_view text) {
  WordStream in(text);
  if (in.HeaderLine() != kInputHeader) return std::nullopt;
  RipUpTransactionInput input;
  routing::UnroutedConnection& c = input.connection;
  input.queue_depth = in.Read<uint64_t>();
  input.queue_capacity = in.Read<uint64_t>();
  input.connections_wanted = in.Read<uint64_t>();
  input.corridor_width_nm = in.Read<int64_t>();
  c.net_id = in.Read<int32_t>();
  c.from_point.x = in.Read<int64_t>();
  c.from_point.y = in.Read<int64_t>();
  c.to_point.x = in.Read<int64_t>();
  c.to_point.y = in.Read<int64_t>();
  c.length_nm = in.Read<int64_t>();
  c.search_refused = in.ReadBool();
  c.corridor_conductors = in.Read<uint64_t>();
  c.from_pad_conductors = in.Read<uint64_t>();
  c.to_pad_conductors = in.Read<uint64_t>();
  if (!in.Ok()) return std::nullopt;
  for (auto [key, field] : {std::pair{"net_name", &c.net_name}, std::pair{"from_pad", &c.from_pad},
                            std::pair{"to_pad", &c.to_pad}, std::pair{"code", &c.code}}) {
    std::optional<std::string> block = TakeBlock(in, key);
    if (!block) return std::nullopt;
    *field = std::move(*block);
  }
  const std::string_view word = in.Word();
  const uint64_t count = in.Read<uint64_t>();
  if (!in.Ok() || word != "blockers") return std::nullopt;
  // The count only bounds the loop; every blocker must be read in full, so a
  // false count ends at the text's end instead of sizing memory.
  for (uint64_t i = 0; i < count; ++i) {
    routing::BlockingNet b;
    b.net_id = in.Read<int32_t>();
    b.conductors = in.Read<uint64_t>();
    const int64_t x = in.Read<int64_t>();
    const int64_t y = in.Read<int64_t>();
    const bool has_point = in.ReadBool();
    b.bounds.valid = in.ReadBool();
    b.bounds.min_x = in.Read<int64_t>();
    b.bounds.min_y = in.Read<int64_t>();
    b.bounds.max_x = in.Read<int64_t>();
    b.bounds.max_y = in.Read<int64_t>();
    if (!in.Ok()) return std::nullopt;
    if (has_point) b.refused_at = Point{x, y};
    std::optional<std::string> name = TakeBlock(in, "name");
    if (!name) return std::nullopt;
    std::optional<std::string> source = TakeBlock(in, "source");
    if (!source) return std::nullopt;
    b.name = std::move(*name);
    b.source = std::move(*source);
    c.blockers.push_back(std::move(b));
  }
  return input;
}

std::string SerialiseRipUpOutcome(const RipUpTransactionOutcome& outcome) {
  std::string text(kOutcomeHeader);
  text += '\n';
  PutLine(text, Line() << "attempts_made" << outcome.attempts_made);
  PutLine(text, Line() << "repeated" << outcome.repeated);
  PutLine(text, Line() << "attempts" << outcome.attempts.size());
  for (const CombinedRipUpAttempt& a : outcome.attempts) {
    const Line content = Line() << a.wanted_net << NetList(a.blockers) << a.relative_connections_before
                                << a.relative_connections_after << a.kept << a.depth << a.unresolved_before
                                << a.unresolved_after << NetList(a.regressed_nets) << a.cut_tracks
                                << a.bridge_attempted << a.bridge_routed;
    PutBlock(text, "attempt", content.Text());
    PutBlock(text, "refusal", a.refusal);
    PutBlock(text, "bridge_refusal", a.bridge_refusal);
    PutBlock(text, "joint", a.joint);
  }
  PutLine(text, Line() << "positions" << outcome.positions.size());
  for (const std::string& position : outcome.positions) PutBlock(text, "position", position);
  if (outcome.accepted) {
    PutBlock(text, "accepted", OrderedCopper(*outcome.accepted));
  } else {
    text += "refused\n";
  }
  return text;
}

std::optional<RipUpTransactionOutcome> ParseRipUpOutcome(std::string_view text, const Board& board) {
  WordStream in(text);
  if (in.HeaderLine() != kOutcomeHeader) return std::nullopt;
  RipUpTransactionOutcome outcome;
  uint64_t attempts = 0;
  for (auto [key, count] : {std::pair{"attempts_made", &outcome.attempts_made},
                            std::pair{"repeated", &outcome.repeated}, std::pair{"attempts", &attempts}}) {
    const std::string_view word = in.Word();
    *count = in.Read<uint64_t>();
    if (!in.Ok() || word != key) return std::nullopt;
  }
  for (uint64_t i = 0; i < attempts; ++i) {
    std::optional<std::string> content = TakeBlock(in, "attempt");
    if (!content) return std::nullopt;
    std::optional<std::string> refusal = TakeBlock(in, "refusal");
    if (!refusal) return std::nullopt;
    std::optional<std::string> bridge_refusal = TakeBlock(in, "bridge_refusal");
    if (!bridge_refusal) return std::nullopt;
    std::optional<std::string> joint = TakeBlock(in, "joint");
    if (!joint) return std::nullopt;
    std::optional<CombinedRipUpAttempt> attempt = ReadAttempt(*content);
    if (!attempt) return std::nullopt;
    attempt->refusal = std::move(*refusal);
    attempt->bridge_refusal = std::move(*bridge_refusal);
    attempt->joint = std::move(*joint);
    outcome.attempts.push_back(std::move(*attempt));
  }
  const std::string_view word = in.Word();
  const uint64_t positions = in.Read<uint64_t>();
  if (!in.Ok() || word != "positions") return std::nullopt;
  for (uint64_t i = 0; i < positions; ++i) {
    std::optional<std::string> position = TakeBlock(in, "position");
    if (!position) return std::nullopt;
    outcome.positions.push_back(std::move(*position));
  }
  const size_t mark = in.Position();
  if (std::optional<std::string> copper = TakeBlock(in, "accepted")) {
    outcome.accepted = BoardWithOrderedCopper(board, *copper);
  } else {
    in.Rewind(mark);
    if (in.Word() != "refused" || !in.Ok()) return std::nullopt;
  }
  return outcome;
}

}  // namespace router::app
