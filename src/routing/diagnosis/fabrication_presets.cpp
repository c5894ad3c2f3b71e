#include "routing/diagnosis/fabrication_presets.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace router::routing {
namespace {

constexpr const char* kBoardHouseNote = "published standard process, read 2026-09-17";

// Micrometre precision; what lies below a micrometre is dropped, not rounded.
std::string Millimetres(int64_t value) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%03llu mm", value < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 1000000),
                static_cast<unsigned long long>((magnitude % 1000000) / 1000));
  return buffer;
}

void CheckMinimum(FabricationReport& report, const char* code, const char* subject, int64_t measured,
                  int64_t minimum) {
  if (minimum <= 0) {
    report.unchecked.emplace_back(subject);
    return;
  }
  if (measured >= minimum) return;
  report.findings.push_back({code,
                             std::string(subject) + " is " + Millimetres(measured) + "; this process needs " +
                                 Millimetres(minimum),
                             measured, minimum});
}

struct Hole {
  Point centre;
  int64_t diameter = 0;
  std::string label;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool FabricationRules::Any() const {
  return minimum_track_width > 0 || minimum_clearance > 0 || minimum_via_diameter > 0 || minimum_via_drill > 0 ||
         minimum_annular_ring > 0 || minimum_hole_to_hole > 0 || minimum_edge_clearance > 0;
}

const std::vector<FabricationRules>& FabricationPresets() {
  // Thread-safe one-time initialisation; never destroyed before exit so the
  // addresses handed out stay valid.
  static const std::vector<FabricationRules> presets = {
      {"Manual", "nothing is checked; state your own minimums", 0, 0, 0, 0, 0, 0, 0},
      {"JLCPCB 1-2 layer", kBoardHouseNote, 127000, 127000, 450000, 300000, 130000, 500000, 200000},
      {"JLCPCB 4-6 layer", kBoardHouseNote, 90000, 90000, 450000, 300000, 130000, 500000, 200000},
      {"PCBWay standard", kBoardHouseNote, 100000, 100000, 450000, 300000, 150000, 500000, 200000},
      {"OSH Park 2 layer", kBoardHouseNote, 152400, 152400, 660400, 330200, 152400, 381000, 381000},
      {"Conservative", "a margin over every common process; a board that passes this passes most", 200000,
       200000, 600000, 300000, 150000, 600000, 500000},
  };
  return presets;
}

const FabricationRules* FabricationPresetNamed(std::string_view name) {
  for (const FabricationRules& preset : FabricationPresets()) {
    if (EqualIgnoringCase(preset.name, name)) return &preset;
  }
  return nullptr;
}

FabricationReport CheckFabricationRules(const Board& board, const RoutingConfig& config,
                                        const FabricationRules& rules) {
  FabricationReport report;
  report.process = rules.name;
  if (!rules.Any()) return report;
  CheckMinimum(report, "FAB_TRACK_TOO_THIN", "the track width", config.trace_width, rules.minimum_track_width);
  CheckMinimum(report, "FAB_CLEARANCE_TOO_SMALL", "the clearance", config.clearance, rules.minimum_clearance);
  CheckMinimum(report, "FAB_VIA_TOO_SMALL", "the via diameter", config.via_diameter, rules.minimum_via_diameter);
  CheckMinimum(report, "FAB_DRILL_TOO_SMALL", "the via drill", config.via_drill, rules.minimum_via_drill);
  CheckMinimum(report, "FAB_ANNULAR_RING_TOO_THIN", "the via's annular ring",
               (config.via_diameter - config.via_drill) / 2, rules.minimum_annular_ring);
  if (rules.minimum_hole_to_hole <= 0) return report;

  std::vector<Hole> holes;
  for (const Via& via : board.vias) holes.push_back({via.at, via.drill, "a via"});
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.drill <= 0) continue;
      holes.push_back({board.PadBoardPosition(footprint, pad), pad.drill, "pad " + footprint.reference + ":" + pad.number});
    }
  }
  if (holes.size() < 2) return report;
  int64_t smallest = std::numeric_limits<int64_t>::max();
  size_t first = 0;
  size_t second = 0;
  for (size_t i = 0; i < holes.size(); ++i) {
    for (size_t j = i + 1; j < holes.size(); ++j) {
      const double dx = static_cast<double>(holes[j].centre.x) - static_cast<double>(holes[i].centre.x);
      const double dy = static_cast<double>(holes[j].centre.y) - static_cast<double>(holes[i].centre.y);
      const double gap = std::sqrt(dx * dx + dy * dy) -
                         (static_cast<double>(holes[i].diameter) + static_cast<double>(holes[j].diameter)) * 0.5;
      // std::llround rounds halves away from zero; clamp first so a far-apart
      // pair of corrupt coordinates cannot overflow the conversion.
      const double clamped = std::fmin(std::fmax(gap, -9.0e18), 9.0e18);
      const int64_t distance = std::llround(clamped);
      if (distance < smallest) {
        smallest = distance;
        first = i;
        second = j;
      }
    }
  }
  if (rules.minimum_hole_to_hole > smallest) {
    report.findings.push_back(
        {"FAB_HOLES_TOO_CLOSE",
         "the closest two holes are " + Millimetres(smallest) + " apart (" + holes[first].label + " and " +
             holes[second].label + "); this process needs " + Millimetres(rules.minimum_hole_to_hole) +
             ". The router does not model hole-to-hole while routing, so this is the only place it is checked",
         smallest, rules.minimum_hole_to_hole});
  }
  return report;
}

}  // namespace router::routing
