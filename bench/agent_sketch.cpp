// The agent's open sketch: one do call's 50 sketch lines, each drawing a rectangle and constraining it
// (two sizes and its corner's place), through the checked change; the time is per change.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace {

namespace as = tarnel_fe::engine::agent_sketch;
using ombric_sketch::model::Constraint;

void BM_AgentSketchChange50Rectangles(benchmark::State& state) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  const auto line = ombric_core::commands::invoke::Invocation{.id = "part.sketch", .args = {}, .actor = {}};
  std::int64_t changes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto open = as::open(part, line, 1, {});
    if (!open) {
      state.SkipWithError(open.error().c_str());
      return;
    }
    state.ResumeTiming();
    for (std::uint64_t n = 0; n < 50; ++n) {
      const double x = 30.0 * static_cast<double>(n % 10), y = 30.0 * static_cast<double>(n / 10);
      const auto changed = open->change(n + 2, [&](as::Sketch& s, const as::Values&) -> std::expected<void, std::string> {
        const auto sides = s.add_rectangle({x, y}, {x + 20, y + 10});
        if (!sides) return std::unexpected(sides.error());
        const auto corner = s.entities[(*sides)[0]].as<ombric_sketch::model::Entity::Line>()->start;
        for (auto c : {Constraint(Constraint::Length{(*sides)[0], 20}), Constraint(Constraint::Length{(*sides)[1], 10}),
                       Constraint(Constraint::Fixed{corner, x, y})})
          if (auto added = s.add_constraint(std::move(c)); !added) return std::unexpected(added.error());
        return {};
      });
      if (!changed) {
        state.SkipWithError(changed.error().c_str());
        return;
      }
      ++changes;
    }
    benchmark::DoNotOptimize(open->drawn.size());
  }
  state.SetItemsProcessed(changes);
  state.counters["per_change"] =
      benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AgentSketchChange50Rectangles)->Unit(benchmark::kMillisecond);

}  // namespace
