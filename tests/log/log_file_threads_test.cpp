#include "app/log_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "file_sink_support.h"
#include "log/core.h"
#include "log_support.h"

namespace router::app {
namespace {

using jotwell::testing::HasShape;
using jotwell::testing::ReadAll;
using jotwell::testing::ScopedEnv;
using jotwell::testing::ScratchDir;

class LogFileThreads : public ::testing::Test {
 protected:
  ScopedEnv config_{"JOTWELL_CONFIG", std::nullopt};
  ScopedEnv level_{"JOTWELL_LEVEL", std::nullopt};
  ScratchDir dir;
};

TEST_F(LogFileThreads, KeepsFourteenCompressedLogsAfterTwentyMegabytes) {
  const auto path = dir / "logs" / "worker.log";
  // The operator's override of the compression level reaches the process
  // log; level 1 keeps twenty compressions quick (level 19 takes ~0.7 s each).
  ScopedEnv fast("JOTWELL_CONFIG", std::string("rotate.compress_level=1"));
  std::uint64_t rotations = 0;
  {
    LogFile log(path, false);
    ASSERT_TRUE(log.started());
    const std::string padding(150, '.');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < 26000; ++i) {
          LogInfo("writer " + std::to_string(t) + " record " + std::to_string(i) + " " + padding);
        }
      });
    }
    for (auto& writer : writers) writer.join();
    jotwell::wait_idle();  // let the background compressions finish
    rotations = jotwell::stats().rotations;
  }
  EXPECT_GE(rotations, 19u);
  std::size_t compressed = 0;
  for (const std::string& name : ScratchDir::names_of(dir / "logs")) {
    if (name == "worker.log") continue;
    EXPECT_TRUE(HasShape(name, "worker.########-######.log.zst") || HasShape(name, "worker.########-######.+.log.zst"))
        << name;
    EXPECT_TRUE(jotwell::testing::ZstdAccepts(dir / "logs" / name)) << name;
    ++compressed;
  }
  EXPECT_EQ(compressed, 14u);
  const auto active = std::filesystem::file_size(path);
  EXPECT_GT(active, 0u);
  EXPECT_LE(active, 1048576u);
}

}  // namespace
}  // namespace router::app
