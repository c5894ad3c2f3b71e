#pragma once

// The logging library's whole contact with zstd: live frames for a log written
// compressed, compression of a closed log through a temporary file, and
// reading compressed logs back (frame scanning, decoding, salvage).
//
// Every compressed log is a plain concatenation of independent zstd frames
// with content checksums, so any standard decoder reads it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "log/platform.h"

struct ZSTD_CCtx_s;

namespace jotwell::detail::zstd {

class FrameWriter {
 public:
  // A frame_size of 0 means 4 MiB; the level is clamped into zstd's range.
  FrameWriter(int level, std::uint64_t frame_size);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Compresses text into the open frame (ending frames as they fill) and
  // appends the bytes to out. Returns the offset in out where the newest frame
  // begun by this call starts, or all ones when the call began none.
  std::uint64_t write(std::string_view text, std::string& out);
  // Makes everything written so far decodable; the frame stays open.
  void flush(std::string& out);
  // Ends the open frame with its checksum.
  void end_frame(std::string& out);
  // Drops the open frame (after a failed write).
  void reset();

  bool frame_open() const { return open_; }
  std::uint64_t bytes_in_frame() const { return in_frame_; }
  std::uint64_t frame_limit() const { return frame_limit_; }

 private:
  void drive(std::string_view input, int directive, std::string& out);

  ZSTD_CCtx_s* ctx_ = nullptr;
  std::uint64_t frame_limit_ = 0;
  std::uint64_t in_frame_ = 0;
  bool open_ = false;
  std::string scratch_;
};

struct FrameScan {
  enum State : std::uint8_t { complete = 0, truncated = 1, not_zstd = 2 };
  State state = complete;
  std::uint64_t good_end = 0;  // where the last whole frame ends
};

inline constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};

// Compresses source into target as one frame with its size and checksum,
// through target + ".tmp". True when target is in place and source removed;
// false when cancel was seen (then no target and no temporary are left).
bool compress_file(const std::filesystem::path& source, const std::filesystem::path& target, int level,
                   const std::atomic<bool>& cancel);

// Walks the frame headers of the first `size` bytes without decoding.
FrameScan scan_frames(platform::File& file, std::uint64_t size);

// Streaming decode. `read` fills up to capacity bytes and returns how many (0
// at the end); `sink` receives decoded text in order. True when the input
// ended on a frame boundary; otherwise *error holds the reason.
bool decompress(const std::function<std::size_t(char* buffer, std::size_t capacity)>& read,
                const std::function<void(std::string_view)>& sink, std::string* error);

// Decodes [begin, end) of the file and returns whatever text came out before
// decoding stopped, for any reason.
std::string salvage(platform::File& file, std::uint64_t begin, std::uint64_t end);

}  // namespace jotwell::detail::zstd
