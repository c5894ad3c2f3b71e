// Reading a design from a path: the file checks in their order, the size
// taken from the file's status, and the text handed on byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "specctra/specctra_reader.h"
#include "specctra_reader_fixture.h"

namespace router::specctra {
namespace {

namespace fs = std::filesystem;

class DsnReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dsn_read_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

struct FileCase {
  const char* name;
  const char* code;
  const char* message;
};

TEST_F(DsnReadFileTest, RefusalsInTheirOrder) {
  Write("board.DSN", "(pcb)");
  Write("board.dsn.bak", "(pcb)");
  Write("board", "(pcb)");
  fs::create_directories(dir_ / "folder.dsn");
  const std::vector<FileCase> cases = {
      {"board.txt", "DSN_IO_NOT_A_REGULAR_FILE", "input path is not a regular file"},
      {"folder.dsn", "DSN_IO_NOT_A_REGULAR_FILE", "input path is not a regular file"},
      {"board.DSN", "DSN_IO_UNEXPECTED_EXTENSION", "input path does not end in .dsn"},
      {"board.dsn.bak", "DSN_IO_UNEXPECTED_EXTENSION", "input path does not end in .dsn"},
      {"board", "DSN_IO_UNEXPECTED_EXTENSION", "input path does not end in .dsn"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult result = DsnReader().Read(ReadRequest{dir_ / c.name});
    EXPECT_FALSE(result.board.has_value());
    ASSERT_EQ(result.report.diagnostics.size(), 1u);
    EXPECT_EQ(result.report.diagnostics[0].code, c.code);
    EXPECT_EQ(result.report.diagnostics[0].message, c.message);
    EXPECT_EQ(result.report.diagnostics[0].location, (SourceLocation{1, 1, 0}));
    EXPECT_EQ(result.report.source_name, c.name);
    EXPECT_EQ(result.report.source_bytes, 0u);
    EXPECT_TRUE(result.report.capabilities.Records().empty());
  }
}

TEST_F(DsnReadFileTest, UnreadableFileIsRefused) {
  const fs::path path = Write("locked.dsn", "(pcb)");
  fs::permissions(path, fs::perms::none);
  if (std::ifstream(path).is_open()) GTEST_SKIP() << "this user reads files without permission";
  const ReadResult result = DsnReader().Read(ReadRequest{path});
  ASSERT_EQ(result.report.diagnostics.size(), 1u);
  EXPECT_EQ(result.report.diagnostics[0].code, "DSN_IO_UNREADABLE");
  EXPECT_EQ(result.report.diagnostics[0].message, "input file cannot be opened for reading");
}

TEST_F(DsnReadFileTest, EmptyFileReachesTheParser) {
  const ReadResult result = DsnReader().Read(ReadRequest{Write("board.dsn", "")});
  ASSERT_EQ(result.report.diagnostics.size(), 1u);
  EXPECT_EQ(result.report.diagnostics[0].code, "DSN_SYN_EMPTY_DOCUMENT");
  EXPECT_EQ(result.report.source_name, "board.dsn");
}

TEST_F(DsnReadFileTest, TextIsReadByteForByte) {
  std::string text = testing::kFixtureDesign;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  const ReadResult result = DsnReader().Read(ReadRequest{Write("crlf.dsn", text)});
  ASSERT_TRUE(result.board.has_value());
  EXPECT_EQ(result.report.source_bytes, text.size());
  EXPECT_EQ(result.report.source_name, "crlf.dsn");
}

TEST_F(DsnReadFileTest, OversizedFileIsRefusedFromItsStatus) {
  // A sparse file: its status says 64 MiB and one byte without any disk use.
  const fs::path path = dir_ / "huge.dsn";
  std::ofstream(path, std::ios::binary) << "(pcb";
  fs::resize_file(path, ParseLimits::Default().max_source_bytes + 1);
  const ReadResult result = DsnReader().Read(ReadRequest{path});
  ASSERT_EQ(result.report.diagnostics.size(), 1u);
  EXPECT_EQ(result.report.diagnostics[0].code, "DSN_SYN_SOURCE_TOO_LARGE");
  EXPECT_EQ(result.report.diagnostics[0].message, "source is larger than the configured limit");
  EXPECT_EQ(result.report.source_bytes, ParseLimits::Default().max_source_bytes + 1);

  ReadRequest small{Write("small.dsn", testing::kFixtureDesign)};
  small.limits.max_source_bytes = 100;
  EXPECT_EQ(DsnReader().Read(small).report.diagnostics.at(0).code, "DSN_SYN_SOURCE_TOO_LARGE");
}

}  // namespace
}  // namespace router::specctra
