#pragma once

// The system's JSON document model, reader and writer. Numbers are signed
// 64-bit integers only (a reader may admit other numbers as their literal
// text); members keep their document order; objects and arrays are shared,
// reference-counted lists.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace router::json {

class Value;

// Members in document order. The parser never produces a repeated key; an
// object built by code may hold one, and every lookup sees the first only.
using Object = std::vector<std::pair<std::string, Value>>;
using Array = std::vector<Value>;

// One JSON value: null, a flag, an integer, a text, an object or an array.
// Copying a value shares its object or array list; the list goes when the
// last value referring to it goes (the counts are atomic). An object or
// array value always refers to a list.
class Value {
 public:
  enum class Kind : uint8_t { Null, Flag, Integer, Text, Object, Array };

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  // Only a real bool becomes a flag (a pointer or a number does not).
  template <typename T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
  Value(T flag) noexcept : data_(flag) {}
  // Integers of any width that fits a signed 64-bit value.
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                             (std::is_signed_v<T> || sizeof(T) < sizeof(int64_t)),
                                         int> = 0>
  Value(T integer) noexcept : data_(static_cast<int64_t>(integer)) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}
  Value(const char* text) : data_(std::string(text)) {}
  // A null handle becomes an empty list.
  Value(std::shared_ptr<Object> object);
  Value(std::shared_ptr<Array> array);
  Value(Object object);
  Value(Array array);

  Value(const Value&) = default;
  Value& operator=(const Value&) = default;
  // A moved-from value is null.
  Value(Value&& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsFlag() const { return kind() == Kind::Flag; }
  bool IsInteger() const { return kind() == Kind::Integer; }
  bool IsText() const { return kind() == Kind::Text; }
  bool IsObject() const { return kind() == Kind::Object; }
  bool IsArray() const { return kind() == Kind::Array; }

  // Each reads the alternative the value holds; asking for another one
  // throws std::bad_variant_access.
  bool AsFlag() const { return std::get<bool>(data_); }
  int64_t AsInteger() const { return std::get<int64_t>(data_); }
  const std::string& AsText() const { return std::get<std::string>(data_); }
  const Object& AsObject() const { return *std::get<std::shared_ptr<Object>>(data_); }
  const Array& AsArray() const { return *std::get<std::shared_ptr<Array>>(data_); }
  // The shared list itself: changes are seen by every value sharing it.
  Object& AsObject() { return *std::get<std::shared_ptr<Object>>(data_); }
  Array& AsArray() { return *std::get<std::shared_ptr<Array>>(data_); }
  const std::shared_ptr<Object>& ObjectHandle() const { return std::get<std::shared_ptr<Object>>(data_); }
  const std::shared_ptr<Array>& ArrayHandle() const { return std::get<std::shared_ptr<Array>>(data_); }

 private:
  using Data = std::variant<std::monostate, bool, int64_t, std::string, std::shared_ptr<Object>, std::shared_ptr<Array>>;

  // Frees a deep tree one list at a time instead of by recursion.
  void ReleaseLists() noexcept;

  Data data_;
};

// Deepest nesting of objects and arrays the reader accepts. Deeper input
// fails with "nesting too deep" instead of exhausting the stack.
inline constexpr uint64_t kMaxNestingDepth = 256;

// The reader over one document. Build it with position 0 and an empty
// error, or use ParseDocument. Every operation that returns an optional
// returns none on failure and has then set `error`; a parser is not reused
// after a failure.
struct Parser {
  std::string_view text;  // not owned; must outlive the parser
  uint64_t position = 0;  // next byte to read; only moves forward
  std::string error;      // empty until a step fails
  bool admit_non_integers = false;  // a fraction or exponent becomes a text
  uint64_t depth = 0;     // objects and arrays open around `position`

  void SkipSpace();
  std::optional<Value> Parse();
  std::optional<Value> ParseValue();
  std::optional<Value> ParseLiteral(std::string_view literal, Value value);
  std::optional<std::string> ParseString();
  std::optional<Value> ParseNumber();
  std::optional<Value> ParseObject();
  std::optional<Value> ParseArray();

 private:
  std::nullopt_t Fail(std::string message);
};

// Parses one whole document. On failure returns none and, when `error` is
// not null, stores the message there; on success leaves `error` untouched.
std::optional<Value> ParseDocument(std::string_view text, std::string* error = nullptr,
                                   bool admit_non_integers = false);

// The first member with exactly this key, or null.
const Value* Find(const Object& object, std::string_view key);

// The first member with the key, when it holds the wanted alternative; a
// later member with the same key is never consulted.
std::optional<std::string> TextField(const Object& object, std::string_view key);
std::optional<int64_t> IntegerField(const Object& object, std::string_view key);
std::optional<bool> FlagField(const Object& object, std::string_view key);
// An array whose every element is a text (an empty array gives an empty list).
std::optional<std::vector<std::string>> TextsField(const Object& object, std::string_view key);

// A JSON string literal, quotes included.
std::string Quote(std::string_view text);

// Compact JSON text of a value tree: no spaces, members in stored order.
std::string Write(const Value& value);

// Builds the text of one object member by member.
struct ObjectWriter {
  std::string body;  // "{" and the members so far, without the closing brace

  // The common first step of every member: a separator and the quoted key.
  ObjectWriter& Key(std::string_view key);
  ObjectWriter& Text(std::string_view key, std::string_view value);
  ObjectWriter& Integer(std::string_view key, int64_t value);
  ObjectWriter& Flag(std::string_view key, bool value);
  // Ready-made JSON text, written unchanged and unchecked.
  ObjectWriter& Raw(std::string_view key, std::string_view json);
  ObjectWriter& Texts(std::string_view key, const std::vector<std::string>& values);
  // The finished object; the writer is not changed.
  std::string Str() const;
};

}  // namespace router::json
