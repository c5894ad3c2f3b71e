// JSON values, the reader and the typed field getters.

#include "core/json.h"

#include <limits>
#include <set>

namespace router::json {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value

Value::Value(std::shared_ptr<Object> object)
    : data_(object ? std::move(object) : std::make_shared<Object>()) {}

Value::Value(std::shared_ptr<Array> array) : data_(array ? std::move(array) : std::make_shared<Array>()) {}

Value::Value(Object object) : data_(std::make_shared<Object>(std::move(object))) {}

Value::Value(Array array) : data_(std::make_shared<Array>(std::move(array))) {}

Value::Value(Value&& other) noexcept : data_(std::move(other.data_)) { other.data_ = std::monostate{}; }

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Take the other's content first: it may live inside our own list.
    Data taken = std::move(other.data_);
    other.data_ = std::monostate{};
    ReleaseLists();
    data_ = std::move(taken);
  }
  return *this;
}

Value::~Value() { ReleaseLists(); }

void Value::ReleaseLists() noexcept {
  // A list shared with other values only loses a reference here. A list
  // this value alone holds is freed after its own nested lists have been
  // taken out into a work list, so that a deep tree (built by code; the
  // reader caps nesting) never recurses once per level.
  const auto owns_nested = [](const Data& data) {
    const auto nested = [](const Value& v) {
      return (v.IsObject() && v.ObjectHandle().use_count() == 1) || (v.IsArray() && v.ArrayHandle().use_count() == 1);
    };
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(&data)) {
      if (object->use_count() != 1) return false;
      for (const auto& member : **object) {
        if (nested(member.second)) return true;
      }
    } else if (const auto* array = std::get_if<std::shared_ptr<Array>>(&data)) {
      if (array->use_count() != 1) return false;
      for (const Value& element : **array) {
        if (nested(element)) return true;
      }
    }
    return false;
  };
  if (!owns_nested(data_)) {
    data_ = std::monostate{};
    return;
  }
  std::vector<Data> pending;
  pending.push_back(std::move(data_));
  data_ = std::monostate{};
  while (!pending.empty()) {
    Data list = std::move(pending.back());
    pending.pop_back();
    const auto take = [&pending](Value& v) {
      if ((v.IsObject() && v.ObjectHandle().use_count() == 1) || (v.IsArray() && v.ArrayHandle().use_count() == 1)) {
        pending.push_back(std::move(v.data_));
        v.data_ = std::monostate{};
      }
    };
    if (auto* object = std::get_if<std::shared_ptr<Object>>(&list)) {
      if (object->use_count() == 1) {
        for (auto& member : **object) take(member.second);
      }
    } else if (auto* array = std::get_if<std::shared_ptr<Array>>(&list)) {
      if (array->use_count() == 1) {
        for (Value& element : **array) take(element);
      }
    }
    // `list` goes here, holding no list of its own any more.
  }
}

// ---------------------------------------------------------------------------
// Parser

std::nullopt_t Parser::Fail(std::string message) {
  error = std::move(message);
  return std::nullopt;
}

void Parser::SkipSpace() {
  while (position < text.size() && IsSpace(text[position])) ++position;
}

std::optional<Value> Parser::Parse() {
  SkipSpace();
  std::optional<Value> value = ParseValue();
  if (!value) return std::nullopt;
  SkipSpace();
  if (position != text.size()) return Fail("trailing content after the value");
  return value;
}

std::optional<Value> Parser::ParseValue() {
  if (position >= text.size()) return Fail("unexpected end of record");
  switch (text[position]) {
    case '"': {
      std::optional<std::string> s = ParseString();
      if (!s) return std::nullopt;
      return Value(std::move(*s));
    }
    case '[':
      return ParseArray();
    case '{':
      return ParseObject();
    case 't':
      return ParseLiteral("true", Value(true));
    case 'f':
      return ParseLiteral("false", Value(false));
    case 'n':
      return ParseLiteral("null", Value());
    default:
      return ParseNumber();
  }
}

std::optional<Value> Parser::ParseLiteral(std::string_view literal, Value value) {
  if (text.size() - position < literal.size() || text.substr(position, literal.size()) != literal) {
    return Fail("unrecognized literal");
  }
  position += literal.size();
  return value;
}

std::optional<std::string> Parser::ParseString() {
  if (position >= text.size() || text[position] != '"') return Fail("expected a string");
  ++position;
  std::string out;
  while (true) {
    if (position >= text.size()) return Fail("unterminated string");
    const char c = text[position++];
    if (c == '"') return out;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (position >= text.size()) return Fail("unterminated string");
    const char escape = text[position++];
    switch (escape) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        // The length is checked against the whole input, before the digits.
        if (text.size() - position < 4) return Fail("truncated unicode escape");
        int code = 0;
        for (int i = 0; i < 4; ++i) {
          const int digit = HexDigit(text[position++]);
          if (digit < 0) return Fail("bad unicode escape");
          code = code * 16 + digit;
        }
        if (code > 0x7F) return Fail("unsupported unicode escape");
        out.push_back(static_cast<char>(code));
        break;
      }
      default:
        return Fail("unrecognized escape");
    }
  }
}

std::optional<Value> Parser::ParseNumber() {
  const uint64_t start = position;
  if (position >= text.size()) return Fail("expected a number");
  const bool negative = text[position] == '-';
  if (negative) {
    ++position;
    if (position >= text.size()) return Fail("expected a number");
  }
  const uint64_t digits_start = position;
  while (position < text.size() && IsDigit(text[position])) ++position;
  if (position == digits_start) return Fail("expected a number");
  const uint64_t digits_end = position;
  if (position < text.size() && (text[position] == '.' || text[position] == 'e' || text[position] == 'E')) {
    if (!admit_non_integers) return Fail("a non-integer number is not admitted");
    constexpr std::string_view kNumberBytes = "0123456789.eE+-";
    while (position < text.size() && kNumberBytes.find(text[position]) != std::string_view::npos) ++position;
    return Value(std::string(text.substr(start, position - start)));
  }
  // Accumulate the magnitude, refusing anything outside the signed 64-bit
  // range instead of wrapping: 2^63 is allowed only with a minus sign.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (uint64_t i = digits_start; i < digits_end; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return Fail("integer out of range");
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return Value(static_cast<int64_t>(magnitude));
  if (magnitude == uint64_t{1} << 63) return Value(std::numeric_limits<int64_t>::min());
  return Value(-static_cast<int64_t>(magnitude));
}

std::optional<Value> Parser::ParseObject() {
  if (depth >= kMaxNestingDepth) return Fail("nesting too deep");
  ++position;  // the opening brace
  if (position >= text.size()) return Fail("unterminated object");
  SkipSpace();
  if (position >= text.size()) return Fail("unterminated object");
  auto object = std::make_shared<Object>();
  if (text[position] == '}') {
    ++position;
    return Value(std::move(object));
  }
  ++depth;
  std::set<std::string, std::less<>> keys;
  while (true) {
    SkipSpace();
    std::optional<std::string> key = ParseString();
    if (!key) return std::nullopt;
    if (keys.count(*key) != 0) return Fail("duplicate key " + *key);
    keys.insert(*key);
    SkipSpace();
    if (position >= text.size() || text[position] != ':') return Fail("expected a colon after a key");
    ++position;
    SkipSpace();
    std::optional<Value> value = ParseValue();
    if (!value) return std::nullopt;
    object->emplace_back(std::move(*key), std::move(*value));
    SkipSpace();
    if (position >= text.size()) return Fail("expected a comma or a closing brace");
    if (text[position] == ',') {
      ++position;
      if (position >= text.size()) return Fail("unterminated object");
      continue;
    }
    if (text[position] == '}') {
      ++position;
      --depth;
      return Value(std::move(object));
    }
    return Fail("expected a comma or a closing brace");
  }
}

std::optional<Value> Parser::ParseArray() {
  if (depth >= kMaxNestingDepth) return Fail("nesting too deep");
  ++position;  // the opening bracket
  if (position >= text.size()) return Fail("unterminated array");
  SkipSpace();
  if (position >= text.size()) return Fail("unterminated array");
  auto array = std::make_shared<Array>();
  if (text[position] == ']') {
    ++position;
    return Value(std::move(array));
  }
  ++depth;
  while (true) {
    SkipSpace();
    std::optional<Value> value = ParseValue();
    if (!value) return std::nullopt;
    array->push_back(std::move(*value));
    SkipSpace();
    if (position >= text.size()) return Fail("expected a comma or a closing bracket");
    if (text[position] == ',') {
      ++position;
      if (position >= text.size()) return Fail("unterminated array");
      continue;
    }
    if (text[position] == ']') {
      ++position;
      --depth;
      return Value(std::move(array));
    }
    return Fail("expected a comma or a closing bracket");
  }
}

std::optional<Value> ParseDocument(std::string_view text, std::string* error, bool admit_non_integers) {
  Parser parser{text, 0, std::string(), admit_non_integers};
  std::optional<Value> value = parser.Parse();
  if (!value && error != nullptr) *error = parser.error;
  return value;
}

// ---------------------------------------------------------------------------
// Lookups

const Value* Find(const Object& object, std::string_view key) {
  for (const auto& [name, value] : object) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<std::string> TextField(const Object& object, std::string_view key) {
  const Value* value = Find(object, key);
  if (value == nullptr || !value->IsText()) return std::nullopt;
  return value->AsText();
}

std::optional<int64_t> IntegerField(const Object& object, std::string_view key) {
  const Value* value = Find(object, key);
  if (value == nullptr || !value->IsInteger()) return std::nullopt;
  return value->AsInteger();
}

std::optional<bool> FlagField(const Object& object, std::string_view key) {
  const Value* value = Find(object, key);
  if (value == nullptr || !value->IsFlag()) return std::nullopt;
  return value->AsFlag();
}

std::optional<std::vector<std::string>> TextsField(const Object& object, std::string_view key) {
  const Value* value = Find(object, key);
  if (value == nullptr || !value->IsArray()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(value->AsArray().size());
  for (const Value& element : value->AsArray()) {
    if (!element.IsText()) return std::nullopt;
    texts.push_back(element.AsText());
  }
  return texts;
}

}  // namespace router::json
