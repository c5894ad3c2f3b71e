#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/json.h"

namespace router::json {
namespace {

// Values share their lists across threads: copies may be read, written and
// dropped on other threads while the original lives on (the counts are
// atomic; the lists themselves are only read while shared).
TEST(JsonThreadsTest, SharedListsAreCopiedReadAndDroppedOnManyThreads) {
  const std::optional<Value> parsed =
      ParseDocument(R"({"name":"board","nets":[{"code":1,"pads":["R1.1","R2.2"]},{"code":2,"pads":[]}]})");
  ASSERT_TRUE(parsed.has_value());
  const std::string expected = Write(*parsed);
  std::vector<std::thread> threads;
  std::vector<std::string> written(8);
  for (size_t t = 0; t < written.size(); ++t) {
    Value copy = *parsed;
    threads.emplace_back([copy = std::move(copy), &written, t]() mutable {
      for (int round = 0; round < 200; ++round) {
        Value again = copy;
        const Value* nets = Find(again.AsObject(), "nets");
        ASSERT_NE(nets, nullptr);
        Value first = nets->AsArray()[0];
        written[t] = Write(again);
        EXPECT_EQ(IntegerField(first.AsObject(), "code"), 1);
      }
      copy = Value();  // the last holders may be on any thread
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& text : written) EXPECT_EQ(text, expected);
}

// Parsing keeps no shared state: documents are read on many threads at once.
TEST(JsonThreadsTest, ParsersRunSideBySide) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string text = "[" + std::to_string(i) + ",{\"t\":" + std::to_string(t) + "}]";
        const std::optional<Value> value = ParseDocument(text);
        if (!value || Write(*value) != text) ++failures[t];
        std::string error;
        if (ParseDocument("[1,", &error) || error != "unterminated array") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace router::json
