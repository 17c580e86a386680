// Mate previews: one proposed mate previewed on 200 instances (199 boxes seated on a fixed plate); the
// worst-case diagnosis, 31 trial solves, on 50 mates; a headed bolt dropped into the plate's hole among
// 200 instances, as Insert asks on every pointer move.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ombric_assembly/preview.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/smart.hpp"
#include "ombric_assembly/solver.hpp"
#include "preview_designs.hpp"

namespace {

namespace oa = ombric_assembly;
namespace fx = ombric_assembly::preview_fixture;
using oa::model::MateKind;

// Times what is asked of an assembly while a mate or an insertion is still only proposed.
// PreviewBench holds the shared setup: a library of three designs and an assembly with the plate
// fixed in place. Each benchmark then adds its own boxes, seated or loose, before its loop starts.
// After the loop it checks the last result, so a run that did not reach the intended case is
// reported as an error and not as a time.
struct PreviewBench {
  oa::resolve::Library lib = oa::resolve::Library::new_();
  oa::assembly::Assembly a = oa::assembly::Assembly::new_();
  std::uint64_t base = 0;
  std::vector<std::uint64_t> boxes;

  PreviewBench() {
    // Designs have to be held before source() is asked for them, because it finds the id in the
    // list that hold() fills.
    hold("base.part", fx::base_design());
    hold("bracket.part", fx::bracket_design());
    hold("bolt.part", fx::one_body("Bolt", fx::headed_bolt(12)));
    // The plate is fixed so that solving moves the boxes to it and not the other way round.
    base = a.insert("Base", source("base.part"), fx::Frame{}).value();
    (void)a.set_fixed(base, true);
  }
  void hold(const std::string& file, const ombric_part::part::Part& part) {
    lib.insert_part(file, part);
    ids.emplace_back(file, part.state.meta.id);
  }
  oa::model::Source source(const std::string& file) const {
    for (const auto& [f, id] : ids)
      if (f == file) return oa::model::Source::Part{id, file, std::nullopt};
    // A file that was not held gives an empty source.
    return {};
  }
  static oa::model::ConnRef named(std::uint64_t instance, const char* connector) {
    return oa::model::ConnRef::adhoc({instance}, oa::model::Target::Named{connector});
  }
  // Joins the plate's top to the box's bottom. The id is left unset; add_mate returns the one
  // given.
  oa::model::Mate seat(std::uint64_t box, MateKind kind = MateKind::Coincident) const {
    oa::model::Mate m;
    m.kind = kind;
    m.a = named(base, "top");
    m.b = named(box, "bottom");
    return m;
  }
  // `count` boxes in a grid above the plate, away from its hole, each seated on it when `seated`.
  void add_boxes(std::size_t count, bool seated) {
    for (std::size_t i = 0; i < count; ++i) {
      const double x = 40.0 + 15.0 * static_cast<double>(i % 20);
      // Rows of 20: box 45 gets x = 40 + 15 * 5 = 115 and y = 15 * 2 = 30.
      const double y = 15.0 * static_cast<double>(i / 20);
      const auto id = a.insert("Box", source("bracket.part"), fx::frame_at({x, y, 5})).value();
      boxes.push_back(id);
      if (seated) (void)a.add_mate(seat(id));
    }
    // One solve after the last mate, not one for each box.
    if (seated) (void)a.apply(oa::solver::solve(a, lib));
  }

  std::vector<std::pair<std::string, std::string>> ids;
};

void BM_PreviewMates200Instances(benchmark::State& state) {
  PreviewBench b;
  b.add_boxes(199, true);
  oa::model::Mate side;
  side.kind = MateKind::Parallel;
  side.a = PreviewBench::named(b.base, "side");
  side.b = PreviewBench::named(b.boxes[7], "side");
  const std::vector<oa::model::Mate> proposed{side};
  // Starts at 1, so only a preview that ran and reported no failure passes the check below.
  std::size_t failures = 1;
  for (auto _ : state) {
    const auto p = oa::preview::preview_mates(b.a, b.lib, proposed);
    failures = p.failures.size();
    benchmark::DoNotOptimize(p.summary.data());
  }
  if (failures != 0) state.SkipWithError("the proposal did not hold");
}
BENCHMARK(BM_PreviewMates200Instances)->Unit(benchmark::kMillisecond);

void BM_DiagnosisWorstCase50Mates(benchmark::State& state) {
  PreviewBench b;
  b.add_boxes(1, false);
  // Fifty equal mates repeat one demand, so they agree with each other and the box can meet them
  // together.
  for (int i = 0; i < 50; ++i) (void)b.a.add_mate(b.seat(b.boxes[0]));
  (void)b.a.apply(oa::solver::solve(b.a, b.lib));
  // The conflicting mate goes into a copy, so b.a keeps only the mates that hold.
  auto scratch = b.a;
  // A distance of 7 between the same two connectors contradicts the fifty Coincident mates.
  auto gap = b.seat(b.boxes[0], MateKind::Distance);
  gap.value = 7.0;
  // The proposal must carry the id it got in scratch, so that it and the added mate are
  // recognisably the same.
  gap.id = scratch.add_mate(gap).value();
  const auto failures = oa::solver::failing(scratch, b.lib);
  const std::vector<oa::model::Mate> proposed{gap};
  std::size_t tests = 0;
  for (auto _ : state) {
    // Reset each round, so the check after the loop sees the count of a single diagnosis.
    tests = 0;
    const auto d = oa::preview::diagnose(scratch, b.lib, proposed, failures, &tests);
    benchmark::DoNotOptimize(d);
  }
  if (tests != 31) state.SkipWithError("not the worst case");
}
BENCHMARK(BM_DiagnosisWorstCase50Mates)->Unit(benchmark::kMillisecond);

void BM_SuggestDropFlipped200Instances(benchmark::State& state) {
  PreviewBench b;
  b.add_boxes(199, false);
  const auto bolt = b.source("bolt.part");
  bool found = false;
  bool flipped = false;
  for (auto _ : state) {
    // Aims straight down from z = 20. The flip alternates, so two rounds in a row do not ask the
    // same question.
    const auto p = oa::smart::suggest_drop_flipped(b.a, b.lib, bolt, "Bolt", {4, 0, 20}, {0, 0, -1}, flipped);
    found = p.has_value();
    flipped = !flipped;
    benchmark::DoNotOptimize(p);
  }
  if (!found) state.SkipWithError("no proposal");
}
BENCHMARK(BM_SuggestDropFlipped200Instances)->Unit(benchmark::kMillisecond);

}  // namespace
