// The armed Extrude's form on a scripted 200-feature design, once per frame as the card asks for it, with
// a few faces picked and the real command engine's services; the schema-driven form of the 8-slot extrude
// kind and of the table pattern with 100 positions, and the design hole form with 500 positions, on a
// kernel-built box.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ombric_core/schema_form.hpp"
#include "support/command_part.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace st = tarnel_fe::state;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// One part tab in front on the real command engine, its design over the services, rebuilt; whether it settled.
bool open_part(st::AppState& s, Part part, ombric_core::rebuild::Services services) {
  st::design::install(s.seams);
  st::command::install(s.seams, std::make_shared<st::command::Engine>(*st::command::feature_engine()));
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.ui.start_card = false;
  const auto id = s.tabs.back().id;
  s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part), std::move(services)));
  s.designs[id]->rebuild();
  return tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60));
}

void BM_ExtrudeFormOn200Features(benchmark::State& state) {
  st::AppState s;
  Part base = Part::new_();
  for (int i = 0; i < 200; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  base.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  open_part(s, std::move(base), tarnel_fe::testing::design_services(script));
  auto& doc = s.tabs.back();
  for (std::uint64_t i = 0; i < 4; ++i) {
    doc.selection.emplace_back(st::document::Item::Pick{
        ombric_core::selection::Pick{ombric_core::selection::Pick::Face{{200, i + 1, std::nullopt}}}});
  }
  doc.armed = st::document::Armed{};
  doc.armed->command = "Extrude";
  doc.armed->options = {2, 9};
  tarnel_fe::props::Mem mem;
  std::size_t sections = 0;
  for (auto _ : state) {
    const tarnel_fe::props::Panel panel = tarnel_fe::props::forms::form(s, *doc.armed, mem);
    sections += panel.sections.size();
    benchmark::DoNotOptimize(panel);
  }
  state.counters["sections"] = benchmark::Counter(static_cast<double>(sections), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExtrudeFormOn200Features)->Unit(benchmark::kMicrosecond);

// A box with rounded vertical edges built by the kernel, in a part tab with the real command engine.
struct BoxDesk {
  command_support::FilletedBox box;
  st::AppState s;
  tarnel_fe::props::Mem mem;
  bool settled = false;

  BoxDesk() { settled = open_part(s, box.part, tarnel_fe::engine::design::part_services()); }
  st::document::Document& doc() { return *s.front_doc(); }
  tarnel_fe::engine::design::DesignDoc& design() { return *s.designs.begin()->second; }
  // The schema form of the kind, armed as the command's form.
  bool arm_schema(std::string_view key) {
    auto schema = ombric_core::schema_form::SchemaForm::new_(key, design().part(), {});
    if (!schema) return false;
    doc().armed = st::document::Armed{};
    doc().armed->command = std::string(schema->info->label);
    doc().armed->generic = ombric_core::form::Form::of_schema(std::move(*schema), std::nullopt, "");
    return true;
  }
};

// The card's form of a schema-driven command, per frame.
void schema_frames(benchmark::State& state, BoxDesk& d) {
  std::size_t table = 0;
  for (const auto& section : tarnel_fe::props::forms::form(d.s, *d.doc().armed, d.mem).sections) {
    for (const auto& row : section.rows) {
      if (const auto* grid = std::get_if<tarnel_fe::props::Row::Grid>(&row.kind)) table += grid->rows.size();
    }
  }
  state.counters["table"] = static_cast<double>(table);
  std::size_t rows = 0;
  for (auto _ : state) {
    const tarnel_fe::props::Panel panel = tarnel_fe::props::forms::form(d.s, *d.doc().armed, d.mem);
    for (const auto& section : panel.sections) rows += section.rows.size();
    benchmark::DoNotOptimize(panel);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// No schema kind has both 8 slots and a table: the 8-slot extrude kind and the 100-position table pattern are
// measured apart.
void BM_SchemaFormEightSlots(benchmark::State& state) {
  BoxDesk d;
  if (!d.settled || !d.arm_schema("extrude")) {
    state.SkipWithError("the box did not build or the extrude kind has no schema form");
    return;
  }
  schema_frames(state, d);
}
BENCHMARK(BM_SchemaFormEightSlots)->Unit(benchmark::kMicrosecond);

void BM_SchemaFormTableOf100(benchmark::State& state) {
  BoxDesk d;
  if (!d.settled || !d.arm_schema("table_pattern")) {
    state.SkipWithError("the box did not build or the table pattern has no schema form");
    return;
  }
  for (int i = 0; i < 100; ++i) d.s.run(st::action::FeatureRow{std::nullopt});
  schema_frames(state, d);
}
BENCHMARK(BM_SchemaFormTableOf100)->Unit(benchmark::kMicrosecond);

// The design hole form of a Hole armed on the box's top face, with 500 typed positions, per frame.
void BM_DesignHole500Positions(benchmark::State& state) {
  BoxDesk d;
  if (!d.settled) {
    state.SkipWithError("the box did not build");
    return;
  }
  d.doc().selection = {d.box.top_face()};
  d.s.run(st::action::Arm{"Hole"});
  const auto made = d.doc().armed ? st::command::armed_command(*d.doc().armed) : std::nullopt;
  if (!made) {
    state.SkipWithError("no hole command on the top face");
    return;
  }
  tarnel_fe::engine::command::Command command = *made;
  command.places.clear();
  for (int i = 0; i < 500; ++i) command.places.emplace_back(double(i % 25) * 1.5, double(i / 25) * 1.5);
  command.place_points.assign(500, std::nullopt);
  const st::document::Armed& armed = *d.doc().armed;
  const tarnel_fe::props::forms::Opts opts{armed, d.mem, st::command::tool_bar(armed.command)};
  std::size_t rows = 0;
  for (auto _ : state) {
    const tarnel_fe::props::forms::Form form{std::nullopt, &d.design(), d.doc(), armed, opts, d.mem, false, d.s.labs, {}};
    const tarnel_fe::props::forms::Page page = tarnel_fe::props::forms::Form::design_hole(form, command);
    for (const auto& section : page.sections) rows += section.rows.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DesignHole500Positions)->Unit(benchmark::kMicrosecond);

}  // namespace
