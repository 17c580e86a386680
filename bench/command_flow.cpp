// Picks fed into an armed Fillet: one click taking a held edge out of a 500-edge selection and one putting it
// back, each refilling the command's slots from the whole selection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"

namespace {

namespace pp = ombric_part::part;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using Item = ombric_core::selection::item::Item;

// A prism on a regular 240-gon, 10 high: 720 straight edges, built.
pp::Part polygon_prism() {
  // The 720 edges are 240 around the bottom, 240 around the top and 240 upright.
  constexpr int kSides = 240;
  pp::Part part = pp::Part::new_();
  ombric_sketch::model::Sketch s;
  const auto corner = [](int i) {
    const double t = 2.0 * 3.141592653589793 * i / kSides;
    return std::pair{50.0 * std::cos(t), 50.0 * std::sin(t)};
  };
  for (int i = 0; i < kSides; ++i) {
    const auto [x0, y0] = corner(i);
    // The modulo closes the outline: side 239 ends at corner(0), computed from the same angle as
    // the first start point, so the two ends match exactly.
    const auto [x1, y1] = corner((i + 1) % kSides);
    s.add_line(x0, y0, x1, y1);
  }
  Form prism = Form::blank(FormKind::Extrude);
  prism.sketch = part.add_sketch("Outline", std::move(s), ombric_core::form::StandardPlane::placement(1));
  // The sketch is the last feature, so after this rebuild its result is at the back and holds the
  // regions the extrude needs. They must be read before the form is applied.
  for (const auto& r : part.rebuild().back().regions) prism.regions.push_back(r.key);
  (void)prism.apply(part);
  // The second rebuild makes the prism's body, whose edges the benchmark then looks up by index.
  part.rebuild();
  return part;
}

void BM_PickIntoFilletOf500Edges(benchmark::State& state) {
  namespace st = tarnel_fe::state;
  st::AppState s;
  auto engine = std::make_shared<st::command::Engine>();
  st::command::install(s.seams, engine);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Plate", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.designs[s.tabs.back().id] =
      std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(polygon_prism()));
  const auto& part = s.designs.begin()->second->part();
  // Edges of body 0 are taken in index order until 500 are held. A missing reference ends the
  // loop, which would otherwise never reach its count.
  for (std::size_t e = 0; s.tabs.back().selection.size() < 500; ++e) {
    const auto ref = part.edge_ref(0, e);
    if (!ref) break;
    s.tabs.back().selection.push_back(Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{*ref}}}});
  }
  // Arming comes after the selection is filled, so the command starts with the 500 edges already
  // picked.
  st::command::arm(s, "Fillet");
  // This is a copy because the clicks change the selection vector, and a reference into it could
  // end up on another item or on freed memory.
  const Item clicked = s.tabs.back().selection[250];
  for (auto _ : state) {
    // The first click removes the edge and the second adds it again, so each iteration starts from
    // the same set of edges.
    st::command::pick_into_command(s, clicked);
    st::command::pick_into_command(s, clicked);
  }
  // The counters let a reader check the run: `edges` is the final selection size, `held` the items
  // in the first slot, or 0 without inputs. `clicks` is a rate at two per iteration, so 1,000
  // iterations in half a second show as 4,000 per second.
  state.counters["edges"] = static_cast<double>(s.tabs.back().selection.size());
  const auto& inputs = s.tabs.back().armed->inputs;
  state.counters["held"] = inputs && !inputs->slots.empty() ? static_cast<double>(inputs->slots[0].items.size()) : 0.0;
  state.counters["clicks"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PickIntoFilletOf500Edges)->Unit(benchmark::kMicrosecond);

}  // namespace
