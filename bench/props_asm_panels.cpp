// The assembly tab's card panels: the assembly's own panel over 500 placed parts and 1,000 mates (some with
// problems, 50 design parameters), and the several-parts panel with all 500 picked.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarnel_fe/props/subjects/asm.hpp"

namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace pa = tarnel_fe::props::asm_;
using Sel = ombric_core::selection::item::Item;

ea::AsmFacts big_facts() {
  ea::AsmFacts facts;
  for (std::uint64_t i = 1; i <= 500; ++i) {
    ea::PartFact f;
    f.id = i;
    f.path = {i};
    f.label = "Part \u00b7 " + std::to_string(i);
    // The remainder gives 50 design names, each shared by ten parts: parts 1, 51, 101 and so on
    // all use Design1.
    f.design = "Design" + std::to_string(i % 50);
    f.free = i % 7;
    f.can_rotate = i % 2 == 0;
    f.fixed = i % 11 == 0;
    facts.parts.push_back(std::move(f));
  }
  for (std::uint64_t i = 1; i <= 1000; ++i) {
    ea::MateFact m;
    m.id = i;
    m.words = "Mate " + std::to_string(i);
    m.kind = "revolute";
    // Adding 1 after the remainder keeps both ends within 1 to 500, so each mate names parts that
    // exist. Mate 40 joins parts 41 and 281, and as a multiple of 40 it is also one of the 25 with
    // a problem.
    m.parts = {1 + i % 500, 1 + (i * 7) % 500};
    if (i % 40 == 0) m.problem = "Can't hold it";
    facts.mates.push_back(std::move(m));
  }
  for (int i = 0; i < 50; ++i)
    facts.params.push_back({"design" + std::to_string(i), "p" + std::to_string(i),
                            ombric_part::params::Quantity{double(i), ombric_part::params::Dim{1, 0}}, i % 3 == 0});
  // Neighbouring groups overlap by one id: group 1 lists 1 and 2, group 2 lists 2 and 3.
  for (std::uint64_t g = 1; g <= 20; ++g) facts.groups.push_back({"G", {g, g + 1}, g});
  return facts;
}

void BM_AsmDocument500Parts1000Mates(benchmark::State& state) {
  const auto facts = big_facts();
  pa::Doc doc;
  doc.name = "Gearbox";
  // The doc keeps only a pointer, so facts must outlive it and each call that reads through it.
  doc.facts = &facts;
  for (auto _ : state) benchmark::DoNotOptimize(pa::document(doc, "Gearbox"));
}
BENCHMARK(BM_AsmDocument500Parts1000Mates)->Unit(benchmark::kMicrosecond);

void BM_AsmSeveral500Picked(benchmark::State& state) {
  const auto facts = big_facts();
  pa::Doc doc;
  doc.name = "Gearbox";
  doc.facts = &facts;
  std::vector<Sel> picks;
  // Each pick reuses the path from the facts, so it names a part the panel can find there. The
  // list is filled before the loop and stays out of the timing.
  for (const auto& f : facts.parts) picks.push_back(Sel{Sel::Occurrence{f.path}});
  for (auto _ : state) benchmark::DoNotOptimize(pa::several(doc, picks, nullptr, "500 parts"));
}
BENCHMARK(BM_AsmSeveral500Picked)->Unit(benchmark::kMicrosecond);

}  // namespace
