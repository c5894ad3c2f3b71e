// Loading a board into the product state: the project's sizes and rules, the
// poured nets, and what a new source forgets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/product/product_state.h"

namespace router::app {
namespace {

class ProductLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("product_loading_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path BoardWithProject(const std::string& name, const std::string& project) {
    const std::filesystem::path board = dir_ / (name + ".kicad_pcb");
    if (!project.empty()) std::ofstream(dir_ / (name + ".kicad_pro"), std::ios::binary) << project;
    return board;
  }

  static Board TwoNets() {
    Board board;
    board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}};
    board.nets = {Net{0, ""}, Net{1, "GND"}, Net{2, "SIG"}, Net{3, "GND"}};
    return board;
  }

  std::filesystem::path dir_;
};

TEST_F(ProductLoadingTest, AProjectGivingOnlyAClearance) {
  ProductState state;
  state.LoadNative(TwoNets(), BoardWithProject("a", R"({"net_settings": {"classes": [
      {"name": "Default", "clearance": 0.3}]}})"));
  EXPECT_EQ(state.Source(), 1);
  ASSERT_TRUE(state.BoardRules().has_value());
  EXPECT_EQ(state.settings.clearance_mm, 0.3);
  EXPECT_EQ(state.settings.trace_width_mm, 0.25);
  EXPECT_EQ(state.settings.via_diameter_mm, 0.8);
  EXPECT_EQ(state.settings.via_drill_mm, 0.4);
  EXPECT_EQ(state.board_rules.settings_from_project, (std::vector<std::string>{"clearance"}));
  EXPECT_EQ(state.board_rules.project_path, dir_ / "a.kicad_pro");
  EXPECT_EQ(state.file_board->nets.size(), 4u);
  EXPECT_FALSE(state.unsaved_changes);
  EXPECT_FALSE(state.BoardHasNetClasses());
  EXPECT_FALSE(state.BoardHasCustomRules());
}

TEST_F(ProductLoadingTest, ASecondBoardStartsFromTheDefaultSizes) {
  ProductState state;
  state.LoadNative(TwoNets(), BoardWithProject("a", R"({"net_settings": {"classes": [
      {"name": "Default", "track_width": 0.2}]}})"));
  EXPECT_EQ(state.settings.trace_width_mm, 0.2);
  state.settings.grid_step_mm = 0.1;  // carried by the settings text: kept
  state.settings.search_box_margin = 9;  // not carried: back to its default
  state.record_lines.push_back("moved");
  state.run.emplace();
  const uint64_t stamp = state.edit_stamp;
  state.LoadNative(TwoNets(), BoardWithProject("b", ""));
  EXPECT_EQ(state.settings.trace_width_mm, 0.25);
  EXPECT_EQ(state.settings.grid_step_mm, 0.1);
  EXPECT_EQ(state.settings.search_box_margin, 0);
  EXPECT_FALSE(state.BoardRules().has_value());
  ASSERT_EQ(state.board_rules.read_issues.size(), 1u);
  EXPECT_EQ(state.board_rules.read_issues[0].code, "PROJECT_NOT_FOUND");
  EXPECT_TRUE(state.record_lines.empty());
  EXPECT_FALSE(state.run.has_value());
  EXPECT_GT(state.edit_stamp, stamp);
  EXPECT_FALSE(state.unsaved_changes);
}

TEST_F(ProductLoadingTest, NetClassesAreResolvedByTheProductAndLeaveTheRulesIssues) {
  ProductState state;
  state.LoadNative(TwoNets(), BoardWithProject("a", R"({"net_settings": {
      "classes": [{"name": "Default", "track_width": 0.2}, {"name": "POWER", "track_width": 0.8}],
      "netclass_assignments": {"GND": "POWER"}}})"));
  EXPECT_TRUE(state.BoardHasNetClasses());
  ASSERT_EQ(state.project_issues.size(), 1u);
  EXPECT_EQ(state.project_issues[0].code, "PROJECT_NET_CLASSES_UNSUPPORTED");
  for (const routing::RoutingIssue& issue : state.BoardRules()->unsupported) {
    EXPECT_NE(issue.code, "PROJECT_NET_CLASSES_UNSUPPORTED");
  }
  ASSERT_GT(state.NetRules().size(), 1u);
  EXPECT_EQ(state.NetRules()[1].width, 800000);
}

TEST_F(ProductLoadingTest, AFilledZoneMarksEveryNetOfItsName) {
  ProductState state;
  Board board = TwoNets();
  state.LoadNative(board, BoardWithProject("a", ""));
  EXPECT_EQ(state.settings.poured_net_flags, (std::vector<uint8_t>{0, 0, 0, 0}));
  Zone zone;
  zone.net_name = "GND";
  zone.net = 1;
  zone.fills = {{Point{0, 0}, Point{10, 0}, Point{10, 10}}};
  board.zones.push_back(zone);
  state.LoadNative(board, BoardWithProject("a", ""));
  EXPECT_EQ(state.settings.poured_net_flags, (std::vector<uint8_t>{0, 1, 0, 1}));
  EXPECT_EQ(state.PouredNetNames(), (std::vector<std::string>{"GND", "GND"}));
}

TEST_F(ProductLoadingTest, FailAfterALoadLeavesNoBoard) {
  ProductState state;
  state.LoadNative(TwoNets(), BoardWithProject("a", ""));
  state.undo_moves.emplace_back();
  state.Fail(dir_ / "broken.kicad_pcb", "the file is not a board");
  EXPECT_FALSE(state.HasBoard());
  EXPECT_FALSE(state.file_board.has_value());
  EXPECT_EQ(state.Source(), 0);
  EXPECT_EQ(state.Path(), dir_ / "broken.kicad_pcb");
  EXPECT_EQ(state.Error(), "the file is not a board");
  EXPECT_FALSE(state.CanUndoHandMove());
  state.LoadNative(TwoNets(), BoardWithProject("a", ""));
  EXPECT_EQ(state.Error(), "");
}

}  // namespace
}  // namespace router::app
