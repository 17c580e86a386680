// Edge operations on the part's bodies, the outcome of a body edit, the refusal of bodies that are not
// solids, kernel errors as text, and the stamping of new faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/part/modify.hpp"
#include "ombric_part/refs.hpp"

namespace {

using namespace ombric_part::testing;
using cadkernel::Error;
using cadkernel::Result;
using cadkernel::math::Transform;
using cadkernel::topo::naming::salted_tag;
using ombric_part::feature::EdgeRef;
using ombric_part::part::EdgeOp;
using ombric_part::part::Eval;
using ombric_part::part::kernel;
using ombric_part::part::modify_bodies;
using ombric_part::part::require_solid;
using ombric_part::part::stamp_new;

// Takes away the face alone and keeps the edges and vertices, so a closed box turns into a sheet
// with free edges. The index must be below the face count.
Solid without_face(Solid s, std::size_t face) {
  s.faces.erase(s.faces.begin() + static_cast<std::ptrdiff_t>(face));
  return s;
}

// The edges stay behind, which is why such a body counts as a wire and not as empty.
Solid faceless(Solid s) {
  s.faces.clear();
  return s;
}

// Tags in face order, with repeats kept.
std::vector<std::uint64_t> tags_of(const Solid& s) {
  std::vector<std::uint64_t> t;
  for (const auto& f : s.faces) t.push_back(f.tag);
  return t;
}

TEST(EvalModified, EmptyListRefusedElseBodiesAndTags) {
  // Having tags does not help: without a body the edit is refused.
  EXPECT_EQ(Eval::modified({}, {1, 2}), std::unexpected(std::string("no body remains")));
  const auto box = named_box(1, {0, 0, 0}, {1, 1, 1});
  // Neither the repeated body nor the repeated tag 5 is merged; both lists come back as given.
  const auto e = Eval::modified({box.body, box.body}, {5, 5, 6});
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->bodies);
  EXPECT_EQ(e->bodies->size(), 2u);
  EXPECT_EQ(e->new_tags, (std::vector<std::uint64_t>{5, 5, 6}));
  EXPECT_TRUE(e->tools.empty());
  // A body edit sets none of the other outcomes, so a reader can tell the kind of result by which
  // field is filled.
  EXPECT_FALSE(e->plane || e->axis || e->point || e->curve || e->body_sources || e->profile_problem);
}

TEST(RequireSolid, KindsOfBody) {
  const auto box = named_box(1, {0, 0, 0}, {1, 1, 1}).body;
  const struct {
    Solid body;
    const char* what;
    std::string error;  // empty: accepted
  } cases[] = {
      {box, "a thread", ""},
      {without_face(box, 2), "a thread", "a thread needs solid bodies, not a Sheet body"},
      {faceless(box), "a shell", "a shell needs solid bodies, not a Wire body"},
      {Solid{}, "combine", "combine needs solid bodies, not a Empty body"},
  };
  // The caller's word opens the sentence, so it has to read as a subject, such as "a thread".
  for (const auto& c : cases) {
    const auto got = require_solid(c.body, c.what);
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.what;
    } else {
      EXPECT_EQ(got, std::unexpected(c.error)) << c.what;
    }
  }
}

TEST(Kernel, ValuesPassAndErrorsBecomeTheirText) {
  EXPECT_EQ(kernel(Result<int>(4)), 4);
  // A failure keeps the kernel's detail behind a prefix for its kind, while a cancelled operation
  // is reduced to the single word "stopped".
  EXPECT_EQ(kernel(Result<int>(std::unexpected(Error::failed("edge 3 is too short")))),
            std::unexpected(std::string("operation failed: edge 3 is too short")));
  EXPECT_EQ(kernel(Result<void>(std::unexpected(Error::cancelled()))), std::unexpected(std::string("stopped")));
  EXPECT_TRUE(kernel(Result<void>()));
}

TEST(StampNew, OnlyFacesTheBodyBeforeDidNotCarry) {
  // A notch cut into the top edge of a named box: the box's faces (the top and side split around the notch
  // included) keep their tags, the notch's four faces are stamped in face order.
  const auto box = named_box(7, {0, 0, 0}, {1, 1, 1});
  // The tool sticks out past x = 1 and z = 1, so only 0.8 to 1 by 0.4 to 0.6 by 0.8 to 1 is
  // removed. That leaves four new faces: a floor, a back wall and two ends.
  const auto tool = *cadkernel::ops::primitives::make_box({0.8, 0.4, 0.8}, {1.2, 0.6, 1.2});
  const auto cut = *cadkernel::ops::boolean::subtract(box.body, tool);
  for (const std::uint64_t salt : {0ull, 3ull}) {
    std::vector<std::uint64_t> listed{99};  // appended to, never cleared
    // The faces from before the cut are passed in because a face counts as new only when its tag
    // is not among theirs.
    const auto named = stamp_new(12, box.body.faces, cut, salt, listed);
    ASSERT_EQ(named.faces.size(), cut.faces.size());
    std::vector<std::uint64_t> want{99};
    const auto before = tags_of(box.body);
    for (std::size_t i = 0; i < cut.faces.size(); ++i) {
      const std::uint64_t t = cut.faces[i].tag;
      // A split face carries its old tag on every piece, so the pieces are recognised here and
      // must keep it.
      if (std::find(before.begin(), before.end(), t) != before.end()) {
        EXPECT_EQ(named.faces[i].tag, t) << i;
        continue;
      }
      const auto from_tool = tags_of(tool);
      // The subtraction leaves the tool's own tags on the faces it made, so those are the raw tags
      // that get stamped.
      EXPECT_NE(std::find(from_tool.begin(), from_tool.end(), t), from_tool.end()) << i;
      // Stamping has two steps. The raw tag mixed with the salt gives the local tag, which is
      // listed; the local tag mixed with the feature id 12 gives the tag on the face. Swapping the
      // steps would give names that the list cannot lead back to.
      want.push_back(salted_tag(t, salt));
      EXPECT_EQ(named.faces[i].tag, salted_tag(want.back(), 12)) << i;
    }
    // The 99 that was there before, plus one tag for each of the four notch faces.
    EXPECT_EQ(want.size(), 5u);
    EXPECT_EQ(listed, want) << salt;
  }
  // With nothing before every face is new; equal kernel tags give equal local tags, both listed.
  Solid twins = box.body;
  // Two faces now share one raw tag. The list still gets six entries, one per face, so its length
  // follows the faces and not the distinct names.
  twins.faces[1].tag = twins.faces[0].tag;
  std::vector<std::uint64_t> listed;
  const auto named = stamp_new(4, {}, twins, 0, listed);
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed[0], listed[1]);
  EXPECT_EQ(named.faces[0].tag, named.faces[1].tag);
  EXPECT_EQ(named.faces[5].tag, salted_tag(salted_tag(twins.faces[5].tag, 0), 4));
}

// A stand-in edge operation that records its calls and adds one face tagged 1000 + the call's number.
struct Recorder {
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> calls;  // (faces of the body, edges)
  std::vector<double> sizes;
  // The operation writes into this recorder through a pointer, so the recorder must outlive it.
  EdgeOp op() {
    return [this](const Solid& s, std::span<const std::size_t> edges, double size) -> Result<Solid> {
      calls.emplace_back(s.faces.size(), std::vector<std::size_t>(edges.begin(), edges.end()));
      sizes.push_back(size);
      Solid out = s;
      out.faces.push_back(s.faces[0]);
      // The call is already recorded at this point, hence the minus one: the first call tags its
      // face 1000, the second 1001.
      out.faces.back().tag = 1000 + calls.size() - 1;
      return out;
    };
  }
};

// Takes the result without checking it, so the reference must resolve in these bodies.
std::size_t index_of(const std::vector<Solid>& bodies, const EdgeRef& r) {
  return ombric_part::refs::resolve_edge(bodies, r)->index;
}

TEST(ModifyBodies, GroupsEdgesPerBodyAndStampsInPlace) {
  const auto a = named_box(7, {0, 0, 0}, {1, 1, 1});
  const auto b = named_box(8, {3, 0, 0}, {4, 1, 1});
  const auto c = named_box(9, {6, 0, 0}, {7, 1, 1});
  Solid b_more = b.body;  // tell the bodies apart in the calls by their face counts
  b_more.faces.push_back(b_more.faces[0]);
  const std::vector<Solid> bodies{a.body, b_more, c.body};
  // The references alternate between the bodies on purpose: b, a, b. The calls must still come
  // once per body and in body order, with the edges of b in the order they were asked for.
  const std::vector<EdgeRef> refs{b.edge(PZ, PX), a.edge(NY, NX), b.edge(NZ, PY)};
  Recorder rec;
  const auto got = modify_bodies(bodies, refs, rec.op(), 0.25);
  ASSERT_TRUE(got) << got.error();
  // The first call sees a with 6 faces and one edge, the second sees b with 7 faces and two edges.
  const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> calls{
      {6, {index_of(bodies, refs[1])}}, {7, {index_of(bodies, refs[0]), index_of(bodies, refs[2])}}};
  EXPECT_EQ(rec.calls, calls);
  EXPECT_EQ(rec.sizes, (std::vector<double>{0.25, 0.25}));
  // modify_bodies takes no feature id, and both mixing steps use 0 here: once for the local tag in
  // the list and once more for the tag on the face.
  const std::vector<std::uint64_t> local{salted_tag(1000, 0), salted_tag(1001, 0)};
  EXPECT_EQ(got->new_tags, local);
  ASSERT_EQ(got->bodies->size(), 3u);
  EXPECT_EQ(got->bodies->at(0).faces.back().tag, salted_tag(local[0], 0));
  EXPECT_EQ(got->bodies->at(1).faces.back().tag, salted_tag(local[1], 0));
  // No reference touches the third body, so it passes through with its tags unchanged and keeps
  // its place in the list.
  EXPECT_EQ(tags_of(got->bodies->at(2)), tags_of(c.body));
  EXPECT_TRUE(got->tools.empty());
}

TEST(ModifyBodies, KernelOperationTakesTheVolumeItShould) {
  // A notch of half-width s centred on an edge's middle removes s·2s·s from a box; tested against that.
  const auto a = named_box(7, {0, 0, 0}, {2, 2, 2});
  const auto b = named_box(8, {5, 0, 0}, {7, 2, 2});
  const EdgeOp notch = [](const Solid& s, std::span<const std::size_t> edges, double half) -> Result<Solid> {
    Solid out = s;
    for (const std::size_t e : edges) {
      // The indices belong to the body as it was passed in. After the first cut the edges of out
      // may be numbered differently, so the edge is read from s.
      const auto& edge = s.edges[e];
      const Vec3 m = edge.curve.eval((edge.t0 + edge.t1) * 0.5);
      // The cube is centred on the edge, so only the quarter inside the body is removed.
      auto tool = cadkernel::ops::primitives::make_box(m - Vec3{half, half, half}, m + Vec3{half, half, half});
      if (!tool) return std::unexpected(tool.error());
      auto cut = cadkernel::ops::boolean::subtract(out, *tool);
      if (!cut) return cut;
      out = std::move(*cut);
    }
    return out;
  };
  const std::vector<Solid> bodies{a.body, b.body};
  const std::vector<EdgeRef> refs{b.edge(PZ, PX), b.edge(NZ, NX)};
  const auto got = modify_bodies(bodies, refs, notch, 0.25);
  ASSERT_TRUE(got) << got.error();
  const auto volume = [](const Solid& s) { return cadkernel::integrate::solid_integrals_about(s, {}).volume; };
  // The first body has no reference and keeps its full volume of 2 x 2 x 2.
  EXPECT_NEAR(volume(got->bodies->at(0)), 8.0, 1e-9);
  // Each notch takes 0.25 x 0.5 x 0.25 = 0.03125, so two leave 7.9375.
  EXPECT_NEAR(volume(got->bodies->at(1)), 8.0 - 2 * (0.25 * 0.5 * 0.25), 1e-9);
  EXPECT_EQ(got->new_tags.size(), 8u);  // four faces per notch
  const auto before = tags_of(b.body);
  std::size_t stamped = 0;
  for (const auto& f : got->bodies->at(1).faces) {
    if (std::find(before.begin(), before.end(), f.tag) != before.end()) continue;
    // The list holds local tags while the faces carry stamped ones, so each listed tag is mixed
    // once more before comparing.
    EXPECT_NE(std::find_if(got->new_tags.begin(), got->new_tags.end(),
                           [&](std::uint64_t l) { return salted_tag(l, 0) == f.tag; }),
              got->new_tags.end());
    ++stamped;
  }
  EXPECT_EQ(stamped, 8u);
}

TEST(ModifyBodies, KernelBlendsRemoveTheirCrossSectionAlongTheEdge) {
  // Box 2 x 3 x 4: the top-right edge runs 3 along y. A fillet of radius r takes (1 - pi/4) r^2 per unit
  // length, a chamfer of distance d takes d^2 / 2; two parallel edges take twice that.
  const auto box = named_box(7, {0, 0, 0}, {2, 3, 4});
  const std::vector<Solid> bodies{box.body};
  const struct {
    const char* name;
    EdgeOp op;
    double size;
    std::vector<EdgeRef> refs;
    // Worked out, the rows remove about 0.161, exactly 0.24 and about 0.322 of the box's volume of
    // 24.
    double removed;
  } cases[] = {
      {"fillet", cadkernel::ops::blend::fillet, 0.5, {box.edge(PZ, PX)}, (1 - std::numbers::pi / 4) * 0.25 * 3},
      {"chamfer", cadkernel::ops::blend::chamfer, 0.4, {box.edge(PZ, PX)}, 0.16 / 2 * 3},
      {"fillet of two edges",
       cadkernel::ops::blend::fillet,
       0.5,
       {box.edge(PZ, PX), box.edge(NZ, NX)},
       2 * (1 - std::numbers::pi / 4) * 0.25 * 3},
  };
  for (const auto& c : cases) {
    const auto got = modify_bodies(bodies, c.refs, c.op, c.size);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    const auto& body = got->bodies->at(0);
    EXPECT_NEAR(cadkernel::integrate::solid_integrals_about(body, {}).volume, 24.0 - c.removed, 1e-6) << c.name;
    // Every face the blend made is named by the stamped list, the others kept their names.
    const auto before = tags_of(box.body);
    std::size_t made = 0;
    for (const auto& f : body.faces) {
      if (std::find(before.begin(), before.end(), f.tag) != before.end()) continue;
      ++made;
      EXPECT_TRUE(std::any_of(got->new_tags.begin(), got->new_tags.end(), [&](std::uint64_t l) {
        return salted_tag(l, 0) == f.tag;
      })) << c.name;
    }
    EXPECT_EQ(made, got->new_tags.size()) << c.name;
    // A blend adds exactly one face per edge here, because the chosen edges do not touch each
    // other.
    EXPECT_EQ(made, c.refs.size()) << c.name;
  }
}

TEST(ModifyBodies, FirstFailureEndsIt) {
  const auto a = named_box(7, {0, 0, 0}, {1, 1, 1});
  const auto b = named_box(8, {3, 0, 0}, {4, 1, 1});
  const Solid sheet = without_face(a.body, 0);
  const EdgeOp refuse = [](const Solid&, std::span<const std::size_t>, double) -> Result<Solid> {
    return std::unexpected(Error::non_manifold("edge 4 meets itself"));
  };
  Recorder rec;
  // The top and bottom faces are opposite and share no edge, so this reference can be written down
  // but never found.
  auto lost = a.edge(PZ, NZ);
  const struct Case {
    const char* name;
    std::vector<Solid> bodies;
    std::vector<EdgeRef> refs;
    bool recorder;  // else the refusing operation
    std::string error;
  } cases[] = {
      {"a sheet body", {sheet}, {a.edge(PZ, PY)}, true, "this operation needs solid bodies, not a Sheet body"},
      {"a lost reference after a good one",
       {a.body},
       {a.edge(PZ, PY), lost},
       true,
       "reference lost: " + lost.display() + " no longer exists"},
      {"a kernel error", {a.body}, {a.edge(PZ, PY)}, false, "non-manifold result: edge 4 meets itself"},
      {"bodies in order: the sheet before the kernel error",
       {sheet, b.body},
       {b.edge(PZ, PY), a.edge(PZ, PY)},
       false,
       "this operation needs solid bodies, not a Sheet body"},
      {"nothing at all", {}, {}, true, "no body remains"},
  };
  for (const auto& c : cases) {
    const auto got = modify_bodies(c.bodies, c.refs, c.recorder ? rec.op() : refuse, 1.0);
    EXPECT_EQ(got, std::unexpected(c.error)) << c.name;
  }
  // The good edge ahead of the lost one was not cut either: a body's references must all resolve
  // before the operation is called on it.
  EXPECT_TRUE(rec.calls.empty());
}

}  // namespace
