// Mutated designs and random bytes: every read ends with a report, never a
// crash, a hang or an exception, and a board always comes with its context
// and an unblocked report.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "specctra/specctra_reader.h"
#include "specctra_reader_fixture.h"
#include "specctra_support.h"
#include "support/test_paths.h"

namespace router::specctra {
namespace {

// The index just past the list that opens at `open`, or npos when unclosed.
size_t ListEnd(const std::string& text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// A random '(' of the text, or npos.
size_t SomeOpen(const std::string& text, std::mt19937_64& random) {
  if (text.empty()) return std::string::npos;
  return text.find('(', random() % text.size());
}

// A number atom of the text starting at or after a random place.
size_t SomeNumber(const std::string& text, std::mt19937_64& random, size_t& length) {
  if (text.empty()) return std::string::npos;
  for (size_t i = random() % text.size(); i < text.size(); ++i) {
    if ((text[i] >= '0' && text[i] <= '9') && (i == 0 || text[i - 1] == ' ')) {
      length = 0;
      while (i + length < text.size() &&
             ((text[i + length] >= '0' && text[i + length] <= '9') || text[i + length] == '.')) {
        ++length;
      }
      return i;
    }
  }
  return std::string::npos;
}

void Mutate(std::string& text, std::mt19937_64& random) {
  static const std::string alphabet = "()\" \n\t#0123456789.-+eE@abcsignal_";
  static const char* const numbers[] = {"9223372036854775807", "-9223372036854775808", "99999999999",
                                        "2147483.648",         "-0",                   "1e3",
                                        "-5000",               "0.0001",               "0",
                                        "2147483.647",         "-2147483.647"};
  if (text.empty()) {
    text = "(";
    return;
  }
  const size_t at = random() % text.size();
  switch (random() % 7) {
    case 0: text[at] = alphabet[random() % alphabet.size()]; break;
    case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), alphabet[random() % alphabet.size()]); break;
    case 2: text.erase(at, 1 + random() % 6); break;
    case 3: {  // a list repeated
      const size_t open = SomeOpen(text, random);
      const size_t end = open == std::string::npos ? open : ListEnd(text, open);
      if (end != std::string::npos) text.insert(end, " " + text.substr(open, end - open));
      break;
    }
    case 4: {  // a list dropped
      const size_t open = SomeOpen(text, random);
      const size_t end = open == std::string::npos ? open : ListEnd(text, open);
      if (end != std::string::npos) text.erase(open, end - open);
      break;
    }
    default: {  // a number made huge, negative, fractional or with an exponent
      size_t length = 0;
      const size_t number = SomeNumber(text, random, length);
      if (number != std::string::npos) text.replace(number, length, numbers[random() % std::size(numbers)]);
      break;
    }
  }
}

void ExpectSound(const ReadResult& result) {
  EXPECT_EQ(result.board.has_value(), result.context.has_value());
  if (result.board) {
    EXPECT_FALSE(result.report.Blocked());
    EXPECT_TRUE(result.report.diagnostics.empty());
  }
}

struct Outcomes {
  int boards = 0;
  int refused = 0;
};

Outcomes FuzzFrom(const std::string& seed, int rounds, uint64_t seed_value) {
  std::mt19937_64 random(seed_value);
  Outcomes outcomes;
  for (int round = 0; round < rounds; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) Mutate(text, random);
    ReadResult result;
    EXPECT_NO_THROW(result = testing::ParseDesign(text));
    ExpectSound(result);
    if (result.board) {
      ++outcomes.boards;
    } else {
      ++outcomes.refused;
    }
  }
  return outcomes;
}

TEST(DsnFuzzTest, MutatedFixturesReadOrAreRefused) {
  const Outcomes outcomes = FuzzFrom(testing::kFixtureDesign, 3000, 20251218);
  // Both outcomes occur: the mutations are neither all harmless nor all fatal.
  EXPECT_GT(outcomes.boards, 100);
  EXPECT_GT(outcomes.refused, 100);
}

TEST(DsnFuzzTest, MutatedRealDesignsReadOrAreRefused) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t seed = 1;
  for (const testing::RealDesign& design : testing::RealDesigns()) {
    SCOPED_TRACE(design.name);
    std::string text = testing::ReadText(testing::DesignPath(design));
    if (design.planes) text = testing::WithoutPlanes(text);
    FuzzFrom(text, design.pads > 200 ? 40 : 120, seed++);
  }
}

TEST(DsnFuzzTest, RandomBytesGiveATreeOrOneDiagnostic) {
  std::mt19937_64 random(7);
  const std::string alphabet = "()\"'# \n\r\tab1.\x01\x7f\xc3";
  int trees = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text(random() % 64, ' ');
    for (char& c : text) c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    if (random() % 2 == 0) text = "(" + text + ")";
    const ParseResult result = Parse(text, ParseLimits::Default(), LexicalPolicy{'"', random() % 2 == 0});
    EXPECT_EQ(result.ok, result.root.has_value());
    EXPECT_EQ(result.ok, result.diagnostics.empty());
    EXPECT_LE(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.source_bytes, text.size());
    if (result.ok) ++trees;
    const ParseResult document = ParseDocument(text, ParseLimits::Default());
    EXPECT_EQ(document.ok, document.root.has_value());
    ExpectSound(testing::ParseDesign(text));
  }
  EXPECT_GT(trees, 100);
}

}  // namespace
}  // namespace router::specctra
