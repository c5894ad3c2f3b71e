#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/model/routing_trace.h"
#include "rules/rule_listing.h"
#include "rules_support.h"

namespace router::rules {
namespace {

using routing::TraceField;
using routing::TraceUnit;

std::vector<std::string> Names(const std::vector<TraceField>& fields) {
  std::vector<std::string> names;
  for (const TraceField& field : fields) names.push_back(field.name);
  return names;
}

TEST(AppendParameterFieldsTest, EachUnitWritesItsField) {
  ParameterMap parameters;
  parameters["a_length"] = LengthValue(250000);
  parameters["b_count"] = CountValue(-3);
  parameters["c_flag"] = ParameterValue{ParameterUnit::Flag, int64_t{1}};  // wrong alternative: false
  parameters["d_name"] = NameValue("x");
  parameters["e_coords"] = CoordsValue({0, 0, 100, 50});
  parameters["f_names"] = NamesValue({});
  parameters["g_coords_of_names"] = ParameterValue{ParameterUnit::Coords, std::vector<std::string>{"a"}};
  std::vector<TraceField> fields = {routing::TraceText("kept", "yes")};
  AppendParameterFields(fields, parameters);
  EXPECT_EQ(Names(fields), (std::vector<std::string>{"kept", "set.a_length", "set.b_count", "set.c_flag", "set.d_name",
                                                     "set.e_coords.items", "set.e_coords", "set.e_coords",
                                                     "set.e_coords", "set.e_coords", "set.f_names.items",
                                                     "set.g_coords_of_names.items"}));
  EXPECT_EQ(fields[1], routing::TraceNanometres("set.a_length", 250000));
  // A negative count stays a signed value with the count unit.
  EXPECT_EQ(fields[2].value, routing::TraceFieldValue(int64_t{-3}));
  EXPECT_EQ(fields[2].unit, TraceUnit::count);
  EXPECT_EQ(fields[3], routing::TraceFlag("set.c_flag", false));
  EXPECT_EQ(fields[4], routing::TraceText("set.d_name", "x"));
  EXPECT_EQ(fields[5], routing::TraceCount("set.e_coords.items", 4));
  EXPECT_EQ(fields[8], routing::TraceNanometres("set.e_coords", 100));
  EXPECT_EQ(fields[10], routing::TraceCount("set.f_names.items", 0));
  EXPECT_EQ(fields[11], routing::TraceCount("set.g_coords_of_names.items", 0));
}

TEST(EmitRuleListingTest, OneEventPerEntryWithItsFieldsInOrder) {
  Registry registry;
  RuleRecord bare = testing::Record("geometry.clearance", "clearance", RuleKind::hard, {});
  registry.entries.push_back(RuleEntry{bare});
  RuleEntry full{testing::Record("policy.seed", "seed", RuleKind::weighted, {{"value", CountValue(7)}}, "script:a:3")};
  full.zone = RuleZone::policy;
  full.weight = 0.5;
  full.status = RuleStatus::inert;
  full.reason = "nothing reads it";
  full.scope.kind = RuleScope::Kind::nets;
  full.scope.names = {"GND"};
  full.notes = {"first", "second"};
  full.doc = "never written";
  registry.entries.push_back(full);

  routing::MemoryTraceSink sink(routing::TraceLevel::summary, {});
  const routing::RoutingTraceContext context(sink);
  EmitRuleListing(context, registry);
  const auto events = sink.Of(routing::TraceEvent::rule_listed);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Names(events[0]->fields), (std::vector<std::string>{"id", "zone", "kind", "kernel", "source", "status"}));
  EXPECT_EQ(events[0]->fields[2], routing::TraceText("kind", "hard"));
  EXPECT_EQ(Names(events[1]->fields),
            (std::vector<std::string>{"id", "zone", "kind", "kernel", "weight", "source", "status", "detail", "scope",
                                      "set.value", "history", "history"}));
  EXPECT_EQ(events[1]->fields[1], routing::TraceText("zone", "policy"));
  EXPECT_EQ(events[1]->fields[4], routing::TraceText("weight", "0.5"));
  EXPECT_EQ(events[1]->fields[6], routing::TraceText("status", "inert"));
  EXPECT_EQ(events[1]->fields[8], routing::TraceText("scope", "nets:GND"));
  EXPECT_EQ(events[1]->fields[10], routing::TraceText("history", "first"));
  EXPECT_EQ(events[1]->fields[11], routing::TraceText("history", "second"));
}

TEST(EmitRuleListingTest, NothingWithoutATraceOrEntries) {
  Registry registry;
  registry.entries.push_back(RuleEntry{testing::Record("a.b", "clearance", RuleKind::hard, {})});
  routing::MemoryTraceSink off(routing::TraceLevel::off, {});
  EmitRuleListing(routing::RoutingTraceContext(off), registry);
  EXPECT_TRUE(off.Events().empty());
  EmitRuleListing(routing::RoutingTraceContext(), registry);  // no sink at all
  routing::MemoryTraceSink on(routing::TraceLevel::summary, {});
  EmitRuleListing(routing::RoutingTraceContext(on), Registry{});
  EXPECT_TRUE(on.Events().empty());
}

}  // namespace
}  // namespace router::rules
