#include "core/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace router::json {
namespace {

// Two values are equal when they hold the same alternatives, member orders,
// keys and text bytes all the way down.
bool SameValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Flag:
      return a.AsFlag() == b.AsFlag();
    case Value::Kind::Integer:
      return a.AsInteger() == b.AsInteger();
    case Value::Kind::Text:
      return a.AsText() == b.AsText();
    case Value::Kind::Object: {
      const Object& x = a.AsObject();
      const Object& y = b.AsObject();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].first != y[i].first || !SameValue(x[i].second, y[i].second)) return false;
      }
      return true;
    }
    case Value::Kind::Array: {
      const Array& x = a.AsArray();
      const Array& y = b.AsArray();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!SameValue(x[i], y[i])) return false;
      }
      return true;
    }
  }
  return false;
}

struct ParseCase {
  std::string input;
  bool admit;
  // "=" followed by the expected compact text, or the expected message.
  std::string expected;
};

void ExpectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    std::string error;
    const std::optional<Value> value = ParseDocument(c.input, &error, c.admit);
    if (c.expected.rfind("=", 0) == 0) {
      ASSERT_TRUE(value.has_value()) << "input: " << c.input << " error: " << error;
      EXPECT_EQ(Write(*value), c.expected.substr(1)) << "input: " << c.input;
    } else {
      EXPECT_FALSE(value.has_value()) << "input: " << c.input;
      EXPECT_EQ(error, c.expected) << "input: " << c.input;
    }
  }
}

TEST(JsonParseTest, Numbers) {
  ExpectParses({
      {" \t42\r\n", false, "=42"},
      {"007", false, "=7"},
      {"-0", false, "=0"},
      {"-9223372036854775808", false, "=-9223372036854775808"},
      {"9223372036854775807", false, "=9223372036854775807"},
      // Outside 64 bits the reader refuses instead of wrapping.
      {"9223372036854775808", false, "integer out of range"},
      {"-9223372036854775809", false, "integer out of range"},
      {"18446744073709551617", false, "integer out of range"},
      {"[1,99999999999999999999999]", false, "integer out of range"},
      {"1.5", false, "a non-integer number is not admitted"},
      {"1e5", false, "a non-integer number is not admitted"},
      {"1E5", false, "a non-integer number is not admitted"},
      {"1.5", true, "=\"1.5\""},
      {"1e5", true, "=\"1e5\""},
      {"1E5", true, "=\"1E5\""},
      {"-2.5e-3", true, "=\"-2.5e-3\""},
      {"1.2.3", true, "=\"1.2.3\""},
      {"1e", true, "=\"1e\""},
      {"99999999999999999999.5", true, "=\"99999999999999999999.5\""},
      {"[1.5,2]", true, "=[\"1.5\",2]"},
      {"+1", false, "expected a number"},
      {".5", false, "expected a number"},
      {"-", false, "expected a number"},
      {"-a", false, "expected a number"},
      {"]", false, "expected a number"},
      {"12-3", false, "trailing content after the value"},
      {"[12-3]", false, "expected a comma or a closing bracket"},
  });
}

TEST(JsonParseTest, LiteralsAndDocuments) {
  ExpectParses({
      {"", false, "unexpected end of record"},
      {" \t\r\n", false, "unexpected end of record"},
      {"true", false, "=true"},
      {" false ", false, "=false"},
      {"null", false, "=null"},
      {"tru", false, "unrecognized literal"},
      {"nul", false, "unrecognized literal"},
      {"True", false, "expected a number"},
      {"nullx", false, "trailing content after the value"},
      {"[truex]", false, "expected a comma or a closing bracket"},
      // A form feed is not whitespace.
      {"\f1", false, "expected a number"},
      {"1\f", false, "trailing content after the value"},
  });
}

TEST(JsonParseTest, Strings) {
  ExpectParses({
      {R"("\u0041")", false, R"(="A")"},
      {R"("\u0000x")", false, R"(="\u0000x")"},
      {R"("\u007F")", false, "=\"\x7F\""},
      {R"("\u00e9")", false, "unsupported unicode escape"},
      {R"("\uD834")", false, "unsupported unicode escape"},
      {R"("\x")", false, "unrecognized escape"},
      {R"("\/")", false, R"(="/")"},
      {R"("\b\f\n\r\t\"\\")", false, R"(="\u0008\u000c\n\r\t\"\\")"},
      {"\"a\tb\nc\"", false, R"(="a\tb\nc")"},
      {"\"\xC3\xA9\xFF\"", false, "=\"\xC3\xA9\xFF\""},
      {R"("\u12" and more)", false, "bad unicode escape"},
      {R"("\u12")", false, "truncated unicode escape"},
      {R"("\uZZ)", false, "truncated unicode escape"},
      {R"("\u00G1")", false, "bad unicode escape"},
      {R"("abc)", false, "unterminated string"},
      {R"("abc\)", false, "unterminated string"},
  });
}

TEST(JsonParseTest, ObjectsAndArrays) {
  ExpectParses({
      {"{ \n }", false, "={}"},
      {"[ \t ]", false, "=[]"},
      {R"({"b":1,"a":[2,{"c":null}]})", false, R"(={"b":1,"a":[2,{"c":null}]})"},
      {R"( { "b" : 1 , "a" : 2 } )", false, R"(={"b":1,"a":2})"},
      {R"({"a":1,"\u0061":2})", false, "duplicate key a"},
      {R"({"a":1,"a")", false, "duplicate key a"},
      {R"({"":1,"":2})", false, "duplicate key "},
      {"{", false, "unterminated object"},
      {"{ ", false, "unterminated object"},
      {R"({"a":1,)", false, "unterminated object"},
      {R"({"a":1, )", false, "expected a string"},
      {R"({"a":1,})", false, "expected a string"},
      {R"({"a":1)", false, "expected a comma or a closing brace"},
      {R"({"a":1 "b":2})", false, "expected a comma or a closing brace"},
      {R"({"a" 1})", false, "expected a colon after a key"},
      {R"({"a")", false, "expected a colon after a key"},
      {R"({"a":)", false, "unexpected end of record"},
      {R"({"a": )", false, "unexpected end of record"},
      {"{1:2}", false, "expected a string"},
      {"[", false, "unterminated array"},
      {"[ ", false, "unterminated array"},
      {"[1,", false, "unterminated array"},
      {"[1, ", false, "unexpected end of record"},
      {"[1", false, "expected a comma or a closing bracket"},
      {"[1 2]", false, "expected a comma or a closing bracket"},
      {"[1,]", false, "expected a number"},
  });
}

TEST(JsonParseTest, NestingIsCappedWithoutExhaustingTheStack) {
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  ExpectParses({
      {nested(kMaxNestingDepth), false, "=" + nested(kMaxNestingDepth)},
      {nested(kMaxNestingDepth + 1), false, "nesting too deep"},
      {std::string(1000000, '['), false, "nesting too deep"},
      {std::string(1000000, '{'), false, "expected a string"},
  });
  std::string objects;
  for (size_t i = 0; i <= kMaxNestingDepth; ++i) objects += "{\"a\":";
  ExpectParses({{objects, false, "nesting too deep"}});
  // Siblings do not add up: only what is open at once counts.
  std::string wide = "[";
  for (int i = 0; i < 1000; ++i) wide += (i ? "," : "") + nested(10);
  wide += "]";
  EXPECT_TRUE(ParseDocument(wide).has_value());
}

TEST(JsonParseTest, ErrorTextIsOnlyWrittenOnFailure) {
  std::string error = "earlier";
  EXPECT_TRUE(ParseDocument("[1]", &error).has_value());
  EXPECT_EQ(error, "earlier");
  EXPECT_FALSE(ParseDocument("[1", nullptr).has_value());  // no place for a message: silent
  EXPECT_FALSE(ParseDocument("[1", &error).has_value());
  EXPECT_EQ(error, "expected a comma or a closing bracket");

  // A caller's own parser reads the same way.
  Parser parser{"  {\"k\": [true]} "};
  const std::optional<Value> value = parser.Parse();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(Write(*value), R"({"k":[true]})");
  EXPECT_EQ(parser.position, 16u);
  EXPECT_TRUE(parser.error.empty());
}

TEST(JsonRoundTripTest, LimitsAndEveryByteValue) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  Object object;
  object.emplace_back("min", std::numeric_limits<int64_t>::min());
  object.emplace_back("max", std::numeric_limits<int64_t>::max());
  object.emplace_back("zero", 0);
  object.emplace_back("bytes", every_byte);
  object.emplace_back(every_byte, Array{Value(), Value(false), Value(true), Value(""), Value(Object{}), Value(Array{})});
  object.emplace_back("admitted", *ParseDocument("-1.5e3", nullptr, true));
  const Value original(std::move(object));
  const std::string text = Write(original);
  EXPECT_NE(text.find("\"min\":-9223372036854775808,\"max\":9223372036854775807,\"zero\":0"), std::string::npos);
  std::string error;
  const std::optional<Value> back = ParseDocument(text, &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_TRUE(SameValue(original, *back));
  EXPECT_EQ(Write(*back), text);
  EXPECT_EQ(TextField(back->AsObject(), "admitted"), "-1.5e3");
}

TEST(JsonRoundTripTest, RepeatedKeysAreWrittenButRefusedOnReading) {
  const Value value(Object{{"a", 1}, {"a", 2}});
  EXPECT_EQ(Write(value), R"({"a":1,"a":2})");
  std::string error;
  EXPECT_FALSE(ParseDocument(Write(value), &error).has_value());
  EXPECT_EQ(error, "duplicate key a");
  EXPECT_EQ(IntegerField(value.AsObject(), "a"), 1);  // the first one counts
}

TEST(JsonWriteTest, QuoteAndIntegers) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"\t\n\r", R"("\t\n\r")"},
      {std::string("\x01", 1), R"("\u0001")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x08\x0C\x1F", R"("\u0008\u000c\u001f")"},
      {"/\x7F\xC3\xA9", "\"/\x7F\xC3\xA9\""},
      {"say \"hi\" \\", R"("say \"hi\" \\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.input), c.expected);
  for (const auto& [number, text] : std::vector<std::pair<int64_t, std::string>>{
           {0, "0"}, {-5, "-5"}, {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
           {std::numeric_limits<int64_t>::min(), "-9223372036854775808"}}) {
    EXPECT_EQ(Write(Value(number)), text);
  }
  EXPECT_EQ(Write(Value(Object{{"b", 1}, {"a", Value(Array{Value(), "x"})}})), R"({"b":1,"a":[null,"x"]})");
}

TEST(JsonWriteTest, ObjectWriter) {
  ObjectWriter empty;
  EXPECT_EQ(empty.Str(), "{}");
  ObjectWriter one;
  one.Text("key", "value");
  EXPECT_EQ(one.Str(), R"({"key":"value"})");
  EXPECT_EQ(one.Str(), one.Str());
  one.Integer("n", std::numeric_limits<int64_t>::min())
      .Flag("f", false)
      .Texts("none", {})
      .Texts("some", {"a", "b\"c"})
      .Raw("raw", Write(Value(Array{1, 2})))
      .Text("key", "again");
  EXPECT_EQ(one.Str(),
            R"({"key":"value","n":-9223372036854775808,"f":false,"none":[],"some":["a","b\"c"],"raw":[1,2],"key":"again"})");
}

TEST(JsonValueTest, CopiesShareListsAndMovesLeaveNull) {
  Value first(Array{1});
  Value second = first;
  second.AsArray().push_back(2);
  EXPECT_EQ(first.AsArray().size(), 2u);  // one list, seen from both
  EXPECT_EQ(first.ArrayHandle().use_count(), 2);
  Value third = std::move(second);
  EXPECT_TRUE(second.IsNull());  // NOLINT(bugprone-use-after-move): promised
  EXPECT_EQ(first.ArrayHandle().use_count(), 2);
  // A null handle still gives a list.
  EXPECT_TRUE(Value(std::shared_ptr<Object>()).AsObject().empty());
  EXPECT_TRUE(Value(std::shared_ptr<Array>()).AsArray().empty());
  // Constructors pick the alternative the caller means.
  EXPECT_TRUE(Value(true).IsFlag());
  EXPECT_TRUE(Value(5).IsInteger());
  EXPECT_TRUE(Value(uint32_t{4000000000}).IsInteger());
  EXPECT_EQ(Value(uint32_t{4000000000}).AsInteger(), 4000000000);
  EXPECT_TRUE(Value("text").IsText());
  EXPECT_TRUE(Value(nullptr).IsNull());
  EXPECT_THROW(Value(5).AsText(), std::bad_variant_access);
  // Assigning an element of a value's own list to it keeps that element.
  Value holder(Array{Value(Array{7})});
  holder = std::move(holder.AsArray()[0]);
  EXPECT_EQ(Write(holder), "[7]");
  Value copy_holder(Array{Value(Array{8})});
  copy_holder = copy_holder.AsArray()[0];
  EXPECT_EQ(Write(copy_holder), "[8]");
}

TEST(JsonValueTest, DeepTreesBuiltByCodeAreWrittenAndFreedWithoutRecursion) {
  constexpr size_t kDepth = 300000;
  Value deep(Array{});
  for (size_t i = 0; i < kDepth; ++i) deep = Value(Array{std::move(deep)});
  const std::string text = Write(deep);
  EXPECT_EQ(text.size(), 2 * (kDepth + 1));
  EXPECT_EQ(text.substr(0, 3), "[[[");
  // A shared middle stays alive after the top goes.
  Value middle = deep;
  for (size_t i = 0; i < kDepth / 2; ++i) middle = Value(middle.AsArray()[0]);
  deep = Value();
  EXPECT_EQ(Write(middle).size(), kDepth + 2);
  Value objects(Object{});
  for (size_t i = 0; i < kDepth; ++i) objects = Value(Object{{"k", std::move(objects)}});
}

TEST(JsonFieldTest, GettersTakeTheFirstMemberAndNeverConvert) {
  const std::optional<Value> parsed =
      ParseDocument(R"({"t":"5","i":5,"f":true,"list":["a","b"],"mixed":["a",1],"empty":[],"":"blank"})");
  ASSERT_TRUE(parsed.has_value());
  const Object& o = parsed->AsObject();
  EXPECT_EQ(TextField(o, "t"), "5");
  EXPECT_EQ(IntegerField(o, "t"), std::nullopt);
  EXPECT_EQ(TextField(o, "i"), std::nullopt);
  EXPECT_EQ(IntegerField(o, "i"), 5);
  EXPECT_EQ(FlagField(o, "i"), std::nullopt);
  EXPECT_EQ(FlagField(o, "f"), true);
  EXPECT_EQ(TextsField(o, "list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TextsField(o, "mixed"), std::nullopt);
  EXPECT_EQ(TextsField(o, "empty"), std::vector<std::string>{});
  EXPECT_EQ(TextsField(o, "t"), std::nullopt);
  EXPECT_EQ(TextField(o, "missing"), std::nullopt);
  EXPECT_EQ(TextField(o, ""), "blank");
  EXPECT_EQ(Find(o, "lis"), nullptr);
  ASSERT_NE(Find(o, "list"), nullptr);
  EXPECT_TRUE(Find(o, "list")->IsArray());
  // A first member of the wrong kind hides a later one of the right kind.
  const Object repeated{{"k", "text"}, {"k", 3}};
  EXPECT_EQ(IntegerField(repeated, "k"), std::nullopt);
}

// Mutated documents never crash the reader: each either reads (and then
// writes back to text that reads the same) or fails with one of the fixed
// messages.
TEST(JsonParseTest, MutatedInputFailsCleanly) {
  const std::set<std::string> messages = {"unexpected end of record", "unrecognized literal", "expected a string",
                                          "unterminated string", "unrecognized escape", "truncated unicode escape",
                                          "bad unicode escape", "unsupported unicode escape", "expected a number",
                                          "a non-integer number is not admitted", "expected a colon after a key",
                                          "expected a comma or a closing brace", "unterminated object",
                                          "expected a comma or a closing bracket", "unterminated array",
                                          "trailing content after the value", "integer out of range",
                                          "nesting too deep"};
  const std::string seeds[] = {
      R"({"jsonrpc":"2.0","id":7,"method":"route","params":{"nets":["GND","VCC"],"limit":-12,"fast":true}})",
      R"([[1,2,[3,[4,{"a":"A
"x""}]]],null,false,-9223372036854775808])",
      R"({"k":1.5e3,"list":[],"o":{}})",
  };
  const std::string alphabet = "{}[]\":,.-+eE0123456789 	ntfuÿ";
  std::mt19937 random(99);
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[round % 3];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        case 2:
          text.erase(at, 1);
          break;
        default:
          text.resize(at);
      }
    }
    for (bool admit : {false, true}) {
      std::string error;
      const std::optional<Value> value = ParseDocument(text, &error, admit);
      if (!value) {
        const bool known = messages.count(error) != 0 || error.rfind("duplicate key ", 0) == 0;
        EXPECT_TRUE(known) << "input: " << text << " error: " << error;
        continue;
      }
      const std::string written = Write(*value);
      const std::optional<Value> again = ParseDocument(written, &error);
      ASSERT_TRUE(again.has_value()) << "input: " << text << " wrote: " << written << " error: " << error;
      EXPECT_EQ(Write(*again), written);
    }
  }
}

}  // namespace
}  // namespace router::json
