// Plain words for faces, edges, vertices, planes and axes: face words by surface and normal, inside faces,
// fallback words, deleted features, collapsed edge and corner wording, regions and pattern copies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::naming::salted_tag;
using feature::FaceRef;
using feature::FeatureKind;
using testing::NX;
using testing::NZ;
using testing::PX;
using testing::PY;
using testing::PZ;

// Stores a result of the feature holding the bodies and the local tags it made.
void built(part::Part& part, std::uint64_t id, std::vector<cadkernel::topo::Solid> bodies,
           std::vector<std::uint64_t> stamped = {}) {
  part::FeatureResult r;
  r.feature_id = id;
  r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(bodies));
  r.stamped = std::move(stamped);
  part.results.push_back(std::move(r));
}

// Boss (an import) holding a stamped box 0..10 × 0..20 × 0..30.
struct BossPart {
  // Members are initialised in the order they are declared: boss needs the part, and box needs the
  // id in boss for its tags. Moving one up would read a member before it is set.
  part::Part part = part::Part::new_();
  std::uint64_t boss = part.add("Boss", FeatureKind::Import{});
  testing::NamedBox box = testing::named_box(boss, {0, 0, 0}, {10, 20, 30});
  BossPart() { built(part, boss, {box.body}, box.local); }
};

TEST(Labels, FlatFacesByNormalWithinTheirTolerance) {
  // A box turned about X until its top face's normal has the given z.
  for (const auto& [z, word] : {std::pair{0.9999995, "top face"}, std::pair{0.9999985, "slanted face"}}) {
    auto part = part::Part::new_();
    const auto id = part.add("Boss", FeatureKind::Import{});
    auto box = testing::named_box(id, {0, 0, 0}, {10, 10, 10});
    const FaceRef top = box.face(PZ);
    // Turning by acos(z) tilts the top normal (0, 0, 1) to a z of cos(acos(z)) = z. The two cases
    // fall 5e-7 and 1.5e-6 short of 1, so the limit for "top" lies between them.
    box.body = box.body.transformed(cadkernel::math::Transform::rotation({0, 0, 0}, {1, 0, 0}, std::acos(z)));
    built(part, id, {box.body}, box.local);
    EXPECT_EQ(part.face_label(top), std::string("Boss: ") + word) << z;
  }
  BossPart p;
  EXPECT_EQ(p.part.face_label(p.box.face(NZ)), "Boss: bottom face");
  EXPECT_EQ(p.part.face_label(p.box.face(PY)), "Boss: back face");
  EXPECT_EQ(p.part.face_label(p.box.face(NX)), "Boss: left face");
}

TEST(Labels, RoundFacesAndHoleWalls) {
  auto part = part::Part::new_();
  const auto id = part.add("Pin", FeatureKind::Import{});
  std::vector<std::uint64_t> local;
  const cadkernel::math::Frame axis{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // local receives the tags in face order, so local[wall] below belongs to pin.faces[wall].
  auto pin = part::stamp_new(id, {}, *cadkernel::ops::primitives::make_cylinder(axis, 2.0, 8.0), 0, local);
  using S = cadkernel::geom::surface::Surface;
  // The round face is found by its surface type, so the test does not depend on the order in which
  // the primitive lists its faces.
  std::size_t wall = 0;
  while (!std::holds_alternative<S::Cylinder>(pin.faces[wall].surface.kind)) ++wall;
  built(part, id, {pin}, local);
  const FaceRef ref{id, local[wall], {}};
  EXPECT_EQ(part.face_label(ref), "Pin: round face");
  // The same wall facing its axis, as in a hole.
  pin.faces[wall].reversed = !pin.faces[wall].reversed;
  // The earlier result has the same id and the same tags, with the wall still facing outwards, so
  // it has to go before the flipped solid is stored.
  part.results.clear();
  built(part, id, {pin}, local);
  EXPECT_EQ(part.face_label(ref), "Pin: hole wall");
}

TEST(Labels, InsideFacesOfShellsAndInnerCopies) {
  auto part = part::Part::new_();
  part.add("Boss", FeatureKind::Import{});
  const auto shell = part.add("Shell 1", FeatureKind::Shell{});
  // The cavity's floor faces up in the solid: an inside bottom face.
  const auto cavity = testing::named_box(shell, {1, 1, 1}, {9, 9, 9});
  // The kind of the feature decides here: the same upward face made by an import reads "top face",
  // and made by a Shell it reads "inside bottom face".
  built(part, shell, {cavity.body}, cavity.local);
  EXPECT_EQ(part.face_label(cavity.face(PZ)), "Shell 1: inside bottom face");

  // Another kind names its inner faces inside(L) of one of its local tags.
  auto thin = part::Part::new_();
  const auto wall = thin.add("Wall", FeatureKind::Import{});
  auto body = *cadkernel::ops::primitives::make_box({0, 0, 0}, {4, 4, 4});
  std::vector<std::uint64_t> own;
  // The six faces get local tags 100 to 105, but the body carries the inside_tag of each, salted
  // with the feature id. The stamped list holds the plain tags, so the label must derive the
  // inside tags from it to recognise the face.
  for (std::size_t i = 0; i < body.faces.size(); ++i) {
    own.push_back(100 + i);
    body.faces[i].tag = salted_tag(cadkernel::topo::naming::inside_tag(100 + i), wall);
  }
  std::size_t up = 0;
  while (testing::outward(body.faces[up]).z < 0.5) ++up;
  built(thin, wall, {body}, own);
  EXPECT_EQ(thin.face_label({wall, cadkernel::topo::naming::inside_tag(100 + up), {}}), "Wall: inside bottom face");
}

TEST(Labels, FallbackWordsWhenTheFaceIsGone) {
  auto part = part::Part::new_();
  ombric_sketch::model::Sketch sketch;
  const auto line = sketch.add_line(0, 0, 10, 0);
  const auto arc = sketch.add_arc(0, 0, 1, 0, 0, 1);
  const auto s = part.add_sketch("Sketch 1", sketch, {});
  const auto e = part.add("Extrude 1", testing::extrude(s));
  built(part, s, {});
  // Both results hold no bodies, so no face can be found and the words must come from the tag, the
  // sketch and the stamped list.
  built(part, e, {}, {5000000000, 6000000000});
  // Tags 1 and 2 are the caps, and an entity id plus 10 is its side. 9999 points to entity 9989,
  // which the sketch does not have, so the curve type is left out. 6000000000 is second in the
  // stamped list. 4294967306 is 2^32 + 10 and lies past the side tags, while 9 lies between caps
  // and sides, so both are plain "a face".
  const struct {
    std::uint64_t tag;
    const char* words;
  } cases[] = {
      {1, "Extrude 1: start cap"},
      {2, "Extrude 1: end cap"},
      {line + 10, "Extrude 1: side of a line"},
      {arc + 10, "Extrude 1: side of an arc"},
      {9999, "Extrude 1: side face"},
      {6000000000, "Extrude 1: face 2"},
      {4294967306, "Extrude 1: a face"},
      {9, "Extrude 1: a face"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(part.face_label({e, c.tag, {}}), c.words) << c.tag;
    EXPECT_EQ(part.face_detail({e, c.tag, {}}), c.words) << c.tag;
  }
  // A side tag of a feature the part no longer has.
  EXPECT_EQ(part.face_detail({999, line + 10, {}}), "a deleted feature: side face");
}

TEST(Labels, DeletedFeatures) {
  BossPart p;
  const FaceRef top = p.box.face(PZ);
  ASSERT_TRUE(p.part.remove(p.boss).has_value());
  // The name outlives the feature, whereas id 999 below was not added to the part and gets "a
  // deleted feature".
  EXPECT_EQ(p.part.feature_label(p.boss), "deleted Boss");
  // Its faces still stand in the built model.
  EXPECT_EQ(p.part.face_label(top), "Boss (deleted): top face");
  EXPECT_EQ(p.part.instance_face_label(top), "Boss (deleted): top face");
  EXPECT_EQ(p.part.face_label({999, 5, {}}), "a deleted feature: a face");
}

TEST(Labels, EdgesAndCornersSayRepeatedWordsOnce) {
  BossPart p;
  EXPECT_EQ(p.part.edge_label(p.box.edge(PZ, NX)), "Boss: top face / Boss: left face");
  // Two faces that cannot be found read alike.
  EXPECT_EQ(p.part.edge_label({{FaceRef{p.boss, 123456789012, {}}, FaceRef{p.boss, 123456789013, {}}}, {}}),
            "Boss: an edge between two faces");
  const FaceRef t = p.box.face(PZ), s = p.box.face(NX);
  // Neighbouring repeats are joined, so t, t, s gives two names. In t, s, t the repeats are apart,
  // and all three stay.
  EXPECT_EQ(p.part.vertex_label({{t, t, s}, {}}), "Boss: top face / Boss: left face");
  EXPECT_EQ(p.part.vertex_label({{t, s, t}, {}}), "Boss: top face / Boss: left face / Boss: top face");
  EXPECT_EQ(p.part.vertex_label({{t, s, p.box.face(PY)}, {}}), "Boss: top face / Boss: left face / Boss: back face");
}

TEST(Labels, SaidOnceAndBetween) {
  // The text is split at the first colon, a leading "a " is dropped and an s is added. Equal texts
  // without a colon give nothing. In "A: b: a c" the rest is "b: a c", which does not begin with
  // "a ", so it stays whole and becomes "b: a cs".
  const struct {
    const char* a;
    const char* b;
    std::optional<std::string> once;
  } cases[] = {
      {"Boss: a face", "Boss: a face", "Boss: an edge between two faces"},
      {"Boss: top face", "Boss: top face", "Boss: an edge between two top faces"},
      {"Boss: top face", "Boss: left face", std::nullopt},
      {"no colon", "no colon", std::nullopt},
      {"A: b: a c", "A: b: a c", "A: an edge between two b: a cs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label::said_once(c.a, c.b), c.once) << c.a;
    // Where said_once gives nothing, between names both sides, even if they are equal: "the edge
    // between no colon and no colon".
    EXPECT_EQ(label::between(c.a, c.b), c.once ? *c.once : std::string("the edge between ") + c.a + " and " + c.b);
  }
  EXPECT_EQ((label::Instance{2, 4, true}).text(), "copy 2 of 4");
  EXPECT_EQ((label::Instance{1, 3, false}).text(), "1 of 3");
}

TEST(Labels, PlanesAndAxes) {
  BossPart p;
  const auto plane = p.part.add("Plane 1", FeatureKind::Datum{});
  const auto axis = p.part.add("", FeatureKind::Axis{});
  const FaceRef top = p.box.face(PZ), left = p.box.face(NX), back = p.box.face(PY);
  const feature::VertexRef corner{{top, left, back}, {}};
  using feature::Placement;
  EXPECT_EQ(p.part.placement_label(Placement::Plane{}), "fixed plane");
  EXPECT_EQ(p.part.placement_label(Placement::Datum{plane}), "Plane 1");
  EXPECT_EQ(p.part.placement_label(Placement::Face{top}), "Boss: top face");
  EXPECT_EQ(p.part.placement_label(Placement::Vertex{corner, plane}),
            "through Boss: top face / Boss: left face / Boss: back face parallel to Plane 1");
  using feature::AxisRef;
  using C = interface::Connector;
  EXPECT_EQ(p.part.axis_label(AxisRef::Datum{axis}), "Axis");
  EXPECT_EQ(p.part.axis_label(AxisRef::Along{C::Edge{p.box.edge(PZ, NX)}}), "Boss: top face / Boss: left face");
  EXPECT_EQ(p.part.axis_label(AxisRef::Along{C::Face{top}}), "Boss: top face");
  EXPECT_EQ(p.part.axis_label(AxisRef::Along{C::Plane{Placement::Datum{plane}}}), "Plane 1");
  // The last two faces are the same, so this corner reads as two names wherever it appears below.
  const feature::VertexRef low{{top, left, left}, {}};
  EXPECT_EQ(p.part.axis_label(AxisRef::Points{low, low}),
            "Boss: top face / Boss: left face \u2192 Boss: top face / Boss: left face");
  EXPECT_EQ(p.part.axis_label(AxisRef::Planes{Placement::Datum{plane}, Placement::Face{top}}),
            "Plane 1 \u00d7 Boss: top face");
  EXPECT_EQ(p.part.axis_label(AxisRef::Normal{Placement::Datum{plane}, low}),
            "normal to Plane 1 through Boss: top face / Boss: left face");
}

TEST(Labels, RegionsOfMultiRegionFeatures) {
  auto part = part::Part::new_();
  const auto s = part.add("Sketch 1", FeatureKind());
  FeatureKind::ExtrudeEnds two;
  two.sketch = s;
  region::RegionKey a{{{5, 0}, {6, 0}}};
  region::RegionKey b{{{7, 0}, {8, 2}}};
  two.regions = {a, b};
  const auto e = part.add("", two);
  // h folds the numbers of region b in order: 7, then 8, then 2. The zero after 7 is not folded
  // in; adding it would give another hash, and the cap tag built from h below would match no
  // region.
  std::uint64_t h = 0;
  h = salted_tag(7, h);
  h = salted_tag(8, h);
  h = salted_tag(2, h);
  // Plain 1 is the cap of the first region, while the second region's cap is 1 salted with h.
  // Sides are entity id plus 10: 15 is entity 5 of region a, 17 is entity 7 of region b, and 2
  // with 18 stands for the pair {8, 2}. Plain 18 lacks that 2 and so belongs to neither region.
  const struct {
    std::uint64_t tag;
    std::optional<label::Instance> instance;
  } cases[] = {
      {1, label::Instance{1, 2, false}},
      {15, label::Instance{1, 2, false}},
      {17, label::Instance{2, 2, false}},
      {salted_tag(2, 18), label::Instance{2, 2, false}},
      {salted_tag(1, h), label::Instance{2, 2, false}},
      {18, std::nullopt},
      {salted_tag(1, 0), std::nullopt},  // a stamped local tag is no kernel tag
  };
  for (const auto& c : cases) EXPECT_EQ(part.face_instance({e, c.tag, {}}), c.instance) << c.tag;
  EXPECT_EQ(part.instance_face_label({e, 17, {}}), "Extrude 1 (2 of 2): side face");
  // One region: no instance.
  FeatureKind::ExtrudeEnds one = two;
  // A single region gets no instance, although the same region a was 1 of 2 above.
  one.regions = {a};
  const auto single = part.add("", one);
  EXPECT_EQ(part.face_instance({single, 1, {}}), std::nullopt);
  EXPECT_EQ(part.instance_face_label({single, 1, {}}), "Extrude 2: start cap");
}

TEST(Labels, CopiesOfPatterns) {
  auto part = part::Part::new_();
  const auto seed = part.add("Boss", FeatureKind::Import{});
  FeatureKind::Pattern pattern;
  pattern.seeds = {seed};
  const auto pat = part.add("", pattern);
  auto tool = *cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1});
  for (std::size_t i = 0; i < tool.faces.size(); ++i) tool.faces[i].tag = 40 + i;
  part::FeatureResult r;
  r.feature_id = seed;
  r.tools = std::make_shared<const std::vector<std::pair<cadkernel::topo::Solid, feature::Mode>>>(
      1, std::pair{tool, feature::Mode::Add});
  part.results.push_back(r);
  // The salts nest from the inside: 0 with the seed's id, then the copy number, then the face's
  // tag. The labels have to build the same nest to recognise a copy, so another order would match
  // nothing.
  const auto copy_tag = [&](std::uint64_t t, std::uint64_t c) {
    return salted_tag(t, salted_tag(c, salted_tag(0, seed)));
  };
  // Four entries, copies 1 to 3 made.
  built(part, pat, {}, {copy_tag(40, 1), copy_tag(41, 2), copy_tag(42, 3), 5});
  // The tag of face 43 in copy 2 is not in the stamped list. It is still recognised, as 43 is on
  // the seed's tool, and the 3 comes from the copies found in the list.
  EXPECT_EQ(part.face_instance({pat, copy_tag(43, 2), {}}), (label::Instance{2, 3, true}));
  EXPECT_EQ(part.face_instance({pat, 5, {}}), std::nullopt);
  EXPECT_EQ(part.instance_face_label({pat, copy_tag(43, 2), {}}), "Mirror 1 (copy 2 of 3): a face");
  // Only copy 1 among its faces: no instance.
  part.results.pop_back();
  // The seed's result and its tool remain, so the tag could still be traced to copy 1. One copy
  // alone gets no number.
  built(part, pat, {}, {copy_tag(40, 1), 5});
  EXPECT_EQ(part.face_instance({pat, copy_tag(40, 1), {}}), std::nullopt);
}

}  // namespace
}  // namespace ombric_part
