// A window with one part tab over a design engine whose rebuild is scripted (feature i leaves i + 1 unit
// cubes), the design access and command flow installed as the program installs them, and a way to build
// edge references of a fillet without a kernel build.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::testing {

struct OverlayWindow {
  std::shared_ptr<DesignScript> rebuilds = std::make_shared<DesignScript>();
  state::AppState s;
  std::shared_ptr<state::command::Engine> own_engine;

  // `kernel`: the part is built by the kernel rather than by the script.
  explicit OverlayWindow(ombric_part::part::Part part = ombric_part::part::Part::new_(),
                         std::shared_ptr<state::command::Engine> engine = std::make_shared<state::command::Engine>(),
                         bool kernel = false) {
    state::design::install(s.seams);
    own_engine = engine;
    state::command::install(s.seams, std::move(engine));
    auto builder = [](const model::Model&) { return model::Built{}; };
    s.tabs.push_back(state::document::Document::new_(
        "Part", model::Model::new_(model::ModelKind::Design, {}, {}, builder)));
    const auto id = s.tabs.back().id;
    s.designs[id] = std::make_shared<engine::design::DesignDoc>(
        engine::design::DesignDoc::unstarted(std::move(part),
                                             kernel ? engine::design::part_services() : design_services(rebuilds)));
    s.designs[id]->rebuild();
    s.ui.start_card = false;
    settle();
  }
  ~OverlayWindow() { state::design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  void settle() {
    if (!tarnel_fe::testing::settle_designs(s, std::chrono::seconds(20))) FAIL() << "the design did not settle";
  }
  state::document::Document& doc() { return *s.front_doc(); }
  engine::design::DesignDoc& design() { return *s.designs.begin()->second; }
  ombric_part::part::Part& part() { return design().doc.part; }
  // The engine services, for a test to change before it runs anything: the window's own engine, which the
  // seams share; a copy of the seams' engine takes its place when something installed another since.
  state::command::Engine& engine() {
    if (own_engine == nullptr || s.seams.command.engine != own_engine) {
      own_engine = std::make_shared<state::command::Engine>(s.seams.command.engine ? *s.seams.command.engine
                                                                                   : state::command::Engine{});
      s.seams.command.engine = own_engine;
    }
    return *own_engine;
  }
  void run(state::action::Action a) { s.run(std::move(a)); }
  std::string last_notice() const { return s.notices.empty() ? std::string() : s.notices.back().text; }
  std::string note() const { return s.flash_prompt.value_or(""); }
};

// A part in `unit` whose one import feature, named `name`, leaves the bodies (built by the kernel).
inline ombric_part::part::Part imported_part(std::string name, std::vector<cadkernel::topo::Solid> bodies,
                                             ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter) {
  auto part = ombric_part::part::Part::new_();
  part.state.meta.units = unit;
  part.add(std::move(name), ombric_part::feature::FeatureKind::import("bodies.step", std::move(bodies)));
  part.undo.clear();
  return part;
}

// An edge reference told apart by its tag.
inline ombric_part::feature::EdgeRef tagged_edge(std::uint64_t tag) {
  ombric_part::feature::EdgeRef e;
  e.faces[0] = {1, tag, std::nullopt};
  e.faces[1] = {1, tag + 100, std::nullopt};
  return e;
}

// A fillet of `edges` edges tagged 1, 2, …
inline ombric_part::feature::FeatureKind fillet_of(std::size_t edges) {
  std::vector<ombric_part::feature::EdgeRef> refs;
  for (std::size_t i = 0; i < edges; ++i) refs.push_back(tagged_edge(i + 1));
  return ombric_part::feature::FeatureKind::Blend{ombric_part::feature::BlendKind::Fillet, refs, 1.0};
}

}  // namespace tarnel_fe::testing
