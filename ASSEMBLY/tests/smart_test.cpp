// Smart mates on a plate with a through hole: hinted and connector mates by what the ray hits, the
// headed bolt's Fastened mate at either entry of the hole, the caps of a hole, and the hints read from
// a design.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/smart.hpp"
#include "preview_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace preview_fixture;
using K = model::MateKind;

// Makes a cylinder of radius 2.5 and height 12 with one of two ways to ask for mates. The hinted
// form names its connector and kind in a property; the other has no property and relies on the
// connector names "axis" and "face". The faces are looked up in a built copy and then stored in
// the part.
ombric_part::part::Part with_round_connectors(const std::string& name, bool hinted) {
  auto part = one_body(name, prim::make_cylinder(Frame{}, 2.5, 12).value());
  const auto built = built_copy(part);
  if (hinted) {
    (void)part.set_connector("pin", Connector::Face{cylinder_face(built, 2.5).value()});
    (void)part.transact([](ombric_part::part::State& s) { s.meta.props["mate_ref_1"] = "pin concentric"; });
  } else {
    (void)part.set_connector("axis", Connector::Face{cylinder_face(built, 2.5).value()});
    (void)part.set_connector("face", Connector::Face{plane_face(built, {0, 0, -1}, 0).value()});
  }
  return part;
}

// The plate fixed at the origin; designs to drop held beside it.
struct SmartRig : ::testing::Test {
  Rig rig;
  std::uint64_t base = 0;

  // Only the plate is placed. The other designs are merely held, so a drop is what would bring
  // them in as a second instance. The bolt and the pin get no hint property here, which leaves the
  // bolt's mate to come from its shape.
  void SetUp() override {
    rig.hold("base.part", base_design());
    rig.hold("dowel.part", with_round_connectors("Dowel", true));
    rig.hold("plug.part", with_round_connectors("Plug", false));
    rig.hold("bolt.part", one_body("Bolt", headed_bolt(12)));
    rig.hold("pin.part", pin_design());
    base = rig.place("base.part", "Base", Frame{}, true);
  }
  // Tests give two points on the ray, and the direction passed on is their difference, which is
  // not of unit length.
  std::optional<preview::Preview> drop(const std::string& file, const std::string& name, Vec3 from, Vec3 towards,
                                       bool flipped = false) {
    return smart::suggest_drop_flipped(rig.a, rig.lib, rig.source(file), name, from, towards - from, flipped);
  }
  // These references are built the way the tests expect the suggestions to be, so a whole end can
  // be compared with ==, path and target together.
  model::ConnRef hole() const { return Rig::face(base, cylinder_face(rig.built("base.part"), 3)); }
  model::ConnRef top() const { return Rig::face(base, plane_face(rig.built("base.part"), {0, 0, 1}, 5)); }
  model::ConnRef bottom() const { return Rig::face(base, plane_face(rig.built("base.part"), {0, 0, -1}, 0)); }
};

// Unwraps an end made on the spot down to its sketch plane. A different alternative at any level
// makes std::get throw, which fails the test. The returned reference points into the end, so the
// mate must outlive it.
const ombric_sketch::plane::SketchPlane& plane_of(const model::ConnRef& end) {
  const auto& adhoc = std::get<model::Target::Adhoc>(end.target.kind);
  return std::get<ombric_part::feature::Placement::Plane>(std::get<Connector::Plane>(adhoc.connector.kind).plane.kind)
      .plane;
}

// The first ray passes beside the plate. The second does hit the plate, next to the hole, but the
// pin offers nothing to mate by. The copy of the state shows that asking for a suggestion leaves
// the assembly unchanged.
TEST_F(SmartRig, EmptySpaceGivesNothing) {
  EXPECT_FALSE(drop("dowel.part", "Dowel", {100, 100, 20}, {100, 100, 0}));
  const auto before = rig.a.state;
  EXPECT_FALSE(drop("pin.part", "Pin", {4, 0, 20}, {4, 0, 0}));  // a plain pin has no shoulder
  EXPECT_EQ(rig.a.state, before);
}

TEST_F(SmartRig, AHintedConnectorGoesConcentricToTheHoleWall) {
  // The id the new instance will take. The preview's mate already refers to it, although no such
  // instance exists until the preview is applied.
  const auto next = rig.a.next;
  for (const bool flipped : {false, true}) {
    // The ray enters through the mouth of the hole: at z 5 it is at x 3 * 15 / 17.5, about 2.57,
    // still inside radius 3. It then meets the wall at x 3, z 2.5, so the hit is the cylinder and
    // not the top face.
    const auto p = drop("dowel.part", "Dowel", {0, 0, 20}, {3, 0, 2.5}, flipped);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->mates.size(), 1U);
    const auto& m = p->mates[0];
    EXPECT_EQ(m.kind, K::Concentric);
    EXPECT_EQ(m.a, hole());
    EXPECT_EQ(m.b, Rig::named(next, "pin"));
    // For a hinted mate, flipped is passed into the mate's flip flag and both ends stay the same.
    // For the bolt below it picks another end instead.
    EXPECT_EQ(m.flip, flipped);
    ASSERT_TRUE(p->insertion);
    EXPECT_EQ(p->insertion->name, "Dowel");
    EXPECT_EQ(p->insertion->source, rig.source("dowel.part"));
    EXPECT_TRUE(p->summary.starts_with("Place Dowel: align these axes")) << p->summary;
  }
}

// Without a hint, the axis connector goes to the hole's wall and the face connector to a flat
// face, in that order. On a wall hit the flat face has to be found from the hole; on a flat hit
// the hole has to be found near the point.
TEST_F(SmartRig, AxisAndFaceConnectorsOnAHoleAndFarFromIt) {
  const auto near = drop("plug.part", "Plug", {0, 0, 20}, {3, 0, 2.5});
  ASSERT_TRUE(near);
  ASSERT_EQ(near->mates.size(), 2U);
  EXPECT_EQ(near->mates[0].kind, K::Concentric);
  EXPECT_EQ(near->mates[0].a, hole());
  EXPECT_EQ(std::get<model::Target::Named>(near->mates[0].b.target.kind).name, "axis");
  EXPECT_EQ(near->mates[1].kind, K::Coincident);
  EXPECT_EQ(near->mates[1].a, top());  // the cap turned against the ray
  EXPECT_EQ(std::get<model::Target::Named>(near->mates[1].b.target.kind).name, "face");

  // On the flat face beside the hole the wall is found; far from it, only the face.
  const auto beside = drop("plug.part", "Plug", {4, 0, 20}, {4, 0, 0});
  ASSERT_TRUE(beside);
  ASSERT_EQ(beside->mates.size(), 2U);
  EXPECT_EQ(beside->mates[0].a, hole());
  EXPECT_EQ(beside->mates[1].a, top());
  // This point is about 28 from the hole's axis, against 4 for the ray before, so the concentric
  // mate drops out and the face mate remains alone.
  const auto far = drop("plug.part", "Plug", {20, 20, 20}, {20, 20, 0});
  ASSERT_TRUE(far);
  ASSERT_EQ(far->mates.size(), 1U);
  EXPECT_EQ(far->mates[0].kind, K::Coincident);
  EXPECT_EQ(far->mates[0].a, top());
  // The new instance stands on the hit point, its z along the face normal.
  ASSERT_TRUE(far->insertion);
  EXPECT_NEAR(far->insertion->placement.o.distance({20, 20, 5}), 0.0, 1e-9);
  EXPECT_NEAR(far->insertion->placement.z.distance({0, 0, 1}), 0.0, 1e-12);
}

TEST_F(SmartRig, AHeadedBoltIsFastenedAtTheHolesEntry) {
  const auto next = rig.a.next;
  // The ray strikes the top face at (4, 0, 5), 1 outside the hole's wall, and the hole is still
  // found.
  const auto p = drop("bolt.part", "Bolt", {4, 0, 20}, {4, 0, 0});
  ASSERT_TRUE(p);
  ASSERT_EQ(p->mates.size(), 1U);
  const auto& m = p->mates[0];
  EXPECT_EQ(m.kind, K::Fastened);
  EXPECT_EQ(m.a.path, (model::Path{base}));
  EXPECT_EQ(m.b.path, (model::Path{next}));
  // The entry plane is centred on the hole's axis, not on the hit point at x 4, and its normal
  // points out of the plate.
  const auto& entry = plane_of(m.a);
  EXPECT_NEAR(entry.origin.z, 5, 1e-9);
  EXPECT_NEAR(std::hypot(entry.origin.x, entry.origin.y), 0, 1e-9);
  EXPECT_NEAR(entry.normal.z, 1, 1e-12);
  const auto& seat = plane_of(m.b);  // the underside of the head, facing along the shank
  EXPECT_NEAR(std::hypot(seat.origin.x, std::hypot(seat.origin.y, seat.origin.z)), 0, 1e-9);
  EXPECT_NEAR(seat.normal.z, 1, 1e-12);
  EXPECT_TRUE(p->summary.starts_with("Place Bolt: ")) << p->summary;
  EXPECT_TRUE(p->failures.empty()) << p->summary;

  // Flipped moves the bolt to the opposite mouth with the same ray: the entry is now at z 0 and
  // its normal points down.
  const auto other = drop("bolt.part", "Bolt", {4, 0, 20}, {4, 0, 0}, true);
  ASSERT_TRUE(other);
  ASSERT_EQ(other->mates.size(), 1U);
  EXPECT_NEAR(plane_of(other->mates[0].a).origin.z, 0, 1e-9);
  EXPECT_NEAR(plane_of(other->mates[0].a).normal.z, -1, 1e-12);

  // Applied to the unchanged assembly: the bolt and its mate in one step.
  const auto steps = rig.a.undo.size();
  // The first preview can still be applied because suggesting the second one changed nothing, so
  // the id it reserved is still the next free one. Instance and mate share one undo step, so a
  // single undo takes back both.
  const auto ids = rig.a.apply_preview(*p);
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_EQ(rig.a.undo.size(), steps + 1);
  ASSERT_EQ(rig.a.state.instances.size(), 2U);
  EXPECT_EQ(rig.a.state.instances.back().id, next);
  EXPECT_EQ(rig.a.state.instances.back().name, "Bolt");
  ASSERT_EQ(rig.a.state.mates.size(), 1U);
  EXPECT_EQ(rig.a.state.mates[0].id, (*ids)[0]);
  // The head sits on the plate and the shank runs down the hole.
  const auto& bolt = rig.a.state.instances.back().placement;
  // Fastening turns the two planes to face each other. The entry's normal is +z and so is the
  // seat's in the bolt's own frame, hence the placed bolt has its z pointing down. The seat lies
  // at the bolt's origin, which therefore lands at (0, 0, 5).
  EXPECT_NEAR(bolt.o.distance({0, 0, 5}), 0.0, 1e-6);
  EXPECT_NEAR(bolt.z.distance({0, 0, -1}), 0.0, 1e-6);
}

// Caps are the flat faces that close a hole at its two ends. A flat face has none, and a named
// connector gives none either.
TEST_F(SmartRig, CapsAndTheEntryOfAHole) {
  const auto r = rig.resolved();
  const auto caps = smart::caps(rig.lib, r, hole());
  ASSERT_EQ(caps.size(), 2U);
  std::vector<model::ConnRef> ends{caps[0].first, caps[1].first};
  // The order of the two caps is not promised, so both orders pass.
  EXPECT_TRUE((ends == std::vector<model::ConnRef>{top(), bottom()}) || (ends == std::vector<model::ConnRef>{bottom(), top()}));
  EXPECT_TRUE(smart::caps(rig.lib, r, top()).empty());
  EXPECT_TRUE(smart::caps(rig.lib, r, Rig::named(base, "top")).empty());

  const auto placed = query::placed(rig.lib, r);
  // The entry is the cap that faces against the direction: going down gives the top, going up the
  // bottom. The last argument swaps the choice.
  const auto down = smart::shaft_entry(rig.lib, r, placed, hole(), {0, 0, -1}, false);
  const auto up = smart::shaft_entry(rig.lib, r, placed, hole(), {0, 0, 1}, false);
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->first, top());
  EXPECT_EQ(up->first, bottom());
  EXPECT_EQ(smart::shaft_entry(rig.lib, r, placed, hole(), {0, 0, -1}, true)->first, bottom());
  // A part below the plate puts the middle of the scene in front of the bottom face.
  const auto under = rig.place("base.part", "Under", frame_at({0, 0, -40}), true);
  (void)under;
  // Both the resolution and the placed shapes must be taken again, since the earlier ones don't
  // contain the second plate.
  const auto r2 = rig.resolved();
  const auto placed2 = query::placed(rig.lib, r2);
  // The same direction gave the top face while the plate stood alone, so the position of the other
  // parts can outweigh the direction.
  EXPECT_EQ(smart::shaft_entry(rig.lib, r2, placed2, hole(), {0, 0, -1}, false)->first, bottom());
}

// Hints in the properties come first, and connector names are used when there are none.
TEST(SmartMateRefs, HintsThenAgreedConnectors) {
  const auto with = [](std::map<std::string, std::string> props, std::vector<std::string> connectors) {
    auto part = ombric_part::part::Part::new_();
    (void)part.transact([&](ombric_part::part::State& s) { s.meta.props = props; });
    // Every connector gets the same plane, even the one called "axis", so the results below can
    // only depend on the names.
    for (const auto& c : connectors) (void)part.set_connector(c, plane_connector({0, 0, 0}, {0, 0, 1}));
    return smart::mate_refs(part);
  };
  using Refs = std::vector<smart::MateRef>;
  EXPECT_EQ(with({{"mate_ref_1", "pin concentric"}}, {}), (Refs{{"pin", K::Concentric}}));
  // The hints come out in the order of their keys. The unknown kind "wobble" is skipped without
  // losing the hint after it, and the connector "axis" adds nothing because valid hints exist.
  EXPECT_EQ(with({{"mate_ref_3", "c limit_distance"}, {"mate_ref_1", "a ball"}, {"mate_ref_2", "b wobble"}}, {"axis"}),
            (Refs{{"a", K::Ball}, {"c", K::LimitDistance}}));
  // A hint without a kind is dropped, and the key mate_ref_4 is not read at all.
  EXPECT_EQ(with({{"mate_ref_1", "nokind"}, {"mate_ref_4", "d ball"}}, {}), Refs{});
  // The kind must be written in lower case to match.
  EXPECT_EQ(with({{"mate_ref_1", "pin Concentric"}}, {}), Refs{});
  // "seat" wins over "face" when both exist. Without "axis" neither of them is used, as the last
  // row shows.
  EXPECT_EQ(with({}, {"axis", "face", "seat"}), (Refs{{"axis", K::Concentric}, {"seat", K::Coincident}}));
  EXPECT_EQ(with({}, {"axis", "face"}), (Refs{{"axis", K::Concentric}, {"face", K::Coincident}}));
  EXPECT_EQ(with({}, {"axis"}), (Refs{{"axis", K::Concentric}}));
  EXPECT_EQ(with({}, {"seat", "face"}), Refs{});

  const auto a = model::ConnRef::adhoc({1}, model::Target::Named{"x"});
  const auto b = model::ConnRef::adhoc({2}, model::Target::Named{"y"});
  // Comparing whole mates shows that the helper sets the kind and the two ends and leaves every
  // other field at its default.
  const auto m = smart::mate(a, b);
  model::Mate expected;
  expected.kind = K::Fastened;
  expected.a = a;
  expected.b = b;
  EXPECT_EQ(m, expected);
}

}  // namespace
}  // namespace ombric_assembly
