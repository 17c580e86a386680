// The agent's open sketch: one do call's 50 sketch lines, each drawing a rectangle and constraining it
// (two sizes and its corner's place), through the checked change, the time per change; a sketch tool run
// as the user runs it on a 200-line sketch; a 10,000-line DXF inserted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace {

namespace as = tarnel_fe::engine::agent_sketch;
using ombric_sketch::model::Constraint;

// Times 50 successive changes on one open sketch, so later changes run on a sketch that already
// holds the earlier rectangles. Opening a new sketch for each iteration is kept out of the timing.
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
      // Lays the rectangles out in 10 columns and 5 rows with a pitch of 30. For n = 23 the corner
      // is (90, 60); at 20 by 10 each, no two touch.
      const double x = 30.0 * static_cast<double>(n % 10), y = 30.0 * static_cast<double>(n / 10);
      // Opening used number 1, so the changes are numbered 2 to 51. The callback edits the sketch
      // it is handed and reports a failure by returning the error text.
      const auto changed = open->change(n + 2, [&](as::Sketch& s, const as::Values&) -> std::expected<void, std::string> {
        const auto sides = s.add_rectangle({x, y}, {x + 20, y + 10});
        if (!sides) return std::unexpected(sides.error());
        // The ids returned for the sides index the sketch's entities; the start point of the first
        // side is the corner to be fixed.
        const auto corner = s.entities[(*sides)[0]].as<ombric_sketch::model::Entity::Line>()->start;
        // The values repeat what was drawn, 20, 10 and (x, y), so the geometry already meets its
        // constraints.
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
  // Rate and invert together give seconds per change: 50 changes in 0.1 s show as 0.002. Paused
  // time doesn't count.
  state.counters["per_change"] =
      benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AgentSketchChange50Rectangles)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Uses number 1 for the opening, so callers number their own lines from 2.
as::Open opened(ombric_part::part::Part& part) {
  return *as::open(part, ombric_core::commands::invoke::Invocation{.id = "part.sketch", .args = {}, .actor = {}}, 1, {});
}

// "Sketch fillet" run as the user runs it on the corners of a 200-line zigzag.
void BM_AgentRunToolSketchFillet200Lines(benchmark::State& state) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  as::Open base = opened(part);
  std::string points;
  // 201 points make 200 lines: "0,0 10,10 20,0" and so on, with a corner at every inner point.
  for (int i = 0; i <= 200; ++i) points += std::to_string(10 * i) + "," + std::to_string(i % 2 == 0 ? 0 : 10) + " ";
  const auto drew = as::line(part, base,
                             ombric_core::commands::invoke::Invocation{.id = "sketch.polyline", .args = {{"points", points}}, .actor = {}},
                             2, {});
  if (!drew) {
    state.SkipWithError(drew.error().c_str());
    return;
  }
  const auto tool = ombric_core::commands::invoke::Invocation{
      .id = "sketch.tool", .args = {{"name", "Sketch fillet"}, {"ids", "$2"}, {"value", "1"}}, .actor = {}};
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy for each run; otherwise the second run would meet corners that are already
    // rounded.
    as::Open open = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(as::line(part, open, tool, 3, {}));
  }
}
BENCHMARK(BM_AgentRunToolSketchFillet200Lines)->Unit(benchmark::kMillisecond);

// A DXF drawing of 10,000 lines inserted into the open sketch.
void BM_AgentInsertDxf10000Lines(benchmark::State& state) {
  // The process id keeps two runs at the same time from writing the same file.
  const std::string path = "/tmp/ombric_bench_insert_" + std::to_string(::getpid()) + ".dxf";
  {
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::fputs("0\nSECTION\n2\nENTITIES\n", out);
    for (int i = 0; i < 10000; ++i) {
      // A grid of 100 by 100 short lines with a pitch of 3. For i = 205 the line goes from (15, 6)
      // to (17, 7), so no line touches another.
      const int x = 3 * (i % 100), y = 3 * (i / 100);
      std::fprintf(out, "0\nLINE\n8\n0\n10\n%d\n20\n%d\n30\n0\n11\n%d\n21\n%d\n31\n0\n", x, y, x + 2, y + 1);
    }
    std::fputs("0\nENDSEC\n0\nEOF\n", out);
    // Closing flushes the buffered text, which must be on disk before the insert reads the file.
    std::fclose(out);
  }
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  const as::Open base = opened(part);
  const auto insert = ombric_core::commands::invoke::Invocation{.id = "sketch.insert", .args = {{"file", path}}, .actor = {}};
  for (auto _ : state) {
    state.PauseTiming();
    as::Open open = base;
    state.ResumeTiming();
    const auto done = as::line(part, open, insert, 2, {});
    if (!done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
  }
  // Reached after a failed insert too, because the loop is left with break and not return.
  std::remove(path.c_str());
}
BENCHMARK(BM_AgentInsertDxf10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
