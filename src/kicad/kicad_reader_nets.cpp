// Net identities. A board names a net by a declared number and name, by a
// number on an item, or by a name on an item; everything after the reader
// keys nets on their number. This step gives every name exactly one number,
// keeps each declared number with its declared name, and reports items whose
// number and name point at different nets.

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

// Calls visit(number, name) for every item that carries a net, in a fixed
// order: pads (footprints in board order), tracks, arcs, vias, zones, board
// graphics. Keep-outs and footprint graphics carry no net identity.
template <typename Visit>
void ForEachNetItem(Board& board, Visit&& visit) {
  for (Footprint& footprint : board.footprints) {
    for (Pad& pad : footprint.pads) visit(pad.net, pad.net_name);
  }
  for (Track& track : board.tracks) visit(track.net, track.net_name);
  for (TrackArc& arc : board.arcs) visit(arc.net, arc.net_name);
  for (Via& via : board.vias) visit(via.net, via.net_name);
  for (Zone& zone : board.zones) visit(zone.net, zone.net_name);
  for (Graphic& graphic : board.graphics) visit(graphic.net, graphic.net_name);
}

// True when the file declares `name` under `code` (a name may be declared
// more than once).
bool DeclaredAs(const std::map<std::string, std::vector<int32_t>>& declared, const std::string& name, int32_t code) {
  const auto it = declared.find(name);
  return it != declared.end() && std::find(it->second.begin(), it->second.end(), code) != it->second.end();
}

}  // namespace

void AssignNetIds(Board& board) {
  std::map<std::string, int32_t> numbers;  // name -> number, byte order
  std::set<int32_t> taken;
  std::map<std::string, std::vector<int32_t>> declared;  // every declared number of a name
  std::set<int32_t> named_numbers;

  // Declarations. A positive number is taken even without a name, so that no
  // other net is merged into it.
  for (const Net& net : board.nets) {
    if (net.code <= 0) continue;
    taken.insert(net.code);
    if (net.name.empty()) continue;
    numbers[net.name] = net.code;
    declared[net.name].push_back(net.code);
    named_numbers.insert(net.code);
  }
  // Entries a name may still fill in: a number declared without a name, and
  // a name declared without a number.
  std::map<int32_t, size_t> unnamed_entry;
  std::map<std::string, size_t> unnumbered_entry;
  for (size_t i = 0; i < board.nets.size(); ++i) {
    const Net& net = board.nets[i];
    if (net.code > 0 && net.name.empty() && named_numbers.count(net.code) == 0) unnamed_entry.emplace(net.code, i);
    if (net.code == 0 && !net.name.empty()) unnumbered_entry.emplace(net.name, i);
  }
  // Gives `name` the number `code` in the net list: fills a name-only
  // declaration of it, or else appends an entry.
  auto enter = [&](const std::string& name, int32_t code) {
    numbers[name] = code;
    taken.insert(code);
    if (auto it = unnumbered_entry.find(name); it != unnumbered_entry.end()) {
      board.nets[it->second].code = code;
      unnumbered_entry.erase(it);
    } else {
      board.nets.push_back(Net{code, name});
    }
  };

  std::set<std::string> used;
  ForEachNetItem(board, [&](int32_t&, const std::string& name) {
    if (!name.empty()) used.insert(name);
  });

  // An undeclared name that items carry together with a number keeps that
  // number, so that the items naming it without a number join the same net.
  ForEachNetItem(board, [&](int32_t& code, const std::string& name) {
    if (name.empty() || code <= 0 || numbers.count(name) != 0) return;
    if (taken.count(code) == 0) {
      enter(name, code);
    } else if (auto it = unnamed_entry.find(code); it != unnamed_entry.end()) {
      board.nets[it->second].name = name;
      numbers[name] = code;
      unnamed_entry.erase(it);
    }
  });

  // The remaining names get the smallest numbers nobody holds, in byte order.
  int32_t candidate = 1;
  for (const std::string& name : used) {
    if (numbers.count(name) != 0) continue;
    while (taken.count(candidate) != 0) ++candidate;
    enter(name, candidate);
    ++candidate;
  }

  std::stable_sort(board.nets.begin(), board.nets.end(), [](const Net& a, const Net& b) { return a.code < b.code; });

  uint64_t mismatches = 0;
  std::string first_mismatch;
  ForEachNetItem(board, [&](int32_t& code, const std::string& name) {
    if (name.empty()) return;
    const int32_t named = numbers.at(name);
    if (code == 0) {
      code = named;
    } else if (code != named && !DeclaredAs(declared, name, code)) {
      if (mismatches++ == 0) {
        first_mismatch = fmt::format("number {} with the name '{}', which is net {}", code, name, named);
      }
    }
  });

  for (const auto& [name, codes] : declared) {
    std::vector<int32_t> distinct = codes;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() < 2) continue;
    board.issues.push_back(CapabilityIssue{
        1, "KICAD_NET_DECLARED_TWICE",
        fmt::format("net '{}' is declared with the numbers {}; items that name it without a number join net {}", name,
                    fmt::join(codes, ", "), numbers.at(name))});
  }
  if (mismatches > 0) {
    board.issues.push_back(CapabilityIssue{
        1, "KICAD_NET_IDENTITY_MISMATCH",
        fmt::format("{} item(s) carry a net number and a net name that belong to different nets (first: {}); each "
                    "item keeps its number",
                    mismatches, first_mismatch)});
  }
}

}  // namespace router::kicad::detail
