// A window whose front tab has "Sketch 2" open on the Top plane of an empty design in the given length
// unit, with sketch mode installed as the program installs it and a file record for pictures; the thread's
// length unit follows the design's for as long as it lives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/steps.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::testing {

struct SketchTab {
  std::unique_ptr<OverlayWindow> w;

  explicit SketchTab(ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter,
                     ombric_part::part::Part part = ombric_part::part::Part::new_()) {
    ombric_core::sketch_mode::LENGTH = unit;
    part.state.meta.units = unit;
    part.undo.clear();
    auto engine = std::make_shared<state::command::Engine>();
    sketch::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sketch::install(w->s.seams);
    w->s.files.saved[w->doc().id];
    auto session = ombric_core::sketch_mode::SketchSession::start(w->part(), ombric_core::form::StandardPlane::placement(1));
    EXPECT_TRUE(session.has_value());
    EXPECT_TRUE(sketch::host(w->s, std::move(*session)).has_value());
    w->doc().mode = state::document::Mode::Sketch;
    w->doc().sketch_count = 2;
  }
  ~SketchTab() { ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Millimeter; }
  SketchTab(const SketchTab&) = delete;
  SketchTab& operator=(const SketchTab&) = delete;

  state::AppState& s() { return w->s; }
  ombric_core::sketch_mode::SketchSession& session() { return *sketch::session_mut(w->s); }
  ombric_sketch::editor::Editor& editor() { return session().editor; }
  ombric_sketch::model::Sketch& sketch() { return editor().sketch; }
  // The step names of the sketch's own history, oldest first.
  std::vector<std::string> steps() {
    std::vector<std::string> out;
    const auto at = w->s.sketches.steps.find(w->doc().id);
    if (at == w->s.sketches.steps.end()) return out;
    for (const auto& step : at->second.undo) out.push_back(step.label);
    return out;
  }
  // One editor change on the working copy, checked and recorded as the editor records its own.
  template <class F>
  void change(F&& f) {
    auto done = editor().edit([&](ombric_sketch::model::Sketch& s) -> std::expected<int, std::string> {
      f(s);
      return 0;
    });
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  void arm(std::string command) {
    w->doc().armed = state::document::Armed{};
    w->doc().armed->command = std::move(command);
  }
  std::string note() const { return w->note(); }
  std::string last_notice() const { return w->last_notice(); }
};

}  // namespace tarnel_fe::testing
