// Hole positions of a form: clicks on a box's faces snapped or refused, the spacing of a new linear pattern
// and the form's positions written into a real position sketch inside one apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"
#include "support/form_part.hpp"

namespace ombric_core::form_positions_tests {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace fm = ombric_core::form;
using FK = fk::FeatureKind;
using fm::Form;
using fm::FormKind;
using Ref = ombric_part::form::Ref;
using V3 = cadkernel::math::Vec3;

// The box's top face (normal +Z) and its bounds along Y.
struct DrillBox : testing::FormBox {
  std::size_t top = 0;
  double lo_y = 0, hi_y = 0;
  DrillBox() {
    const auto& bodies = *part.results.back().bodies;
    const auto& body = bodies.front();
    lo_y = std::numeric_limits<double>::infinity();
    hi_y = -lo_y;
    for (const auto& v : body.vertices) {
      lo_y = std::min(lo_y, v.y);
      hi_y = std::max(hi_y, v.y);
    }
    for (std::size_t i = 0; i < body.faces.size(); ++i) {
      const auto plane = ombric_part::refs::face_plane(bodies, *part.face_ref(0, i));
      if (plane && plane->normal.z > 0.5) top = i;
    }
  }
  fk::FaceRef top_face() const { return *part.face_ref(0, top); }
  // The model point of a position on the form's plane.
  V3 model_of(const Form& form, std::pair<double, double> at) const {
    const auto plane = fm::placement_plane(part, *form.plane);
    const auto o = plane->origin + plane->x_axis * at.first + plane->y_axis * at.second;
    return {o.x, o.y, o.z};
  }
};

TEST(FormAddHoleAt, SnapsToTheFaceCentreOrKeepsTheClick) {
  const DrillBox p;
  const double mid_y = (p.lo_y + p.hi_y) / 2;
  Form hole = Form::blank(FormKind::Hole);
  // Near the centre of the top face (within 3% of its 14.1 mm diagonal): the centre exactly.
  ASSERT_TRUE(hole.add_hole_at(p.part, {5.2, mid_y + 0.1, 50}, {0, 0, -1}, Ref{Ref::Face{p.top_face()}}));
  ASSERT_EQ(hole.plane, fk::Placement(fk::Placement::Face{p.top_face()}));
  const V3 centre = p.model_of(hole, hole.positions.at(0));
  EXPECT_NEAR(centre.x, 5, 1e-9);
  EXPECT_NEAR(centre.y, mid_y, 1e-9);
  EXPECT_NEAR(centre.z, 20, 1e-9);
  // Far from the centre and every edge middle: where the ray meets the face. The reference is not looked
  // at once the face is set.
  ASSERT_TRUE(hole.add_hole_at(p.part, {2, p.lo_y + 2.5, 50}, {0, 0, -1}, Ref{Ref::Feature{1}}));
  const V3 raw = p.model_of(hole, hole.positions.at(1));
  EXPECT_NEAR(raw.x, 2, 1e-9);
  EXPECT_NEAR(raw.y, p.lo_y + 2.5, 1e-9);
  EXPECT_TRUE(hole.position_keys.empty());
  // A ray along the face's plane misses it; nothing is added.
  EXPECT_EQ(hole.add_hole_at(p.part, {2, 0, 10}, {1, 0, 0}, Ref{Ref::Face{p.top_face()}}).error(),
            "the click misses the hole face's plane");
  EXPECT_EQ(hole.positions.size(), 2u);
  // With a position sketch each click adds a key none.
  hole.position_sketch = 99;
  hole.position_keys = {std::tuple<std::uint64_t, bool, bool>{1, true, true},
                        std::tuple<std::uint64_t, bool, bool>{2, true, true}};
  ASSERT_TRUE(hole.add_hole_at(p.part, {8, p.lo_y + 1, 50}, {0, 0, -1}, Ref{Ref::Face{p.top_face()}}));
  EXPECT_EQ(hole.position_keys.size(), 3u);
  EXPECT_FALSE(hole.position_keys.back());
}

TEST(FormAddHoleAt, RefusalsAndPlanesNeverSnapped) {
  const DrillBox p;
  Form hole = Form::blank(FormKind::Hole);
  const Ref edge{Ref::Edge{*p.part.edge_ref(0, 0)}};
  EXPECT_EQ(hole.add_hole_at(p.part, {5, 0, 50}, {0, 0, -1}, edge).error(), "click a flat face of the model");
  EXPECT_FALSE(hole.plane);
  // A face without a plane sets the face and is refused, and so is every click after it.
  const fk::FaceRef lost{p.box, 424242, {}};
  EXPECT_EQ(hole.add_hole_at(p.part, {5, 0, 50}, {0, 0, -1}, Ref{Ref::Face{lost}}).error(), "the hole face is not flat");
  EXPECT_EQ(hole.plane, fk::Placement(fk::Placement::Face{lost}));
  EXPECT_EQ(hole.add_hole_at(p.part, {5, 0, 50}, {0, 0, -1}, Ref{Ref::Face{p.top_face()}}).error(),
            "the hole face is not flat");
  EXPECT_TRUE(hole.positions.empty());
  // On a plane the raw hit, however near a face's centre.
  Form on_plane = Form::blank(FormKind::Hole);
  on_plane.plane = fm::StandardPlane::placement(1);  // the top plane, z = 0
  ASSERT_TRUE(on_plane.add_hole_at(p.part, {5.01, -5.02, 50}, {0, 0, -1}, edge));
  const V3 hit = p.model_of(on_plane, on_plane.positions.at(0));
  EXPECT_NEAR(hit.x, 5.01, 1e-12);
  EXPECT_NEAR(hit.y, -5.02, 1e-12);
}

TEST(FormFitSpacing, MeasuredUnlessTyped) {
  const DrillBox p;
  Form linear = Form::for_selection(FormKind::LinearPattern, p.part, {});
  linear.features = {p.box};
  const auto spacing = [&linear] { return std::ranges::find(linear.numbers, "spacing", &fm::Number::name)->text; };
  ASSERT_EQ(spacing(), "20");
  // Along X the box is 10 wide: its extent and a fifth.
  // The measured spacing (about the box's extent and a fifth) rounded to 0.001 mm.
  const auto measured = [&p](V3 along) {
    const std::vector<std::uint64_t> seeds{p.box};
    return std::round(*p.part.pattern_spacing_or_why(seeds, along) * 1000) / 1000;
  };
  linear.fit_spacing(p.part);
  EXPECT_NEAR(std::stod(spacing()), measured({1, 0, 0}), 1e-12);
  EXPECT_NEAR(std::stod(spacing()), 12.0, 0.1);
  EXPECT_EQ(linear.fitted_spacing, spacing());
  // A text the form wrote is replaced by the next fit; along Z the box is 20 high.
  linear.world_axis = fm::WorldAxis::Z;
  linear.fit_spacing(p.part);
  EXPECT_NEAR(std::stod(spacing()), measured({0, 0, 1}), 1e-12);
  EXPECT_NEAR(std::stod(spacing()), 24.0, 0.1);
  // A typed text stays, and so does an edited pattern's.
  std::ranges::find(linear.numbers, "spacing", &fm::Number::name)->text = "15";
  linear.world_axis = fm::WorldAxis::X;
  linear.fit_spacing(p.part);
  EXPECT_EQ(spacing(), "15");
  Form edited = Form::for_selection(FormKind::LinearPattern, p.part, {});
  edited.features = {p.box};
  edited.editing = p.box;
  edited.fit_spacing(p.part);
  EXPECT_EQ(std::ranges::find(edited.numbers, "spacing", &fm::Number::name)->text, "20");
}

// A box with a clicked hole of three positions applied through the part's position sketches, rebuilt.
struct SketchedHoles : DrillBox {
  std::uint64_t hole = 0;
  std::uint64_t sketch = 0;
  SketchedHoles() {
    Form clicked = Form::blank(FormKind::Hole);
    clicked.plane = fk::Placement::Face{top_face()};
    clicked.positions = {{1, 1}, {2, 2}, {3, 3}};
    hole = *clicked.apply(part, fm::part_hole_sketches());
    part.rebuild();
    const auto* made = part.state.features[*part.index(hole)].kind.as<FK::SketchHole>();
    EXPECT_NE(made, nullptr);
    if (made != nullptr) sketch = made->sketch;
  }
  std::vector<std::pair<double, double>> listed() const {
    std::vector<std::pair<double, double>> out;
    const auto positions = part.hole_positions(sketch);
    for (const auto& p : *positions) out.emplace_back(p.at.x, p.at.y);
    return out;
  }
};

TEST(FormWritePositions, RemovesAddsAndMovesInOneStep) {
  SketchedHoles p;
  ASSERT_NE(p.sketch, 0u);
  EXPECT_EQ(p.listed(), (std::vector<std::pair<double, double>>{{1, 1}, {2, 2}, {3, 3}}));
  Form form = *Form::edit(p.part, p.hole, fm::part_hole_sketches());
  ASSERT_EQ(form.position_keys.size(), 3u);
  // Drop the first, move the third, add one.
  form.positions.erase(form.positions.begin());
  form.position_keys.erase(form.position_keys.begin());
  form.positions[1] = {7, 8};
  form.positions.emplace_back(4, 5);
  form.position_keys.emplace_back(std::nullopt);
  const std::size_t steps = p.part.undo.size();
  ASSERT_TRUE(form.apply(p.part, fm::part_hole_sketches()));
  EXPECT_EQ(p.part.undo.size(), steps + 1);
  p.part.rebuild();
  auto now = p.listed();
  std::ranges::sort(now);
  EXPECT_EQ(now, (std::vector<std::pair<double, double>>{{2, 2}, {4, 5}, {7, 8}}));
  // Clearing the positions drops the keys too, so new clicks take new points and no old one stays.
  Form again = *Form::edit(p.part, p.hole, fm::part_hole_sketches());
  again.clear_field(fm::SlotField::Positions);
  again.positions = {{9, 9}};
  again.position_keys = {std::nullopt};
  ASSERT_TRUE(again.apply(p.part, fm::part_hole_sketches()));
  p.part.rebuild();
  EXPECT_EQ(p.listed(), (std::vector<std::pair<double, double>>{{9, 9}}));
}

TEST(FormWritePositions, ARefusedMoveLeavesThePartAsItWas) {
  SketchedHoles p;
  ASSERT_NE(p.sketch, 0u);
  Form form = *Form::edit(p.part, p.hole, fm::part_hole_sketches());
  ASSERT_EQ(form.position_keys.size(), 3u);
  // Dimension the last point's x from a line's end; moving it along x must go through that dimension, which
  // refuses.
  const std::uint64_t pinned = std::get<0>(*form.position_keys[2]);
  ASSERT_TRUE(p.part.modify(p.sketch, [pinned](fk::Feature& feature) {
    auto& s = *feature.kind.as<FK::Sketch>()->sketch;
    const std::uint64_t line = s.add_line(0, -5, 1, -5);
    const auto start = s.entities.get(line)->points().front();
    EXPECT_TRUE(s.add_constraint(ombric_sketch::model::Constraint::HorizontalDistance{start, pinned, 3}));
  }));
  p.part.rebuild();
  form = *Form::edit(p.part, p.hole, fm::part_hole_sketches());
  // Removing the first point commits before the move is refused.
  form.positions.erase(form.positions.begin());
  form.position_keys.erase(form.position_keys.begin());
  form.positions[1] = {6, 6};
  const pp::State before = p.part.state;
  const std::size_t steps = p.part.undo.size();
  const auto applied = form.apply(p.part, fm::part_hole_sketches());
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().find("edit it in the position sketch"), std::string::npos) << applied.error();
  EXPECT_TRUE(p.part.state == before);
  EXPECT_EQ(p.part.undo.size(), steps);
  // The seam's writing alone is all or nothing too.
  EXPECT_FALSE(fm::part_hole_sketches().write_positions(form, p.part, p.sketch));
  EXPECT_TRUE(p.part.state == before);
  EXPECT_EQ(p.part.undo.size(), steps);
  // An unchanged pinned point is left alone.
  form.positions[1] = {3, 3};
  EXPECT_TRUE(form.apply(p.part, fm::part_hole_sketches()));
}

}  // namespace
}  // namespace ombric_core::form_positions_tests
