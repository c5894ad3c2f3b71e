#include "core/tickwarden.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tickwarden {
namespace {

// Sites made by a test for hand-recorded rows: marked as listed already, so
// that they never join the global list they would outlive.
struct LocalSite : Site {
  LocalSite(const char* function, const char* file, int32_t line) : Site(function, file, line) { registered = true; }
};

TEST(TickwardenTest, BucketsAndTheirLowerBounds) {
  struct Case {
    uint64_t nanos;
    int bucket;
  };
  const Case cases[] = {{0, 0},   {7, 7},    {8, 8},          {9, 8},          {10, 9},  {15, 11},
                        {16, 12}, {1000, 35}, {7ull << 40, 167}, {(7ull << 40) - 1, 166}, {~0ull, 167}};
  for (const Case& c : cases) EXPECT_EQ(detail::bucketOf(c.nanos), c.bucket) << c.nanos;
  EXPECT_EQ(detail::bucketLowerBound(35), 896u);
  EXPECT_EQ(detail::bucketLowerBound(167), 7ull << 40);
  for (int i = 0; i < kBucketCount; ++i) {
    EXPECT_EQ(detail::bucketOf(detail::bucketLowerBound(i)), i) << i;
    if (i >= 8 && i + 1 < kBucketCount) {
      // A sub-range is never wider than a quarter of its lower bound.
      const uint64_t width = detail::bucketLowerBound(i + 1) - detail::bucketLowerBound(i);
      EXPECT_LE(width * 4, detail::bucketLowerBound(i)) << i;
    }
  }
}

TEST(TickwardenTest, PercentilesComeFromTheHistogram) {
  LocalSite one("one", "src/a.cpp", 1);
  detail::record(one, 1000, 0);
  Row row = detail::rowOf(one);
  EXPECT_EQ(row.calls, 1u);
  EXPECT_EQ(row.minNanos, 1000u);
  EXPECT_EQ(row.maxNanos, 1000u);
  EXPECT_EQ(row.p50Nanos, 896u);
  EXPECT_EQ(row.p95Nanos, 896u);

  // Ten calls: the median target is the 5th, the 95th percentile the 10th.
  LocalSite ten("ten", "src/a.cpp", 2);
  for (uint64_t t : {1, 2, 3, 4, 5, 6, 7, 100, 200, 5000}) detail::record(ten, t, 0);
  row = detail::rowOf(ten);
  EXPECT_EQ(row.p50Nanos, 5u);
  EXPECT_EQ(row.p95Nanos, detail::bucketLowerBound(detail::bucketOf(5000)));
  EXPECT_EQ(row.minNanos, 1u);
  EXPECT_EQ(row.maxNanos, 5000u);
  EXPECT_EQ(row.inclusiveNanos, 5328u);
}

TEST(TickwardenTest, SelfTimeExcludesNestedScopes) {
  LocalSite outer("outer", "x.cpp", 1);
  detail::record(outer, 1000, 300 + 200);
  EXPECT_EQ(outer.selfNanos.load(), 500u);
  EXPECT_EQ(outer.inclusiveNanos.load(), 1000u);
  detail::record(outer, 100, 400);  // nested time above elapsed: no self time
  EXPECT_EQ(outer.selfNanos.load(), 500u);

  // Real timers: the outer scope's self time is its elapsed time less
  // exactly what its two nested scopes took.
  LocalSite parent("parent", "y.cpp", 1);
  LocalSite child_a("child_a", "y.cpp", 2);
  LocalSite child_b("child_b", "y.cpp", 3);
  const auto spin = [] {
    volatile uint64_t sink = 0;
    for (int i = 0; i < 20000; ++i) sink = sink + static_cast<uint64_t>(i);
  };
  const uint64_t before = detail::childNanos;
  {
    ScopedTimer timer(&parent);
    spin();
    {
      ScopedTimer a(&child_a);
      spin();
    }
    {
      ScopedTimer b(&child_b);
      spin();
      ScopedTimer inner(&child_a);  // nested twice: counted once in b's time
      spin();
    }
  }
  // parent's nested time is child_a's first scope plus child_b; child_a's
  // second scope lay inside child_b, which is child_b's nested time.
  EXPECT_EQ(parent.selfNanos.load(),
            parent.inclusiveNanos.load() - child_a.inclusiveNanos.load() - child_b.selfNanos.load());
  EXPECT_EQ(child_a.calls.load(), 2u);
  // The thread's nested time now holds the whole outer scope, for whatever
  // encloses it.
  EXPECT_EQ(detail::childNanos, before + parent.inclusiveNanos.load());
}

TEST(TickwardenTest, CsvFieldsAndFileNames) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case cases[] = {{"plain", "plain"},
                        {"with,comma", "\"with,comma\""},
                        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                        {"line\nfeed", "\"line\nfeed\""},
                        {"carriage\rreturn", "carriage\rreturn"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(detail::csvField(c.text), c.field);
  EXPECT_EQ(detail::fileName("/work/src/core/board.cpp"), "board.cpp");
  EXPECT_EQ(detail::fileName("C:\\src\\mixed/dir\\file.cpp"), "file.cpp");
  EXPECT_EQ(detail::fileName("bare.cpp"), "bare.cpp");
}

// Rows made by hand, so the reports are exact.
struct Fixture {
  LocalSite route{"Route, fast", "/src/routing/maze.cpp", 441};
  LocalSite check{"Check\"Quote", "C:\\src\\check.cpp", 12};
  LocalSite tiny{"AVeryLongFunctionNameThatDoesNotFitTheColumnAtAll", "a/b.cpp", 7};
  std::vector<Row> rows;
  Fixture() {
    detail::record(route, 3000000, 1000000);  // self 2 ms
    detail::record(route, 1000, 0);
    detail::record(check, 2000000, 0);        // self 2 ms
    detail::record(tiny, 5, 0);
    rows = {detail::rowOf(route), detail::rowOf(check), detail::rowOf(tiny)};
  }
};

TEST(TickwardenTest, CsvReport) {
  Fixture f;
  std::ostringstream out;
  EXPECT_TRUE(detail::writeCsv(out, f.rows));
  const uint64_t route_p95 = detail::bucketLowerBound(detail::bucketOf(3000000));
  const uint64_t check_p50 = detail::bucketLowerBound(detail::bucketOf(2000000));
  const std::string expected =
      "function,file,line,calls,self_ns,inclusive_ns,avg_ns,min_ns,max_ns,p50_ns,p95_ns,self_share_pct\n"
      "\"Route, fast\",maze.cpp,441,2,2001000,3001000,1500500,1000,3000000,896," +
      std::to_string(route_p95) + ",50.0124\n" + "\"Check\"\"Quote\",check.cpp,12,1,2000000,2000000,2000000,2000000,2000000," +
      std::to_string(check_p50) + "," + std::to_string(check_p50) + ",49.9874\n" +
      "AVeryLongFunctionNameThatDoesNotFitTheColumnAtAll,b.cpp,7,1,5,5,5,5,5,5,5,0.000124969\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(TickwardenTest, TextReport) {
  Fixture f;
  std::ostringstream out;
  EXPECT_TRUE(detail::writeText(out, f.rows));
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "===== TickWarden report =====");
  EXPECT_EQ(lines[1], "sites: 3   total self time: 4.001 ms");
  EXPECT_EQ(lines[2], "self  = time in the function, excluding instrumented calls it made");
  EXPECT_EQ(lines[3], "incl  = time in the function, including them");
  EXPECT_EQ(lines[4], "p50/p95 are histogram lower bounds, accurate to 25%");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6],
            "site                                                calls    self%      self ms      incl ms     avg us"
            "     p50 us     p95 us");
  EXPECT_EQ(lines[7].substr(0, 47), std::string("Route, fast (maze.cpp:441)") + std::string(20, ' ') + " ");
  EXPECT_EQ(lines[7].substr(47),
            "         2    50.0%        2.001        3.001     1500.5        0.9 " +
                fmt::format("{:>10.1f}", static_cast<double>(detail::bucketLowerBound(detail::bucketOf(3000000))) / 1000));
  // The label column is cut to 46 characters.
  EXPECT_EQ(lines[9].substr(0, 47), "AVeryLongFunctionNameThatDoesNotFitTheColumnAt ");
  EXPECT_EQ(lines[9].substr(47, 18), "         1     0.0");
}

TEST(TickwardenTest, NoCompletedScopeWritesNothing) {
  std::ostringstream out;
  EXPECT_FALSE(detail::writeCsv(out, {}));
  EXPECT_FALSE(detail::writeText(out, {}));
  EXPECT_TRUE(out.str().empty());
}

int InstrumentedFunction(int n) {
  TICKWARDEN_FUNCTION();
  return n * 2;
}

TEST(TickwardenTest, InstrumentedSitesJoinTheReport) {
  // A site is listed once its first scope completes.
  const auto listed = [](const char* name) {
    for (const Row& row : rows()) {
      if (std::string(row.site->function) == name) return row.calls;
    }
    return uint64_t{0};
  };
  EXPECT_EQ(listed("InstrumentedFunction"), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(InstrumentedFunction(i), 2 * i);
  EXPECT_EQ(listed("InstrumentedFunction"), 3u);
  {
    TICKWARDEN_SCOPE("NamedScope");
  }
  EXPECT_EQ(listed("NamedScope"), 1u);
  std::ostringstream text;
  std::ostringstream csv;
  EXPECT_TRUE(printText(text));
  EXPECT_TRUE(printCsv(csv));
  EXPECT_NE(text.str().find("InstrumentedFunction (tickwarden_test.cpp:"), std::string::npos);
  EXPECT_NE(csv.str().find("\nNamedScope,tickwarden_test.cpp,"), std::string::npos);
  // Largest self time first.
  const std::vector<Row> all = rows();
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].selfNanos, all[i].selfNanos);
}

}  // namespace
}  // namespace tickwarden
