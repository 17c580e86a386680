// Fix offers and finished-sketch dimensions: the offers of an open sketch of 200 relations, one pair of which
// fights, worked out afresh (the sketch changed since the last read); and a dimension of the first of 50
// sketches of a design set from the model view, one window step each time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace fe = tarnel_fe;

// One part tab over a kernel-built design, with design access and command flow installed as the program does.
struct Window {
  fe::state::AppState s;

  explicit Window(ombric_part::part::Part part = ombric_part::part::Part::new_(),
                  std::shared_ptr<fe::state::command::Engine> engine = std::make_shared<fe::state::command::Engine>()) {
    fe::state::design::install(s.seams);
    fe::state::command::install(s.seams, std::move(engine));
    auto builder = [](const fe::model::Model&) { return fe::model::Built{}; };
    s.tabs.push_back(fe::state::document::Document::new_(
        "Part", fe::model::Model::new_(fe::model::ModelKind::Design, {}, {}, builder)));
    const auto id = s.tabs.back().id;
    s.designs[id] = std::make_shared<fe::engine::design::DesignDoc>(
        fe::engine::design::DesignDoc::unstarted(std::move(part), fe::engine::design::part_services()));
    s.designs[id]->rebuild();
    s.ui.start_card = false;
    ok = fe::testing::settle_designs(s, std::chrono::seconds(20));
  }
  ~Window() { fe::state::design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  fe::state::document::Document& doc() { return *s.front_doc(); }
  ombric_part::part::Part& part() { return s.designs.begin()->second->doc.part; }
  bool ok = false;
};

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
  Window w;
  if (!w.ok) {
    state.SkipWithError("the design did not settle");
    return;
  }
  auto session = ombric_core::sketch_mode::SketchSession::start(w.part(), ombric_core::form::StandardPlane::placement(1));
  if (!session || !sk::host(w.s, std::move(*session))) {
    state.SkipWithError("no sketch session");
    return;
  }
  w.doc().mode = tarnel_fe::state::document::Mode::Sketch;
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
  Window w(std::move(part), std::move(engine));
  if (!w.ok) {
    state.SkipWithError("the design did not settle");
    return;
  }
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
