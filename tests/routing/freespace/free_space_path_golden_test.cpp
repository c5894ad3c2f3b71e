// Whole outputs of the free-space search and of the shove on real routed
// boards, folded into one digest per board: path points, every count and
// flag, and for the shove the result and the copper it leaves. The digests
// were taken before the search's caches and pre-checks were reworked, so any
// change of answer, count or message shows here.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "routing/freespace/free_space_board_support.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/routing_geometry.h"
#include "routing/shove/shove_boards_support.h"
#include "routing/shove/shove_route.h"

namespace router::routing {
namespace {

// FNV-1a over 64-bit words.
class Digest {
 public:
  void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      value_ ^= (v >> (8 * i)) & 0xFF;
      value_ *= 0x100000001B3ULL;
    }
  }
  void Add(Point p) {
    Add(static_cast<uint64_t>(p.x));
    Add(static_cast<uint64_t>(p.y));
  }
  void Add(const std::string& s) {
    Add(s.size());
    for (const char c : s) Add(static_cast<uint64_t>(static_cast<unsigned char>(c)));
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ULL;
};

void AddResult(Digest& d, const FreeSpacePathResult& r) {
  d.Add(r.points.size());
  for (const Point& p : r.points) d.Add(p);
  for (const uint64_t v : {r.obstacles, r.candidates, r.windows, r.segment_tests, r.point_tests, r.expansions,
                           r.points_beyond_length, r.steps_beyond_length}) {
    d.Add(v);
  }
  d.Add(r.bounded ? 1 : 0);
  d.Add(r.cancelled ? 1 : 0);
}

struct GoldenCase {
  std::string board;
  uint64_t searches;
  uint64_t search_digest;
  uint64_t shove_digest;
};

// Searches between each two-pad net's pads on each layer they share, with
// the net's copper taken off: plain, and again under a length budget, a
// region, a point cap and an expansion cap so that every branch counts.
uint64_t SearchDigest(const shove_testing::RoutedOriginal& real, uint64_t& searches) {
  Digest d;
  for (const shove_testing::TwoPadNet& n : shove_testing::TwoPadNets(real.board, 12)) {
    const Board bare = shove_testing::WithoutNetCopper(real.board, n.net);
    const RoutingGeometry geometry = BuildRoutingGeometry(bare, real.config);
    for (const ShoveRequest& request : shove_testing::RequestsFor(bare, real.config, n)) {
      const std::optional<RoutingLayer> layer = real.config.stackup.Find(request.layer);
      if (!layer) continue;
      const int64_t reach = request.width / 2 + real.config.clearance;
      for (int variant = 0; variant < 4; ++variant) {
        FreeSpacePathOptions options;
        options.window_percents = {60, 200, 600};
        options.max_obstacles = variant == 2 ? 40 : 900;
        const double straight = std::hypot(static_cast<double>(request.to.x - request.from.x),
                                           static_cast<double>(request.to.y - request.from.y));
        if (variant == 1) options.max_length = static_cast<uint64_t>(straight * 1.5);
        if (variant == 2) {
          Bounds region;
          region.Include(request.from);
          region.Include(request.to);
          options.region = region;
          options.max_points = 60;
          options.extra_points = {Point{(request.from.x + request.to.x) / 2, request.from.y},
                                  Point{request.from.x, (request.from.y + request.to.y) / 2}};
        }
        if (variant == 3) options.max_expansions = 25;
        const FreeSpacePathResult result = FindFreeSpacePath(geometry, request.from, request.to, *layer, n.net,
                                                             reach, AnglePolicy::any_angle, options);
        AddResult(d, result);
        ++searches;
      }
    }
  }
  return d.value();
}

uint64_t ShoveDigest(const shove_testing::RoutedOriginal& real) {
  Digest d;
  const ShoveOptions stage{3, 12, true};
  for (const shove_testing::TwoPadNet& n : shove_testing::TwoPadNets(real.board, 12)) {
    const Board bare = shove_testing::WithoutNetCopper(real.board, n.net);
    for (const ShoveRequest& request : shove_testing::RequestsFor(bare, real.config, n)) {
      Board copy = bare;
      const ShoveResult result = ShoveRoute(copy, real.config, request, stage);
      d.Add(result.settled ? 1 : 0);
      d.Add(result.moved);
      d.Add(result.vias_moved);
      d.Add(result.most_pushes);
      d.Add(result.message);
      d.Add(copy.tracks.size());
      for (const Track& t : copy.tracks) {
        d.Add(t.start);
        d.Add(t.end);
        d.Add(static_cast<uint64_t>(t.width));
        d.Add(t.layer);
      }
      d.Add(copy.vias.size());
      for (const Via& v : copy.vias) d.Add(v.at);
    }
  }
  return d.value();
}

TEST(FreeSpacePathGoldenTest, RoutedOriginalsGiveTheRecordedAnswers) {
  ROUTER_REQUIRE_BOARDS();
  const std::vector<GoldenCase> cases = {
      {"ecc83-pp", 16, 0x9DCA3D96565E1735ULL, 0x04225E08553B32E9ULL},
      {"complex_hierarchy", 96, 0xB67DC336C1CBECAFULL, 0x364B0A47E397FAA5ULL},
      {"modern/dac2020_bm08", 28, 0xA704C1D4952AA691ULL, 0x62D5D780821B9D46ULL},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.board);
    const std::vector<shove_testing::RoutedOriginal> boards = shove_testing::RoutedOriginals({c.board});
    ASSERT_EQ(boards.size(), 1u);
    uint64_t searches = 0;
    const uint64_t search = SearchDigest(boards.front(), searches);
    const uint64_t shove = ShoveDigest(boards.front());
    EXPECT_EQ(searches, c.searches);
    EXPECT_EQ(search, c.search_digest);
    EXPECT_EQ(shove, c.shove_digest);
  }
}

// The lattice with its goal walled off and open: every window searched
// whole, segments met again in later windows, and a path found.
TEST(FreeSpacePathGoldenTest, LatticeGivesTheRecordedAnswers) {
  const int side = 10;
  Digest d;
  for (const bool walled : {true, false}) {
    const Board board = freespace_testing::WalledGoalBoard(side, walled);
    RoutingConfig config;
    config.stackup = RoutingStackupForBoard(board);
    config.clearance = 200000;
    const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
    for (const uint64_t cap : {uint64_t{0}, uint64_t{30}}) {
      FreeSpacePathOptions options;
      options.window_percents = {60, 200, 600};
      options.max_obstacles = 900;
      options.max_points = cap;
      AddResult(d, FindFreeSpacePath(geometry, freespace_testing::LatticeStart(),
                                     freespace_testing::WalledGoal(side), 0, 1, 300000, AnglePolicy::any_angle,
                                     options));
    }
  }
  EXPECT_EQ(d.value(), 0x2830781190BD4CB4ULL);
}

}  // namespace
}  // namespace router::routing
