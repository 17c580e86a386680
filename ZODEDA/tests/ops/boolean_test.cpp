// Boolean entry points: merged results, robustness on touching and nearly coincident bodies, refusals of
// bodies without an inside, gap scaling, cancel, and a property test of the volume identities.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/transform.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::Error;
using cadkernel::control::Control;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::boolean::BoolOp;
using cadkernel::ops::boolean::boolean_with;
using cadkernel::topo::Solid;
using cadkernel::math::PI;
// The expected arrays v, faces and err in the tables below are indexed by position in this list,
// so a new order here would pair results with the wrong numbers.
constexpr BoolOp OPS[] = {BoolOp::Union, BoolOp::Intersect, BoolOp::Subtract};

// op_name has no using declaration; it is found through the namespace of its BoolOp argument.
std::string named(const char* what, BoolOp op) { return std::string(what) + " " + std::string(op_name(op)); }

// The result's volume, or NaN for an error.
double volume_of(const cadkernel::Result<Solid>& r) { return r ? fx::volume(*r) : NAN; }

TEST(Boolean, MergedResultsOfTheReferencePairs) {
  // The cubes of side 2 share a unit cube: union 8 + 8 - 1 = 15, difference 8 - 1 = 7. The union
  // keeps all 6 + 6 faces, while the difference has the 6 of the first cube plus 3 notch walls.
  // The cylinder runs from z = -1 to 11, so 4π·10 = 125.66 lies inside the cube and 4π·2 = 25.13
  // sticks out, which gives the union 1025.13.
  const Solid a2 = fx::box({0, 0, 0}, {2, 2, 2});
  const struct {
    const char* what;
    Solid a, b;
    double v[3];
    std::size_t faces[3];  // 0: not checked
  } cases[] = {
      {"overlapping cubes", a2, fx::box({1, 1, 1}, {3, 3, 3}), {15, 1, 7}, {12, 6, 9}},
      {"cube minus a through cylinder", fx::box({0, 0, 0}, {10, 10, 10}), fx::moved(fx::cylinder(2, 12), {5, 5, -1}),
       {1025.132741228718, 125.66370614359172, 874.3362938564083}, {0, 0, 8}},
      {"flush", a2, fx::box({1, 0, 0}, {3, 2, 2}), {12, 4, 4}, {6, 6, 6}},
      {"stacked", a2, fx::box({0, 0, 2}, {2, 2, 4}), {16, 0, 8}, {6, 0, 6}},
  };
  for (const auto& c : cases) {
    for (int k = 0; k < 3; ++k) {
      const auto what = named(c.what, OPS[k]);
      const auto r = boolean_with(c.a, c.b, OPS[k], {});
      ASSERT_TRUE(r.has_value()) << what << ": " << r.error().display();
      // A common volume of zero must come back as a successful, wholly empty body, not as an
      // error. It is handled apart because the relative tolerance below would shrink to zero.
      if (c.v[k] == 0) {
        EXPECT_TRUE(r->faces.empty() && r->edges.empty() && r->vertices.empty()) << what;
        continue;
      }
      fx::expect_valid(*r, what);
      EXPECT_NEAR(fx::volume(*r), c.v[k], 1e-9 * c.v[k]) << what;
      if (c.faces[k]) {
        // In the flush and stacked rows six faces mean that coplanar neighbours were merged into
        // one; unmerged seams would raise the count.
        EXPECT_EQ(r->faces.size(), c.faces[k]) << what;
      }
    }
  }
}

// Expected volumes of one robustness row; NaN: an error is expected (its kind in err).
struct BooleanRow {
  const char* what;
  Solid a, b;
  double v[3];
  // Relative to the expected volume: the bound used is tol * v[k].
  double tol;
  // An unset entry makes any error for that operation a failure. A set entry permits the error
  // without demanding it: a returned body is still held to v.
  std::optional<Error::Kind> err[3];  // an error of this kind is also accepted
};

TEST(Boolean, NearlyCoincidentAndTouchingBodiesGiveValidBodiesOrCleanErrors) {
  const Solid unit = fx::unit_cube();
  // The sphere beyond the corner has its centre 0.7·√3 = 1.21 from the corner (2, 2, 2), more than
  // its radius 1, so the bodies are apart although their bounding boxes overlap. The lying
  // cylinder is turned onto the x axis and meets the plate's top along a line. The tangent
  // cylinder has radius 5 in a box 10 wide: 25π·10 is common, and two ends of 25π·1 stick out,
  // which gives 1000 + 50π.
  const BooleanRow rows[] = {
      {"A and A", unit, unit, {1, 1, 0}, 1e-9, {}},
      {"A and a copy moved 1e-7", unit, fx::moved(unit, {1e-7, 0, 0}), {1, 1, 0}, 1e-6, {}},
      {"A and a copy moved 1e-3", unit, fx::moved(unit, {1e-3, 0, 0}), {1.001, 0.999, 0.001}, 1e-9, {}},
      {"flush pocket", fx::box({0, 0, 0}, {4, 4, 4}), fx::box({1, 1, 0}, {3, 3, 2}), {64, 8, 56}, 1e-9, {}},
      {"sphere beyond a corner", fx::box({0, 0, 0}, {2, 2, 2}), fx::moved(fx::sphere(1), {2.7, 2.7, 2.7}),
       {8 + 4 * PI / 3, 0, 8}, 1e-9, {}},
      {"sphere resting on a plate", fx::box({-3, -3, -1}, {3, 3, 0}), fx::moved(fx::sphere(1), {0, 0, 1}),
       {36 + 4 * PI / 3, 0, 36}, 1e-9, {Error::Kind::NonManifold, std::nullopt, std::nullopt}},
      {"cylinder lying on a plate", fx::box({-3, -3, -1}, {3, 3, 0}),
       fx::moved(fx::cylinder(1, 4).transformed(Transform::rotation({0, 0, 0}, {0, 1, 0}, PI / 2)), {-2, 0, 1}),
       {36 + 4 * PI, 0, 36}, 1e-9, {Error::Kind::NonManifold, std::nullopt, std::nullopt}},
      {"cylinder tangent to four sides", fx::box({0, 0, 0}, {10, 10, 10}), fx::moved(fx::cylinder(5, 12), {5, 5, -1}),
       {1000 + 50 * PI, 250 * PI, 1000 - 250 * PI}, 1e-9,
       {Error::Kind::NonManifold, Error::Kind::NonManifold, Error::Kind::NonManifold}},
      {"an empty second operand", unit, Solid{}, {1, 0, 1}, 1e-9, {}},
      {"an empty first operand", Solid{}, unit, {1, 0, 0}, 1e-9, {}},
  };
  for (const auto& row : rows) {
    for (int k = 0; k < 3; ++k) {
      const auto what = named(row.what, OPS[k]);
      const auto r = boolean_with(row.a, row.b, OPS[k], {});
      if (!r) {
        // The optional is tested before it is read, so a row without an allowed kind reports a
        // failure instead of dereferencing nothing.
        EXPECT_TRUE(row.err[k] && r.error().kind() == *row.err[k]) << what << ": " << r.error().display();
        continue;
      }
      // This also covers the copy moved by 1e-7: its difference must be empty, since a sliver of
      // volume 1e-7 with faces would fail here.
      if (row.v[k] == 0) {
        EXPECT_TRUE(r->faces.empty()) << what;
        continue;
      }
      fx::expect_valid(*r, what);
      EXPECT_NEAR(fx::volume(*r), row.v[k], row.tol * row.v[k]) << what;
    }
  }
}

TEST(Boolean, ResultsKeepTheirLumpsAndFaces) {
  const auto lumps = cadkernel::ops::boolean::union_(fx::box({0, 0, 0}, {2, 2, 2}), fx::moved(fx::sphere(1), {2.7, 2.7, 2.7}));
  ASSERT_TRUE(lumps.has_value());
  EXPECT_EQ(lumps->lumps().size(), 2u);
  const auto pocket = cadkernel::ops::boolean::subtract(fx::box({0, 0, 0}, {4, 4, 4}), fx::box({1, 1, 0}, {3, 3, 2}));
  ASSERT_TRUE(pocket.has_value());
  // Six faces of the block, the bottom one now with an opening, plus four pocket walls and the
  // pocket's ceiling.
  EXPECT_EQ(pocket->faces.size(), 11u);
  // Moved by 1e-5: a valid body close to the exact answer, or a clean error.
  const Solid unit = fx::unit_cube();
  const Solid near = fx::moved(unit, {1e-5, 0, 0});
  // In the order of OPS: the union is longer by the shift, the common part shorter by it, and the
  // difference is the slab left between.
  const double expected[] = {1 + 1e-5, 1 - 1e-5, 1e-5};
  for (int k = 0; k < 3; ++k) {
    const auto r = boolean_with(unit, near, OPS[k], {});
    if (!r) continue;
    // An empty body passes just for the difference, whose expected volume 1e-5 is under the limit;
    // the union and the common part are near 1 and fail.
    if (r->faces.empty()) {
      EXPECT_LT(expected[k], 1e-4) << named("moved 1e-5", OPS[k]);
      continue;
    }
    fx::expect_valid(*r, named("moved 1e-5", OPS[k]));
    // The tolerance is absolute and ten times the shift, so treating the two cubes as coincident
    // is accepted too.
    EXPECT_NEAR(fx::volume(*r), expected[k], 1e-4) << named("moved 1e-5", OPS[k]);
  }
}

TEST(Boolean, SolidsTouchingAlongOneEdgeAreNonManifoldForUnion) {
  // The cubes share the edge x = 1, y = 1 for z from 0 to 1; its midpoint is the point (1, 1, 0.5)
  // named in the error.
  const Solid a = fx::unit_cube();
  const Solid b = fx::box({1, 1, 0}, {2, 2, 1});
  const auto u = boolean_with(a, b, BoolOp::Union, {});
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(u.error(), Error::non_manifold("boolean Union: the solids touch only along 1 edge(s), e.g. at (1.000000, "
                                           "1.000000, 0.500000) (zero-thickness geometry); move or resize one so they "
                                           "overlap or separate"));
  const auto i = boolean_with(a, b, BoolOp::Intersect, {});
  ASSERT_TRUE(i.has_value()) << i.error().display();
  EXPECT_TRUE(i->faces.empty());
  const auto s = boolean_with(a, b, BoolOp::Subtract, {});
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_NEAR(fx::volume(*s), 1, 1e-12);
}

TEST(Boolean, BodiesWithoutAnInsideOrBrokenNumbersAreRefused) {
  // Each body below is this valid cube with one defect, so the refusal can be traced to that
  // defect alone.
  const Solid cube = fx::unit_cube();
  Solid sheet = cube;
  sheet.faces.pop_back();
  Solid wire = cube;
  // Edges and vertices stay, which sets this body apart from an empty Solid, an operand the
  // boolean accepts.
  wire.faces.clear();
  Solid nan_vertex = cube;
  nan_vertex.vertices[3].y = NAN;
  Solid broken = cube;
  // The cube has 12 edges, so index 99 points past the end.
  broken.faces[2].loops[0][1].edge = 99;
  Solid backwards = cube;
  std::swap(backwards.edges[4].t0, backwards.edges[4].t1);
  backwards.edges[4].t0 += 1;
  Solid closed = cube;
  closed.edges[1].v1 = closed.edges[1].v0;
  const struct {
    const char* what;
    Solid body;
    std::string message;
  } cases[] = {
      {"sheet", sheet, "is a sheet, not a closed solid"},
      {"wire", wire, "is a wire, not a closed solid"},
      {"NaN vertex", nan_vertex, "has a vertex that is not finite (vertex 3)"},
      {"broken index", broken, "is broken: face 2: edge 99 out of range"},
      {"backwards range", backwards, "has an edge whose range runs backwards (edge 4)"},
      {"closed edge", closed, "has a closed edge (edge 1); split it"},
  };
  for (const auto& c : cases) {
    // Each body is tried in both positions and under two operations, because the message names the
    // operation and which operand is at fault.
    const auto first = boolean_with(c.body, cube, BoolOp::Subtract, {});
    ASSERT_FALSE(first.has_value()) << c.what;
    EXPECT_EQ(first.error(), Error::invalid_input("boolean Subtract: the first body " + c.message)) << c.what;
    const auto second = boolean_with(cube, c.body, BoolOp::Union, {});
    ASSERT_FALSE(second.has_value()) << c.what;
    EXPECT_EQ(second.error(), Error::invalid_input("boolean Union: the second body " + c.message)) << c.what;
  }
}

TEST(Boolean, GapsAboveFiveTenthsOfAMicronAreWorkedOnScaledCopies) {
  const Solid a = fx::box({0, 0, 0}, {2, 2, 2});
  Solid b = fx::box({1, 1, 1}, {3, 3, 3});
  // At exactly 5e-7 nothing is scaled: the result comes straight from the exact boolean.
  b.gap = 5e-7;
  const auto plain = boolean_with(a, b, BoolOp::Union, {});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->gap, 0.0);
  // Vertices are compared for equality, not within a tolerance, so a trip through scaling and back
  // that moved a coordinate by rounding would show.
  EXPECT_EQ(plain->vertices, boolean_with(a, fx::box({1, 1, 1}, {3, 3, 3}), BoolOp::Union, {})->vertices);
  // At 1e-4 both are scaled by 0.005 and back by 200; a tight result measures no gap.
  b.gap = 1e-4;
  // The factor 0.005 is 5e-7 / 1e-4: it brings the gap down to the limit. Volume 15 confirms that
  // the result was scaled back.
  const auto scaled = boolean_with(a, b, BoolOp::Union, {});
  ASSERT_TRUE(scaled.has_value()) << scaled.error().display();
  fx::expect_valid(*scaled, "scaled");
  EXPECT_NEAR(fx::volume(*scaled), 15, 1e-9);
  EXPECT_EQ(scaled->gap, 0.0);
  // A non-finite gap makes a factor of 0, which scaling refuses.
  b.gap = INFINITY;
  EXPECT_EQ(boolean_with(a, b, BoolOp::Union, {}).error().kind(), Error::Kind::InvalidInput);
}

// Given an index of the first body, the boolean gives the same body, bit for bit, and the same refusals; a body
// with a gap is still worked on scaled copies.
TEST(Boolean, AGivenIndexOfTheFirstBodyChangesNothing) {
  const Solid cyl = fx::cylinder(1.5, 4);
  Solid gappy = fx::box({1, 1, 1}, {3, 3, 3});
  gappy.gap = 1e-4;
  Solid broken = fx::unit_cube();
  // Without one face this cube is a sheet, which puts a refusal among the compared pairs.
  broken.faces.pop_back();
  const std::vector<std::pair<Solid, Solid>> pairs = {
      {fx::box({0, 0, 0}, {2, 2, 2}), fx::box({1, 1, 1}, {3, 3, 3})},
      {fx::plate_with_holes(10, 8, 2, 1, 3, 2), cyl},
      {fx::torus(5, 1), fx::sphere(2)},
      {fx::box({0, 0, 0}, {2, 2, 2}), gappy},
      {fx::box({0, 0, 0}, {2, 2, 2}), fx::box({5, 5, 5}, {6, 6, 6})},
      {broken, fx::unit_cube()},
  };
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto& [a, b] = pairs[k];
    for (const BoolOp op : {BoolOp::Union, BoolOp::Subtract, BoolOp::Intersect}) {
      const auto plain = boolean_with(a, b, op, {});
      // The index is built for the broken body too, so building it must not reject the body; the
      // refusal has to come from the boolean.
      const auto given = boolean_with(cadkernel::query::SolidIndex::new_(a), b, op, {});
      ASSERT_EQ(plain.has_value(), given.has_value()) << k;
      if (!plain) {
        EXPECT_EQ(plain.error(), given.error()) << k;
        continue;
      }
      // Comparing the written form covers everything the native format stores, including the order
      // of faces and edges, where equal volumes would hide a difference.
      EXPECT_EQ(cadkernel::io::native::write(*plain), cadkernel::io::native::write(*given)) << k;
    }
  }
}

TEST(Boolean, ARaisedFlagCancelsEvenBodiesFarApart) {
  Control stop;
  // The flag is raised before the call, so the test depends on no timing. The boxes cannot meet,
  // and a shortcut for separate bodies must still look at the flag.
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto r = boolean_with(fx::unit_cube(), fx::box({5, 5, 5}, {6, 6, 6}), BoolOp::Union, stop);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), Error::cancelled());
  // Far apart without a flag: both bodies in one.
  const auto u = cadkernel::ops::boolean::union_(fx::unit_cube(), fx::box({5, 5, 5}, {6, 6, 6}));
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->lumps().size(), 2u);
  EXPECT_NEAR(fx::volume(*u), 2, 1e-12);
}

// Shapes with an analytic point test for the Monte Carlo estimate of the common volume.
struct Shape {
  Solid body;
  Transform to_local;  // world -> the shape's own frame
  Vec3 lo, hi;         // box: local bounds; cylinder: lo.x the radius, lo.z..hi.z the height
  bool cylinder = false;
  // Computed from the dimensions, not measured on the body, so the identities below compare
  // results with an independent number.
  double volume = 0;

  bool contains(Vec3 p) const {
    const Vec3 q = to_local.apply(p);
    // A cylinder uses lo.x as its radius; lo.y, hi.x and hi.y carry no meaning for it.
    if (cylinder) return std::hypot(q.x, q.y) < lo.x && q.z > lo.z && q.z < hi.z;
    return q.x > lo.x && q.x < hi.x && q.y > lo.y && q.y < hi.y && q.z > lo.z && q.z < hi.z;
  }
};

Shape box_shape(Vec3 lo, Vec3 hi, const Transform& place) {
  // The bounds stay in the local frame. They are world bounds as well just when place is the
  // identity, which the exact overlap of grid boxes relies on.
  return {fx::box(lo, hi).transformed(place), place.inverse(), lo, hi, false,
          (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z)};
}

Shape cylinder_shape(double r, double h, const Transform& place) {
  return {fx::cylinder(r, h).transformed(place), place.inverse(), {r, 0, 0}, {0, 0, h}, true, PI * r * r * h};
}

// The overlap of two shapes by sampling their joint box: (estimate, standard error).
std::pair<double, double> monte_carlo(const Shape& a, const Shape& b, std::mt19937_64& rng) {
  // The box encloses both bodies, so their whole overlap can be hit by the samples.
  cadkernel::math::BBox box = a.body.bbox();
  box.grow(b.body.bbox());
  const Vec3 size = box.max - box.min;
  const double whole = size.x * size.y * size.z;
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 20000;
  int hits = 0;
  for (int i = 0; i < n; ++i) {
    const Vec3 p = box.min + Vec3{u(rng) * size.x, u(rng) * size.y, u(rng) * size.z};
    if (a.contains(p) && b.contains(p)) ++hits;
  }
  const double f = static_cast<double>(hits) / n;
  // The error of a hit fraction f is sqrt(f(1 - f) / n). The floor 1 / n keeps it above zero when
  // no sample or every sample hits: for f = 0 it is 1 / 20000 of the box, not 0, which would
  // demand an exact match.
  return {f * whole, whole * std::sqrt(std::max(f * (1 - f), 1.0 / n) / n)};
}

TEST(BooleanProperty, VolumeIdentitiesHoldOnRandomPairs) {
  // The seed is fixed, and all pairs and samples draw from this one generator in turn, so an added
  // draw changes everything after it.
  std::mt19937_64 rng(29);
  std::uniform_int_distribution<int> grid(0, 6);
  std::uniform_real_distribution<double> u(0, 1);
  const auto random_turn = [&](Vec3 at) {
    const Vec3 axis{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
    Transform t = Transform::rotation({0, 0, 0}, axis, 2 * PI * u(rng));
    // The rotation is about the origin and has no translation to lose; at becomes the place of the
    // shape's local origin.
    t.t = at;
    return t;
  };
  struct Pair {
    Shape a, b;
    bool grid;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < 10; ++i) {
    // Corners fall on multiples of 0.5 from 0 to 3 and sizes run from 0.5 to 3.5, all exact in
    // binary, so boxes often share face planes or edges exactly.
    const auto corner = [&] { return Vec3{0.5 * grid(rng), 0.5 * grid(rng), 0.5 * grid(rng)}; };
    const auto grid_box = [&] {
      const Vec3 lo = corner();
      return box_shape(lo, lo + Vec3{0.5 + 0.5 * grid(rng), 0.5 + 0.5 * grid(rng), 0.5 + 0.5 * grid(rng)}, {});
    };
    pairs.push_back({grid_box(), grid_box(), true});
  }
  for (int i = 0; i < 4; ++i) {
    pairs.push_back({box_shape({-1, -1, -1}, {1, 1.2, 0.8}, random_turn({0, 0, 0})),
                     box_shape({-0.7, -0.9, -1.1}, {0.9, 0.8, 1.0}, random_turn({u(rng), u(rng), u(rng)})), false});
  }
  for (int i = 0; i < 4; ++i) {
    // The cylinder's base centre is at most 0.5·√3 = 0.87 from the cube's centre, within its
    // inscribed sphere of radius 1, so the two overlap at any turn.
    pairs.push_back({box_shape({-1, -1, -1}, {1, 1, 1}, random_turn({0, 0, 0})),
                     cylinder_shape(0.5 + 0.5 * u(rng), 3, random_turn({0.5 * u(rng), 0.5 * u(rng), 0.5 * u(rng)})),
                     false});
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [a, b, on_grid] = pairs[i];
    const std::string what = "pair " + std::to_string(i);
    cadkernel::Result<Solid> r[3] = {boolean_with(a.body, b.body, BoolOp::Union, {}),
                                     boolean_with(a.body, b.body, BoolOp::Intersect, {}),
                                     boolean_with(a.body, b.body, BoolOp::Subtract, {})};
    bool all = true;
    for (int k = 0; k < 3; ++k) {
      if (r[k]) {
        if (!r[k]->faces.empty()) fx::expect_valid(*r[k], named(what.c_str(), OPS[k]));
        continue;
      }
      all = false;
      // Only grid boxes touching along an edge may fail, and only as non-manifold.
      EXPECT_TRUE(on_grid && r[k].error().kind() == Error::Kind::NonManifold)
          << named(what.c_str(), OPS[k]) << ": " << r[k].error().display();
    }
    // The identities need all three volumes; a failed operation would bring in NaN.
    if (!all) continue;
    const double vu = volume_of(r[0]), vi = volume_of(r[1]), vs = volume_of(r[2]);
    const double scale = a.volume + b.volume;
    // Union plus common part equals the sum of both volumes, as 15 + 1 = 8 + 8 for the overlapping
    // cubes; the next check is 7 = 8 - 1.
    EXPECT_LE(std::fabs(vu + vi - a.volume - b.volume), 1e-9 * scale) << what;
    EXPECT_LE(std::fabs(vs - a.volume + vi), 1e-9 * scale) << what;
    if (on_grid) {
      const Vec3 lo{std::fmax(a.lo.x, b.lo.x), std::fmax(a.lo.y, b.lo.y), std::fmax(a.lo.z, b.lo.z)};
      const Vec3 hi{std::fmin(a.hi.x, b.hi.x), std::fmin(a.hi.y, b.hi.y), std::fmin(a.hi.z, b.hi.z)};
      // Each extent is clamped before multiplying, since two negative ones would give a false
      // positive product: -1 · -1 · 2 = 2 for boxes that do not meet.
      const double exact = std::fmax(hi.x - lo.x, 0.0) * std::fmax(hi.y - lo.y, 0.0) * std::fmax(hi.z - lo.z, 0.0);
      EXPECT_NEAR(vi, exact, 1e-9 * scale) << what;
    } else {
      const auto [estimate, se] = monte_carlo(a, b, rng);
      // The identities alone would accept a missed overlap, with 0 in common, the plain sum as
      // union and the first body untouched. This independent estimate catches that, with four
      // standard errors allowed for chance.
      EXPECT_NEAR(vi, estimate, 4 * se) << what;
    }
  }
}

}  // namespace
