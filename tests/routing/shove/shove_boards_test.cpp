// The shove on the routed originals: every two-pad net's copper (up to 20 a
// board) is taken off and laid back with `ShoveRoute` on each layer both
// pads share. A settled shove joins the net with legal tracks; a refused one
// leaves tracks and vias as they were. The counts per message are printed.
//
// Under the sanitizers the large boards are left to builds without them and
// to the benchmark program; the small ones run everywhere.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/shove/shove_boards_support.h"

namespace router::routing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::vector<std::string> kSmallBoards = {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp",
                                               "modern/dac2020_bm08"};
const std::vector<std::string> kLargeBoards = {"StickHub", "carte_test", "complex_hierarchy", "pic_programmer",
                                               "modern/dac2020_bm02", "modern/dac2020_bm04", "modern/dac2020_bm07"};

bool SameCopper(const Board& a, const Board& b) {
  if (a.tracks.size() != b.tracks.size() || a.vias.size() != b.vias.size()) return false;
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    const Track& s = a.tracks[i];
    const Track& t = b.tracks[i];
    if (s.start != t.start || s.end != t.end || s.width != t.width || s.layer != t.layer || s.net != t.net ||
        s.net_name != t.net_name) {
      return false;
    }
  }
  for (size_t i = 0; i < a.vias.size(); ++i) {
    const Via& s = a.vias[i];
    const Via& t = b.vias[i];
    if (s.at != t.at || s.diameter != t.diameter || s.drill != t.drill || s.net != t.net || s.layers != t.layers) {
      return false;
    }
  }
  return true;
}

void CheckBoards(const std::vector<std::string>& names) {
  const std::vector<shove_testing::RoutedOriginal> boards = shove_testing::RoutedOriginals(names);
  ASSERT_EQ(boards.size(), names.size());
  const ShoveOptions stage{3, 12, true};
  for (const shove_testing::RoutedOriginal& real : boards) {
    SCOPED_TRACE(real.name);
    const auto started = std::chrono::steady_clock::now();
    std::map<std::string, uint64_t> counts;
    uint64_t attempts = 0;
    for (const shove_testing::TwoPadNet& n : shove_testing::TwoPadNets(real.board, 20)) {
      SCOPED_TRACE(n.net);
      const Board bare = shove_testing::WithoutNetCopper(real.board, n.net);
      for (const ShoveRequest& request : shove_testing::RequestsFor(bare, real.config, n)) {
        SCOPED_TRACE(request.layer);
        Board copy = bare;
        const ShoveResult result = ShoveRoute(copy, real.config, request, stage);
        ++attempts;
        ++counts[result.settled ? std::string("settled") : result.message];
        if (!result.settled) {
          EXPECT_FALSE(result.message.empty());
          EXPECT_EQ(result.moved, 0u);
          EXPECT_EQ(result.vias_moved, 0u);
          EXPECT_TRUE(SameCopper(copy, bare)) << result.message;
          continue;
        }
        EXPECT_EQ(result.message, "");
        EXPECT_LE(result.moved, stage.max_moved);
        EXPECT_LE(result.most_pushes, stage.max_pushes);
        for (const Airwire& airwire : copy.airwires) EXPECT_NE(airwire.net, n.net) << "the net is still open";
        const RoutingGeometry geometry = BuildRoutingGeometry(copy, real.config);
        for (const Track& t : copy.tracks) {
          const std::optional<RoutingLayer> layer = real.config.stackup.Find(t.layer);
          if (!layer) continue;
          EXPECT_TRUE(IsRoutingSegmentLegal(geometry, t.start, t.end, *layer, t.net, t.width / 2 + real.config.clearance,
                                            real.config.angle_policy))
              << "net " << t.net;
        }
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The original's own tracks that the shove's final check refuses: with
    // any of them left where it is, no shove on the board can settle.
    uint64_t refused_tracks = 0;
    {
      const RoutingGeometry geometry = BuildRoutingGeometry(real.board, real.config);
      for (const Track& t : real.board.tracks) {
        const std::optional<RoutingLayer> layer = real.config.stackup.Find(t.layer);
        if (layer && !IsRoutingSegmentLegal(geometry, t.start, t.end, *layer, t.net,
                                            t.width / 2 + real.config.clearance, real.config.angle_policy)) {
          ++refused_tracks;
        }
      }
    }
    std::printf("%s: %llu attempts in %.2f s; %llu of the original's %zu tracks fail the final check\n",
                real.name.c_str(), static_cast<unsigned long long>(attempts), seconds,
                static_cast<unsigned long long>(refused_tracks), real.board.tracks.size());
    for (const auto& [message, count] : counts) {
      std::printf("  %llu  %s\n", static_cast<unsigned long long>(count), message.c_str());
    }
  }
}

TEST(ShoveBoardsTest, SmallRoutedOriginalsTakeTheirNetsBack) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(kSmallBoards);
}

TEST(ShoveBoardsTest, LargeRoutedOriginalsTakeTheirNetsBack) {
  ROUTER_REQUIRE_BOARDS();
  if (kSanitized) GTEST_SKIP() << "the large boards run in builds without sanitizers and in bench_routing";
  CheckBoards(kLargeBoards);
}

}  // namespace
}  // namespace router::routing
