// Copper texts become the box that surely covers their strokes, measured
// from a table of glyph metrics of the stroke font. Texts that cannot be
// measured from the table alone get a larger box and an "approximate" label.

#include <algorithm>
#include <cmath>
#include <limits>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

// Advance and stroke extent of each printable ASCII glyph, in twenty-firsts
// of the text size: x along the line from the glyph origin, y downward from
// the top of the capitals (0) to the baseline (21).
struct GlyphMetrics {
  int advance;
  int x_from;
  int x_to;
  int y_from;
  int y_to;
};

constexpr GlyphMetrics kGlyphs[95] = {
    {16, 0, 0, 0, 0},  // 32
    {10, 2, 4, 0, 21},  // 33
    {16, 2, 10, 0, 4},  // 34
    {21, 0, 17, -2, 25},  // 35
    {20, 2, 14, -3, 24},  // 36
    {24, 2, 18, 0, 21},  // 37
    {26, 3, 20, 0, 21},  // 38
    {10, 2, 4, 0, 4},  // 39
    {14, 3, 9, -3, 29},  // 40
    {14, 1, 7, -3, 29},  // 41
    {16, 1, 11, 0, 9},  // 42
    {26, 3, 19, 5, 21},  // 43
    {10, 2, 4, 20, 24},  // 44
    {26, 3, 19, 13, 13},  // 45
    {10, 2, 4, 19, 21},  // 46
    {22, 0, 18, -1, 26},  // 47
    {20, 2, 14, 0, 21},  // 48
    {20, 2, 14, 0, 21},  // 49
    {20, 1, 14, 0, 21},  // 50
    {20, 1, 14, 0, 21},  // 51
    {20, 2, 15, -1, 21},  // 52
    {20, 2, 14, 0, 21},  // 53
    {20, 2, 14, 0, 21},  // 54
    {20, 1, 15, 0, 21},  // 55
    {20, 2, 14, 0, 21},  // 56
    {20, 2, 14, 0, 21},  // 57
    {10, 2, 4, 8, 21},  // 58
    {10, 2, 4, 8, 24},  // 59
    {26, 3, 19, 7, 19},  // 60
    {26, 3, 19, 10, 16},  // 61
    {26, 3, 19, 7, 19},  // 62
    {18, 2, 12, 0, 21},  // 63
    {27, 2, 21, 4, 24},  // 64
    {18, 0, 14, 0, 21},  // 65
    {21, 3, 15, 0, 21},  // 66
    {21, 2, 15, 0, 21},  // 67
    {21, 3, 15, 0, 21},  // 68
    {19, 3, 13, 0, 21},  // 69
    {18, 3, 13, 0, 21},  // 70
    {21, 2, 15, 0, 21},  // 71
    {22, 3, 15, 0, 21},  // 72
    {10, 3, 3, 0, 21},  // 73
    {16, 1, 9, 0, 21},  // 74
    {21, 3, 15, 0, 21},  // 75
    {17, 3, 13, 0, 21},  // 76
    {24, 3, 17, 0, 21},  // 77
    {22, 3, 15, 0, 21},  // 78
    {22, 2, 16, 0, 21},  // 79
    {21, 3, 15, 0, 21},  // 80
    {22, 2, 17, 0, 23},  // 81
    {21, 3, 15, 0, 21},  // 82
    {20, 2, 14, 0, 21},  // 83
    {16, 0, 12, 0, 21},  // 84
    {22, 3, 15, 0, 21},  // 85
    {18, 0, 14, 0, 21},  // 86
    {24, 1, 19, 0, 21},  // 87
    {20, 1, 15, 0, 21},  // 88
    {18, 0, 14, 0, 21},  // 89
    {20, 1, 15, 0, 21},  // 90
    {14, 4, 9, -2, 28},  // 91
    {14, -4, 14, -2, 25},  // 92
    {14, 1, 6, -2, 28},  // 93
    {12, 0, 8, -1, 2},  // 94
    {16, -2, 14, 23, 23},  // 95
    {8, 0, 3, -1, 2},  // 96
    {19, 2, 12, 7, 21},  // 97
    {19, 3, 13, 0, 21},  // 98
    {18, 2, 12, 7, 21},  // 99
    {19, 2, 12, 0, 21},  // 100
    {18, 2, 12, 7, 21},  // 101
    {12, 0, 8, 0, 21},  // 102
    {19, 2, 12, 7, 28},  // 103
    {19, 3, 12, 0, 21},  // 104
    {10, 2, 4, 0, 21},  // 105
    {10, -1, 4, 0, 28},  // 106
    {17, 3, 11, 0, 21},  // 107
    {11, 3, 6, 0, 21},  // 108
    {28, 3, 21, 7, 21},  // 109
    {19, 3, 12, 7, 21},  // 110
    {19, 2, 13, 7, 21},  // 111
    {19, 3, 13, 7, 28},  // 112
    {19, 2, 12, 7, 28},  // 113
    {13, 3, 9, 7, 21},  // 114
    {17, 2, 11, 7, 21},  // 115
    {12, 0, 8, 0, 21},  // 116
    {19, 3, 12, 7, 21},  // 117
    {16, 1, 11, 7, 21},  // 118
    {22, 1, 17, 7, 21},  // 119
    {17, 1, 12, 7, 21},  // 120
    {16, 1, 11, 7, 28},  // 121
    {17, 1, 12, 7, 21},  // 122
    {14, 2, 9, -3, 29},  // 123
    {20, 8, 8, -2, 28},  // 124
    {14, 1, 8, -3, 29},  // 125
    {15, 0, 10, 11, 13},  // 126
};

bool IsPrintable(unsigned char c) { return c >= 32 && c <= 126; }

const GlyphMetrics& Glyph(unsigned char c) { return kGlyphs[c - 32]; }

enum class Horizontal { Left, Centre, Right };
enum class Vertical { Top, Centre, Bottom };

// Text style as the covering box needs it; lengths in nanometres.
struct TextStyle {
  int64_t height = 1000000;
  int64_t width = 1000000;
  int64_t thickness = 0;
  bool bold = false;
  bool italic = false;
  Horizontal horizontal = Horizontal::Centre;
  Vertical vertical = Vertical::Centre;
  bool mirrored = false;
  bool knockout = false;
};

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

TextStyle ReadStyle(const SExpression& list) {
  TextStyle style;
  const SExpression* effects = list.Find("effects");
  const SExpression* font = effects != nullptr ? effects->Find("font") : nullptr;
  bool thickness_given = false;
  if (font != nullptr) {
    if (const SExpression* size = font->Find("size"); size != nullptr && size->At(2) != nullptr) {
      style.height = Abs(ParseLength(Atom(*size, 1), size->location));
      style.width = Abs(ParseLength(Atom(*size, 2), size->location));
    }
    if (const SExpression* thickness = font->Find("thickness"); thickness != nullptr && thickness->At(1) != nullptr) {
      const int64_t value = Abs(ParseLength(Atom(*thickness, 1), thickness->location));
      if (value != 0) {
        style.thickness = value;
        thickness_given = true;
      }
    }
    style.bold = HasFlag(*font, "bold");
    style.italic = HasFlag(*font, "italic");
  }
  if (!thickness_given) style.thickness = std::max(style.height, style.width) / 8;
  if (effects != nullptr) {
    if (const SExpression* justify = effects->Find("justify")) {
      if (HasAtom(*justify, "left")) {
        style.horizontal = Horizontal::Left;
      } else if (HasAtom(*justify, "right")) {
        style.horizontal = Horizontal::Right;
      }
      if (HasAtom(*justify, "top")) {
        style.vertical = Vertical::Top;
      } else if (HasAtom(*justify, "bottom")) {
        style.vertical = Vertical::Bottom;
      }
      style.mirrored = HasAtom(*justify, "mirror");
    }
  }
  if (const SExpression* layer = list.Find("layer")) style.knockout = HasAtom(*layer, "knockout");
  return style;
}

// Text lengths are bounded only by the file, so the box arithmetic runs in
// 128 bits and the offsets handed to TurnedAbout are clamped far beyond any
// board: a hostile text cannot overflow, and every real one is exact.
using Wide = __int128;
constexpr int64_t kOffsetLimit = int64_t{1} << 60;

int64_t ClampOffset(Wide v) {
  if (v > kOffsetLimit) return kOffsetLimit;
  if (v < -kOffsetLimit) return -kOffsetLimit;
  return static_cast<int64_t>(v);
}

struct WideBox {
  Wide min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool valid = false;

  void Include(Wide x, Wide y) {
    if (!valid) {
      min_x = max_x = x;
      min_y = max_y = y;
      valid = true;
      return;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

bool Contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

}  // namespace

Point TurnedAbout(Point origin, int64_t dx, int64_t dy, int64_t angle) {
  int64_t a = angle % 360000;
  if (a < 0) a += 360000;
  switch (a) {
    case 0: return Point{origin.x + dx, origin.y + dy};
    case 90000: return Point{origin.x + dy, origin.y - dx};
    case 180000: return Point{origin.x - dx, origin.y - dy};
    case 270000: return Point{origin.x - dy, origin.y + dx};
    default: break;
  }
  const double t = static_cast<double>(a) * M_PI / 180000.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const double fx = std::round(c * static_cast<double>(dx) + s * static_cast<double>(dy));
  const double fy = std::round(c * static_cast<double>(dy) - s * static_cast<double>(dx));
  return Point{origin.x + static_cast<int64_t>(fx), origin.y + static_cast<int64_t>(fy)};
}

bool HasFlag(const SExpression& list, std::string_view name) {
  if (list.children.size() <= 1) return false;
  bool seen_list = false;
  for (size_t i = 1; i < list.children.size(); ++i) {
    const SExpression& child = list.children[i];
    if (!child.atom) {
      if (child.Head() == name) {
        const SExpression* value = child.At(1);
        if (value == nullptr || !value->atom) return true;
        return value->text != "no";
      }
      seen_list = true;
    } else if (seen_list && child.text == name) {
      return true;
    }
  }
  return false;
}

bool HasAtom(const SExpression& list, std::string_view name) {
  for (size_t i = 1; i < list.children.size(); ++i) {
    if (list.children[i].atom && list.children[i].text == name) return true;
  }
  return false;
}

std::optional<Graphic> ParseCopperText(const SExpression& list, std::string_view text, int64_t rotation,
                                       bool inside_footprint) {
  const SExpression* at = list.Find("at");
  if (at == nullptr || text.empty() || HasFlag(list, "hide")) return std::nullopt;
  if (const SExpression* effects = list.Find("effects"); effects != nullptr && HasFlag(*effects, "hide")) {
    return std::nullopt;
  }
  const TextStyle style = ReadStyle(list);
  const Wide H = style.height;
  const Wide W = style.width;
  const Wide m = style.thickness;
  const int64_t stroke = style.bold ? std::max(style.thickness, std::max(style.height, style.width) / 5)
                                    : std::min(style.thickness, std::min(style.height, style.width) / 4);

  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const Wide n = static_cast<Wide>(lines.size());

  bool exact = false;
  Wide advance_start = 0;
  if (Contains(text, "${") || Contains(text, "@{")) {
    advance_start = 448;
  } else if (!(Contains(text, "~{") || Contains(text, "^{") || Contains(text, "_{"))) {
    exact = std::all_of(text.begin(), text.end(),
                        [](char c) { return c == '\n' || IsPrintable(static_cast<unsigned char>(c)); });
  }

  const Wide pitch = H * 161 / 100;
  Wide first = 0;
  switch (style.vertical) {
    case Vertical::Top: first = H / 21; break;
    case Vertical::Bottom: first = -(1122381 * H / 1000000) - (n - 1) * pitch; break;
    case Vertical::Centre: first = -(537381 * H / 1000000) - ((n - 1) * pitch) / 2; break;
  }

  WideBox extent;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const Wide top = -(52 * m / 1000) + first + static_cast<Wide>(i) * pitch;
    Wide units = advance_start;
    for (char ch : line) {
      const auto c = static_cast<unsigned char>(ch);
      if (IsPrintable(c)) {
        units += Glyph(c).advance;
      } else if (c < 128 || c > 191) {
        units += 42;
      }
    }
    const Wide S = (units - 4) * W;
    Wide x0 = 0;
    switch (style.horizontal) {
      case Horizontal::Centre: x0 = -(S / 42); break;
      case Horizontal::Left: x0 = 2 * W / 21 + 25 * m / 38; break;
      case Horizontal::Right: x0 = -(2 * W / 21) - S / 21 - 25 * m / 38; break;
    }
    if (exact) {
      Wide sigma = 0;
      for (char ch : line) {
        const GlyphMetrics& g = Glyph(static_cast<unsigned char>(ch));
        if (ch != ' ') {
          extent.Include(x0 + (sigma + g.x_from) * W / 21, top + g.y_from * H / 21);
          extent.Include(x0 + (sigma + g.x_to) * W / 21, top + g.y_to * H / 21);
        }
        sigma += g.advance;
      }
    } else {
      extent.Include(x0 - 4 * W / 21, top - H / 2);
      extent.Include(x0 + (S + 8 * W) / 21, top + 29 * H / 21 + H / 3);
    }
  }
  if (!extent.valid) return std::nullopt;

  Wide g = stroke / 2 + 10001;
  if (style.knockout) g += std::max(H, W);
  const Wide v = style.italic ? H / 5 + 1 : 0;
  const bool label_exact = exact && !style.italic && !style.knockout;

  Wide xl = extent.min_x - g - v;
  Wide xh = extent.max_x + g + v;
  if (style.mirrored) {
    xl = -(extent.max_x + g + v);
    xh = g + v - extent.min_x;
  }
  Wide yl = extent.min_y - g;
  Wide yh = extent.max_y + g;
  if (inside_footprint) {
    const Wide hx = std::max(xh, -xl);
    const Wide hy = std::max(extent.max_y + g, g - extent.min_y);
    xl = -hx;
    xh = hx;
    yl = -hy;
    yh = hy;
  }

  const Point anchor = ParsePoint(*at);
  const int64_t written = at->At(3) != nullptr ? ParseAngle(Atom(*at, 3), at->location) : 0;
  const int64_t angle = written - rotation;
  Graphic graphic;
  graphic.kind = GraphicKind::Polygon;
  graphic.points = {TurnedAbout(anchor, ClampOffset(xl), ClampOffset(yl), angle),
                    TurnedAbout(anchor, ClampOffset(xh), ClampOffset(yl), angle),
                    TurnedAbout(anchor, ClampOffset(xh), ClampOffset(yh), angle),
                    TurnedAbout(anchor, ClampOffset(xl), ClampOffset(yh), angle)};
  graphic.layer = ParseLayer(list);
  graphic.filled = true;
  std::string shown(text.substr(0, 24));
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  graphic.label = "text '" + shown + (text.size() > 24 ? "...'" : "'");
  if (!label_exact) graphic.label += " (approximate)";
  return graphic;
}

}  // namespace router::kicad::detail
