// The capability report: repeats counted on the first record, the record
// limit, and the queries.

#include <gtest/gtest.h>

#include "specctra/specctra_capabilities.h"

namespace router::specctra {
namespace {

const SourceLocation kFirst{1, 2, 3};
const SourceLocation kLater{9, 9, 99};

TEST(CapabilityReportTest, RepeatsRaiseTheFirstRecordsCount) {
  CapabilityReport report(256);
  report.Record("pcb.a", Disposition::Supported, "", "first", kFirst);
  report.Record("pcb.a", Disposition::Supported, "", "second", kLater);
  report.Record("pcb.a", Disposition::Supported, "", "third", kLater);
  report.Record("pcb.a", Disposition::IgnoredMetadata, "", "other disposition", kLater);
  ASSERT_EQ(report.Records().size(), 2u);
  EXPECT_EQ(report.Records()[0].count, 3u);
  EXPECT_EQ(report.Records()[0].detail, "first");
  EXPECT_EQ(report.Records()[0].location, kFirst);
  EXPECT_EQ(report.CountWith(Disposition::Supported), 3u);
  EXPECT_EQ(report.CountWith(Disposition::Blocking), 0u);
  EXPECT_TRUE(report.HasCode(""));
  EXPECT_FALSE(report.Blocked());
  EXPECT_EQ(report.FirstBlocking(), nullptr);
}

TEST(CapabilityReportTest, BlockingRecordsBlock) {
  CapabilityReport report(256);
  report.Record("pcb.a", Disposition::ConservativeApproximation, "DSN_CAP_X", "approximated", kFirst);
  EXPECT_FALSE(report.Blocked());
  report.Record("pcb.b", Disposition::Blocking, "DSN_CAP_Y", "first blocking", kFirst);
  report.Record("pcb.c", Disposition::Blocking, "DSN_CAP_Z", "second blocking", kFirst);
  EXPECT_TRUE(report.Blocked());
  ASSERT_NE(report.FirstBlocking(), nullptr);
  EXPECT_EQ(report.FirstBlocking()->code, "DSN_CAP_Y");
  EXPECT_TRUE(report.HasCode("DSN_CAP_Z"));
  EXPECT_FALSE(report.HasCode("DSN_CAP"));
}

TEST(CapabilityReportTest, LimitTruncatesAndBlocks) {
  CapabilityReport report(2);
  report.Record("pcb.a", Disposition::Supported, "", "", kFirst);
  report.Record("pcb.b", Disposition::Supported, "", "", kFirst);
  report.Record("pcb.c", Disposition::Supported, "", "", kFirst);
  EXPECT_EQ(report.Records().size(), 2u);
  EXPECT_TRUE(report.Truncated());
  EXPECT_TRUE(report.Blocked());
  EXPECT_EQ(report.FirstBlocking(), nullptr);
  report.Record("pcb.b", Disposition::Supported, "", "", kLater);
  EXPECT_EQ(report.Records()[1].count, 2u);

  CapabilityReport none(0);
  none.Record("pcb.a", Disposition::Supported, "", "", kFirst);
  EXPECT_TRUE(none.Records().empty());
  EXPECT_TRUE(none.Truncated());
  EXPECT_TRUE(none.Blocked());
}

TEST(CapabilityReportTest, DispositionNames) {
  EXPECT_EQ(DispositionName(Disposition::Supported), "supported");
  EXPECT_EQ(DispositionName(Disposition::ConservativeApproximation), "conservative_approximation");
  EXPECT_EQ(DispositionName(Disposition::IgnoredMetadata), "ignored_metadata");
  EXPECT_EQ(DispositionName(Disposition::Blocking), "blocking");
  EXPECT_EQ(DispositionName(static_cast<Disposition>(7)), "blocking");
}

}  // namespace
}  // namespace router::specctra
