// Rip-up transaction texts: round trips, and malformed texts from a peer,
// which give no result and never size memory from a count.

#include "app/combined/rip_up_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace router::app {
namespace {

RipUpTransactionInput SampleInput() {
  RipUpTransactionInput input;
  input.queue_depth = 3;
  input.queue_capacity = 2;
  input.connections_wanted = 40;
  input.corridor_width_nm = -5;
  routing::UnroutedConnection& c = input.connection;
  c.net_id = -7;
  c.net_name = "net with space\nand newline";
  c.from_pad = "U1:1";
  c.to_pad = "";
  c.from_point = {-100, 200};
  c.to_point = {300, -400};
  c.length_nm = 500;
  c.code = "ROUTING_NO_PATH";
  c.search_refused = true;
  c.corridor_conductors = 4;
  c.from_pad_conductors = 1;
  c.to_pad_conductors = 2;
  routing::BlockingNet b;
  b.net_id = 9;
  b.name = "GND";
  b.conductors = 12;
  b.refused_at = Point{5, -6};
  b.source = "track arc";
  b.bounds = Bounds{1, 2, 3, 4, true};
  c.blockers = {b, routing::BlockingNet{10, "", 0, std::nullopt, "", Bounds{}}};
  return input;
}

RipUpTransactionOutcome SampleOutcome(const Board& board) {
  RipUpTransactionOutcome outcome;
  outcome.attempts_made = 5;
  outcome.repeated = 1;
  CombinedRipUpAttempt first;
  first.wanted_net = 3;
  first.blockers = {4, -1};
  first.relative_connections_before = 7;
  first.relative_connections_after = 8;
  first.kept = true;
  first.depth = 2;
  first.unresolved_before = 3;
  first.unresolved_after = 2;
  first.regressed_nets = {11};
  first.cut_tracks = 6;
  first.bridge_attempted = true;
  first.refusal = "two\nlines";
  first.joint = "joint repaired";
  outcome.attempts = {first, CombinedRipUpAttempt{}};
  outcome.positions = {"T 1 2 3 4 5 F.Cu 1\n", ""};
  outcome.accepted = board;
  outcome.scoped_validation_checks = 9;
  outcome.refused_frontier = {routing::RefusedCell{{1, 1}, 0}};
  return outcome;
}

Board CopperBoard() {
  Board board;
  board.nets = {Net{0, ""}, Net{1, "A"}};
  board.tracks = {Track{{0, 0}, {10, 0}, 5, "F.Cu", 1, "A"}};
  board.vias = {Via{{10, 0}, 8, 4, {"F.Cu", "B.Cu"}, 1, "A"}};
  return board;
}

TEST(RipUpInputTextTest, RoundTripsNamesWithSpacesAndNewlines) {
  const RipUpTransactionInput input = SampleInput();
  const std::string text = SerialiseRipUpInput(input);
  EXPECT_EQ(text.substr(0, 22), "router-rip-up-input 1\n");
  const auto read = ParseRipUpInput(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, input);
}

TEST(RipUpInputTextTest, NoBlockersEndsWithTheCountLine) {
  RipUpTransactionInput input = SampleInput();
  input.connection.blockers.clear();
  const std::string text = SerialiseRipUpInput(input);
  EXPECT_EQ(text.substr(text.size() - 11), "blockers 0\n");
  const auto read = ParseRipUpInput(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->connection.blockers.empty());
}

TEST(RipUpInputTextTest, MalformedTextsAreRejected) {
  const std::string good = SerialiseRipUpInput(SampleInput());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"header with a carriage return", replaced("router-rip-up-input 1\n", "router-rip-up-input 1\r\n")},
      {"other version", replaced("router-rip-up-input 1", "router-rip-up-input 2")},
      {"wrong block key", replaced("net_name ", "from_pad ")},
      {"block past the end", good.substr(0, good.find("net_name ")) + "net_name 99999\nshort\n"},
      {"negative unsigned depth", replaced("3 2 40 -5", "-3 2 40 -5")},
      {"net out of range", replaced("-7 -100", "2147483648 -100")},
      {"negative block length", replaced("net_name 26", "net_name -26")},
      {"huge blocker count", replaced("blockers 2", "blockers 18446744073709551615")},
      {"count above the unsigned range", replaced("blockers 2", "blockers 18446744073709551616")},
      {"truncated", good.substr(0, good.size() - 3)},
      {"empty", ""},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ParseRipUpInput(text).has_value()) << name;
}

TEST(RipUpInputTextTest, ABooleanOtherThanZeroReadsTrue) {
  RipUpTransactionInput input = SampleInput();
  input.connection.search_refused = false;
  std::string text = SerialiseRipUpInput(input);
  const size_t at = text.find(" 500 0 4 ");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, " 500 2 4 ");
  const auto read = ParseRipUpInput(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->connection.search_refused);
}

TEST(RipUpOutcomeTextTest, RoundTripsAttemptsPositionsAndTheAcceptedCopper) {
  const Board board = CopperBoard();
  const RipUpTransactionOutcome outcome = SampleOutcome(board);
  const std::string text = SerialiseRipUpOutcome(outcome);
  EXPECT_EQ(text.back(), '\n');
  Board start = board;
  start.tracks.clear();
  const auto read = ParseRipUpOutcome(text, start);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->attempts, outcome.attempts);
  EXPECT_EQ(read->positions, outcome.positions);
  EXPECT_EQ(read->attempts_made, 5u);
  EXPECT_EQ(read->repeated, 1u);
  EXPECT_EQ(read->scoped_validation_checks, 0u);
  EXPECT_TRUE(read->refused_frontier.empty());
  ASSERT_TRUE(read->accepted.has_value());
  ASSERT_EQ(read->accepted->tracks.size(), 1u);
  EXPECT_EQ(read->accepted->tracks[0].net_name, "A");
  EXPECT_EQ(read->accepted->vias.size(), 1u);
  EXPECT_NE(text.find("attempt "), std::string::npos);
  EXPECT_NE(text.find("\n0 - 0 0 0 1 0 0 - 0 0 0\n"), std::string::npos);  // empty lists write "-"
}

TEST(RipUpOutcomeTextTest, RefusedOutcomeEndsWithRefused) {
  RipUpTransactionOutcome outcome;
  const std::string text = SerialiseRipUpOutcome(outcome);
  EXPECT_EQ(text, "router-rip-up-outcome 1\nattempts_made 0\nrepeated 0\nattempts 0\npositions 0\nrefused\n");
  const auto read = ParseRipUpOutcome(text, CopperBoard());
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->accepted.has_value());
}

TEST(RipUpOutcomeTextTest, AnEmptyAcceptedBlockStripsTheCopper) {
  const auto read = ParseRipUpOutcome(
      "router-rip-up-outcome 1\nattempts_made 0\nrepeated 0\nattempts 0\npositions 0\naccepted 0\n\n", CopperBoard());
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->accepted.has_value());
  EXPECT_TRUE(read->accepted->tracks.empty());
  EXPECT_TRUE(read->accepted->vias.empty());
}

TEST(RipUpOutcomeTextTest, MalformedOutcomesAreRejected) {
  const std::string good = SerialiseRipUpOutcome(SampleOutcome(CopperBoard()));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"worker refusal line", "cannot run this job\n"},
      {"header with a carriage return", replaced("outcome 1\n", "outcome 1\r\n")},
      {"words out of order", replaced("repeated 1", "repeatd 1")},
      {"negative count", replaced("attempts_made 5", "attempts_made -5")},
      {"bad net list", replaced("4,-1", "4,x")},
      {"net list piece out of range", replaced("4,-1", "4,99999999999")},
      {"attempt short of values", replaced("3 4,-1 7 8 1 2 3 2 11 6 1 0", "3 4,-1 7 8")},
      {"huge position count", replaced("positions 2", "positions 4000000000000")},
      {"neither accepted nor refused", good.substr(0, good.find("accepted ")) + "maybe\n"},
      {"accepted block past the end", good.substr(0, good.find("accepted ")) + "accepted 1000\nT 1\n"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ParseRipUpOutcome(text, CopperBoard()).has_value()) << name;
}

}  // namespace
}  // namespace router::app
