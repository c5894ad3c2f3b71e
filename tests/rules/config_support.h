#pragma once

// Compares two routing configurations in tests: every rule field through the
// records they write, and the execution fields directly.

#include <gtest/gtest.h>

#include "rules/config_records.h"

namespace router::rules::testing {

inline ::testing::AssertionResult SameConfig(const routing::RoutingConfig& a, const routing::RoutingConfig& b) {
  const std::vector<RuleRecord> ra = RecordsFromConfig(a, "x");
  const std::vector<RuleRecord> rb = RecordsFromConfig(b, "x");
  if (ra.size() != rb.size()) {
    return ::testing::AssertionFailure() << "record counts " << ra.size() << " and " << rb.size();
  }
  for (size_t i = 0; i < ra.size(); ++i) {
    if (ra[i].id != rb[i].id || ra[i].parameters != rb[i].parameters || ra[i].scope != rb[i].scope) {
      return ::testing::AssertionFailure() << "record " << ra[i].id << " differs";
    }
  }
  if (a.net_workers != b.net_workers || a.maximum_events != b.maximum_events ||
      a.use_legality_cache != b.use_legality_cache || a.broad_phase != b.broad_phase ||
      a.legality_cache != b.legality_cache || a.prefill_threads != b.prefill_threads ||
      a.refusal_history != b.refusal_history || a.pad_fanouts != b.pad_fanouts ||
      a.step_preferences != b.step_preferences) {
    return ::testing::AssertionFailure() << "execution fields differ";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace router::rules::testing
