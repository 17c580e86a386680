// Preview latency in the window's set-up: an Extrude armed on the Planter shelf's board outline, its depth
// typed anew (the last input), until the frame intake holds the preview of that depth (the preview's first
// frame). Reported in milliseconds per input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ombric_core/preview.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace st = tarnel_fe::state;

// Polls the window's intake once a millisecond until the condition holds; false after a minute.
template <class Cond>
bool preview_poll_until(st::AppState& s, Cond cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    st::design::poll_designs(s);
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

std::uint64_t board_outline(const ombric_part::part::Part& part) {
  for (const auto& f : part.state.features)
    if (f.name == "Board outline") return f.id;
  return 0;
}

void BM_ExtrudePreviewOnThePlanterShelf(benchmark::State& state) {
  st::AppState s = st::AppState::new_(tarnel_fe::app::program_seams());
  auto* engine = st::design::design_mut(s);
  if (engine == nullptr ||
      !preview_poll_until(s, [&] { return st::design::settled(*engine) && st::design::fully_built(*engine); })) {
    state.SkipWithError("the Planter shelf did not build");
    return;
  }
  s.front_doc()->selection = {st::document::Item{st::document::Item::Sketch{board_outline(engine->part())}}};
  s.run(st::action::Arm{"Extrude"});
  if (!s.front_doc()->armed || !s.front_doc()->armed->inputs) {
    state.SkipWithError("Extrude did not arm on the board outline");
    return;
  }
  double depth = 20;
  for (auto _ : state) {
    depth = depth >= 40 ? 20 : depth + 1;
    for (auto& [label, value] : s.front_doc()->armed->values)
      if (label == "Depth") value = depth;
    const auto start = std::chrono::steady_clock::now();
    const bool shown = preview_poll_until(s, [&] {
      const auto& feature = engine->preview_feature;
      return feature && engine->shown && engine->shown->feature == *feature && !engine->preview_worker.busy;
    });
    const auto took = std::chrono::steady_clock::now() - start;
    if (!shown) {
      state.SkipWithError("the preview did not land");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
}
BENCHMARK(BM_ExtrudePreviewOnThePlanterShelf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
