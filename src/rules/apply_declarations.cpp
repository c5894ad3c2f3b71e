#include <string>
#include <utility>

#include "rules/config_records.h"
#include "rules/declarations.h"
#include "rules/kernel_table.h"
#include "rules/rule_texts.h"

namespace router::rules {

namespace {

constexpr const char* kScopedKernels = "the clearance, trace_width, via_geometry and net_class kernels over nets";

RuleRecord RecordOf(const Declaration& declaration) {
  RuleRecord record;
  record.id = declaration.id;
  record.zone = declaration.zone.value_or(RuleZone::policy);
  record.kind = declaration.kind.value_or(RuleKind::weighted);
  record.weight = declaration.weight;
  if (record.kind == RuleKind::weighted && !record.weight) record.weight = 1.0;
  record.scope = declaration.scope;
  record.parameters = declaration.parameters;
  record.source = declaration.source;
  record.kernel = declaration.kernel.value_or(std::string());
  record.doc = declaration.doc;
  record.ref = declaration.ref;
  return record;
}

void AddUnsupported(Registry& registry, const Declaration& declaration, std::string reason) {
  RuleRecord record = RecordOf(declaration);
  if (record.kernel.empty()) record.kernel = "(none)";
  if (registry.Find(declaration.id) == nullptr) {
    registry.Add(std::move(record));
    registry.Mark(declaration.id, RuleStatus::unsupported, std::move(reason));
  } else {
    registry.Note(declaration.id, "refused from " + declaration.source + ": " + reason);
  }
}

// A length of an entry whatever its status; 0 when there is none.
int64_t BaseLength(const Registry& registry, std::string_view id, const char* parameter) {
  const RuleEntry* entry = registry.Find(id);
  if (entry == nullptr) return 0;
  auto found = entry->parameters.find(parameter);
  return found == entry->parameters.end() ? 0 : NumericReading(found->second);
}

std::string PerNetId(int32_t code) { return "geometry.net." + std::to_string(code); }

// The per-net rule of a net before any scope changes it: the board-wide
// width, clearance and via.
RuleRecord NetBase(const Registry& registry, int32_t code) {
  RuleRecord record;
  record.id = PerNetId(code);
  record.zone = RuleZone::geometry;
  record.kind = RuleKind::hard;
  record.scope.kind = RuleScope::Kind::nets;
  record.scope.net_codes = {code};
  record.source = "default";
  record.kernel = "net_class";
  record.doc = "This net's width, clearance and via; the board's defaults until something scopes it.";
  record.parameters = {{"width", LengthValue(BaseLength(registry, "geometry.trace_width", "width"))},
                       {"clearance", LengthValue(BaseLength(registry, "geometry.clearance", "clearance"))},
                       {"via_diameter", LengthValue(BaseLength(registry, "geometry.via", "diameter"))},
                       {"via_drill", LengthValue(BaseLength(registry, "geometry.via", "drill"))},
                       {"minimum_width", LengthValue(0)}};
  return record;
}

bool ScopedKernel(const std::string& kernel) {
  return kernel == "clearance" || kernel == "trace_width" || kernel == "via_geometry" || kernel == "net_class";
}

// The per-net parameter a scoped kernel's parameter sets, or nothing.
std::optional<std::string> PerNetParameter(const std::string& kernel, const std::string& name) {
  if (kernel == "net_class") return name;
  if (kernel == "clearance" && name == "clearance") return name;
  if (kernel == "trace_width" && name == "width") return name;
  if (kernel == "via_geometry" && name == "diameter") return std::string("via_diameter");
  if (kernel == "via_geometry" && name == "drill") return std::string("via_drill");
  return std::nullopt;
}

void ApplyDisable(Registry& registry, const Declaration& declaration, const RuleEntry* existing) {
  if (existing == nullptr) {
    AddUnsupported(registry, declaration, "disable names no rule");
  } else if (existing->kind != RuleKind::hard) {
    registry.Mark(declaration.id, RuleStatus::disabled, "by " + declaration.source + "; the router's default applies");
  } else {
    registry.Note(declaration.id, "refused from " + declaration.source + ": a hard rule cannot be disabled");
  }
}

void ApplyScoped(Registry& registry, const Declaration& declaration, const RuleEntry* existing,
                 const NetResolver& resolver) {
  const std::optional<std::vector<int32_t>> selection =
      resolver ? resolver(declaration.scope) : std::optional<std::vector<int32_t>>();
  const std::string kernel = declaration.kernel.value_or(std::string());
  if (!declaration.kernel || !ScopedKernel(kernel) || !selection) {
    AddUnsupported(registry, declaration,
                   "a scope of " + RuleScopeText(declaration.scope) + " is applied by the router only to " +
                       kScopedKernels);
    return;
  }
  if (existing != nullptr) {
    registry.Note(declaration.id,
                  "refused from " + declaration.source + ": a scoped rule needs an id of its own, not an existing one");
    return;
  }
  ParameterMap per_net;
  for (const auto& [name, value] : declaration.parameters) {
    std::optional<std::string> target = PerNetParameter(kernel, name);
    if (!target) {
      AddUnsupported(registry, declaration,
                     "kernel " + kernel + " has no per-net parameter " + name + " the router reads");
      return;
    }
    per_net[*target] = value;
  }
  registry.Add(RecordOf(declaration));
  if (selection->empty()) {
    registry.Mark(declaration.id, RuleStatus::inert, "its scope selects no net on this board");
    return;
  }
  for (int32_t code : *selection) {
    const std::string id = PerNetId(code);
    if (registry.Find(id) == nullptr) registry.Add(NetBase(registry, code));
    RuleRecord record;
    record.id = id;
    record.zone = RuleZone::geometry;
    record.kind = RuleKind::hard;
    record.parameters = per_net;
    record.source = declaration.source;
    record.kernel = "net_class";
    registry.Add(std::move(record));
  }
  registry.Mark(declaration.id, RuleStatus::applied,
                "applied to " + std::to_string(selection->size()) + " net(s) as their own rules (geometry.net.*)");
}

void ApplyChange(Registry& registry, const Declaration& declaration, const RuleEntry& existing) {
  if ((declaration.kind && *declaration.kind != existing.kind) ||
      (declaration.kernel && *declaration.kernel != existing.kernel)) {
    registry.Note(declaration.id, "refused from " + declaration.source +
                                      ": it changes the rule's kind or kernel, which a script may not");
    return;
  }
  RuleRecord record = RecordOf(declaration);
  record.zone = existing.zone;
  record.kind = existing.kind;
  record.kernel = existing.kernel;
  record.scope = existing.scope;
  record.doc = existing.doc;
  record.ref = existing.ref;
  record.weight = declaration.weight;
  registry.Add(std::move(record));
}

void ApplyNew(Registry& registry, const Declaration& declaration) {
  if (!declaration.zone || !declaration.kind || !declaration.kernel) {
    AddUnsupported(registry, declaration, "a new rule names its zone, kind and kernel");
    return;
  }
  const std::string& kernel = *declaration.kernel;
  if (FindKernel(kernel) != nullptr) {
    std::string hint;
    for (const RuleEntry& entry : registry.entries) {
      if (entry.kernel == kernel && entry.scope.kind == RuleScope::Kind::everything) {
        hint = "; to change the board-wide rule, declare id " + entry.id;
        break;
      }
    }
    AddUnsupported(registry, declaration, "the router reads no new board-wide id for kernel " + kernel + hint);
    return;
  }
  registry.Add(RecordOf(declaration));
}

void Apply(Registry& registry, const Declaration& declaration, const NetResolver& resolver) {
  const RuleEntry* existing = registry.Find(declaration.id);
  if (declaration.disable) {
    ApplyDisable(registry, declaration, existing);
  } else if (declaration.scope.kind != RuleScope::Kind::everything) {
    ApplyScoped(registry, declaration, existing, resolver);
  } else if (existing != nullptr) {
    ApplyChange(registry, declaration, *existing);
  } else {
    ApplyNew(registry, declaration);
  }
}

}  // namespace

void ApplyDeclarations(Registry& registry, const DeclarationSet& set, const NetResolver& resolver) {
  for (const Declaration& declaration : set.declarations) Apply(registry, declaration, resolver);
}

routing::RoutingConfig ApplyToConfig(const routing::RoutingConfig& config, const DeclarationSet& set,
                                     const Board& board) {
  if (set.declarations.empty()) return config;
  Registry registry;
  for (RuleRecord& record : RecordsFromConfig(config, "configuration")) registry.Add(std::move(record));
  ApplyDeclarations(registry, set, NetResolverFor(board, set.net_classes));
  routing::RoutingConfig derived = DeriveConfig(registry, config);
  // The engine finds nets in these lists by binary search.
  routing::SortRuleNetLists(derived);
  return derived;
}

}  // namespace router::rules
