#include "kicad/kicad_placement_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "kicad/kicad_writer.h"

namespace router::kicad {
namespace {

// ---------------------------------------------------------------------------
// Board text scanner
//
// One pass over the board document records, for every parenthesised list, the
// byte ranges of the list and of its own atoms. Nothing is decoded: an atom is
// a range of the input bytes and a quoted atom keeps its quotes, so an edit can
// replace exactly the bytes it means and nothing else.

struct Range {
  uint64_t begin = 0;
  uint64_t end = 0;
};

struct Node {
  uint64_t begin = 0;  // the opening parenthesis
  uint64_t end = 0;    // one past the closing parenthesis
  // The node's atoms and children live in the scanner's flat arrays, each
  // node's run contiguous and in text order. Index 0 of the atoms is the name.
  uint64_t first_atom = 0;
  uint64_t atom_count = 0;
  uint64_t first_child = 0;
  uint64_t child_count = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Scans the list whose opening parenthesis is at `pos` and everything in it.
  // Returns the list's node index with `pos` one past its closing parenthesis,
  // or none when the list (or a quoted atom in it) is not closed. Works with an
  // explicit stack: a board file is outside input and may nest arbitrarily.
  std::optional<uint64_t> List(uint64_t& pos) {
    if (pos >= text_.size() || text_[pos] != '(') return std::nullopt;
    struct Open {
      uint64_t node;
      uint64_t atom_mark;   // where this list's pending atoms start in pending_atoms_
      uint64_t child_mark;  // likewise in pending_children_
    };
    std::vector<Open> open;
    const auto open_list = [&](uint64_t at) {
      const uint64_t index = nodes_.size();
      nodes_.push_back(Node{at, at, 0, 0, 0, 0});
      if (!open.empty()) pending_children_.push_back(index);
      open.push_back(Open{index, pending_atoms_.size(), pending_children_.size()});
    };
    open_list(pos);
    uint64_t i = pos + 1;
    const uint64_t n = text_.size();
    while (i < n) {
      const char c = text_[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i;
        continue;
      }
      if (c == '(') {
        open_list(i);
        ++i;
        continue;
      }
      if (c == ')') {
        const Open top = open.back();
        open.pop_back();
        Node& node = nodes_[top.node];
        node.end = i + 1;
        node.first_atom = atoms_.size();
        node.atom_count = pending_atoms_.size() - top.atom_mark;
        atoms_.insert(atoms_.end(), pending_atoms_.begin() + static_cast<std::ptrdiff_t>(top.atom_mark),
                      pending_atoms_.end());
        pending_atoms_.resize(top.atom_mark);
        node.first_child = children_.size();
        node.child_count = pending_children_.size() - top.child_mark;
        children_.insert(children_.end(), pending_children_.begin() + static_cast<std::ptrdiff_t>(top.child_mark),
                         pending_children_.end());
        pending_children_.resize(top.child_mark);
        ++i;
        if (open.empty()) {
          pos = i;
          return top.node;
        }
        continue;
      }
      const uint64_t start = i;
      if (c == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          if (text_[i] == '\\') {
            i += 2;  // the escaped byte belongs to the atom, whatever it is
            continue;
          }
          if (text_[i] == '"') {
            ++i;
            closed = true;
            break;
          }
          ++i;
        }
        if (!closed) return Fail();
      } else {
        while (i < n) {
          const char b = text_[i];
          if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '(' || b == ')') break;
          ++i;
        }
      }
      pending_atoms_.push_back(Range{start, i});
    }
    return Fail();
  }

  const Node& node(uint64_t index) const { return nodes_[index]; }
  uint64_t atom_count(uint64_t index) const { return nodes_[index].atom_count; }

  // Atom `i` of a node; an empty view when the node has fewer atoms.
  std::string_view Atom(uint64_t index, uint64_t i) const {
    const Node& n = nodes_[index];
    if (i >= n.atom_count) return {};
    const Range r = atoms_[n.first_atom + i];
    return text_.substr(r.begin, r.end - r.begin);
  }

  std::string_view Name(uint64_t index) const { return Atom(index, 0); }

  // The node's direct children in text order.
  std::pair<const uint64_t*, const uint64_t*> Children(uint64_t index) const {
    const Node& n = nodes_[index];
    const uint64_t* first = children_.data() + n.first_child;
    return {first, first + n.child_count};
  }

  // The first direct child named `name` (compared byte for byte, quotes
  // included), or none.
  std::optional<uint64_t> Child(uint64_t index, std::string_view name) const {
    const auto [first, last] = Children(index);
    for (const uint64_t* c = first; c != last; ++c) {
      if (Name(*c) == name) return *c;
    }
    return std::nullopt;
  }

  std::string_view Text(uint64_t begin, uint64_t end) const { return text_.substr(begin, end - begin); }
  std::string_view text() const { return text_; }

 private:
  // Nodes made before a failure stay in the list and are never used.
  std::optional<uint64_t> Fail() {
    pending_atoms_.clear();
    pending_children_.clear();
    return std::nullopt;
  }

  std::string_view text_;
  std::vector<Node> nodes_;
  std::vector<Range> atoms_;
  std::vector<uint64_t> children_;
  std::vector<Range> pending_atoms_;
  std::vector<uint64_t> pending_children_;
};

// The offset of the first "(kicad_pcb" in the text.
std::optional<uint64_t> FindBoardList(std::string_view text) {
  const auto at = text.find("(kicad_pcb");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// ---------------------------------------------------------------------------
// Edit list

struct Edit {
  uint64_t begin = 0;
  uint64_t end = 0;
  std::string text;
};

// Applies the edits to the text. Edits are taken in list order and one that
// overlaps an edit already taken is dropped, so the first edit of a range
// always wins and no byte is edited twice. Two ranges overlap when they share
// a byte or when an insertion falls strictly inside a replaced range; an
// insertion at either end of a replaced range does not overlap it. Insertions
// at one offset keep their list order and come before a range replaced from
// that offset. The result is assembled front to back in one pass, which gives
// the same text as applying the edits from the end towards the start.
std::string ApplyEdits(std::string_view text, std::vector<Edit> edits) {
  const uint64_t size = text.size();
  std::map<uint64_t, uint64_t> ranges;  // accepted non-empty ranges, begin -> end
  std::set<uint64_t> insertions;        // accepted insertion offsets
  std::vector<uint64_t> taken;
  taken.reserve(edits.size());
  for (uint64_t k = 0; k < edits.size(); ++k) {
    Edit& e = edits[k];
    if (e.begin > e.end) continue;
    e.begin = std::min(e.begin, size);
    e.end = std::min(e.end, size);
    auto after = ranges.upper_bound(e.begin);  // first range beginning past e.begin
    if (e.begin == e.end) {
      if (after != ranges.begin() && std::prev(after)->second > e.begin && std::prev(after)->first < e.begin) {
        continue;
      }
      insertions.insert(e.begin);
    } else {
      if (after != ranges.begin() && std::prev(after)->second > e.begin) continue;  // starts at or before
      if (after != ranges.end() && after->first < e.end) continue;
      const auto inside = insertions.upper_bound(e.begin);
      if (inside != insertions.end() && *inside < e.end) continue;
      ranges.emplace(e.begin, e.end);
    }
    taken.push_back(k);
  }
  std::stable_sort(taken.begin(), taken.end(), [&](uint64_t a, uint64_t b) {
    const Edit& ea = edits[a];
    const Edit& eb = edits[b];
    if (ea.begin != eb.begin) return ea.begin < eb.begin;
    return (ea.end - ea.begin) < (eb.end - eb.begin);  // an insertion before a replacement
  });
  uint64_t out_size = size;
  for (const uint64_t k : taken) out_size += edits[k].text.size();
  std::string out;
  out.reserve(out_size);
  uint64_t cursor = 0;
  for (const uint64_t k : taken) {
    const Edit& e = edits[k];
    out.append(text.substr(cursor, e.begin - cursor));
    out.append(e.text);
    cursor = e.end;
  }
  out.append(text.substr(cursor));
  return out;
}

// ---------------------------------------------------------------------------
// Small text helpers

// Decimal text to a fixed-point integer with `decimals` places: an optional
// sign, digits, and optionally "." with more digits; fraction digits past
// `decimals` are dropped (toward zero). None for anything else, and for a
// value outside the signed 64-bit range.
std::optional<int64_t> Fixed(std::string_view text, int decimals) {
  if (text.empty()) return std::nullopt;
  uint64_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // The magnitude may reach 2^63 for the most negative value.
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 63;
  unsigned __int128 whole = 0;
  uint64_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
    if (whole > kLimit) return std::nullopt;
    ++digits;
  }
  unsigned __int128 fraction = 0;
  int used = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (used < decimals) {
        fraction = fraction * 10 + static_cast<unsigned>(text[i] - '0');
        ++used;
      }
      ++digits;
    }
  }
  if (i != text.size() || digits == 0) return std::nullopt;
  for (; used < decimals; ++used) fraction *= 10;
  unsigned __int128 magnitude = whole;
  for (int k = 0; k < decimals; ++k) {
    magnitude *= 10;
    if (magnitude > kLimit) return std::nullopt;
  }
  magnitude += fraction;
  if (magnitude > kLimit || (!negative && magnitude == kLimit)) return std::nullopt;
  if (negative) {
    if (magnitude == kLimit) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
  }
  return static_cast<int64_t>(magnitude);
}

// True when the version atom reads as a number whose integer part is above
// 20259999: such boards name a pad's net by its name alone.
bool NetsByNameOnly(std::string_view version) {
  uint64_t i = 0;
  bool negative = false;
  if (i < version.size() && (version[i] == '+' || version[i] == '-')) {
    negative = version[i] == '-';
    ++i;
  }
  const uint64_t digits_begin = i;
  uint64_t value = 0;
  for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(version[i] - '0'), uint64_t{1} << 40);
  }
  if (i == digits_begin) return false;
  if (i < version.size() && version[i] == '.') {
    ++i;
    while (i < version.size() && version[i] >= '0' && version[i] <= '9') ++i;
  }
  if (i != version.size()) return false;
  return !negative && value > 20259999;
}

// Reduces a value modulo 360000 into [0, 360000).
int64_t TurnPositive(__int128 millidegrees) {
  __int128 a = millidegrees % 360000;
  if (a < 0) a += 360000;
  return static_cast<int64_t>(a);
}

// ---------------------------------------------------------------------------
// Footprint placement rewriting

struct Turn {
  __int128 delta = 0;  // new rotation minus the file's, millidegrees
  double cos = 1.0;
  double sin = 0.0;
  int64_t old_x = 0;
  int64_t old_y = 0;
  int64_t new_x = 0;
  int64_t new_y = 0;
};

void Append(std::string& out, std::string_view piece) { out.append(piece.data(), piece.size()); }

// The pad and text angle rule: the angle atom turns by delta; atoms 1 and 2
// and everything after the angle are kept as written.
void TurnAngle(const Scanner& scan, uint64_t at, const Turn& turn, bool text, std::vector<Edit>& edits) {
  if (scan.atom_count(at) < 3) return;
  int64_t old = 0;
  if (scan.atom_count(at) >= 4) {
    const auto read = Fixed(scan.Atom(at, 3), 3);
    if (!read) return;
    old = *read;
  }
  int64_t a = TurnPositive(static_cast<__int128>(old) + turn.delta);
  if (text) {
    // Texts stay readable: never upside down, so between -89.999 and 90.
    if (a >= 90001 && a <= 270000) {
      a -= 180000;
    } else if (a > 180000) {
      a -= 360000;
    }
  }
  std::string out = "(at ";
  Append(out, scan.Atom(at, 1));
  out.push_back(' ');
  Append(out, scan.Atom(at, 2));
  if (a != 0) {
    out.push_back(' ');
    out += FormatDegrees(a);
  }
  for (uint64_t i = 4; i < scan.atom_count(at); ++i) {
    out.push_back(' ');
    Append(out, scan.Atom(at, i));
  }
  out.push_back(')');
  const Node& node = scan.node(at);
  edits.push_back(Edit{node.begin, node.end, std::move(out)});
}

// llround(value) added to base, when the sum is a 64-bit value.
std::optional<int64_t> OffsetBy(int64_t base, double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return std::nullopt;
  const __int128 sum = static_cast<__int128>(base) + std::llround(value);
  if (sum > std::numeric_limits<int64_t>::max() || sum < std::numeric_limits<int64_t>::min()) return std::nullopt;
  return static_cast<int64_t>(sum);
}

// The coordinate rule: every xy and at list under a footprint's point or zone
// child is turned about the footprint's old origin and carried to its new one.
void MoveCoordinates(const Scanner& scan, uint64_t root, const Turn& turn, std::vector<Edit>& edits) {
  std::vector<uint64_t> stack{root};
  while (!stack.empty()) {
    const uint64_t index = stack.back();
    stack.pop_back();
    const std::string_view name = scan.Name(index);
    const bool xy = name == "xy";
    if ((xy || name == "at") && scan.atom_count(index) >= 3) {
      const auto x = Fixed(scan.Atom(index, 1), 6);
      const auto y = Fixed(scan.Atom(index, 2), 6);
      if (!x || !y) continue;
      const double dx = static_cast<double>(static_cast<__int128>(*x) - turn.old_x);
      const double dy = static_cast<double>(static_cast<__int128>(*y) - turn.old_y);
      const auto nx = OffsetBy(turn.new_x, dx * turn.cos + dy * turn.sin);
      const auto ny = OffsetBy(turn.new_y, dy * turn.cos - dx * turn.sin);
      if (!nx || !ny) continue;
      std::string out = "(";
      Append(out, name);
      out.push_back(' ');
      out += FormatMillimetres(*nx);
      out.push_back(' ');
      out += FormatMillimetres(*ny);
      for (uint64_t i = 3; i < scan.atom_count(index); ++i) {
        out.push_back(' ');
        Append(out, scan.Atom(index, i));
      }
      out.push_back(')');
      const Node& node = scan.node(index);
      edits.push_back(Edit{node.begin, node.end, std::move(out)});
      continue;
    }
    if (xy) continue;
    const auto [first, last] = scan.Children(index);
    for (const uint64_t* c = last; c != first;) stack.push_back(*--c);
  }
}

// Gives one pad the net text `net` (or removes its net when `net` is empty).
void SetPadNet(const Scanner& scan, uint64_t pad, const std::string& net, std::vector<Edit>& edits) {
  const std::string_view text = scan.text();
  const Node& pad_node = scan.node(pad);
  if (const auto current = scan.Child(pad, "net")) {
    const Node& node = scan.node(*current);
    if (!net.empty()) {
      edits.push_back(Edit{node.begin, node.end, net});
      return;
    }
    // Remove the list with the blanks before it, and the line break before
    // those when the list stood on its own line.
    uint64_t from = node.begin;
    while (from > pad_node.begin + 1 && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
    if (from > pad_node.begin + 1 && text[from - 1] == '\n') {
      --from;
      if (from > pad_node.begin + 1 && text[from - 1] == '\r') --from;
    }
    edits.push_back(Edit{from, node.end, std::string()});
    return;
  }
  if (net.empty()) return;
  const auto uuid = scan.Child(pad, "uuid");
  const uint64_t a = uuid ? scan.node(*uuid).begin : pad_node.end - 1;
  uint64_t p = a;
  while (p > pad_node.begin + 1 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
  if (uuid && p > pad_node.begin + 1 && text[p - 1] == '\n') {
    // The net takes the uuid's line and indentation; the uuid moves to a new
    // line indented the same, with the file's own line break.
    const bool crlf = p - 1 > pad_node.begin + 1 && text[p - 2] == '\r';
    std::string out = net;
    out += crlf ? "\r\n" : "\n";
    Append(out, text.substr(p, a - p));
    edits.push_back(Edit{a, a, std::move(out)});
    return;
  }
  edits.push_back(Edit{a, a, net + " "});
}

struct FootprintContext {
  const Scanner& scan;
  bool nets_by_name = false;
  std::vector<Edit>& edits;
  std::vector<std::string>& missing;
};

// Reads the reference of one footprint list: its Reference property or its
// reference text, without the quotes.
std::string ReferenceOf(const Scanner& scan, uint64_t footprint) {
  const auto [first, last] = scan.Children(footprint);
  for (const uint64_t* c = first; c != last; ++c) {
    const std::string_view name = scan.Name(*c);
    const std::string_view kind = scan.Atom(*c, 1);
    if ((name == "property" && kind == "\"Reference\"") || (name == "fp_text" && kind == "reference")) {
      std::string_view reference = scan.Atom(*c, 2);
      if (reference.size() > 1 && reference.front() == '"') reference = reference.substr(1, reference.size() - 2);
      return std::string(reference);
    }
  }
  return std::string();
}

// Returns true when the footprint was matched and processed.
bool RewriteFootprint(FootprintContext& context, uint64_t footprint,
                      const std::map<std::string, const FootprintPlacement*, std::less<>>& placed) {
  const Scanner& scan = context.scan;
  const std::string reference = ReferenceOf(scan, footprint);
  const auto found = placed.find(reference);
  if (found == placed.end()) return false;
  const auto at = scan.Child(footprint, "at");
  if (!at) return false;
  const FootprintPlacement& placement = *found->second;
  const auto x = Fixed(scan.Atom(*at, 1), 6);
  const auto y = Fixed(scan.Atom(*at, 2), 6);
  std::optional<int64_t> angle = 0;
  if (scan.atom_count(*at) >= 4) angle = Fixed(scan.Atom(*at, 3), 3);
  if (!x || !y || !angle) return false;

  Turn turn;
  turn.delta = static_cast<__int128>(placement.rotation) - *angle;
  turn.old_x = *x;
  turn.old_y = *y;
  turn.new_x = placement.x;
  turn.new_y = placement.y;

  if (turn.delta != 0 || *x != placement.x || *y != placement.y) {
    int64_t r = placement.rotation % 360000;
    if (r < -179999) r += 360000;
    if (r > 180000) r -= 360000;
    std::string out = "(at " + FormatMillimetres(placement.x) + " " + FormatMillimetres(placement.y);
    if (r != 0) out += " " + FormatDegrees(r);
    out += ")";
    const Node& node = scan.node(*at);
    context.edits.push_back(Edit{node.begin, node.end, std::move(out)});
  }

  // Pad nets. A pad already given a net by an earlier entry keeps it: with
  // repeated pad numbers the first entry decides, and no list is edited twice.
  std::set<uint64_t> pads_done;
  for (const PadNetChange& change : placement.pads) {
    std::string net;
    if (change.net != 0 || !change.net_name.empty()) {
      net = context.nets_by_name ? "(net " + Quoted(change.net_name) + ")"
                                 : "(net " + std::to_string(change.net) + " " + Quoted(change.net_name) + ")";
    }
    const std::string quoted_number = Quoted(change.number);
    bool matched = false;
    const auto [first, last] = scan.Children(footprint);
    for (const uint64_t* c = first; c != last; ++c) {
      if (scan.Name(*c) != "pad") continue;
      const std::string_view number = scan.Atom(*c, 1);
      if (number != quoted_number && number != change.number) continue;
      matched = true;
      if (!pads_done.insert(*c).second) continue;
      SetPadNet(scan, *c, net, context.edits);
    }
    if (!matched) context.missing.push_back(reference + " pad " + change.number);
  }

  // Angles and the coordinates of contained zones and points.
  const double radians = static_cast<double>(turn.delta) / 1000.0 * std::numbers::pi / 180.0;
  turn.cos = std::cos(radians);
  turn.sin = std::sin(radians);
  const auto [first, last] = scan.Children(footprint);
  for (const uint64_t* c = first; c != last; ++c) {
    const std::string_view name = scan.Name(*c);
    if (turn.delta != 0 && (name == "pad" || name == "property" || name == "fp_text")) {
      if (const auto child_at = scan.Child(*c, "at")) TurnAngle(scan, *child_at, turn, name != "pad", context.edits);
    } else if (name == "point" || name == "zone") {
      MoveCoordinates(scan, *c, turn, context.edits);
    }
  }
  return true;
}

}  // namespace

std::string FormatDegrees(int64_t millidegrees) { return FormatDecimal(millidegrees, 3); }

FootprintRewrite RewriteFootprints(std::string_view text, const std::vector<FootprintPlacement>& placements) {
  FootprintRewrite result;
  const auto board_at = FindBoardList(text);
  if (!board_at) return result;
  Scanner scan(text);
  uint64_t pos = *board_at;
  const auto board = scan.List(pos);
  if (!board) return result;

  std::map<std::string, const FootprintPlacement*, std::less<>> placed;
  for (const FootprintPlacement& placement : placements) placed.emplace(placement.reference, &placement);

  bool nets_by_name = false;
  if (const auto version = scan.Child(*board, "version")) nets_by_name = NetsByNameOnly(scan.Atom(*version, 1));

  std::vector<Edit> edits;
  std::vector<std::string> missing;
  std::set<std::string, std::less<>> found;
  FootprintContext context{scan, nets_by_name, edits, missing};
  const auto [first, last] = scan.Children(*board);
  for (const uint64_t* c = first; c != last; ++c) {
    if (scan.Name(*c) != "footprint") continue;
    if (RewriteFootprint(context, *c, placed)) {
      found.insert(ReferenceOf(scan, *c));
      ++result.rewritten;
    }
  }
  for (const FootprintPlacement& placement : placements) {
    if (!found.contains(placement.reference)) missing.push_back(placement.reference);
  }
  result.missing = std::move(missing);
  result.text = ApplyEdits(text, std::move(edits));
  return result;
}

std::string RewriteZoneFills(std::string_view text, const std::vector<Zone>& zones) {
  const auto board_at = FindBoardList(text);
  if (!board_at) return std::string();
  Scanner scan(text);
  uint64_t pos = *board_at;
  const auto board = scan.List(pos);
  if (!board) return std::string();

  std::vector<Edit> edits;
  uint64_t i = 0;
  const auto [first, last] = scan.Children(*board);
  for (const uint64_t* c = first; c != last; ++c) {
    if (scan.Name(*c) != "zone" || scan.Child(*c, "keepout")) continue;
    if (i >= zones.size()) return std::string();
    const auto [zfirst, zlast] = scan.Children(*c);
    for (const uint64_t* z = zfirst; z != zlast; ++z) {
      const std::string_view name = scan.Name(*z);
      if (name == "filled_polygon" || name == "fill_segments") {
        const Node& node = scan.node(*z);
        edits.push_back(Edit{node.begin, node.end, std::string()});
      }
    }
    const Zone& zone = zones[i];
    std::string fill;
    for (uint64_t f = 0; f < zone.fills.size(); ++f) {
      if (f >= zone.fill_layers.size() || zone.fill_layers[f].empty()) return std::string();
      fill += "\n (filled_polygon (layer " + Quoted(zone.fill_layers[f]) + ") (pts";
      for (const Point& p : zone.fills[f]) {
        fill += " (xy " + FormatMillimetres(p.x) + " " + FormatMillimetres(p.y) + ")";
      }
      fill += "))";
    }
    const uint64_t close = scan.node(*c).end - 1;
    edits.push_back(Edit{close, close, std::move(fill)});
    ++i;
  }
  if (i != zones.size()) return std::string();
  return ApplyEdits(text, std::move(edits));
}

}  // namespace router::kicad
