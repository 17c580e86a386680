// Naming model elements by stamped faces and finding them again: the mixing rule, face pieces split by a
// cut, seams and free edges, vertices, the sentences of resolution and the bodies before a feature.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/combine.hpp"
#include "ombric_sketch/plane.hpp"
#include "part_fixture.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::topo::naming::salted_tag;
using feature::FaceRef;
using part::FeatureResult;
using part::Part;

// Independent of the kernel: the mixing rule written out on 64-bit words.
std::uint64_t mix_by_hand(std::uint64_t t, std::uint64_t v) {
  // The value is rotated left by 29 bits, not just shifted, so its top bits are not lost. For v =
  // 5 the rotated word is 0xA0000000; for v = 0 it is zero and only t counts.
  std::uint64_t z = (t + 0x9E3779B97F4A7C15ULL) ^ ((v << 29) | (v >> 35));
  // Products wrap at 64 bits. Each multiplier is odd and each shift step can be undone, so the
  // whole mix is reversible, and unsalted_tag relies on that.
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

TEST(StampTag, TableAndRule) {
  struct Case {
    std::uint64_t t, v, want;
  };
  for (const Case c :
       {Case{0, 0, 0xE220A8397B1DCDAFULL}, Case{1, 5, 0x2EC3D8B758A78097ULL}, Case{12, 1, 0xBE4BD945FBB0CC55ULL}}) {
    EXPECT_EQ(salted_tag(c.t, c.v), c.want) << c.t << "," << c.v;
    EXPECT_EQ(mix_by_hand(c.t, c.v), c.want);
  }
  // Starting t just below 2^64 makes the first addition wrap. The values of v run 1, 4, 13 and on
  // to nearly 2^40, and above 2^35 the v >> 35 half of the rotation takes part.
  for (std::uint64_t t = 0xFFFFFFFFFFFFFF00ULL, v = 1; v < 1ULL << 40; t += 0x1234567, v = v * 3 + 1)
    EXPECT_EQ(salted_tag(t, v), mix_by_hand(t, v));
}

TEST(IsInternal, KernelElementNumbers) {
  // It takes an element word in the singular followed by a number; the plural and the missing
  // number below both fail.
  EXPECT_TRUE(part::is_internal("edge 12 has no faces"));
  EXPECT_FALSE(part::is_internal("faces 3"));
  EXPECT_FALSE(part::is_internal("edge x"));
}

// Builds a result by hand without a rebuild. The stamped list takes local tags, that is, tags not
// yet mixed with the feature id.
FeatureResult result_of(std::uint64_t id, std::vector<cadkernel::topo::Solid> bodies,
                        std::vector<std::uint64_t> stamped) {
  FeatureResult r;
  r.feature_id = id;
  r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(bodies));
  r.stamped = std::move(stamped);
  return r;
}

// Feature 1 makes a box (0..4)×(0..1)×(0..1); feature 2 cuts a slot across it, splitting the top face.
struct SlottedPart {
  Part part = Part::new_();
  NamedBox box;
  std::uint64_t slot_id = 0;
  SlottedPart() {
    // The two features are empty and serve only to get ids; their results are filled in below.
    const auto a = part.add("", FeatureKind());
    slot_id = part.add("", FeatureKind());
    box = named_box(a, {0, 0, 0}, {4, 1, 1});
    // The tool reaches beyond the box in y and above it in z, so the slot runs right through. The
    // top is left as two pieces, x from 0 to 1.5 and from 2.5 to 4.
    const auto tool = *cadkernel::ops::primitives::make_box({1.5, -1, 0.5}, {2.5, 2, 2});
    const std::vector<feature::BodyKey> keys{{a, 0}};
    const std::vector<std::pair<cadkernel::topo::Solid, feature::Mode>> tools{{tool, feature::Mode::Cut}};
    auto cut = part::combine(slot_id, std::vector{box.body}, keys, {}, tools, {});
    std::vector<std::uint64_t> tool_tags;
    // The tool's raw tags serve as the local tags of the cutting feature, so the slot's faces can
    // be traced back to it.
    for (const auto& f : tool.faces) tool_tags.push_back(f.tag);
    part.results = {result_of(a, {box.body}, box.local), result_of(slot_id, std::move(*cut), tool_tags)};
    // Marks both results as current.
    part.first_changed = 2;
  }
  const cadkernel::topo::Solid& body() const { return part.results.back().bodies->front(); }
};

TEST(FaceRefs, SplitFaceGivesOneNameTwoHints) {
  const SlottedPart s;
  // box.face gives the local tag, while the body carries it mixed with the feature id, so it is
  // mixed here before the search.
  const auto top = s.body().faces_with_tag(salted_tag(s.box.face(PZ).tag, s.box.feature));
  ASSERT_EQ(top.size(), 2u);
  const auto a = s.part.face_ref(0, top[0]);
  const auto b = s.part.face_ref(0, top[1]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->feature, b->feature);
  EXPECT_EQ(a->tag, b->tag);
  EXPECT_EQ(a->tag, s.box.face(PZ).tag);
  EXPECT_NE(a->hint, b->hint);
  // Each hint finds its own piece; without one the name is ambiguous.
  EXPECT_EQ(s.part.resolve(*a)->index, top[0]);
  EXPECT_EQ(s.part.resolve(*b)->index, top[1]);
  FaceRef bare = *a;
  // Without the position nothing tells the two pieces apart, and the lookup must refuse instead of
  // taking the first.
  bare.hint.reset();
  EXPECT_EQ(s.part.resolve(bare).error(),
            fmt::format("reference ambiguous: face (feature #{}, tag {}) matches 2 entities and has no position hint",
                        a->feature, a->tag));
  // The slot's floor is named by the cutting feature.
  std::size_t named_by_slot = 0;
  // The result is read unchecked, so this also needs every face of the body to have a name. The
  // three that belong to the slot are its floor and two walls.
  for (std::size_t f = 0; f < s.body().faces.size(); ++f) named_by_slot += s.part.face_ref(0, f)->feature == s.slot_id;
  EXPECT_EQ(named_by_slot, 3u);
  EXPECT_FALSE(s.part.face_ref(0, 99));
  // There is only one body, so body 1 is out of range and gives no name, just as face 99 does.
  EXPECT_FALSE(s.part.face_ref(1, 0));
}

TEST(EdgeRefs, NamedEdgesResolveInEitherOrder) {
  const SlottedPart s;
  const auto uses = s.body().edge_faces();
  std::size_t named = 0;
  for (std::size_t e = 0; e < uses.size(); ++e) {
    const auto ref = s.part.edge_ref(0, e);
    ASSERT_TRUE(ref) << e;
    ++named;
    // An edge is named by the pair of faces that meet there, and the order of the pair must not
    // matter.
    auto swapped = *ref;
    std::swap(swapped.faces[0], swapped.faces[1]);
    EXPECT_EQ(s.part.resolve_edge(*ref)->index, e);
    EXPECT_EQ(s.part.resolve_edge(swapped)->index, e);
  }
  // A plain box has 12 edges and the slot adds more, so a larger count shows that the cut edges
  // were covered too.
  EXPECT_GT(named, 12u);
}

TEST(EdgeRefs, SeamsAndFreeEdgesHaveNone) {
  std::vector<std::uint64_t> local;
  // The rod and the ball are stamped by the same feature and add to the same list, so one result
  // can name the faces of both.
  auto rod =
      part::stamp_new(5, {}, *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, 1.0, 2.0), 0, local);
  auto ball = part::stamp_new(5, {}, *cadkernel::ops::primitives::make_sphere({9, 0, 0}, 1.0), 0, local);
  auto open = named_box(6, {0, 0, 0}, {1, 1, 1});
  // Removing one square face leaves its four edges with a single user each, which is the count of
  // free edges expected below.
  open.body.faces.pop_back();
  Part p = Part::new_();
  // Only the last result's bodies are looked at, but the names are gathered from the stamps of
  // both, so features 5 and 6 each need a result.
  p.results = {result_of(5, {rod, open.body, ball}, local), result_of(6, {rod, open.body, ball}, open.local)};
  std::size_t free_edges = 0;
  for (std::size_t b = 0; b < 3; ++b) {
    const auto& body = p.results.back().bodies->at(b);
    const auto uses = body.edge_faces();
    for (std::size_t e = 0; e < uses.size(); ++e) {
      // On a seam both uses are the same face, so there is no second name to tell the edge by.
      const bool seam = uses[e].size() == 2 && uses[e][0].face == uses[e][1].face;
      const bool free_edge = uses[e].size() == 1;
      free_edges += free_edge;
      EXPECT_EQ(p.edge_ref(b, e).has_value(), !seam && !free_edge) << b << " " << e;
    }
  }
  EXPECT_EQ(free_edges, 4u);
  // Vertices where only two named faces meet repeat the second name.
  const auto& cyl = p.results.back().bodies->front();
  for (std::size_t v = 0; v < cyl.vertices.size(); ++v) {
    const auto ref = p.vertex_ref(0, v);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->faces[1], ref->faces[2]);
    EXPECT_EQ(p.resolve_vertex(*ref)->index, v);
  }
  // A seam is used twice by one face; a non-manifold edge by three.
  const auto names = Part::tag_names(p.results);
  using cadkernel::topo::EdgeUse;
  // These uses are written by hand because the cylinder has no edge with three faces. The numbers
  // are indices into its own faces, which are its side and two caps.
  const std::vector<EdgeUse> seam{{0, true}, {0, false}}, three{{0, true}, {1, false}, {2, true}},
      two{{0, true}, {1, false}};
  EXPECT_FALSE(part::edge_ref_of(names, cyl, 0, seam));
  EXPECT_FALSE(part::edge_ref_of(names, cyl, 0, three));
  EXPECT_TRUE(part::edge_ref_of(names, cyl, 0, two));
}

TEST(VertexRefs, BoxCornersResolveBack) {
  const SlottedPart s;
  const auto& body = s.body();
  for (std::size_t v = 0; v < body.vertices.size(); ++v) {
    const auto ref = s.part.vertex_ref(0, v);
    ASSERT_TRUE(ref) << v;
    // The hint is the vertex's exact position, copied without rounding.
    EXPECT_EQ(*ref->hint, body.vertices[v]);
    const auto back = s.part.resolve_vertex(*ref);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->index, v);
  }
  EXPECT_FALSE(s.part.vertex_ref(0, 999));
}

TEST(NameMap, FirstStampWins) {
  // Feature 3 lists tag 7 twice, which gives one name. Feature 4 also uses 7, but mixing in the id
  // keeps it apart, so the names are 3/7, 3/8 and 4/7.
  std::vector<FeatureResult> results{result_of(3, {}, {7, 7, 8}), result_of(4, {}, {7})};
  const auto names = Part::tag_names(results);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.at(salted_tag(7, 3)), (FaceRef{3, 7, {}}));
  EXPECT_EQ(names.at(salted_tag(7, 4)), (FaceRef{4, 7, {}}));
  EXPECT_TRUE(Part::tag_names({}).empty());
}

TEST(NameMap, SaltedTagsComeBackUnsalted) {
  // A fixed seed makes a failure repeatable.
  std::mt19937_64 rng(188);
  for (int i = 0; i < 1000; ++i) {
    // The first ten salts are 0 to 9, the size of ordinary feature ids; the rest use all 64 bits.
    const std::uint64_t tag = rng(), salt = i < 10 ? static_cast<std::uint64_t>(i) : rng();
    EXPECT_EQ(cadkernel::topo::naming::unsalted_tag(salted_tag(tag, salt), salt), tag);
  }
}

// Every face of the part's bodies is named as the map of every stamped tag names it, whether the results
// list their tags in order or not.
TEST(FaceRefs, PicksNameFacesAsTheMapDoes) {
  SlottedPart slotted;
  auto& p = slotted.part;
  const auto check = [&](const Part& part) {
    const auto names = Part::tag_names(part.results);
    const auto& bodies = *part.results.back().bodies;
    std::size_t named = 0;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        const auto got = part.face_ref(b, f);
        const auto it = names.find(bodies[b].faces[f].tag);
        // A failed assertion leaves only this lambda, not the test, so the checks after it still
        // run.
        ASSERT_EQ(got.has_value(), it != names.end()) << f;
        if (!got) continue;
        // Feature and tag are compared but not the hint, since the map's names carry no position.
        EXPECT_EQ(got->feature, it->second.feature);
        EXPECT_EQ(got->tag, it->second.tag);
        ++named;
      }
    }
    EXPECT_GT(named, 0u);
  };
  check(p);
  // Reversing the lists breaks any order in the tags, so a lookup that counted on sorted lists
  // would fail the second check.
  for (auto& r : p.results) std::reverse(r.stamped.begin(), r.stamped.end());
  check(p);
  EXPECT_FALSE(p.face_ref(0, 999));
  EXPECT_FALSE(p.face_ref(9, 0));
}

TEST(Resolution, Sentences) {
  auto box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1});
  auto rod = *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{{5, 0, 0}}, 1.0, 1.0);
  for (auto& f : rod.faces) {
    // Skips the flat caps, so the one face named 3/7 is the curved side. The sentence about a face
    // that is not planar depends on that.
    if (f.surface.as<cadkernel::geom::surface::Surface::Plane>() != nullptr) continue;
    f.tag = salted_tag(7, 3);
    break;
  }
  const FaceRef ref{3, 7, {}};
  EXPECT_EQ(refs::resolve_face(std::vector{box}, ref).error(),
            "reference lost: face (feature #3, tag 7) no longer exists");
  // The same rod twice gives two faces with one name, and the reference has no position to choose
  // by.
  EXPECT_EQ(refs::resolve_face(std::vector{rod, rod}, ref).error(),
            "reference ambiguous: face (feature #3, tag 7) matches 2 entities and has no position hint");
  EXPECT_EQ(refs::face_plane(std::vector{rod}, ref).error(), "face (feature #3, tag 7) is not planar");
  EXPECT_EQ(Part::new_().resolve(ref).error(), "reference lost: face (feature #3, tag 7) no longer exists");
  // Equal distances: the first candidate in body order.
  FaceRef hinted = ref;
  // Both copies lie in the same place, so the distances are equal and body order decides.
  hinted.hint = cadkernel::math::Vec3{5, 0, 0.5};
  EXPECT_EQ(refs::resolve_face(std::vector{rod, rod}, hinted)->body, 0u);
}

TEST(Resolution, PlaneCentreAndExtentOfFaces) {
  const auto box = named_box(2, {0, 0, 0}, {2, 4, 6});
  const std::vector bodies{box.body};
  for (const Vec3 n : {PX, NX, PY, NY, PZ, NZ}) {
    const auto plane = refs::face_plane(bodies, box.face(n));
    ASSERT_TRUE(plane) << plane.error();
    EXPECT_NEAR(plane->normal.dot({n.x, n.y, n.z}), 1.0, 1e-12);
  }
  const auto top = refs::resolve_face(bodies, box.face(PZ))->index;
  const auto c = refs::face_centre(box.body, top);
  EXPECT_NEAR(c.distance({1, 2, 6}), 0.0, 1e-12);
  // The direction is not scaled to unit length. The face spans y from 0 to 4, and with a vector of
  // length 2 the extent is 0 to 8.
  const auto [lo, hi] = refs::extent_along(box.body, top, {0, 2, 0}, 1e-3);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 8.0);
}

TEST(BodiesBefore, PositionsAndShortResults) {
  Part p = Part::new_();
  const auto a = p.add("", FeatureKind());
  const auto b = p.add("", FeatureKind());
  const auto c = p.add("", FeatureKind());
  const auto box = named_box(a, {0, 0, 0}, {1, 1, 1});
  // Three features but one result, so only the state after the first feature is known.
  p.results = {result_of(a, {box.body}, box.local)};
  p.first_changed = 1;
  // Nothing exists before the first feature, and that is an empty list, not an error.
  EXPECT_TRUE((*p.bodies_before(a))->empty());
  ASSERT_TRUE(p.bodies_before(b));
  EXPECT_EQ((*p.bodies_before(b))->size(), 1u);
  // Past the built results: never read beyond them.
  EXPECT_EQ(p.bodies_before(c).error(), "rebuild first, or roll forward to the feature");
  // An unknown id gets the same sentence as a feature that has not been built up to.
  EXPECT_EQ(p.bodies_before(999).error(), "rebuild first, or roll forward to the feature");
  p.first_changed = 0;
  // The first result is still in the list but no longer counts as current, so it must not be used.
  // The first feature needs no result and still gets its empty list.
  EXPECT_EQ(p.bodies_before(b).error(), "rebuild first, or roll forward to the feature");
  EXPECT_TRUE((*p.bodies_before(a))->empty());
  // Picks made while editing b name the faces before it.
  p.first_changed = 1;
  EXPECT_TRUE(p.face_ref_before(b, 0, 0));
  EXPECT_TRUE(p.edge_ref_before(b, 0, 0));
  EXPECT_FALSE(p.face_ref_before(c, 0, 0));
  // The bodies before the first feature are an empty list, so even body 0 is out of range.
  EXPECT_FALSE(p.face_ref_before(a, 0, 0));
}

}  // namespace
}  // namespace ombric_part::testing
