#include "routing/diagnosis/settings_advice.h"

#include <algorithm>
#include <map>

namespace router::routing {
namespace {

std::string Plural(uint64_t n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Up to six decimals, trailing zeros dropped but one digit kept, and " mm".
std::string Millimetres(int64_t nm) {
  // The magnitude as unsigned, so that the most negative length has one.
  const uint64_t magnitude = nm < 0 ? 0 - static_cast<uint64_t>(nm) : static_cast<uint64_t>(nm);
  std::string fraction = std::to_string(magnitude % 1000000);
  fraction.insert(0, 6 - fraction.size(), '0');
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  return (nm < 0 ? "-" : "") + std::to_string(magnitude / 1000000) + "." + fraction + " mm";
}

std::string U(uint64_t n) { return std::to_string(n); }

Remedy Make(RemedyKind kind, std::string change, std::string reason, uint64_t refusals, bool automatic,
            bool out_of_reach) {
  return Remedy{kind, std::move(change), std::move(reason), refusals, automatic, out_of_reach};
}

}  // namespace

bool SettingsDiagnosis::AnythingAutomatic() const {
  return std::any_of(remedies.begin(), remedies.end(), [](const Remedy& r) { return r.automatic; });
}

SettingsDiagnosis DiagnoseRefusals(const MazeTreeRouteResult& result, const RoutingConfig& config,
                                   const AttemptHistory& history) {
  std::map<std::string, uint64_t> counts;
  for (const RoutingIssue& issue : result.issues) ++counts[issue.code];
  return DiagnoseRefusalCodes({counts.begin(), counts.end()}, config, history);
}

SettingsDiagnosis DiagnoseRefusalCodes(const std::vector<std::pair<std::string, uint64_t>>& codes,
                                       const RoutingConfig& config, const AttemptHistory& history) {
  std::map<std::string, uint64_t> counts;
  for (const auto& [code, count] : codes) counts[code] += count;
  counts.erase("ROUTING_TERMINALS_DISCONNECTED");
  counts.erase("ROUTING_CANCELLED");
  SettingsDiagnosis diagnosis;
  for (const auto& [code, count] : counts) diagnosis.refusals += count;
  const auto take = [&](const char* code) {
    const auto it = counts.find(code);
    if (it == counts.end()) return uint64_t{0};
    const uint64_t n = it->second;
    counts.erase(it);
    return n;
  };
  const uint64_t rings = config.terminal_access_rings;
  if (const uint64_t n = take("ROUTING_TERMINAL_ACCESS_BLOCKED"); n > 0) {
    diagnosis.remedies.push_back(Make(
        RemedyKind::access_rings, "Terminal access rings " + U(rings) + " to " + U(rings + 4),
        Plural(n, "pad", "pads") +
            " could not be reached from the grid. Looking further out costs nothing on a connection that already "
            "routes, so this is the cheap one to try first.",
        n, true, false));
    diagnosis.remedies.push_back(Make(
        RemedyKind::grid_step, "Grid step " + Millimetres(config.grid_step) + " to " + Millimetres(config.grid_step / 2),
        "The same " + Plural(n, "refusal", "refusals") +
            ". A lattice cannot land on a pad finer than its own step; on the four-layer test board halving took "
            "these from 60 to 0. It quadruples the search space, so try the rings first.",
        n, true, false));
  }
  if (const uint64_t n = take("ROUTING_EXPANSION_BUDGET_EXHAUSTED"); n > 0) {
    const uint64_t e = config.search_expansions;
    diagnosis.remedies.push_back(Make(
        RemedyKind::expansions, "Max expansions " + U(e) + " to " + U(4 * e),
        Plural(n, "connection", "connections") +
            " ran out of budget rather than out of room. A route may well exist; the search was stopped looking "
            "for it. Raising this can only add routes.",
        n, true, false));
  }
  if (const uint64_t n = take("ROUTING_LAYER_NOT_ENABLED"); n > 0) {
    diagnosis.remedies.push_back(Make(
        RemedyKind::enable_layer, "Enable the copper layer those pads are on",
        Plural(n, "pad is", "pads are") +
            " on a layer routing was not allowed to use. Whether that was deliberate is yours to say, so this one "
            "is not applied for you.",
        n, false, false));
  }
  if (const uint64_t n = take("ROUTING_NO_PATH"); n > 0) {
    if (history.attempts_without_gain <= 1) {
      const uint64_t p = history.attempts;
      diagnosis.remedies.push_back(Make(
          RemedyKind::routing_passes, "Routing passes " + U(p) + " to " + U(std::max<uint64_t>(4 * p, 8)),
          Plural(n, "connection", "connections") +
              " found no legal route on the board as it then stood: copper laid earlier was in the way. No number "
              "in this panel moves that copper. What another attempt changes is the order - the nets that failed "
              "go in front of the ones that crowded them out, and whoever goes first gets the space. It is "
              "reordering rather than rip-up, so it helps on some boards and not on others, and each attempt costs "
              "a full run.",
          n, true, false));
    } else {
      diagnosis.remedies.push_back(Make(
          RemedyKind::none, "Nothing here reaches this any more",
          Plural(n, "connection", "connections") +
              " found no legal route, and reordering has stopped gaining: the last " +
              U(history.attempts_without_gain) +
              " attempts did not improve on the best. Every setting in this panel steers a search that only ever "
              "adds copper, so none of them moves what is in the way. What this needs is rip-up and reroute, which "
              "this router cannot yet do. A finer grid with a thinner track sometimes opens a gap that was never "
              "quite wide enough - that is a long shot, not a remedy.",
          n, false, true));
      diagnosis.unremedied += n;
    }
  }
  for (const auto& [code, m] : counts) {
    diagnosis.remedies.push_back(Make(RemedyKind::none, "No remedy known for " + code,
                                      Plural(m, "refusal", "refusals") +
                                          " carrying a code this advice has not been taught to read.",
                                      m, false, true));
    diagnosis.unremedied += m;
  }
  std::stable_sort(diagnosis.remedies.begin(), diagnosis.remedies.end(), [](const Remedy& a, const Remedy& b) {
    if (a.out_of_reach != b.out_of_reach) return !a.out_of_reach;
    return a.refusals > b.refusals;
  });
  const uint64_t t = diagnosis.refusals;
  const uint64_t u = diagnosis.unremedied;
  if (t == 0) {
    diagnosis.headline = "Nothing was refused. There is nothing here to fix.";
  } else if (!diagnosis.AnythingAutomatic()) {
    diagnosis.headline = "No setting in this panel reaches any of these " + U(t) +
                         " refusal(s). Routing again with different numbers will spend the same minutes and come "
                         "back with the same board.";
  } else if (u == 0) {
    diagnosis.headline = "Every refusal has a remedy below. Worth another run.";
  } else {
    diagnosis.headline = U(t - u) + " of " + U(t) +
                         " refusal(s) have a remedy below; the rest are congestion and will still be there afterwards.";
  }
  return diagnosis;
}

RoutingConfig ApplyRemedy(RoutingConfig config, const Remedy& remedy) {
  if (!remedy.automatic) return config;
  switch (remedy.kind) {
    case RemedyKind::grid_step:
      // Never below 1000 nm: a finer step is raised to it.
      config.grid_step = config.grid_step >= 2000 ? config.grid_step / 2 : 1000;
      break;
    case RemedyKind::access_rings:
      config.terminal_access_rings += 4;
      break;
    case RemedyKind::expansions:
      config.search_expansions *= 4;
      break;
    default:
      break;
  }
  return config;
}

}  // namespace router::routing
