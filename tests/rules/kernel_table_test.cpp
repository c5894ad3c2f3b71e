#include "rules/kernel_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace router::rules {
namespace {

TEST(KernelTableTest, HoldsOneHundredKernelsHardFirst) {
  const std::vector<KernelSchema>& kernels = Kernels();
  ASSERT_EQ(kernels.size(), 100u);
  EXPECT_EQ(kernels.front().name, "trace_width");
  EXPECT_EQ(kernels.back().name, "move_order");
  for (size_t i = 0; i < kernels.size(); ++i) {
    EXPECT_EQ(kernels[i].kind, i < 33 ? RuleKind::hard : RuleKind::weighted) << kernels[i].name;
  }
}

TEST(KernelTableTest, KeepsItsInvariants) {
  std::set<std::string_view> names;
  std::set<std::string_view> codes;
  size_t parameters = 0;
  size_t code_count = 0;
  size_t kernels_with_codes = 0;
  size_t hard_without_parameters = 0;
  for (const KernelSchema& kernel : Kernels()) {
    EXPECT_TRUE(names.insert(kernel.name).second) << kernel.name;
    parameters += kernel.parameters.size();
    std::set<std::string_view> own;
    for (const ParameterSchema& p : kernel.parameters) {
      EXPECT_TRUE(own.insert(p.name).second) << kernel.name << "." << p.name;
      if (kernel.kind == RuleKind::weighted) {
        EXPECT_EQ(p.strictness, Strictness::Preference) << kernel.name << "." << p.name;
      } else if (!(kernel.name == "keepout" && p.name == "origin")) {
        EXPECT_NE(p.strictness, Strictness::Preference) << kernel.name << "." << p.name;
      }
    }
    if (kernel.kind == RuleKind::hard && kernel.parameters.empty()) ++hard_without_parameters;
    if (!kernel.codes.empty()) {
      EXPECT_EQ(kernel.kind, RuleKind::hard) << kernel.name;
      ++kernels_with_codes;
    }
    for (std::string_view code : kernel.codes) {
      EXPECT_TRUE(codes.insert(code).second) << code;
      ++code_count;
    }
  }
  EXPECT_EQ(parameters, 382u);
  EXPECT_EQ(code_count, 50u);
  EXPECT_EQ(kernels_with_codes, 20u);
  EXPECT_EQ(hard_without_parameters, 10u);
}

TEST(KernelTableTest, FindKernelComparesExactly) {
  ASSERT_NE(FindKernel("clearance"), nullptr);
  EXPECT_EQ(FindKernel("clearance"), &Kernels()[1]);
  EXPECT_EQ(FindKernel("Clearance"), nullptr);
  EXPECT_EQ(FindKernel(""), nullptr);
  EXPECT_EQ(FindKernel("clearance "), nullptr);
}

TEST(KernelTableTest, FindKernelForCodeNamesTheOnlyOwner) {
  struct Case {
    const char* code;
    const char* kernel;  // null: no owner
  };
  const Case cases[] = {
      {"ROUTING_VIA_COLLISION", "clearance"},
      {"ROUTING_SCOPE_UNRESOLVED", "routing_scope"},
      {"ROUTING_WIDTH_MISMATCH", "trace_width"},
      {"ROUTING_VIA_NOT_FILLABLE", "via_in_pad"},
      {"ROUTING_GEOMETRY_INVALID", "board_outline"},
      {"ROUTING_NO_PATH", nullptr},
      {"ROUTING_PREVIEW_ARC_COLLISION", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const KernelSchema* kernel = FindKernelForCode(c.code);
    if (c.kernel == nullptr) {
      EXPECT_EQ(kernel, nullptr) << c.code;
    } else {
      ASSERT_NE(kernel, nullptr) << c.code;
      EXPECT_EQ(kernel->name, c.kernel) << c.code;
    }
  }
}

TEST(KernelTableTest, ParametersBelongToTheirKernel) {
  struct Case {
    const char* kernel;
    const char* parameter;
    ParameterUnit unit;
    Strictness strictness;
  };
  const Case cases[] = {
      {"keepout", "origin", ParameterUnit::Name, Strictness::Preference},
      {"layers", "names", ParameterUnit::Names, Strictness::Exact},
      {"layers", "enabled", ParameterUnit::Names, Strictness::Exact},
      {"via_spreading", "enabled", ParameterUnit::Flag, Strictness::Preference},
      {"placement_rotate", "step", ParameterUnit::Name, Strictness::Preference},
      {"search_grid", "step", ParameterUnit::Length, Strictness::Preference},
      {"placement_nudge", "cap", ParameterUnit::Length, Strictness::Preference},
      {"hand_moves", "cap", ParameterUnit::Flag, Strictness::Preference},
      {"area_rule", "layers", ParameterUnit::Names, Strictness::Exact},
      {"area_rule", "via_diameter_max", ParameterUnit::Length, Strictness::SmallerIsStricter},
      {"neck_down", "reach", ParameterUnit::Length, Strictness::SmallerIsStricter},
      {"keepout", "tracks_forbidden", ParameterUnit::Flag, Strictness::TrueIsStricter},
      {"edge_clearance", "within_own_pad", ParameterUnit::Flag, Strictness::FalseIsStricter},
      {"smd_neck_entry", "side_exit_pads", ParameterUnit::Count, Strictness::SmallerIsStricter},
      {"via_cost", "ladder", ParameterUnit::Coords, Strictness::Preference},
  };
  for (const Case& c : cases) {
    const KernelSchema* kernel = FindKernel(c.kernel);
    ASSERT_NE(kernel, nullptr) << c.kernel;
    const ParameterSchema* parameter = FindParameter(*kernel, c.parameter);
    ASSERT_NE(parameter, nullptr) << c.kernel << "." << c.parameter;
    EXPECT_EQ(parameter->unit, c.unit) << c.kernel << "." << c.parameter;
    EXPECT_EQ(parameter->strictness, c.strictness) << c.kernel << "." << c.parameter;
  }
}

TEST(KernelTableTest, AParameterNameBelongsToNoKernelItDoesNotList) {
  EXPECT_EQ(FindParameter(*FindKernel("search_grid"), "enabled"), nullptr);
  EXPECT_EQ(FindParameter(*FindKernel("clearance"), "width"), nullptr);
  EXPECT_EQ(FindParameter(*FindKernel("clearance"), "Clearance"), nullptr);
}

TEST(KernelTableTest, KernelsWithoutParametersFindNone) {
  for (const char* name : {"via_contact", "via_span", "pad_shapes", "mask_openings", "curve_bounds", "zone_outline",
                           "board_outline", "terminals_joined", "routing_scope", "kicad_custom_rule"}) {
    const KernelSchema* kernel = FindKernel(name);
    ASSERT_NE(kernel, nullptr) << name;
    EXPECT_TRUE(kernel->parameters.empty()) << name;
    for (const char* parameter : {"", "width", "clearance", "enabled"}) {
      EXPECT_EQ(FindParameter(*kernel, parameter), nullptr) << name << "." << parameter;
    }
  }
}

TEST(KernelTableTest, NamesItsEnumerations) {
  EXPECT_EQ(ParameterUnitName(ParameterUnit::Coords), "coords");
  EXPECT_EQ(StrictnessName(Strictness::LargerIsStricter), "larger is stricter");
  EXPECT_EQ(StrictnessName(Strictness::Preference), "preference");
}

}  // namespace
}  // namespace router::rules
