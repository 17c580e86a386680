// Fix offers and finished-sketch dimensions: the offers of an open sketch of 200 relations, one pair of which
// fights, worked out afresh (the sketch changed since the last read); and a dimension of the first of 50
// sketches of a design set from the model view, one window step each time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"

namespace {

namespace sk = tarnel_fe::sketch;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

// 99 level lines held at their lengths, and one whose length and end-to-end distance fight: 200 relations.
Sketch fighting() {
  Sketch s;
  for (int i = 0; i < 100; ++i) {
    const double y = 6.0 * i;
    const auto line = s.add_line(0, y, 10.0 + i, y);
    static_cast<void>(s.add_constraint(C::Horizontal{line}));
    if (i == 99) {
      const auto ends = *s.entities.get(line)->as<Entity::Line>();
      static_cast<void>(s.add_constraint(C::HorizontalDistance{ends.start, ends.end, 12.0 + i}));
    }
    static_cast<void>(s.add_constraint(C::Length{line, 10.0 + i}));
  }
  return s;
}

void BM_OpenFixesMissOn200Relations(benchmark::State& state) {
  tarnel_fe::testing::OverlayWindow w;
  auto session = ombric_core::sketch_mode::SketchSession::start(w.part(), ombric_core::form::StandardPlane::placement(1));
  if (!session || !sk::host(w.s, std::move(*session))) {
    state.SkipWithError("no sketch session");
    return;
  }
  w.doc().mode = tarnel_fe::state::document::kSketchMode;
  auto* open = sk::session_mut(w.s);
  open->editor.sketch = fighting();
  const auto first = open->editor.sketch.entities.ids.front();
  bool flip = false;
  for (auto _ : state) {
    // Another length of a line that fights nothing: a new sketch, so the offers are worked out again.
    auto& s = sk::session_mut(w.s)->editor.sketch;
    for (const auto& [id, c] : s.constraints) {
      if (const auto* length = c.as<C::Length>(); length != nullptr && length->line == first) {
        s.constraints.insert(id, C::Length{first, flip ? 10.0 : 10.5});
        break;
      }
    }
    flip = !flip;
    benchmark::DoNotOptimize(sk::open_fixes(w.s));
  }
}
BENCHMARK(BM_OpenFixesMissOn200Relations)->Unit(benchmark::kMillisecond);

void BM_SetFinishedDimensionOf50Features(benchmark::State& state) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t first = 0, radius = 0;
  for (int i = 0; i < 50; ++i) {
    Sketch s;
    const auto circle = s.add_circle(20.0 * i, 0, 3);
    const auto dimension = *s.add_constraint(C::Radius{circle, 3});
    const auto id = part.add_sketch("", std::move(s), ombric_core::form::StandardPlane::placement(1));
    if (i == 0) {
      first = id;
      radius = dimension;
    }
  }
  part.undo.clear();
  auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
  sk::install(*engine);
  tarnel_fe::testing::OverlayWindow w(std::move(part), std::move(engine));
  sk::install(w.s.seams);
  bool flip = false;
  for (auto _ : state) {
    sk::set_finished_dimension(w.s, first, radius, std::nullopt, flip ? 4.0 : 5.0);
    flip = !flip;
  }
  state.counters["steps"] = static_cast<double>(w.s.undo_stack.size());
}
BENCHMARK(BM_SetFinishedDimensionOf50Features)->Unit(benchmark::kMillisecond);

}  // namespace
