#include <chrono>
#include <exception>
#include <stdexcept>

#include "app/combined/combined_routing.h"
#include "app/product/product_state.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/model/routing_control.h"
#include "rules/rule_listing.h"

namespace router::app {
namespace {

void InternalError(ProductRun& run, std::string message) {
  run.comparison.reset();
  run.curves.reset();
  run.blocking_codes = {"ROUTING_INTERNAL_ERROR", std::move(message)};
}

}  // namespace

ProductRun ProductState::Route() const {
  ProductRun result;
  if (!HasBoard()) {
    result.blocking_codes = {"PRODUCT_NO_BOARD"};
    return result;
  }
  if (!rule_script_error.empty()) {
    result.blocking_codes = {"RULE_SCRIPT_FAILED"};
    return result;
  }
  const auto started = std::chrono::steady_clock::now();

  routing::RoutingTraceContext context =
      settings.trace_writer ? routing::RoutingTraceContext(*settings.trace_writer) : routing::RoutingTraceContext();
  if (settings.registry) rules::EmitRuleListing(context, *settings.registry);
  if (settings.density_map) {
    throw std::logic_error("internal error: emitting the density map into a trace (EmitDensityMap) is not built yet");
  }
  if (settings.relief) {
    throw std::logic_error("internal error: emitting the relief result into a trace (EmitRelief) is not built yet");
  }
  trace = context;

  routing::RoutingControl* control = settings.routing_control;
  try {
    if (source == 2) {
      throw std::logic_error(
          "internal error: routing an imported Specctra design (RouteImportedBoardCombined) is not built yet");
    }
    BoardRoutingOptions options = NativeRoutingOptions();
    options.trace = &context;
    options.control = control;
    CombinedRoutingOptions combined_options = CombinedStages(std::move(options));
    if (control) combined_options.stage_observer = StageCopperCallback();
    CombinedRoutingResult combined = RouteBoardCombined(*board, combined_options);
    result.config = std::move(combined.grid.config);
    result.stages = combined.grid.stage_selection;
    result.comparison = std::move(combined.grid.comparison);
    result.blocking_codes = std::move(combined.grid.refusals);
    if (result.comparison) FoldCombinedRoute(result, combined, combined_options, combined.board);

    const routing::MazeTreeRouteResult* selected = result.Selected();
    if (!routing::CancelRequested(control) && !settings.finish_style.empty() && selected) {
      result.finishing = Finish(*board, *selected, result, context);
    } else if (!routing::CancelRequested(control) && settings.curve.mode != routing::CurveMode::off && selected) {
      result.curves =
          routing::RealiseCurves(*board, selected->scope, result.config, selected->preview, settings.curve, context,
                                 control);
    }

    selected = result.Selected();
    if (!routing::CancelRequested(control) && selected && selected->branch_metrics.unrouted_connections > 0) {
      result.dead_terminals = routing::FindDeadTerminals(*board, result.config, control).terminals;
    }
  } catch (const std::exception& error) {
    InternalError(result, error.what());
  } catch (...) {
    InternalError(result, "an unknown exception escaped the router");
  }

  if (const routing::RoutePreview* copper = result.Copper()) routing::EmitPreviewCheckpoint(context, *copper, "output");
  result.elapsed = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - started);
  return result;
}

}  // namespace router::app
