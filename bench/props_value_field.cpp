// The value field: a frame of 50 fields at rest in a headless toolkit (the card's rows), and the parameter
// picker's list over 1,000 parameters (asked on every frame an open field's text calls for a name).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/props/fields/value.hpp"

namespace {

namespace fl = tarnel_fe::props::fields;

// Names cycle through three stems by i % 3 and end in the index, so they are unique: width_0,
// depth_1, gap_2, width_3. Values step by 0.25, so gap_2 holds 0.5.
std::vector<tarnel_fe::model::Param> value_field_bench_params(std::size_t n) {
  std::vector<tarnel_fe::model::Param> params(n);
  for (std::size_t i = 0; i < n; ++i) {
    params[i].name = (i % 3 == 0 ? "width_" : i % 3 == 1 ? "depth_" : "gap_") + std::to_string(i);
    params[i].value = static_cast<double>(i) * 0.25;
    params[i].measure = static_cast<tarnel_fe::model::ParamMeasure>(i % 3);
  }
  return params;
}

void BM_FiftyFieldsAtRest(benchmark::State& state) {
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit(800, 1600);
  tarnel_fe::chrome_testing::ChromePainter painter;
  tarnel_fe::keys::Gui gui;
  fl::FieldMem mem;
  const auto params = value_field_bench_params(20);
  const fl::Scope scope{fl::Scope::List{params}};
  std::vector<fl::ValueSpec> specs(50);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    specs[i].key = "f" + std::to_string(i);
    specs[i].label = "Field " + std::to_string(i);
    specs[i].value = 12.5 + double(i);
    specs[i].kind = static_cast<tarnel_fe::props::expr::Kind>(i % 4);
    // Ten of the 50 fields (0, 5, ... 45) carry a formula. Both of its names must exist in params:
    // a list of fewer than three parameters would lack gap_2.
    if (i % 5 == 0) specs[i].formula = "width_0 * 2 + gap_2";
  }
  for (auto _ : state) {
    // The painter and the two lists in mem outlive the iteration, so they are emptied here;
    // otherwise one frame's entries would carry over into the next.
    painter.clear();
    mem.keys.clear();
    mem.controls.clear();
    toolkit.frame(200, 5, false, [&] {
      fl::Ui ui{painter, gui};
      for (std::size_t i = 0; i < specs.size(); ++i) {
        // Rows are 24 high and start 30 apart, so the last field spans 1470 to 1494 and stays
        // within the toolkit's height of 1600.
        const float top = 30.0f * float(i);
        benchmark::DoNotOptimize(fl::value_field(ui, {0, top, 400, top + 24}, {{0, top, 120, top + 24}, 130, top, 300},
                                                 specs[i], scope, mem, tarnel_fe::theme::LIGHT));
      }
    });
    // Copied before the next iteration clears mem.keys, so each later frame finds the keys of the
    // frame before it in last_keys.
    mem.last_keys = mem.keys;
  }
}
BENCHMARK(BM_FiftyFieldsAtRest)->Unit(benchmark::kMicrosecond);

void BM_PickerOver1000Parameters(benchmark::State& state) {
  // Of the 1,000 names, 333 start with "depth_" (1, 4, ... 997), the ones that the typed "dep"
  // begins.
  const auto params = value_field_bench_params(1000);
  const fl::Scope scope{fl::Scope::List{params}};
  for (auto _ : state) benchmark::DoNotOptimize(fl::picker_open("2 * =dep", scope));
}
BENCHMARK(BM_PickerOver1000Parameters)->Unit(benchmark::kMicrosecond);

}  // namespace
