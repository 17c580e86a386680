// The print check and the draft classes of a 50,000-face part, and the mass of 20 parts, each computed anew
// (the findings cache emptied every time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace {

namespace st = tarnel_fe::state;
namespace analysis = tarnel_fe::state::analysis;
using cadkernel::topo::Solid;
using ombric_part::part::Part;

// `count` unit boxes in rows, 2 apart, with a slab over every fourth one so that something overhangs.
std::vector<Solid> findings_boxes(std::size_t count) {
  // Box i = 104 lands in column 4 of row 1, so at x = 8, y = 2, and since 104 divides by 4 it is
  // itself lifted to z = 3. Unit boxes at a pitch of 2 leave gaps of 1, so none touch.
  std::vector<Solid> out;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = 2.0 * static_cast<double>(i % 100), y = 2.0 * static_cast<double>(i / 100);
    const double z = i % 4 == 0 ? 3.0 : 0.0;
    out.push_back(*cadkernel::ops::primitives::make_box({x, y, z}, {x + 1, y + 1, z + 1}));
  }
  return out;
}

// The boxes as one body, merged pairwise.
Solid findings_one_body(std::vector<Solid> solids) {
  // Each round about halves the list: 8334 boxes become 4167, then 2084, and one body remains
  // after 14 rounds. A box is thus copied through at most 14 merges, where appending one by one
  // would copy the growing body thousands of times. The list must not be empty, as the last solid
  // is taken from index 0.
  while (solids.size() > 1) {
    std::vector<Solid> next;
    for (std::size_t i = 0; i + 1 < solids.size(); i += 2) next.push_back(solids[i].merged(solids[i + 1]));
    // With an odd count the last solid has no partner and goes into the next round unmerged.
    if (solids.size() % 2 == 1) next.push_back(std::move(solids.back()));
    solids = std::move(next);
  }
  return std::move(solids[0]);
}

// A part tab over the kernel-built part, settled.
void open_findings_bench(st::AppState& s, Part part) {
  st::design::install(s.seams);
  st::command::install(s.seams, std::make_shared<st::command::Engine>());
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.ui.start_card = false;
  const auto id = s.tabs.back().id;
  s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part), tarnel_fe::engine::design::part_services()));
  s.designs[id]->rebuild();
  // Polls on this thread until the design is both settled and fully built. The bound of 600,000
  // tries at 200 µs each allows at least 120 seconds.
  for (int i = 0; i < 600000; ++i) {
    st::design::poll_designs(s);
    const auto& e = *s.designs.begin()->second;
    if (st::design::settled(e) && st::design::fully_built(e)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

Part findings_part(std::vector<Solid> bodies) {
  Part part = Part::new_();
  part.add("Boxes", ombric_part::feature::FeatureKind::import("boxes.step", std::move(bodies)));
  part.undo.clear();
  return part;
}

// Built on the first call and then shared by the benchmarks that need the large part, since the
// setup is costly. The state is held by a plain pointer and never destroyed, so no teardown runs
// at exit.
st::AppState& big_part() {
  static st::AppState* s = [] {
    auto* made = new st::AppState();
    // Six faces per box make 8334 × 6 = 50,004 faces in one body.
    open_findings_bench(*made, findings_part({findings_one_body(findings_boxes(8334))}));
    return made;
  }();
  return *s;
}

void BM_PrintCheck50000Faces(benchmark::State& state) {
  st::AppState& s = big_part();
  std::size_t issues = 0;
  for (auto _ : state) {
    // Only the print check's slot is emptied. Without this, later iterations would time a cache
    // lookup, because the state outlives the loop.
    analysis::found(s)->print_issues.reset();
    const auto found = analysis::print_issues(s);
    // The first alternative of the variant holds the issues; any other outcome adds zero.
    issues += found.index() == 0 ? std::get<0>(found).size() : 0;
  }
  benchmark::DoNotOptimize(issues);
  std::size_t faces = 0;
  for (const auto& body : *s.designs.begin()->second->part().results.back().bodies) faces += body.faces.size();
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_PrintCheck50000Faces)->Unit(benchmark::kMillisecond);

// The part library's own check alone, for comparison.
void BM_PartsOwnCheck50000Faces(benchmark::State& state) {
  const Part& part = big_part().designs.begin()->second->part();
  std::size_t issues = 0;
  // This asks the part directly and bypasses the findings cache, so there is nothing to reset
  // between iterations. A failed check counts as an empty list.
  for (auto _ : state) issues += part.check_for_printing({}).value_or(std::vector<ombric_part::print_check::PrintIssue>{}).size();
  benchmark::DoNotOptimize(issues);
}
BENCHMARK(BM_PartsOwnCheck50000Faces)->Unit(benchmark::kMillisecond);

void BM_DraftClasses50000Faces(benchmark::State& state) {
  st::AppState& s = big_part();
  std::size_t classes = 0;
  for (auto _ : state) {
    analysis::found(s)->draft.reset();
    const auto [key, found] = analysis::draft_classes(s);
    classes += found.index() == 0 ? std::get<0>(found).size() : 0;
  }
  benchmark::DoNotOptimize(classes);
  // The sum grows with every iteration, so it is divided by their number to give the classes of
  // one run.
  state.counters["classes"] = static_cast<double>(classes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DraftClasses50000Faces)->Unit(benchmark::kMillisecond);

// The 20 boxes stay separate bodies of one imported feature; they are not merged as in big_part.
// The state is local, so the small part does not disturb the shared large one.
void BM_MassOf20Parts(benchmark::State& state) {
  st::AppState s;
  open_findings_bench(s, findings_part(findings_boxes(20)));
  double volume = 0;
  for (auto _ : state) {
    analysis::found(s)->mass.reset();
    volume += analysis::mass(s)->volume;
  }
  benchmark::DoNotOptimize(volume);
}
BENCHMARK(BM_MassOf20Parts)->Unit(benchmark::kMicrosecond);

}  // namespace
