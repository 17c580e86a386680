// The re-derivation every assembly edit runs, on 5,000 instances and 10,000 mates with 10 configurations:
// the canonical form, the structural check, and every configuration applied; one edit as a whole
// transaction with its undo, and the diff of two assemblies, on 2,000 instances, 4,000 mates and 5
// configurations.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/diff.hpp"

namespace {

namespace oa = ombric_assembly;

// Times the whole-state passes of the assembly model, single edits with their undo, and a
// comparison of two assemblies. large_state makes the input for them: a ring of mated instances
// with a parameter, expressions and configurations that override both instances and mates. The
// first three benchmarks work on the bare state, while the edit and diff benchmarks wrap a smaller
// one in an Assembly through edited_assembly.
oa::assembly::State large_state(std::uint64_t instances, std::uint64_t mates, std::uint64_t configurations) {
  oa::assembly::State s;
  s.id = "00000000000000ab";
  for (std::uint64_t i = 1; i <= instances; ++i) {
    oa::model::Instance inst;
    inst.id = i;
    const auto design = i % 50;
    inst.source = oa::model::Source::part("doc" + std::to_string(design), "parts/D" + std::to_string(design) + ".part");
    inst.ordinal = static_cast<std::uint32_t>(i / 50 + 1);
    inst.placement.o = {static_cast<double>(i), 0.0, 0.0};
    s.instances.push_back(inst);
  }
  s.params = {{"Gap", "2 mm"}};
  for (std::uint64_t m = 0; m < mates; ++m) {
    oa::model::Mate mate;
    // Mates are numbered after the instances: with 5,000 instances the first mate is 5001. The
    // value overrides below rely on this offset.
    mate.id = instances + 1 + m;
    mate.kind = m % 2 == 0 ? oa::model::MateKind::Distance : oa::model::MateKind::Revolute;
    // Mate m joins neighbours and the last instance joins the first, closing a ring. Twice as many
    // mates as instances go round it twice, so each neighbouring pair is mated twice.
    mate.a = oa::model::ConnRef::adhoc({m % instances + 1}, oa::model::Target::Named{"top"});
    mate.b = oa::model::ConnRef::adhoc({(m + 1) % instances + 1}, oa::model::Target::Named{"bottom"});
    mate.value = 2.0;
    // Multiples of 10 are even, so the expressions fall on Distance mates only.
    if (m % 10 == 0) s.mate_exprs[mate.id] = "Gap * 2";
    s.mates.push_back(mate);
  }
  for (std::uint64_t c = 0; c < configurations; ++c) {
    auto& overrides = s.configurations["Config" + std::to_string(c)];
    // Each configuration overrides its own block: Config3 suppresses instances 301 to 400 and sets
    // the values of mates 300 to 399, counted from 0.
    for (std::uint64_t k = 0; k < 100; ++k) {
      overrides.push_back(oa::model::Override::Suppress{(c * 100 + k) % instances + 1, true});
      overrides.push_back(oa::model::Override::Value{instances + 1 + (c * 100 + k) % mates, 3.0});
    }
    // Gap differs in each configuration, from 1 mm upwards, so the expressions have a new value to
    // take.
    s.config_params["Config" + std::to_string(c)] = {{"Gap", std::to_string(c + 1) + " mm"}};
  }
  return s;
}

void canonical_form(benchmark::State& state) {
  const auto s = large_state(5000, 10000, 10);
  for (auto _ : state) {
    // canonical works in place, so each round needs a fresh copy, and the copying is part of the
    // time.
    auto copy = s;
    oa::assembly::canonical(copy);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(canonical_form)->Unit(benchmark::kMillisecond);

void structural_check(benchmark::State& state) {
  const auto s = large_state(5000, 10000, 10);
  // Checked once beforehand, because a state that fails could end the check early and time less
  // than the full pass.
  if (auto ok = oa::assembly::check(s); !ok) state.SkipWithError(ok.error().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(oa::assembly::check(s));
}
BENCHMARK(structural_check)->Unit(benchmark::kMillisecond);

void every_configuration(benchmark::State& state) {
  const auto s = large_state(5000, 10000, 10);
  for (auto _ : state)
    for (const auto& [name, overrides] : s.configurations) {
      auto c = s.configured(name, {});
      if (!c) state.SkipWithError(c.error().c_str());
      benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(every_configuration)->Unit(benchmark::kMillisecond);

oa::assembly::Assembly edited_assembly() {
  oa::assembly::Assembly a;
  a.state = large_state(2000, 4000, 5);
  // 2,000 instances and 4,000 mates use the ids 1 to 6000.
  a.next = 6001;
  return a;
}

void set_fixed_transaction(benchmark::State& state) {
  auto a = edited_assembly();
  bool fixed = true;
  for (auto _ : state) {
    // The flag flips after each call, so from the second round on each edit changes the state.
    auto done = a.set_fixed(7, fixed);
    if (!done) state.SkipWithError(done.error().c_str());
    fixed = !fixed;
    state.PauseTiming();
    // Clearing the history is kept out of the time, and stops it growing.
    a.undo.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(set_fixed_transaction)->Unit(benchmark::kMillisecond)->Iterations(50);

void undo_of_set_fixed(benchmark::State& state) {
  auto a = edited_assembly();
  for (auto _ : state) {
    state.PauseTiming();
    (void)a.set_fixed(7, true);
    state.ResumeTiming();
    if (!a.undo_edit()) state.SkipWithError("nothing to undo");
    state.PauseTiming();
    // Drops the undone edit, so redo entries do not pile up. The undo has also put the instance
    // back, so the next round starts from the same state.
    a.redo.clear();
    state.ResumeTiming();
  }
}
// The count is fixed because a count chosen from the short timed part would repeat the much longer
// untimed edit many times over.
BENCHMARK(undo_of_set_fixed)->Unit(benchmark::kMicrosecond)->Iterations(50);

void diff_of_two(benchmark::State& state) {
  const auto a = edited_assembly();
  auto b = a;
  // Moves 200 of the 2,000 instances; the next line changes 400 of the 4,000 mates.
  for (std::size_t i = 0; i < b.state.instances.size(); i += 10) b.state.instances[i].placement.o.y = 1.0;
  for (std::size_t m = 0; m < b.state.mates.size(); m += 10) b.state.mates[m].value = 3.5;
  for (auto _ : state) benchmark::DoNotOptimize(a.diff(b));
}
BENCHMARK(diff_of_two)->Unit(benchmark::kMillisecond);

}  // namespace
