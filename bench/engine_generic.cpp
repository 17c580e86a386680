// Schema form commands: 2,000 face picks taken one by one into one many-pick slot, and the table of a
// variable pattern of 200 copies by 40 columns shown and one cell written.
#include <benchmark/benchmark.h>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace {

namespace generic = tarnel_fe::engine::generic;
namespace fk = ombric_part::feature;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;

void BM_TakeTwoThousandFaces(benchmark::State& state) {
  const auto part = ombric_part::part::Part::new_();
  std::vector<Item> faces;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    // The faces are made up, as the part is empty and has no bodies. Tags 1 to 2000 keep them
    // distinct, so no pick repeats an earlier one.
    fk::FaceRef face;
    face.feature = 1;
    face.tag = i + 1;
    faces.emplace_back(Item::Pick{Pick{Pick::Face{face}}});
  }
  const auto start = *generic::start(part, "delete_face", {});
  for (auto _ : state) {
    // Each pass starts from a fresh copy. Otherwise the second pass would take faces that the form
    // already holds.
    auto form = start;
    for (const auto& item : faces) benchmark::DoNotOptimize(generic::take(part, form, item));
    benchmark::DoNotOptimize(form);
  }
}
BENCHMARK(BM_TakeTwoThousandFaces)->Unit(benchmark::kMillisecond);

// A sketch seed with 40 length dimensions, repeated 200 times with a few cells changed.
struct Copies {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  ombric_core::form::Form form;
  Copies() {
    ombric_sketch::model::Sketch s;
    for (int i = 0; i < 40; ++i) {
      // Each line is drawn at the length its constraint asks for, 10 for the first and 49 for the
      // last, so the sketch already agrees with its dimensions. These 40 dimensions are the
      // table's columns.
      const auto line = s.add_line(0, 2.0 * i, 10.0 + i, 2.0 * i);
      (void)s.add_constraint(ombric_sketch::model::Constraint::Length{line, 10.0 + i});
    }
    const auto seed = part.add_sketch("", std::move(s), fk::Placement{});
    form = *generic::start(part, "variable_pattern", {});
    // Points into the form, so the seed and rows set through it are what set_cell and grid see.
    // The rows must exist before any cell is written.
    auto* pattern = form.schema->kind.as<fk::FeatureKind::VariablePattern>();
    pattern->seeds = {seed};
    pattern->rows.assign(200, {});
    // Writes 29 cells, in rows 0, 7 and so on to 196, moving across the columns: row 49 gets 50 in
    // column 9.
    for (std::size_t row = 0; row < 200; row += 7) generic::set_cell(part, form, row, row % 40, 1.0 + row);
  }
};

void BM_VariableGrid(benchmark::State& state) {
  const Copies c;
  for (auto _ : state) benchmark::DoNotOptimize(generic::grid(c.part, c.form));
}
BENCHMARK(BM_VariableGrid)->Unit(benchmark::kMicrosecond);

void BM_VariableSetCell(benchmark::State& state) {
  Copies c;
  double value = 1.0;
  for (auto _ : state) {
    // Row 123 is not a multiple of 7, so it starts out empty. The first pass adds the cell and
    // later ones overwrite it, with a new value each time.
    generic::set_cell(c.part, c.form, 123, 17, value);
    value += 1.0;
  }
}
BENCHMARK(BM_VariableSetCell)->Unit(benchmark::kMicrosecond);

}  // namespace
