// Pick slots of forms: routing 1,000 face picks into a Shell form, and a hole click on a 500-face plate
// (the scratch copy, its rebuild and the snap).
#include <benchmark/benchmark.h>

#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"

namespace {

namespace pp = ombric_part::part;
namespace fk = ombric_part::feature;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using Item = ombric_core::selection::item::Item;

// A 250 × 100 plate with 124 square pockets through it, extruded 10: 502 faces, built.
struct Plate {
  pp::Part part = pp::Part::new_();
  std::size_t top = 0;

  // Adds a closed rectangle as four lines in counterclockwise order. Each line starts at exactly
  // the coordinates where the previous one ended: 5, 10, 2, 2 runs (5,10), (7,10), (7,12), (5,12)
  // and back to (5,10).
  static void square(ombric_sketch::model::Sketch& s, double x0, double y0, double w, double h) {
    s.add_line(x0, y0, x0 + w, y0);
    s.add_line(x0 + w, y0, x0 + w, y0 + h);
    s.add_line(x0 + w, y0 + h, x0, y0 + h);
    s.add_line(x0, y0 + h, x0, y0);
  }

  Plate() {
    ombric_sketch::model::Sketch s;
    square(s, 0, 0, 250, 100);
    // The 4 × 31 pockets stay inside the outline: the last column spans x = 245 to 247 of 250, the
    // last row y = 70 to 72 of 100. Their 496 walls, the 4 outer sides and the 2 flat faces make
    // up the 502.
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 31; ++col) square(s, 5 + 8 * col, 10 + 20 * row, 2, 2);
    const auto sketch = part.add_sketch("Plate", std::move(s), ombric_core::form::StandardPlane::placement(1));
    Form plate = Form::blank(FormKind::Extrude);
    plate.sketch = sketch;
    // The region keys come from the sketch's rebuilt result, so this rebuild has to precede the
    // extrude that refers to them.
    for (const auto& r : part.rebuild().back().regions) plate.regions.push_back(r.key);
    (void)plate.apply(part);
    // A second rebuild, now with the extrude in the part, puts the body that the face search below
    // reads into the last result.
    part.rebuild();
    const auto& bodies = *part.results.back().bodies;
    for (std::size_t i = 0; i < bodies.front().faces.size(); ++i) {
      const auto plane = ombric_part::refs::face_plane(bodies, *part.face_ref(0, i));
      // For a unit normal this accepts directions within 60 degrees of +z. Faces without a plane
      // are skipped, the last match wins, and top stays 0 if nothing matches.
      if (plane && plane->normal.z > 0.5) top = i;
    }
  }
  std::size_t faces() const { return part.results.back().bodies->front().faces.size(); }
};

// Built on the first call and then shared read-only by both benchmarks, which fetch it before
// their loops so its construction is not timed.
const Plate& plate() {
  static const Plate made;
  return made;
}

void BM_RouteShell1000(benchmark::State& state) {
  const Plate& p = plate();
  std::vector<Item> items;
  // The index wraps round, so faces repeat among the picks: with 502 faces, pick 502 is face 0
  // again, and faces 0 to 497 occur twice.
  for (std::size_t i = 0; i < 1000; ++i)
    items.emplace_back(Item::Pick{ombric_core::selection::Pick::Face{*p.part.face_ref(0, i % p.faces())}});
  for (auto _ : state) {
    // A new form on each pass, so faces routed in an earlier pass are not already in its slot.
    Form shell = Form::blank(FormKind::Shell);
    shell.route(p.part, items);
    benchmark::DoNotOptimize(shell.faces.size());
  }
  state.counters["faces"] = static_cast<double>(p.faces());
}
BENCHMARK(BM_RouteShell1000)->Unit(benchmark::kMillisecond);

void BM_AddHoleAtPlate(benchmark::State& state) {
  const Plate& p = plate();
  const ombric_part::form::Ref top{ombric_part::form::Ref::Face{*p.part.face_ref(0, p.top)}};
  for (auto _ : state) {
    Form hole = Form::blank(FormKind::Hole);
    // In the sketch's coordinates, (125.1, 50.1) is 0.1 in x and in y from (125, 50), a corner of
    // the pocket at row 2, column 15.
    auto added = hole.add_hole_at(p.part, {125.1, 50.1, 100}, {0, 0, -1}, top);
    benchmark::DoNotOptimize(added);
    if (!added) state.SkipWithError(added.error().c_str());
  }
  state.counters["faces"] = static_cast<double>(p.faces());
}
BENCHMARK(BM_AddHoleAtPlate)->Unit(benchmark::kMillisecond);

}  // namespace
