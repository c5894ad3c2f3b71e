#include "routing/validation/routing_scope.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace router::routing {

bool RoutingScope::Valid() const { return issues.empty() && !nets.empty(); }

bool RoutingScope::Contains(int32_t net) const {
  const auto it = std::lower_bound(nets.begin(), nets.end(), net);
  return it != nets.end() && *it == net;
}

RoutingScope ResolveRoutingScope(const Board& board, const std::vector<std::string_view>& names) {
  RoutingScope scope;
  if (names.empty()) {
    scope.issues.push_back({"ROUTING_SELECTION_EMPTY", ""});
    return scope;
  }

  // Every net takes part, net 0 and unnamed nets included, so that selecting
  // their names is reported as ambiguous rather than as stale. std::less<>
  // lets the views be looked up without copying them.
  std::map<std::string, std::vector<int32_t>, std::less<>> by_name;
  for (const Net& net : board.nets) by_name[net.name].push_back(net.code);

  std::set<std::string_view> met;
  for (const std::string_view name : names) {
    if (!met.insert(name).second) {
      scope.issues.push_back({"ROUTING_SELECTION_DUPLICATE", std::string(name)});
      continue;
    }
    const auto found = by_name.find(name);
    if (found == by_name.end()) {
      scope.issues.push_back({"ROUTING_SELECTION_STALE", std::string(name)});
    } else if (found->second.size() == 1 && found->second.front() > 0) {
      scope.nets.push_back(found->second.front());
    } else {
      scope.issues.push_back({"ROUTING_SELECTION_AMBIGUOUS", std::string(name)});
    }
  }

  if (!scope.issues.empty()) {
    scope.nets.clear();
  } else {
    std::sort(scope.nets.begin(), scope.nets.end());
  }
  return scope;
}

}  // namespace router::routing
