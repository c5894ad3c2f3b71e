#include "recording_sink_support.h"

namespace jotwell::testing {

void RecordingSink::write(const Record& record) {
  SeenRecord seen;
  seen.level = record.level;
  seen.time = record.time;
  seen.thread_id = record.thread_id;
  seen.file = record.location.file != nullptr ? record.location.file : "(null)";
  seen.function = record.location.function != nullptr ? record.location.function : "(null)";
  seen.line = record.location.line;
  seen.message = std::string(record.message);
  seen.channel = std::string(record.channel);
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(std::move(seen));
}

void RecordingSink::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++flushes_;
  if (detail::forced_flush()) ++forced_;
}

void RecordingSink::wait_idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++idle_waits_;
}

std::vector<SeenRecord> RecordingSink::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<std::string> RecordingSink::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> result;
  for (const auto& r : records_) result.push_back(r.message);
  return result;
}

int RecordingSink::flushes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flushes_;
}

int RecordingSink::forced_flushes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return forced_;
}

int RecordingSink::idle_waits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_waits_;
}

}  // namespace jotwell::testing
