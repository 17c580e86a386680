// A value typed for a mate as the value field reads it on every keystroke: a formula of 20 design
// references, read against the parameters of 50 placed designs (1,000 parameters in all).
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_assembly/assembly.hpp"

namespace {

ombric_assembly::assembly::Assembly placed_designs(std::int64_t designs, std::int64_t per_design) {
  ombric_assembly::assembly::Assembly a;
  a.taken.emplace();
  for (std::int64_t d = 0; d < designs; ++d) {
    const auto path = "parts/D" + std::to_string(d) + ".part";
    ombric_assembly::model::Instance i;
    i.id = static_cast<std::uint64_t>(d + 1);
    i.source = ombric_assembly::model::Source::part("doc" + std::to_string(d), path);
    a.state.instances.push_back(i);
    a.taken->read.push_back(path);
    for (std::int64_t p = 0; p < per_design; ++p)
      a.taken->params.push_back(
          {"", "", "P" + std::to_string(p), path,
           ombric_part::params::Quantity{1.0 + static_cast<double>(p), ombric_part::params::Dim{1, 0}}, false});
  }
  a.state.params = {{"Gap", "2 mm"}, {"Scale", "3"}};
  return a;
}

void read_typed_design_refs(benchmark::State& state) {
  const auto a = placed_designs(50, 20);
  std::string formula = "Gap";
  for (int r = 0; r < 20; ++r)
    formula += " + D" + std::to_string((r * 7) % 50) + ".P" + std::to_string((r * 3) % 20) + " * Scale";
  const std::uint64_t mates[] = {1};
  for (auto _ : state) {
    auto entry = a.read_typed(0, mates, formula);
    if (!entry) state.SkipWithError(entry.error().c_str());
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(read_typed_design_refs)->Unit(benchmark::kMicrosecond);

}  // namespace
