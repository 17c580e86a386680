// Links of a 3D sketch to model geometry: mirror geometry made and shared at model vertices, moved after
// a rebuild, dropped; refusals that leave the sketch as it was; and the link checks.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/linked/surface.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::model {
namespace {

using C = Constraint3;
using linked::LinkedGeometry3;
using linked::LinkTarget3;
using Edge = LinkedGeometry3::Edge;
using Face = LinkedGeometry3::Face;
using Vertex = LinkedGeometry3::Vertex;

// Accepts whichever curve struct a case spells out and lifts it twice, into an Edge and then into
// the LinkedGeometry3 that set_linked and replace_linked take.
template <class Curve>
LinkedGeometry3 edge(Curve c) {
  return Edge(std::move(c));
}

// Success becomes an empty string, so one string comparison covers both outcomes and a failing
// test prints the refusal itself. Two overloads are needed because set_linked yields an id while
// replace_linked and the validators yield nothing.
std::string link_refusal(const std::expected<std::uint64_t, std::string>& r) { return r ? "" : r.error(); }
std::string link_refusal(const std::expected<void, std::string>& r) { return r ? "" : r.error(); }

// The eight clamped knots fit exactly four control points: 4 + degree 3 + 1 = 8. Called with five
// points it describes a spline that would need nine, which a replacement test below uses on
// purpose.
LinkedGeometry3 cubic(std::vector<Vec3> points) {
  return edge(Edge::Spline{{0, 0, 0, 0, 1, 1, 1, 1}, std::move(points), {}, 3});
}

TEST(Sketch3Links, LinkedEdgesShareLinkedPointsOnly) {
  Sketch3 s;
  const std::uint64_t free_point = s.add_point({10, 0, 0});
  const auto a = s.set_linked(1, edge(Edge::Line{{0, 0, 0}, {10, 0, 0}}));
  // The start lies 5e-7 above the first line's end, inside the 1e-6 reach, so both lines end up
  // naming one point id.
  const auto b = s.set_linked(2, edge(Edge::Line{{10, 0, 5e-7}, {10, 10, 0}}));
  ASSERT_TRUE(a && b);
  const auto la = std::get<Entity3::Line>(s.entities[*a].kind);
  const auto lb = std::get<Entity3::Line>(s.entities[*b].kind);
  EXPECT_NE(la.end, free_point);  // a free point is never taken over
  EXPECT_EQ(la.end, lb.start);    // within 1e-6 of a linked point: shared
  // Sharing does not move the point: z stays 0 from the first link instead of taking the 5e-7 of
  // the second.
  EXPECT_EQ(s.points[lb.start], (Vec3{10, 0, 0}));
  EXPECT_EQ(s.links[1], LinkTarget3(LinkTarget3::Edge{*a}));
  // A vertex at the end of a linked line is that line's end point.
  EXPECT_EQ(s.set_linked(3, Vertex{{10, 10, 1e-6}}), lb.end);
  // Just beyond the reach: a point of its own.
  const auto far = s.set_linked(4, Vertex{{10, 10, 1.1e-6}});
  // The vertex before this one, exactly 1e-6 away, was still shared, so the reach includes its
  // limit; 1.1e-6 falls outside it.
  ASSERT_TRUE(far);
  EXPECT_NE(*far, lb.end);
  // An arc's centre is never shared, even with a linked point.
  const auto arc = s.set_linked(5, edge(Edge::Arc{{10, 10, 0}, {20, 10, 0}, {10, 20, 0}, {0, 0, 1}}));
  ASSERT_TRUE(arc);
  const auto ar = std::get<Entity3::Arc>(s.entities[*arc].kind);
  // The centre has exactly the coordinates of lb.end, so only its role as a centre, and not
  // distance, can keep the two ids apart.
  EXPECT_NE(ar.centre, lb.end);
  EXPECT_TRUE(s.validate()) << s.validate().error();
}

TEST(Sketch3Links, SetLinkedRefusalsLeaveTheSketchAsItWas) {
  struct Case {
    const char* what;
    std::uint64_t key;
    LinkedGeometry3 g;
    std::string error;
  };
  // Key 8 is unused, so those cases fail on geometry alone. Three points of degree 1 need 3 + 1 +
  // 1 = 5 knots and get four. The short line fails because both of its ends, 0 and 1e-7 from the
  // vertex at the origin, resolve to that one linked point.
  const std::vector<Case> cases = {
      {"key in use", 7, Vertex{{1, 2, 3}}, "Link 7 already exists"},
      {"bad knots", 8, edge(Edge::Spline{{0, 0, 0.5, 1}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 1}),
       "Spline needs control count + degree + 1 knots"},
      {"bad weights", 8, edge(Edge::Spline{{0, 0, 1, 1}, {{0, 0, 0}, {1, 0, 0}}, {1, -1}, 1}),
       "Spline weights must be finite and positive"},
      {"line onto one linked point", 8, edge(Edge::Line{{0, 0, 0}, {0, 0, 1e-7}}), "A line needs two different points"},
      {"arc without a normal", 8, edge(Edge::Arc{{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 0}}),
       "An arc needs a nonzero normal"},
      {"plane without a normal", 8, Face{Plane3{"P", {}, {0, 0, 0}}}, "A plane needs a nonzero normal"},
      {"plane far away", 8, Face{Plane3{"P", {std::numeric_limits<double>::infinity(), 0, 0}, {0, 0, 1}}},
       "A plane needs a finite origin"},
  };
  for (const Case& c : cases) {
    Sketch3 s;
    // Two cases depend on this vertex: it occupies key 7, and it is the linked point that the
    // short line collapses onto.
    ASSERT_TRUE(s.set_linked(7, Vertex{{0, 0, 0}}));
    s.add_point({3, 3, 3});
    const Sketch3 before = s;
    EXPECT_EQ(link_refusal(s.set_linked(c.key, c.g)), c.error) << c.what;
    // Comparing the whole sketch also catches points that were added for an edge and left behind
    // when the edge itself was refused.
    EXPECT_EQ(s, before) << c.what;
  }
}

TEST(Sketch3Links, ReplaceMovesTheMirrorGeometry) {
  Sketch3 s;
  const auto line = s.set_linked(1, edge(Edge::Line{{0, 0, 0}, {10, 0, 0}}));
  const auto arc = s.set_linked(2, edge(Edge::Arc{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 1}}));
  const auto spline = s.set_linked(3, cubic({{0, 0, 9}, {1, 1, 9}, {2, 1, 9}, {3, 0, 9}}));
  const auto plane = s.set_linked(4, Face{Plane3{"Face <1>", {0, 0, 0}, {0, 0, 3}}});
  const auto vertex = s.set_linked(5, Vertex{{7, 7, 7}});
  const auto curved = s.set_linked(6, Face{std::nullopt});
  ASSERT_TRUE(line && arc && spline && plane && vertex && curved);
  // The lost set holds link keys, not geometry ids. Keys 1 and 6 are marked so that a successful
  // replacement can be seen to clear its own key.
  s.lost = {1, 6};
  // A constraint on the curved face shows later that replacing the link keeps the face's id, since
  // anything naming it must survive.
  const auto on = s.add_constraint(C::PointOnFace{*vertex, *curved});
  ASSERT_TRUE(on);

  ASSERT_EQ(link_refusal(s.replace_linked(1, edge(Edge::Line{{0, 0, 1}, {10, 0, 1}}))), "");
  EXPECT_EQ(s.line(*line), (std::pair<Vec3, Vec3>{{0, 0, 1}, {10, 0, 1}}));
  EXPECT_FALSE(s.lost.contains(1));

  // Radius, sweep end and normal direction all change at once. This is still the same kind of
  // link, so the arc keeps its entity id and only its data moves.
  ASSERT_EQ(link_refusal(s.replace_linked(2, edge(Edge::Arc{{0, 0, 6}, {2, 0, 6}, {0, -2, 6}, {0, 0, -1}}))), "");
  const auto a = s.arc(*arc);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->centre, (Vec3{0, 0, 6}));
  EXPECT_EQ(a->end, (Vec3{0, -2, 6}));
  EXPECT_EQ(a->normal, (Vec3{0, 0, -1}));

  // The model edge keeps its four control points but becomes a rational quadratic: knots, weights and
  // degree all follow, and the sketch stays valid.
  const Edge::Spline quadratic{{0, 0, 0, 0.5, 1, 1, 1}, {{0, 0, 8}, {1, 2, 8}, {2, 2, 8}, {3, 0, 8}}, {1, 2, 2, 1}, 2};
  ASSERT_EQ(link_refusal(s.replace_linked(3, edge(quadratic))), "");
  // Read through the id returned by the first link: the spline is rewritten in place, so
  // constraints that name it would stay attached.
  const auto& sp = std::get<Entity3::Spline>(s.entities[*spline].kind);
  EXPECT_EQ(sp.degree, 2u);
  EXPECT_EQ(sp.knots, quadratic.knots);
  EXPECT_EQ(sp.weights, quadratic.weights);
  EXPECT_EQ(s.spline(*spline)->control_points, quadratic.points);
  EXPECT_TRUE(s.validate()) << s.validate().error();

  ASSERT_EQ(link_refusal(s.replace_linked(4, Face{Plane3{"Renamed", {1, 1, 1}, {0, 2, 0}}})), "");
  // Only origin and normal follow the model. The name stays "Face <1>" although the replacement
  // says "Renamed", and the normal (0, 2, 0) is stored at unit length as (0, 1, 0).
  EXPECT_EQ(s.planes[*plane], (Plane3{"Face <1>", {1, 1, 1}, {0, 1, 0}}));

  ASSERT_EQ(link_refusal(s.replace_linked(5, Vertex{{8, 8, 8}})), "");
  EXPECT_EQ(s.points[*vertex], (Vec3{8, 8, 8}));

  // A curved face carries no geometry to move, so the visible effect is that key 6 leaves the lost
  // set, which is then empty.
  ASSERT_EQ(link_refusal(s.replace_linked(6, Face{std::nullopt})), "");
  EXPECT_TRUE(s.lost.empty());
  EXPECT_TRUE(s.constraints.contains(*on));
  EXPECT_TRUE(s.validate()) << s.validate().error();
}

TEST(Sketch3Links, ReplaceRefusalsLeaveTheSketchAsItWas) {
  Sketch3 s;
  ASSERT_TRUE(s.set_linked(1, edge(Edge::Line{{0, 0, 0}, {10, 0, 0}})));
  ASSERT_TRUE(s.set_linked(2, cubic({{0, 0, 9}, {1, 1, 9}, {2, 1, 9}, {3, 0, 9}})));
  ASSERT_TRUE(s.set_linked(3, Face{Plane3{"Top", {}, {0, 0, 1}}}));
  ASSERT_TRUE(s.set_linked(5, Face{std::nullopt}));
  ASSERT_TRUE(s.set_linked(6, Vertex{{4, 4, 4}}));
  // Key 3 is lost before the refusals, so the comparison also proves that a refused replacement
  // leaves the mark in place.
  s.lost = {3};
  struct Case {
    std::uint64_t key;
    LinkedGeometry3 g;
    std::string error;
  };
  const std::string changed = " changed kind; unlink and link it again";
  // A spline keeps its kind only while its control point count stays the same: four to five is
  // refused, and before the knot count is looked at. A plane and a curved face are different kinds
  // in both directions. The sentence for a bad normal here is shorter than the one set_linked
  // gives.
  const std::vector<Case> cases = {
      {4, Vertex{{}}, "No link 4"},
      {1, edge(Edge::Arc{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), "Link 1" + changed},
      {1, Vertex{{}}, "Link 1" + changed},
      {2, cubic({{0, 0, 9}, {1, 1, 9}, {2, 1, 9}, {3, 0, 9}, {4, 0, 9}}), "Link 2" + changed},
      {2, edge(Edge::Line{{}, {1, 1, 1}}), "Link 2" + changed},
      {3, Face{std::nullopt}, "Link 3" + changed},
      {5, Face{Plane3{"Top", {}, {0, 0, 1}}}, "Link 5" + changed},
      {3, Face{Plane3{"Top", {}, {0, 0, 0}}}, "A plane needs a normal"},
      {3, Face{Plane3{"Top", {}, {0, std::numeric_limits<double>::infinity(), 1}}}, "A plane needs a normal"},
      {6, Face{std::nullopt}, "Link 6" + changed},
  };
  for (const Case& c : cases) {
    Sketch3 t = s;
    EXPECT_EQ(link_refusal(t.replace_linked(c.key, c.g)), c.error) << c.key;
    EXPECT_EQ(t, s) << c.key;
  }
  // The host's way out: unlink, then link again under the same key.
  Sketch3 t = s;
  const LinkedGeometry3 arc = edge(Edge::Arc{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  ASSERT_FALSE(t.replace_linked(1, arc));
  // Unlinking frees the key but leaves the old line and its points as ordinary geometry, so the
  // arc gets points of its own even where they coincide with the line's start.
  t.unlink(1);
  const auto again = t.set_linked(1, arc);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(t.validate()) << t.validate().error();
}

TEST(Sketch3Links, UnlinkKeepsGeometryButDropsCurvedFaces) {
  Sketch3 s;
  const auto vertex = s.set_linked(1, Vertex{{1, 2, 3}});
  const auto plane = s.set_linked(2, Face{Plane3{"Top", {}, {0, 0, 1}}});
  const auto curved = s.set_linked(3, Face{std::nullopt});
  const auto line = s.set_linked(4, edge(Edge::Line{{0, 0, 0}, {0, 0, 1}}));
  ASSERT_TRUE(vertex && plane && curved && line);
  // The same vertex is tied to the curved face, to the plane taken as a face and to the plane
  // taken as a plane, which separates what goes with a curved face from what stays with a plane.
  const auto on_face = s.add_constraint(C::PointOnFace{*vertex, *curved});
  const auto on_plane_face = s.add_constraint(C::PointOnFace{*vertex, *plane});
  const auto on_plane = s.add_constraint(C::PointOnPlane{*vertex, *plane});
  ASSERT_TRUE(on_face && on_plane_face && on_plane);
  s.lost = {2, 3};

  const Sketch3 before = s;
  // An unknown key is ignored without any change.
  s.unlink(99);
  EXPECT_EQ(s, before);

  // A curved face exists only as the target of a link, so unlinking erases it with the constraints
  // naming it. Its key also leaves the lost set, while key 2 stays.
  s.unlink(3);
  EXPECT_FALSE(s.links.contains(3));
  EXPECT_FALSE(s.curved_faces.contains(*curved));
  EXPECT_FALSE(s.constraints.contains(*on_face));
  EXPECT_EQ(s.lost, (std::set<std::uint64_t>{2}));

  // A plane has geometry of its own, so it lives on as a free plane and both kinds of constraint
  // on it stay valid.
  s.unlink(2);
  EXPECT_TRUE(s.planes.contains(*plane));
  EXPECT_TRUE(s.constraints.contains(*on_plane_face));
  EXPECT_TRUE(s.constraints.contains(*on_plane));
  EXPECT_TRUE(s.lost.empty());

  // Free again: the removals take what was linked.
  s.unlink(4);
  const std::vector<std::uint64_t> ids = {*line};
  // The unlink has to come first, because remove_entities skips an entity that is still linked.
  s.remove_entities(ids);
  EXPECT_FALSE(s.entities.contains(*line));
  s.unlink(1);
  s.remove_point(*vertex);
  EXPECT_FALSE(s.points.contains(*vertex));
  EXPECT_TRUE(s.validate()) << s.validate().error();
}

TEST(Sketch3Links, LinkedIdsAndLinkChecks) {
  Sketch3 s;
  const auto spline = s.set_linked(5, cubic({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}));
  ASSERT_TRUE(spline);
  const std::uint64_t interior = std::get<Entity3::Spline>(s.entities[*spline].kind).points[1];
  // Same position as the interior control point but a separate, free id, which tells lookups by id
  // from lookups by position.
  const std::uint64_t touching = s.add_point({1, 1, 0});
  EXPECT_TRUE(s.is_linked(interior));
  EXPECT_TRUE(s.is_linked(*spline));
  EXPECT_FALSE(s.is_linked(touching));
  EXPECT_FALSE(s.is_linked(0));
  const auto end = s.set_linked(2, Vertex{{3, 0, 0}});
  ASSERT_TRUE(end);
  // The vertex was placed on the spline's last point, so keys 2 and 5 both reach this id. Key 2
  // wins although it was added later.
  EXPECT_EQ(s.link_of(*end), 2u);  // the lowest key naming it
  EXPECT_EQ(s.link_of(interior), 5u);
  EXPECT_EQ(s.link_of(touching), std::nullopt);
  // A free point lies at the very same place, yet the lookup by position returns the linked one.
  // Interior control points can be found this way too, not just curve ends.
  EXPECT_EQ(s.link_point({1, 1, 0}), interior);
  EXPECT_EQ(s.link_point({3, 0, 0}), *end);

  struct Case {
    const char* what;
    void (*damage)(Sketch3&);
    std::string error;
  };
  // Existing is not enough for a target: an edge link to a point id counts as missing geometry.
  const std::vector<Case> cases = {
      {"lost without a link", [](Sketch3& sk) { sk.lost.insert(9); }, "A link references missing geometry"},
      {"edge to a point", [](Sketch3& sk) { sk.links.insert(9, LinkTarget3::Edge{sk.points.ids.front()}); },
       "A link references missing geometry"},
      {"face to nothing", [](Sketch3& sk) { sk.links.insert(9, LinkTarget3::Face{999}); },
       "A link references missing geometry"},
      {"curved face without a link", [](Sketch3& sk) { sk.curved_faces.insert(999); }, "Invalid linked face"},
      {"curved face on a point",
       [](Sketch3& sk) {
         // The link is added so that the face is not refused for lacking one; what remains wrong
         // is that a point already uses its id.
         const std::uint64_t p = sk.points.ids.back();
         sk.curved_faces.insert(p);
         sk.links.insert(9, LinkTarget3::Face{p});
       },
       "Invalid linked face"},
  };
  for (const Case& c : cases) {
    Sketch3 t = s;
    c.damage(t);
    EXPECT_EQ(link_refusal(t.validate_links()), c.error) << c.what;
    // The full check must give the same sentence, so no earlier rule may trip over the damage
    // first.
    EXPECT_EQ(link_refusal(t.validate()), c.error) << c.what;
  }
}

// The solver's view of a curved face, as a host would lend it.
struct Sphere final : linked::SurfaceRef {
  double radius = 2;
  linked::SurfacePoint closest(Vec3 p) const override {
    // At the centre there is no direction to normalise, so +z stands in and the answer stays
    // defined. For (0, 0, 5) the normal is (0, 0, 1) and the point (0, 0, 2).
    const Vec3 n = p.normalized().value_or(Vec3{0, 0, 1});
    return {n * radius, n};
  }
};

TEST(Sketch3Links, SurfaceRefAnswersThroughTheInterface) {
  const Sphere sphere;
  // Calling through the base reference exercises the virtual call a solver would make.
  const linked::SurfaceRef& face = sphere;
  const auto [point, normal] = face.closest({0, 0, 5});
  EXPECT_EQ(point, (Vec3{0, 0, 2}));
  EXPECT_EQ(normal, (Vec3{0, 0, 1}));
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::model
