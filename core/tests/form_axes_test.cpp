// A form's axes and planes against a small built part: a box and a cylinder made by feature 1, a sketch
// with lines and a circle, and a datum plane.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_sketch/model.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace fm = ombric_core::form;
using Connector = ombric_part::interface::Connector;
using FK = fk::FeatureKind;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using fm::AxisChoice;
using fm::Form;
using fm::FormKind;
using fm::WorldAxis;
using ombric_core::selection::Pick;

// The three components are compared one at a time, so a failure says which coordinate is off. The
// default tolerance allows rounding only; a caller with a looser value to check passes its own.
void expect_close(const Vec3& got, const Vec3& want, double tolerance = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// The fixture writes the build results by hand and runs no rebuild. Features go in as import,
// sketch, datum, and the results are pushed in that same order.
struct AxesPart {
  pp::Part part = pp::Part::new_();
  std::uint64_t body = 0, sketch = 0, plane = 0;
  std::uint64_t line_up = 0, circle = 0, line_across = 0;
  // Zero is also a valid face index, so these mean something only after the constructor's two
  // searches have run.
  std::size_t box_top = 0, cylinder_wall = 0;  // face indices in their bodies

  // The solids must be stamped first, then searched for their faces, and only then moved into the
  // shared list that the results point to.
  AxesPart() {
    body = part.add("Body 1", FK::Import{});
    ombric_sketch::model::Sketch drawn;
    // Runs from (2, 0) to (2, 3), so as an axis it has origin (2, 0) and direction (0, 3). The
    // tests below expect exactly these numbers.
    line_up = drawn.add_line(2, 0, 2, 3);
    circle = drawn.add_circle(0, 0, 1);
    line_across = drawn.add_line(0, 0, 1, 0);  // the same line as the sketch's X axis
    sketch = part.add_sketch("Sketch 1", std::move(drawn), fm::StandardPlane::placement(1));
    plane = part.add("Plane 1", FK::Datum{});

    // Every kernel face gets a tag of its own, then feature 1 stamps them.
    std::uint64_t next_tag = 100;
    // One list serves both solids and becomes the result's stamped list further down.
    std::vector<std::uint64_t> stamped;
    // The counter is captured by reference and runs on from the box to the cylinder, so the two
    // solids never hand in the same tag. The solid is taken by value because its faces are
    // retagged before it is passed on.
    const auto stamp = [&](cadkernel::topo::Solid solid) {
      for (auto& f : solid.faces) f.tag = next_tag++;
      return pp::stamp_new(body, {}, std::move(solid), 0, stamped);
    };
    auto box = stamp(*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}));
    auto cylinder =
        stamp(*cadkernel::ops::primitives::make_cylinder(Frame::new_({50, 0, 0}, {0, 0, 1}, {1, 0, 0}), 2.0, 8.0));
    // The surface kind is tested before the height because refs_centre_z throws on a face that is
    // not planar. The box reaches z = 30, so a limit of 29 picks out the top.
    for (std::size_t i = 0; i < box.faces.size(); ++i)
      if (std::holds_alternative<cadkernel::geom::surface::Surface::Plane>(box.faces[i].surface.kind) &&
          refs_centre_z(box, i) > 29.0)
        box_top = i;
    // The caps are planar, so the surface kind alone is enough to find the wall.
    for (std::size_t i = 0; i < cylinder.faces.size(); ++i)
      if (std::holds_alternative<cadkernel::geom::surface::Surface::Cylinder>(cylinder.faces[i].surface.kind))
        cylinder_wall = i;
    // Both searches are done by now, which matters because the solids are moved from here. The
    // order fixes the body indices used by the tests: 0 is the box, 1 the cylinder.
    const auto bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(
        std::vector<cadkernel::topo::Solid>{std::move(box), std::move(cylinder)});

    pp::FeatureResult made;
    made.feature_id = body;
    made.bodies = bodies;
    made.stamped = stamped;
    // One key for each solid, in the order of the bodies list: the same feature id with 0 for the
    // box and 1 for the cylinder.
    made.body_keys = {{body, 0}, {body, 1}};
    part.results.push_back(made);
    pp::FeatureResult drawn_result;
    drawn_result.feature_id = sketch;
    drawn_result.bodies = bodies;
    drawn_result.body_keys = made.body_keys;
    // Origin, x, y and normal of the world XY plane. The import's result above is left without a
    // plane, and a later test relies on that.
    drawn_result.plane = Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    part.results.push_back(drawn_result);
    // Copying the sketch's result keeps the bodies and their keys, so results.back() still leads
    // to both solids.
    pp::FeatureResult datum = drawn_result;
    datum.feature_id = plane;
    // The normal is X, with x along Y and y along Z, five up from the world origin. This differs
    // from the sketch's plane in origin and in every direction, so a mix-up of the two would show.
    datum.plane = Frame{{0, 0, 5}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    part.results.push_back(datum);
    // Equals the number of results pushed above, one for each feature.
    part.first_changed = 3;
  }

  // Returns the height of the plane's own origin, not a computed centre. The face must be planar,
  // or std::get throws.
  static double refs_centre_z(const cadkernel::topo::Solid& solid, std::size_t face) {
    const auto& surface = std::get<cadkernel::geom::surface::Surface::Plane>(solid.faces[face].surface.kind);
    return surface.f.o.z;
  }

  // Dereferences without a check, so both indices must name a face that the part can refer to.
  fk::FaceRef face(std::size_t body_index, std::size_t face_index) const {
    return *part.face_ref(body_index, face_index);
  }
};

// The circle is left out and the lines come in the order they were drawn. With no sketch, a
// feature of another kind or an unknown id, the answer is an empty list and not an error.
TEST(FormAxes, LinesOfTheSketch) {
  const AxesPart p;
  Form form = Form::blank(FormKind::Revolve);
  EXPECT_TRUE(form.lines(p.part).empty());
  form.sketch = p.sketch;
  EXPECT_EQ(form.lines(p.part), (std::vector<std::uint64_t>{p.line_up, p.line_across}));
  form.sketch = p.plane;  // not a sketch
  EXPECT_TRUE(form.lines(p.part).empty());
  form.sketch = 999;
  EXPECT_TRUE(form.lines(p.part).empty());
}

TEST(FormAxes, AxisLineOfEachChoice) {
  const AxesPart p;
  Form form = Form::blank(FormKind::Revolve);
  const auto& features = p.part.state.features;
  // A blank revolve turns about the sketch's Y axis. This choice, like SketchX and Custom, gives
  // its line while the form has no sketch yet.
  EXPECT_EQ(*form.axis_line(features), (fk::Axis{{0, 0}, {0, 1}}));
  form.axis = AxisChoice::SketchX{};
  EXPECT_EQ(*form.axis_line(features), (fk::Axis{{0, 0}, {1, 0}}));
  form.axis = AxisChoice::Custom{{1, 2}, {3, 4}};
  EXPECT_EQ(*form.axis_line(features), (fk::Axis{{1, 2}, {3, 4}}));
  // Only a drawn line has to be looked up in a sketch. No sketch and a feature that is not a
  // sketch give the same refusal.
  form.axis = AxisChoice::Line{p.line_up};
  EXPECT_EQ(form.axis_line(features).error(), "choose a sketch");
  form.sketch = p.plane;
  EXPECT_EQ(form.axis_line(features).error(), "choose a sketch");
  form.sketch = p.sketch;
  // The origin is the line's start and the direction is end minus start, (2, 3) - (2, 0) = (0, 3).
  // It is not scaled to unit length.
  EXPECT_EQ(*form.axis_line(features), (fk::Axis{{2, 0}, {0, 3}}));
  // The circle's id does exist in the sketch, but it is refused with the same words as an id that
  // does not.
  form.axis = AxisChoice::Line{p.circle};
  EXPECT_EQ(form.axis_line(features).error(), "line #" + std::to_string(p.circle) + " is not in the sketch");
  form.axis = AxisChoice::Line{999};
  EXPECT_EQ(form.axis_line(features).error(), "line #999 is not in the sketch");
}

// This is axis_line turned round: from a stored line back to the choice that gives it, plus a flag
// when the choice gives the opposite direction.
TEST(FormAxes, ChoiceThatReproducesALine) {
  const AxesPart p;
  Form form = Form::blank(FormKind::Revolve);
  form.sketch = p.sketch;
  struct WayCase {
    fk::Axis line;
    AxisChoice want;
    bool reversed;
  };
  // The origin has to match as well. The line from (2, 3) along (0, -3) covers the same points as
  // line_up but starts at its other end, so it stays Custom, while (2, 0) with (0, -3) is line_up
  // reversed.
  const std::vector<WayCase> cases = {
      {{{0, 0}, {0, 1}}, AxisChoice::SketchY{}, false},
      {{{0, 0}, {0, -1}}, AxisChoice::SketchY{}, true},
      {{{0, 0}, {1, 0}}, AxisChoice::SketchX{}, false},  // before the equal sketch line
      {{{2, 0}, {0, 3}}, AxisChoice::Line{p.line_up}, false},
      {{{2, 0}, {0, -3}}, AxisChoice::Line{p.line_up}, true},
      // Directions must be equal, not only parallel.
      {{{0, 0}, {0, 2}}, AxisChoice::Custom{{0, 0}, {0, 2}}, false},
      {{{2, 3}, {0, -3}}, AxisChoice::Custom{{2, 3}, {0, -3}}, false},
  };
  for (const auto& c : cases) {
    const auto [got, reversed] = form.axis_choice_way(p.part, c.line);
    EXPECT_EQ(got, c.want) << c.line.dir.x << "," << c.line.dir.y;
    EXPECT_EQ(reversed, c.reversed);
  }
  // axis_choice has no flag to return, so a line that matches only when reversed comes back as
  // Custom and keeps its direction.
  EXPECT_EQ(form.axis_choice(p.part, {{0, 0}, {0, -1}}), (AxisChoice::Custom{{0, 0}, {0, -1}}));
  // Without a sketch only the sketch's own axes are tried.
  form.sketch.reset();
  // The same line was found as line_up above, while the sketch was set.
  EXPECT_EQ(form.axis_choice(p.part, {{2, 0}, {0, 3}}), (AxisChoice::Custom{{2, 0}, {0, 3}}));
}

TEST(FormAxes, PickedAxisOfRoundFacesAndEdges) {
  const AxesPart p;
  const Pick wall = Pick::Face{p.face(1, p.cylinder_wall)};
  const auto axis = fm::PickedAxis::of(p.part, wall);
  ASSERT_TRUE(axis.has_value());
  EXPECT_EQ(axis->pick, wall);
  // The cylinder stands on (50, 0, 0) and is 8 high, so the axis origin is at half its height, z =
  // 4.
  expect_close(axis->origin, {50, 0, 4}, 1e-6);
  expect_close(axis->direction, {0, 0, 1}, 1e-9);

  // The cylinder's rims: their axes are the cylinder's, through their centres.
  int rims = 0;
  // The last result is the datum's, which shares the bodies list; index 1 is the cylinder.
  const auto& cylinder = (*p.part.results.back().bodies)[1];
  for (std::size_t e = 0; e < cylinder.edges.size(); ++e) {
    const auto ref = p.part.edge_ref(1, e);
    // An edge that the part can give no reference for is passed over, as is one below with no axis
    // or with an axis origin away from both ends. The count after the loop keeps these skips from
    // hiding a total failure.
    if (!ref) continue;
    const auto rim = fm::PickedAxis::of(p.part, Pick::Edge{*ref});
    if (!rim || (std::abs(rim->origin.z) > 1e-9 && std::abs(rim->origin.z - 8) > 1e-9)) continue;
    ++rims;
    // The rim's own z is passed as the wanted value, so this checks x and y only. The filter above
    // has already held z to 0 or 8.
    expect_close(rim->origin, {50, 0, rim->origin.z});
    // A rim's axis may point up or down, so only its size along Z is checked.
    EXPECT_NEAR(std::abs(rim->direction.z), 1.0, 1e-12);
  }
  EXPECT_GE(rims, 2);  // each rim may be split in arcs

  // A vertex gives no axis, nor a face lost from the part, nor a part with nothing built.
  EXPECT_FALSE(fm::PickedAxis::of(p.part, Pick::Vertex{}).has_value());
  EXPECT_FALSE(fm::PickedAxis::of(p.part, Pick::Face{fk::FaceRef{p.body, 424242, {}}}).has_value());
  const pp::Part empty = pp::Part::new_();
  // The reference is good in the fixture's part, but this part has no results to find it in.
  EXPECT_FALSE(fm::PickedAxis::of(empty, wall).has_value());
}

TEST(FormAxes, ReadAxisAndAxisRefRoundTrip) {
  const AxesPart p;
  // World axes through the planes square to them.
  for (const WorldAxis axis : {WorldAxis(WorldAxis::X), WorldAxis(WorldAxis::Y), WorldAxis(WorldAxis::Z)}) {
    Form form = Form::blank(FormKind::Helix);
    form.world_axis = axis;
    const auto ref = form.axis_ref();
    Form back = Form::blank(FormKind::Helix);
    // The second form starts on another axis than the one to be read, so the check cannot pass by
    // doing nothing.
    back.world_axis = axis == WorldAxis::X ? WorldAxis::Z : WorldAxis::X;
    back.read_axis(p.part, ref);
    EXPECT_EQ(back.world_axis, axis);
  }
  Form y = Form::blank(FormKind::Helix);
  y.world_axis = WorldAxis::Y;
  const fk::AxisRef y_ref = y.axis_ref();
  // Unpacks the reference step by step: along a connector, which is a plane, which is a fixed
  // placement. Each std::get throws if the form stored another alternative.
  const auto& plane = std::get<Connector::Plane>(std::get<fk::AxisRef::Along>(y_ref.kind).connector.kind);
  const auto& sketch_plane = std::get<fk::Placement::Plane>(plane.plane.kind).plane;
  EXPECT_EQ(sketch_plane.normal, (ombric_sketch::plane::SketchPlane{}.normal));

  // A picked round face comes back with its pick.
  Form picked = Form::blank(FormKind::Helix);
  picked.picked_axis = fm::PickedAxis::of(p.part, Pick::Face{p.face(1, p.cylinder_wall)});
  ASSERT_TRUE(picked.picked_axis.has_value());
  Form read = Form::blank(FormKind::Helix);
  read.read_axis(p.part, picked.axis_ref());
  // Compares the pick together with the origin and direction, all of them found again from the
  // reference.
  EXPECT_EQ(read.picked_axis, picked.picked_axis);
  // An axis with no pick, or a vertex pick, stands for the world axis.
  picked.picked_axis->pick = Pick::Vertex{};
  EXPECT_EQ(picked.axis_ref(), Form::blank(FormKind::Helix).axis_ref());

  // A lost face clears the picked axis; any other plane reads as axis plane 2.
  read.read_axis(p.part, fk::AxisRef::Along{Connector::Face{fk::FaceRef{p.body, 424242, {}}}});
  EXPECT_FALSE(read.picked_axis.has_value());
  // The built datum's normal is X, yet the answer is Z: a datum placement is not matched by its
  // direction.
  read.read_axis(p.part, fk::AxisRef::Along{Connector::Plane{fk::Placement::Datum{p.plane}}});
  EXPECT_EQ(read.world_axis, WorldAxis::Z);
  // The right plane is the plane square to X.
  read.read_axis(p.part, fk::AxisRef::Along{Connector::Plane{fm::StandardPlane::placement(2)}});
  EXPECT_EQ(read.world_axis, WorldAxis::X);

  // Axes not along a connector, and a vertex connector, leave the form as it was.
  Form kept = Form::blank(FormKind::Helix);
  // Both fields are filled, so a read that cleared or replaced either one would make the copy
  // differ.
  kept.world_axis = WorldAxis::Y;
  kept.picked_axis = picked.picked_axis;
  const std::vector<fk::AxisRef> ignored = {fk::AxisRef::Points{}, fk::AxisRef::Planes{}, fk::AxisRef::Datum{p.plane},
                                            fk::AxisRef::Normal{}, fk::AxisRef::Along{Connector::Vertex{}}};
  for (const auto& ref : ignored) {
    // A fresh copy for each reference, so that one failure does not carry over to the next. The
    // index printed below tells which alternative failed.
    Form copy = kept;
    copy.read_axis(p.part, ref);
    EXPECT_EQ(copy, kept) << ref.kind.index();
  }
}

TEST(FormPlanes, StandardPlanesAndNames) {
  const AxesPart p;
  using ombric_sketch::plane::SketchPlane;
  using SV = ombric_sketch::plane::Vec3;
  // Works for fixed placements only; std::get throws for a face, datum or vertex placement.
  const auto plane_of = [](const fk::Placement& placement) {
    return std::get<fk::Placement::Plane>(placement.kind).plane;
  };
  // Plane 0 looks along -Y with its x axis along world X. Plane 1 is the default SketchPlane, and
  // plane 2 faces +X with its x axis along Y.
  EXPECT_EQ(plane_of(fm::StandardPlane::placement(0)), *SketchPlane::new_({}, {0, -1, 0}, {1, 0, 0}));
  EXPECT_EQ(plane_of(fm::StandardPlane::placement(1)), SketchPlane{});
  EXPECT_EQ(plane_of(fm::StandardPlane::placement(2)).normal, (SV{1, 0, 0}));
  EXPECT_EQ(plane_of(fm::StandardPlane::placement(2)).x_axis, (SV{0, 1, 0}));

  EXPECT_EQ(fm::plane_name(p.part, fm::StandardPlane::placement(0)), "Front Plane");
  // This plane is made on the spot and still gets its name, so names go by the plane's value and
  // not by where it came from.
  EXPECT_EQ(fm::plane_name(p.part, fk::Placement::Plane{SketchPlane{}}), "Top Plane");
  EXPECT_EQ(fm::plane_name(p.part, fm::StandardPlane::placement(2)), "Right Plane");
  // XY with X along Y is not a standard plane.
  const fk::Placement turned = fk::Placement::Plane{*SketchPlane::new_({}, {0, 0, 1}, {0, 1, 0})};
  EXPECT_EQ(fm::plane_name(p.part, turned), p.part.placement_label(turned));
  EXPECT_NE(fm::plane_name(p.part, turned), "Top Plane");
  const fk::Placement datum = fk::Placement::Datum{p.plane};
  EXPECT_EQ(fm::plane_name(p.part, datum), p.part.placement_label(datum));
}

TEST(FormPlanes, PlacementPlaneInTheBuiltPart) {
  const AxesPart p;
  using ombric_sketch::plane::SketchPlane;
  using SV = ombric_sketch::plane::Vec3;
  const SketchPlane fixed = *SketchPlane::new_({1, 2, 3}, {0, 1, 0}, {1, 0, 0});
  // A fixed plane comes back unchanged, with nothing to look up in the part.
  EXPECT_EQ(fm::placement_plane(p.part, fk::Placement::Plane{fixed}), fixed);

  const auto top = fm::placement_plane(p.part, fk::Placement::Face{p.face(0, p.box_top)});
  ASSERT_TRUE(top.has_value());
  // The face is the box's top, so its normal points out of the solid, along +Z.
  EXPECT_NEAR(top->normal.z, 1.0, 1e-12);
  EXPECT_NEAR(top->origin.z, 30.0, 1e-9);
  EXPECT_FALSE(fm::placement_plane(p.part, fk::Placement::Face{p.face(1, p.cylinder_wall)}).has_value());

  const auto datum = fm::placement_plane(p.part, fk::Placement::Datum{p.plane});
  ASSERT_TRUE(datum.has_value());
  // These are the numbers of the frame written into the datum's result by the fixture.
  EXPECT_EQ(datum->origin, (SV{0, 0, 5}));
  EXPECT_EQ(datum->normal, (SV{1, 0, 0}));
  EXPECT_FALSE(fm::placement_plane(p.part, fk::Placement::Datum{p.body}).has_value());  // no plane
  EXPECT_FALSE(fm::placement_plane(p.part, fk::Placement::Datum{77}).has_value());      // no result

  // Through a box corner, parallel to the datum plane.
  const auto corner = p.part.vertex_ref(0, 0);
  ASSERT_TRUE(corner.has_value());
  const auto found = p.part.resolve_vertex(*corner);
  ASSERT_TRUE(found.has_value());
  const auto at = (*p.part.results.back().bodies)[0].vertex(found->index);
  const auto through = fm::placement_plane(p.part, fk::Placement::Vertex{*corner, p.plane});
  ASSERT_TRUE(through.has_value());
  // The origin is the corner itself, compared exactly; the directions come from the datum plane.
  EXPECT_EQ(through->origin, (SV{at.x, at.y, at.z}));
  EXPECT_EQ(through->normal, (SV{1, 0, 0}));
  EXPECT_EQ(through->x_axis, (SV{0, 1, 0}));
  // The import's result has no plane to be parallel to, so a good corner is not enough.
  EXPECT_FALSE(fm::placement_plane(p.part, fk::Placement::Vertex{*corner, p.body}).has_value());
  fk::VertexRef lost = *corner;
  // A corner is known by its faces, and one unknown tag among them is enough to lose it.
  lost.faces[0].tag = 424242;
  EXPECT_FALSE(fm::placement_plane(p.part, fk::Placement::Vertex{lost, p.plane}).has_value());
}

}  // namespace
