#pragma once

// How engines report into a routing trace. Every engine receives a
// `RoutingTraceContext` (by const reference) and emits through it; the context
// asks its sink whether an event's level is wanted before anything is built,
// stamps the envelope with its sequence number, revision, stage, level and the
// current net/branch/candidate scope, lets the producer fill the body unless
// the sink has announced it will drop the event, and hands it to the sink.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "routing/model/routing_model.h"
#include "routing/model/routing_trace_fields.h"
#include "routing/model/routing_trace_vocabulary.h"

namespace router::routing {

// One event. Member names are the keys the trace writer writes.
struct RoutingTraceEnvelope {
  uint64_t sequence = 0;  // envelopes this trace had published when this one was begun
  uint64_t revision = 0;  // the trace's revision when this one was begun
  TraceStage stage = TraceStage::run;
  TraceEvent type = TraceEvent::run_started;
  TraceLevel level = TraceLevel::summary;
  std::optional<int32_t> net_id;
  std::optional<uint64_t> branch_id;
  std::optional<uint64_t> candidate_id;
  std::optional<TraceDecision> decision;
  std::string reason_code;  // upper case; empty means none
  TraceCost cost;
  std::vector<TraceObjectId> objects;
  std::vector<TraceField> fields;
  TraceShape geometry;
  std::vector<TraceShape> shapes;

  friend bool operator==(const RoutingTraceEnvelope&, const RoutingTraceEnvelope&) = default;
};

// Size limits of a trace; 0 means no bound.
struct RoutingTraceLimits {
  uint64_t max_events = 0;
  uint64_t max_bytes = 0;
};

// The receiver of envelopes.
class RoutingTraceSink {
 public:
  virtual ~RoutingTraceSink() = default;
  // Whether events of that level are admitted: `TraceLevelAdmits` of the
  // sink's own level, and false for reasons of the sink's own (a writer that
  // has failed or been closed).
  virtual bool Enabled(TraceLevel level) const = 0;
  // Keeps, writes or counts as dropped one published envelope.
  virtual void Emit(const RoutingTraceEnvelope& envelope) = 0;
  // Asked about a begun, unfilled envelope: true when the sink will drop the
  // event whatever its body, so the producer need not build it.
  virtual bool Discards(const RoutingTraceEnvelope& envelope) const;
};

// A cheap, copyable handle on one trace. A default-constructed context is
// disabled: it admits nothing, and that is what engines get when no trace is
// recorded. Narrowed copies (`ForNet`, `ForBranch`, `ForCandidate`) share the
// trace's counters, so numbering stays continuous across every engine of a run.
//
// Threads: a trace takes no lock. Its counters are plain integers on purpose,
// so all emission into one trace (every copy of a context, and its sink)
// happens on one thread at a time, and the sink's `Emit` runs on the emitting
// thread. An engine that works on several threads either emits from one of
// them or gives each worker a context of its own (its own sink).
class RoutingTraceContext {
 public:
  // One per trace, shared by a context and all its copies. The sink is not
  // owned: whoever creates the context keeps the sink alive while any copy is
  // in use.
  struct Shared {
    RoutingTraceSink* sink = nullptr;
    uint64_t emitted = 0;       // envelopes published so far
    uint64_t revision = 0;
    uint64_t filling = 0;       // events being filled right now
    uint64_t nested_emits = 0;  // events begun while another was being filled
  };

  RoutingTraceContext() = default;
  explicit RoutingTraceContext(RoutingTraceSink& sink);

  bool Enabled(TraceLevel level) const;
  // The question for the event's level from the event table.
  bool Enabled(TraceEvent event) const;

  // Copies sharing the trace. `ForNet` clears the branch scope.
  RoutingTraceContext ForNet(int32_t net) const;
  RoutingTraceContext ForBranch(uint64_t branch) const;
  RoutingTraceContext ForCandidate(uint64_t candidate) const;

  // Adds 1 to the shared revision; nothing for a disabled context.
  void AdvanceRevision();
  uint64_t Revision() const;
  uint64_t Emitted() const;
  uint64_t NestedEmits() const;

  // A new envelope for the event, stamped but not yet published. Called only
  // after `Enabled` said yes. It does not advance the sequence: an event
  // begun inside another's fill would share its number (see `NestedEmits`).
  RoutingTraceEnvelope Begin(TraceEvent event) const;
  // Counts the envelope as emitted and hands it to the sink.
  void Publish(const RoutingTraceEnvelope& envelope) const;

  // Emits the event with no body.
  void Emit(TraceEvent event) const;

  // The standard way to emit: `fill(envelope)` builds the body, and runs only
  // when the event is admitted and the sink will not discard it. Put every
  // costly preparation inside `fill`. If `fill` throws, nothing is published
  // and the exception goes on to the caller.
  template <typename Fill>
  void Emit(TraceEvent event, Fill&& fill) const {
    const TraceLevel level = TraceEventLevel(event);
    if (!shared_ || !shared_->sink->Enabled(level)) return;
    RoutingTraceEnvelope envelope = Begin(event);
    if (!shared_->sink->Discards(envelope)) {
      FillingScope filling(*shared_);
      std::forward<Fill>(fill)(envelope);
    }
    Publish(envelope);
  }

 private:
  class FillingScope {
   public:
    explicit FillingScope(Shared& shared) : shared_(shared) { ++shared_.filling; }
    ~FillingScope() { --shared_.filling; }
    FillingScope(const FillingScope&) = delete;
    FillingScope& operator=(const FillingScope&) = delete;

   private:
    Shared& shared_;
  };

  std::shared_ptr<Shared> shared_;
  std::optional<int32_t> net_;
  std::optional<uint64_t> branch_;
  std::optional<uint64_t> candidate_;
};

// What a memory sink reports about the trace it holds.
struct TraceHealth {
  TraceStatus status = TraceStatus::complete;
  uint64_t events = 0;   // envelopes kept
  uint64_t dropped = 0;  // envelopes not kept
  std::optional<uint64_t> first_dropped_sequence;
  uint64_t last_sequence = 0;  // of the last envelope kept; 0 before any
};

// Keeps copies of the envelopes in memory, up to `max_events` (0: no bound);
// `max_bytes` plays no part. It never discards in advance, so producers fill
// every admitted event even after the limit; the sink then only counts.
class MemoryTraceSink : public RoutingTraceSink {
 public:
  MemoryTraceSink(TraceLevel level, RoutingTraceLimits limits);
  ~MemoryTraceSink() override;

  TraceLevel Level() const;
  const std::vector<RoutingTraceEnvelope>& Events() const;
  const TraceHealth& Health() const;
  // The kept envelopes of that event, in arrival order. The pointers stay
  // valid until the next `Emit` or the sink's destruction.
  std::vector<const RoutingTraceEnvelope*> Of(TraceEvent event) const;
  uint64_t CountOf(TraceEvent event) const;

  bool Enabled(TraceLevel level) const override;
  void Emit(const RoutingTraceEnvelope& envelope) override;

 private:
  TraceLevel level_;
  RoutingTraceLimits limits_;
  std::vector<RoutingTraceEnvelope> events_;
  TraceHealth health_;
};

// One "preview_checkpoint" event holding the whole preview: counts of
// segments, arcs and vias, "content" true, the label, and one shape per piece.
// Labels in use: "tree", "combined", "output", "candidate", "selected".
void EmitPreviewCheckpoint(const RoutingTraceContext& context, const RoutePreview& preview,
                           std::string_view label);

// One "preview_delta" event per segment, arc and via of the preview, as added
// copper, or as removed copper with the label as the reason code.
void EmitPreviewDeltas(const RoutingTraceContext& context, const RoutePreview& preview, bool removed,
                       std::string_view label);

}  // namespace router::routing
