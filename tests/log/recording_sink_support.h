#pragma once

// A sink that keeps a copy of everything it receives, for tests of the core.

#include <mutex>
#include <string>
#include <vector>

#include "log/core.h"

namespace jotwell::testing {

struct SeenRecord {
  Level level = Level::info;
  TimePoint time{};
  std::uint64_t thread_id = 0;
  std::string file;  // "(null)" for no file
  std::string function;
  std::uint32_t line = 0;
  std::string message;
  std::string channel;
};

class RecordingSink : public Sink {
 public:
  explicit RecordingSink(Level min = Level::trace) { level = min; }

  void write(const Record& record) override;
  void flush() override;
  void wait_idle() override;

  std::vector<SeenRecord> records() const;
  std::vector<std::string> messages() const;
  int flushes() const;
  int forced_flushes() const;
  int idle_waits() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SeenRecord> records_;
  int flushes_ = 0;
  int forced_ = 0;
  int idle_waits_ = 0;
};

}  // namespace jotwell::testing
