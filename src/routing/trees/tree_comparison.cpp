// The grid stage's whole-board entry: net-order attempts (in turn on the
// calling thread, then side by side on worker threads), the orthogonal
// baseline and the 45-degree candidate, and the verdict between them.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/thread_placement.h"
#include "routing/graph/via_minimisation.h"
#include "routing/maze/refusal_history.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/trees/net_tree_internal.h"

namespace router::routing::trees {

uint64_t AttemptMultiplier(uint64_t index) { return index >= 3 ? 8 : uint64_t{1} << index; }

void SeededShuffle(std::vector<int32_t>& ids, uint64_t seed) {
  if (ids.size() < 2) return;
  uint64_t state = seed;
  for (size_t i = ids.size() - 1; i >= 1; --i) {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z = z ^ (z >> 31);
    std::swap(ids[i], ids[z % (i + 1)]);
  }
}

std::vector<AttemptJob> PlanAttemptJobs(uint64_t caller_seed, uint64_t done, uint64_t count, TreeNetOrder net_order,
                                        const std::vector<int32_t>& last_unrouted) {
  std::vector<TreeNetOrder> orders;
  for (TreeNetOrder order : {TreeNetOrder::BoundingBoxRules, TreeNetOrder::ShortestFirst,
                             TreeNetOrder::MostTerminalsFirst, TreeNetOrder::FewestTerminalsFirst,
                             TreeNetOrder::AscendingId}) {
    if (order != net_order) orders.push_back(order);
  }
  std::vector<AttemptJob> jobs;
  for (uint64_t k = 0; done + k < count; ++k) {
    AttemptJob job;
    job.seed = caller_seed + done + k;
    if (k < orders.size()) {
      job.order = orders[k];
    } else {
      job.order = net_order;
      job.priority = last_unrouted;
      SeededShuffle(job.priority, job.seed);
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

CleanupVerdict JudgeCleanup(const MazeTreeRouteResult& baseline, const MazeTreeRouteResult& candidate) {
  CleanupVerdict verdict;
  const RouteMetrics& b = baseline.branch_metrics;
  const RouteMetrics& c = candidate.branch_metrics;
  verdict.same_completion = baseline.routed_nets == candidate.routed_nets && b.routed_connections == c.routed_connections;
  verdict.no_via_regression = c.via_count <= b.via_count;
  if (c.route_length_nm < b.route_length_nm) {
    verdict.improved = true;
    verdict.accepted = verdict.no_via_regression && verdict.same_completion;
  } else if (c.via_count < b.via_count) {
    verdict.improved = true;
    verdict.accepted = verdict.same_completion;
  } else if (c.route_length_nm == b.route_length_nm) {
    verdict.improved = candidate.preview.segments.size() < baseline.preview.segments.size();
    verdict.accepted = verdict.improved && verdict.no_via_regression && verdict.same_completion;
  }
  return verdict;
}

namespace {

TreeRoutingPolicy AttemptPolicy(TreeNetOrder order, std::vector<int32_t> priority, uint32_t gamma) {
  TreeRoutingPolicy policy;
  policy.net_order = order;
  policy.cleanup_45 = false;
  policy.priority_nets = std::move(priority);
  policy.prim_dijkstra_gamma = gamma;
  policy.tidy = true;
  policy.publish_copper = true;
  return policy;
}

// What the attempt search hands back to the comparison.
struct AttemptOutcome {
  std::vector<uint64_t> unrouted_per_pass;
  std::vector<TreeNetOrder> order_per_pass;
  uint64_t best_pass = 0;
  uint64_t best_seed = 0;
  std::optional<RouteScore> best_score;
  std::optional<MazeTreeRouteResult> best_result;
  std::optional<MazeTreeRouteResult> best_cancelled;
  TreeNetOrder best_order = TreeNetOrder::AscendingId;
  std::vector<int32_t> best_priority;
  uint64_t frontier_at_best = 0;
  std::vector<std::vector<RefusedCell>> frontiers;
  uint64_t without_gain = 0;
};

// Records one finished attempt on the calling thread; true when it left no
// connection open.
bool RecordAttempt(AttemptOutcome& outcome, RoutingControl* control, uint64_t index, const MazeTreeRouteResult& result,
                   const std::vector<int32_t>& priority, uint64_t seed, TreeNetOrder order) {
  if (result.status == RouteRunStatus::cancelled) {
    if (!outcome.best_cancelled ||
        result.branch_metrics.routed_connections > outcome.best_cancelled->branch_metrics.routed_connections) {
      outcome.best_cancelled = result;
    }
    return false;
  }
  const RouteScore score = ScoreRoute(result);
  outcome.unrouted_per_pass.push_back(score.unrouted_connections);
  outcome.order_per_pass.push_back(order);
  bool improved = false;
  if (!outcome.best_score || score.BetterThan(*outcome.best_score)) {
    outcome.best_score = score;
    outcome.best_priority = priority;
    outcome.best_order = order;
    outcome.best_seed = seed;
    outcome.best_pass = index;
    outcome.frontier_at_best = outcome.frontiers.size();
    outcome.best_result = result;
    outcome.without_gain = 0;
    improved = true;
  } else {
    ++outcome.without_gain;
  }
  PublishAttempt(control,
                 RoutingProgress::Attempt{index + 1, score.unrouted_connections, score.via_count, score.length_nm, improved},
                 outcome.without_gain, result.preview);
  return score.unrouted_connections == 0;
}

AttemptOutcome RunAttempts(const Board& board, const RoutingConfig& config, RoutingControl* control,
                           uint64_t routing_passes, TreeNetOrder net_order, uint32_t gamma, uint64_t attempt_workers) {
  AttemptOutcome outcome;
  outcome.best_order = net_order;
  const uint64_t count = std::min<uint64_t>(routing_passes, 32);
  const uint64_t limit = routing_passes == 2 ? 1 : 2;
  RoutingConfig attempt_config = config;
  std::unique_ptr<RefusalHistory> history;
  if (config.refusal_history_cost != 0 && config.refusal_history == nullptr) {
    history = std::make_unique<RefusalHistory>(static_cast<uint64_t>(config.refusal_history_cost));
    attempt_config.refusal_history = history.get();
  }
  const RoutingTraceContext silent;
  std::vector<int32_t> current_priority;
  std::vector<int32_t> last_unrouted;
  uint64_t done = 0;
  bool finished = false;
  bool parallel = false;
  for (uint64_t i = 0;; ++i) {
    if (CancelRequested(control)) {
      done = i + 1;
      return outcome;
    }
    std::string phase = fmt::format("attempt {} of {}", i + 1, count);
    if (outcome.best_score) {
      phase += fmt::format(", best so far {} unrouted, {} vias", outcome.best_score->unrouted_connections,
                           outcome.best_score->via_count);
    }
    PublishPhase(control, std::move(phase));
    ResetPublishedCopper(control);
    RoutingConfig attempt = attempt_config;
    attempt.search_expansions = SaturatingProduct(config.search_expansions, AttemptMultiplier(i));
    const MazeTreeRouteResult result =
        RouteAllNetTrees(board, attempt, AttemptPolicy(net_order, current_priority, gamma), silent, control);
    if (RecordAttempt(outcome, control, i, result, current_priority, config.seed, net_order)) {
      finished = true;
      done = i + 1;
      break;
    }
    std::vector<int32_t> unrouted;
    for (const NetTreeRouteRecord& record : result.nets) {
      if (record.outcome == NetOutcome::unrouted) unrouted.push_back(record.intent.net_id);
    }
    std::sort(unrouted.begin(), unrouted.end());
    if (unrouted.empty()) {
      finished = true;
      done = i + 1;
      break;
    }
    last_unrouted = unrouted;
    if (history) {
      outcome.frontiers.push_back(RefusedFrontier(result, 0));
      history->Charge(outcome.frontiers.back());
    }
    if (i == limit || unrouted == current_priority) {
      done = i + 1;
      parallel = true;
      break;
    }
    current_priority = std::move(unrouted);
  }
  if (finished || !parallel || last_unrouted.empty() || CancelRequested(control) || done >= count) return outcome;

  std::vector<AttemptJob> jobs = PlanAttemptJobs(config.seed, done, count, net_order, last_unrouted);
  const uint64_t jobs_count = jobs.size();
  uint64_t workers = 1;
  if (jobs_count > 1) {
    const uint64_t machine = attempt_workers == 0 ? HelperThreads() : attempt_workers;
    workers = std::min<uint64_t>({CapHelperThreads(machine), jobs_count, 8});
    if (workers == 0) workers = 1;
  }
  PublishPhase(control, fmt::format("attempts {} to {} of {}, {} at a time", done + 1, count, count, workers));
  ResetPublishedCopper(control);

  // Each worker routes on a configuration whose legality cache is its own
  // (the run's, made inside the route): the caller's cache belongs to the
  // calling thread. The attempt history is only read while workers run.
  RoutingConfig worker_base = attempt_config;
  worker_base.legality_cache = nullptr;
  std::vector<std::unique_ptr<RoutingControl>> controls;
  for (uint64_t w = 0; w < workers; ++w) controls.push_back(std::make_unique<RoutingControl>());
  std::unique_ptr<std::atomic<bool>[]> job_done(new std::atomic<bool>[jobs_count]);
  for (uint64_t k = 0; k < jobs_count; ++k) job_done[k].store(false);
  std::atomic<uint64_t> next_job{0};
  std::atomic<uint64_t> active{workers};
  std::vector<std::thread> threads;
  for (uint64_t w = 0; w < workers; ++w) {
    threads.emplace_back(Placed([&, w] {
      while (true) {
        const uint64_t k = next_job.fetch_add(1);
        if (k >= jobs_count || CancelRequested(control)) break;
        AttemptJob& job = jobs[k];
        RoutingConfig attempt = worker_base;
        attempt.seed = job.seed;
        attempt.search_expansions = SaturatingProduct(config.search_expansions, AttemptMultiplier(done + k));
        job.result = RouteAllNetTrees(board, attempt, AttemptPolicy(job.order, job.priority, gamma), silent,
                                      controls[w].get());
        job_done[k].store(true, std::memory_order_release);
      }
      active.fetch_sub(1);
    }));
  }
  uint64_t c = 0;
  bool cancel_passed = false;
  while (c < jobs_count) {
    if (job_done[c].load(std::memory_order_acquire)) {
      RecordAttempt(outcome, control, done + c, jobs[c].result, jobs[c].priority, jobs[c].seed, jobs[c].order);
      ++c;
      continue;
    }
    if (!cancel_passed && CancelRequested(control)) {
      for (auto& worker_control : controls) worker_control->Cancel();
      cancel_passed = true;
    }
    if (active.load() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& thread : threads) thread.join();
  for (; c < jobs_count && job_done[c].load(std::memory_order_acquire); ++c) {
    RecordAttempt(outcome, control, done + c, jobs[c].result, jobs[c].priority, jobs[c].seed, jobs[c].order);
  }
  return outcome;
}

MazeTreeRouteResult StrategyRun(const Board& board, const RoutingConfig& config, const RoutingTraceContext& trace,
                                RoutingControl* control, uint64_t pass, std::string_view strategy, bool cleanup,
                                TreeNetOrder order, const std::vector<int32_t>& priority, uint32_t gamma) {
  PublishPhase(control, fmt::format("pass {} of 2 ({})", pass + 1, strategy));
  const RoutingTraceContext scoped = trace.ForCandidate(pass);
  scoped.Emit(TraceEvent::order_candidate_started, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceText("strategy", std::string(strategy)));
    envelope.fields.push_back(TraceFlag("cleanup_45", cleanup));
  });
  TreeRoutingPolicy policy = AttemptPolicy(order, priority, gamma);
  policy.cleanup_45 = cleanup;
  MazeTreeRouteResult result = RouteAllNetTrees(board, config, policy, scoped, control);
  scoped.Emit(TraceEvent::order_candidate_result, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceText("strategy", std::string(strategy)));
    envelope.fields.push_back(TraceText("status", std::string(RouteRunStatusName(result.status))));
    envelope.fields.push_back(TraceCount("routed_nets", result.routed_nets));
    envelope.fields.push_back(TraceCount("segments", result.preview.segments.size()));
    envelope.fields.push_back(TraceCount("vias", result.preview.vias.size()));
    envelope.cost.length_delta_nm =
        static_cast<int64_t>(std::min<uint64_t>(result.branch_metrics.route_length_nm, INT64_MAX));
  });
  return result;
}

}  // namespace
}  // namespace router::routing::trees

namespace router::routing {

using namespace trees;

TreeCleanupComparison CompareTree45Cleanup(const Board& board, const RoutingConfig& config,
                                           const RoutingTraceContext& trace, RoutingControl* control,
                                           uint64_t routing_passes, TreeNetOrder net_order,
                                           uint32_t prim_dijkstra_gamma, bool final_45_pass, bool minimise_vias,
                                           uint64_t attempt_workers) {
  const auto started = std::chrono::steady_clock::now();
  TreeCleanupComparison comparison;
  RoutingConfig final_config = config;
  TreeNetOrder order = net_order;
  std::vector<int32_t> priority;
  AttemptOutcome attempts;
  if (routing_passes > 1) {
    attempts = RunAttempts(board, config, control, routing_passes, net_order, prim_dijkstra_gamma, attempt_workers);
    comparison.unrouted_per_pass = attempts.unrouted_per_pass;
    comparison.order_per_pass = attempts.order_per_pass;
    comparison.passes = attempts.unrouted_per_pass.size();
    comparison.best_pass = attempts.best_pass;
    comparison.best_seed = attempts.best_seed;
    order = attempts.best_order;
    priority = attempts.best_priority;
    if (attempts.best_result) {
      final_config.seed = attempts.best_seed;
      final_config.search_expansions = SaturatingProduct(config.search_expansions, AttemptMultiplier(attempts.best_pass));
    }
  }
  std::unique_ptr<RefusalHistory> history;
  if (config.refusal_history_cost != 0 && config.refusal_history == nullptr) {
    history = std::make_unique<RefusalHistory>(static_cast<uint64_t>(config.refusal_history_cost));
    for (uint64_t f = 0; f < attempts.frontier_at_best && f < attempts.frontiers.size(); ++f) {
      history->Charge(attempts.frontiers[f]);
    }
    final_config.refusal_history = history.get();
  }

  const auto finish = [&] {
    comparison.runtime =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    return std::move(comparison);
  };
  if (CancelRequested(control)) {
    std::optional<MazeTreeRouteResult>& side = attempts.best_result ? attempts.best_result : attempts.best_cancelled;
    if (side) {
      comparison.baseline = *side;
      comparison.cleaned_candidate = std::move(*side);
      return finish();
    }
  }

  if (!attempts.best_result || trace.Enabled(TraceLevel::summary)) {
    comparison.baseline =
        StrategyRun(board, final_config, trace, control, 0, "orthogonal", false, order, priority, prim_dijkstra_gamma);
  } else {
    comparison.baseline = std::move(*attempts.best_result);
    attempts.best_result.reset();
    if (control != nullptr) {
      const MazeTreeRouteResult& baseline = comparison.baseline;
      control->ReplaceCopper(baseline.preview.segments, baseline.preview.vias, {}, NegotiationProgress{});
      PublishTally(control, baseline.branch_metrics.routed_connections, baseline.branch_metrics.unrouted_connections,
                   baseline.routed_nets, baseline.routed_nets + baseline.unrouted_nets, baseline.preview.vias.size(),
                   baseline.branch_metrics.route_length_nm);
      const RoutingProgress snapshot = control->Snapshot();
      PublishProgress(control, RoutingStage::Finished, snapshot.total, snapshot.total,
                      std::string(RouteRunStatusName(baseline.status)));
    }
  }

  if (CancelRequested(control)) {
    if (attempts.best_result && comparison.baseline.branch_metrics.routed_connections <
                                    attempts.best_result->branch_metrics.routed_connections) {
      comparison.baseline = *attempts.best_result;
      comparison.cleaned_candidate = std::move(*attempts.best_result);
    } else {
      comparison.cleaned_candidate = comparison.baseline;
    }
    return finish();
  }

  if (final_45_pass) {
    MazeTreeRouteResult& candidate = comparison.cleaned_candidate;
    candidate = comparison.baseline;
    const RoutingScope& scope = comparison.baseline.scope;
    if (minimise_vias) {
      PublishPhase(control, "reassigning layers to remove vias");
      const ViaMinimisationResult reduced = MinimiseVias(board, scope, final_config, candidate.preview);
      comparison.vias_before = reduced.vias_before;
      comparison.vias_after = reduced.vias_after;
      comparison.via_refusal = reduced.outcome;
      if (reduced.improved) {
        candidate.preview = reduced.route;
        candidate.branch_metrics.via_count = candidate.preview.vias.size();
        candidate.validation.issues = reduced.issues;
      }
    }
    PublishPhase(control, "smoothing the finished board");
    const FinalSmoothingResult smoothed = SmoothFinishedRoute45(board, scope, final_config, candidate.preview, nullptr,
                                                                8, 12, 0, 16, PadEntryRepairLimits{1000000, 15000000, 1000000});
    if (smoothed.improved) {
      candidate.preview = smoothed.preview;
      candidate.branch_metrics.route_length_nm = static_cast<uint64_t>(std::max<int64_t>(smoothed.metrics.output_length_nm, 0));
      candidate.validation.issues = smoothed.validation.issues;
    }
    candidate.cleanup_metrics = smoothed.metrics;
    comparison.smoothing_refusal = smoothed.outcome;
    EmitPreviewCheckpoint(trace.ForCandidate(1), candidate.preview, "candidate");
  } else {
    comparison.cleaned_candidate =
        StrategyRun(board, final_config, trace, control, 1, "45_cleanup", true, order, priority, prim_dijkstra_gamma);
  }

  const CleanupVerdict verdict = JudgeCleanup(comparison.baseline, comparison.cleaned_candidate);
  comparison.accepted = verdict.accepted;
  trace.Emit(TraceEvent::order_selected, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceText("strategy", verdict.accepted ? "45_cleanup" : "orthogonal"));
    envelope.fields.push_back(TraceFlag("candidate_complete", comparison.cleaned_candidate.Complete()));
    envelope.fields.push_back(TraceFlag("same_completion", verdict.same_completion));
    envelope.fields.push_back(TraceFlag("no_via_regression", verdict.no_via_regression));
    envelope.fields.push_back(TraceFlag("improved", verdict.improved));
    envelope.decision = TraceDecision::selected;
    envelope.cost.length_delta_nm =
        static_cast<int64_t>(comparison.cleaned_candidate.branch_metrics.route_length_nm -
                             comparison.baseline.branch_metrics.route_length_nm);
  });
  EmitPreviewCheckpoint(trace, comparison.Selected().preview, "selected");
  return finish();
}

}  // namespace router::routing
