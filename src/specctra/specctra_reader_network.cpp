// The network section: classes with their own rules, the nets with their
// board codes, the pins each net claims, and the wiring that must be empty.

#include <algorithm>
#include <string>

#include "specctra/specctra_reader_internal.h"

namespace router::specctra::detail {
namespace {

void ReadClass(Import& import, const Node& list) {
  ClassRule rule;
  rule.name = AtomValue(&list, 1);
  for (size_t i = 2; i < list.children.size(); ++i) {
    if (list.children[i].IsAtom()) rule.nets.push_back(list.children[i].text);
  }
  if (const Node* rules = list.Find("rule")) {
    if (const Node* width = rules->Find("width"); width != nullptr && width->At(1) != nullptr) {
      int64_t value = 0;
      if (import.converter.X(width->At(1), value)) {
        rule.width = value;
      } else {
        rule.width = 0;
        import.RecordBlocking("pcb.network.class.rule.width", "DSN_NUM_INEXACT",
                              "class " + rule.name + " width does not convert exactly", width->location);
      }
    }
    for (const Node* clearance : rules->FindAll("clearance")) {
      if (clearance->Find("type") != nullptr || clearance->At(1) == nullptr) continue;
      int64_t value = 0;
      if (import.converter.X(clearance->At(1), value)) {
        rule.clearance = value;
      } else {
        rule.clearance = 0;
        import.RecordBlocking("pcb.network.class.rule.clearance", "DSN_NUM_INEXACT",
                              "class " + rule.name + " clearance does not convert exactly", clearance->location);
      }
    }
  }
  const Node* circuit = list.Find("circuit");
  const Node* use_via = circuit != nullptr ? circuit->Find("use_via") : nullptr;
  rule.via = AtomValue(use_via, 1);
  const std::string& structure_via = import.context.via.padstack;
  if (!rule.via.empty() && !structure_via.empty() && rule.via != structure_via) {
    import.RecordBlocking("pcb.network.class.circuit.use_via", "DSN_CAP_VIA_UNSUPPORTED",
                          "class " + rule.name + " uses via " + rule.via + ", not the structure's " + structure_via,
                          use_via->location);
  }
  const bool own = (rule.width && *rule.width != import.context.track_width) ||
                   (rule.clearance && *rule.clearance != import.context.clearance);
  import.Record("pcb.network.class.rule", Disposition::Supported, "",
                own ? "class " + rule.name + " holds its nets to its own width and clearance"
                    : "class " + rule.name + " states the structure's rule",
                list.location);
  import.context.classes.push_back(std::move(rule));
}

}  // namespace

void ReadNetwork(Import& import, const Node& network) {
  import.board.nets.push_back(Net{0, ""});
  for (const Node* list : network.FindAll("class")) ReadClass(import, *list);

  std::vector<const Node*> admitted;
  std::set<std::string, std::less<>> seen;
  for (const Node* net : network.FindAll("net")) {
    const std::string name = AtomValue(net, 1);
    if (name.empty()) {
      import.RecordBlocking("pcb.network.net", "DSN_ID_NET_UNRESOLVED", "a net has no name", net->location);
      continue;
    }
    if (!seen.insert(name).second) {
      import.RecordBlocking("pcb.network.net", "DSN_ID_NET_DUPLICATE", "net " + name + " is declared more than once",
                            net->location);
      continue;
    }
    import.context.net_names.push_back(name);
    admitted.push_back(net);
  }
  // Board codes follow the byte order of the names, not the declaration.
  std::vector<std::string> sorted = import.context.net_names;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) import.board.nets.push_back(Net{static_cast<int32_t>(i + 1), sorted[i]});

  for (size_t n = 0; n < admitted.size(); ++n) {
    const std::string& name = import.context.net_names[n];
    const int32_t code =
        static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), name) - sorted.begin()) + 1;
    const Node* pins = admitted[n]->Find("pins");
    if (pins == nullptr) continue;
    for (size_t i = 1; i < pins->children.size(); ++i) {
      const Node& pin = pins->children[i];
      if (!import.pin_nets.emplace(pin.text, PinOwner{code, name}).second) {
        import.RecordBlocking("pcb.network.net.pins", "DSN_ID_PIN_DUPLICATE",
                              "pin " + pin.text + " is claimed by more than one net", pin.location);
      }
    }
  }
}

void JudgeWiring(Import& import, const Node& root) {
  const Node* wiring = root.Find("wiring");
  if (wiring == nullptr) {
    import.RecordBlocking("pcb.wiring", "DSN_CAP_NO_WIRING_SECTION", "the wiring section is missing", root.location);
  } else if (wiring->children.size() <= 1) {
    import.Record("pcb.wiring", Disposition::Supported, "", "no pre-existing wiring", wiring->location);
  } else {
    import.RecordBlocking("pcb.wiring", "DSN_CAP_EXISTING_WIRING",
                          "pre-existing wiring is present; KiCad import may replace it", wiring->location);
  }
}

}  // namespace router::specctra::detail
