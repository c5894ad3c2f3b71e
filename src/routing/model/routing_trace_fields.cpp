#include "routing/model/routing_trace_fields.h"

#include <array>
#include <charconv>
#include <utility>

namespace router::routing {
namespace {

// Plain decimal: no leading zeros, no "+", "-" for negatives; the magnitude
// of the most negative value is taken unsigned, so it prints in full.
void AppendDecimal(std::string& out, int64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// Counts, ordinals and indices are unsigned: printing them through a signed
// conversion would turn values from 2^63 on into negative numbers.
void AppendDecimal(std::string& out, uint64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// 64-bit FNV-1a of the bytes, as 16 lower-case hex digits with leading zeros.
// It only tells contents apart inside identifiers; it protects nothing.
void AppendContentDigest(std::string& out, std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : text) {
    hash ^= static_cast<uint64_t>(static_cast<unsigned char>(c));
    hash *= 0x100000001b3ULL;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kDigits[(hash >> shift) & 0xf]);
}

}  // namespace

bool TraceCost::Empty() const {
  return !g_cost_nm && !h_cost_nm && !f_cost_nm && !via_cost_nm && !penalty_cost_nm && !length_delta_nm &&
         !congestion_cost_units && !via_delta && !bend_delta && !queue_size_before && !queue_size_after &&
         !budget_used && !budget_limit;
}

TraceField TraceNanometres(std::string name, int64_t value) {
  return TraceField{std::move(name), TraceFieldValue(std::in_place_index<0>, value), TraceUnit::nm};
}

TraceField TraceCount(std::string name, uint64_t value) {
  return TraceField{std::move(name), TraceFieldValue(std::in_place_index<1>, value), TraceUnit::count};
}

TraceField TraceFlag(std::string name, bool value) {
  return TraceField{std::move(name), TraceFieldValue(std::in_place_index<2>, value), TraceUnit::none};
}

TraceField TraceText(std::string name, std::string value) {
  return TraceField{std::move(name), TraceFieldValue(std::in_place_index<3>, std::move(value)), TraceUnit::none};
}

std::string TraceNetId(int32_t net) {
  std::string id = "net:";
  AppendDecimal(id, int64_t{net});
  return id;
}

std::string TraceBranchId(int32_t net, uint64_t branch) {
  std::string id = TraceNetId(net);
  id += "/edge:";
  AppendDecimal(id, branch);
  return id;
}

std::string TraceTerminalId(int32_t net, std::string_view reference, std::string_view pad_number) {
  std::string id = TraceNetId(net);
  id += '/';
  id += reference;
  id += '.';
  id += pad_number;
  return id;
}

std::string TraceSectionId(int32_t net, uint64_t first, uint64_t last, std::string_view content) {
  std::string id = TraceNetId(net);
  id += "/section:";
  AppendDecimal(id, first);
  id += '-';
  AppendDecimal(id, last);
  id += ':';
  AppendContentDigest(id, content);
  return id;
}

std::string TraceLayerId(const RoutingStackup& stackup, RoutingLayer layer) {
  std::string id;
  AppendDecimal(id, uint64_t{layer});
  id += ':';
  id += LayerName(stackup, layer);
  return id;
}

std::string TraceCandidateId(TraceStage stage, uint64_t candidate) {
  std::string id(TraceStageName(stage));
  id += "/candidate:";
  AppendDecimal(id, candidate);
  return id;
}

std::string TraceSearchStateId(Point point, RoutingLayer layer, uint64_t index) {
  std::string id = "state:";
  AppendDecimal(id, point.x);
  id += ',';
  AppendDecimal(id, point.y);
  id += '@';
  AppendDecimal(id, uint64_t{layer});
  id += '#';
  AppendDecimal(id, index);
  return id;
}

std::string TraceTransitionId(std::string_view from, std::string_view to, uint64_t number) {
  std::string id(from);
  id += "->";
  id += to;
  id += '#';
  AppendDecimal(id, number);
  return id;
}

std::string TraceObstacleOrdinalId(std::string_view kind, uint64_t ordinal) {
  std::string id(kind);
  id += '#';
  AppendDecimal(id, ordinal);
  return id;
}

std::string TraceRuleId(std::string_view name, std::string_view detail) {
  std::string id = "rule:";
  id += name;
  if (!detail.empty()) {
    id += '/';
    id += detail;
  }
  return id;
}

std::string TracePartitionEdgeId(uint64_t a, uint64_t b) {
  if (b < a) std::swap(a, b);
  std::string id = "pedge:";
  AppendDecimal(id, a);
  id += '-';
  AppendDecimal(id, b);
  return id;
}

std::string TracePreviewObjectId(uint64_t first, uint64_t second, std::string_view content) {
  std::string id = "r";
  AppendDecimal(id, first);
  id += '#';
  AppendDecimal(id, second);
  id += ':';
  AppendContentDigest(id, content);
  return id;
}

TraceShape TraceShapeOf(const RouteSegment& segment) {
  return TraceSegmentShape{segment.start, segment.end, segment.width, segment.layer, segment.net};
}

TraceShape TraceShapeOf(const RouteArc& arc) {
  return TraceArcShape{arc.start, arc.mid, arc.end, arc.width, arc.layer, arc.net};
}

TraceShape TraceShapeOf(const RouteVia& via) {
  return TraceViaShape{via.position, via.diameter, via.drill, via.net, via.top, via.bottom};
}

}  // namespace router::routing
