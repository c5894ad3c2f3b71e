#include "rules/rule_listing.h"

#include <string>
#include <variant>

#include "rules/rule_texts.h"

namespace router::rules {

namespace {

int64_t IntegerHeld(const ParameterValue& value) {
  const int64_t* held = std::get_if<int64_t>(&value.value);
  return held != nullptr ? *held : 0;
}

}  // namespace

void AppendParameterFields(std::vector<routing::TraceField>& fields, const ParameterMap& parameters) {
  for (const auto& [name, value] : parameters) {
    const std::string key = "set." + name;
    switch (value.unit) {
      case ParameterUnit::Length:
        fields.push_back(routing::TraceNanometres(key, IntegerHeld(value)));
        break;
      case ParameterUnit::Count: {
        // A signed count: a negative setting must not read as a huge one.
        routing::TraceField field;
        field.name = key;
        field.value = IntegerHeld(value);
        field.unit = routing::TraceUnit::count;
        fields.push_back(std::move(field));
        break;
      }
      case ParameterUnit::Flag: {
        const bool* held = std::get_if<bool>(&value.value);
        fields.push_back(routing::TraceFlag(key, held != nullptr && *held));
        break;
      }
      case ParameterUnit::Name: {
        const std::string* held = std::get_if<std::string>(&value.value);
        fields.push_back(routing::TraceText(key, held != nullptr ? *held : std::string()));
        break;
      }
      case ParameterUnit::Coords: {
        const auto* held = std::get_if<std::vector<int64_t>>(&value.value);
        fields.push_back(routing::TraceCount(key + ".items", held != nullptr ? held->size() : 0));
        if (held != nullptr) {
          for (const int64_t number : *held) fields.push_back(routing::TraceNanometres(key, number));
        }
        break;
      }
      case ParameterUnit::Names: {
        const auto* held = std::get_if<std::vector<std::string>>(&value.value);
        fields.push_back(routing::TraceCount(key + ".items", held != nullptr ? held->size() : 0));
        if (held != nullptr) {
          for (const std::string& item : *held) fields.push_back(routing::TraceText(key, item));
        }
        break;
      }
    }
  }
}

void EmitRuleListing(const routing::RoutingTraceContext& context, const Registry& registry) {
  if (!context.Enabled(routing::TraceEvent::rule_listed)) return;
  for (const RuleEntry& entry : registry.entries) {
    context.Emit(routing::TraceEvent::rule_listed, [&](routing::RoutingTraceEnvelope& envelope) {
      auto& fields = envelope.fields;
      fields.push_back(routing::TraceText("id", entry.id));
      fields.push_back(routing::TraceText("zone", std::string(RuleZoneName(entry.zone))));
      fields.push_back(routing::TraceText("kind", std::string(RuleKindName(entry.kind))));
      fields.push_back(routing::TraceText("kernel", entry.kernel));
      if (entry.weight) fields.push_back(routing::TraceText("weight", WeightText(*entry.weight)));
      fields.push_back(routing::TraceText("source", entry.source));
      fields.push_back(routing::TraceText("status", std::string(RuleStatusName(entry.status))));
      if (!entry.reason.empty()) fields.push_back(routing::TraceText("detail", entry.reason));
      if (!entry.scope.names.empty() || !entry.scope.parts.empty()) {
        fields.push_back(routing::TraceText("scope", RuleScopeText(entry.scope)));
      }
      AppendParameterFields(fields, entry.parameters);
      for (const std::string& note : entry.notes) fields.push_back(routing::TraceText("history", note));
    });
  }
}

}  // namespace router::rules
