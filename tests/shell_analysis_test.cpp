// The overlays of a part tab: opening Inspect and turning analyses on and off, the section Inspect asks for,
// check marks and dimmed slots, Done and Esc of Inspect and the print check, the mode precedence, and the
// findings cache with its one borrower at a time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_part/part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace shell_overlays_test {

namespace ac = tarnel_fe::state::action;
namespace analysis = tarnel_fe::state::analysis;
namespace document = tarnel_fe::state::document;
namespace fk = ombric_part::feature;
using ombric_part::part::Part;
using tarnel_fe::testing::OverlayWindow;

// A part whose last feature leaves `bodies` unit cubes.
Part cubes_part(std::size_t bodies) {
  Part part = Part::new_();
  for (std::size_t i = 0; i < bodies; ++i) part.add("Datum " + std::to_string(i + 1), fk::FeatureKind(fk::FeatureKind::Datum{}));
  part.undo.clear();
  return part;
}

document::Item body_item(std::uint64_t feature, std::uint32_t index) {
  return document::Item{document::Item::Body{fk::BodyKey{feature, index}}};
}

std::vector<std::string> overlays_of(const OverlayWindow& w) {
  const auto* open = analysis::inspecting(w.s);
  return open != nullptr ? open->overlays : std::vector<std::string>{};
}

TEST(InspectOpen, TheFirstAnalysisFollowsThePicksAndNamesToggleOrStay) {
  OverlayWindow w(cubes_part(2));
  // Two parts picked: Mass & CG.
  w.doc().selection = {body_item(2, 0), body_item(2, 1)};
  EXPECT_EQ(analysis::picked_parts(w.s).size(), 2u);
  w.doc().print.on = true;
  w.doc().print.down_face = true;
  w.run(ac::Inspect{});
  EXPECT_EQ(overlays_of(w), (std::vector<std::string>{"Mass & CG"}));
  EXPECT_FALSE(w.doc().print.on);
  EXPECT_FALSE(w.doc().print.down_face);
  // Twins toggles; Measure stays on when asked again.
  w.run(ac::Inspect{"Twins"});
  w.run(ac::Inspect{"Measure"});
  w.run(ac::Inspect{"Measure"});
  EXPECT_EQ(overlays_of(w), (std::vector<std::string>{"Mass & CG", "Twins", "Measure"}));
  w.run(ac::Inspect{"Twins"});
  EXPECT_EQ(overlays_of(w), (std::vector<std::string>{"Mass & CG", "Measure"}));
  EXPECT_TRUE(analysis::inspect_on(w.s, "Measure"));
  EXPECT_FALSE(analysis::inspect_on(w.s, "Twins"));
  // The bar's slots toggle any name.
  analysis::overlay_slot(w.s, "Measure");
  analysis::overlay_slot(w.s, "Check entity");
  EXPECT_EQ(overlays_of(w), (std::vector<std::string>{"Mass & CG", "Check entity"}));
  EXPECT_TRUE(analysis::overlay_on(w.s, "Check entity"));

  // Nothing picked: Measure. A body that is no part of the design does not count.
  OverlayWindow other(cubes_part(1));
  other.doc().selection = {body_item(7, 0)};
  EXPECT_TRUE(analysis::picked_parts(other.s).empty());
  other.run(ac::Inspect{});
  EXPECT_EQ(overlays_of(other), (std::vector<std::string>{"Measure"}));
}

TEST(InspectOpen, RefusalsAsATable) {
  struct InspectRefusalCase {
    const char* what;
    std::function<void(OverlayWindow&)> set;
    std::string said;
  };
  const InspectRefusalCase cases[] = {
      {"a command armed",
       [](OverlayWindow& w) {
         w.doc().armed = document::Armed{};
         w.doc().armed->command = "Fillet";
       },
       "Inspect \u00b7 Finish Fillet first"},
      {"Repair open",
       [](OverlayWindow& w) { w.doc().repairing = std::make_shared<const tarnel_fe::state::repair::Repairing>(); },
       "Inspect \u00b7 Finish Repair first \u00b7 Done applies its choices, Cancel leaves"},
      {"a demo tab", [](OverlayWindow& w) { w.s.designs.clear(); },
       "Inspect \u00b7 Inspect reads a design \u00b7 this tab is a demo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OverlayWindow w;
    c.set(w);
    const auto refusals = w.s.refusals;
    analysis::open_inspect(w.s, std::nullopt);
    EXPECT_FALSE(w.doc().inspect);
    EXPECT_EQ(w.s.refusals, refusals + 1);
    const std::string said = w.doc().armed ? w.last_notice() : w.note();
    EXPECT_EQ(said, c.said);
  }
}

TEST(InspectSection, CutsThroughThePickElseByFrontAndEscStepsBack) {
  OverlayWindow w(cubes_part(1));
  const analysis::Section before{"Right plane", {}, {1, 0, 0}, 0.25, true};
  w.doc().section = before;
  // Nothing usable picked: cut by Front through the middle of what shows, and ask for a plane.
  w.run(ac::Inspect{"Section"});
  ASSERT_TRUE(w.doc().section);
  EXPECT_EQ(w.doc().section->label, "Front plane");
  EXPECT_EQ(w.doc().section->normal, (std::array<double, 3>{0, -1, 0}));
  EXPECT_DOUBLE_EQ(w.doc().section->offset, -0.5);
  EXPECT_TRUE(w.doc().section->flipped);
  EXPECT_TRUE(analysis::inspecting(w.s)->section_pick);
  EXPECT_TRUE(overlays_of(w).empty());
  EXPECT_EQ(w.note(), "Pick a plane or face to cut by \u00b7 or choose Front, Top or Right");
  EXPECT_TRUE(analysis::overlay_on(w.s, "Section"));
  EXPECT_TRUE(analysis::overlay_on(w.s, "Flip side"));
  // The first Esc only stops the pick; the second closes Inspect with the section that showed before.
  w.run(ac::Cancel{});
  ASSERT_TRUE(w.doc().inspect);
  EXPECT_FALSE(w.doc().inspect->section_pick);
  EXPECT_EQ(w.note(), "");
  w.run(ac::Cancel{});
  EXPECT_FALSE(w.doc().inspect);
  EXPECT_EQ(w.doc().section, before);

  // A selected item the section can cut through: its plane, labelled with its label.
  OverlayWindow picked(cubes_part(1));
  picked.s.seams.part.cut_through =
      [](const tarnel_fe::state::AppState&,
         const document::Item& item) -> std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>> {
    if (item.kind() != ombric_core::selection::item::ItemKind::Plane) return std::nullopt;
    return std::pair{std::array<double, 3>{0, 0, 3}, std::array<double, 3>{0, 0, 2}};
  };
  picked.doc().selection = {body_item(1, 0),
                            document::Item{document::Item::Plane{ombric_core::selection::item::PlaneItem::Standard{
                                ombric_core::form::StandardPlane::Top}}}};
  picked.run(ac::Inspect{"Section"});
  ASSERT_TRUE(picked.doc().section);
  EXPECT_EQ(*picked.doc().section, (analysis::Section{"Top plane", {0, 0, 3}, {0, 0, 2}, 0, false}));
  EXPECT_FALSE(analysis::inspecting(picked.s)->section_pick);
  EXPECT_EQ(picked.note(),
            "Section at Top plane \u00b7 type an Offset \u00b7 Pick\u2026 cuts by a face \u00b7 R flips it \u00b7 \u23ce keeps it");
  // Done keeps the section and says so.
  picked.run(ac::Done{});
  EXPECT_FALSE(picked.doc().inspect);
  EXPECT_TRUE(picked.doc().section);
  EXPECT_EQ(picked.note(), "Section kept \u00b7 click the chip to change it \u00b7 \u21e7X takes it off");
}

TEST(InspectBar, DimmedSlotsAndCheckMarks) {
  OverlayWindow w(cubes_part(1));
  auto& s = w.s;
  // Nothing open: nothing dimmed.
  EXPECT_EQ(analysis::overlay_why(s, "Twins"), std::nullopt);
  w.run(ac::Inspect{"Measure"});
  struct InspectWhyCase {
    const char* name;
    std::optional<std::string> why;
  };
  const InspectWhyCase cases[] = {
      {"Measure", std::nullopt},
      {"Mass & CG", std::nullopt},
      {"Section", std::nullopt},
      {"Next issue", std::nullopt},
      {"Flip side", "Needs a section \u00b7 X cuts one"},
      {"Check fit", "Needs two or more parts"},
      {"Twins", "Comes in a later build"},
      {"Printer", "Comes in a later build"},
  };
  for (const auto& c : cases) EXPECT_EQ(analysis::overlay_why(s, c.name), c.why) << c.name;
  // Flip side without a section does nothing.
  analysis::overlay_slot(s, "Flip side");
  EXPECT_FALSE(w.doc().section);
  EXPECT_FALSE(analysis::overlay_on(s, "Flip side"));
  // Two parts: Check fit is free.
  OverlayWindow two(cubes_part(2));
  two.run(ac::Inspect{"Measure"});
  EXPECT_EQ(analysis::overlay_why(two.s, "Check fit"), std::nullopt);
  // The print check's marks read its flags; with Print off they read the overlay names.
  w.doc().print = {true, true, false};
  EXPECT_TRUE(analysis::overlay_on(s, "Overhangs"));
  EXPECT_FALSE(analysis::overlay_on(s, "Down face"));
  EXPECT_EQ(analysis::overlay_mode(s), std::optional<std::string>("Print"));
  w.doc().print = {};
  EXPECT_FALSE(analysis::overlay_on(s, "Overhangs"));
  // Repair comes before Print and Inspect; only Propagate can be on, the section mark is off.
  w.doc().section = analysis::Section{"Top plane", {}, {0, 0, 1}, 0, false};
  w.doc().print.on = true;
  auto repairing = std::make_shared<tarnel_fe::state::repair::Repairing>();
  w.doc().repairing = repairing;
  EXPECT_EQ(analysis::overlay_mode(s), std::optional<std::string>("Repair"));
  EXPECT_FALSE(analysis::overlay_on(s, "Section"));
  EXPECT_TRUE(analysis::overlay_on(s, "Propagate"));
  // Nothing while a command is armed or a sketch is open.
  w.doc().armed = document::Armed{};
  EXPECT_EQ(analysis::overlay_mode(s), std::nullopt);
  w.doc().armed.reset();
  w.doc().mode = document::Mode::Sketch;
  EXPECT_EQ(analysis::overlay_mode(s), std::nullopt);
}

TEST(InspectPrint, EscDisarmsTheDownFaceFirstThenClosesThePrintCheck) {
  OverlayWindow w;
  w.doc().print = {true, false, true};
  EXPECT_TRUE(analysis::picking_down_face(w.s));
  w.s.flash_prompt = "Pick the face it prints on";
  EXPECT_TRUE(analysis::overlay_cancel(w.s));
  EXPECT_TRUE(w.doc().print.on);
  EXPECT_FALSE(w.doc().print.down_face);
  EXPECT_EQ(w.s.flash_prompt, std::nullopt);
  w.s.flash_prompt = "stays";
  EXPECT_TRUE(analysis::overlay_cancel(w.s));
  EXPECT_FALSE(w.doc().print.on);
  EXPECT_EQ(w.s.flash_prompt, "stays");
  // Nothing open: not handled.
  EXPECT_FALSE(analysis::overlay_cancel(w.s));
  // Done closes the print check and saves the part for printing.
  int saved = 0;
  w.s.seams.files.print_save = [&](tarnel_fe::state::AppState&) { ++saved; };
  w.doc().print.on = true;
  EXPECT_TRUE(analysis::overlay_done(w.s));
  EXPECT_FALSE(w.doc().print.on);
  EXPECT_EQ(saved, 1);
}

TEST(InspectFound, OneBorrowerAtATimeAndALandedRebuildEmptiesTheCache) {
  OverlayWindow w(cubes_part(2));
  // A nested borrow is an internal error, and the cache is free again after it.
  {
    auto held = analysis::found(w.s);
    EXPECT_THROW((void)analysis::found(w.s), base::InternalError);
    EXPECT_TRUE(w.s.found.lent());
  }
  EXPECT_FALSE(w.s.found.lent());
  // The entity check of sound cubes: every part with no issue; kept until the design lands again.
  const auto check = analysis::entity_check(w.s);
  ASSERT_EQ(check.size(), 2u);
  for (const auto& [name, issues] : check) EXPECT_TRUE(issues.empty()) << name;
  analysis::found(w.s)->twins = std::vector<std::string>{"kept"};
  EXPECT_EQ(analysis::found(w.s)->twins, std::vector<std::string>{"kept"});
  EXPECT_TRUE(analysis::found(w.s)->entity_check);
  ASSERT_TRUE(tarnel_fe::state::design::edit_part(w.s, {.label = "Suppress"},
                                                  [](Part& p) { return p.set_suppressed(1, true); }));
  w.settle();
  EXPECT_EQ(analysis::found(w.s)->twins, std::nullopt);
  EXPECT_FALSE(analysis::found(w.s)->entity_check);
  // Without a design in front the cache is emptied and marked invalid.
  analysis::found(w.s)->twins = std::vector<std::string>{"x"};
  w.s.designs.clear();
  EXPECT_EQ(analysis::found(w.s)->twins, std::nullopt);
  EXPECT_FALSE(analysis::found(w.s)->key.valid);
  EXPECT_TRUE(analysis::entity_check(w.s).empty());
}

TEST(InspectListed, JoinsNamesForSentences) {
  const std::vector<std::string> names{"A", "B", "C"};
  EXPECT_EQ(analysis::listed(names, 0), "");
  EXPECT_EQ(analysis::listed(names, 1), "A");
  EXPECT_EQ(analysis::listed(names, 2), "A and B");
  EXPECT_EQ(analysis::listed(names, 3), "A, B and C");
  EXPECT_EQ(analysis::listed(names, 9), "A, B and C");
}

}  // namespace shell_overlays_test
