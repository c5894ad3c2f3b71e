#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/log_file.h"
#include "log/config.h"
#include "log/core.h"
#include "log/format.h"

namespace {

std::filesystem::path ScratchFolder(const char* name) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("jotwell-bench-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

void Quiet(jotwell::Level level) {
  jotwell::Config config;
  config.console_enabled = false;
  config.use_environment = false;
  config.level = level;
  jotwell::init(config);
}

// A call below the level must cost one atomic load and nothing else.
void BM_FilteredCall(benchmark::State& state) {
  Quiet(jotwell::Level::warning);
  int i = 0;
  for (auto _ : state) {
    JOTWELL_INFO("routing net {} of {}", i, 1000);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilteredCall);

// The process log as the programs use it: every record formatted, written and
// flushed to a file that rotates at 1 MiB and is compressed in the background.
std::unique_ptr<router::app::LogFile> g_log;
std::filesystem::path g_log_folder;

void BM_LogFileRecords(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_log_folder = ScratchFolder("logfile");
    g_log = std::make_unique<router::app::LogFile>(g_log_folder / "bench.log", false);
  }
  const std::string text = "placed via " + std::to_string(state.thread_index()) + " at 12.500 mm, 3.250 mm";
  for (auto _ : state) router::app::LogInfo(text);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    g_log.reset();
    std::filesystem::remove_all(g_log_folder);
  }
}
BENCHMARK(BM_LogFileRecords)->Threads(1)->Iterations(1000000)->UseRealTime();
BENCHMARK(BM_LogFileRecords)->Threads(16)->Iterations(1000000 / 16)->UseRealTime();

// Queued mode: producers only copy the record into the shared queue.
std::filesystem::path g_queue_folder;

void BM_QueuedProducers(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_queue_folder = ScratchFolder("queued");
    jotwell::Config config;
    config.console_enabled = false;
    config.use_environment = false;
    config.mode = jotwell::Mode::async;
    config.flush_level = jotwell::Level::error;
    jotwell::FileSinkConfig file;
    file.path = g_queue_folder / "queued.log";
    config.files.push_back(file);
    jotwell::init(config);
  }
  int i = 0;
  for (auto _ : state) {
    JOTWELL_INFO("queued record {} from producer {}", i, state.thread_index());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    jotwell::shutdown();
    Quiet(jotwell::Level::info);
    std::filesystem::remove_all(g_queue_folder);
  }
}
BENCHMARK(BM_QueuedProducers)->Threads(16)->UseRealTime();

jotwell::Record SampleRecord() {
  jotwell::Record record;
  record.level = jotwell::Level::info;
  record.time = std::chrono::system_clock::now();
  record.thread_id = 5120;
  record.location = {"src/routing/maze_search.cpp", "RouteConnection", 412};
  record.message = "connection 17 of net GND routed in 3 segments and 1 via";
  record.channel = "router";
  return record;
}

void BM_FormatLines(benchmark::State& state, jotwell::Format format) {
  jotwell::Layout layout;
  layout.format = format;
  layout.thread = true;
  layout.source = true;
  jotwell::detail::Formatter formatter(layout);
  const jotwell::Record record = SampleRecord();
  std::string out;
  out.reserve(4096);
  for (auto _ : state) {
    out.clear();
    formatter.format(record, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK_CAPTURE(BM_FormatLines, text, jotwell::Format::text);
BENCHMARK_CAPTURE(BM_FormatLines, json, jotwell::Format::json);

}  // namespace
