#include "log/zstd_util.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <zstd.h>

namespace jotwell::detail::zstd {
namespace {

constexpr std::uint64_t kDefaultFrameSize = 4194304;
constexpr std::uint64_t kScanWindow = 1048576;
// A closed log that keeps growing while it is compressed is tried this often
// before it is left plain for the next start.
constexpr int kCompressAttempts = 4;

void check(std::size_t code, const char* what) {
  if (ZSTD_isError(code)) throw std::runtime_error(std::string(what) + ": " + ZSTD_getErrorName(code));
}

int ClampLevel(int level) { return std::clamp(level, ZSTD_minCLevel(), ZSTD_maxCLevel()); }

struct CCtxFree {
  void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

void RemoveQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Reads the header bytes of a frame through a bounded window of the file.
class ScanWindow {
 public:
  ScanWindow(platform::File& file, std::uint64_t size) : file_(file), size_(size) {}

  // True when bytes [offset, offset + count) could be made available.
  bool get(std::uint64_t offset, std::size_t count, unsigned char* out) {
    if (offset < base_ || offset + count > base_ + length_) {
      if (!refill(offset) || length_ < count) return false;
    }
    std::memcpy(out, buffer_.data() + (offset - base_), count);
    return true;
  }

 private:
  bool refill(std::uint64_t offset) {
    if (offset >= size_) return false;
    const std::uint64_t want = std::min(size_ - offset, kScanWindow);
    buffer_.resize(static_cast<std::size_t>(want));
    base_ = offset;
    length_ = 0;
    while (length_ < want) {
      const std::uint64_t n = file_.read_at(offset + length_, buffer_.data() + length_, want - length_);
      if (n == 0) break;
      length_ += n;
    }
    return true;
  }

  platform::File& file_;
  std::uint64_t size_;
  std::vector<unsigned char> buffer_;
  std::uint64_t base_ = 0;
  std::uint64_t length_ = 0;
};

std::uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One pass of compress_file: the whole of the first `size` bytes of source
// into the temporary, synced. False when cancelled.
bool CompressInto(ZSTD_CCtx* ctx, platform::File& source, std::uint64_t size, platform::File& temp,
                  const std::atomic<bool>& cancel) {
  check(ZSTD_CCtx_setPledgedSrcSize(ctx, size), "zstd size");
  std::vector<char> in(8 * ZSTD_CStreamInSize());
  std::vector<char> out(ZSTD_CStreamOutSize());
  std::uint64_t position = 0;
  for (;;) {
    if (cancel.load(std::memory_order_acquire)) return false;
    std::size_t chunk = 0;
    if (position < size) {
      const std::uint64_t want = std::min<std::uint64_t>(in.size(), size - position);
      chunk = static_cast<std::size_t>(source.read_at(position, in.data(), want));
      if (chunk == 0) throw std::runtime_error("log file shrank while it was being compressed");
      position += chunk;
    }
    const ZSTD_EndDirective directive = position >= size ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer input{in.data(), chunk, 0};
    for (;;) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      const std::size_t remaining = ZSTD_compressStream2(ctx, &output, &input, directive);
      check(remaining, "zstd compression");
      temp.write(out.data(), output.pos);
      if (directive == ZSTD_e_end ? remaining == 0 : input.pos == input.size) break;
    }
    if (directive == ZSTD_e_end) break;
  }
  // The compressed copy must be on disk before its source may be deleted.
  temp.sync();
  return true;
}

}  // namespace

FrameWriter::FrameWriter(int level, std::uint64_t frame_size)
    : ctx_(ZSTD_createCCtx()), frame_limit_(frame_size == 0 ? kDefaultFrameSize : frame_size) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  try {
    scratch_.assign(ZSTD_CStreamOutSize(), '\0');
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, ClampLevel(level)), "zstd level");
    check(ZSTD_CCtx_setParameter(ctx_, ZSTD_c_checksumFlag, 1), "zstd checksum");
  } catch (...) {
    ZSTD_freeCCtx(ctx_);
    throw;
  }
}

FrameWriter::~FrameWriter() { ZSTD_freeCCtx(ctx_); }

void FrameWriter::drive(std::string_view input_text, int directive, std::string& out) {
  const auto mode = static_cast<ZSTD_EndDirective>(directive);
  ZSTD_inBuffer input{input_text.data(), input_text.size(), 0};
  for (;;) {
    ZSTD_outBuffer output{scratch_.data(), scratch_.size(), 0};
    const std::size_t remaining = ZSTD_compressStream2(ctx_, &output, &input, mode);
    check(remaining, "zstd compression");
    out.append(scratch_.data(), output.pos);
    if (input.pos < input.size) continue;
    if (mode == ZSTD_e_continue || remaining == 0) break;
  }
}

std::uint64_t FrameWriter::write(std::string_view text, std::string& out) {
  if (text.empty()) return kNoFrame;
  std::uint64_t mark = open_ ? kNoFrame : out.size();
  for (;;) {
    const std::uint64_t take = std::min<std::uint64_t>(text.size(), frame_limit_ - in_frame_);
    drive(text.substr(0, static_cast<std::size_t>(take)), ZSTD_e_continue, out);
    open_ = true;
    in_frame_ += take;
    text.remove_prefix(static_cast<std::size_t>(take));
    if (in_frame_ < frame_limit_) return mark;
    drive({}, ZSTD_e_end, out);
    open_ = false;
    in_frame_ = 0;
    if (text.empty()) return out.size();
    mark = out.size();
  }
}

void FrameWriter::flush(std::string& out) {
  if (open_) drive({}, ZSTD_e_flush, out);
}

void FrameWriter::end_frame(std::string& out) {
  if (!open_) return;
  drive({}, ZSTD_e_end, out);
  open_ = false;
  in_frame_ = 0;
}

void FrameWriter::reset() {
  ZSTD_CCtx_reset(ctx_, ZSTD_reset_session_only);
  open_ = false;
  in_frame_ = 0;
}

bool compress_file(const std::filesystem::path& source, const std::filesystem::path& target, int level,
                   const std::atomic<bool>& cancel) {
  const std::filesystem::path temp_path = WithSuffix(target, ".tmp");
  std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
  if (!ctx) throw std::bad_alloc();
  check(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, ClampLevel(level)), "zstd level");
  check(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1), "zstd checksum");

  for (int attempt = 1;; ++attempt) {
    platform::File input;
    input.open(source, platform::File::Mode::read, false);
    const std::uint64_t size = input.size();
    {
      platform::File temp;
      temp.open(temp_path, platform::File::Mode::append, true);
      ZSTD_CCtx_reset(ctx.get(), ZSTD_reset_session_only);
      if (!CompressInto(ctx.get(), input, size, temp, cancel)) {
        temp.close();
        input.close();
        RemoveQuietly(temp_path);
        return false;
      }
    }
    // A writer that still held the file when it was rotated may have added
    // to it meanwhile; such bytes must not vanish with the source. Compress
    // the whole file again while it grows.
    bool grew = input.size() != size;
    if (!grew) {
      const std::error_code ec = platform::rename_file(temp_path, target);
      if (ec) {
        RemoveQuietly(temp_path);
        throw std::system_error(ec, "cannot rename '" + temp_path.string() + "'");
      }
      platform::sync_directory(target.parent_path());
      grew = input.size() != size;
      if (!grew) {
        input.close();
        RemoveQuietly(source);
        return true;
      }
    }
    if (attempt >= kCompressAttempts) {
      // Leave only the plain file, complete; a later start compresses it.
      input.close();
      RemoveQuietly(temp_path);
      RemoveQuietly(target);
      throw std::runtime_error("log file kept growing while it was being compressed");
    }
  }
}

FrameScan scan_frames(platform::File& file, std::uint64_t size) {
  static constexpr std::uint64_t kDictSizes[4] = {0, 1, 2, 4};
  static constexpr std::uint64_t kContentSizes[4] = {0, 2, 4, 8};
  FrameScan result;
  if (size == 0) return result;
  ScanWindow window(file, size);
  const auto stop = [&](FrameScan::State state, std::uint64_t g) {
    result.state = state;
    result.good_end = g;
    return result;
  };
  std::uint64_t g = 0;
  unsigned char bytes[4];
  while (g + 4 <= size) {
    if (!window.get(g, 4, bytes)) return stop(FrameScan::truncated, g);
    const std::uint32_t magic = LittleEndian32(bytes);
    std::uint64_t end = 0;
    if ((magic & 0xFFFFFFF0u) == 0x184D2A50u) {
      if (g + 8 > size) return stop(FrameScan::truncated, g);
      if (!window.get(g + 4, 4, bytes)) return stop(FrameScan::truncated, g);
      const std::uint64_t length = LittleEndian32(bytes);
      if (g + 8 + length > size) return stop(FrameScan::truncated, g);
      end = g + 8 + length;
    } else if (magic == 0xFD2FB528u) {
      if (g + 5 > size) return stop(FrameScan::truncated, g);
      if (!window.get(g + 4, 1, bytes)) return stop(FrameScan::truncated, g);
      const unsigned descriptor = bytes[0];
      const bool single_segment = (descriptor & 0x20u) != 0;
      const unsigned content_flag = descriptor >> 6;
      const std::uint64_t content_size = content_flag != 0 ? kContentSizes[content_flag] : (single_segment ? 1 : 0);
      std::uint64_t t = g + 5 + (single_segment ? 0 : 1) + kDictSizes[descriptor & 3u] + content_size;
      for (;;) {
        if (t + 3 > size) return stop(FrameScan::truncated, g);
        if (!window.get(t, 3, bytes)) return stop(FrameScan::truncated, g);
        const std::uint32_t header = static_cast<std::uint32_t>(bytes[0]) |
                                     (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                     (static_cast<std::uint32_t>(bytes[2]) << 16);
        const bool last = (header & 1u) != 0;
        const unsigned type = (header >> 1) & 3u;
        const std::uint64_t block_size = header >> 3;
        if (type == 3) return stop(FrameScan::not_zstd, g);
        t += 3 + (type == 1 ? 1 : block_size);
        if (t > size) return stop(FrameScan::truncated, g);
        if (last) break;
      }
      if ((descriptor & 0x04u) != 0) {
        t += 4;
        if (t > size) return stop(FrameScan::truncated, g);
      }
      end = t;
    } else {
      return stop(FrameScan::not_zstd, g);
    }
    if (end == size) return stop(FrameScan::complete, size);
    g = end;
  }
  return stop(FrameScan::truncated, g);
}

bool decompress(const std::function<std::size_t(char* buffer, std::size_t capacity)>& read,
                const std::function<void(std::string_view)>& sink, std::string* error) {
  std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
  if (!ctx) throw std::bad_alloc();
  std::vector<char> in(ZSTD_DStreamInSize());
  std::vector<char> out(ZSTD_DStreamOutSize());
  bool any_input = false;
  std::size_t last = 0;
  for (;;) {
    const std::size_t n = read(in.data(), in.size());
    if (n == 0) break;
    any_input = true;
    ZSTD_inBuffer input{in.data(), n, 0};
    for (;;) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      last = ZSTD_decompressStream(ctx.get(), &output, &input);
      if (ZSTD_isError(last)) {
        if (error != nullptr) *error = ZSTD_getErrorName(last);
        return false;
      }
      if (output.pos > 0) sink(std::string_view(out.data(), output.pos));
      if (input.pos == input.size && output.pos < output.size) break;
    }
  }
  if (!any_input || last == 0) return true;
  if (error != nullptr) *error = "truncated: the last frame is incomplete";
  return false;
}

std::string salvage(platform::File& file, std::uint64_t begin, std::uint64_t end) {
  std::string text;
  std::uint64_t position = begin;
  const auto reader = [&](char* buffer, std::size_t capacity) -> std::size_t {
    if (position >= end) return 0;
    const std::uint64_t want = std::min<std::uint64_t>(capacity, end - position);
    const std::uint64_t n = file.read_at(position, buffer, want);
    position += n;
    return static_cast<std::size_t>(n);
  };
  const auto collect = [&](std::string_view piece) { text.append(piece); };
  (void)decompress(reader, collect, nullptr);
  return text;
}

}  // namespace jotwell::detail::zstd
