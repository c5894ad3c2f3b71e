#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kicad/kicad_writer.h"
#include "kicad_writer_support.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;
using routing::RoutePreview;
using routing::RoutingStackup;
using writer_testing::Listing;
using writer_testing::ReadFile;
using writer_testing::ScratchFolder;
using writer_testing::WriteFile;

constexpr int64_t kMm = 1000000;

constexpr const char* kInput = R"((kicad_pcb (version 20211014) (generator pcbnew)
  (net 0 "")
  (net 1 "GND")
  (footprint "R_0603" (layer "F.Cu")
    (at 10 20)
    (fp_text reference "R1" (at 0 -1.5) (layer "F.SilkS"))
    (pad "1" smd rect (at -0.8 0) (size 0.8 0.9) (layers "F.Cu") (net 1 "GND") (tstamp aaaa))
  )
  (zone (net 1) (net_name "GND") (layer "F.Cu") (tstamp z1)
    (polygon (pts (xy 0 0) (xy 10 0) (xy 10 10)))
  )
)
)";

Board InputBoard() {
  Board board;
  board.version = 20211014;
  board.nets = {{0, ""}, {1, "GND"}};
  board.zones.resize(1);
  board.zones[0].net_name = "GND";
  board.zones[0].fills = {{{0, 0}, {kMm, 0}, {kMm, kMm}}};
  board.zones[0].fill_layers = {"F.Cu"};
  return board;
}

RoutePreview Route() {
  RoutePreview route;
  route.segments.push_back({{0, 0}, {kMm, 0}, 0, 250000, 1});
  route.segments.push_back({{kMm, 0}, {kMm, kMm}, 1, 250000, 1});
  route.arcs.push_back({{0, 0}, {kMm, kMm}, {2 * kMm, 0}, 0, 250000, 1});
  route.vias.push_back({{kMm, 0}, 600000, 300000, 1, 0, 1});
  return route;
}

class WriteRoutedCopyTest : public ::testing::Test {
 protected:
  WriteRoutedCopyTest() : input_(folder_ / "board.kicad_pcb"), output_(folder_ / "routed.kicad_pcb") {
    WriteFile(input_, kInput);
  }

  RoutedCopyResult Write(const fs::path& output, const RoutePreview& route = Route(),
                         const std::vector<FootprintPlacement>& placements = {}, bool fills = false) {
    return WriteRoutedCopy(input_, output, InputBoard(), route, RoutingStackup(), placements, fills);
  }

  static void ExpectRefused(const RoutedCopyResult& result, const std::string& code, const std::string& detail) {
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.code, code);
    EXPECT_EQ(result.detail, detail);
    EXPECT_TRUE(result.backups.empty());
    EXPECT_TRUE(result.path.empty());
    EXPECT_EQ(result.segments + result.arcs + result.vias, 0u);
  }

  ScratchFolder folder_;
  fs::path input_;
  fs::path output_;
};

TEST_F(WriteRoutedCopyTest, PublishesTheCopyWithItsCompanionsAndLeavesNoTemporary) {
  WriteFile(folder_ / "board.kicad_pro", "{ \"project\": 1 }\r\n");
  WriteFile(folder_ / "board.kicad_dru", "(version 1)\n");
  WriteFile(folder_ / "board.rules.lua", "return {}\n");
  const RoutedCopyResult result = Write(output_);
  ASSERT_TRUE(result.written) << result.code << ": " << result.detail;
  EXPECT_EQ(result.code, "");
  EXPECT_EQ(result.detail, "");
  EXPECT_TRUE(result.backups.empty());
  EXPECT_EQ(result.path, output_);
  EXPECT_EQ(result.segments, 2u);
  EXPECT_EQ(result.arcs, 1u);
  EXPECT_EQ(result.vias, 1u);
  EXPECT_EQ(ReadFile(output_), AppendRoutedCopper(kInput, InputBoard(), Route(), RoutingStackup()));
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_pro"), "{ \"project\": 1 }\r\n");
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_dru"), "(version 1)\n");
  EXPECT_EQ(ReadFile(folder_ / "routed.rules.lua"), "return {}\n");
  EXPECT_EQ(ReadFile(input_), kInput);
  EXPECT_EQ(Listing(folder_.path()),
            "board.kicad_dru board.kicad_pcb board.kicad_pro board.rules.lua routed.kicad_dru routed.kicad_pcb "
            "routed.kicad_pro routed.rules.lua");
}

TEST_F(WriteRoutedCopyTest, AnEmptyRouteWithoutCompanionsStillPublishesTheCopy) {
  const RoutedCopyResult result = Write(output_, RoutePreview{});
  ASSERT_TRUE(result.written) << result.detail;
  EXPECT_EQ(result.segments + result.arcs + result.vias, 0u);
  EXPECT_TRUE(result.backups.empty());
  EXPECT_EQ(ReadFile(output_), kInput);
  EXPECT_EQ(Listing(folder_.path()), "board.kicad_pcb routed.kicad_pcb");
}

TEST_F(WriteRoutedCopyTest, MovedPartsAndZoneFillsReachTheCopy) {
  const RoutedCopyResult result =
      Write(output_, RoutePreview{}, {FootprintPlacement{"R1", 12 * kMm, 20 * kMm, 90000, {{"1", 0, ""}}}}, true);
  ASSERT_TRUE(result.written) << result.detail;
  const std::string copy = ReadFile(output_);
  EXPECT_NE(copy.find("\n    (at 12 20 90)\n"), std::string::npos) << copy;
  EXPECT_NE(copy.find("(pad \"1\" smd rect (at -0.8 0 90) (size 0.8 0.9) (layers \"F.Cu\") (tstamp aaaa))"),
            std::string::npos)
      << copy;
  EXPECT_NE(copy.find("\n (filled_polygon (layer \"F.Cu\") (pts (xy 0 0) (xy 1 0) (xy 1 1))))\n)\n"),
            std::string::npos)
      << copy;
}

TEST_F(WriteRoutedCopyTest, RefusalsLeaveTheFolderAsItWas) {
  fs::create_directories(folder_ / "sub");
  fs::create_directories(folder_ / "taken.kicad_pcb");
  fs::create_directories(folder_ / "folder.kicad_pcb");
  WriteFile(folder_ / "file.kicad_pcb", "mine");
  WriteFile(folder_ / "other.kicad_pcb", "(not a board)\n");
  fs::create_symlink(folder_ / "nowhere", folder_ / "dangling.kicad_pcb");
  const std::string in = input_.string();
  RoutePreview off_layer = Route();
  off_layer.segments[1].layer = 2;
  RoutePreview off_via = Route();
  off_via.vias[0].bottom = 5;
  RoutePreview off_arc;
  off_arc.arcs.push_back({{0, 0}, {1, 1}, {2, 0}, 64, 1, 1});
  Board no_zones = InputBoard();
  no_zones.zones.clear();

  const struct {
    const char* why;
    fs::path input;
    fs::path output;
    RoutePreview route;
    std::vector<FootprintPlacement> placements;
    bool fills;
    Board board;
    std::string code;
    std::string detail;
  } cases[] = {
      {"empty output", input_, fs::path(), Route(), {}, false, InputBoard(), "KICAD_WRITE_SAME_PATH",
       "the routed copy must not replace its input"},
      {"the input itself", input_, input_, Route(), {}, false, InputBoard(), "KICAD_WRITE_SAME_PATH",
       "the routed copy must not replace its input"},
      {"another spelling of the input", input_, folder_.path() / "." / "sub" / ".." / "board.kicad_pcb", Route(), {},
       false, InputBoard(), "KICAD_WRITE_SAME_PATH", "the routed copy must not replace its input"},
      {"a missing input spelled twice", folder_ / "gone.kicad_pcb", folder_.path() / "." / "gone.kicad_pcb", Route(),
       {}, false, InputBoard(), "KICAD_WRITE_SAME_PATH", "the routed copy must not replace its input"},
      {"an existing file", input_, folder_ / "file.kicad_pcb", Route(), {}, false, InputBoard(), "KICAD_WRITE_EXISTS",
       (folder_ / "file.kicad_pcb").string() + " already exists and is left untouched"},
      {"an existing folder", input_, folder_ / "folder.kicad_pcb", Route(), {}, false, InputBoard(),
       "KICAD_WRITE_EXISTS", (folder_ / "folder.kicad_pcb").string() + " already exists and is left untouched"},
      {"a dangling link", input_, folder_ / "dangling.kicad_pcb", Route(), {}, false, InputBoard(),
       "KICAD_WRITE_EXISTS", (folder_ / "dangling.kicad_pcb").string() + " already exists and is left untouched"},
      {"a segment past the stack-up", input_, output_, off_layer, {}, false, InputBoard(), "KICAD_WRITE_LAYER",
       "segment 1 is on layer index 2, past the 2 layers of the stack-up"},
      {"an arc past the stack-up", input_, output_, off_arc, {}, false, InputBoard(), "KICAD_WRITE_LAYER",
       "arc 0 is on layer index 64, past the 2 layers of the stack-up"},
      {"a via past the stack-up", input_, output_, off_via, {}, false, InputBoard(), "KICAD_WRITE_LAYER",
       "via 0 is on layer index 5, past the 2 layers of the stack-up"},
      {"a missing input", folder_ / "gone.kicad_pcb", output_, Route(), {}, false, InputBoard(),
       "KICAD_WRITE_INPUT_UNREADABLE", (folder_ / "gone.kicad_pcb").string()},
      {"a folder as input", folder_ / "sub", output_, Route(), {}, false, InputBoard(),
       "KICAD_WRITE_INPUT_UNREADABLE", (folder_ / "sub").string()},
      {"not a board", folder_ / "other.kicad_pcb", output_, Route(), {}, false, InputBoard(),
       "KICAD_WRITE_NOT_A_BOARD",
       (folder_ / "other.kicad_pcb").string() + " does not contain a (kicad_pcb \u2026) document"},
      {"not a board, with fills", folder_ / "other.kicad_pcb", output_, Route(), {}, true, InputBoard(),
       "KICAD_WRITE_NOT_A_BOARD",
       (folder_ / "other.kicad_pcb").string() + " does not contain a (kicad_pcb \u2026) document"},
      {"fills for too few zones", input_, output_, Route(), {}, true, no_zones, "KICAD_WRITE_NOT_A_BOARD",
       in + " does not contain a (kicad_pcb \u2026) document"},
      {"not a board, with moved parts", folder_ / "other.kicad_pcb", output_, Route(),
       {FootprintPlacement{"R1", 0, 0, 0, {}}}, false, InputBoard(), "KICAD_WRITE_PLACEMENT",
       "a moved part is not in " + (folder_ / "other.kicad_pcb").string()},
      {"moved parts that are not there", input_, output_, Route(),
       {FootprintPlacement{"R99", 0, 0, 0, {}}, FootprintPlacement{"R1", 0, 0, 0, {{"9", 1, "GND"}}},
        FootprintPlacement{"C3", 0, 0, 0, {}}},
       false, InputBoard(), "KICAD_WRITE_PLACEMENT", "a moved part is not in " + in + " R1 pad 9 R99 C3"},
  };
  for (const auto& c : cases) {
    const std::string before = Listing(folder_.path());
    const RoutedCopyResult result =
        WriteRoutedCopy(c.input, c.output, c.board, c.route, RoutingStackup(), c.placements, c.fills);
    SCOPED_TRACE(c.why);
    ExpectRefused(result, c.code, c.detail);
    EXPECT_EQ(Listing(folder_.path()), before);
  }
  EXPECT_EQ(ReadFile(folder_ / "file.kicad_pcb"), "mine");
}

TEST_F(WriteRoutedCopyTest, CompanionsThatCannotBeReadOrInspectedAreRefused) {
  fs::create_directories(folder_ / "board.kicad_dru");
  const std::string before = Listing(folder_.path());
  ExpectRefused(Write(output_), "KICAD_WRITE_COMPANION", "could not read " + (folder_ / "board.kicad_dru").string());
  EXPECT_EQ(Listing(folder_.path()), before);
  fs::remove(folder_ / "board.kicad_dru");

  // The output's name fits, but its companions' names are too long to ask about.
  const fs::path long_output = folder_ / (std::string(250, 'x') + ".p");
  ExpectRefused(Write(long_output), "KICAD_WRITE_COMPANION",
                "could not inspect " + (folder_ / (std::string(250, 'x') + ".kicad_pro")).string() + ": " +
                    std::make_error_code(std::errc::filename_too_long).message());
  EXPECT_EQ(Listing(folder_.path()), "board.kicad_pcb");
}

TEST_F(WriteRoutedCopyTest, CompanionsBesideTheOutputAreKeptReplacedOrBackedUp) {
  WriteFile(folder_ / "board.kicad_pro", "project");
  WriteFile(folder_ / "board.kicad_dru", "rules");
  WriteFile(folder_ / "routed.kicad_pro", "project");          // equal: left alone
  WriteFile(folder_ / "routed.kicad_dru", "older rules");      // differs: backed up, replaced
  WriteFile(folder_ / "routed.kicad_dru.bak", "oldest rules");  // an earlier backup stays
  WriteFile(folder_ / "routed.rules.lua", "script");           // no source: backed up only
  struct stat kept_before {};
  ASSERT_EQ(::stat((folder_ / "routed.kicad_pro").c_str(), &kept_before), 0);

  const RoutedCopyResult result = Write(output_);
  ASSERT_TRUE(result.written) << result.detail;
  EXPECT_EQ(result.backups,
            (std::vector<fs::path>{folder_ / "routed.kicad_dru.bak1", folder_ / "routed.rules.lua.bak"}));
  struct stat kept_after {};
  ASSERT_EQ(::stat((folder_ / "routed.kicad_pro").c_str(), &kept_after), 0);
  EXPECT_EQ(kept_after.st_ino, kept_before.st_ino);
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_pro"), "project");
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_dru"), "rules");
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_dru.bak"), "oldest rules");
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_dru.bak1"), "older rules");
  EXPECT_EQ(ReadFile(folder_ / "routed.rules.lua.bak"), "script");
  EXPECT_FALSE(fs::exists(folder_ / "routed.rules.lua"));
}

TEST_F(WriteRoutedCopyTest, TakenTemporaryNamesAreSkippedAndNeverTouched) {
  fs::create_directories(output_.string() + ".tmp0");
  WriteFile(output_.string() + ".tmp0/routed.kicad_pcb", "someone else's staging");
  WriteFile(output_.string() + ".tmp1", "a file");
  const RoutedCopyResult result = Write(output_);
  ASSERT_TRUE(result.written) << result.detail;
  EXPECT_EQ(ReadFile(output_.string() + ".tmp0/routed.kicad_pcb"), "someone else's staging");
  EXPECT_EQ(ReadFile(output_.string() + ".tmp1"), "a file");
  EXPECT_EQ(Listing(folder_.path()), "board.kicad_pcb routed.kicad_pcb routed.kicad_pcb.tmp0 routed.kicad_pcb.tmp1");
}

TEST_F(WriteRoutedCopyTest, SixteenTakenTemporaryNamesRefuseTheCopy) {
  for (int n = 0; n < 16; ++n) {
    const std::string name = output_.string() + ".tmp" + std::to_string(n);
    if (n % 2 == 0) {
      fs::create_directories(name);
    } else {
      WriteFile(name, std::to_string(n));
    }
  }
  const std::string before = Listing(folder_.path());
  ExpectRefused(Write(output_), "KICAD_WRITE_NO_TEMPORARY",
                "could not create a temporary beside " + output_.string() +
                    "; every candidate name is taken and none was disturbed");
  EXPECT_EQ(Listing(folder_.path()), before);
  for (int n = 1; n < 16; n += 2) EXPECT_EQ(ReadFile(output_.string() + ".tmp" + std::to_string(n)), std::to_string(n));
  EXPECT_TRUE(fs::is_empty(output_.string() + ".tmp0"));
}

// Caps the size of files this process may write, as a full disk would; a
// write past the cap fails instead of raising a signal.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = saved_;
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_handler_ = SIG_DFL;
};

TEST_F(WriteRoutedCopyTest, AStagingFailureRollsBackAndNamesTheFile) {
  WriteFile(folder_ / "board.kicad_pro", std::string(64 * 1024, 'p'));
  WriteFile(folder_ / "routed.kicad_pro", "older project");
  const std::string before = Listing(folder_.path());
  {
    const FileSizeCap cap(256);  // smaller than the copy
    ExpectRefused(Write(output_), "KICAD_WRITE_IO",
                  "could not write " + (fs::path(output_.string() + ".tmp0") / "routed.kicad_pcb").string());
  }
  EXPECT_EQ(Listing(folder_.path()), before);
  {
    const FileSizeCap cap(16 * 1024);  // room for the copy, not for the project
    ExpectRefused(Write(output_), "KICAD_WRITE_COMPANION", "could not stage " + (folder_ / "routed.kicad_pro").string());
  }
  EXPECT_EQ(Listing(folder_.path()), before);
  EXPECT_EQ(ReadFile(folder_ / "routed.kicad_pro"), "older project");
}

TEST_F(WriteRoutedCopyTest, AFailedBackupRollsBackTheBackupsAlreadyMade) {
  // Names of 251 bytes: the first backup name fits, the next one does not.
  const std::string stem = std::string(241, 'y');
  const fs::path output = folder_ / (stem + ".p");
  WriteFile(folder_ / "board.kicad_pro", "project");
  WriteFile(folder_ / "board.rules.lua", "script");
  WriteFile(folder_ / (stem + ".kicad_pro"), "older project");
  WriteFile(folder_ / (stem + ".rules.lua"), "older script");
  WriteFile(folder_ / (stem + ".rules.lua.bak"), "oldest script");
  const std::string before = Listing(folder_.path());

  ExpectRefused(Write(output), "KICAD_WRITE_COMPANION",
                "could not inspect " + (folder_ / (stem + ".rules.lua.bak1")).string() + ": " +
                    std::make_error_code(std::errc::filename_too_long).message());
  EXPECT_EQ(Listing(folder_.path()), before);
  EXPECT_EQ(ReadFile(folder_ / (stem + ".kicad_pro")), "older project");
  EXPECT_EQ(ReadFile(folder_ / (stem + ".rules.lua")), "older script");
  EXPECT_EQ(ReadFile(folder_ / (stem + ".rules.lua.bak")), "oldest script");
}

}  // namespace
}  // namespace router::kicad
