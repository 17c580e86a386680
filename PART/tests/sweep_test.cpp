// Sweeps built from a part's sketches: solid sweeps measured by Pappus and by prism volumes, both ways from a
// profile part way along its path, the room checks and the sentences of a lost profile or a missed path;
// sweeps kept square to an axis; and surface sweeps measured by area.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::sweep_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using ombric_sketch::model::Sketch;
using ombric_sketch::plane::SketchPlane;
constexpr double PI = std::numbers::pi;

// The result of new_ is dereferenced unchecked, so the normal and x axis passed in must form a
// valid plane.
SketchPlane sweep_plane(Vec3 o, Vec3 n, Vec3 x) { return *SketchPlane::new_({o.x, o.y, o.z}, {n.x, n.y, n.z}, {x.x, x.y, x.z}); }

// The x-y plane, and the plane through the z axis whose sketch y runs up z.
const SketchPlane FLOOR = sweep_plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
// With the normal along x and the sketch's x axis along y, sketch point (a, b) lands at (0, a, b)
// in space. A line drawn from (0, 0) to (0, 30) therefore climbs 30 up z from the floor, square to
// anything drawn on FLOOR.
const SketchPlane UPRIGHT = sweep_plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});

// The callback fills a local sketch that is then moved into the part, and the returned id names it
// from then on. Its regions can be read only after the caller has run p.rebuild().
std::uint64_t sweep_sketch(part::Part& p, const SketchPlane& plane, const std::function<void(Sketch&)>& draw) {
  Sketch s;
  draw(s);
  return p.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{plane}});
}

// The four lines run counterclockwise and each starts on exactly the coordinates where the last
// one ended, so the loop closes without a gap. `half` is half the side: 2 gives a 4 × 4 square of
// area 16.
void sweep_square(Sketch& s, double cx, double cy, double half) {
  const double x0 = cx - half, x1 = cx + half, y0 = cy - half, y1 = cy + half;
  s.add_line(x0, y0, x1, y0);
  s.add_line(x1, y0, x1, y1);
  s.add_line(x1, y1, x0, y1);
  s.add_line(x0, y1, x0, y0);
}

// The id must belong to the part, since the index is dereferenced unchecked. The reference points
// into p.results, so fetch it again after a rebuild rather than holding on to it.
const part::FeatureResult& sweep_result(const part::Part& p, std::uint64_t id) { return p.results[*p.index(id)]; }

// The key of the sketch's first region, or of the first with a hole.
region::RegionKey sweep_key(const part::Part& p, std::uint64_t sketch, bool holed = false) {
  // Without `holed` the first region wins, whatever its shape. Nested outlines need the flag,
  // because the inner outline may be a region of its own and come first.
  for (const auto& r : sweep_result(p, sketch).regions) {
    if (!holed || !r.holes.empty()) return r.key;
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so an empty key is still returned
  // to the caller.
  ADD_FAILURE() << "no such region";
  return {};
}

// The feature's failure message, or "built".
std::string sweep_failure(const part::Part& p, std::uint64_t id) {
  const auto& r = sweep_result(p, id);
  return r.error ? r.error->message : std::string("built");
}

// Volume is compared with a relative tolerance by the callers, as curved sweeps need not be exact.
double sweep_volume(const Solid& s) { return cadkernel::query::mass_props(s).volume; }

// This sums the area of the whole boundary, so a solid's caps would count as well; the tests here
// use it on sheets, which have none.
double sweep_area(const Solid& s) { return cadkernel::integrate::solid_integrals_about(s, {}).area; }

// Pass `open` as true for a sheet whose boundary edges have a face on one side only. The message
// after << is evaluated only when the expectation fails, so front() is not called on an empty
// list.
void sweep_expect_valid(const Solid& s, bool open = false) {
  const auto problems = cadkernel::topo::validate::check(s, open);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// A profile sketch and a path sketch; the sweep asked of the part after both.
struct SweepCase {
  part::Part p = part::Part::new_();
  std::uint64_t profile = 0;
  std::uint64_t path = 0;

  // Both sketches go in before the single rebuild, because sweep() looks up the profile's region
  // key in the rebuilt results.
  SweepCase(const SketchPlane& profile_plane, const std::function<void(Sketch&)>& draw_profile,
            const SketchPlane& path_plane, const std::function<void(Sketch&)>& draw_path) {
    profile = sweep_sketch(p, profile_plane, draw_profile);
    path = sweep_sketch(p, path_plane, draw_path);
    p.rebuild();
  }
  // The position just past the last feature, so a sweep asked for here comes after both sketches.
  // It is computed on each call and grows when a test adds features.
  std::size_t end() const { return p.state.features.size(); }
  // Asks the part for the sweep directly, without adding a feature; a refusal comes back as the
  // error string.
  std::expected<Solid, std::string> sweep(bool holed = false) const {
    return p.sweep(end(), profile, sweep_key(p, profile, holed), path);
  }
};

TEST(Sweep, VolumesAgainstTheirFormulas) {
  // A 4 × 4 square round a quarter circle of radius 20 (Pappus: area × the centroid's path).
  const SweepCase bend(sweep_plane({20, 0, 0}, {0, 1, 0}, {1, 0, 0}), [](Sketch& s) { sweep_square(s, 0, 0, 2); },
                       FLOOR, [](Sketch& s) { s.add_arc(0, 0, 20, 0, 0, 20); });
  const auto round = bend.sweep();
  ASSERT_TRUE(round) << round.error();
  sweep_expect_valid(*round);
  // Area 16 times the centroid's path of 20 × π/2 = 31.416 gives 502.655. The square is centred on
  // the arc's start, so its centroid stays at radius 20.
  EXPECT_NEAR(sweep_volume(*round), 502.6548245743669, 502.6548245743669 * 1e-6);

  // A 10 × 10 square with a 4 × 4 hole up a line of 30: a tube.
  const SweepCase tube(FLOOR,
                       [](Sketch& s) {
                         sweep_square(s, 0, 0, 5);
                         sweep_square(s, 0, 0, 2);
                       },
                       UPRIGHT, [](Sketch& s) { s.add_line(0, 0, 0, 30); });
  // The flag picks the ring between the two squares; the inner square alone would give a solid bar
  // instead of a tube.
  const auto piped = tube.sweep(true);
  ASSERT_TRUE(piped) << piped.error();
  sweep_expect_valid(*piped);
  // (100 − 16) × 30 = 2520.
  EXPECT_NEAR(sweep_volume(*piped), 2520.0, 2520.0 * 1e-6);
}

TEST(Sweep, APathPartWayAlongSweepsBothWaysWithTheCapTagsExchanged) {
  // The path runs from z = −15 to z = 15 while the profile lies at z = 0, so the sweep has to go
  // 15 each way. The volume is 16 × 30 = 480.
  const SweepCase mid(FLOOR, [](Sketch& s) { sweep_square(s, 0, 0, 2); }, UPRIGHT,
                      [](Sketch& s) { s.add_line(0, -15, 0, 15); });
  const auto both = mid.sweep();
  ASSERT_TRUE(both) << both.error();
  sweep_expect_valid(*both);
  EXPECT_NEAR(sweep_volume(*both), 480.0, 480.0 * 1e-6);
  std::vector<std::uint64_t> ends;
  for (std::size_t f = 0; f < both->faces.size(); ++f) {
    const auto* plane = both->faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
    if (plane == nullptr) continue;
    const auto integrals = cadkernel::integrate::face_integrals_about(*both, f, {});
    // The area moment about the origin divided by the area is the z of the face's centroid. The
    // caps sit at ±15, while a side face has its centroid somewhere between, so the test below
    // keeps the caps alone even though the sides are flat too.
    const double z = integrals.area_moment.z / integrals.area;
    if (std::fabs(std::fabs(z) - 15.0) < 1e-9) ends.push_back(both->faces[f].tag);
  }
  // Sorting removes any dependence on face order: there must be exactly two end faces, one tagged
  // 1 and the other 2.
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::uint64_t>{1, 2}));
}

TEST(Sweep, RoomChecksComeBeforeTheSweep) {
  const auto on_radius = [](double r) {
    // The square is centred on the arc's start with a half side of 10, so it reaches 10 towards
    // the arc's centre whatever r is.
    return SweepCase(sweep_plane({r, 0, 0}, {0, 1, 0}, {1, 0, 0}), [](Sketch& s) { sweep_square(s, 0, 0, 10); },
                     FLOOR, [r](Sketch& s) { s.add_arc(0, 0, r, 0, 0, r); });
  };
  // The temporary case is gone after this statement, but the returned solid or error is held by
  // value and outlives it.
  const auto tight = on_radius(10).sweep();
  ASSERT_FALSE(tight);
  EXPECT_EQ(tight.error(),
            "the profile is too big for the path's tightest bend: it reaches 10 mm to the inside of a bend of 10 mm "
            "radius, so the sweep would run into itself. Make the bend wider or the profile smaller");
  // Just 0.1 more radius than the reach is enough to pass. The expected volume is 400 × π/2 ×
  // 10.1, about 6346.
  const auto wide = on_radius(10.1).sweep();
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_NEAR(sweep_volume(*wide), 400.0 * PI / 2.0 * 10.1, 400.0 * PI / 2.0 * 10.1 * 1e-6);

  // A profile reaching 12 to the inside of a right-angled corner between lines of 11.9.
  const SweepCase corner(FLOOR, [](Sketch& s) { sweep_square(s, 0, -5.5, 6.5); }, UPRIGHT, [](Sketch& s) {
    // The square spans y from −12 to 1, and the path turns towards −y, so the inside reach is 12.
    // A 90° corner takes 12 × tan 45° = 12 from each line, just over the 11.9 available.
    s.add_line(0, 0, 0, 11.9);
    s.add_line(0, 11.9, -11.9, 11.9);
  });
  const auto cornered = corner.sweep();
  ASSERT_FALSE(cornered);
  EXPECT_EQ(cornered.error(),
            "the profile is too big for a corner of the path: turning 90° there, the sweep needs 12 mm of path "
            "beside the corner and has 11.9 mm, so it would run back into itself. Turn the path less sharply there, "
            "lengthen that part of the path, or make the profile smaller");
}

TEST(Sweep, AFeatureBuildsItsToolAndWarnsOnlyOffItsPath) {
  auto p = part::Part::new_();
  const auto profile = sweep_sketch(p, FLOOR, [](Sketch& s) {
    // An L: its box holds (3, 3), the region does not.
    s.add_line(0, 0, 4, 0);
    // The area is the 4 × 1 foot plus the 1 × 3 upright, 7 in all.
    s.add_line(4, 0, 4, 1);
    s.add_line(4, 1, 1, 1);
    s.add_line(1, 1, 1, 4);
    s.add_line(1, 4, 0, 4);
    s.add_line(0, 4, 0, 0);
  });
  // Up through the region, up from its notch (inside its box) and up from beside it.
  const auto up_from = [&](double x, double y) {
    // On this plane sketch x is world y and sketch y is world z, so the line rises from (x, y, 0)
    // to (x, y, 20).
    return sweep_sketch(p, sweep_plane({x, 0, 0}, {1, 0, 0}, {0, 1, 0}), [y](Sketch& s) { s.add_line(y, 0, y, 20); });
  };
  const auto through_region = up_from(0.5, 0.5), through_notch = up_from(3, 3), beside = up_from(6, 0);
  p.rebuild();
  // The key exists only once the rebuild above has found the L's region; the three sweeps below
  // share it.
  const auto key = sweep_key(p, profile);
  const auto sweep_up = [&](std::uint64_t path) {
    return p.add("", FeatureKind::Sweep{{profile, key}, path, feature::Mode::NewBody});
  };
  const auto through = sweep_up(through_region), notch = sweep_up(through_notch), off = sweep_up(beside);
  p.rebuild();
  // The L's area is 7, swept 20 straight up, wherever the path is.
  for (const auto id : {through, notch, off}) {
    const auto& made = sweep_result(p, id);
    ASSERT_FALSE(made.error) << made.error->message;
    // Other features' bodies may be in the list too, so the last one is taken as this feature's
    // own.
    EXPECT_NEAR(sweep_volume(made.bodies->back()), 140.0, 140.0 * 1e-9);
    // The path through the notch must stay silent like the one through the region, although it
    // misses the material. Only the path at x = 6, outside the box that ends at x = 4, is expected
    // to warn.
    if (id != off) {
      EXPECT_TRUE(made.warnings.empty());
    }
  }
  const auto& missed = sweep_result(p, off);
  ASSERT_FALSE(missed.error) << missed.error->message;
  // This has to be an ASSERT, since front() below needs a non-empty list.
  ASSERT_EQ(missed.warnings.size(), 1u);
  EXPECT_EQ(missed.warnings.front(),
            "the path doesn't pass through the profile, so " + p.feature_label(off) +
                " carries the profile along it from where it is, beside the path; draw the path through the profile "
                "to sweep along it");
}

TEST(Sweep, LostProfilesAndPathsThatCannotBeSwept) {
  const SweepCase drawn(FLOOR, [](Sketch& s) { sweep_square(s, 0, 0, 2); }, UPRIGHT,
                        [](Sketch& s) { s.add_line(0, 0, 0, 10); });
  const std::string lost = "reference lost: the sketch profile this feature used is gone, and ";
  // The key is made from entity 99, which matches no region of the drawn square, so the lookup
  // fails although the sketch still has a closed profile. That is what sets this message apart
  // from the empty sketch's below.
  const auto gone = drawn.p.sweep(drawn.end(), drawn.profile, region::key_of_entities(std::vector<std::uint64_t>{99}),
                                  drawn.path);
  EXPECT_EQ(gone.error(), lost + "no profile in the sketch clearly takes its place; pick the profile again");

  auto p = part::Part::new_();
  const auto empty = sweep_sketch(p, FLOOR, [](Sketch&) {});
  const auto line = sweep_sketch(p, UPRIGHT, [](Sketch& s) { s.add_line(0, 0, 0, 10); });
  p.rebuild();
  const std::size_t end = p.state.features.size();
  EXPECT_EQ(p.sweep(end, empty, {}, line).error(), lost + "the sketch has no closed profile now; pick the profile again");
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text. Here the profile is an open line, and the error names that sketch.
  EXPECT_EQ(p.sweep(end, line, {}, line).error().rfind("sketch " + p.feature_label(line) + ": ", 0), 0u);

  // A path branching where three curves meet.
  const SweepCase branched(FLOOR, [](Sketch& s) { sweep_square(s, 0, 0, 2); }, UPRIGHT, [](Sketch& s) {
    // All three lines share the endpoint (0, 10), which leaves no single way to follow the path.
    s.add_line(0, 0, 0, 10);
    s.add_line(0, 10, 5, 15);
    s.add_line(0, 10, -5, 15);
  });
  EXPECT_EQ(branched.sweep().error().rfind("path sketch " + branched.p.feature_label(branched.path) +
                                               ": the curves branch where three meet; ",
                                           0),
            0u)
      << branched.sweep().error();
}

// A helix feature about z and a square profile on the plane through the axis at the helix's start.
struct HelixCase {
  part::Part p = part::Part::new_();
  std::uint64_t helix = 0;
  std::uint64_t profile = 0;
  std::uint64_t sweep = 0;
  // The square is 1 high and the pitch is 2, so neighbouring turns stay 1 apart and the sweep does
  // not touch itself. Radially it spans 3.5 to 4.5.
  double radius = 4.0, pitch = 2.0, turns = 2.5, half = 0.5;

  // The helix must be rebuilt first, because the profile's plane is derived from the start point
  // and tangent of its built path. The second rebuild then gives the profile its regions.
  HelixCase() {
    using A = feature::AxisRef;
    const feature::Placement xz{feature::Placement::Plane{sweep_plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0})}};
    const feature::Placement yz{feature::Placement::Plane{sweep_plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}};
    FeatureKind::Helix h;
    // The axis is given as the line where the two planes meet, which is z.
    h.axis = A{A::Planes{xz, yz}};
    h.radius = radius;
    h.pitch = pitch;
    h.turns = turns;
    helix = p.add("", h);
    p.rebuild();
    const auto& path = *sweep_result(p, helix).path;
    const Vec3 start = path.point(path.t0());
    // Dropping z leaves the direction from the axis out to the start. Crossing z with it gives the
    // direction round the axis, which is flipped when needed so that the plane's normal points the
    // way the path sets off.
    const Vec3 out{start.x, start.y, 0.0};
    Vec3 across = Vec3{0, 0, 1}.cross(out);
    if (across.dot(*path.tangent(path.t0())) < 0.0) across = across * -1.0;
    profile = sweep_sketch(p, sweep_plane(start, across, out), [this](Sketch& s) { sweep_square(s, 0, 0, half); });
    p.rebuild();
  }
};

TEST(AxisSweep, AroundAHelixAxisByThePappusOfAScrew) {
  HelixCase c;
  // The axis is left empty: a helix path is accepted without one, unlike the drawn path in the
  // refusals below.
  c.sweep = c.p.add("", FeatureKind::AxisSweep{{c.profile, sweep_key(c.p, c.profile)}, c.helix, {},
                                                feature::Mode::NewBody});
  c.p.rebuild();
  const auto& r = sweep_result(c.p, c.sweep);
  ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_EQ(r.bodies->size(), 1u);
  sweep_expect_valid(r.bodies->front());
  // A section through the axis screwed round it sweeps its area times its centroid's circle per turn.
  const double want = 4.0 * c.half * c.half * 2.0 * PI * c.radius * c.turns;
  // The area is 1, so the volume is 2π × 4 × 2.5, about 62.83. The pitch does not enter, because
  // the section's plane contains the axis and sliding along it adds no volume.
  EXPECT_NEAR(sweep_volume(r.bodies->front()), want, want * 1e-6);
}

TEST(AxisSweep, Refusals) {
  using A = feature::AxisRef;
  const feature::Placement xz{feature::Placement::Plane{sweep_plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0})}};
  const feature::Placement yz{feature::Placement::Plane{sweep_plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}};
  const A z_axis{A::Planes{xz, yz}};
  // A square on the floor at x = 10 and a path up and then sideways from it.
  SweepCase sharp(FLOOR, [](Sketch& s) { sweep_square(s, 10, 0, 1); }, sweep_plane({10, 0, 0}, {0, 1, 0}, {1, 0, 0}),
                  [](Sketch& s) {
                    s.add_line(0, 0, 0, 10);
                    s.add_line(0, 10, 5, 10);
                  });
  auto& p = sharp.p;
  const auto key = sweep_key(p, sharp.profile);
  // The axis is supplied here, so the right-angled corner at (0, 10) is the sole reason to refuse.
  const auto cornered = p.add("", FeatureKind::AxisSweep{{sharp.profile, key}, sharp.path, z_axis, feature::Mode::NewBody});
  // The path is the same cornered one, yet the message expected is about the axis: a missing axis
  // is reported ahead of the corner.
  const auto no_axis = p.add("", FeatureKind::AxisSweep{{sharp.profile, key}, sharp.path, {}, feature::Mode::NewBody});
  p.rebuild();
  EXPECT_EQ(sweep_failure(p, cornered),
            "a sweep kept normal to an axis follows smooth paths only; round the path's sharp corners, or use Sweep");
  EXPECT_EQ(sweep_failure(p, no_axis), "pick the axis the profile turns about");

  // A profile on a plane the helix does not start on.
  HelixCase c;
  const auto away = sweep_sketch(c.p, sweep_plane({0, 0, 5}, {0, 0, 1}, {1, 0, 0}),
                                 [](Sketch& s) { sweep_square(s, 20, 20, 1); });
  // Needed before the next add, whose key is read from this sketch's regions.
  c.p.rebuild();
  const auto missed = c.p.add("", FeatureKind::AxisSweep{{away, sweep_key(c.p, away)}, c.helix, {},
                                                         feature::Mode::NewBody});
  c.p.rebuild();
  EXPECT_EQ(sweep_failure(c.p, missed), "sketch the profile on a plane through the start of the path");
}

TEST(SurfaceSweep, SheetsMeasuredByArea) {
  // A 90° arc of radius 5 up a line of 10: 5π/2 × 10.
  const auto arc = [](Sketch& s) { return s.add_arc(0, 0, 5, 0, 0, 5); };
  // Filled in while the case is being constructed, when the drawing callback runs, so it is valid
  // from then on.
  std::uint64_t arc_id = 0;
  const SweepCase up(FLOOR, [&](Sketch& s) { arc_id = arc(s); }, UPRIGHT, [](Sketch& s) { s.add_line(0, 0, 0, 10); });
  const auto sheet = up.p.surface_sweep(up.end(), up.profile, up.path);
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_EQ(sheet->kind(), cadkernel::topo::BodyKind::Sheet);
  EXPECT_NEAR(sweep_area(*sheet), 78.53981633974483, 78.53981633974483 * 1e-6);
  // A swept face's tag is the id of its profile curve plus 10, which ties each face back to the
  // curve it came from.
  for (const auto& f : sheet->faces) EXPECT_EQ(f.tag, arc_id + 10);

  // The path crosses the profile's plane: two sheets sewn into one along the arc.
  const SweepCase across(FLOOR, arc, UPRIGHT, [](Sketch& s) { s.add_line(0, -5, 0, 5); });
  const auto sewn = across.p.surface_sweep(across.end(), across.profile, across.path);
  ASSERT_TRUE(sewn) << sewn.error();
  // One shell shows that the halves below and above the profile were joined along the arc and not
  // left as two pieces.
  EXPECT_EQ(sewn->shells().size(), 1u);
  // arc_id comes from the first case, but it holds here as well: the same arc is the first thing
  // drawn in a fresh sketch, so it gets the same id.
  for (const auto& f : sewn->faces) EXPECT_EQ(f.tag, arc_id + 10);
  EXPECT_NEAR(sweep_area(*sewn), 78.53981633974483, 78.53981633974483 * 1e-6);
  sweep_expect_valid(*sewn, true);

  // A closed rectangle sweeps into one closed-round sheet: its perimeter times the length.
  const SweepCase box(FLOOR, [](Sketch& s) { sweep_square(s, 0, 0, 2); }, UPRIGHT,
                      [](Sketch& s) { s.add_line(0, 0, 0, 10); });
  const auto tube = box.p.surface_sweep(box.end(), box.profile, box.path);
  ASSERT_TRUE(tube) << tube.error();
  // 16 × 10 = 160. End caps would add 2 × 16, so the figure also shows that the tube is open at
  // both ends.
  EXPECT_NEAR(sweep_area(*tube), 160.0, 160.0 * 1e-9);
}

TEST(SurfaceSweep, ProfilesThatDoNotChain) {
  const auto up = [](Sketch& s) { s.add_line(0, 0, 0, 10); };
  const SweepCase star(FLOOR,
                       [](Sketch& s) {
                         s.add_line(0, 0, 3, 0);
                         s.add_line(0, 0, 0, 3);
                         s.add_line(0, 0, -3, -3);
                       },
                       UPRIGHT, up);
  const std::string label = "sketch " + star.p.feature_label(star.profile) + ": ";
  EXPECT_EQ(star.p.surface_sweep(star.end(), star.profile, star.path).error().rfind(label + "the curves branch where three meet; ", 0), 0u);
  const SweepCase crossing(FLOOR,
                           [](Sketch& s) {
                             // These lines cross at the origin in mid-span but share no endpoint,
                             // so they count as curves that don't join up rather than as a branch.
                             s.add_line(-3, 0, 3, 0);
                             s.add_line(0, -3, 0, 3);
                           },
                           UPRIGHT, up);
  EXPECT_NE(crossing.p.surface_sweep(crossing.end(), crossing.profile, crossing.path).error().find("don't join up"),
            std::string::npos);
  // Not const, unlike the other cases, because a feature is added to its part below.
  SweepCase empty(FLOOR, [](Sketch&) {}, UPRIGHT, up);
  EXPECT_EQ(empty.p.surface_sweep(empty.end(), empty.profile, empty.path).error(),
            "sketch " + empty.p.feature_label(empty.profile) + ": the sketch has no curves");
  // A feature that is not a sketch, passed below where the profile sketch's id belongs.
  const auto plane_feature = empty.p.add("", FeatureKind::PathPlane{empty.path, false});
  empty.p.rebuild();
  EXPECT_EQ(empty.p.surface_sweep(empty.end() + 1, plane_feature, empty.path).error(),
            "feature #" + std::to_string(plane_feature) + " is not a sketch");
}

}  // namespace
}  // namespace ombric_part::sweep_tests
