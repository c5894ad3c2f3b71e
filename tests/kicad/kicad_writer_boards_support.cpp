#include "kicad_writer_boards_support.h"

#include "support/test_paths.h"

#include <algorithm>
#include <cctype>
#include <cctype>
#include <map>
#include <optional>
#include <tuple>

namespace router::kicad::writer_testing {
namespace {

// A parsed list: its atoms (quotes removed) and its nested lists.
struct Item {
  std::vector<std::string> atoms;
  std::vector<Item> lists;

  const Item* Child(std::string_view name) const {
    for (const Item& list : lists) {
      if (!list.atoms.empty() && list.atoms[0] == name) return &list;
    }
    return nullptr;
  }
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Item> Parse() {
    const size_t at = text_.find("(kicad_pcb");
    if (at == std::string_view::npos) return std::nullopt;
    pos_ = at;
    return List(0);
  }

 private:
  std::optional<Item> List(int depth) {
    if (depth > 200) return std::nullopt;
    Item item;
    ++pos_;  // the opening parenthesis
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '(') {
        auto nested = List(depth + 1);
        if (!nested) return std::nullopt;
        item.lists.push_back(std::move(*nested));
      } else if (c == ')') {
        ++pos_;
        return item;
      } else if (c == '"') {
        std::string atom;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
          if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
          atom.push_back(text_[pos_++]);
        }
        ++pos_;
        item.atoms.push_back(std::move(atom));
      } else {
        const size_t start = pos_;
        while (pos_ < text_.size() && std::string_view(" \t\r\n()").find(text_[pos_]) == std::string_view::npos) {
          ++pos_;
        }
        item.atoms.emplace_back(text_.substr(start, pos_ - start));
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Millimetre text to nanometres, exactly.
int64_t Nanometres(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int64_t whole = 0;
  for (; i < text.size() && text[i] != '.'; ++i) whole = whole * 10 + (text[i] - '0');
  int64_t fraction = 0;
  int digits = 0;
  if (i < text.size()) {
    for (++i; i < text.size() && digits < 6; ++i, ++digits) fraction = fraction * 10 + (text[i] - '0');
  }
  for (; digits < 6; ++digits) fraction *= 10;
  const int64_t value = whole * 1000000 + fraction;
  return negative ? -value : value;
}

Point PointOf(const Item* list) {
  if (list == nullptr || list->atoms.size() < 3) return Point{};
  return Point{Nanometres(list->atoms[1]), Nanometres(list->atoms[2])};
}

int64_t LengthOf(const Item* list) {
  return list == nullptr || list->atoms.size() < 2 ? 0 : Nanometres(list->atoms[1]);
}

int32_t NetOf(const Item& item, const std::vector<Net>& nets) {
  const Item* net = item.Child("net");
  if (net == nullptr || net->atoms.size() < 2) return 0;
  const std::string& value = net->atoms[1];
  if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-')) {
    return static_cast<int32_t>(std::stol(value));
  }
  for (const Net& n : nets) {
    if (n.name == value) return n.code;
  }
  return -2;
}

using SegmentKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int, int64_t, int32_t>;
using ArcKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int, int64_t, int32_t>;
using ViaKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int32_t, int, int>;

SegmentKey Key(const routing::RouteSegment& s) {
  return {s.start.x, s.start.y, s.end.x, s.end.y, s.layer, s.width, s.net};
}
ArcKey Key(const routing::RouteArc& a) {
  return {a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y, a.layer, a.width, a.net};
}
ViaKey Key(const routing::RouteVia& v) {
  return {v.position.x, v.position.y, v.diameter, v.drill, v.net, v.top, v.bottom};
}

template <typename T>
std::vector<T> Beyond(const std::vector<T>& more, const std::vector<T>& less) {
  std::map<decltype(Key(T{})), int> counts;
  for (const T& item : less) ++counts[Key(item)];
  std::vector<T> out;
  for (const T& item : more) {
    auto found = counts.find(Key(item));
    if (found != counts.end() && found->second > 0) {
      --found->second;
    } else {
      out.push_back(item);
    }
  }
  return out;
}

}  // namespace

std::filesystem::path BoardFile(const std::string& name, const std::string& suffix) {
  return router::testing::BoardsDir() / (name + suffix);
}

BoardCopperText ScanBoardCopper(std::string_view text) {
  BoardCopperText out;
  Parser parser(text);
  const auto board = parser.Parse();
  if (!board) return out;
  out.scanned = true;
  if (const Item* version = board->Child("version"); version && version->atoms.size() >= 2) {
    out.version = static_cast<int32_t>(std::stol(version->atoms[1]));
  }
  if (const Item* layers = board->Child("layers")) {
    for (const Item& layer : layers->lists) {
      if (layer.atoms.size() >= 2 && layer.atoms[1].size() > 3 &&
          layer.atoms[1].compare(layer.atoms[1].size() - 3, 3, ".Cu") == 0) {
        out.copper_layers.push_back(layer.atoms[1]);
      }
    }
  }
  for (const Item& list : board->lists) {
    if (list.atoms.size() >= 3 && list.atoms[0] == "net") {
      out.nets.push_back({static_cast<int32_t>(std::stol(list.atoms[1])), list.atoms[2]});
    }
  }
  const auto layer_index = [&](const std::string& name) {
    const auto at = std::find(out.copper_layers.begin(), out.copper_layers.end(), name);
    return static_cast<routing::RoutingLayer>(at - out.copper_layers.begin());
  };
  for (const Item& list : board->lists) {
    if (list.atoms.empty()) continue;
    const std::string& name = list.atoms[0];
    const Item* layer = list.Child("layer");
    const routing::RoutingLayer on =
        layer != nullptr && layer->atoms.size() >= 2 ? layer_index(layer->atoms[1]) : routing::RoutingLayer{255};
    if (name == "segment") {
      out.copper.segments.push_back({PointOf(list.Child("start")), PointOf(list.Child("end")), on,
                                     LengthOf(list.Child("width")), NetOf(list, out.nets)});
    } else if (name == "arc") {
      out.copper.arcs.push_back({PointOf(list.Child("start")), PointOf(list.Child("mid")), PointOf(list.Child("end")),
                                 on, LengthOf(list.Child("width")), NetOf(list, out.nets)});
    } else if (name == "via") {
      routing::RouteVia via;
      via.position = PointOf(list.Child("at"));
      via.diameter = LengthOf(list.Child("size"));
      via.drill = LengthOf(list.Child("drill"));
      via.net = NetOf(list, out.nets);
      if (const Item* layers = list.Child("layers"); layers && layers->atoms.size() >= 3) {
        via.top = layer_index(layers->atoms[1]);
        via.bottom = layer_index(layers->atoms.back());
      }
      out.copper.vias.push_back(via);
    }
  }
  return out;
}

routing::RoutePreview CopperBeyond(const routing::RoutePreview& more, const routing::RoutePreview& less) {
  routing::RoutePreview out;
  out.segments = Beyond(more.segments, less.segments);
  out.arcs = Beyond(more.arcs, less.arcs);
  out.vias = Beyond(more.vias, less.vias);
  return out;
}

bool SameCopper(const routing::RoutePreview& a, const routing::RoutePreview& b) {
  const routing::RoutePreview ab = CopperBeyond(a, b);
  const routing::RoutePreview ba = CopperBeyond(b, a);
  return ab.segments.empty() && ab.arcs.empty() && ab.vias.empty() && ba.segments.empty() && ba.arcs.empty() &&
         ba.vias.empty();
}

std::string RealBoardTestName(const RealBoard& board) {
  std::string name = std::filesystem::path(board.name).filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace router::kicad::writer_testing
