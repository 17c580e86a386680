// The verbs of an open sketch of 500 lines with three of them picked: computed afresh (the picks changed)
// and read again from the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace sk = tarnel_fe::sketch;
using ombric_sketch::editor::Selection;

// A window whose one tab is in Sketch mode over 500 lines; the three lines picked.
struct Open {
  tarnel_fe::state::AppState app;
  std::uint64_t picked[3] = {};

  Open() {
    const auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    auto& doc = app.tabs.back();
    doc.mode = tarnel_fe::state::document::Mode::Sketch;
    const auto part = ombric_part::part::Part::new_();
    auto session = ombric_core::sketch_mode::SketchSession::start(part, ombric_core::form::StandardPlane::placement(1));
    if (!session) return;
    auto& sketch = session->editor.sketch;
    for (std::uint64_t i = 0; i < 500; ++i) {
      const double x = static_cast<double>(i % 25) * 12.0;
      const double y = static_cast<double>(i / 25) * 9.0;
      const auto id = sketch.add_line(x, y, x + 10.0, y + 1.0 + static_cast<double>(i % 3));
      if (i < 3) picked[i] = id;
    }
    session->editor.selection = {Selection::entity(picked[0]), Selection::entity(picked[1]), Selection::entity(picked[2])};
    app.sketches.sessions.insert_or_assign(doc.id, std::move(*session));
  }
  ombric_sketch::editor::Editor& editor() { return sk::session_mut(app)->editor; }
};

void BM_SketchVerbsMiss(benchmark::State& state) {
  Open open;
  if (sk::session(open.app) == nullptr) {
    state.SkipWithError("no sketch session");
    return;
  }
  bool flip = false;
  for (auto _ : state) {
    // Another order of the same picks: a new key, the same work.
    auto& picks = open.editor().selection;
    std::swap(picks[flip ? 0 : 1], picks[2]);
    flip = !flip;
    benchmark::DoNotOptimize(sk::verbs(open.app));
  }
}
BENCHMARK(BM_SketchVerbsMiss)->Unit(benchmark::kMillisecond);

void BM_SketchVerbsHit(benchmark::State& state) {
  Open open;
  if (sk::session(open.app) == nullptr) {
    state.SkipWithError("no sketch session");
    return;
  }
  benchmark::DoNotOptimize(sk::verbs(open.app));
  for (auto _ : state) benchmark::DoNotOptimize(sk::verbs(open.app));
}
BENCHMARK(BM_SketchVerbsHit)->Unit(benchmark::kMicrosecond);

}  // namespace
