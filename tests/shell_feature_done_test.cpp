// Done on an armed feature command in a window running the program's feature engine over a real part: the
// armed record becomes the engine's command, its feature is built and committed, its formula bound, and
// a command the part has moved on from is put back with the engine's sentence.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/command_part.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace shell_feature_done_test {

namespace command = tarnel_fe::state::command;
namespace design = tarnel_fe::state::design;
namespace document = tarnel_fe::state::document;
namespace ac = tarnel_fe::state::action;
namespace fk = ombric_part::feature;
using document::Item;

struct RealWindow {
  command_support::FilletedBox box;
  tarnel_fe::state::AppState s;

  RealWindow() {
    command::install(s.seams, command::feature_engine());
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(document::Document::new_(
        "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    s.designs[s.tabs.back().id] =
        std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(box.part));
    s.designs.begin()->second->rebuild();
    settle();
  }
  ~RealWindow() { design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
  RealWindow(const RealWindow&) = delete;
  RealWindow& operator=(const RealWindow&) = delete;

  void settle() {
    if (!tarnel_fe::testing::settle_designs(s, std::chrono::seconds(30))) FAIL() << "the design did not settle";
  }
  ombric_part::part::Part& part() { return s.designs.begin()->second->doc.part; }
  // A Chamfer armed on one top edge of the box.
  void arm_chamfer() {
    document::Armed armed;
    armed.command = "Chamfer";
    armed.inputs = std::make_shared<const ombric_core::slots::Fill>(
        *tarnel_fe::engine::command::fill_edit(part(), "Chamfer", std::vector<Item>{box.top_edge(0)}, std::nullopt));
    armed.values = {{"Distance", 1.5}};
    armed.bound = {{"Distance", "1 + 0.5"}};
    s.front_doc()->armed = std::move(armed);
  }
};

TEST(ShellFeatureDone, DoneCommitsTheArmedChamfer) {
  RealWindow w;
  const auto features = w.part().state.features.size();
  w.arm_chamfer();
  w.s.run(ac::Done{});
  ASSERT_EQ(w.part().state.features.size(), features + 1);
  const auto& made = w.part().state.features.back();
  const auto* chamfer = made.kind.as<fk::FeatureKind::Blend>();
  ASSERT_NE(chamfer, nullptr);
  EXPECT_EQ(chamfer->kind, fk::BlendKind::Chamfer);
  EXPECT_EQ(made.bindings.at("size"), "1 + 0.5");
  EXPECT_FALSE(w.s.front_doc()->armed);
}

TEST(ShellFeatureDone, ARefusedBuildPutsTheCommandBack) {
  RealWindow w;
  const auto features = w.part().state.features.size();
  document::Armed armed;
  armed.command = "Chamfer";
  armed.inputs = std::make_shared<const ombric_core::slots::Fill>(
      *tarnel_fe::engine::command::fill_edit(w.part(), "Chamfer", {}, std::nullopt));
  w.s.front_doc()->armed = armed;
  w.s.run(ac::Done{});
  EXPECT_EQ(w.part().state.features.size(), features);
  ASSERT_TRUE(w.s.front_doc()->armed);
  EXPECT_EQ(w.s.front_doc()->armed->command, "Chamfer");
}

}  // namespace shell_feature_done_test
