// Section views: cutting by a standard plane through the middle of what shows, the plane equation handed to
// the viewport, which standard plane a section is, the section pick of Inspect, the Section key, and the
// plane through a picked cylinder's axis. The parts are built by the kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "support/sketch_session.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace shell_section_test {

namespace ac = tarnel_fe::state::action;
namespace analysis = tarnel_fe::state::analysis;
namespace document = tarnel_fe::state::document;
using document::Item;
using ombric_part::part::Part;
using tarnel_fe::testing::OverlayWindow;

// A window over a block from (0, 0, 0) to (10, 20, 30).
struct BlockWindow {
  std::unique_ptr<OverlayWindow> w;
  BlockWindow() {
    Part part = Part::new_();
    command_support::add_block(part, 0, 0, 10, 20, 30);
    part.undo.clear();
    w = std::make_unique<OverlayWindow>(std::move(part), std::make_shared<tarnel_fe::state::command::Engine>(), true);
  }
};

Item edge_of(const Part& part) {
  return command_support::edge_item(*part.edge_ref(0, 0));
}

TEST(SectionCut, FrontThroughTheMiddleOfABlockAndItsPlaneEquation) {
  BlockWindow b;
  auto& s = b.w->s;
  EXPECT_EQ(analysis::section_planes(s), std::nullopt);
  EXPECT_EQ(analysis::cut_standard(s), std::nullopt);
  b.w->run(ac::CutBy{ombric_core::form::StandardPlane::Front});
  ASSERT_TRUE(b.w->doc().section);
  const auto& cut = *b.w->doc().section;
  EXPECT_EQ(cut.label, "Front plane");
  EXPECT_EQ(cut.normal, (std::array<double, 3>{0, -1, 0}));
  EXPECT_DOUBLE_EQ(cut.offset, -10);
  EXPECT_EQ(b.w->note(),
            "Section at Front plane \u00b7 type an Offset \u00b7 Pick\u2026 cuts by a face \u00b7 R flips it \u00b7 \u23ce keeps it");
  EXPECT_EQ(analysis::section_planes(s), (std::array<double, 4>{0, -1, 0, 10}));
  EXPECT_EQ(analysis::cut_standard(s), ombric_core::form::StandardPlane{ombric_core::form::StandardPlane::Front});
  // Flipped: the signs turn, the plane stays.
  b.w->doc().section->flipped = true;
  EXPECT_EQ(analysis::section_planes(s), (std::array<double, 4>{0, 1, 0, -10}));
  // Cutting by another plane keeps the flip; an offset keeps it standard.
  b.w->run(ac::CutBy{ombric_core::form::StandardPlane::Top});
  EXPECT_TRUE(b.w->doc().section->flipped);
  b.w->run(ac::SectionOffset{4});
  EXPECT_EQ(analysis::cut_standard(s), ombric_core::form::StandardPlane{ombric_core::form::StandardPlane::Top});
  EXPECT_EQ(analysis::section_planes(s), (std::array<double, 4>{0, 0, -1, 4}));
  // A normal that is not unit counts by its direction; one with no direction gives zeros.
  b.w->doc().section = analysis::Section{"", {1, 2, 3}, {0, 0, 2}, 1, false};
  EXPECT_EQ(analysis::section_planes(s), (std::array<double, 4>{0, 0, 1, -4}));
  EXPECT_EQ(analysis::cut_standard(s), std::nullopt);
  b.w->doc().section->normal = {0, 0, 0};
  EXPECT_EQ(analysis::section_planes(s), (std::array<double, 4>{0, 0, 0, 0}));
  b.w->doc().section->normal = {std::nan(""), 0, 0};
  EXPECT_EQ(analysis::section_planes(s), (std::array<double, 4>{0, 0, 0, 0}));
  // Off, and an offset with no section changes nothing.
  b.w->run(ac::SectionOff{});
  EXPECT_FALSE(b.w->doc().section);
  EXPECT_EQ(b.w->note(), "Section off \u00b7 \u21e7X cuts one again");
  b.w->run(ac::SectionOffset{3});
  EXPECT_FALSE(b.w->doc().section);
  EXPECT_EQ(b.w->note(), "");
}

TEST(SectionPick, AFaceCutsAnEdgeIsRefusedAndOtherItemsPassOn) {
  BlockWindow b;
  auto& s = b.w->s;
  b.w->run(ac::Inspect{"Measure"});
  b.w->run(ac::ArmSectionPick{});
  EXPECT_TRUE(analysis::inspecting(s)->section_pick);
  EXPECT_EQ(b.w->note(), "Pick a plane or face to cut by \u00b7 or choose Front, Top or Right");
  // An edge: refused, not selected, still armed.
  b.w->run(ac::Select{edge_of(b.w->part())});
  EXPECT_EQ(b.w->note(), "A section cuts by a plane or a face \u00b7 pick one, or choose Front, Top or Right");
  EXPECT_TRUE(b.w->doc().selection.empty());
  EXPECT_TRUE(analysis::inspecting(s)->section_pick);
  // A body passes on to the selection.
  const Item body{Item::Body{b.w->part().results.back().body_keys[0]}};
  EXPECT_FALSE(analysis::section_takes(s, body));
  EXPECT_FALSE(analysis::section_refuses(s, body));
  // The top face: cut through it, and the pick is over.
  const auto& solid = (*b.w->part().results.back().bodies)[0];
  std::optional<Item> top;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const Item face = command_support::face_item(*b.w->part().face_ref(0, f));
    const auto plane = analysis::plane_at(b.w->design(), face);
    if (plane && std::abs(plane->first[2] - 30) < 1e-9 && plane->second == std::array<double, 3>{0, 0, 1}) top = face;
  }
  ASSERT_TRUE(top);
  b.w->run(ac::Select{*top});
  ASSERT_TRUE(b.w->doc().section);
  EXPECT_DOUBLE_EQ(b.w->doc().section->origin[2], 30);
  EXPECT_FALSE(analysis::inspecting(s)->section_pick);
  EXPECT_TRUE(b.w->doc().selection.empty());
  // Not armed: picks go to the selection as usual.
  EXPECT_FALSE(analysis::section_pick(s, edge_of(b.w->part())));
}

TEST(SectionKey, SketchPlaneWhileSketchingElseInspectsSection) {
  BlockWindow b;
  auto& doc = b.w->doc();
  // Nothing cut: Inspect opens on Front, asking for a pick.
  b.w->run(ac::Section{});
  ASSERT_TRUE(doc.inspect);
  ASSERT_TRUE(doc.section);
  EXPECT_EQ(doc.section->label, "Front plane");
  // With a section: off.
  b.w->run(ac::Section{});
  EXPECT_FALSE(doc.section);
  // While sketching in a design with a session: the sketch's plane, then off again.
  doc.inspect.reset();
  doc.mode = document::Mode::Sketch;
  doc.new_sketch_name = "Sketch 4";
  doc.sketch_plane.origin = {1, 2, 3};
  doc.sketch_plane.normal = {0, 0, 1};
  b.w->run(ac::Section{});
  EXPECT_FALSE(doc.section);  // no session open
  b.w->s.sketches.sessions.emplace(doc.id, tarnel_fe::support::blank_session());
  b.w->run(ac::Section{});
  ASSERT_TRUE(doc.section);
  EXPECT_EQ(*doc.section, (analysis::Section{doc.sketch_name() + "'s plane", {1, 2, 3}, {0, 0, 1}, 0, false}));
  EXPECT_EQ(b.w->note(), "Section at " + doc.sketch_name() + "'s plane \u00b7 \u21e7X takes it off");
  b.w->run(ac::Section{});
  EXPECT_FALSE(doc.section);
  // Changing a section opens Inspect over it, leaving the print check.
  doc.mode = document::Mode::Part;
  doc.section = analysis::Section{"Top plane", {}, {0, 0, 1}, 2, false};
  doc.print.on = true;
  b.w->run(ac::EditSection{});
  ASSERT_TRUE(doc.inspect);
  EXPECT_EQ(doc.inspect->kept, doc.section);
  EXPECT_FALSE(doc.print.on);
}

TEST(SectionCylinder, ThePlaneThroughTheAxisFacesTheViewerAndFallsBackAlongIt) {
  command_support::FilletedBox box;
  OverlayWindow w(box.part, std::make_shared<tarnel_fe::state::command::Engine>(), true);
  const auto& solid = (*w.part().results.back().bodies)[0];
  std::optional<Item> round;
  cadkernel::math::Frame axis;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    if (const auto* c = std::get_if<cadkernel::geom::surface::Surface::Cylinder>(&solid.faces[f].surface.kind)) {
      round = command_support::face_item(*w.part().face_ref(0, f));
      axis = c->f;
      break;
    }
  }
  ASSERT_TRUE(round);
  EXPECT_FALSE(analysis::plane_at(w.design(), *round));
  for (const float elevation : {20.0f, 90.0f}) {
    SCOPED_TRACE(elevation);
    w.doc().camera.azimuth = 30;
    w.doc().camera.elevation = elevation;
    const auto plane = analysis::cut_through(w.s, *round);
    ASSERT_TRUE(plane);
    const auto& [o, n] = *plane;
    const auto f = w.doc().camera.basis().f;
    // Through the axis: the origin on it, the normal square to it and of unit length.
    EXPECT_NEAR(o[0], axis.o.x, 1e-9);
    EXPECT_NEAR(o[1], axis.o.y, 1e-9);
    EXPECT_NEAR(n[0] * axis.z.x + n[1] * axis.z.y + n[2] * axis.z.z, 0, 1e-6);
    EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-6);
    // Facing the viewer unless the view runs along the axis.
    if (elevation < 90) {
      EXPECT_GT(-(n[0] * f.x + n[1] * f.y + n[2] * f.z), 0);
    }
  }
}

}  // namespace shell_section_test

namespace shell_section_test {

TEST(DraftAnalysis, AngleRangePullAndClassCountsOfABlock) {
  BlockWindow b;
  auto& s = b.w->s;
  // Closed Inspect: no readout; an angle in range changes nothing.
  EXPECT_EQ(analysis::draft(s), std::nullopt);
  b.w->run(ac::Inspect{"Draft analysis"});
  ASSERT_TRUE(b.w->doc().inspect);
  // Nothing selected: straight up, 1°. The block's top drafts toward the pull, its bottom away, its four
  // sides have no draft.
  const auto readout = analysis::draft(s);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->pull, "Up (+Z) \u00b7 pick a plane or flat face to pull square to it");
  EXPECT_EQ(readout->degrees, 1);
  using Counts = std::array<std::pair<std::uint8_t, std::size_t>, 4>;
  EXPECT_EQ(readout->counts, (std::variant<Counts, std::string>(Counts{{{0, 1}, {1, 1}, {2, 4}, {3, 0}}})));
  // Angles: 0 is taken, 90, -1 and NaN are refused and leave it.
  struct DraftAngleCase {
    double degrees;
    bool taken;
  };
  for (const auto c : {DraftAngleCase{0, true}, DraftAngleCase{90, false}, DraftAngleCase{-1, false},
                       DraftAngleCase{std::nan(""), false}, DraftAngleCase{45, true}}) {
    SCOPED_TRACE(c.degrees);
    const auto was = b.w->doc().inspect->draft_deg;
    b.w->run(ac::DraftAngle{c.degrees});
    if (c.taken) {
      EXPECT_EQ(b.w->doc().inspect->draft_deg, std::optional<double>(c.degrees));
    } else {
      EXPECT_EQ(b.w->doc().inspect->draft_deg, was);
      EXPECT_EQ(b.w->note(), "Draft analysis \u00b7 the least draft is 0\u00b0 or more, under 90\u00b0");
    }
  }
  // A changed key is computed again; the same key answers what is kept.
  EXPECT_EQ(analysis::draft_classes(s).first, (analysis::DraftKey{{0, 0, 1}, 45}));
  analysis::found(s)->draft->second = std::string("kept");
  EXPECT_EQ(std::get<std::string>(analysis::draft_classes(s).second), "kept");
  // The Top plane selected: square to it.
  b.w->doc().selection = {Item{Item::Plane{ombric_core::selection::item::PlaneItem::Standard{
      ombric_core::form::StandardPlane::Top}}}};
  EXPECT_EQ(analysis::pull(s), (analysis::Pull{{0, 0, 1}, "Square to Top plane"}));
  // The Front plane: its normal, and the kept classes no longer answer.
  b.w->doc().selection = {Item{Item::Plane{ombric_core::selection::item::PlaneItem::Standard{
      ombric_core::form::StandardPlane::Front}}}};
  const auto front = analysis::pull(s);
  EXPECT_EQ(front.label, "Square to Front plane");
  EXPECT_NEAR(std::abs(front.direction[1]), 1, 1e-12);
  using Listed = std::vector<std::pair<std::size_t, std::uint8_t>>;
  EXPECT_TRUE(std::holds_alternative<Listed>(analysis::draft_classes(s).second));
  // Closed Inspect refuses nothing and changes nothing.
  b.w->doc().inspect.reset();
  analysis::set_draft_deg(s, 10);
  EXPECT_FALSE(b.w->doc().inspect);
}

}  // namespace shell_section_test
