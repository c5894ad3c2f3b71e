#include "core/open_links.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace router {
namespace {

using UInt128 = unsigned __int128;

struct Member {
  uint64_t join = 0;
  Point position;
  bool leaf = false;
};

// Squared distance, exact below 2^128 and saturating above (only boards far
// larger than any real one get there): ordering by it is ordering by distance.
UInt128 SquaredDistance(Point a, Point b) {
  const auto magnitude = [](int64_t p, int64_t q) {
    const __int128 d = static_cast<__int128>(p) - q;
    return static_cast<UInt128>(d < 0 ? -d : d);
  };
  const UInt128 dx = magnitude(a.x, b.x);
  const UInt128 dy = magnitude(a.y, b.y);
  const UInt128 limit = std::numeric_limits<UInt128>::max() - 1;
  const UInt128 x2 = dx * dx;  // dx < 2^64, so its square fits
  const UInt128 y2 = dy * dy;
  return x2 > limit - y2 ? limit : x2 + y2;
}

void LinkNet(int32_t code, const std::string& name, std::vector<Member>& members, std::vector<Airwire>& links) {
  const size_t n = members.size();
  std::map<uint64_t, std::vector<size_t>> by_join;
  for (size_t i = 0; i < n; ++i) by_join[members[i].join].push_back(i);
  // A named pad is a leaf only when it is alone in its join group, and not
  // every pad of the net may be one.
  bool any_tree = false;
  for (Member& m : members) {
    m.leaf = m.leaf && by_join[m.join].size() == 1;
    any_tree = any_tree || !m.leaf;
  }
  if (!any_tree) {
    for (Member& m : members) m.leaf = false;
  }

  const UInt128 kUnreached = std::numeric_limits<UInt128>::max();
  std::vector<UInt128> best(n, kUnreached);
  std::vector<std::optional<size_t>> parent(n);
  // Whether a member's join group is already in the tree (the visited set
  // of join identifiers, kept per member).
  std::vector<char> visited(n, 0);
  const auto visit = [&](uint64_t join) {
    for (size_t m : by_join[join]) visited[m] = 1;
  };

  // Sources in member order, targets in member order; an equal distance
  // keeps the earlier source.
  const auto relax = [&](uint64_t join) {
    for (size_t k : by_join[join]) {
      if (members[k].leaf) continue;
      for (size_t c = 0; c < n; ++c) {
        if (visited[c]) continue;
        const UInt128 d = SquaredDistance(members[k].position, members[c].position);
        if (d < best[c]) {
          best[c] = d;
          parent[c] = k;
        }
      }
    }
  };
  // The nearest reached member of the wanted kind not yet attached; ties go
  // to the lowest index.
  const auto nearest = [&](bool leaf) -> std::optional<size_t> {
    std::optional<size_t> pick;
    for (size_t c = 0; c < n; ++c) {
      if (members[c].leaf != leaf || !parent[c] || visited[c]) continue;
      if (!pick || best[c] < best[*pick]) pick = c;
    }
    return pick;
  };
  const auto attach = [&](size_t c) {
    links.push_back(Airwire{members[*parent[c]].position, members[c].position, code, name});
    visit(members[c].join);
    relax(members[c].join);
  };

  for (size_t seed = 0; seed < n; ++seed) {
    if (members[seed].leaf) continue;
    visit(members[seed].join);
    relax(members[seed].join);
    break;
  }
  while (const std::optional<size_t> c = nearest(false)) attach(*c);
  // A leaf's group holds only the leaf, so attaching one relaxes nothing.
  while (const std::optional<size_t> c = nearest(true)) attach(*c);
}

}  // namespace

std::vector<Airwire> ShortestOpenLinks(const Board& board, const std::set<std::pair<uint64_t, uint64_t>>& leaves) {
  std::map<int32_t, std::vector<Member>> nets;
  for (size_t i = 0; i < board.footprints.size(); ++i) {
    const Footprint& footprint = board.footprints[i];
    for (size_t j = 0; j < footprint.pads.size(); ++j) {
      const Pad& pad = footprint.pads[j];
      const auto join = board.joins.find({i, j});
      if (join == board.joins.end() || pad.net <= 0) continue;
      nets[pad.net].push_back(
          Member{join->second, board.FootprintBoardPosition(footprint, pad.offset), leaves.count({i, j}) != 0});
    }
  }
  std::vector<Airwire> links;
  for (auto& [code, members] : nets) {
    std::string name;
    for (const Net& net : board.nets) {
      if (net.code == code) {
        name = net.name;
        break;
      }
    }
    if (std::find(board.poured_nets.begin(), board.poured_nets.end(), name) != board.poured_nets.end()) continue;
    LinkNet(code, name, members, links);
  }
  return links;
}

}  // namespace router
