// The curving stage on the real boards' routed originals, under each board's
// own rules: whatever it curves, no finding code counts more, no net loses a
// join and sharp joins do not grow. The KiCad 6 boards' curved copies are
// also written as KiCad files and judged by KiCad's own design-rule check.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/derived_data.h"
#include "kicad/kicad_writer.h"
#include "routing/finishing/curve_boards_support.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/finishing_metrics.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_validator.h"
#include "support/kicad_check.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, uint64_t> CodeCounts(const testing::CurveBoard& b, const RoutePreview& copper) {
  std::map<std::string, uint64_t> counts;
  for (const RoutingIssue& issue : ValidateRoutePreview(b.board, b.scope, b.config, copper).issues) ++counts[issue.code];
  return counts;
}

std::string Describe(const FinishingMetrics& m) {
  char text[256];
  std::snprintf(text, sizeof text, "joins %llu g1 %llu g2 %llu arcs %llu length %.3f mm",
                static_cast<unsigned long long>(m.joins), static_cast<unsigned long long>(m.g1_breaks),
                static_cast<unsigned long long>(m.g2_breaks), static_cast<unsigned long long>(m.arcs), m.length_mm);
  return text;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "curves.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// KiCad's findings about copper too close to copper, holes or the edge, or
// copper of two nets touching.
std::vector<std::string> CopperErrors(const ::router::testing::KicadCheckResult& check) {
  std::vector<std::string> errors;
  for (const ::router::testing::KicadFinding& finding : check.violations) {
    const std::string& t = finding.type;
    if (t.find("clearance") != std::string::npos || t.find("short") != std::string::npos ||
        t.find("hole") != std::string::npos || t.find("edge") != std::string::npos ||
        t.find("crossing") != std::string::npos) {
      std::string line = t + ": " + finding.text;
      for (const std::string& item : finding.items) line += " | " + item;
      errors.push_back(line);
    }
  }
  return errors;
}

class RealiseCurvesBoardsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RealiseCurvesBoardsTest, RoutedOriginalCurvesWithoutNewFindings) {
  ROUTER_REQUIRE_BOARDS();
  const bool kicad = ::router::testing::KicadCheckAvailable();
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  {
    const std::string& name = GetParam();
    const testing::CurveBoard b = testing::LoadCurveBoard(name);
    ASSERT_TRUE(b.scope.Valid());
    EXPECT_TRUE(b.copper_issues.empty());
    const std::map<std::string, uint64_t> before = CodeCounts(b, b.copper);
    const Board original = testing::BoardWithCopper(b.board, b.config.stackup, b.copper);
    const FinishingMetrics metrics_before = MeasureFinishing(original, {});
    for (const CurveStrategy strategy : {CurveStrategy::fillet, CurveStrategy::tangent}) {
      SCOPED_TRACE(std::string(CurveStrategyName(strategy)));
      CurvePolicy policy;
      policy.mode = CurveMode::prefer_curves;
      policy.strategy = strategy;
      const CurveRealisationResult result =
          RealiseCurves(b.board, b.scope, b.config, b.copper, policy, RoutingTraceContext{}, nullptr);
      const std::map<std::string, uint64_t> after = CodeCounts(b, result.preview);
      for (const auto& [code, count] : after) {
        const auto it = before.find(code);
        EXPECT_LE(count, it == before.end() ? 0 : it->second) << code;
      }
      const Board curved = testing::BoardWithCopper(b.board, b.config.stackup, result.preview);
      EXPECT_TRUE(NetsThatLostAJoin(original, curved).empty());
      EXPECT_LE(result.sharp_joins_after, result.sharp_joins_before);
      const FinishingMetrics metrics_after = MeasureFinishing(curved, {});
      std::printf("%-22s %-7s corners %llu curved %llu validation %llu runs %llu/%llu arcs+%llu sharp %llu -> %llu | "
                  "before %s | after %s\n",
                  name.c_str(), std::string(CurveStrategyName(strategy)).c_str(),
                  static_cast<unsigned long long>(result.corners_considered),
                  static_cast<unsigned long long>(result.corners_curved),
                  static_cast<unsigned long long>(result.rejected_by_validation),
                  static_cast<unsigned long long>(result.tangent ? result.tangent->runs_realised : 0),
                  static_cast<unsigned long long>(result.tangent ? result.tangent->runs_considered : 0),
                  static_cast<unsigned long long>(result.tangent ? result.tangent->arcs_added : 0),
                  static_cast<unsigned long long>(result.sharp_joins_before),
                  static_cast<unsigned long long>(result.sharp_joins_after), Describe(metrics_before).c_str(),
                  Describe(metrics_after).c_str());
      EXPECT_EQ(metrics_after.arcs, metrics_before.arcs + result.preview.arcs.size() - b.copper.arcs.size());

      if (!b.kicad6 || !kicad) continue;
      const fs::path copy = folder.path() / (fs::path(name).filename().string() + "." +
                                             std::string(CurveStrategyName(strategy)) + ".kicad_pcb");
      const kicad::RoutedCopyResult written =
          kicad::WriteRoutedCopy(b.unrouted, copy, b.board, result.preview, b.config.stackup, {}, false);
      ASSERT_TRUE(written.written) << written.code << " " << written.detail;
      const ::router::testing::KicadCheckResult check = ::router::testing::RunKicadCheck(copy);
      ASSERT_TRUE(check.ran) << check.error << "\n" << check.output;
      EXPECT_EQ(check.arcs, static_cast<int64_t>(result.preview.arcs.size()));
      EXPECT_EQ(CopperErrors(check), std::vector<std::string>{}) << check.output;
    }
  }
}

// One test per board, so that the boards run side by side.
INSTANTIATE_TEST_SUITE_P(Boards, RealiseCurvesBoardsTest, ::testing::ValuesIn(testing::CurveBoardNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = fs::path(info.param).filename().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace router::routing
