// Feature kinds and features: the schema key of every variant, the owned sketches (deep copies, compared
// by value), the shared bodies, and what makes two features differ.
#include "ombric_part/feature.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::feature {
namespace {

using K = FeatureKind;

// One expected pair: a feature kind and the key it must report. The key is a view of a string
// literal, which lives as long as the program.
struct KeyCase {
  FeatureKind kind;
  std::string_view key;
};

// One value of every variant, with each field-driven key in all its forms.
std::vector<KeyCase> key_cases() {
  const feature::Pattern mirror = feature::Pattern::Mirror{};
  const feature::Pattern linear = feature::Pattern::Linear{Vec3{1, 0, 0}, 10, 3};
  const feature::Pattern circular = feature::Pattern::Circular{Vec3{}, Vec3{0, 0, 1}, 6, 1.0};
  std::vector<KeyCase> cases;
  cases.push_back({K::Sketch{}, "sketch"});
  cases.push_back({K::Derived{}, "derived"});
  cases.push_back({K::PlaneThrough{}, "plane_through"});
  cases.push_back({K::PointPattern{}, "point_pattern"});
  cases.push_back({K::TablePattern{}, "table_pattern"});
  cases.push_back({K::CurvePattern{}, "curve_pattern"});
  cases.push_back({K::GridPattern{}, "grid_pattern"});
  cases.push_back({K::FillPattern{}, "fill_pattern"});
  cases.push_back({K::VariablePattern{}, "variable_pattern"});
  // A key is not always the variant's name in lower case: ModelledThread is "thread" here, and
  // further down PlanarSurface is "surface" and ThickenSheet is "thicken".
  cases.push_back({K::ModelledThread{}, "thread"});
  cases.push_back({K::BaseFlange{}, "base_flange"});
  cases.push_back({K::EdgeFlange{}, "edge_flange"});
  cases.push_back({K::SketchedBend{}, "sketched_bend"});
  cases.push_back({K::Hem{}, "hem"});
  cases.push_back({K::Jog{}, "jog"});
  cases.push_back({K::PrintSplit{}, "print_split"});
  cases.push_back({K::Chamfer{}, "chamfer"});
  cases.push_back({K::VertexChamfer{}, "vertex_chamfer"});
  cases.push_back({K::Scale{}, "scale"});
  cases.push_back({K::MoveBody{}, "move_body"});
  // A mirrored body pattern reports the linear key, as the keys hold no body_pattern.mirror, while
  // K::Pattern below has a key for the mirror.
  cases.push_back({K::BodyPattern{{}, mirror, {}}, "body_pattern.linear"});
  cases.push_back({K::BodyPattern{{}, linear, {}}, "body_pattern.linear"});
  cases.push_back({K::BodyPattern{{}, circular, {}}, "body_pattern.circular"});
  cases.push_back({K::Rib{}, "rib"});
  cases.push_back({K::Helix{}, "helix"});
  cases.push_back({K::Sketch3D{}, "sketch3d"});
  cases.push_back({K::CosmeticThread{}, "cosmetic_thread"});
  cases.push_back({K::RevolveEnds{}, "revolve"});
  cases.push_back({K::ShellMulti{}, "shell_multi"});
  cases.push_back({K::PlaneAngled{}, "plane_angled"});
  cases.push_back({K::PlaneMid{}, "plane_mid"});
  cases.push_back({K::PlaneTangent{}, "plane_tangent"});
  cases.push_back({K::CoordinateSystem{}, "coordinate_system"});
  cases.push_back({K::PathPlane{}, "path_plane"});
  cases.push_back({K::PlaneNormal{}, "plane_normal"});
  cases.push_back({K::PlaneParallel{}, "plane_parallel"});
  cases.push_back({K::Axis{}, "axis"});
  cases.push_back({K::Point{}, "point"});
  cases.push_back({K::Combine{}, "combine"});
  cases.push_back({K::Indent{}, "indent"});
  cases.push_back({K::DeleteBody{}, "delete_body"});
  cases.push_back({K::Import{}, "import"});
  cases.push_back({K::Datum{}, "datum"});
  // Five variants report "extrude": the four in this run and ExtrudeUpTo further down. A key
  // therefore does not identify the variant.
  cases.push_back({K::ExtrudeEnds{}, "extrude"});
  cases.push_back({K::ThinExtrude{}, "extrude"});
  cases.push_back({K::Extrude{}, "extrude"});
  cases.push_back({K::TwistExtrude{}, "extrude"});
  cases.push_back({K::Revolve{}, "revolve"});
  cases.push_back({K::Pattern{{}, mirror, {}}, "pattern.mirror"});
  cases.push_back({K::Pattern{{}, linear, {}}, "pattern.linear"});
  cases.push_back({K::Pattern{{}, circular, {}}, "pattern.circular"});
  cases.push_back({K::ExtrudeUpTo{}, "extrude"});
  cases.push_back({K::Blend{BlendKind::Fillet, {}, 1}, "blend.fillet"});
  cases.push_back({K::Blend{BlendKind::Chamfer, {}, 1}, "blend.chamfer"});
  cases.push_back({K::Hole{}, "hole"});
  cases.push_back({K::Split{}, "split"});
  cases.push_back({K::SketchHole{}, "sketch_hole"});
  cases.push_back({K::Wrap{}, "wrap"});
  cases.push_back({K::LoftGuided{}, "loft_guided"});
  cases.push_back({K::Loft{}, "loft"});
  cases.push_back({K::Sweep{}, "sweep"});
  cases.push_back({K::AxisSweep{}, "axis_sweep"});
  cases.push_back({K::Shell{}, "shell"});
  cases.push_back({K::Offset{}, "offset"});
  cases.push_back({K::Draft{}, "draft"});
  cases.push_back({K::MoveFace{}, "move_face"});
  cases.push_back({K::Dome{}, "dome"});
  cases.push_back({K::FullRound{}, "full_round"});
  cases.push_back({K::FaceFillet{}, "face_fillet"});
  cases.push_back({K::VariableFillet{}, "variable_fillet"});
  cases.push_back({K::Teardrop{}, "teardrop"});
  cases.push_back({K::PartingDraft{}, "parting_draft"});
  cases.push_back({K::ReplaceFace{}, "replace_face"});
  cases.push_back({K::DeleteFace{}, "delete_face"});
  cases.push_back({K::PlanarSurface{}, "surface"});
  cases.push_back({K::SurfaceExtrude{}, "surface_extrude"});
  cases.push_back({K::Sew{}, "sew"});
  cases.push_back({K::ThickenSheet{}, "thicken"});
  cases.push_back({K::SurfaceRevolve{}, "surface_revolve"});
  cases.push_back({K::SurfaceLoft{}, "surface_loft"});
  cases.push_back({K::SurfaceSweep{}, "surface_sweep"});
  return cases;
}

TEST(FeatureKindKey, EveryVariantHasItsKeyAndItsSchemaRow) {
  // The sets drop repeats, so the 81 cases shrink to the distinct variants and the distinct keys.
  std::set<std::size_t> variants;
  std::set<std::string_view> keys;
  for (const KeyCase& c : key_cases()) {
    variants.insert(c.kind.value.index());
    keys.insert(c.kind.key());
    EXPECT_EQ(c.kind.key(), c.key) << "variant " << c.kind.value.index();
    EXPECT_EQ(c.kind.info().key, c.key);
  }
  // Distinct indices reach the variant's size just when every alternative has a case above, so a
  // new alternative without a case fails here.
  EXPECT_EQ(variants.size(), std::variant_size_v<FeatureKind::Kind>);
  // The literal count fails as well when an alternative and its case are added together, so the
  // number has to be raised on purpose.
  EXPECT_EQ(variants.size(), 76u);
  // The variants between them carry exactly the schema's keys.
  std::set<std::string_view> schema_keys;
  for (const schema::FeatureInfo& row : schema::rows()) schema_keys.insert(row.key);
  // Comparing the sets finds a key without a schema row as well as a schema row that no variant
  // uses.
  EXPECT_EQ(keys, schema_keys);
  // From 76 variants, the five extrudes lose 4 and the two revolves 1, while the body pattern adds
  // 1, the pattern 2 and the blend 1: 76 - 5 + 4 = 75.
  EXPECT_EQ(keys.size(), 75u);
}

// The lines meet at (10, 0), yet each brings its own two end points, so the sketch holds four
// points.
ombric_sketch::model::Sketch two_lines() {
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, 10, 0);
  s.add_line(10, 0, 10, 5);
  return s;
}

TEST(OwnedSketch, CopiesAreDeepAndCompareByValue) {
  const FeatureKind a = K::Sketch(two_lines());
  const FeatureKind b = K::Sketch(two_lines());
  // This makes sure the equality that follows comes from the contents and not from a shared
  // pointer.
  ASSERT_NE(a.as<K::Sketch>()->sketch.get(), b.as<K::Sketch>()->sketch.get());
  EXPECT_EQ(a, b);  // two allocations, equal sketches

  FeatureKind copy = a;
  EXPECT_NE(copy.as<K::Sketch>()->sketch.get(), a.as<K::Sketch>()->sketch.get());
  EXPECT_EQ(copy, a);
  // The copy is edited after it was found equal. If it shared the sketch, a would change with it,
  // and both the inequality and the count of 4 points below would fail.
  copy.as<K::Sketch>()->sketch->add_point(3, 3);
  EXPECT_NE(copy, a);
  EXPECT_EQ(a.as<K::Sketch>()->sketch->points.size(), 4u);

  // Assignment is a separate operation from copy construction. Starting from a different value
  // shows that the later equality comes from the assignment.
  FeatureKind assigned = K::Sketch{};
  EXPECT_NE(assigned, a);
  assigned = a;
  EXPECT_EQ(assigned, a);
  EXPECT_NE(assigned.as<K::Sketch>()->sketch.get(), a.as<K::Sketch>()->sketch.get());

  // The placement and links count as well as the sketch.
  FeatureKind moved_plane = a;
  moved_plane.as<K::Sketch>()->placement = Placement::Datum{4};
  EXPECT_NE(moved_plane, a);
  FeatureKind linked = a;
  linked.as<K::Sketch>()->links.push_back(Link{LinkSource::Face{FaceRef{2, 1, std::nullopt}}, {3}});
  EXPECT_NE(linked, a);
}

TEST(OwnedSketch, AMovedFromSketchEqualsOnlyAnotherMovedFromOne) {
  K::Sketch a(two_lines());
  K::Sketch b(two_lines());
  K::Sketch taken_a = std::move(a);
  K::Sketch taken_b = std::move(b);
  // Moving takes the sketch out of a and b and leaves them without one, so the comparison has to
  // cope with an empty side on the left, on the right and on both.
  EXPECT_EQ(a, b);  // NOLINT(bugprone-use-after-move): both emptied
  EXPECT_NE(a, taken_a);
  EXPECT_NE(taken_a, a);
  EXPECT_EQ(taken_a, taken_b);
  K::Sketch copy_of_empty(a);
  EXPECT_EQ(copy_of_empty, a);
  // A default K::Sketch counts as holding a sketch with nothing in it, which is not the emptied
  // state of a moved-from one.
  EXPECT_EQ(K::Sketch{}, K::Sketch(ombric_sketch::model::Sketch{}));
}

TEST(OwnedSketch3D, BuiltFromASketchWithoutLinks) {
  ombric_sketch::sketch3d::model::Sketch3 s;
  s.points.insert(1, {0, 0, 0});
  s.points.insert(2, {0, 0, 10});
  s.entities.insert(3, ombric_sketch::sketch3d::model::Entity3::Line{1, 2});
  // Points and entities use distinct ids here: 1 and 2 are points, 3 is the line between them.
  // They are inserted by hand, so next_id is set to the first free number.
  s.next_id = 4;
  const FeatureKind kind = FeatureKind::sketch3d(s);
  ASSERT_NE(kind.as<K::Sketch3D>(), nullptr);
  EXPECT_EQ(*kind.as<K::Sketch3D>()->sketch, s);
  EXPECT_TRUE(kind.as<K::Sketch3D>()->links.empty());
  EXPECT_EQ(kind.key(), "sketch3d");

  FeatureKind copy = kind;
  EXPECT_EQ(copy, kind);
  copy.as<K::Sketch3D>()->sketch->constraints.insert(5, ombric_sketch::sketch3d::model::Constraint3::Length{3, 10.0});
  EXPECT_NE(copy, kind);
  EXPECT_TRUE(kind.as<K::Sketch3D>()->sketch->constraints.empty());

  FeatureKind linked = kind;
  linked.as<K::Sketch3D>()->links.push_back(Link3{3, Link3Source::Face{FaceRef{2, 1, std::nullopt}}});
  EXPECT_NE(linked, kind);
}

std::vector<cadkernel::topo::Solid> two_boxes() {
  // Each call builds new solids, so equality between two results cannot rest on shared storage.
  return {*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 2, 3}),
          *cadkernel::ops::primitives::make_box({5, 0, 0}, {6, 1, 1})};
}

TEST(ImportKind, SharesItsSolidsAndComparesThemByText) {
  const FeatureKind kind = FeatureKind::import("bracket.step", two_boxes());
  const auto* import = kind.as<K::Import>();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->source, "bracket.step");
  EXPECT_FALSE(import->named);
  EXPECT_EQ(import->bodies.size(), 2u);
  EXPECT_EQ(kind.key(), "import");

  // Copies of the same solids in another list are equal; another solid is not.
  EXPECT_EQ(kind, FeatureKind::import("bracket.step", two_boxes()));
  std::vector<cadkernel::topo::Solid> changed = two_boxes();
  // The second box alone changes, its top going from z = 1 to z = 2, so the comparison must go
  // past the first body.
  changed[1] = *cadkernel::ops::primitives::make_box({5, 0, 0}, {6, 1, 2});
  EXPECT_NE(kind, FeatureKind::import("bracket.step", changed));
  EXPECT_NE(kind, FeatureKind::import("bracket.stp", two_boxes()));
}

TEST(FeatureCopy, CopiesTheSketchAndSharesTheBodies) {
  Feature sketch;
  sketch.kind = K::Sketch(two_lines());
  const Feature sketch_copy = sketch;
  EXPECT_NE(sketch_copy.kind.as<K::Sketch>()->sketch.get(), sketch.kind.as<K::Sketch>()->sketch.get());
  EXPECT_EQ(sketch_copy, sketch);

  Feature import;
  import.kind = FeatureKind::import("a.step", two_boxes());
  const Feature import_copy = import;
  EXPECT_TRUE(import_copy.kind.as<K::Import>()->bodies.shares(import.kind.as<K::Import>()->bodies));
  EXPECT_EQ(import_copy, import);
}

TEST(FeatureEquality, EveryFieldCounts) {
  Feature base;
  base.name = "Extrude 1";
  // The base has to be an Extrude, as the "kind" change reaches its distance through
  // as<K::Extrude>().
  base.kind = K::Extrude{4, {}, 10.0, Mode::Add};
  base.id = 5;

  using Change = void (*)(Feature&);
  const std::vector<std::pair<const char*, Change>> changes = {
      {"name", [](Feature& f) { f.name = "Extrude 2"; }},
      {"kind", [](Feature& f) { f.kind.as<K::Extrude>()->distance = 10.5; }},
      {"kind variant",
       [](Feature& f) {
         // The 4 and Mode::Add stay, and the key is "extrude" for both kinds, so the difference
         // lies in the variant held and cannot be found by key.
         f.kind = K::ExtrudeUpTo{4, {}, {}, Mode::Add};
       }},
      {"bindings", [](Feature& f) { f.bindings["distance"] = "Width / 2"; }},
      {"scope",
       [](Feature& f) {
         f.scope.push_back({2, 0});
       }},
      {"directions", [](Feature& f) { f.directions["direction"] = AxisRef::Datum{3}; }},
      {"tangent seeds", [](Feature& f) { f.tangent_seeds.push_back(17); }},
      {"id", [](Feature& f) { f.id = 6; }},
      {"colour",
       [](Feature& f) {
         f.colour = part::Rgb{255, 0, 0};
       }},
      {"name generated", [](Feature& f) { f.name_generated = true; }},
      {"suppressed", [](Feature& f) { f.suppressed = true; }},
      {"separate bodies", [](Feature& f) { f.separate_bodies = true; }},
  };
  for (const auto& [what, change] : changes) {
    Feature other = base;
    // A fresh copy is taken for each row and found equal first, so the inequality after change()
    // comes from that one field.
    EXPECT_EQ(other, base);
    change(other);
    EXPECT_NE(other, base) << what;
  }
}

}  // namespace
}  // namespace ombric_part::feature
