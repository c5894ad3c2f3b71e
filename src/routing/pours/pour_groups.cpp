#include "routing/pours/pour_groups.h"

#include <map>

namespace router::routing::pours {

NodeSet::NodeSet(uint64_t count) : parent(count) {
  for (uint64_t i = 0; i < count; ++i) parent[i] = i;
}

uint64_t NodeSet::Add() {
  parent.push_back(parent.size());
  return parent.size() - 1;
}

uint64_t NodeSet::Find(uint64_t element) {
  while (parent[element] != element) {
    parent[element] = parent[parent[element]];
    element = parent[element];
  }
  return element;
}

void NodeSet::Join(uint64_t a, uint64_t b) {
  const uint64_t ra = Find(a);
  const uint64_t rb = Find(b);
  if (ra == rb) return;
  if (ra < rb) {
    parent[rb] = ra;
  } else {
    parent[ra] = rb;
  }
}

PouredNetGroups GroupPads(const std::string& name, const std::vector<PadKey>& pads, NodeSet& set) {
  PouredNetGroups out;
  out.net = name;
  out.pads = pads.size();
  // Root order is the order of each group's first pad: pads take their nodes
  // in board order before any other copper does.
  std::map<uint64_t, std::vector<size_t>> by_root;
  for (size_t i = 0; i < pads.size(); ++i) by_root[set.Find(pads[i].node)].push_back(i);
  std::vector<const std::vector<size_t>*> groups;
  for (const auto& [root, members] : by_root) groups.push_back(&members);
  out.groups = groups.size();
  size_t largest = 0;
  for (size_t g = 1; g < groups.size(); ++g) {
    if (groups[g]->size() > groups[largest]->size()) largest = g;
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g == largest) continue;
    for (const size_t i : *groups[g]) out.apart.push_back(pads[i].label);
  }
  auto pairs = [&](const std::vector<size_t>& members) {
    std::vector<std::pair<uint64_t, uint64_t>> list;
    for (const size_t i : members) list.emplace_back(pads[i].footprint, pads[i].pad);
    return list;
  };
  if (!groups.empty()) out.pad_groups.push_back(pairs(*groups[largest]));
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g != largest) out.pad_groups.push_back(pairs(*groups[g]));
  }
  return out;
}

std::string PadLabel(const Footprint& footprint, const Pad& pad) { return footprint.reference + ":" + pad.number; }

}  // namespace router::routing::pours
