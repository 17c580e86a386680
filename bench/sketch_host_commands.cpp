// The sketch editor's host side: the control strip built for one frame over a sketch of 10 000 lines
// with two of them selected and the pointer on the canvas, and key lookups through the key table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "ombric_sketch/editor.hpp"

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::host::Command;

void controls_of_a_frame_on_10000_lines(benchmark::State& state) {
  Editor e = Editor::new_();
  for (int k = 0; k < 10000; ++k) {
    const double x = 3.0 * (k % 100);
    const double y = 3.0 * (k / 100);
    (void)e.sketch.add_line(x, y, x + 2.0, y + 1.0);
  }
  e.selection = {Selection::entity(e.sketch.entities.ids[0]), Selection::entity(e.sketch.entities.ids[1])};
  e.pointer = e.to_screen({1.0, 0.5});
  for (auto _ : state) {
    auto rows = e.controls();
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(controls_of_a_frame_on_10000_lines)->Unit(benchmark::kMicrosecond);

void for_key_over_the_key_table(benchmark::State& state) {
  // A bound plain key, a shifted fallback, a ⌘ key late in the table and an unbound key.
  const char32_t keys[] = {U'l', U'V', U'a', U'9'};
  const bool command[] = {false, false, true, false};
  std::size_t found = 0;
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      const std::optional<Command> c = Command::for_key(keys[k], false, command[k], false);
      found += c.has_value() ? 1 : 0;
      benchmark::DoNotOptimize(c);
    }
  }
  state.counters["lookups"] = benchmark::Counter(4.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(for_key_over_the_key_table);

}  // namespace
