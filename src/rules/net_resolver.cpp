#include <algorithm>
#include <memory>
#include <utility>

#include "rules/declarations.h"

namespace router::rules {

namespace {

struct Candidate {
  int32_t code = 0;
  std::string name;
  std::string net_class;
};

using Selection = std::optional<std::vector<int32_t>>;

// Candidates are held in ascending code order with repeats of a code kept,
// so every selection built by walking them comes out ascending; repeats are
// dropped at the end.
class Resolver {
 public:
  explicit Resolver(std::vector<Candidate> candidates) : candidates_(std::move(candidates)) {}

  Selection Resolve(const RuleScope& scope) const {
    using Kind = RuleScope::Kind;
    switch (scope.kind) {
      case Kind::everything:
        return Where([](const Candidate&) { return true; });
      case Kind::nets:
        return Where([&](const Candidate& c) {
          return Contains(scope.names, c.name) ||
                 std::find(scope.net_codes.begin(), scope.net_codes.end(), c.code) != scope.net_codes.end();
        });
      case Kind::net_class:
        return Where([&](const Candidate& c) { return Contains(scope.names, c.net_class); });
      case Kind::all_of:
      case Kind::any_of: {
        std::vector<int32_t> result;
        bool first = true;
        for (const RuleScope& part : scope.parts) {
          Selection selection = Resolve(part);
          if (!selection) return std::nullopt;
          if (scope.kind == Kind::any_of) {
            std::vector<int32_t> merged;
            std::set_union(result.begin(), result.end(), selection->begin(), selection->end(),
                           std::back_inserter(merged));
            result = std::move(merged);
          } else if (first) {
            result = std::move(*selection);
          } else {
            std::vector<int32_t> kept;
            std::set_intersection(result.begin(), result.end(), selection->begin(), selection->end(),
                                  std::back_inserter(kept));
            result = std::move(kept);
          }
          first = false;
        }
        return result;
      }
      case Kind::not_: {
        if (scope.parts.size() != 1) return std::nullopt;
        Selection inner = Resolve(scope.parts.front());
        if (!inner) return std::nullopt;
        return Where([&](const Candidate& c) { return !std::binary_search(inner->begin(), inner->end(), c.code); });
      }
      default:
        return std::nullopt;
    }
  }

 private:
  static bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  template <typename Test>
  std::vector<int32_t> Where(Test test) const {
    std::vector<int32_t> codes;
    for (const Candidate& candidate : candidates_) {
      if (test(candidate) && (codes.empty() || codes.back() != candidate.code)) codes.push_back(candidate.code);
    }
    return codes;
  }

  std::vector<Candidate> candidates_;
};

}  // namespace

NetResolver NetResolverFor(const Board& board, const std::map<std::string, std::string>& net_classes) {
  std::vector<Candidate> candidates;
  for (const Net& net : board.nets) {
    if (net.code <= 0) continue;
    auto found = net_classes.find(net.name);
    candidates.push_back({net.code, net.name, found != net_classes.end() ? found->second : "Default"});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.code < b.code; });
  auto resolver = std::make_shared<const Resolver>(std::move(candidates));
  return [resolver](const RuleScope& scope) { return resolver->Resolve(scope); };
}

}  // namespace router::rules
