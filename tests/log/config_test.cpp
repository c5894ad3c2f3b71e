#include "log/config.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace jotwell {
namespace {

std::string ErrorOf(std::string_view text) {
  try {
    (void)parse_config(text);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ConfigText, ErrorMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"utc=maybe", "jotwell config: bad value 'maybe' for 'utc' (expected true or false)"},
      {"file.level=info", "jotwell config: 'file.level' needs a preceding file=<path>"},
      {"FILE.Level=info", "jotwell config: 'file.level' needs a preceding file=<path>"},
      {"rotate.size=10M", "jotwell config: 'rotate.size' needs a preceding file=<path>"},
      {"file.level=loud",
       "jotwell config: bad value 'loud' for 'file.level' (expected trace, debug, info, warning, error, critical, "
       "fatal or off)"},
      {"colour=on", "jotwell config: unknown key 'colour'"},
      {"=x", "jotwell config: unknown key ''"},
      {"a=b=c", "jotwell config: unknown key 'a'"},
      {"  level  ", "jotwell config: expected key=value, got 'level'"},
      // 2^34 GiB is 2^64 bytes, one more than 64 bits hold.
      {"queue=17179869184G", "jotwell config: bad value '17179869184G' for 'queue' (expected a smaller size)"},
      {"queue=1.5M", "jotwell config: bad value '1.5M' for 'queue' (expected a size such as 512K, 10M or 1G)"},
      {"queue=-1", "jotwell config: bad value '-1' for 'queue' (expected a number)"},
      {"queue=99999999999999999999",
       "jotwell config: bad value '99999999999999999999' for 'queue' (expected a number)"},
      {"flush_interval=1w",
       "jotwell config: bad value '1w' for 'flush_interval' (expected a duration such as 500ms, 30s, 15m, 1h or 1d)"},
      {"file=a.log; rotate.keep=-1", "jotwell config: bad value '-1' for 'rotate.keep' (expected 0 (keep all) or more)"},
      {"file=a.log; file.compress_level=2147483648",
       "jotwell config: bad value '2147483648' for 'file.compress_level' (expected an integer)"},
      {"file=a.log; rotate.compress_level=+5",
       "jotwell config: bad value '+5' for 'rotate.compress_level' (expected an integer)"},
      {"mode=fast", "jotwell config: bad value 'fast' for 'mode' (expected sync or async)"},
      {"overflow=spill", "jotwell config: bad value 'spill' for 'overflow' (expected block or drop)"},
      {"format=XML", "jotwell config: bad value 'XML' for 'format' (expected text or json)"},
      {"timestamp=ns", "jotwell config: bad value 'ns' for 'timestamp' (expected none, s, ms or us)"},
      {"console=yes", "jotwell config: bad value 'yes' for 'console' (expected stdout, stderr or off)"},
      {"console.color=pink", "jotwell config: bad value 'pink' for 'console.color' (expected auto, always or never)"},
      {"file=a.log; file.compress=gzip", "jotwell config: bad value 'gzip' for 'file.compress' (expected zstd or none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << "text: " << c.text;
}

TEST(ConfigText, ValuesAndUnits) {
  EXPECT_EQ(parse_config("queue=10 M").queue_size, 10485760u);
  EXPECT_EQ(parse_config("queue=512").queue_size, 512u);
  EXPECT_EQ(parse_config("queue=2KiB").queue_size, 2048u);
  EXPECT_EQ(parse_config("queue=1g").queue_size, 1073741824u);
  EXPECT_EQ(parse_config("queue=17179869183G").queue_size, 17179869183ull << 30);
  EXPECT_EQ(parse_config("flush_interval=2MIN").flush_interval, 120000);
  EXPECT_EQ(parse_config("flush_interval=30").flush_interval, 30000);
  EXPECT_EQ(parse_config("flush_interval=250ms").flush_interval, 250);
  EXPECT_EQ(parse_config("flush_interval=1d").flush_interval, 86400000);

  const Config files = parse_config(
      "file=a.log; rotate.interval=1500ms; rotate.keep=0; file.compress_level=-2147483648; rotate.size=1 mb;"
      "file=b.log; rotate.interval=90m; file.compress=on; file.frame=64k; rotate.compress=zstd; rotate.on_open=yes;"
      "file.truncate=1; file.buffer=0; rotate.compress_level=7");
  ASSERT_EQ(files.files.size(), 2u);
  const FileSinkConfig& a = files.files[0];
  EXPECT_EQ(a.path, "a.log");
  EXPECT_EQ(a.rotate_interval, 1);
  EXPECT_EQ(a.rotate_keep, 0u);
  EXPECT_EQ(a.compress_level, -2147483647 - 1);
  EXPECT_EQ(a.rotate_size, 1048576u);
  const FileSinkConfig& b = files.files[1];
  EXPECT_EQ(b.rotate_interval, 5400);
  EXPECT_EQ(b.compress, Compression::zstd);
  EXPECT_EQ(b.frame_size, 65536u);
  EXPECT_EQ(b.rotate_compress, Compression::zstd);
  EXPECT_TRUE(b.rotate_on_open);
  EXPECT_TRUE(b.truncate);
  EXPECT_EQ(b.buffer_size, 0u);
  EXPECT_EQ(b.rotate_compress_level, 7);
  // Defaults of a file declared by text.
  EXPECT_EQ(b.rotate_keep, 5u);
  EXPECT_EQ(b.level, Level::trace);
}

TEST(ConfigText, DefaultsCaseCommentsAndEmptyEntries) {
  const Config defaults = parse_config("");
  EXPECT_EQ(defaults.level, Level::info);
  EXPECT_EQ(defaults.mode, Mode::sync);
  EXPECT_EQ(defaults.queue_size, 4194304u);
  EXPECT_EQ(defaults.flush_level, Level::trace);
  EXPECT_EQ(defaults.flush_interval, 1000);
  EXPECT_TRUE(defaults.console_enabled);
  EXPECT_EQ(defaults.console.stream, ConsoleStream::out);
  EXPECT_TRUE(defaults.use_environment);

  const Config mixed = parse_config("Level = Debug\nMODE=async");
  EXPECT_EQ(mixed.level, Level::debug);
  EXPECT_EQ(mixed.mode, Mode::async);
  EXPECT_EQ(parse_config("# note; level=debug").level, Level::debug);
  EXPECT_EQ(parse_config("# level=debug\nlevel=error").level, Level::error);
  const Config blank = parse_config(" ;;\n\t ; # only a comment\n");
  EXPECT_EQ(blank.level, Level::info);
  EXPECT_TRUE(blank.files.empty());
}

TEST(ConfigText, LaterEntriesOverrideAndFailuresKeepEarlierOnes) {
  Config config;
  EXPECT_THROW(apply_config_string(config, "level=error; flush=warning; bogus=1; level=trace"), std::invalid_argument);
  EXPECT_EQ(config.level, Level::error);
  EXPECT_EQ(config.flush_level, Level::warning);
  EXPECT_EQ(parse_config("level=error;level=debug").level, Level::debug);
}

TEST(ConfigText, FileKeysApplyToTheLastFile) {
  const Config levels = parse_config("file=a.log; file=b.log; file.level=error; file.format=json");
  ASSERT_EQ(levels.files.size(), 2u);
  EXPECT_EQ(levels.files[0].level, Level::trace);
  EXPECT_EQ(levels.files[1].level, Level::error);
  EXPECT_EQ(levels.files[0].layout.format, Format::text);
  EXPECT_EQ(levels.files[1].layout.format, Format::json);
  EXPECT_EQ(levels.console.layout.format, Format::text);

  // A file the Config already held counts as the last file.
  Config held;
  held.files.push_back(FileSinkConfig{});
  apply_config_string(held, "rotate.size=100");
  EXPECT_EQ(held.files[0].rotate_size, 100u);
}

TEST(ConfigText, LayoutKeysReachConsoleEveryFileAndLaterFiles) {
  const Config json = parse_config("file=a.log; format=json; utc=on; file=b.log");
  ASSERT_EQ(json.files.size(), 2u);
  for (const FileSinkConfig& file : json.files) {
    EXPECT_EQ(file.layout.format, Format::json);
    EXPECT_TRUE(file.layout.utc);
  }
  EXPECT_EQ(json.console.layout.format, Format::json);

  // With the console off the current layout starts from the defaults and the
  // console's own layout is left alone.
  Config off;
  off.console_enabled = false;
  off.console.layout.thread = true;
  apply_config_string(off, "source=true; file=c.log");
  EXPECT_FALSE(off.console_enabled);
  EXPECT_FALSE(off.console.layout.source);
  EXPECT_TRUE(off.files[0].layout.source);
  EXPECT_FALSE(off.files[0].layout.thread);

  // With the console on, a file declared by text starts with its layout.
  Config on;
  on.console.layout.thread = true;
  apply_config_string(on, "file=d.log");
  EXPECT_TRUE(on.files[0].layout.thread);
}

TEST(ConfigText, SwitchingTheConsoleBackOn) {
  Config config;
  config.console.stream = ConsoleStream::err;
  config.console.layout.format = Format::json;
  apply_config_string(config, "console=off; console.level=warning");
  EXPECT_TRUE(config.console_enabled);
  EXPECT_EQ(config.console.level, Level::warning);
  EXPECT_EQ(config.console.stream, ConsoleStream::out);
  EXPECT_EQ(config.console.layout.format, Format::text);

  Config failed;
  failed.console_enabled = false;
  failed.console.color = ColorMode::never;
  EXPECT_THROW(apply_config_string(failed, "console=yes"), std::invalid_argument);
  EXPECT_TRUE(failed.console_enabled);
  EXPECT_EQ(failed.console.color, ColorMode::automatic);

  const Config err = parse_config("console=stderr; console.color=always");
  EXPECT_EQ(err.console.stream, ConsoleStream::err);
  EXPECT_EQ(err.console.color, ColorMode::always);
}

}  // namespace
}  // namespace jotwell
