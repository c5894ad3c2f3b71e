// Files that appear beside the output while a copy is being written. The
// writer reads the input's rule script through a named pipe, which holds it
// after its checks until the test has made the file appear; nothing sleeps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "kicad/kicad_writer.h"
#include "kicad_writer_support.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;
using writer_testing::Listing;
using writer_testing::ReadFile;
using writer_testing::ScratchFolder;
using writer_testing::WriteFile;

constexpr const char* kInput = "(kicad_pcb (version 20211014)\n  (net 0 \"\")\n  (net 1 \"GND\")\n)\n";

// Runs a write whose input rule script is a pipe, and calls `meanwhile` once
// the writer has finished its checks and is reading that pipe.
template <typename Meanwhile>
RoutedCopyResult WriteWhile(const fs::path& input, const fs::path& output, Meanwhile meanwhile) {
  const fs::path pipe = fs::path(input).replace_extension(".rules.lua");
  EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::signal(SIGPIPE, SIG_IGN);
  Board board;
  board.version = 20211014;
  board.nets = {{0, ""}, {1, "GND"}};
  routing::RoutePreview route;
  route.segments.push_back({{0, 0}, {1000000, 0}, 0, 250000, 1});
  RoutedCopyResult result;
  std::thread writer([&] {
    result = WriteRoutedCopy(input, output, board, route, routing::RoutingStackup(), {}, false);
    // Should the writer never have opened the pipe, release the test below.
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  const int fd = ::open(pipe.c_str(), O_WRONLY);  // returns once the writer reads the pipe
  meanwhile();
  if (fd >= 0) {
    const std::string script = "return {}\n";
    EXPECT_GE(::write(fd, script.data(), script.size()), 0);
    ::close(fd);
  }
  writer.join();
  return result;
}

TEST(WriteRoutedCopyRaceTest, AnOutputThatAppearsMeanwhileIsLeftIntactAndEverythingRollsBack) {
  ScratchFolder folder;
  const fs::path input = folder / "board.kicad_pcb";
  const fs::path output = folder / "routed.kicad_pcb";
  WriteFile(input, kInput);
  WriteFile(folder / "board.kicad_pro", "project");
  WriteFile(folder / "board.kicad_dru", "rules");
  WriteFile(folder / "routed.kicad_pro", "older project");

  const RoutedCopyResult result = WriteWhile(input, output, [&] { WriteFile(output, "someone else's board"); });
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.code, "KICAD_WRITE_EXISTS");
  EXPECT_EQ(result.detail, output.string() + " already exists and is left untouched");
  EXPECT_TRUE(result.backups.empty());
  EXPECT_TRUE(result.path.empty());
  // The two published companions are gone, the backup is back, the
  // temporary folder is removed and the newcomer is untouched.
  EXPECT_EQ(ReadFile(output), "someone else's board");
  EXPECT_EQ(ReadFile(folder / "routed.kicad_pro"), "older project");
  EXPECT_EQ(Listing(folder.path()),
            "board.kicad_dru board.kicad_pcb board.kicad_pro board.rules.lua routed.kicad_pcb routed.kicad_pro");
}

TEST(WriteRoutedCopyRaceTest, ACompanionThatAppearsMeanwhileIsLeftIntactAndEverythingRollsBack) {
  ScratchFolder folder;
  const fs::path input = folder / "board.kicad_pcb";
  const fs::path output = folder / "routed.kicad_pcb";
  WriteFile(input, kInput);
  WriteFile(folder / "board.kicad_pro", "project");
  WriteFile(folder / "board.kicad_dru", "rules");
  WriteFile(folder / "routed.kicad_pro", "older project");

  const RoutedCopyResult result =
      WriteWhile(input, output, [&] { WriteFile(folder / "routed.kicad_dru", "someone else's rules"); });
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.code, "KICAD_WRITE_COMPANION");
  EXPECT_EQ(result.detail, "could not publish " + (folder / "routed.kicad_dru").string() + ": " +
                               std::make_error_code(std::errc::file_exists).message());
  EXPECT_EQ(ReadFile(folder / "routed.kicad_dru"), "someone else's rules");
  EXPECT_EQ(ReadFile(folder / "routed.kicad_pro"), "older project");
  EXPECT_EQ(Listing(folder.path()),
            "board.kicad_dru board.kicad_pcb board.kicad_pro board.rules.lua routed.kicad_dru routed.kicad_pro");
}

TEST(WriteRoutedCopyRaceTest, ACompanionThatVanishesBeforeItsBackupRollsBack) {
  ScratchFolder folder;
  const fs::path input = folder / "board.kicad_pcb";
  const fs::path output = folder / "routed.kicad_pcb";
  WriteFile(input, kInput);
  WriteFile(folder / "board.kicad_pro", "project");
  WriteFile(folder / "routed.kicad_pro", "older project");

  const RoutedCopyResult result = WriteWhile(input, output, [&] { fs::remove(folder / "routed.kicad_pro"); });
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.code, "KICAD_WRITE_COMPANION");
  EXPECT_EQ(result.detail, "could not back up " + (folder / "routed.kicad_pro").string() + ": " +
                               std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_EQ(Listing(folder.path()), "board.kicad_pcb board.kicad_pro board.rules.lua");
}

TEST(WriteRoutedCopyRaceTest, WithoutNewcomersThePipedScriptIsPublished) {
  ScratchFolder folder;
  const fs::path input = folder / "board.kicad_pcb";
  const fs::path output = folder / "routed.kicad_pcb";
  WriteFile(input, kInput);
  const RoutedCopyResult result = WriteWhile(input, output, [] {});
  ASSERT_TRUE(result.written) << result.detail;
  EXPECT_EQ(ReadFile(folder / "routed.rules.lua"), "return {}\n");
  EXPECT_EQ(Listing(folder.path()), "board.kicad_pcb board.rules.lua routed.kicad_pcb routed.rules.lua");
}

}  // namespace
}  // namespace router::kicad
