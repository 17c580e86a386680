// Agent part lines on a 200-feature part: a fillet over 40 edges, and a feature.edit of one sketch
// dimension (the rebuild that follows is not measured).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/agent.hpp"

namespace {

namespace agent = tarnel_fe::engine::agent;
namespace fk = ombric_part::feature;
using agent::Item;
using ombric_part::part::Part;

// A 20-sided prism whose first side is dimensioned, then datum features up to 200 features; the words
// e0..e39 name its top and bottom edges.
struct Prism {
  Part part = Part::new_();
  std::uint64_t sketch = 0, side = 0;
  // Word and picked edge, in the order of the body's edges; resolver() searches this list.
  std::vector<std::pair<std::string, Item>> words;
  Prism() {
    ombric_sketch::model::Sketch s;
    constexpr int kSides = 20;
    std::vector<std::pair<double, double>> at;
    for (int i = 0; i < kSides; ++i) {
      const double t = 2 * M_PI * i / kSides;
      at.emplace_back(50 * std::cos(t), 50 * std::sin(t));
    }
    for (int i = 0; i < kSides; ++i) {
      const auto [x0, y0] = at[i];
      // The modulo closes the outline: side 19 runs from point 19 back to point 0.
      const auto [x1, y1] = at[(i + 1) % kSides];
      const auto line = s.add_line(x0, y0, x1, y1);
      // The dimension equals the length as drawn, 2 * 50 * sin(9°) or about 15.64, so the sketch
      // already satisfies it.
      if (i == 0) side = *s.add_constraint(ombric_sketch::model::Constraint::Length{line, std::hypot(x1 - x0, y1 - y0)});
    }
    sketch = part.add_sketch("", std::move(s), ombric_core::form::StandardPlane::placement(1));
    // The regions to extrude are read from the results, so the sketch has to be rebuilt before
    // they can be collected.
    part.rebuild();
    std::vector<ombric_part::region::RegionKey> regions;
    for (const auto& r : part.results.back().regions) regions.push_back(r.key);
    part.add("", fk::FeatureKind::Extrude{sketch, regions, 20.0, fk::Mode::NewBody});
    while (part.state.features.size() < 200) part.add("", fk::FeatureKind(fk::FeatureKind::Datum{}));
    // A second rebuild brings the extruded body into the last result, where its edges are read
    // from.
    part.rebuild();
    const auto& body = (*part.results.back().bodies)[0];
    for (std::size_t e = 0; e < body.edges.size() && words.size() < 40; ++e) {
      const auto& edge = body.edges[e];
      const double z0 = edge.curve.eval(edge.t0).z, z1 = edge.curve.eval(edge.t1).z;
      // Keeps only edges whose two ends lie at the same height. A 20-sided prism has 20 of them at
      // each end, which makes up the 40 words.
      if (std::abs(z0 - z1) > 1e-9) continue;
      using ombric_core::selection::Pick;
      // The word is numbered by the edges kept so far, so skipped edges leave no gaps, while the
      // reference itself uses e, the edge's index in the body.
      words.emplace_back("e" + std::to_string(words.size()), Item{Item::Pick{Pick{Pick::Edge{*part.edge_ref(0, e)}}}});
    }
  }
  agent::Resolver resolver() const {
    // The lambda holds a pointer to this Prism, which must therefore outlive the resolver. The
    // part passed in is ignored: the picks were made on the prism's own part and serve for the
    // copies of it that the benchmarks change.
    return [this](const Part&, std::string_view word) -> std::expected<Item, std::string> {
      for (const auto& [w, item] : words)
        if (w == word) return item;
      return std::unexpected("no " + std::string(word));
    };
  }
};

void BM_AgentFilletOn40EdgesOf200Features(benchmark::State& state) {
  const Prism prism;
  std::string edges;
  // Builds one comma-separated argument, "e0,e1," and so on up to "e39".
  for (const auto& [w, item] : prism.words) edges += (edges.empty() ? "" : ",") + w;
  const agent::Invocation line{.id = "part.fillet", .args = {{"edges", edges}, {"radius", "1 mm"}}, .actor = {}};
  const agent::Resolver resolve = prism.resolver();
  for (auto _ : state) {
    state.PauseTiming();
    // Each run gets a fresh copy, made while the clock is paused. Otherwise the second fillet
    // would meet a part whose edges were already filleted by the first.
    Part part = prism.part;
    state.ResumeTiming();
    auto done = agent::apply(part, line, resolve);
    if (!done) state.SkipWithError(done.error().c_str());
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_AgentFilletOn40EdgesOf200Features)->Unit(benchmark::kMillisecond);

void BM_AgentEditOneDimensionOf200Features(benchmark::State& state) {
  const Prism prism;
  // The line addresses the sketch as "f" plus its feature id and the dimension as "d" plus its
  // constraint id, so both are taken from the prism instead of being written out.
  const std::string id = "f" + std::to_string(prism.sketch);
  const std::string d = "d" + std::to_string(prism.side);
  const agent::Resolver resolve = prism.resolver();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Part part = prism.part;
    // i is raised before the test, so the first run sets 15 mm and the second 16 mm. Both differ
    // from the drawn length of about 15.64, so every run really changes the dimension of its fresh
    // copy.
    const agent::Invocation line{
        .id = "feature.edit", .args = {{"id", id}, {d, ++i % 2 == 0 ? "16 mm" : "15 mm"}}, .actor = {}};
    state.ResumeTiming();
    auto done = agent::apply(part, line, resolve);
    if (!done) state.SkipWithError(done.error().c_str());
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_AgentEditOneDimensionOf200Features)->Unit(benchmark::kMillisecond);

}  // namespace
