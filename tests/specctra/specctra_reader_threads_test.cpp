// Reads of the real designs from eight threads at once give what one thread
// gives: the reader keeps no state between or across reads.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "specctra/specctra_reader.h"
#include "specctra_support.h"
#include "support/test_paths.h"

namespace router::specctra {
namespace {

TEST(DsnReaderThreadsTest, ConcurrentReadsEqualSequentialReads) {
  ROUTER_REQUIRE_BOARDS();
  const std::vector<testing::RealDesign>& designs = testing::RealDesigns();
  std::vector<std::string> sequential;
  for (const testing::RealDesign& design : designs) {
    sequential.push_back(testing::ResultFingerprint(DsnReader().Read(ReadRequest{testing::DesignPath(design)})));
  }
  std::vector<std::string> concurrent(designs.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      const DsnReader reader;
      for (size_t i = next++; i < designs.size(); i = next++) {
        concurrent[i] = testing::ResultFingerprint(reader.Read(ReadRequest{testing::DesignPath(designs[i])}));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(designs.size(), 14u);
  for (size_t i = 0; i < designs.size(); ++i) EXPECT_EQ(concurrent[i], sequential[i]) << designs[i].name;
}

}  // namespace
}  // namespace router::specctra
