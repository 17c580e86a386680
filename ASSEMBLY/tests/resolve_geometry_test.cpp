// Mate ends as world geometry: shapes of faces, edges, vertices and planes against their analytic sizes,
// the sentences of ends that do not resolve, the shared cache, mate values, edge chains and body boxes.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ombric_sketch/plane.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::interface::Connector;
using resolve::Path;
using resolve::Shape;
namespace prim = cadkernel::ops::primitives;

// Places one part with six bodies of known size in an assembly and compares the library's answers
// about mate ends with values worked out by hand. SetUp rebuilds the part, adds connectors, writes
// its text to the in-memory files and resolves the assembly into r; the tests then ask lib about
// ends on instances 4 and 5. The tests share no state, since googletest makes a new fixture object
// for each one. r is a result of top at one moment, so a test that moves or adds instances has to
// resolve again before it asks. Two later groups work without the shapes part: the wording of
// directions, and chains of edges on bare solids.
Frame frame_at(Vec3 o) {
  Frame f;
  f.o = o;
  return f;
}

// Bodies of one import: a box, a cylinder of radius 3.175, two frustums of one cone (radius 6 at z = 0
// shrinking by 0.2 per mm, split at z = 5), a sphere and a torus.
std::vector<Solid> shape_bodies() {
  // The position in this list is the body index used by the tests: 0 box, 1 cylinder, 2 and 3
  // frustums, 4 sphere, 5 torus. Reordering it would make them pick other bodies.
  return {prim::make_box({0, 0, 0}, {5, 5, 5}).value(),
          prim::make_cylinder(frame_at({20, 0, 0}), 3.175, 10).value(),
          prim::make_cone(frame_at({40, 0, 0}), 6, 5, 5).value(),
          prim::make_cone(frame_at({40, 0, 5}), 5, 4, 5).value(),
          prim::make_sphere({60, 0, 0}, 2).value(),
          prim::make_torus(frame_at({80, 0, 0}), 5, 1).value()};
}

// The fixture keeps the unbuilt part, the built copy, the assembly and its resolved form side by
// side, so a test can change one of them and redo only the steps that follow from it.
struct GeometryFiles : OnMemFiles {
  ombric_part::part::Part shapes = [] {
    auto p = ombric_part::part::Part::new_();
    // This is the part's one feature. The tests address it as feature 1, as in face {1, 999999} or
    // body key {1, 0}.
    p.add("Shapes", ombric_part::feature::FeatureKind::import("shapes.step", shape_bodies()));
    (void)p.transact([](ombric_part::part::State& s) { s.meta.name = "Shapes"; });
    return p;
  }();
  ombric_part::part::Part built;  // the design as the library builds it
  assembly::Assembly top = assembly::Assembly::new_();
  resolve::Resolved r;

  void SetUp() override {
    // The rebuild has to come before the connectors, because face_where picks its faces from the
    // built results.
    built = shapes;
    (void)built.rebuild();
    ASSERT_TRUE(built.set_connector("top", face_where<cadkernel::geom::surface::Surface::Plane>(0, Vec3{0, 0, 1})));
    // No face of the part carries tag 999999. set_connector accepts the definition all the same,
    // and the failure shows when the connector is resolved.
    ASSERT_TRUE(built.set_connector("lost", Connector::Face{{1, 999999, std::nullopt}}));
    const auto datum = ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).value();
    ASSERT_TRUE(built.set_connector("datum", Connector::Plane{{ombric_part::feature::Placement::Plane{datum}}}));
    // Feature 900 never existed here; only its name is recorded as deleted. The label test relies
    // on this to get "Boss was deleted", while feature 901 has no such record.
    ASSERT_TRUE(built.transact([](ombric_part::part::State& st) { st.deleted_names.edit()[900] = "Boss"; }));
    // The text is written after the connectors and the deleted name are in place, since the
    // library reads the part from this file. A later change to built reaches the library only
    // after another put and a reload.
    files->put("/w/shapes.part", built.text(true));
    top.state.instances.push_back(part_instance(4, built, "shapes.part"));
    top.state.instances.push_back(part_instance(5, built, "shapes.part", 2));
    top.state.instances[0].name = "Bracket";
    // The frame lists origin, x, y and z axes. A part point (x, y, z) lands at (100 - y, x, z), so
    // the middle of the box's top face, (2.5, 2.5, 5), goes to (97.5, 2.5, 5).
    top.state.instances[1].placement = Frame{{100, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    r = lib.resolve(top);
    // googletest evaluates the streamed message only when the assertion fails, so front() is not
    // called on an empty list.
    ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;
  }

  // Reads the bodies left by the last feature, so it needs a rebuilt part and an index from 0 to
  // 5.
  const Solid& body(std::size_t b) const { return (*built.results.back().bodies)[b]; }

  // K chooses the surface type. The box has six planar faces, so calls for planes also pass a
  // normal to say which one is meant; the calls for curved surfaces pass none.
  template <class K>
  Connector::Face face_where(std::size_t b, std::optional<Vec3> normal = std::nullopt) const {
    return face_on<K>(built, b, normal);
  }
  template <class K>
  Connector::Edge edge_where(std::size_t b) const {
    return edge_on<K>(built, b);
  }

  // Wraps a definition directly in the reference, so a test can mate to a face without first
  // storing a named connector in the part.
  model::ConnRef end(Path path, Connector c) const { return model::ConnRef::adhoc(path, model::Target::Adhoc{c}); }
};

// The lateral area centroid of a frustum lies h·(r1 + 2·r2) / (3·(r1 + r2)) above its base.
double frustum_centroid_radius(double r1, double r2, double h) {
  // For the lower frustum, r1 = 6, r2 = 5 and h = 5 give z = 5 · 16 / 33 = 2.424, and the radius
  // there is 6 - 2.424 / 5 = 5.515. The upper one gives 4.519. h and r1 + r2 must not be zero.
  const double z = h * (r1 + 2 * r2) / (3 * (r1 + r2));
  return r1 + (r2 - r1) * z / h;
}

TEST_F(GeometryFiles, ShapesAgainstTheirAnalyticSizes) {
  using Surf = cadkernel::geom::surface::Surface;
  using Curve = cadkernel::geom::curve::Curve;
  const auto plane = ombric_sketch::plane::SketchPlane::new_({0, 0, 3}, {1, 0, 0}, {0, 1, 0}).value();
  const struct {
    const char* what;
    Connector connector;
    // Set only for rows that expect a Round shape, because the check below takes that alternative
    // out of the variant.
    std::optional<double> radius;  // for Round
    // The index of the alternative in the shape's variant: 0 for a flat end, 1 for Round, 2 for a
    // line, 3 for a point. Reordering the variant would change these numbers.
    std::size_t kind;
  } rows[] = {
      {"top face", face_where<Surf::Plane>(0, Vec3{0, 0, 1}), {}, 0},
      {"plane", Connector::Plane{{ombric_part::feature::Placement::Plane{plane}}}, {}, 0},
      {"cylinder", face_where<Surf::Cylinder>(1), 3.175, 1},
      {"lower frustum", face_where<Surf::Cone>(2), frustum_centroid_radius(6, 5, 5), 1},
      {"upper frustum", face_where<Surf::Cone>(3), frustum_centroid_radius(5, 4, 5), 1},
      {"circle", edge_where<Curve::Circle>(1), 3.175, 1},
      {"line", edge_where<Curve::Line>(0), {}, 2},
      {"sphere", face_where<Surf::Sphere>(4), {}, 3},
  };
  for (const auto& row : rows) {
    // Instance 4 keeps the part's own coordinates and sizes do not depend on placement, so the
    // radii can be compared directly.
    const auto got = lib.connector_shape(r, end({4}, row.connector));
    ASSERT_TRUE(got) << row.what << ": " << got.error();
    // EXPECT lets the test go on. If a row with a radius had another kind, std::get below would
    // throw and end the test.
    EXPECT_EQ(got->second.kind.index(), row.kind) << row.what;
    if (row.radius) {
      // The tolerance is tight enough to tell the radius at the area centroid, 5.515, from the
      // plain mean of 6 and 5, which is 5.5.
      EXPECT_NEAR(std::get<Shape::Round>(got->second.kind).radius, *row.radius, 1e-3) << row.what;
    }
  }
  // The part layer refuses a torus face before it could be classified.
  const auto torus = lib.connector_shape(r, end({4}, face_where<Surf::Torus>(5)));
  // The assertion has to stop the test here, since error() may be read only when there is no
  // value.
  ASSERT_FALSE(torus);
  // Only the end of the sentence is compared, which leaves the words naming the face open.
  EXPECT_TRUE(torus.error().ends_with("has no single axis or centre to mate to; pick a flat, round, conical or spherical face"))
      << torus.error();

  // A vertex is a point too.
  const auto& box = body(0);
  const auto uses = box.edge_faces();
  std::vector<ombric_part::feature::FaceRef> at_corner;
  // Collects the three faces that meet at the corner (0, 0, 0) and stops as soon as it has them.
  for (std::size_t f = 0; f < box.faces.size() && at_corner.size() < 3; ++f) {
    const auto ref = built.face_ref(0, f);
    // The pointer is used without a check because the faces of a box are all planes.
    const auto& s = *box.faces[f].surface.as<Surf::Plane>();
    // A reversed face points against its surface normal, so the sign is flipped to get the
    // direction out of the body.
    const Vec3 n = box.faces[f].reversed ? -s.f.z : s.f.z;
    // Outward normals are unit vectors along the axes here, so -0.5 separates the three faces
    // looking towards -x, -y and -z from the other three.
    if (n.x < -0.5 || n.y < -0.5 || n.z < -0.5) at_corner.push_back(*ref);
  }
  ASSERT_EQ(at_corner.size(), 3u);
  // The vertex is described by the three faces that share it, together with the point where it is
  // expected.
  const auto corner = lib.connector_shape(
      r, end({4}, Connector::Vertex{{{at_corner[0], at_corner[1], at_corner[2]}, Vec3{0, 0, 0}}}));
  ASSERT_TRUE(corner) << corner.error();
  EXPECT_EQ(corner->second, Shape{Shape::Point{}});
  // The frame's origin is the corner itself, which instance 4 leaves at the world origin.
  EXPECT_NEAR(corner->first.o.length(), 0, 1e-9);
}

TEST_F(GeometryFiles, OneCacheEntryPerPartAndDefinitionAndWorldFramesByPlacement) {
  const auto top_face = face_where<cadkernel::geom::surface::Surface::Plane>(0, Vec3{0, 0, 1});
  const auto a = lib.connector_shape(r, end({4}, top_face));
  const auto b = lib.connector_shape(r, end({5}, top_face));
  ASSERT_TRUE(a && b);
  // Two instances of one part share an entry although their world frames differ, so the entry
  // cannot depend on the placement.
  EXPECT_EQ(lib.connector_shapes.size(), 1u);
  // The origin of a flat end is the middle of the face: half of 5 in x, at height 5.
  EXPECT_NEAR(a->first.o.x, 2.5, 1e-9);
  EXPECT_NEAR(a->first.o.z, 5, 1e-9);
  EXPECT_NEAR(a->first.z.z, 1, 1e-12);
  // Instance 5 is turned a quarter about z at (100, 0, 0): part x runs along world y.
  EXPECT_NEAR(b->first.o.x, 100 - 2.5, 1e-9);
  EXPECT_NEAR(b->first.o.y, 2.5, 1e-9);
  // The shape is the same for both instances because it carries no world position; that is in the
  // frame alone.
  EXPECT_EQ(a->second, b->second);
  // A named connector and its definition are two keys of one part.
  ASSERT_TRUE(lib.connector_shape(r, model::ConnRef::adhoc({5}, model::Target::Named{"top"})));
  // The outer map counts parts. The named connector adds a second key inside the part's entry, so
  // the size stays 1.
  EXPECT_EQ(lib.connector_shapes.size(), 1u);
  // The name is relative to the library's folder. Reloading has to drop the shapes as well, or
  // ends would go on resolving against faces of the old design.
  lib.reload_file("shapes.part");
  EXPECT_TRUE(lib.connector_shapes.empty());
}

TEST_F(GeometryFiles, SentencesOfEndsThatDoNotResolve) {
  // Path 4/9 looks for something inside instance 4, which is a part and holds no instances.
  const auto missing = lib.connector_shape(r, model::ConnRef::adhoc({4, 9}, model::Target::Named{"top"}));
  EXPECT_EQ(missing.error(), "instance 4/9 is not a resolved part");
  EXPECT_EQ(lib.connector_shape(r, model::ConnRef::adhoc({4}, model::Target::Named{"n"})).error(),
            "no connector `n`");
  EXPECT_EQ(lib.connector_shape(r, model::ConnRef::adhoc({4}, model::Target::Lost{"face 3:1"})).error(),
            "reference lost when its part was replaced (was face 3:1): repair it");
  const auto lost = lib.connector_shape(r, model::ConnRef::adhoc({4}, model::Target::Named{"lost"}));
  ASSERT_FALSE(lost);
  // A named connector puts its name before the part layer's sentence, so the reader knows which
  // one to repair.
  EXPECT_TRUE(lost.error().starts_with("connector `lost`: reference lost")) << lost.error();
  // The same definition inline keeps the part layer's sentence unprefixed.
  const auto inline_lost = lib.connector_shape(r, end({4}, Connector::Face{{1, 999999, std::nullopt}}));
  // Adding the prefix by hand to the inline sentence must give the named one exactly, so the two
  // paths differ in nothing else.
  EXPECT_EQ("connector `lost`: " + inline_lost.error(), lost.error());

  model::Mate mate;
  mate.id = 5;
  mate.kind = model::MateKind::Concentric;
  mate.a = model::ConnRef::adhoc({4}, model::Target::Named{"top"});
  mate.b = model::ConnRef::adhoc({4, 9}, model::Target::Named{"top"});
  // end_shape puts the end's letter and instance in front of the sentence from connector_shape,
  // which is why the path appears twice.
  EXPECT_EQ(lib.end_shape(r, mate, model::End::B).error(), "end b on instance 4/9: instance 4/9 is not a resolved part");
  // The mate has only a and b. An end c would be the first of its extra ends.
  EXPECT_EQ(lib.end_shape(r, mate, model::End::C).error(), "mate 5 has no end c");
  // Both ends now resolve, so the refusal that follows comes from the kind of mate and not from a
  // lost end.
  mate.b = mate.a;
  EXPECT_EQ(lib.mate_value(r, mate).error(), "a concentric mate measures no value");
  mate.kind = model::MateKind::LimitAngle;
  // Both ends are the same face, and a direction makes an angle of 0 with itself.
  EXPECT_NEAR(*lib.mate_value(r, mate), 0, 1e-12);

  // A leaf whose part is not built.
  auto light = resolve::Library::new_();
  light.folder = "/w";
  // A lightweight library places the leaves without building their parts, which gives the state
  // these checks need.
  light.lightweight = true;
  const auto unbuilt = light.resolve(top);
  EXPECT_EQ(light.connector_shape(unbuilt, mate.a).error(), "instance 4 is not built");
  EXPECT_TRUE(light.body_boxes(*unbuilt.leaf(Path{4})).empty());
  // The empty answer must not be cached. Otherwise the call after the build below would still get
  // no boxes.
  EXPECT_TRUE(light.box_cache.empty());
  // The one path in the list is empty, so it selects from the top of the assembly and takes in
  // leaf 4. The same resolved object then answers six boxes without being resolved again.
  light.build_occurrences(unbuilt.leaves, std::vector<Path>{{}});
  EXPECT_EQ(light.body_boxes(*unbuilt.leaf(Path{4})).size(), 6u);
}

TEST_F(GeometryFiles, MateValuesAreSignedDistancesAndAngles) {
  using Surf = cadkernel::geom::surface::Surface;
  // Instance 5 is now lifted by 12 and no longer turned. r still holds the old placement until the
  // next line replaces it.
  top.state.instances[1].placement = frame_at({0, 0, 12});
  r = lib.resolve(top);
  model::Mate mate;
  mate.kind = model::MateKind::Distance;
  mate.a = end({4}, face_where<Surf::Plane>(0, Vec3{0, 0, 1}));  // z = 5, facing up
  mate.b = end({5}, face_where<Surf::Plane>(0, Vec3{0, 0, -1}));  // z = 12, facing down
  // The value is the step from a to b measured along a's normal: (12 - 5) · 1 = 7.
  EXPECT_NEAR(*lib.mate_value(r, mate), 7, 1e-9);
  // From the face at z = 12 facing down: the faces below lie in front of it, the one above behind it.
  std::swap(mate.a, mate.b);
  // Now a looks down from z = 12, so the step to z = 5 counts as (5 - 12) · -1 = 7. Swapping two
  // faces that look at each other keeps the sign.
  EXPECT_NEAR(*lib.mate_value(r, mate), 7, 1e-9);
  mate.b = end({4}, face_where<Surf::Plane>(0, Vec3{0, 0, -1}));  // z = 0
  EXPECT_NEAR(*lib.mate_value(r, mate), 12, 1e-9);
  mate.b = end({5}, face_where<Surf::Plane>(0, Vec3{0, 0, 1}));  // z = 17
  // The face at z = 17 lies behind a: (17 - 12) · -1 = -5. The sign shows on which side of a the
  // other end lies.
  EXPECT_NEAR(*lib.mate_value(r, mate), -5, 1e-9);
  mate.kind = model::MateKind::Angle;
  // End a still faces down and b faces up. Opposite directions give the full half turn, not 0, so
  // the angle depends on which way the faces look.
  EXPECT_NEAR(*lib.mate_value(r, mate), cadkernel::math::PI, 1e-9);
  mate.b = end({4}, face_where<Surf::Plane>(0, Vec3{1, 0, 0}));
  EXPECT_NEAR(*lib.mate_value(r, mate), cadkernel::math::PI / 2, 1e-9);
}

TEST_F(GeometryFiles, BodyBoxesInPartCoordinates) {
  // Instance 5 stands turned at x = 100, yet the boxes expected below are those of the part, which
  // shows that the placement is left out.
  const auto boxes = lib.body_boxes(*r.leaf(Path{5}));
  ASSERT_EQ(boxes.size(), 6u);
  // Face boxes hold their faces with some room.
  const struct {
    std::size_t body;
    // The limits follow from the primitives: the torus reaches 5 + 1 = 6 from its centre at x =
    // 80, so 74 to 86, and 1 up and down; the cylinder spans 20 ± 3.175.
    Vec3 min, max;
  } expected_boxes[] = {{0, {0, 0, 0}, {5, 5, 5}}, {4, {58, -2, -2}, {62, 2, 2}}, {5, {74, -6, -1}, {86, 6, 1}}, {1, {16.825, -3.175, 0}, {23.175, 3.175, 10}}};
  for (const auto& [b, lo, hi] : expected_boxes) {
    // The allowed slack is a tenth of the body's diagonal. For the box of side 5 the diagonal is
    // 8.66, so a limit may lie 0.87 outside.
    const double room = 0.1 * (hi - lo).length();
    for (int k = 0; k < 3; ++k) {
      const double got_lo[] = {boxes[b].min.x, boxes[b].min.y, boxes[b].min.z};
      const double got_hi[] = {boxes[b].max.x, boxes[b].max.y, boxes[b].max.z};
      const double want_lo[] = {lo.x, lo.y, lo.z};
      const double want_hi[] = {hi.x, hi.y, hi.z};
      // Each side is tested twice: the box may not cut into the body, apart from rounding, and may
      // not stand out by more than the slack.
      EXPECT_LE(got_lo[k], want_lo[k] + 1e-9) << b;
      EXPECT_GE(got_lo[k], want_lo[k] - room) << b;
      EXPECT_GE(got_hi[k], want_hi[k] - 1e-9) << b;
      EXPECT_LE(got_hi[k], want_hi[k] + room) << b;
    }
  }
  // One body shown: its box alone.
  top.state.instances.push_back(body_instance(6, built, "shapes.part", {1, 4}));
  r = lib.resolve(top);
  const auto one = lib.body_boxes(*r.leaf(Path{6}));
  ASSERT_EQ(one.size(), 1u);
  // Compared exactly, since a single body must get the same box as it has in the list for the
  // whole part.
  EXPECT_EQ(one[0], boxes[4]);
}

TEST(EndWords, DirectionsAndFacings) {
  // The rows fix two rules. A direction 0.001 rad off an axis still takes the axis name, while
  // 0.002 rad is Slanted. Slanted directions are written as numbers rounded to two places, so that
  // one reads (0, 0, 1) and not +Z.
  const struct {
    Vec3 v;
    const char* facing;
    const char* text;
  } rows[] = {
      {{0, 0, 1}, "Top", "+Z"},
      {{0, 0, -1}, "Bottom", "\u2212Z"},
      {{0, -1, 0}, "Front", "\u2212Y"},
      {{0, 1, 0}, "Back", "+Y"},
      {{-1, 0, 0}, "Left", "\u2212X"},
      {{1, 0, 0}, "Right", "+X"},
      {{0.6, 0, 0.8}, "Slanted", "(0.6, 0, 0.8)"},
      {{std::sqrt(0.5), 0, -std::sqrt(0.5)}, "Slanted", "(0.71, 0, -0.71)"},
      {{std::sin(0.001), 0, std::cos(0.001)}, "Top", "+Z"},  // 0.06 degrees off
      {{std::sin(0.002), 0, std::cos(0.002)}, "Slanted", "(0, 0, 1)"},
      {{-0.004, 0.005, -0.999987}, "Slanted", "(0, 0.01, -1)"},  // -0 shown as 0, halves away from zero
  };
  for (const auto& row : rows) {
    EXPECT_EQ(resolve::facing(row.v), row.facing) << row.text;
    EXPECT_EQ(resolve::direction_text(row.v), row.text);
  }
  // The first letter takes two bytes and becomes two letters in upper case, so changing just the
  // first byte would not do.
  EXPECT_EQ(resolve::capitalised("\u00dftep"), "SStep");
  EXPECT_EQ(resolve::capitalised("top face"), "Top face");
  EXPECT_EQ(resolve::capitalised(""), "");
}

TEST_F(GeometryFiles, ReferenceLabels) {
  using Surf = cadkernel::geom::surface::Surface;
  using Curve = cadkernel::geom::curve::Curve;
  const auto sphere = face_where<Surf::Sphere>(4);
  const auto torus = face_where<Surf::Torus>(5);
  // Its label below ends in (+X), so the second argument is the direction the plane faces and the
  // third lies in the plane.
  const auto plane_x = ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).value();
  auto gone_edge = edge_where<Curve::Line>(0);
  // Starts from a real edge and gives one of its two faces a tag that no face has, so the edge can
  // no longer be found although its other face still exists.
  gone_edge.edge.faces[0].tag = 424242;
  // Sizes in labels are diameters with two places: 2 · 3.175 = 6.35 for the cylinder, and 2 ·
  // 5.515 = 11.03 for the lower frustum. The reason for a lost end depends on its feature: 1 still
  // exists, so only the face is gone; 900 has a recorded name; 901 has none. The torus is found
  // but has no shape to mate to, so it keeps its label with a note.
  const struct {
    model::ConnRef end;
    std::string label;
  } rows[] = {
      {end({4}, face_where<Surf::Plane>(0, Vec3{0, 0, 1})), "Shapes: top face (planar, +Z) of Bracket:1"},
      {end({4}, face_where<Surf::Plane>(0, Vec3{0, -1, 0})), "Shapes: front face (planar, \u2212Y) of Bracket:1"},
      {end({4}, face_where<Surf::Cylinder>(1)), "Shapes: round face \u00d86.35 of Bracket:1"},
      {end({4}, face_where<Surf::Cone>(2)),
       fmt::format("Shapes: conical face (\u00d8{} mid-height) of Bracket:1",
                   std::round(200 * frustum_centroid_radius(6, 5, 5)) / 100)},
      {end({4}, sphere), resolve::capitalised(built.face_label(sphere.face)) + " (its centre) of Bracket:1"},
      {end({4}, edge_where<Curve::Line>(0)), "Straight edge of Bracket:1"},
      {end({4}, edge_where<Curve::Circle>(1)), "Circular edge \u00d86.35 of Bracket:1"},
      {end({4}, Connector::Plane{{ombric_part::feature::Placement::Plane{plane_x}}}), "Plane (+X) of Bracket:1"},
      {model::ConnRef::adhoc({4}, model::Target::Named{"datum"}), "Mate connector \"datum\" (+X) of Bracket:1"},
      {model::ConnRef::adhoc({4, 9}, model::Target::Named{"top"}), "Missing reference on Bracket:1"},
      {model::ConnRef::adhoc({4}, model::Target::Named{"nope"}), "Missing reference on Bracket:1"},
      {end({4}, torus), resolve::capitalised(built.face_label(torus.face)) + " of Bracket:1 (can't be mated)"},
      {end({4}, Connector::Face{{1, 999999, std::nullopt}}), "Face of Bracket:1 (missing: its face is gone from Shapes)"},
      {model::ConnRef::adhoc({4}, model::Target::Named{"lost"}),
       "Mate connector \"lost\" of Bracket:1 (missing: its face is gone from Shapes)"},
      {end({4}, Connector::Face{{900, 1, std::nullopt}}), "Face of Bracket:1 (missing: Boss was deleted)"},
      {end({4}, Connector::Face{{901, 1, std::nullopt}}), "Face of Bracket:1 (missing: the feature it was on was deleted)"},
      {end({4}, gone_edge), "Edge of Bracket:1 (missing: its face is gone from Shapes)"},
      {end({4}, Connector::Plane{{ombric_part::feature::Placement::Datum{777}}}),
       "Reference of Bracket:1 (missing: its geometry was deleted or changed)"},
  };
  for (const auto& row : rows) EXPECT_EQ(lib.reference_label(r, row.end), row.label);
}

TEST_F(GeometryFiles, BrokenEndsOfActiveMates) {
  using Surf = cadkernel::geom::surface::Surface;
  const auto good = end({4}, face_where<Surf::Plane>(0, Vec3{0, 0, 1}));
  const auto lost = end({5}, Connector::Face{{1, 999999, std::nullopt}});
  // Takes the ends by value, so good and lost can be used again for the next mates.
  auto mate_of = [&](std::uint64_t id, model::ConnRef a, model::ConnRef b) {
    model::Mate m;
    m.id = id;
    m.kind = model::MateKind::Coincident;
    m.a = std::move(a);
    m.b = std::move(b);
    return m;
  };
  top.state.mates.push_back(mate_of(20, good, good));
  top.state.mates.push_back(mate_of(21, good, lost));
  // Both ends are lost, but the mate is suppressed on the next line, so neither may be reported.
  top.state.mates.push_back(mate_of(22, lost, lost));
  top.state.mates.back().suppressed = true;
  // There is no instance 77 in the assembly, and this mate is not expected in the list.
  top.state.mates.push_back(mate_of(23, good, end({77}, Connector::Face{{1, 999999, std::nullopt}})));
  top.state.mates.push_back(mate_of(24, good, good));
  // Extra ends go on from c, so good is end c and lost is end d.
  top.state.mates.back().extra_ends = {good, lost};
  // Its b is the same lost end that mate 21 reports, yet the mate stays out of the list because
  // its a has an empty path and names no instance.
  top.state.mates.push_back(mate_of(25, model::ConnRef::adhoc({}, model::Target::Named{"top"}), lost));
  // r from SetUp still fits, because only mates were added and the instances stayed as they were.
  const auto broken = lib.broken(top, r);
  const auto label = lib.reference_label(r, lost);
  // Of the six mates only 21 and 24 are left, in the order in which they were added.
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0].mate, 21u);
  EXPECT_EQ(broken[0].end, model::End::B);
  EXPECT_EQ(broken[1].mate, 24u);
  EXPECT_EQ(broken[1].end, model::End::D);
  for (const auto& b : broken) {
    EXPECT_EQ(b.label, label);
    EXPECT_EQ(b.label, "Face of shapes:2 (missing: its face is gone from Shapes)");
  }
  // The message names the end's letter and the instance id, while the label uses the instance's
  // name and number.
  EXPECT_TRUE(broken[0].message.starts_with("end b on instance 5: reference lost")) << broken[0].message;
  EXPECT_TRUE(broken[1].message.starts_with("end d on instance 5: reference lost")) << broken[1].message;
}

TEST_F(GeometryFiles, FaceAppearancesFollowTheInstanceThenThePart) {
  // Body 0 coloured, one face of it with its own colour; the feature coloured for the other bodies.
  const auto top_face = face_where<cadkernel::geom::surface::Surface::Plane>(0, Vec3{0, 0, 1}).face;
  // Three levels of colour are set: the face's goes before its body's, and the feature's serves
  // bodies without one of their own.
  ASSERT_TRUE(built.set_body_color({1, 0}, ombric_part::part::Rgb{10, 10, 10}));
  ASSERT_TRUE(built.set_face_color(top_face, ombric_part::part::Rgb{200, 0, 0}));
  ASSERT_TRUE(built.set_feature_color(1, ombric_part::part::Rgb{0, 0, 99}));
  files->put("/w/shapes.part", built.text(true));
  // The library has held the design since SetUp resolved it, so without a reload it would go on
  // using the part without colours.
  lib.reload_file("shapes.part");
  top.state.instances[0].color = model::Color{1, 2, 3};
  top.state.instances[1].color = model::Color{1, 2, 3};
  // Instances 4 and 5 have the same colour. The flag makes 5 keep the single coloured face, but
  // not the colour of the whole body.
  top.state.instances[1].keep_accents = true;
  // Instance 6 gets no colour, so it shows what the part itself prescribes.
  top.state.instances.push_back(part_instance(6, built, "shapes.part", 3));
  r = lib.resolve(top);
  const auto& box = body(0);
  // Finds the index of the coloured face. The search needs no upper bound because the reference
  // was taken from this same body.
  std::size_t top_index = 0;
  while (!(built.face_ref(0, top_index) == top_face)) ++top_index;

  // The result is indexed by body, then by face.
  const auto plain = resolve::face_appearances(lib, *r.leaf(Path{4}));
  const auto accents = resolve::face_appearances(lib, *r.leaf(Path{5}));
  const auto own = resolve::face_appearances(lib, *r.leaf(Path{6}));
  ASSERT_EQ(plain.size(), 6u);
  ASSERT_EQ(own.size(), 6u);
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    EXPECT_EQ(plain[0][f], (model::Color{1, 2, 3}));
    const model::Color accent{200, 0, 0}, instance{1, 2, 3}, body_colour{10, 10, 10};
    EXPECT_EQ(accents[0][f], f == top_index ? accent : instance);
    EXPECT_EQ(own[0][f], f == top_index ? accent : body_colour);
  }
  // Bodies 1 to 5 have no colour of their own, so the feature's colour is expected on all their
  // faces.
  for (std::size_t b = 1; b < 6; ++b) {
    ASSERT_EQ(own[b].size(), body(b).faces.size());
    for (const auto& c : own[b]) EXPECT_EQ(c, (model::Color{0, 0, 99}));
  }
  // Not built: nothing.
  auto light = resolve::Library::new_();
  light.folder = "/w";
  light.lightweight = true;
  EXPECT_TRUE(resolve::face_appearances(light, *light.resolve(top).leaf(Path{4})).empty());
}

TEST_F(OnMemFiles, DerivedPartFollowsItsSourcesColours) {
  // The source: a box with a coloured top face and a body colour, at /w/lib/src.part.
  auto source = boxes_design("Source", 1);
  (void)source.rebuild();
  const auto top_face = face_on<cadkernel::geom::surface::Surface::Plane>(source, 0, Vec3{0, 0, 1}).face;
  ASSERT_TRUE(source.set_face_color(top_face, ombric_part::part::Rgb{250, 0, 0}));
  ASSERT_TRUE(source.set_body_color({1, 0}, ombric_part::part::Rgb{0, 250, 0}));
  files->put("/w/lib/src.part", source.text(true));
  // The derived part beside it, with its own body colour.
  auto derived = ombric_part::part::Part::new_();
  ombric_part::feature::FeatureKind::Derived link;
  link.source_id = source.state.meta.id;
  // The path is relative to the folder of the derived part, so it leads to /w/lib/src.part.
  link.source_path = "src.part";
  const auto& solids = *source.results.back().bodies;
  link.bodies = ombric_part::feature::Bodies::from({solids.begin(), solids.end()});
  derived.add("Copy", link);
  (void)derived.rebuild();
  ASSERT_EQ(derived.results.back().body_keys.size(), 1u);
  // The key is taken from the derived part's own results, since the copied body belongs to a
  // feature of that part and not to the source.
  ASSERT_TRUE(derived.set_body_color(derived.results.back().body_keys[0], ombric_part::part::Rgb{0, 0, 250}));
  files->put("/w/lib/derived.part", derived.text(true));

  // The source is placed too, so the library holds its build.
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, derived, "lib/derived.part"));
  // Instances 1 and 2 place the same file and differ in this flag, so any difference in colour
  // comes from it.
  top.state.instances[0].follow_source = true;
  top.state.instances.push_back(part_instance(2, derived, "lib/derived.part", 2));
  top.state.instances.push_back(part_instance(3, source, "lib/src.part"));
  auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;
  const auto& box = (*lib.part(r.leaf(Path{1})->key)->results.back().bodies)[0];
  const auto following = resolve::face_appearances(lib, *r.leaf(Path{1}));
  const auto own = resolve::face_appearances(lib, *r.leaf(Path{2}));
  ASSERT_EQ(following.size(), 1u);
  ASSERT_EQ(own.size(), 1u);
  std::size_t red = 0;
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    // Without the flag, the derived part's own blue covers every face, the one coloured in the
    // source included.
    EXPECT_EQ(own[0][f], (model::Color{0, 0, 250}));
    // When following, a face is either the source's red top or the green of its body; the blue set
    // on the derived part does not appear.
    if (following[0][f] == model::Color{250, 0, 0}) {
      ++red;
    } else {
      EXPECT_EQ(following[0][f], (model::Color{0, 250, 0}));
    }
  }
  // The count is needed because a result with green on every face would pass the loop.
  EXPECT_EQ(red, 1u);
}

// A wire of straight edges given by their end points (vertex indices).
Solid wire(std::vector<Vec3> points, const std::vector<std::pair<std::size_t, std::size_t>>& edges) {
  Solid s;
  // points is empty after the move, so the loop below reads the vertices from s.
  s.vertices = std::move(points);
  for (const auto& [a, b] : edges) {
    const Vec3 d = s.vertices[b] - s.vertices[a];
    // The direction has unit length, so the edge's parameter runs from 0 to its length. The two
    // ends must differ, or there would be no direction to take.
    cadkernel::topo::Edge e{cadkernel::geom::curve::Curve::Line{s.vertices[a], d.unit()}, 0, d.length(), a, b};
    s.edges.push_back(e);
  }
  return s;
}

TEST(EdgeChain, TangentEdgesJoinedOnlyWhereTheyContinue) {
  // A full circle closes with its repeated point dropped.
  const auto cylinder = prim::make_cylinder(Frame{}, 2, 3).value();
  // The search runs without a bound, since a cylinder has circular edges at its two ends.
  std::size_t circle = 0;
  while (!cylinder.edges[circle].curve.as<cadkernel::geom::curve::Curve::Circle>()) ++circle;
  const auto ring = resolve::edge_chain(cylinder, circle);
  EXPECT_TRUE(ring.closed);
  ASSERT_GT(ring.points.size(), 8u);
  // The ring begins where the edge itself begins, not at some other point of the circle.
  EXPECT_EQ(ring.points.front(), cylinder.edge_points(circle, 1e-4).front());
  // The last point differs from the first; the closed flag alone says that the two are joined.
  EXPECT_GT(ring.points.front().distance(ring.points.back()), 1e-6);
  for (std::size_t i = 0; i < ring.points.size(); ++i) {
    EXPECT_NEAR(std::hypot(ring.points[i].x, ring.points[i].y), 2, 1e-9);
    EXPECT_NEAR(ring.points[i].z, ring.points[0].z, 1e-12);
    if (i > 0) {
      EXPECT_GT(ring.points[i].distance(ring.points[i - 1]), 1e-9);  // no repeated point
    }
  }

  // Two lines at a corner: the first alone.
  const auto corner = wire({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1}, {1, 2}});
  const auto alone = resolve::edge_chain(corner, 0);
  EXPECT_FALSE(alone.closed);
  EXPECT_EQ(alone.points, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}));

  // At (1, 0, 0) edge 1 (stored backwards) and edge 2 both continue along +x: the lower index wins, read
  // reversed; then the chain grows backwards from the start through edge 3 and edge 4 (stored backwards).
  const auto fork = wire({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {-2, 0, 0}},
                         {{0, 1}, {2, 1}, {1, 3}, {0, 4}, {5, 4}});
  const auto line = resolve::edge_chain(fork, 0);
  EXPECT_FALSE(line.closed);
  // Edge 2 lost the choice at (1, 0, 0), so its far end (3, 0, 0) is left out. The points follow
  // the direction of the edge the chain was asked for, from -2 up to 2.
  EXPECT_EQ(line.points, (std::vector<Vec3>{{-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  // From edge 3 the chain runs its way: the same points, the other way round.
  EXPECT_EQ(resolve::edge_chain(fork, 3).points, (std::vector<Vec3>{{2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, {-2, 0, 0}}));
}

}  // namespace
}  // namespace ombric_assembly
