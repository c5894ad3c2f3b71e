#pragma once

// Shared set-up of the file sink tests.

#include <memory>
#include <string>
#include <string_view>

#include "log/file_sink.h"
#include "log_support.h"

namespace jotwell::testing {

// A layout that turns a record into its bare message and a line feed, with
// rotated names stamped in UTC.
Layout BareUtcLayout();

// A plain file sink config at `path` with the bare layout.
FileSinkConfig PlainFile(const std::filesystem::path& path);

void WriteLine(Sink& sink, std::string_view message, TimePoint time = FixedTime());

// The stamp of a rotated name for a time, in UTC.
std::string UtcStamp(TimePoint time);

// Whether text has the shape of pattern, where '#' stands for one ASCII digit
// and '+' for one or more; every other character stands for itself.
bool HasShape(std::string_view text, std::string_view pattern);

}  // namespace jotwell::testing
