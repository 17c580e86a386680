// Documents: making one, standard and face sketch planes (against polygon centroids from the shoelace
// formula), targets and their values, the provisional row, row edits and closing a sketch.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <fmt/core.h>

#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/planter.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/document.hpp"

namespace {

namespace doc = tarnel_fe::state::document;
namespace model = tarnel_fe::model;
using doc::Document;
using doc::SketchPlane;
using doc::Target;
using Kind = tarnel_fe::props::expr::Kind;
using ombric_core::selection::item::Item;

// Names follow the list order, R0, R1 and so on, so after rows are removed or moved a test can
// still tell which original row it holds. The rows differ in name even when their kinds are equal.
model::Model shell_doc_rows(std::vector<model::FeatureKind> kinds) {
  std::vector<model::Feature> rows;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    rows.push_back(model::Feature::new_(kinds[i], fmt::format("R{}", i), {}));
  }
  return model::Model::new_(model::ModelKind::Design, {}, std::move(rows), model::build_nothing);
}

// A model with one part whose mesh is the given triangles (corner triples), face id 0 each unless given.
model::Model shell_doc_part(const std::vector<std::array<doc::F3, 3>>& tris, std::vector<std::uint32_t> faces = {}) {
  model::Model m = model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing);
  model::Part part;
  part.name = "Base";
  for (std::size_t i = 0; i < tris.size(); ++i) {
    // The index of the triangle's first corner has to be taken before its corners are pushed.
    // Corners are not shared, so triangle 1 owns positions 3, 4 and 5 even where it touches
    // triangle 0, and a test can damage one triangle without moving its neighbour.
    const auto at = static_cast<std::uint32_t>(part.mesh.positions.size());
    for (const auto& p : tris[i]) part.mesh.positions.push_back(p);
    part.mesh.triangles.push_back({at, at + 1, at + 2});
    part.mesh.face_ids.push_back(faces.empty() ? 0 : faces[i]);
  }
  m.parts.push_back(std::move(part));
  return m;
}

// The tolerance is absolute and applies to each component on its own, so callers pick it to suit
// the size of the coordinates they compare.
void expect_near3(const doc::F3& a, const doc::F3& b, float tol) {
  EXPECT_NEAR(a[0], b[0], tol);
  EXPECT_NEAR(a[1], b[1], tol);
  EXPECT_NEAR(a[2], b[2], tol);
}

TEST(ShellDocument, NewTakesModeCameraSketchCountAndFreshIds) {
  const Document a = Document::new_("A", shell_doc_rows({model::FeatureKind::Sketch, model::FeatureKind::Extrude,
                                                         model::FeatureKind::Sketch}));
  const Document b = Document::new_("B", model::Model::new_(model::ModelKind::Assembly, {}, {}, model::build_nothing));
  const Document c = Document::new_("C", model::Model::new_(model::ModelKind::Drawing, {}, {}, model::build_nothing));
  // Two of the three rows are sketches. The count starts from the rows already in the model, so
  // the next sketch's number follows on from them.
  EXPECT_EQ(a.sketch_count, 2u);
  EXPECT_EQ(a.mode, doc::Mode::Part);
  EXPECT_EQ(b.mode, doc::Mode::Assembly);
  EXPECT_EQ(c.mode, doc::Mode::Drawing);
  // Ids are compared with each other and not with fixed numbers, because other tests in the same
  // process also make documents. The step of one holds as long as no document is made between
  // these three.
  EXPECT_EQ(b.id.value, a.id.value + 1);
  EXPECT_EQ(c.id.value, b.id.value + 1);
  EXPECT_EQ(c.id.slot(), std::to_string(c.id.value));
  EXPECT_EQ(a.sketch_plane, SketchPlane::reference(tarnel_fe::viewport::scene::RefPlane::Top));
  EXPECT_TRUE(a.selection.empty());
  EXPECT_FALSE(a.edited);

  // The camera is the home view of the bounds at the 1440 × 900 window's canvas: 1183 × 752 points.
  const model::Model planter = model::planter::model();
  const model::Box box = planter.bounds();
  const Document p = Document::new_("Planter", planter);
  // The comparisons below are exact, which works because this call gets the same bounds and the
  // same aspect ratio, 1183 / 752 or about 1.573, as the document's own camera.
  const auto home = tarnel_fe::viewport::nav::Camera::home(
      {{box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]}}, 1183.0f / 752.0f);
  EXPECT_EQ(p.camera.target, home.target);
  EXPECT_EQ(p.camera.height, home.height);
  EXPECT_EQ(p.camera.azimuth, home.azimuth);
}

TEST(ShellDocument, StandardPlanesAndTheOrientationRule) {
  using tarnel_fe::viewport::scene::RefPlane;
  struct PlaneCase {
    RefPlane plane;
    const char* name;
    doc::F3 normal, up;
  };
  // The Front normal points to -Y, towards someone looking along +Y. With Z up, up × normal is
  // then (1, 0, 0), so X runs to the right in the sketch.
  for (const auto& c : {PlaneCase{RefPlane::Top, "Top plane", {0, 0, 1}, {0, 1, 0}}, PlaneCase{RefPlane::Front, "Front plane", {0, -1, 0}, {0, 0, 1}},
                        PlaneCase{RefPlane::Right, "Right plane", {1, 0, 0}, {0, 0, 1}}}) {
    const SketchPlane p = SketchPlane::reference(c.plane);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.normal, c.normal);
    EXPECT_EQ(p.origin, (doc::F3{0, 0, 0}));
    expect_near3(p.up, c.up, 1e-6f);
  }
  // Over random normals the up direction is a unit vector in the plane, with no downward component.
  std::mt19937 random(30114);
  // Three independent normal values scaled to length one give directions spread evenly over the
  // sphere, with no crowding towards the corners of a cube.
  std::normal_distribution<float> g;
  for (int i = 0; i < 200; ++i) {
    doc::F3 n{g(random), g(random), g(random)};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n) v /= len;
    const doc::F3 up = doc::up_of(n);
    // This is the squared length, compared with 1 without a root.
    EXPECT_NEAR(up[0] * up[0] + up[1] * up[1] + up[2] * up[2], 1.0f, 1e-5f);
    EXPECT_NEAR(up[0] * n[0] + up[1] * n[1] + up[2] * n[2], 0.0f, 1e-5f);
    // The small negative allowance is for rounding near a vertical normal, where the plane is
    // level and the up direction has almost no Z left.
    EXPECT_GE(up[2], -1e-6f);
  }
}

TEST(ShellDocument, FacePlanesNameTheirDirectionAndRefuseCurvedFaces) {
  // A unit square at z = 2 in two triangles, normal +Z.
  const std::vector<std::array<doc::F3, 3>> square{{{{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}}, {{{0, 0, 2}, {1, 1, 2}, {0, 1, 2}}}};
  const auto top = SketchPlane::face(shell_doc_part(square), 0, 0);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->name, "Base top face");
  // The two halves have equal area and centroids (2/3, 1/3) and (1/3, 2/3), which average to (0.5,
  // 0.5).
  expect_near3(top->origin, {0.5f, 0.5f, 2}, 1e-6f);
  expect_near3(top->normal, {0, 0, 1}, 1e-6f);

  // Missing part, missing face.
  EXPECT_FALSE(SketchPlane::face(shell_doc_part(square), 1, 0));
  // The part exists, but no triangle in it carries face id 7, so there is nothing to take a plane
  // from.
  EXPECT_FALSE(SketchPlane::face(shell_doc_part(square), 0, 7));
  // A corner that is not a number, or an index past the positions.
  EXPECT_FALSE(SketchPlane::face(shell_doc_part({{{{0, 0, 0}, {1, 0, 0}, {NAN, 1, 0}}}}), 0, 0));
  model::Model broken = shell_doc_part(square);
  broken.parts[0].mesh.triangles[1][2] = 99;
  // The triangle with the bad index is left out and the face is still accepted. What remains is
  // the first triangle, whose centroid is x = (0 + 1 + 1) / 3 and y = (0 + 0 + 1) / 3.
  EXPECT_EQ(SketchPlane::face(broken, 0, 0)->origin, (doc::F3{2.0f / 3, 1.0f / 3, 2}));

  // Two equal triangles folded by 2.1° lie 1.05° off their mean normal: not flat; at 1.6°, 0.8° off: flat.
  const auto folded = [](float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return std::vector<std::array<doc::F3, 3>>{{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                               {{{1, 0, 0}, {2, 0, std::sin(a)}, {1, 1, 0}}}};
  };
  // This pair brackets the flatness limit between 0.8° and 1.05° off the mean normal. A change to
  // the limit within that span goes unnoticed here.
  EXPECT_FALSE(SketchPlane::face(shell_doc_part(folded(2.1f)), 0, 0));
  EXPECT_TRUE(SketchPlane::face(shell_doc_part(folded(1.6f)), 0, 0));

  // Direction words by the largest normal component; equal x and y name the y side, never an end face.
  struct WordCase {
    doc::F3 normal;
    const char* name;
  };
  // When all three components are equal, Z wins and the face is a top face. For the two 0.7 cases
  // the sign of Y decides, plus for back and minus for front.
  for (const auto& c : {WordCase{{0, 0, -1}, "Base bottom face"}, WordCase{{0.7f, 0.7f, 0.1f}, "Base back face"},
                        WordCase{{-0.7f, -0.7f, 0.1f}, "Base front face"}, WordCase{{1, 0.2f, 0.1f}, "Base end face"},
                        WordCase{{0.5f, 0.5f, 0.5f}, "Base top face"}}) {
    // A triangle facing along the normal: two in-plane directions from the normal.
    doc::F3 n = c.normal;
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n) v /= len;
    // The helper must not be close to parallel with the normal, or the cross product below shrinks
    // towards zero and the triangle has no usable area. Z serves until the normal itself is nearly
    // vertical, then X takes over.
    const doc::F3 helper = std::abs(n[2]) < 0.9f ? doc::F3{0, 0, 1} : doc::F3{1, 0, 0};
    const doc::F3 u{n[1] * helper[2] - n[2] * helper[1], n[2] * helper[0] - n[0] * helper[2],
                    n[0] * helper[1] - n[1] * helper[0]};
    // As v = n × u, the product u × v is n times the squared length of u. The corner order 0, u, v
    // therefore faces along +n, and swapping u and v would turn the top face into a bottom face.
    const doc::F3 v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const auto p = SketchPlane::face(shell_doc_part({{{{0, 0, 0}, u, v}}}), 0, 0);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->name, c.name);
    expect_near3(p->normal, n, 1e-5f);
  }
}

// Fanned planar polygons in random placements: the face's normal is the polygon's and its origin the
// polygon's area centroid from the shoelace formula, whatever other faces the mesh holds.
TEST(ShellDocument, FacePlaneOriginIsTheShoelaceCentroid) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int trial = 0; trial < 50; ++trial) {
    // A convex polygon: sorted angles on an ellipse.
    std::vector<float> angles;
    // The draw from -1 to 1 is moved to 0 to 2 and scaled by π, which covers one full turn.
    for (int i = 0; i < 7; ++i) angles.push_back((u(random) + 1) * 3.14159265f);
    // Sorting puts the corners in counter-clockwise order around the ellipse. That makes the
    // polygon convex, keeps its signed area positive and gives it the normal +Z before it is
    // placed.
    std::sort(angles.begin(), angles.end());
    std::vector<std::array<double, 2>> poly;
    for (float a : angles) poly.push_back({3.0 * std::cos(a), 1.5 * std::sin(a)});
    // The sum of the cross terms is twice the signed area, and the centre sums are weighted by
    // those same terms.
    double area2 = 0, cx = 0, cy = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& p = poly[i];
      const auto& q = poly[(i + 1) % poly.size()];
      const double cr = p[0] * q[1] - q[0] * p[1];
      area2 += cr;
      cx += (p[0] + q[0]) * cr;
      cy += (p[1] + q[1]) * cr;
    }
    // The centroid divides by six times the area, which is three times area2. For the unit square
    // the x sum is 3 and area2 is 2, so cx = 3 / 6 = 0.5.
    cx /= 3 * area2;
    cy /= 3 * area2;
    // A placement: rotation about a random axis (Rodrigues) and a shift.
    doc::F3 axis{u(random), u(random), u(random)};
    const float al = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (float& v : axis) v /= al;
    const float th = u(random) * 3.0f, cs = std::cos(th), sn = std::sin(th);
    // Rodrigues' formula: p·cos + (axis × p)·sin + axis·(axis · p)·(1 - cos), where x holds the
    // cross product and d the dot product. It needs a unit axis, hence the scaling above.
    const auto turn = [&](doc::F3 p) {
      const float d = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
      const doc::F3 x{axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2], axis[0] * p[1] - axis[1] * p[0]};
      doc::F3 out;
      for (int k = 0; k < 3; ++k) out[k] = p[k] * cs + x[k] * sn + axis[k] * d * (1 - cs);
      return out;
    };
    const doc::F3 shift{u(random) * 50, u(random) * 50, u(random) * 50};
    const auto placed = [&](double x, double y) {
      // The turn comes before the shift because it is about the origin. In the other order the
      // shift would be rotated too.
      const doc::F3 t = turn({static_cast<float>(x), static_cast<float>(y), 0});
      return doc::F3{t[0] + shift[0], t[1] + shift[1], t[2] + shift[2]};
    };
    std::vector<std::array<doc::F3, 3>> tris;
    std::vector<std::uint32_t> faces;
    for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
      // A fan from corner 0 splits the seven corners into five triangles and keeps their winding.
      // It covers a convex polygon exactly. The triangles differ in size, so an unweighted mean of
      // their centroids would miss the expected origin.
      tris.push_back({placed(poly[0][0], poly[0][1]), placed(poly[i][0], poly[i][1]), placed(poly[i + 1][0], poly[i + 1][1])});
      faces.push_back(5);
    }
    // This triangle lies elsewhere and carries face id 1. If it were counted in, both the origin
    // and the normal of face 5 would be thrown off.
    tris.push_back({doc::F3{0, 0, 0}, doc::F3{0, 0, 9}, doc::F3{9, 0, 0}});  // another face
    faces.push_back(1);
    const auto p = SketchPlane::face(shell_doc_part(tris, faces), 0, 5);
    ASSERT_TRUE(p);
    // Coordinates can be around 50, where neighbouring floats lie about 4e-6 apart, and those
    // errors add up through the area weights. The origin therefore gets a wider tolerance than the
    // normal.
    expect_near3(p->origin, placed(cx, cy), 2e-4f);
    // A normal is a direction, so it is turned but not shifted.
    expect_near3(p->normal, turn({0, 0, 1}), 1e-5f);
  }
}

TEST(ShellDocument, PlanesOfferedByItemsAndFeaturesOfItems) {
  using ombric_core::form::StandardPlane;
  using ombric_core::selection::item::PlaneItem;
  const std::vector<std::array<doc::F3, 3>> square{{{{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}}};
  const model::Model m = shell_doc_part(square, {3});
  EXPECT_EQ(SketchPlane::of(m, Item::Plane{PlaneItem::Standard{StandardPlane::Front}})->name, "Front plane");
  EXPECT_EQ(SketchPlane::of(m, Item::Plane{PlaneItem::Standard{StandardPlane::Right}})->name, "Right plane");
  EXPECT_EQ(SketchPlane::of(m, Item::Plane{PlaneItem::Standard{StandardPlane::Top}})->name, "Top plane");
  // A datum plane is not resolved to a sketch plane here, although feature_of below does name the
  // feature it belongs to.
  EXPECT_FALSE(SketchPlane::of(m, Item::Plane{PlaneItem::Datum{4}}));
  // For a face pick, the feature number serves as the part's index and the tag as the mesh face
  // id.
  const auto face_pick = [](std::uint64_t feature, std::uint64_t tag) {
    return Item::Pick{ombric_core::selection::Pick::Face{{feature, tag, std::nullopt}}};
  };
  EXPECT_EQ(SketchPlane::of(m, face_pick(0, 3))->name, "Base top face");
  EXPECT_FALSE(SketchPlane::of(m, face_pick(1, 3)));                 // no such part
  // Cut down to 32 bits this tag would become 3 and match the real face, so the range has to be
  // checked before narrowing.
  EXPECT_FALSE(SketchPlane::of(m, face_pick(0, (1ull << 32) + 3)));  // a tag past 32 bits
  EXPECT_FALSE(SketchPlane::of(m, Item::Feature{2}));

  EXPECT_EQ(doc::feature_of(Item::Feature{7}), 7u);
  EXPECT_EQ(doc::feature_of(Item::Sketch{8}), 8u);
  EXPECT_EQ(doc::feature_of(Item::Plane{PlaneItem::Datum{9}}), 9u);
  // A standard plane belongs to no row, so there is no feature to return, unlike the datum above.
  EXPECT_FALSE(doc::feature_of(Item::Plane{PlaneItem::Standard{StandardPlane::Top}}));
  EXPECT_FALSE(doc::feature_of(Item::Mate{1}));
}

TEST(ShellDocument, TargetNamesAndValueKinds) {
  namespace t = doc::target;
  Document d = Document::new_("D", model::planter::model());
  d.armed = doc::Armed{};
  d.armed->command = "Extrude";
  struct TargetCase {
    Target target;
    std::string_view name;
    Kind kind;
  };
  // The last number of a position picks the axis. Place 1 is Y, and an assembly position goes on
  // into rotations, so 2 is Z, 4 is Ry and an angle, and 6 is past the end. An index past the end
  // reads "?" with the kind Length, as does index 4 of a plain Position. An unknown parameter
  // keeps its name and also falls back to Length.
  const TargetCase cases[] = {
      {{t::Param{"DrainHoles"}}, "DrainHoles", Kind::Count},
      {{t::Param{"ShelfWidth"}}, "ShelfWidth", Kind::Length},
      {{t::Param{"Nope"}}, "Nope", Kind::Length},
      {{t::Command{"Draft angle"}}, "Draft angle", Kind::Angle},
      {{t::Command{"Count of holes"}}, "Count of holes", Kind::Count},
      {{t::Place{0, 1}}, "Y", Kind::Length},
      {{t::Position{1, 0, 4}}, "?", Kind::Length},
      {{t::AsmPosition{1, 4}}, "Ry", Kind::Angle},
      {{t::AsmPosition{1, 2}}, "Z", Kind::Length},
      {{t::AsmPosition{1, 6}}, "?", Kind::Length},
      {{t::Mate{3, true}}, "Clocking", Kind::Angle},
      {{t::Mate{9, false}}, "Most", Kind::Length},
      {{t::Setting{"Grid"}}, "Grid", Kind::Length},
      {{t::SketchDimension{1, 2}}, "Dimension", Kind::Length},
      {{t::SectionOffset{}}, "Offset", Kind::Length},
      {{t::DraftAngle{}}, "Draft angle", Kind::Angle},
      {{t::Sketch{doc::SketchCount{"Copies", 3}}}, "Copies", Kind::Length},
      {{t::Sketch{doc::SketchPictureOpacity{4}}}, "Opacity", Kind::Length},
      {{t::Sketch{doc::SketchConicRho{}}}, "Rho", Kind::Length},
      {{t::Cell{1, 2}}, "Table value", Kind::Length},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Target::name(c.target), c.name);
    EXPECT_EQ(d.value_kind(c.target), c.kind) << c.name;
  }
}

// A verb working through a schema form takes its fields' kinds from the form's numbers; other names fall back
// to what the name says.
TEST(ShellDocument, SchemaFormFieldKinds) {
  namespace t = doc::target;
  using ombric_part::feature::Unit;
  Document d = Document::new_("D", shell_doc_rows({}));
  d.armed = doc::Armed{};
  d.armed->command = "Rib";
  d.armed->generic = ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude);
  d.armed->generic->schema = ombric_core::schema_form::SchemaForm{};
  // Some names contradict their units on purpose. Depth is in radians and Angle is a length, so
  // going by the name would give the wrong kind for both.
  d.armed->generic->schema->numbers = {{"Depth", Unit::Radians, "1"}, {"Twist", Unit::Degrees, "2"},
                                       {"Copies", Unit::Count, "3"}, {"Ratio", Unit::Ratio, "4"},
                                       {"Angle", Unit::Length, "5"}};
  struct SchemaKindCase {
    const char* field;
    Kind kind;
  };
  // Draft angle and Count are not among the form's numbers, so these two take the fallback by
  // name.
  for (const auto& c : {SchemaKindCase{"Depth", Kind::Angle}, SchemaKindCase{"Twist", Kind::Angle},
                        SchemaKindCase{"Copies", Kind::Count}, SchemaKindCase{"Ratio", Kind::Number},
                        SchemaKindCase{"Angle", Kind::Length}, SchemaKindCase{"Draft angle", Kind::Angle},
                        SchemaKindCase{"Count", Kind::Count}}) {
    EXPECT_EQ(d.value_kind({t::Command{c.field}}), c.kind) << c.field;
  }
}

TEST(ShellDocument, ValuesOfParametersAndCommandFields) {
  namespace t = doc::target;
  Document d = Document::new_("D", model::planter::model());
  // A copy of the parts as first built, kept so that the check after the edit can show that the
  // geometry changed and not just the stored number.
  const auto before = d.model.parts;
  // Below its range: the minimum, and the model rebuilt.
  d.set({t::Param{"ShelfWidth"}}, 10);
  // The tuple holds formula, name and value in that order. The request for 10 is raised to the
  // minimum of 120.
  EXPECT_EQ(std::get<2>(d.was({t::Param{"ShelfWidth"}})), 120);
  EXPECT_TRUE(d.edited);
  EXPECT_NE(d.model.parts, before);
  d.set({t::Param{"ShelfWidth"}}, 1e9);
  EXPECT_EQ(d.model.params[0].value, 600);
  EXPECT_EQ(d.reading({t::Param{"ShelfWidth"}}), "ShelfWidth 600 mm");
  // The display unit is global to the process, so it has to go back to millimetres below or later
  // tests would read inches.
  ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Inch;
  // This formats the number passed in, not the stored 600. It is labelled with the unit without
  // conversion, and a tiny value is written out in full without an exponent.
  EXPECT_EQ(d.reads({t::Param{"ShelfWidth"}}, 0.00001), "ShelfWidth 0.00001 in");
  ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Millimeter;
  // The minus sign is the character U+2212, not the ASCII hyphen. The value is not held to the
  // parameter's range, since nothing is stored.
  EXPECT_EQ(d.reads({t::Param{"DrainHoles"}}, -2), "DrainHoles \u22122");

  // A missing parameter changes nothing.
  Document e = Document::new_("E", model::planter::model());
  e.set({t::Param{"Missing"}}, 5);
  EXPECT_FALSE(e.edited);
  e.bind({t::Param{"BoxHeight"}}, "ShelfDepth / 2");
  EXPECT_EQ(e.formula({t::Param{"BoxHeight"}}), "ShelfDepth / 2");
  // Binding to nullopt removes the formula.
  e.bind({t::Param{"BoxHeight"}}, std::nullopt);
  EXPECT_FALSE(e.formula({t::Param{"BoxHeight"}}));

  // Command fields need an armed command; the first entry of a name takes the value.
  e.set({t::Command{"Depth"}}, 4);
  EXPECT_FALSE(e.armed);
  e.armed = doc::Armed{};
  e.armed->command = "Extrude";
  e.set({t::Command{"Depth"}}, 4);
  e.set({t::Command{"Width"}}, 2);
  e.set({t::Command{"Depth"}}, 12);
  // The second write to Depth replaces 4 with 12 in place, so Depth stays ahead of Width and no
  // second entry appears.
  EXPECT_EQ(e.armed->values, (std::vector<std::pair<std::string, double>>{{"Depth", 12}, {"Width", 2}}));
  // Depth is entered twice to show how duplicates behave: reading takes the first entry, while
  // binding removes both and puts the new one at the end.
  e.armed->bound = {{"Depth", "a"}, {"Width", "b"}, {"Depth", "c"}};
  EXPECT_EQ(e.formula({t::Command{"Depth"}}), "a");
  e.bind({t::Command{"Depth"}}, "d");
  EXPECT_EQ(e.armed->bound, (std::vector<std::pair<std::string, std::string>>{{"Width", "b"}, {"Depth", "d"}}));
  const auto [formula, name, value] = e.was({t::Command{"Depth"}});
  EXPECT_EQ(formula, "d");
  EXPECT_EQ(name, "Depth");
  EXPECT_EQ(value, 12);
  EXPECT_EQ(e.reading({t::Command{"Depth"}}), "Depth 12 mm");
  // Other targets read 0 and ignore writes.
  e.set({t::Setting{"Grid"}}, 5);
  EXPECT_EQ(std::get<2>(e.was({t::Setting{"Grid"}})), 0);
}

TEST(ShellDocument, ProvisionalRows) {
  // A provisional title is numbered one past the rows of the same kind. Two Extrude rows give
  // "Extrude 3", and one Cut row gives "Cut 2".
  Document d = Document::new_("D", shell_doc_rows({model::FeatureKind::Extrude, model::FeatureKind::Extrude,
                                                   model::FeatureKind::Cut}));
  EXPECT_FALSE(d.provisional());
  const auto armed = [&](std::string verb, std::vector<std::uint8_t> options) {
    doc::Armed a;
    a.command = std::move(verb);
    a.options = std::move(options);
    return a;
  };
  struct ProvisionalCase {
    const char* verb;
    std::vector<std::uint8_t> options;
    const char* icon;
    const char* title;
  };
  // With slot 6 set, Extrude takes the icon and the count of a cut, whatever other slots are set.
  // Several verbs are titled by the row they would make and not by their own name, as Axis becomes
  // "Plane 1".
  for (const auto& c : {ProvisionalCase{"Extrude", {}, "i17-extrude", "Extrude 3"},
                        ProvisionalCase{"Extrude", {1, 6}, "i18-cut", "Cut 2"},
                        ProvisionalCase{"Revolve", {6}, "i20-revolve-cut", "Revolve cut 1"},
                        ProvisionalCase{"Axis", {}, "i36-plane", "Plane 1"},
                        ProvisionalCase{"Insert", {}, "m-part", "Part 1"},
                        ProvisionalCase{"Projected", {}, "n-projected-view", "View 1"}}) {
    d.armed = armed(c.verb, c.options);
    const auto row = d.provisional();
    ASSERT_TRUE(row) << c.verb;
    EXPECT_EQ(row->first, c.icon);
    EXPECT_EQ(row->second, c.title);
  }
  // "Remove" is the Extrude row's slot 6: another verb's slot 6 means nothing.
  d.armed = armed("Hole", {6});
  EXPECT_EQ(d.provisional()->second, "Hole 1");
  // A name given by the user replaces the numbered title as a whole.
  d.armed->name = "Drain";
  EXPECT_EQ(d.provisional()->second, "Drain");
  // No row: an edit, a made feature, the Sketch verb or mode, an unknown verb.
  d.armed = armed("Extrude", {});
  d.armed->edit = 1;
  EXPECT_FALSE(d.provisional());
  d.armed = armed("Extrude", {});
  d.armed->feature = 4;
  EXPECT_FALSE(d.provisional());
  d.armed = armed("Sketch", {});
  EXPECT_FALSE(d.provisional());
  d.armed = armed("Sweep", {});
  EXPECT_FALSE(d.provisional());
  d.armed = armed("Extrude", {});
  // The same armed Extrude gave a row in Part mode, so it is the mode alone that suppresses it
  // here.
  d.mode = doc::Mode::Sketch;
  EXPECT_FALSE(d.provisional());
}

TEST(ShellDocument, RowEditsReturnTheirUndoPayloads) {
  Document d = Document::new_("D", shell_doc_rows({model::FeatureKind::Sketch, model::FeatureKind::Extrude,
                                                   model::FeatureKind::Fillet, model::FeatureKind::Hole,
                                                   model::FeatureKind::Shell}));
  d.model.rollback = 4;
  d.selection.push_back(Item::Feature{1});
  // Index 9 is past the five rows and is skipped, so two pairs come back, in the order of the
  // list. Each pair holds the row's index and the row itself.
  const auto removed = d.remove_rows({3, 1, 9}, 4);
  ASSERT_EQ(removed.rows.size(), 2u);
  EXPECT_EQ(removed.rows[0].first, 3u);
  EXPECT_EQ(removed.rows[1].first, 1u);
  EXPECT_EQ(removed.rows[1].second.name, "R1");
  EXPECT_EQ(removed.rollback, 4u);
  EXPECT_EQ(d.model.features.size(), 3u);
  // The result is the number of rows left. It is not 4 less the two rows removed ahead of it.
  EXPECT_EQ(d.model.rollback, 3u);
  EXPECT_TRUE(d.selection.empty());

  const auto added = d.append(model::Feature::new_(model::FeatureKind::Plane, "P", {}));
  // The new row goes in at index 3, the rollback position and also the end of the list. The
  // payload keeps the old rollback of 3, while the model's moves to 4 so that the new row is
  // included.
  EXPECT_EQ(added.rows, std::vector<std::size_t>{3});
  EXPECT_EQ(added.rollback, 3u);
  EXPECT_EQ(d.model.rollback, 4u);
  EXPECT_TRUE(d.edited);
}

// Putting the removed pairs back in list order, each at its index, restores the rows for any index list.
TEST(ShellDocument, RemovedRowsGoBackWhereTheyWere) {
  std::mt19937 random(29101);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n = random() % 8;
    Document d = Document::new_("D", shell_doc_rows(std::vector<model::FeatureKind>(n, model::FeatureKind::Extrude)));
    const auto original = d.model.features;
    std::vector<std::size_t> list;
    // Up to five indexes from 0 to 9 against at most seven rows, so empty lists, repeated indexes
    // and indexes past the end all turn up.
    for (std::size_t i = random() % 6; i > 0; --i) list.push_back(random() % 10);
    const auto removed = d.remove_rows(list, n);
    auto rows = d.model.features;
    for (const auto& [index, row] : removed.rows) {
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows.size())), row);
    }
    EXPECT_EQ(rows, original) << trial;
  }
}

TEST(ShellDocument, ClosingASketch) {
  Document d = Document::new_("D", shell_doc_rows({model::FeatureKind::Sketch, model::FeatureKind::Sketch}));
  EXPECT_FALSE(d.close_sketch());  // not in the Sketch mode
  // Without a name or an edited row, the name comes from the sketch count, which is 2 for the two
  // sketch rows.
  EXPECT_EQ(d.sketch_name(), "Sketch 2");
  // A new, unnamed sketch left without committing gives its number back.
  d.mode = doc::Mode::Sketch;
  d.sketch_count = 3;
  d.sketch_plane = SketchPlane::reference(tarnel_fe::viewport::scene::RefPlane::Front);
  d.armed = doc::Armed{};
  d.selection.push_back(Item::Feature{1});
  EXPECT_EQ(d.sketch_subject(), "Sketch 3 on Front plane");
  const auto closed = d.close_sketch();
  ASSERT_TRUE(closed);
  // A new sketch has no row yet, so there is no subject, and the text gives the plane's name
  // instead.
  EXPECT_FALSE(closed->subject);
  EXPECT_EQ(closed->text, "Front plane");
  EXPECT_EQ(closed->normal, (doc::F3{0, -1, 0}));
  // The count falls from 3 to 2, so the next new sketch can use the number 3 again.
  EXPECT_EQ(d.sketch_count, 2u);
  EXPECT_EQ(d.mode, doc::Mode::Part);
  EXPECT_FALSE(d.armed);
  EXPECT_TRUE(d.selection.empty());
  // A named new sketch and an edited row keep the count; the row's name wins.
  d.mode = doc::Mode::Sketch;
  d.new_sketch_name = "Slots";
  EXPECT_EQ(d.sketch_name(), "Slots");
  d.close_sketch();
  EXPECT_EQ(d.sketch_count, 2u);
  d.mode = doc::Mode::Sketch;
  d.sketch = 1;
  EXPECT_EQ(d.sketch_name(), "R1");
  // Closing an edited sketch reports its row index as the subject.
  EXPECT_EQ(d.close_sketch()->subject, 1u);
  EXPECT_EQ(d.sketch_count, 2u);
  d.sketch = 5;  // past the rows
  // An index past the rows falls back to the new sketch's name. That name is still set, as neither
  // of the closes since then cleared it.
  EXPECT_EQ(d.sketch_name(), "Slots");
}

TEST(ShellValueTexts, WithUnitByKind) {
  using tarnel_fe::props::expr::with_unit;
  EXPECT_EQ(with_unit(Kind::Length, 12.5), "12.5 mm");
  EXPECT_EQ(with_unit(Kind::Length, 12.0), "12 mm");
  EXPECT_EQ(with_unit(Kind::Length, 0.0004), "0.0004 mm");
  EXPECT_EQ(with_unit(Kind::Length, -0.001), "\u22120.001 mm");
  EXPECT_EQ(with_unit(Kind::Angle, 45), "45\u00b0");
  EXPECT_EQ(with_unit(Kind::Angle, 0.04), "0.04\u00b0");
  EXPECT_EQ(with_unit(Kind::Count, 12), "12");
  // Plain numbers are rounded to four decimals.
  EXPECT_EQ(with_unit(Kind::Number, 1.0 / 3), "0.3333");
  // A value that rounds to zero loses its minus sign, so "-0" does not appear.
  EXPECT_EQ(tarnel_fe::props::expr::trimmed(2, -0.001), "0");
  EXPECT_EQ(tarnel_fe::props::expr::trimmed(3, -1.25), "\u22121.25");
  ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Meter;
  // Changing the unit changes the label and not the number: 1.2 stays 1.2.
  EXPECT_EQ(with_unit(Kind::Length, 1.2), "1.2 m");
  ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Millimeter;
  EXPECT_EQ(tarnel_fe::props::expr::of_name("Count"), Kind::Count);
  // The word is found anywhere in the name and in any letter case.
  EXPECT_EQ(tarnel_fe::props::expr::of_name("Taper ANGLE"), Kind::Angle);
  EXPECT_EQ(tarnel_fe::props::expr::of_name("Depth"), Kind::Length);
}

TEST(ShellValueTexts, GroupedThousands) {
  using tarnel_fe::props::expr::grouped;
  struct GroupedCase {
    std::uint32_t decimals;
    double value;
    const char* text;
  };
  // Rounding comes before grouping, so 999.999 at two decimals becomes 1000.00 and then "1,000".
  // Trailing zeros after the point are dropped, and commas go into the integer digits alone.
  const GroupedCase cases[] = {
      {0, 1234567, "1,234,567"}, {2, -1234.5, "\u22121,234.5"}, {2, -0.001, "0"}, {2, 999.999, "1,000"},
      {0, 999, "999"},           {0, 12.6, "13"},               {0, 100000, "100,000"}, {3, -0.25, "\u22120.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(grouped(c.decimals, c.value), c.text) << c.value;
  // Against an independent grouping of the integer digits: commas removed, the text is the plain number.
  for (long long v = 1; v < 100000000000LL; v = v * 7 + 3) {
    std::string digits = std::to_string(v);
    std::string want;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      // A comma goes before a digit when the digits left from there are a multiple of three: 25210
      // has three left at index 2 and becomes 25,210. The check on i keeps 514 from starting with
      // a comma.
      if (i > 0 && (digits.size() - i) % 3 == 0) want += ',';
      want += digits[i];
    }
    EXPECT_EQ(grouped(0, static_cast<double>(v)), want);
    // One decimal is asked for, but a whole number has nothing to show there, so the ".0" is
    // trimmed.
    EXPECT_EQ(grouped(1, -static_cast<double>(v)), "\u2212" + want);
  }
}

// The tab keeps its armed command behind a pointer: the box still copies it deeply, hands it over on a move,
// keeps its place when assigned into, and empties on reset or nullopt.
TEST(ShellDocument, TheArmedCommandsBoxIsAValue) {
  using Box = tarnel_fe::Box<doc::Armed>;
  doc::Armed extrude;
  extrude.command = "Extrude";
  extrude.values = {{"Depth", 20.0}};

  Box empty;
  EXPECT_FALSE(empty);
  EXPECT_FALSE(Box(empty).has_value());

  Box a = extrude;
  ASSERT_TRUE(a.has_value());
  Box b = a;
  b->command = "Cut";
  b->values[0].second = 5.0;
  EXPECT_EQ(a->command, "Extrude");
  EXPECT_EQ(a->values[0].second, 20.0) << "a copy is a value of its own";

  // The address of the held value is kept to tell a handed-over value from a copied one.
  const doc::Armed* held = &*b;
  Box c = std::move(b);
  // The moved-from box is empty. A moved-from std::optional would still report a value, so code
  // used to that must not expect the same here.
  EXPECT_FALSE(b.has_value());
  EXPECT_EQ(&*c, held) << "a move hands the value over";
  c = a;
  EXPECT_EQ(c->command, "Extrude");
  // The new content is assigned into the existing object, so pointers to the armed command stay
  // valid across an assignment.
  EXPECT_EQ(&*c, held) << "assigning into a full box keeps its value's place";
  // The move left b empty, so this assignment has to create a value and cannot assign into one.
  b = c;
  EXPECT_EQ(b->command, "Extrude");
  const Box& same = b;
  // Self-assignment through a reference. A box that released its value before copying would lose
  // it here.
  b = same;
  EXPECT_EQ(b->command, "Extrude");

  // The argument lives inside the box being refilled, so the new value must be built before the
  // old one is destroyed.
  c.emplace(*c);
  EXPECT_EQ(c->command, "Extrude") << "emplacing a copy of the box's own value";
  b = std::nullopt;
  EXPECT_FALSE(b);
  a.reset();
  EXPECT_FALSE(a);
  a = std::move(c);
  EXPECT_EQ(a->values[0].second, 20.0);
  EXPECT_FALSE(c);

  Document d = Document::new_("Part", model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing));
  d.armed = extrude;
  // The document relies on the box for this: copying a bare pointer would let the two tabs change
  // each other's command.
  Document copy = d;
  copy.armed->command = "Hole";
  EXPECT_EQ(d.armed->command, "Extrude") << "a copied tab has an armed command of its own";
}

}  // namespace
