#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

std::optional<Graphic> Text(const std::string& list_text, int64_t rotation = 0, bool in_footprint = false) {
  const SExpression list = ParseSExpression(list_text);
  const SExpression* words = list.At(1);
  return ParseCopperText(list, words != nullptr && words->atom ? words->text : std::string(), rotation, in_footprint);
}

const char* kFont = "(effects (font (size 1 1) (thickness 0.15)))";

std::string BoardText(const std::string& words, const std::string& at, const std::string& effects = kFont) {
  return "(gr_text \"" + words + "\" (at " + at + ") (layer \"F.Cu\") " + effects + ")";
}

// The text AB at (10, 20) mm in a 1 x 1 mm font with a 0.15 mm stroke: glyph
// extents x -833333..738095, y -545181..454819, grown by half the stroke plus
// 10001 nm (85001) on every side.
TEST(CopperTextTest, ExactTextIsTheBoxOfItsGlyphs) {
  const std::optional<Graphic> graphic = Text(BoardText("AB", "10 20"));
  ASSERT_TRUE(graphic);
  EXPECT_EQ(graphic->kind, GraphicKind::Polygon);
  EXPECT_TRUE(graphic->filled);
  EXPECT_EQ(graphic->width, 0);
  EXPECT_EQ(graphic->layer, "F.Cu");
  EXPECT_EQ(graphic->label, "text 'AB'");
  const std::vector<Point> expected = {
      {9081666, 19369818}, {10823096, 19369818}, {10823096, 20539820}, {9081666, 20539820}};
  EXPECT_EQ(graphic->points, expected);
}

TEST(CopperTextTest, QuarterTurnsAreExact) {
  const std::optional<Graphic> graphic = Text(BoardText("AB", "10 20 90"));
  ASSERT_TRUE(graphic);
  // (x + dy, y - dx) of each corner of the unturned box.
  const std::vector<Point> expected = {
      {9369818, 20918334}, {9369818, 19176904}, {10539820, 19176904}, {10539820, 20918334}};
  EXPECT_EQ(graphic->points, expected);
}

TEST(CopperTextTest, FootprintTextIsSymmetricAboutItsAnchorAndRelativeToTheFootprint) {
  // Written at 90 degrees inside a footprint turned 90 degrees: unturned in
  // the footprint's frame.
  const std::optional<Graphic> graphic = Text(BoardText("AB", "10 20 90"), 90000, true);
  ASSERT_TRUE(graphic);
  const std::vector<Point> expected = {
      {10000000 - 918334, 20000000 - 630182},
      {10000000 + 918334, 20000000 - 630182},
      {10000000 + 918334, 20000000 + 630182},
      {10000000 - 918334, 20000000 + 630182}};
  EXPECT_EQ(graphic->points, expected);
}

TEST(CopperTextTest, TwoCentredLinesSpreadOverTwoPitches) {
  const std::optional<Graphic> one = Text(BoardText("A", "0 0"));
  const std::optional<Graphic> two = Text(BoardText("A\\nB", "0 0"));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(two->label, "text 'A B'");
  const int64_t height_one = one->points[2].y - one->points[0].y;
  const int64_t height_two = two->points[2].y - two->points[0].y;
  EXPECT_EQ(height_two - height_one, 1610000);
}

TEST(CopperTextTest, ApproximateTextsAreLargerAndSaySo) {
  const std::optional<Graphic> exact = Text(BoardText("R1", "0 0"));
  const std::optional<Graphic> variable = Text(BoardText("${REFERENCE}", "0 0"));
  const std::optional<Graphic> italic = Text(BoardText("R1", "0 0", "(effects (font (size 1 1) (italic yes)))"));
  const std::optional<Graphic> knockout =
      Text("(gr_text \"R1\" (at 0 0) (layer \"F.Cu\" knockout) (effects (font (size 1 1))))");
  ASSERT_TRUE(exact && variable && italic && knockout);
  EXPECT_EQ(variable->label, "text '${REFERENCE}' (approximate)");
  EXPECT_EQ(italic->label, "text 'R1' (approximate)");
  EXPECT_EQ(knockout->label, "text 'R1' (approximate)");
  auto width = [](const Graphic& g) { return g.points[1].x - g.points[0].x; };
  EXPECT_GT(width(*variable), width(*exact) + 448 * 1000000 / 21);
  // Italic: H/5 + 1 on both sides; the default stroke is 125000 either way.
  const std::optional<Graphic> plain = Text(BoardText("R1", "0 0", "(effects (font (size 1 1)))"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(width(*italic), width(*plain) + 2 * 200001);
  // Knockout: max(H, W) on every side.
  EXPECT_EQ(width(*knockout), width(*plain) + 2 * 1000000);
  EXPECT_EQ(knockout->points[2].y - knockout->points[0].y, plain->points[2].y - plain->points[0].y + 2 * 1000000);
}

TEST(CopperTextTest, LongLabelsAreCut) {
  const std::optional<Graphic> graphic = Text(BoardText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0 0"));
  ASSERT_TRUE(graphic);
  EXPECT_EQ(graphic->label, "text 'ABCDEFGHIJKLMNOPQRSTUVWX...'");
}

TEST(CopperTextTest, TextsThatYieldNothing) {
  EXPECT_FALSE(Text(BoardText("   ", "0 0")));
  EXPECT_FALSE(Text(BoardText("", "0 0")));
  EXPECT_FALSE(Text("(gr_text \"A\" (layer \"F.Cu\"))"));
  EXPECT_FALSE(Text("(gr_text \"A\" (at 0 0) hide (layer \"F.Cu\"))"));
  EXPECT_FALSE(Text("(gr_text \"A\" (at 0 0) (layer \"F.Cu\") (effects (font (size 1 1)) hide))"));
  EXPECT_FALSE(Text("(property \"Reference\" \"A\" (at 0 0) (layer \"F.Cu\") (hide yes))"));
  // The words of a text are not flags.
  EXPECT_TRUE(Text("(gr_text hide (at 0 0) (layer \"F.Cu\"))"));
  EXPECT_TRUE(Text("(gr_text \"A\" (at 0 0) (layer \"F.Cu\") (hide no))"));
}

TEST(CopperTextTest, NonAsciiWidensTheApproximateBox) {
  const std::optional<Graphic> ascii = Text(BoardText("ab", "0 0"));
  const std::optional<Graphic> accented = Text(BoardText("a\xC3\xA9", "0 0"));
  ASSERT_TRUE(ascii && accented);
  EXPECT_EQ(accented->label, "text 'a\xC3\xA9' (approximate)");
  EXPECT_GT(accented->points[1].x - accented->points[0].x, ascii->points[1].x - ascii->points[0].x);
}

TEST(CopperTextTest, HostileTextLengthsStayDefined) {
  const std::string words(200000, 'W');
  const std::optional<Graphic> graphic = Text(BoardText(words, "0 0", "(effects (font (size 2000 2000)))"));
  ASSERT_TRUE(graphic);
  EXPECT_LT(graphic->points[0].x, graphic->points[1].x);
}

TEST(TurnedAboutTest, QuarterTurnsAndOtherAngles) {
  const Point o{100, 200};
  EXPECT_EQ(TurnedAbout(o, 10, 5, 0), (Point{110, 205}));
  EXPECT_EQ(TurnedAbout(o, 10, 5, 90000), (Point{105, 190}));
  EXPECT_EQ(TurnedAbout(o, 10, 5, -270000), (Point{105, 190}));
  EXPECT_EQ(TurnedAbout(o, 10, 5, 180000), (Point{90, 195}));
  EXPECT_EQ(TurnedAbout(o, 10, 5, 270000), (Point{95, 210}));
  EXPECT_EQ(TurnedAbout(o, 10, 5, 720000), (Point{110, 205}));
  EXPECT_EQ(TurnedAbout(Point{0, 0}, 1000000, 0, 45000), (Point{707107, -707107}));
}

TEST(FlagTest, HideFlagForms) {
  auto flag = [](const char* text) { return HasFlag(ParseSExpression(text), "hide"); };
  EXPECT_TRUE(flag("(t \"x\" (at 0 0) hide)"));
  EXPECT_FALSE(flag("(t hide (at 0 0))"));
  EXPECT_TRUE(flag("(t (hide))"));
  EXPECT_TRUE(flag("(t (hide yes))"));
  EXPECT_FALSE(flag("(t (hide no))"));
  EXPECT_FALSE(flag("(t)"));
  EXPECT_TRUE(HasAtom(ParseSExpression("(justify left mirror)"), "mirror"));
  EXPECT_FALSE(HasAtom(ParseSExpression("(mirror left)"), "mirror"));
}

}  // namespace
}  // namespace router::kicad::detail
