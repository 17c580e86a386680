// The open assembly document: a refresh that finds nothing changed, building the scene, and carrying items
// on a drag's pointer move.
#include <benchmark/benchmark.h>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/display.hpp"
#include "ombric_core/assembly_doc.hpp"

namespace {

using ombric_core::assembly_doc::AssemblyDocument;

// Times three operations on an open document: refreshing it, building its scene, and moving two
// items of a finished scene. bench_doc_with supplies the model side, a row of instances whose
// design file does not exist, and bench_doc_display the drawn side, a list of items sharing one
// mesh. The carry benchmark needs both, because the scene is carried against the assembly; the
// scene benchmark fills only the display.
AssemblyDocument bench_doc_with(std::size_t instances) {
  auto doc = AssemblyDocument::new_("/bench/asm");
  for (std::size_t i = 0; i < instances; ++i) {
    cadkernel::math::Frame at;
    at.o = {static_cast<double>(i) * 12.0, 0, 0};
    (void)doc.assembly.insert("", ombric_assembly::model::Source::part("0123456789abcdef", "missing.part"), at);
  }
  // The first refresh is done here, outside the timed loops, so the refresh benchmark times
  // repeats only.
  doc.refresh();
  return doc;
}

// A display list of one box mesh drawn `items` times.
ombric_assembly::display::AssemblyDisplay bench_doc_display(std::size_t items) {
  const auto box = cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 6, 8}).value();
  ombric_assembly::display::AssemblyDisplay list;
  list.meshes.push_back({{"/bench/asm/box.part", std::nullopt, std::nullopt},
                         ombric_assembly::display::display_mesh_of(std::span(&box, 1), 0.002)});
  for (std::size_t i = 0; i < items; ++i) {
    ombric_assembly::display::DisplayItem item;
    // Paths count from 1: the items at index 1 and 2 have the paths {2} and {3}, the ids that
    // BM_Carried500 moves.
    item.path = {i + 1};
    item.transform.t = {static_cast<double>(i) * 12.0, 0, 0};
    list.items.push_back(item);
  }
  return list;
}

void BM_RefreshUnchanged2000(benchmark::State& state) {
  auto doc = bench_doc_with(2000);
  for (auto _ : state) {
    doc.refresh();
    benchmark::DoNotOptimize(doc.refreshed_key);
  }
}
BENCHMARK(BM_RefreshUnchanged2000)->Unit(benchmark::kMillisecond);

void BM_Scene500(benchmark::State& state) {
  auto doc = AssemblyDocument::new_("/bench/asm");
  doc.display = bench_doc_display(500);
  for (auto _ : state) benchmark::DoNotOptimize(doc.scene());
}
BENCHMARK(BM_Scene500)->Unit(benchmark::kMicrosecond);

void BM_Carried500(benchmark::State& state) {
  auto doc = bench_doc_with(500);
  doc.display = bench_doc_display(500);
  // Built once and const, so each round carries from the same unmoved scene and moves do not add
  // up.
  const auto scene = doc.scene();
  const auto frame = cadkernel::math::Frame::new_({1, 2, 3}, {0, 0, 1}, {0, 1, 0});
  const std::pair<std::uint64_t, cadkernel::math::Frame> moved[] = {{2, frame}, {3, frame}};
  for (auto _ : state) benchmark::DoNotOptimize(scene.carried(doc.assembly, moved));
}
BENCHMARK(BM_Carried500)->Unit(benchmark::kMicrosecond);

}  // namespace
