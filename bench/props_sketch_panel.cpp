// The inspector's sketch panel of a large open sketch: 2,000 relations, 500 dimensions and 400 curves that
// can still move, laid out as the card does each frame.
#include <benchmark/benchmark.h>

#include <string>

#include "tarnel_fe/props/subjects/sketch.hpp"

namespace {

namespace sj = tarnel_fe::props::subjects;

sj::SketchFacts large_sketch() {
  sj::SketchFacts facts;
  facts.title = "Sketch 12";
  facts.plane = "Top plane";
  facts.session = true;
  tarnel_fe::sketch::props::Subject subject;
  subject.hint = "Select lines to constrain, or **D** to dimension";
  // The 800 in this text, degrees_of_freedom below and the 400 moves of 2 each (400 × 2 = 800)
  // describe one total, so change them together.
  subject.chip = tarnel_fe::sketch::props::Chip{tarnel_fe::sketch::props::Tone::Under, "Under-defined \u00b7 800 DOF"};
  for (std::uint64_t i = 0; i < 400; ++i)
    subject.moves.push_back({"Line " + std::to_string(i + 1), "slides, turns and stretches", "i02-line", i, 2});
  subject.degrees_of_freedom = 800;
  for (std::uint64_t i = 0; i < 2000; ++i)
    subject.relations.push_back({"Line " + std::to_string(i % 400 + 1) + ", Line " + std::to_string(i % 399 + 2),
                                 "rel-parallel", "Parallel", 1000 + i, i == 7});
  for (std::uint64_t i = 0; i < 500; ++i) {
    tarnel_fe::sketch::props::Dimension d;
    d.id = 5000 + i;
    d.name = "Width " + std::to_string(i + 1);
    d.value_text = std::to_string(10 + i);
    d.unit = "mm";
    // The number matches value_text, so the shown text and the value agree.
    d.value = static_cast<double>(10 + i);
    if (i % 3 == 0) d.formula = "w + " + std::to_string(i);
    d.driven = i % 7 == 0;
    subject.dimensions.push_back(std::move(d));
  }
  facts.subject = std::move(subject);
  for (int i = 0; i < 12; ++i) facts.verbs.push_back({std::nullopt, std::string(1, static_cast<char>('A' + i)), "Verb " + std::to_string(i)});
  return facts;
}

void BM_SketchPanelLargeSketch(benchmark::State& state) {
  const auto facts = large_sketch();
  for (auto _ : state) {
    // The panel is a local of the loop, so freeing its rows is timed along with laying them out.
    auto panel = sj::sketch(facts);
    benchmark::DoNotOptimize(panel);
  }
}
BENCHMARK(BM_SketchPanelLargeSketch)->Unit(benchmark::kMillisecond);

}  // namespace
