// Schema forms and slot filling on a part of 50 boxes (300 faces): a Move Body form started and given ten
// face picks of different boxes, and the fillet command's slots filled from 1,000 selected edges and faces.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace {

namespace pp = ombric_part::part;
namespace fk = ombric_part::feature;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;

constexpr std::size_t BOXES = 50;

struct BoxesPart {
  pp::Part part = pp::Part::new_();

  BoxesPart() {
    const std::uint64_t id = part.add("Boxes", fk::FeatureKind::Import{});
    std::uint64_t next_tag = 100;
    std::vector<std::uint64_t> stamped;
    std::vector<cadkernel::topo::Solid> solids;
    pp::FeatureResult made;
    for (std::size_t i = 0; i < BOXES; ++i) {
      const double x = 20.0 * static_cast<double>(i);
      auto box = *cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 10, 20, 30});
      for (auto& f : box.faces) f.tag = next_tag++;
      solids.push_back(pp::stamp_new(id, {}, std::move(box), static_cast<std::uint32_t>(i), stamped));
      made.body_keys.push_back({id, static_cast<std::uint32_t>(i)});
    }
    made.feature_id = id;
    made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(solids);
    made.stamped = stamped;
    part.results.push_back(made);
    part.first_changed = 1;
  }
};

void BM_SchemaFormNewAndTenPicks(benchmark::State& state) {
  const BoxesPart p;
  // The last face of every fifth box, so that each pick names a body of its own.
  std::vector<Pick> picks;
  for (std::size_t i = 0; i < 10; ++i) picks.push_back(Pick::Face{*p.part.face_ref(5 * i + 4, 5)});
  for (auto _ : state) {
    auto form = ombric_core::schema_form::SchemaForm::new_("move_body", p.part, {});
    for (const auto& pick : picks) benchmark::DoNotOptimize(form->take_pick(p.part, pick));
    benchmark::DoNotOptimize(form);
  }
}
BENCHMARK(BM_SchemaFormNewAndTenPicks);

void BM_FillThousandItems(benchmark::State& state) {
  const BoxesPart p;
  // 900 edges and 100 faces: the edge alternative wins and the faces become notes.
  std::vector<Item> items;
  for (std::size_t i = 0; i < 900; ++i) items.push_back(Item::Pick{Pick::Edge{*p.part.edge_ref(i % BOXES, i % 12)}});
  for (std::size_t i = 0; i < 100; ++i) items.push_back(Item::Pick{Pick::Face{*p.part.face_ref(i % BOXES, i % 6)}});
  const auto accepts = ombric_core::slots::part_accepts(p.part);
  for (auto _ : state) benchmark::DoNotOptimize(ombric_core::slots::fill("part.fillet", items, accepts));
}
BENCHMARK(BM_FillThousandItems);

}  // namespace
