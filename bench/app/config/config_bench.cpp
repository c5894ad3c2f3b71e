#include <benchmark/benchmark.h>

#include "app/config/app_config.h"
#include "app/config/builtin_config.h"
#include "app/config/settings_text.h"

namespace router::app {
namespace {

void BM_SettleBuiltInText(benchmark::State& state) {
  for (auto _ : state) {
    AppConfig config;
    std::string error;
    benchmark::DoNotOptimize(AppConfigFromText(BundledConfigText(), config, error));
  }
}
BENCHMARK(BM_SettleBuiltInText);

void BM_BuiltInProductSettings(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuiltInProductSettings());
}
BENCHMARK(BM_BuiltInProductSettings);

void BM_SettingsRoundTrip(benchmark::State& state) {
  const ProductSettings settings = BuiltInProductSettings();
  for (auto _ : state) {
    ProductSettings read;
    auto report = ReadProductSettingsText(ProductSettingsText(settings), read);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_SettingsRoundTrip);

}  // namespace
}  // namespace router::app
