#include "routing/model/routing_trace.h"

namespace router::routing {

bool RoutingTraceSink::Discards(const RoutingTraceEnvelope&) const { return false; }

RoutingTraceContext::RoutingTraceContext(RoutingTraceSink& sink)
    : shared_(std::make_shared<Shared>(Shared{&sink})) {}

bool RoutingTraceContext::Enabled(TraceLevel level) const { return shared_ && shared_->sink->Enabled(level); }

bool RoutingTraceContext::Enabled(TraceEvent event) const { return Enabled(TraceEventLevel(event)); }

RoutingTraceContext RoutingTraceContext::ForNet(int32_t net) const {
  RoutingTraceContext copy = *this;
  copy.net_ = net;
  copy.branch_.reset();
  return copy;
}

RoutingTraceContext RoutingTraceContext::ForBranch(uint64_t branch) const {
  RoutingTraceContext copy = *this;
  copy.branch_ = branch;
  return copy;
}

RoutingTraceContext RoutingTraceContext::ForCandidate(uint64_t candidate) const {
  RoutingTraceContext copy = *this;
  copy.candidate_ = candidate;
  return copy;
}

void RoutingTraceContext::AdvanceRevision() {
  if (shared_) ++shared_->revision;
}

uint64_t RoutingTraceContext::Revision() const { return shared_ ? shared_->revision : 0; }
uint64_t RoutingTraceContext::Emitted() const { return shared_ ? shared_->emitted : 0; }
uint64_t RoutingTraceContext::NestedEmits() const { return shared_ ? shared_->nested_emits : 0; }

RoutingTraceEnvelope RoutingTraceContext::Begin(TraceEvent event) const {
  RoutingTraceEnvelope envelope;
  if (shared_) {
    if (shared_->filling != 0) ++shared_->nested_emits;
    envelope.sequence = shared_->emitted;
    envelope.revision = shared_->revision;
  }
  envelope.stage = TraceEventStage(event);
  envelope.type = event;
  envelope.level = TraceEventLevel(event);
  envelope.net_id = net_;
  envelope.branch_id = branch_;
  envelope.candidate_id = candidate_;
  return envelope;
}

void RoutingTraceContext::Publish(const RoutingTraceEnvelope& envelope) const {
  if (!shared_) return;
  ++shared_->emitted;
  shared_->sink->Emit(envelope);
}

void RoutingTraceContext::Emit(TraceEvent event) const {
  if (!shared_ || !shared_->sink->Enabled(TraceEventLevel(event))) return;
  Publish(Begin(event));
}

// ---------------------------------------------------------------------------

MemoryTraceSink::MemoryTraceSink(TraceLevel level, RoutingTraceLimits limits) : level_(level), limits_(limits) {}

MemoryTraceSink::~MemoryTraceSink() = default;

TraceLevel MemoryTraceSink::Level() const { return level_; }

const std::vector<RoutingTraceEnvelope>& MemoryTraceSink::Events() const { return events_; }

const TraceHealth& MemoryTraceSink::Health() const { return health_; }

std::vector<const RoutingTraceEnvelope*> MemoryTraceSink::Of(TraceEvent event) const {
  std::vector<const RoutingTraceEnvelope*> matches;
  for (const RoutingTraceEnvelope& envelope : events_) {
    if (envelope.type == event) matches.push_back(&envelope);
  }
  return matches;
}

uint64_t MemoryTraceSink::CountOf(TraceEvent event) const {
  uint64_t count = 0;
  for (const RoutingTraceEnvelope& envelope : events_) count += envelope.type == event ? 1 : 0;
  return count;
}

bool MemoryTraceSink::Enabled(TraceLevel level) const { return TraceLevelAdmits(level_, level); }

void MemoryTraceSink::Emit(const RoutingTraceEnvelope& envelope) {
  if (limits_.max_events != 0 && events_.size() >= limits_.max_events) {
    ++health_.dropped;
    health_.status = TraceStatus::truncated;
    if (!health_.first_dropped_sequence) health_.first_dropped_sequence = envelope.sequence;
    return;
  }
  events_.push_back(envelope);
  ++health_.events;
  health_.last_sequence = envelope.sequence;
}

// ---------------------------------------------------------------------------

void EmitPreviewCheckpoint(const RoutingTraceContext& context, const RoutePreview& preview,
                           std::string_view label) {
  context.Emit(TraceEvent::preview_checkpoint, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceCount("segments", preview.segments.size()));
    envelope.fields.push_back(TraceCount("arcs", preview.arcs.size()));
    envelope.fields.push_back(TraceCount("vias", preview.vias.size()));
    envelope.fields.push_back(TraceFlag("content", true));
    envelope.fields.push_back(TraceText("label", std::string(label)));
    envelope.shapes.reserve(preview.segments.size() + preview.arcs.size() + preview.vias.size());
    for (const RouteSegment& segment : preview.segments) envelope.shapes.push_back(TraceShapeOf(segment));
    for (const RouteArc& arc : preview.arcs) envelope.shapes.push_back(TraceShapeOf(arc));
    for (const RouteVia& via : preview.vias) envelope.shapes.push_back(TraceShapeOf(via));
  });
}

namespace {

template <typename Piece>
void EmitDelta(const RoutingTraceContext& context, const Piece& piece, bool removed, std::string_view label) {
  context.Emit(TraceEvent::preview_delta, [&](RoutingTraceEnvelope& envelope) {
    envelope.decision = TraceDecision::accepted;
    if (removed) {
      envelope.reason_code = std::string(label);
      envelope.fields.push_back(TraceText("operation", "remove"));
    }
    envelope.geometry = TraceShapeOf(piece);
  });
}

}  // namespace

void EmitPreviewDeltas(const RoutingTraceContext& context, const RoutePreview& preview, bool removed,
                       std::string_view label) {
  // One admission question before walking the preview keeps tracing off cheap.
  if (!context.Enabled(TraceEvent::preview_delta)) return;
  for (const RouteSegment& segment : preview.segments) EmitDelta(context, segment, removed, label);
  for (const RouteArc& arc : preview.arcs) EmitDelta(context, arc, removed, label);
  for (const RouteVia& via : preview.vias) EmitDelta(context, via, removed, label);
}

}  // namespace router::routing
