// Feature forms on a part: building the feature of each kind of form, applying a clicked hole with
// modelled threads to a 200-feature part, and previewing an extrude on a filleted box (the preview job on
// the worker, and the apply the preview's feature takes on the interface thread).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/preview.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/form_part.hpp"

namespace {

namespace pp = ombric_part::part;
namespace fk = ombric_part::feature;
namespace pv = ombric_core::preview;
using ombric_core::form::Form;
using ombric_core::form::FormKind;

// The form tests' part (a = 5, a 10 × 20 rectangle on the front plane), extruded 10 and built.
struct BoxDesign : ombric_core::testing::FormPart {
  std::uint64_t box = 0;

  BoxDesign() {
    box = *on_sketch(FormKind::Extrude).apply(part);
    part.rebuild();
  }
};

const fk::FaceRef SOME_FACE{1, 3, {}};
const fk::EdgeRef SOME_EDGE{{SOME_FACE, fk::FaceRef{1, 4, {}}}, {}};

// One finished form per kind, numbers typed as expressions where the kind has them.
std::vector<std::pair<std::string, Form>> forms_of_each_kind(const BoxDesign& d) {
  std::vector<std::pair<std::string, Form>> forms;
  const auto add = [&forms](std::string name, Form f) { forms.emplace_back(std::move(name), std::move(f)); };
  Form plain = d.on_sketch(FormKind::Extrude);
  plain.distance = "a*2";
  add("ExtrudePlain", plain);
  Form full = plain;
  full.second = ombric_core::form::SecondDirection{"a", false};
  full.thin = ombric_core::form::Thin{"1", fk::ThinSide::Inside};
  full.twist = "a*6";
  add("ExtrudeFull", full);
  Form revolve = d.on_sketch(FormKind::Revolve);
  revolve.angle = "a*18";
  add("Revolve", revolve);
  Form hole = Form::blank(FormKind::Hole);
  hole.plane = fk::Placement::Face{SOME_FACE};
  hole.positions = {{1, 2}, {3, 4}};
  hole.row = fk::HoleRow{4, 5, 0};
  add("Hole", hole);
  Form sketch = Form::blank(FormKind::Sketch);
  sketch.plane = ombric_core::form::StandardPlane::placement(1);
  add("Sketch", sketch);
  Form up_to = d.on_sketch(FormKind::ExtrudeUpTo);
  up_to.face = SOME_FACE;
  add("ExtrudeUpTo", up_to);
  Form loft = Form::blank(FormKind::Loft);
  loft.sections = {{d.sketch, d.regions.front()}, {d.sketch, d.regions.front()}};
  add("Loft", loft);
  Form sweep = d.on_sketch(FormKind::Sweep);
  sweep.path = d.sketch;
  add("Sweep", sweep);
  Form thread = Form::blank(FormKind::Thread);
  thread.edges = {SOME_EDGE};
  thread.thread.pitch = "a/5";
  add("Thread", thread);
  Form fillet = Form::blank(FormKind::Fillet);
  fillet.edges = {SOME_EDGE};
  fillet.default_numbers();
  (void)fillet.set_expr("size", "a/5");
  add("Fillet", fillet);
  Form pattern = Form::blank(FormKind::CircularPattern);
  pattern.features = {d.box};
  pattern.default_numbers();
  (void)pattern.set_expr("angle", "a*30");
  add("CircularPattern", pattern);
  Form move = Form::blank(FormKind::MoveFace);
  move.face = SOME_FACE;
  move.distance = "a";
  move.default_numbers();
  add("MoveFace", move);
  return forms;
}

const bool BUILD_REGISTERED = [] {
  static const BoxDesign design;
  static const auto forms = forms_of_each_kind(design);
  for (const auto& [name, form] : forms) {
    benchmark::RegisterBenchmark(("BM_FormBuild/" + name).c_str(), [&form = form](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(form.build(design.part));
    });
  }
  return true;
}();

// The box, a sketch on its face for 198 further features (datum planes), built.
struct LongDesign : BoxDesign {
  LongDesign() {
    for (int i = 0; i < 198; ++i) part.add("Datum", fk::FeatureKind::Datum{});
    part.rebuild();
  }
};

void BM_FormApplyClickedHole(benchmark::State& state) {
  const LongDesign design;
  Form hole = Form::blank(FormKind::Hole);
  hole.plane = fk::Placement::Face{*design.part.face_ref(0, 0)};
  hole.positions = {{2, 2}, {5, 5}, {8, 8}};
  hole.hole.modelled = state.range(0) != 0;
  std::size_t refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pp::Part part = design.part;
    state.ResumeTiming();
    const auto applied = hole.apply(part);
    if (!applied) ++refused;
    benchmark::DoNotOptimize(applied);
  }
  state.counters["features"] = static_cast<double>(design.part.state.features.size());
  state.counters["refused"] = static_cast<double>(refused) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FormApplyClickedHole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The box with its top edges rounded, and a new extrude joining it from the other side of the sketch.
struct FilletedBox : BoxDesign {
  Form joined;
  FilletedBox() {
    Form fillet = Form::blank(FormKind::Fillet);
    for (std::size_t e = 0; e < 4; ++e) fillet.edges.push_back(*part.edge_ref(0, e));
    fillet.default_numbers();
    (void)fillet.apply(part);
    part.rebuild();
    joined = on_sketch(FormKind::Extrude);
    joined.mode = fk::Mode::Add;
    joined.distance = "5";
    joined.flip = true;
  }
};

void BM_PreviewRunExtrudeOnFilletedBox(benchmark::State& state) {
  const FilletedBox design;
  const auto feature = pv::feature(design.joined, design.part);
  if (!feature) {
    state.SkipWithError(feature.error().c_str());
    return;
  }
  std::atomic<bool> stop{false};
  std::size_t added = 0, removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pv::Job job{design.part.detached(), *feature, {0, 0, 0}};
    state.ResumeTiming();
    auto preview = pv::run(1, std::move(job), stop);
    if (preview) {
      if (const auto* change = std::get_if<std::shared_ptr<const pv::Change>>(&preview->value)) {
        added = (*change)->added.mesh.triangles.size();
        removed = (*change)->removed.mesh.triangles.size();
      }
    }
    benchmark::DoNotOptimize(preview);
  }
  state.counters["added_triangles"] = static_cast<double>(added);
  state.counters["removed_triangles"] = static_cast<double>(removed);
}
BENCHMARK(BM_PreviewRunExtrudeOnFilletedBox)->Unit(benchmark::kMillisecond);

// The feature a preview needs: the form applied to a detached copy, on the interface thread.
void BM_PreviewFeatureOnTheInterfaceThread(benchmark::State& state) {
  const FilletedBox design;
  for (auto _ : state) benchmark::DoNotOptimize(pv::feature(design.joined, design.part));
}
BENCHMARK(BM_PreviewFeatureOnTheInterfaceThread)->Unit(benchmark::kMicrosecond);

void BM_PreviewFeatureOfAThreadedHole(benchmark::State& state) {
  const LongDesign design;
  Form hole = Form::blank(FormKind::Hole);
  hole.plane = fk::Placement::Face{*design.part.face_ref(0, 0)};
  hole.positions = {{2, 2}, {5, 5}, {8, 8}};
  hole.hole.modelled = true;
  for (auto _ : state) benchmark::DoNotOptimize(pv::feature(hole, design.part));
}
BENCHMARK(BM_PreviewFeatureOfAThreadedHole)->Unit(benchmark::kMillisecond);

}  // namespace
