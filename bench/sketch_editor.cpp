// The sketch editor's checked edit and undo on a sheet of 2 500 constrained rectangles (10 000 lines,
// 20 000 relations): one length dimension set to a new value, and that step taken back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <expected>
#include <string>

#include "ombric_sketch/editor.hpp"
#include "sketch_sheet.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;

// An editor holding the sheet with a length dimension on one line; answers the dimension's id.
std::uint64_t sheet_editor(Editor& e, benchmark::State& state) {
  e = Editor::new_();
  Sketch sheet = ombric_sketch::bench::rectangles(50, 50);
  const std::uint64_t line = sheet.entities.ids[sheet.entities.size() / 2];
  const auto length = sheet.add_constraint(Constraint::Length{line, 10.0});
  if (!length) state.SkipWithError("the length dimension was refused");
  if (!e.set_sketch(std::move(sheet))) state.SkipWithError("the sheet did not solve");
  return length.value_or(0);
}

// Sets the dimension to 10 or 12 as one checked edit.
bool set_length(Editor& e, std::uint64_t id, double value) {
  const auto r = e.edit([&](Sketch& s) -> std::expected<void, std::string> {
    s.constraints.get_mut(id)->as<Constraint::Length>()->value = value;
    return {};
  });
  return r.has_value();
}

void edit_one_relation(benchmark::State& state) {
  Editor e;
  const std::uint64_t id = sheet_editor(e, state);
  bool longer = true;
  for (auto _ : state) {
    if (!set_length(e, id, longer ? 12.0 : 10.0)) state.SkipWithError("the edit was refused");
    longer = !longer;
  }
  state.counters["relations"] = static_cast<double>(e.sketch.constraints.size());
  state.counters["undo steps"] = static_cast<double>(e.undo_stack.size());
}
BENCHMARK(edit_one_relation)->Unit(benchmark::kMillisecond);

void undo_one_edit(benchmark::State& state) {
  Editor e;
  const std::uint64_t id = sheet_editor(e, state);
  for (auto _ : state) {
    state.PauseTiming();
    if (!set_length(e, id, 12.0)) state.SkipWithError("the edit was refused");
    state.ResumeTiming();
    e.undo();
    benchmark::DoNotOptimize(e.report.status);
  }
  if (e.status != "Undo") state.SkipWithError("nothing was undone");
}
BENCHMARK(undo_one_edit)->Unit(benchmark::kMillisecond);

}  // namespace
