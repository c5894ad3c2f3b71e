// Saving what was routed: the routed copy beside the input, and every refusal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/product/product_state.h"
#include "kicad/kicad_reader.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

class ProductSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("product_saving_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static ProductState Load(const std::string& file) {
    const std::filesystem::path path = ::router::testing::BoardsDir() / file;
    ProductState state;
    state.LoadNative(kicad::KicadReader().Read(path), path);
    return state;
  }

  std::filesystem::path dir_;
};

TEST_F(ProductSavingTest, NothingToSaveUnlessAskedToWriteEvenWhenEmpty) {
  ProductState none;
  EXPECT_EQ(none.SaveTo(dir_ / "x.kicad_pcb", true).message, "nothing routed to save");
  ROUTER_REQUIRE_BOARDS();
  ProductState state = Load("ecc83-pp.kicad_pcb");
  const ProductState::SaveOutcome refused = state.SaveTo(dir_ / "out.kicad_pcb", false);
  EXPECT_FALSE(refused.saved);
  EXPECT_EQ(refused.message, "nothing routed to save");
  EXPECT_EQ(state.SaveStatus(), "nothing routed to save");
  const ProductState::SaveOutcome saved = state.SaveTo(dir_ / "out.kicad_pcb", true);
  EXPECT_TRUE(saved.saved) << saved.message;
  EXPECT_EQ(saved.message, "routed copy saved to " + (dir_ / "out.kicad_pcb").string() +
                               " (added 0 segments, 0 arcs, 0 vias)");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.kicad_pcb"));
}

TEST_F(ProductSavingTest, AMovedPartIsWrittenAndAFlippedOneRefused) {
  ROUTER_REQUIRE_BOARDS();
  ProductState state = Load("ecc83-pp.kicad_pcb");
  state.MutableBoardData().footprints[0].position.x += 1000000;
  const ProductState::SaveOutcome moved = state.SaveTo(dir_ / "moved.kicad_pcb", false);
  EXPECT_TRUE(moved.saved) << moved.message;
  const Board written = kicad::KicadReader().Read(dir_ / "moved.kicad_pcb");
  EXPECT_EQ(written.footprints[0].position, state.board->footprints[0].position);
  EXPECT_FALSE(state.unsaved_changes);

  Footprint& part = state.MutableBoardData().footprints[1];
  part.layer = part.layer == "F.Cu" ? "B.Cu" : "F.Cu";
  EXPECT_EQ(state.SaveTo(dir_ / "flipped.kicad_pcb", true).message,
            "parts moved: " + part.reference +
                " is on the other side, which is not written yet; save the record and the changes");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "flipped.kicad_pcb"));
}

TEST_F(ProductSavingTest, ClearedFileCopperIsNotedAndLeavesChangesUnsaved) {
  ROUTER_REQUIRE_BOARDS();
  ProductState state = Load("ecc83-pp.routed.kicad_pcb");
  const uint64_t file_items = state.board->tracks.size() + state.board->arcs.size() + state.board->vias.size();
  ASSERT_GT(file_items, 0u);
  state.ClearRoutedCopper();
  EXPECT_EQ(state.SaveTo(dir_ / "cleared.kicad_pcb", false).message, "nothing routed to save");

  ProductRun run;
  run.config.stackup = routing::RoutingStackupForBoard(*state.board);
  run.comparison.emplace();  // a route that added nothing
  state.FinishRun(std::move(run));
  const ProductState::SaveOutcome saved = state.SaveTo(dir_ / "cleared.kicad_pcb", false);
  EXPECT_TRUE(saved.saved) << saved.message;
  EXPECT_EQ(saved.message, "routed copy saved to " + (dir_ / "cleared.kicad_pcb").string() +
                               " (added 0 segments, 0 arcs, 0 vias); " + std::to_string(file_items) +
                               " piece(s) of the file's own copper were cleared here but are still in the file");
  EXPECT_TRUE(state.unsaved_changes);
}

TEST(TakeSaveRequestTest, DefaultNamesAndAKeptRequest) {
  ProductState state;
  state.RequestSave();
  EXPECT_FALSE(state.TakeSaveRequest().has_value());
  EXPECT_TRUE(state.save_requested);
  state.board.emplace();
  state.source = 1;
  state.path = std::filesystem::path("boards") / "demo.kicad_pcb";
  EXPECT_EQ(state.TakeSaveRequest(), std::filesystem::path("boards") / "demo_routed.kicad_pcb");
  EXPECT_FALSE(state.TakeSaveRequest().has_value());
  state.source = 2;
  state.path = "demo.dsn";
  state.RequestSave();
  EXPECT_EQ(state.TakeSaveRequest(), std::filesystem::path("demo.ses"));
  state.run.reset();
  EXPECT_EQ(state.SaveTo("demo.ses", true).message, "nothing routed to save");
}

}  // namespace
}  // namespace router::app
