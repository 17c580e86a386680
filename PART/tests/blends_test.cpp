// Fillets and chamfers on extruded and imported blocks: volumes against their closed forms, refusals in
// the feature's own words, edges on several bodies, the radius law's direction, rib rounds, rims and corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "edited_block.hpp"
#include "ombric_part/chamfer.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/part/result.hpp"

namespace ombric_part::testing {
namespace {

using K = feature::FeatureKind;
constexpr double BLEND_PI = std::numbers::pi;

// A 30 by 20 by 5 plate with a rib 4 wide and 10 tall standing on it across its width at x = 10 to 14.
Solid ribbed_plate() {
  // The rib stands on the plate without overlapping it, so the volume is 30 * 20 * 5 + 4 * 20 * 10
  // = 3800, the figure the tests below start from. The union is dereferenced unchecked and must
  // succeed.
  return *cadkernel::ops::boolean::union_(box_between({0, 0, 0}, {30, 20, 5}), box_between({10, 0, 5}, {14, 20, 15}));
}

// A 30 by 30 by 5 plate with a boss of radius 3 and height 5 standing at its middle.
Solid bossed_plate() {
  // The cylinder starts on the plate's top at z = 5 and ends at z = 10, so its foot circle and its
  // top rim can be picked by height alone.
  const auto boss = cadkernel::ops::primitives::make_cylinder(
      cadkernel::math::Frame::new_({15, 15, 5}, {0, 0, 1}, {1, 0, 0}), 3.0, 5.0);
  return *cadkernel::ops::boolean::union_(box_between({0, 0, 0}, {30, 30, 5}), *boss);
}

K::Blend blend_of(feature::BlendKind kind, std::vector<feature::EdgeRef> edges, double size) {
  return K::Blend{kind, std::move(edges), size};
}

// The distance is laid on one of the edge's two faces and the other value on the second; flip
// swaps the two faces.
K::Chamfer unequal(feature::EdgeRef edge, double distance, feature::ChamferOther other, bool flip = false) {
  K::Chamfer c;
  c.edges = {std::move(edge)};
  c.distance = distance;
  c.other = other;
  c.flip = flip;
  return c;
}

TEST(Blends, VolumesOnExtrudedBlocksAgainstTheirClosedForms) {
  using feature::ChamferOther;
  struct BlendVolumeRow {
    const char* what;
    double w, h, depth;
    Vec3 edge;  // the middle of the picked edge, or the vertex
    // A function and not a finished feature, because edge and vertex references can be made only
    // from the block that the row builds.
    std::function<FeatureKind(const EditedBlock&, Vec3)> kind;
    double volume;
  };
  const auto fillet = [](double r) {
    // The radius is captured by value, since the outer call has returned by the time the row runs
    // this.
    return [r](const EditedBlock& b, Vec3 at) -> FeatureKind {
      return blend_of(feature::BlendKind::Fillet, {b.edge_near(at)}, r);
    };
  };
  // The cut section times the edge length gives each volume. A fillet on a square edge removes (1
  // - π/4) r² per unit of length, so r = 2 over 10 mm takes (4 - π) * 10. A chamfer takes half the
  // product of its legs: 2 and 2 remove 20, 1 and 2 remove 10. A vertex chamfer cuts off a
  // tetrahedron of a sixth of the product: 1 * 2 * 3 / 6 = 1.
  const BlendVolumeRow rows[] = {
      {"fillet r 2 on a 10 mm edge", 10, 20, 30, {5, 0, 30}, fillet(2), 6000 - (4 - BLEND_PI) * 10},
      {"chamfer 2", 10, 20, 30, {5, 0, 30},
       [](const EditedBlock& b, Vec3 at) -> FeatureKind {
         return blend_of(feature::BlendKind::Chamfer, {b.edge_near(at)}, 2);
       },
       5980},
      {"unequal chamfer 1 and 2", 10, 20, 30, {5, 0, 30},
       [](const EditedBlock& b, Vec3 at) -> FeatureKind {
         return unequal(b.edge_near(at), 1, ChamferOther::Distance{2});
       },
       5990},
      {"unequal chamfer flipped", 10, 20, 30, {5, 0, 30},
       [](const EditedBlock& b, Vec3 at) -> FeatureKind {
         // Flipping swaps the legs but not their product, so the volume cannot tell the two apart.
         // The next test looks at where the legs lie.
         return unequal(b.edge_near(at), 1, ChamferOther::Distance{2}, true);
       },
       5990},
      {"angle 45° and 1 on a square edge", 10, 20, 30, {5, 0, 30},
       [](const EditedBlock& b, Vec3 at) -> FeatureKind {
         return unequal(b.edge_near(at), 1, ChamferOther::Angle{BLEND_PI / 4});
       },
       5995},
      {"cube 10, fillet r 1", 10, 10, 10, {5, 0, 10}, fillet(1), 1000 - (1 - BLEND_PI / 4) * 10},
      {"cube 10, vertex chamfer 1", 10, 10, 10, {10, 10, 10},
       [](const EditedBlock& b, Vec3 at) -> FeatureKind { return K::VertexChamfer{b.vertex_at(at), 1, {}}; },
       1000 - 1.0 / 6.0},
      {"cube 10, vertex chamfer 1, 2 and 3", 10, 10, 10, {10, 10, 10},
       [](const EditedBlock& b, Vec3 at) -> FeatureKind {
         return K::VertexChamfer{b.vertex_at(at), 1, std::pair{2.0, 3.0}};
       },
       1000 - 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EditedBlock b(row.w, row.h, row.depth);
    const auto r = b.add(row.kind(b, row.edge));
    ASSERT_FALSE(r.error) << failure_of(r);
    // The tolerance is relative to the expected volume, as the blocks differ in size.
    EXPECT_NEAR(volume_after(r), row.volume, row.volume * 1e-9);
    EXPECT_FALSE(r.stamped.empty());
  }
}

TEST(Blends, UnequalChamferLaysTheFirstDistanceOnTheReferenceFace) {
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flipped" : "as picked");
    EditedBlock b(10, 20, 30);
    const auto edge = b.edge_near({5, 0, 30});
    // The first of the edge's faces is the reference face, or the second when flipped.
    const auto reference = b.part.resolve(edge.faces[flip ? 1 : 0]);
    ASSERT_TRUE(reference);
    const auto& face = b.bodies()[reference->body].faces[reference->index];
    // The test does not assume which face the edge lists first. It asks the face's normal at the
    // picked edge: pointing up means the top, otherwise it is the front.
    const bool on_top = face.normal_at({5, 0, 30}).z > 0.5;
    const auto r = b.add(unequal(edge, 1, feature::ChamferOther::Distance{2}, flip));
    ASSERT_FALSE(r.error) << failure_of(r);
    // The bevel leaves the top at y = leg on the top face and the front at z = 30 - leg on the front face.
    double top_leg = INFINITY, front_leg = INFINITY;
    // On the top face the vertex nearest the old edge has y equal to the leg there; on the front
    // face the highest vertex has z = 30 less its leg. With 1 on the top and 2 on the front these
    // are y = 1 and z = 28. Starting from infinity makes the checks fail if no vertex lies on a
    // face.
    for (const Vec3 v : r.bodies->front().vertices) {
      if (std::fabs(v.z - 30) < 1e-9) top_leg = std::min(top_leg, v.y);
      if (std::fabs(v.y) < 1e-9) front_leg = std::min(front_leg, 30 - v.z);
    }
    EXPECT_NEAR(top_leg, on_top ? 1 : 2, 1e-9);
    EXPECT_NEAR(front_leg, on_top ? 2 : 1, 1e-9);
  }
}

TEST(Blends, RefusalsInTheFeaturesOwnWords) {
  EditedBlock b(10, 20, 30);
  const auto edge = b.edge_near({5, 0, 30});
  const auto corner = b.vertex_at({10, 20, 30});
  struct BlendRefusalRow {
    const char* what;
    FeatureKind kind;
    std::string sentence;
  };
  // The first row has two faults and fixes their order: the missing edge is reported, not the size
  // of 0. NaN has a row of its own because it compares false with any number, so a check for sizes
  // of 0 or less would let it through. The vertex chamfer of 10 equals the shortest edge at the
  // corner, and equal already counts as too long.
  const BlendRefusalRow rows[] = {
      {"no edge comes before the size", blend_of(feature::BlendKind::Fillet, {}, 0), "no edge selected"},
      {"negative fillet", blend_of(feature::BlendKind::Fillet, {edge}, -1), "the fillet size must be positive, not -1"},
      {"zero chamfer", blend_of(feature::BlendKind::Chamfer, {edge}, 0), "the chamfer size must be positive, not 0"},
      {"NaN fillet", blend_of(feature::BlendKind::Fillet, {edge}, NAN), "the fillet size must be positive, not NaN"},
      {"full round without its second side", K::FullRound{{b.face_near({0, 10, 15})}, {b.face_near({5, 10, 30})}, {}},
       "pick the rib's two sides and its top"},
      {"face fillet radius", K::FaceFillet{{}, {}, 0}, "the fillet radius must be positive, not 0"},
      {"face fillet sets", K::FaceFillet{{b.face_near({5, 10, 30})}, {}, 1}, "pick the two sets of faces to round between"},
      {"variable radii", K::VariableFillet{edge, corner, 3, -1}, "both radii must be positive, not 3 and -1"},
      {"variable from a vertex off the edge", K::VariableFillet{edge, corner, 3, 1},
       "pick an end of the edge for where the radius starts"},
      {"unequal chamfer without edges", unequal(edge, 1, feature::ChamferOther::Distance{1}), ""},
      {"chamfer angle 0", unequal(edge, 1, feature::ChamferOther::Angle{0}),
       "a chamfer angle of 0° does not meet the other face; use a smaller angle"},
      {"chamfer distance 0", unequal(edge, 1, feature::ChamferOther::Distance{0}), "chamfer distances must be positive"},
      {"vertex chamfer as long as its edge", K::VertexChamfer{corner, 10, {}},
       "a chamfer distance of 10 is longer than an edge at the corner; make it smaller"},
      {"vertex chamfer distance", K::VertexChamfer{corner, 1, std::pair{0.0, 1.0}}, "chamfer distances must be positive"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto kind = row.kind;
    std::string want = row.sentence;
    // An empty sentence marks the row that needs a chamfer without edges. The helper takes one
    // edge, so the list is cleared here, on a copy because the rows are const.
    if (want.empty()) {
      kind.as<K::Chamfer>()->edges.clear();
      want = "pick the edges to chamfer";
    }
    const auto got = b.compute(kind);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), want);
  }
}

TEST(Blends, SheetBodiesAndFilletsTooBigForTheirFaces) {
  // A box without its top is a sheet.
  Solid open = box_between({0, 0, 0}, {10, 10, 10});
  EditedBlock b({open});
  // The picked edge lies at the bottom, away from the top face that is removed, so its own two
  // faces are still there and the refusal is about the body being open.
  const auto edge = b.edge_near({5, 0, 0});
  Solid sheet = b.bodies().front();
  const auto top = b.part.resolve(b.face_near({5, 5, 10}));
  // Only the face is taken out of the copied body; the block in b stays closed and serves the
  // calls below.
  sheet.faces.erase(sheet.faces.begin() + static_cast<std::ptrdiff_t>(top->index));
  const std::vector<Solid> sheets{sheet};
  const auto refused = part::Part::blend(1, sheets, false, {&edge, 1}, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "this operation needs solid bodies, not a Sheet body");

  // A kernel text that names raw elements is put behind the advice.
  const auto big = part::Part::blend(1, b.bodies(), false, {&edge, 1}, 20);
  ASSERT_FALSE(big);
  const std::string head = "the fillet (20) is too big for the faces beside these edges; try a smaller size\n";
  // The advice comes first and ends in a line break, and the kernel's text follows it. The
  // remainder must still be recognised as internal, so that it can be told from the words meant
  // for the user.
  ASSERT_EQ(big.error().substr(0, head.size()), head) << big.error();
  EXPECT_TRUE(part::is_internal(big.error().substr(head.size())));
  // In a rebuild the failure names the largest size that fits, and that size is taken.
  EditedBlock block(10, 20, 30);
  const auto edge10 = block.edge_near({5, 0, 30});
  // The edge runs along x between the top face, 20 wide, and the front face, 30 tall. A radius of
  // 25 does not fit on the top.
  const auto r = block.add(blend_of(feature::BlendKind::Fillet, {edge10}, 25));
  ASSERT_TRUE(r.error);
  // A reverse search limited to position 0 gives 0 exactly when the text starts with these words.
  EXPECT_EQ(r.error->message.rfind("A fillet of 25 mm is too large for ", 0), 0u) << r.error->message;
  ASSERT_TRUE(r.error->largest);
  EXPECT_LT(*r.error->largest, 25);
  EXPECT_TRUE(part::Part::blend(1, *block.part.results[1].bodies, false, {&edge10, 1}, *r.error->largest));
  // A lost reference is not a kernel text and goes out as it is.
  feature::EdgeRef lost = edge;
  // A changed tag matches no face of the body, so the edge can no longer be found.
  lost.faces[0].tag += 12345;
  const auto missing = part::Part::blend(1, b.bodies(), false, {&lost, 1}, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("reference lost", 0), 0u) << missing.error();
}

// Where a round meets the face beside it the faces meet smoothly: a fillet or chamfer picking that edge, alone
// or beside a sharp one, says which edge it is and why, points at its faces, and offers no smaller size.
TEST(Blends, SmoothEdgeOfAnEarlierRoundIsNamed) {
  for (const bool chamfer : {false, true}) {
    for (const bool with_sharp : {false, true}) {
      SCOPED_TRACE(std::string(chamfer ? "chamfer" : "fillet") + (with_sharp ? " beside a sharp edge" : " alone"));
      EditedBlock b(10, 20, 30);
      ASSERT_FALSE(b.add(blend_of(feature::BlendKind::Fillet, {b.edge_near({10, 20, 15})}, 2)).error);
      // The fillet of radius 2 on the upright edge at (10, 20) meets the side faces at (10, 18)
      // and (8, 20). These two lines are the smooth edges.
      const auto smooth = b.edge_near({10, 18, 15});
      std::vector<feature::EdgeRef> edges{smooth};
      // The sharp edge goes in front, so the smooth one is not simply the first pick. The message
      // and culprits must still name the smooth one alone.
      if (with_sharp) edges.insert(edges.begin(), b.edge_near({5, 0, 30}));
      const auto r = b.add(blend_of(chamfer ? feature::BlendKind::Chamfer : feature::BlendKind::Fillet, edges, 1));
      ASSERT_TRUE(r.error);
      // The expected name is built from the part's own face labels, so the test holds the sentence
      // around them and not how faces are labelled.
      const std::string named = label::between(b.part.face_label(smooth.faces[0]), b.part.face_label(smooth.faces[1]));
      EXPECT_EQ(r.error->message, b.part.feature_label(b.last) + " can't be made: " + named +
                                      " is smooth, the faces meet with no corner to " + (chamfer ? "bevel" : "round") +
                                      ". Pick only sharp edges");
      EXPECT_EQ(r.error->culprits, (std::vector<feature::FaceRef>{smooth.faces[0], smooth.faces[1]}));
      EXPECT_FALSE(r.error->largest);
      ASSERT_TRUE(r.error->detail);
      // The message is in the user's words; the kernel's own reason is kept beside it in the
      // detail.
      EXPECT_NE(r.error->detail->find(cadkernel::ops::blend::SMOOTH_EDGE), std::string::npos) << *r.error->detail;
    }
  }
  // Both edges of the round, with a sharp one between them: counted, and all four faces pointed at.
  EditedBlock b(10, 20, 30);
  ASSERT_FALSE(b.add(blend_of(feature::BlendKind::Fillet, {b.edge_near({10, 20, 15})}, 2)).error);
  const auto side = b.edge_near({10, 18, 15});
  const auto back = b.edge_near({8, 20, 15});
  const auto r = b.add(blend_of(feature::BlendKind::Fillet, {side, b.edge_near({5, 0, 30}), back}, 1));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, b.part.feature_label(b.last) +
                                  " can't be made: 2 of its edges are smooth, the faces meet with no corner to round. "
                                  "Pick only sharp edges");
  // The faces come in the order of the picks, the pair of the first smooth edge and then that of
  // the second, and the sharp edge between them adds none.
  EXPECT_EQ(r.error->culprits, (std::vector<feature::FaceRef>{side.faces[0], side.faces[1], back.faces[0], back.faces[1]}));
}

// An edge beside a freeform face (an imported twisted loft's) whose blend is not the fillet made there: named by
// its faces, with the kernel's reason and what to do, its faces pointed at, and no smaller size offered.
TEST(Blends, EdgeBesideAFreeformFaceIsNamed) {
  using cadkernel::math::Frame;
  using cadkernel::profile::Profile;
  using cadkernel::profile::Seg2;
  // Four lines joined end to end and closing on the start, around the centre, with h as half the
  // side.
  const auto square = [](double h) {
    return std::vector<Seg2>{Seg2::line({-h, -h}, {h, -h}), Seg2::line({h, -h}, {h, h}), Seg2::line({h, h}, {-h, h}),
                             Seg2::line({-h, h}, {-h, -h})};
  };
  const auto base = *Profile::new_(Frame{Vec3{0, 0, 0}}, square(10), {});
  // The upper square has sides of 12 against 20 below and is turned by 0.3 radians. The turn
  // twists the loft's side faces, so they are not planes.
  const auto top = *Profile::new_(Frame::new_({0, 0, 20}, {0, 0, 1}, {std::cos(0.3), std::sin(0.3), 0}), square(6), {});
  const auto loft = cadkernel::ops::freeform::loft(std::vector<Profile>{base, top});
  ASSERT_TRUE(loft.has_value()) << loft.error().display();
  // The sentence shared by both refusals. It is searched for in the detail too, which shows that
  // the message passes on the kernel's reason.
  static constexpr std::string_view ONLY =
      "a face beside it is a freeform surface, and blends are made there only along a convex edge swept along its "
      "path, ending square on plane faces at both ends; ";
  struct Case {
    Vec3 near;
    feature::BlendKind kind;
    std::string_view says;
  };
  // The first pick lies halfway up, on the slanting edge between two twisted sides. The second is
  // on the straight edge where a side meets the flat base. Each fails the kernel's condition in
  // its own way, so the endings differ.
  const Case cases[] = {
      {{8, -8, 10},
       feature::BlendKind::Chamfer,
       "can't be bevelled: a face beside it is a freeform surface, and blends are made there only along a convex "
       "edge swept along its path, ending square on plane faces at both ends; this edge does not end on a plane face "
       "square to it at both ends"},
      {{0, -10, 0},
       feature::BlendKind::Fillet,
       "can't be rounded: a face beside it is a freeform surface, and blends are made there only along a convex edge "
       "swept along its path, ending square on plane faces at both ends; this edge is straight or circular, not one "
       "swept along a path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EditedBlock b({*loft});
    const auto edge = b.edge_near(c.near);
    const auto r = b.add(blend_of(c.kind, {edge}, 1));
    ASSERT_TRUE(r.error);
    const std::string named = label::between(b.part.face_label(edge.faces[0]), b.part.face_label(edge.faces[1]));
    EXPECT_EQ(r.error->message, b.part.feature_label(b.last) + " can't be made: " + named + " " + std::string(c.says));
    EXPECT_EQ(r.error->culprits, (std::vector<feature::FaceRef>{edge.faces[0], edge.faces[1]}));
    EXPECT_FALSE(r.error->largest);
    ASSERT_TRUE(r.error->detail);
    EXPECT_NE(r.error->detail->find(ONLY), std::string::npos) << *r.error->detail;
  }
}

TEST(Blends, EdgesOnSeveralBodiesOneCallPerBodyInPlace) {
  EditedBlock b({box_between({0, 0, 0}, {10, 10, 10}), box_between({20, 0, 0}, {30, 10, 10}),
                 box_between({40, 0, 0}, {50, 10, 10})});
  // Picks on the third body come first, then two on the first.
  const std::vector<feature::EdgeRef> edges{b.edge_near({45, 0, 10}), b.edge_near({5, 0, 10}), b.edge_near({0, 5, 10})};
  // The picks are sorted by body, but the result keeps the bodies in their old places, whatever
  // order the picks came in.
  const auto made = part::Part::blend(7, b.bodies(), false, edges, 1);
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->bodies->size(), 3u);
  const auto vol = [&](std::size_t i) { return cadkernel::query::mass_props((*made->bodies)[i]).volume; };
  // Two edges meeting at a corner: each loses its quarter round, the corner keeps a sphere's eighth.
  const double one = (1 - BLEND_PI / 4) * 10;
  EXPECT_NEAR(vol(2), 1000 - one, 1e-9 * 1000);
  // No pick lies on the second body, so it must come through unchanged, with its six faces and the
  // same vertices.
  EXPECT_NEAR(vol(1), 1000, 1e-12);
  EXPECT_TRUE((*made->bodies)[1].faces.size() == 6 && (*made->bodies)[1].vertices == b.bodies()[1].vertices);
  // The first body matches one kernel call with both its edges, in pick order.
  const auto at0 = b.part.resolve_edge(edges[1]);
  const auto at1 = b.part.resolve_edge(edges[2]);
  // Both indices belong to the body as it stands before the blend, so they go into one call. After
  // a first fillet the second index could mean another edge.
  const std::size_t both[] = {at0->index, at1->index};
  const auto direct = cadkernel::ops::blend::fillet(b.bodies()[0], both, 1);
  ASSERT_TRUE(direct);
  EXPECT_EQ((*made->bodies)[0].vertices, direct->vertices);
  EXPECT_NEAR(vol(0), cadkernel::query::mass_props(*direct).volume, 1e-12);
}

TEST(Blends, VariableFilletFromEitherEnd) {
  EditedBlock b(10, 10, 10);
  const auto edge = b.edge_near({5, 0, 10});
  const auto at = b.part.resolve_edge(edge);
  const auto& e = b.bodies()[at->body].edges[at->index];
  const Vec3 first = b.bodies()[at->body].vertices[e.v0];
  const Vec3 second = b.bodies()[at->body].vertices[e.v1];
  const auto law_of = [&](double start, double end) {
    // The law runs from the edge's first vertex to its second, whichever end the user picks.
    const auto law = cadkernel::ops::blend::VariableRadius::linear(at->index, start, end);
    return cadkernel::ops::blend::fillet_variable(b.bodies()[at->body], {&law, 1})->vertices;
  };
  const auto from_second = b.compute(K::VariableFillet{edge, b.vertex_at(second), 3, 1});
  ASSERT_TRUE(from_second) << from_second.error();
  // Starting at the second vertex with 3 and ending with 1 is the law 1 to 3 along the edge, so
  // the radii must be swapped. The line below shows that the two laws give different vertices,
  // without which this test would prove nothing.
  EXPECT_EQ(from_second->bodies->front().vertices, law_of(1, 3));
  EXPECT_NE(from_second->bodies->front().vertices, law_of(3, 1));
  const auto from_first = b.compute(K::VariableFillet{edge, b.vertex_at(first), 3, 1});
  ASSERT_TRUE(from_first) << from_first.error();
  EXPECT_EQ(from_first->bodies->front().vertices, law_of(3, 1));
  // A vertex of another body is no end of the edge.
  EditedBlock two({box_between({0, 0, 0}, {10, 10, 10}), box_between({20, 0, 0}, {30, 10, 10})});
  // The radii and the edge are valid here; the vertex belongs to the second box, so it is refused
  // like one on the same body that is off the edge.
  const auto other = two.compute(K::VariableFillet{two.edge_near({5, 0, 10}), two.vertex_at({20, 0, 10}), 3, 1});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "pick an end of the edge for where the radius starts");
}

TEST(Blends, FullRoundOfARibAndNotOfItsFloor) {
  EditedBlock b({ribbed_plate()});
  const auto left = b.face_near({10, 10, 10});
  const auto right = b.face_near({14, 10, 10});
  const auto top = b.face_near({12, 10, 15});
  const auto floor = b.face_near({5, 10, 5});
  // The floor also touches the rib's side, so it is a likely wrong pick for the middle face, and
  // the refusal says what to pick instead.
  const auto refused = b.compute(K::FullRound{{left}, {floor}, {right}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cannot round this rib: pick the rib's top, not the face it stands on");
  const auto r = b.add(K::FullRound{{left}, {top}, {right}});
  ASSERT_FALSE(r.error) << failure_of(r);
  // The rib is 4 wide, so the round has radius 2. The top 4 by 2 of its section becomes a half
  // disc of area 2π, along 20 mm.
  EXPECT_NEAR(volume_after(r), 3800 - (4 * 2 - 2 * BLEND_PI) * 20, 1e-9 * 3800);
  // Faces on two bodies are refused by the face sets.
  EditedBlock two({ribbed_plate(), box_between({40, 0, 0}, {50, 10, 10})});
  const auto apart = two.compute(K::FullRound{{two.face_near({10, 10, 10})}, {two.face_near({45, 5, 10})},
                                              {two.face_near({14, 10, 10})}});
  ASSERT_FALSE(apart);
  EXPECT_EQ(apart.error(), "the faces must all be on one body");
}

TEST(Blends, FaceFilletRollsBetweenARibAndItsFloor) {
  EditedBlock b({ribbed_plate()});
  const auto r = b.add(K::FaceFillet{{b.face_near({10, 10, 10})}, {b.face_near({5, 10, 5})}, 1});
  ASSERT_FALSE(r.error) << failure_of(r);
  // This is an inside corner, so the round adds material: (1 - π/4) * 20, about 4.29.
  EXPECT_NEAR(volume_after(r), 3800 + (1 - BLEND_PI / 4) * 20, 1e-9 * 3800);
}

TEST(Chamfers, InsideCornersRimsAndCorners) {
  using feature::ChamferOther;
  {
    SCOPED_TRACE("the inside corner of a rib is filled along exactly its length");
    EditedBlock b({ribbed_plate()});
    const auto r = b.add(unequal(b.edge_near({10, 10, 5}), 1, ChamferOther::Distance{2}));
    ASSERT_FALSE(r.error) << failure_of(r);
    // The section is a triangle with legs 1 and 2 and area 1, added along the rib's 20 mm. A fill
    // running past the rib's ends would add more.
    EXPECT_NEAR(volume_after(r), 3800 + 1.0 * 20, 1e-9 * 3800);
  }
  {
    SCOPED_TRACE("two edges of one body one after the other");
    EditedBlock b(10, 10, 10);
    // The two edges lie diagonally opposite on the cube, so the cuts do not meet and each takes
    // its full 5.
    const auto r = b.add(K::Chamfer{{b.edge_near({5, 0, 10}), b.edge_near({5, 10, 0})}, 1, ChamferOther::Distance{1}, false});
    ASSERT_FALSE(r.error) << failure_of(r);
    EXPECT_NEAR(volume_after(r), 1000 - 2 * 5, 1e-9 * 1000);
  }
  {
    SCOPED_TRACE("the top rim of a boss is bevelled by a ring; its foot is an inside round corner");
    EditedBlock b({bossed_plate()});
    const double before = cadkernel::query::mass_props(b.bodies().front()).volume;
    // The pick is on the boss's top rim, at radius 3 from its axis at (15, 15).
    const auto r = b.add(unequal(b.edge_near({18, 15, 10}), 1, ChamferOther::Distance{1}));
    ASSERT_FALSE(r.error) << failure_of(r);
    // A triangle of area 1/2 about the axis at the radius of its centroid, 3 - 1/3 (Pappus).
    EXPECT_NEAR(volume_after(r), before - 0.5 * 2 * BLEND_PI * (3 - 1.0 / 3), 1e-6);
    EditedBlock again({bossed_plate()});
    const auto foot = again.compute(unequal(again.edge_near({18, 15, 5}), 1, ChamferOther::Distance{1}));
    ASSERT_FALSE(foot);
    EXPECT_EQ(foot.error(), "this chamfer can't fill an inside round corner yet; use a fillet there");
    // The distance equals the rim's radius of 3, and that already counts as too wide: the bevel
    // would reach the axis.
    const auto wide = again.compute(unequal(again.edge_near({18, 15, 10}), 3, ChamferOther::Distance{3}));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), "the chamfer is wider than the rim's radius; make it smaller");
  }
}

TEST(Chamfers, SecondDistanceByTheLawOfSines) {
  // 45° at distance 1: the other leg is tan 45° on a rim, sin 45° / sin (180° - φ - 45°) on a straight edge.
  EXPECT_NEAR(*chamfer::second(chamfer::Type::Angle, 1, BLEND_PI / 4), 1.0, 1e-12);
  // At distance 2 and 30° the other leg is 2 * tan 30°, about 1.155. With two distances the second
  // is handed back as given, once it is known to be positive.
  EXPECT_NEAR(*chamfer::second(chamfer::Type::Angle, 2, BLEND_PI / 6), 2 * std::tan(BLEND_PI / 6), 1e-12);
  EXPECT_EQ(*chamfer::second(chamfer::Type::Distances, 1, 2.5), 2.5);
  // At 90° to the reference face of a square edge the cut runs parallel to the other face and
  // never meets it.
  EXPECT_EQ(chamfer::second(chamfer::Type::Angle, 1, BLEND_PI / 2).error(),
            "a chamfer angle of 90° does not meet the other face; use a smaller angle");
  EXPECT_EQ(chamfer::second(chamfer::Type::Distances, 1, -2).error(), "chamfer distances must be positive");
  // A 120° edge: a triangular prism whose top face slopes; the cut by 45° at 1 has the other leg
  // sin 45° / sin 15° along the slope.
  const auto prism = [] {
    const auto frame = cadkernel::math::Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // The third point lies 5 mm from (10, 0) in the direction of 60°, so the outline turns by 60°
    // there and the inside angle is 120°.
    const Vec3 pts[] = {{0, 0, 0}, {10, 0, 0}, {10 + 5 * std::cos(BLEND_PI / 3), 5 * std::sin(BLEND_PI / 3), 0}};
    return *cadkernel::ops::sweep::extrude(*chamfer::polygon(frame, pts), 10);
  }();
  EditedBlock b({prism});
  // The outline's corner at (10, 0) is the 120° one.
  const Vec3 corner{10, 0, 5};
  const auto edge = b.edge_near(corner);
  const auto at = b.part.resolve_edge(edge);
  const auto reference = b.part.resolve(edge.faces[0]);
  const auto tool = chamfer::cutter(b.bodies()[at->body], at->index, reference->index, chamfer::Type::Angle, 1,
                                    BLEND_PI / 4);
  ASSERT_TRUE(tool) << tool.error();
  // The edge points outwards, so the tool takes material away. On an inside corner, such as a
  // rib's foot, the chamfer adds it instead.
  EXPECT_FALSE(tool->fill);
  // The triangle's angles are 120° at the edge, 45° at the reference face and so 15° at the other,
  // which makes this leg about 2.73. It fits on the 5 mm slope.
  const double second_leg = std::sin(BLEND_PI / 4) / std::sin(BLEND_PI / 12);
  // Intersecting the tool with the body measures just the material that the cut would remove,
  // whatever part of the tool lies outside.
  const auto cut = cadkernel::ops::boolean::intersect(b.bodies()[at->body], tool->tool);
  ASSERT_TRUE(cut);
  // Half the product of both legs and the sine of the 120° between them, times the height of 10,
  // is about 11.83.
  EXPECT_NEAR(cadkernel::query::mass_props(*cut).volume, 0.5 * 1 * second_leg * std::sin(BLEND_PI * 2 / 3) * 10, 1e-9);
}

TEST(Chamfers, VertexChamferNeedsACornerOfThreeEdges) {
  // A pyramid on a 10 mm square: its apex has four edges.
  Solid pyramid = box_between({0, 0, 0}, {10, 10, 10});
  const Vec3 apex{5, 5, 10};
  const Vec3 base[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  // Each pass cuts along the plane through one base edge and the apex; the remainder by 4 joins
  // the last corner to the first.
  for (int i = 0; i < 4; ++i) {
    const Vec3 a = base[i], c = base[(i + 1) % 4];
    // The corners run counterclockwise seen from above, so this normal points out of the pyramid.
    // For the first edge it is (0, -100, 50), forwards and up. The split keeps the side behind it,
    // so reversing the corners would keep the wrong piece.
    const Vec3 n = (c - a).cross(apex - a);
    pyramid = *cadkernel::ops::features::split_part(pyramid, cadkernel::math::Frame::new_(a, n, (c - a).unit()), false);
  }
  EditedBlock b({pyramid});
  // The four cuts meet in the apex and leave four edges there. A distance of 1 is short enough, so
  // the number of edges is what is refused.
  const auto got = b.compute(K::VertexChamfer{b.vertex_at(apex), 1, {}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "a vertex chamfer cuts a corner where three edges meet, not 4");
}

}  // namespace
}  // namespace ombric_part::testing
