#include "log/zstd_util.h"

#include <gtest/gtest.h>

#include <random>

#include "log_support.h"

namespace jotwell::detail::zstd {
namespace {

using testing::ReadAll;
using testing::ScratchDir;
using testing::WriteAll;
using testing::ZstdAccepts;
using testing::ZstdDecode;

// Log-like text that compresses but not to nothing.
std::string LogText(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += "[2024-03-05 14:07:09.042] [info] step " + std::to_string(random() % 100000) + " took " +
            std::to_string(random() % 1000) + " ms\n";
  }
  text.resize(size);
  return text;
}

FrameScan ScanBytes(const ScratchDir& dir, std::string_view bytes) {
  const auto path = dir / "scan.bin";
  WriteAll(path, bytes);
  platform::File file;
  file.open(path, platform::File::Mode::read, false);
  return scan_frames(file, file.size());
}

TEST(FrameWriter, EmptyAndFirstWrites) {
  FrameWriter writer(3, 1024);
  std::string out = "prefix";
  EXPECT_EQ(writer.write("", out), kNoFrame);
  EXPECT_EQ(out, "prefix");
  EXPECT_FALSE(writer.frame_open());
  writer.flush(out);
  writer.end_frame(out);
  EXPECT_EQ(out, "prefix");
  EXPECT_EQ(writer.write("hello\n", out), 6u);
  EXPECT_TRUE(writer.frame_open());
  EXPECT_EQ(writer.write("more\n", out), kNoFrame);  // continues the open frame
  EXPECT_EQ(writer.bytes_in_frame(), 11u);
  EXPECT_EQ(FrameWriter(1, 0).frame_limit(), 4194304u);
  EXPECT_NO_THROW(FrameWriter(1000, 10));
  EXPECT_NO_THROW(FrameWriter(-10000000, 10));
}

TEST(FrameWriter, LongTextIsCutIntoWholeFrames) {
  ScratchDir dir;
  const std::string text = LogText(10 << 20);
  FrameWriter writer(1, 4 << 20);
  std::string out;
  const std::uint64_t third = writer.write(text, out);
  EXPECT_TRUE(writer.frame_open());
  EXPECT_EQ(writer.bytes_in_frame(), 2u << 20);
  // Everything before the third frame is two complete frames.
  EXPECT_EQ(ScanBytes(dir, std::string_view(out).substr(0, third)).state, FrameScan::complete);
  const FrameScan open = ScanBytes(dir, out);
  EXPECT_EQ(open.state, FrameScan::truncated);
  EXPECT_EQ(open.good_end, third);
  writer.end_frame(out);
  EXPECT_FALSE(writer.frame_open());
  const auto path = dir / "frames.zst";
  WriteAll(path, out);
  EXPECT_TRUE(ZstdAccepts(path));
  EXPECT_EQ(ZstdDecode(path), text);
}

TEST(FrameWriter, FillingTheFrameExactlyEndsIt) {
  FrameWriter writer(3, 100);
  std::string out;
  EXPECT_EQ(writer.write(std::string(60, 'a'), out), 0u);
  const std::uint64_t next = writer.write(std::string(40, 'b'), out);
  EXPECT_EQ(next, out.size());
  EXPECT_FALSE(writer.frame_open());
  EXPECT_EQ(writer.write("c", out), next);
}

TEST(FrameWriter, FlushedFrameIsReadableUpToTheFlush) {
  ScratchDir dir;
  FrameWriter writer(3, 1 << 20);
  std::string out;
  writer.write("first line\n", out);
  writer.end_frame(out);
  const std::uint64_t second = out.size();
  writer.write("second line\n", out);
  writer.flush(out);
  EXPECT_TRUE(writer.frame_open());
  const FrameScan scan = ScanBytes(dir, out);
  EXPECT_EQ(scan.state, FrameScan::truncated);
  EXPECT_EQ(scan.good_end, second);
  platform::File file;
  file.open(dir / "scan.bin", platform::File::Mode::read, false);
  EXPECT_EQ(salvage(file, scan.good_end, out.size()), "second line\n");
  EXPECT_EQ(salvage(file, 0, out.size()), "first line\nsecond line\n");

  // After a reset the dropped frame leaves no trace; the next write starts anew.
  writer.reset();
  EXPECT_FALSE(writer.frame_open());
  std::string fresh;
  EXPECT_EQ(writer.write("third\n", fresh), 0u);
  writer.end_frame(fresh);
  WriteAll(dir / "fresh.zst", fresh);
  EXPECT_EQ(ZstdDecode(dir / "fresh.zst"), "third\n");
}

TEST(ScanFrames, Shapes) {
  ScratchDir dir;
  FrameWriter writer(3, 1 << 20);
  std::string frame;
  writer.write("abc\n", frame);
  writer.end_frame(frame);
  const std::string skippable = std::string("\x50\x2A\x4D\x18\x03\x00\x00\x00xyz", 11);
  const std::string long_skippable = std::string("\x5F\x2A\x4D\x18\x09\x00\x00\x00xyz", 11);
  std::string reserved_block = frame;
  // The first block header follows the 4-byte magic, the descriptor and the
  // frame header fields; force its type bits to the reserved value 3.
  {
    const auto descriptor = static_cast<unsigned char>(frame[4]);
    const bool single = (descriptor & 0x20) != 0;
    const unsigned fcs_flag = descriptor >> 6;
    const std::size_t fcs = fcs_flag ? std::size_t{1} << fcs_flag : (single ? 1 : 0);
    const std::size_t at = 5 + (single ? 0 : 1) + fcs;
    reserved_block[at] = static_cast<char>(reserved_block[at] | 0x06);
  }
  struct Case {
    std::string name;
    std::string bytes;
    FrameScan::State state;
    std::uint64_t good_end;
  };
  const Case cases[] = {
      {"empty", "", FrameScan::complete, 0},
      {"one frame", frame, FrameScan::complete, frame.size()},
      {"two frames", frame + frame, FrameScan::complete, 2 * frame.size()},
      {"skippable then frame", skippable + frame, FrameScan::complete, skippable.size() + frame.size()},
      {"text", "plain text log\n", FrameScan::not_zstd, 0},
      {"short", "ab", FrameScan::truncated, 0},
      {"stray bytes", frame + "xy", FrameScan::truncated, frame.size()},
      {"cut frame", frame + frame.substr(0, frame.size() - 2), FrameScan::truncated, frame.size()},
      {"skippable past the end", frame + long_skippable, FrameScan::truncated, frame.size()},
      {"garbage after frame", frame + "garbage!", FrameScan::not_zstd, frame.size()},
      {"reserved block", reserved_block, FrameScan::not_zstd, 0},
  };
  for (const Case& c : cases) {
    const FrameScan scan = ScanBytes(dir, c.bytes);
    EXPECT_EQ(scan.state, c.state) << c.name;
    EXPECT_EQ(scan.good_end, c.good_end) << c.name;
  }
}

TEST(Decompress, EndsAndErrors) {
  FrameWriter writer(3, 1 << 20);
  std::string frame;
  writer.write(LogText(5000), frame);
  writer.end_frame(frame);
  const auto run = [](std::string_view input, std::string* error, std::string* text) {
    std::size_t position = 0;
    return decompress(
        [&](char* buffer, std::size_t capacity) {
          const std::size_t n = std::min(capacity, input.size() - position);
          std::memcpy(buffer, input.data() + position, n);
          position += n;
          return n;
        },
        [&](std::string_view piece) { text->append(piece); }, error);
  };
  std::string error;
  std::string text;
  EXPECT_TRUE(run("", &error, &text));
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(run(frame + frame, &error, &text));
  EXPECT_EQ(text, LogText(5000) + LogText(5000));
  text.clear();
  EXPECT_FALSE(run(std::string_view(frame).substr(0, frame.size() - 3), &error, &text));
  EXPECT_EQ(error, "truncated: the last frame is incomplete");
  std::string corrupt = frame;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5A);
  error.clear();
  EXPECT_FALSE(run(corrupt, &error, &text));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("truncated"), std::string::npos) << error;
}

class CompressFile : public ::testing::Test {
 protected:
  void TearDown() override { platform::set_rename_hook(nullptr); }
  ScratchDir dir;
  std::atomic<bool> no_cancel{false};
};

TEST_F(CompressFile, MakesOneCheckedFrameAndRemovesTheSource) {
  const std::string text = LogText(300000);
  for (const std::string& content : {text, std::string()}) {
    const auto source = dir / "app.20240305-140709.log";
    const auto target = dir / "app.20240305-140709.log.zst";
    WriteAll(source, content);
    ASSERT_TRUE(compress_file(source, target, 19, no_cancel));
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_FALSE(std::filesystem::exists(dir / "app.20240305-140709.log.zst.tmp"));
    EXPECT_TRUE(ZstdAccepts(target));
    EXPECT_EQ(ZstdDecode(target), content);
    // The frame header carries the content size.
    EXPECT_NE(testing::Run("zstd -lv " + testing::Quote(target) + " 2>&1").output.find("Decompressed Size"),
              std::string::npos);
    std::filesystem::remove(target);
  }
}

TEST_F(CompressFile, CancelLeavesNothingBehind) {
  const auto source = dir / "a.log";
  WriteAll(source, LogText(1000));
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(compress_file(source, dir / "a.log.zst", 3, cancel));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.log"});
}

TEST_F(CompressFile, FailedRenameKeepsTheSource) {
  const auto source = dir / "a.log";
  WriteAll(source, "text\n");
  platform::set_rename_hook([](const std::filesystem::path&, const std::filesystem::path&) {
    return std::make_error_code(std::errc::permission_denied);
  });
  try {
    compress_file(source, dir / "a.log.zst", 3, no_cancel);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot rename '" + (dir / "a.log.zst.tmp").string() + "'", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.log"});
  EXPECT_EQ(ReadAll(source), "text\n");
}

// Appends to the file being compressed at the moment its copy is renamed into
// place, the way a writer that still holds the rotated file would.
std::filesystem::path g_growing;
int g_growth_left = 0;

std::error_code GrowSource(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (g_growth_left > 0) {
    --g_growth_left;
    platform::File file;
    file.open(g_growing, platform::File::Mode::append, false);
    file.write("late line\n", 10);
  }
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec;
}

TEST_F(CompressFile, BytesAppendedDuringCompressionAreKept) {
  const auto source = dir / "a.log";
  WriteAll(source, "early line\n");
  g_growing = source;
  g_growth_left = 1;
  platform::set_rename_hook(GrowSource);
  ASSERT_TRUE(compress_file(source, dir / "a.log.zst", 3, no_cancel));
  EXPECT_EQ(ZstdDecode(dir / "a.log.zst"), "early line\nlate line\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.log.zst"});
}

TEST_F(CompressFile, AFileThatKeepsGrowingStaysPlain) {
  const auto source = dir / "a.log";
  WriteAll(source, "early line\n");
  g_growing = source;
  g_growth_left = 1000;
  platform::set_rename_hook(GrowSource);
  EXPECT_THROW(compress_file(source, dir / "a.log.zst", 3, no_cancel), std::runtime_error);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.log"});
  const std::string kept = ReadAll(source);
  EXPECT_EQ(kept.rfind("early line\nlate line\n", 0), 0u);
}

}  // namespace
}  // namespace jotwell::detail::zstd
