#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kicad/kicad_reader.h"
#include "kicad_reader_support.h"
#include "support/test_paths.h"

namespace router::kicad {
namespace {

// The reader keeps no state: boards read on several threads at once come
// out exactly as when read alone.
TEST(ReaderThreadsTest, BoardsReadConcurrentlyMatchASequentialRead) {
  ROUTER_REQUIRE_BOARDS();
  const std::vector<std::string> names = {"custom_pads_test.kicad_pcb", "ecc83-pp.routed.kicad_pcb",
                                          "test_pads_inside_pads.kicad_pcb", "modern/dac2020_bm08.routed.kicad_pcb"};
  std::vector<std::string> texts;
  std::vector<Board> expected;
  for (const std::string& name : names) {
    texts.push_back(testing::ReadFile((::router::testing::BoardsDir() / name).string()));
    expected.push_back(KicadReader().Parse(texts.back()));
  }
  std::vector<std::vector<Board>> got(names.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < names.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int repeat = 0; repeat < 2; ++repeat) got[i].push_back(KicadReader().Parse(texts[i]));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    for (const Board& board : got[i]) {
      ASSERT_EQ(board.footprints.size(), expected[i].footprints.size());
      EXPECT_EQ(board.tracks.size(), expected[i].tracks.size());
      EXPECT_EQ(board.nets.size(), expected[i].nets.size());
      EXPECT_EQ(board.airwires.size(), expected[i].airwires.size());
      EXPECT_EQ(board.issues.size(), expected[i].issues.size());
      for (size_t f = 0; f < board.footprints.size(); ++f) {
        ASSERT_EQ(board.footprints[f].pads.size(), expected[i].footprints[f].pads.size());
        for (size_t p = 0; p < board.footprints[f].pads.size(); ++p) {
          EXPECT_EQ(board.footprints[f].pads[p].outline, expected[i].footprints[f].pads[p].outline);
          EXPECT_EQ(board.footprints[f].pads[p].net, expected[i].footprints[f].pads[p].net);
        }
      }
    }
  }
}

}  // namespace
}  // namespace router::kicad
