// Domes on the end of a rod: round and elliptical caps added or sunk, measured against the closed forms of a
// spherical cap and half an ellipsoid, and the faces and heights refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::dome_tests {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using K = FeatureKind;
constexpr double PI = std::numbers::pi;

// A rod of radius 5 from z = 0 to z = 20 along Z.
Solid dome_rod() {
  return *cadkernel::ops::primitives::make_cylinder(Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 5.0, 20.0);
}

// The body under test is always feature 0 and the dome, if there is one, feature 1. The
// constructor rebuilds at once because end() searches the results for a face.
struct DomedPart {
  part::Part part = part::Part::new_();
  explicit DomedPart(Solid body) {
    part.add("", FeatureKind::import("rod.step", {std::move(body)}));
    part.rebuild();
  }
  // The flat face whose outward normal points along nz (+1 or -1) on Z.
  feature::FaceRef end(double nz) const {
    // The search is in the result of the imported body, so it finds the bare end face even when a
    // dome has been added since.
    const auto& body = part.results.front().bodies->front();
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      const auto* flat = body.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
      if (flat == nullptr) continue;
      // The plane's own normal points into the material when the face is reversed, so its sign is
      // flipped to get the outward one.
      const double n = body.faces[f].reversed ? -flat->f.z.z : flat->f.z.z;
      if (std::fabs(n - nz) < 1e-9) return *part.face_ref(0, f);
    }
    throw std::runtime_error("no end face");
  }
  // The part rebuilt with the dome as its second feature.
  const part::FeatureResult& with(K::Dome dome) {
    // The dome of the previous call goes first, so each one is built on the same bare body. The
    // import stays in place, and a face reference taken earlier still names its end.
    if (part.state.features.size() > 1) {
      EXPECT_TRUE(part.remove(part.state.features[1].id));
    }
    part.add("", dome);
    // The reference points into the part's results, so it should be read before the next call
    // rebuilds them.
    return part.rebuild().back();
  }
};

// The bodies are dereferenced without a check, so callers first assert that the feature built
// without an error.
double dome_volume(const part::FeatureResult& r) {
  double v = 0.0;
  for (const Solid& b : *r.bodies) v += cadkernel::query::mass_props(b).volume;
  return v;
}

// A feature that builds when it should fail gives "(built)", which then shows up plainly in the
// failed comparison.
std::string dome_failure(const part::FeatureResult& r) { return r.error ? r.error->message : "(built)"; }

TEST(Dome, CapsMatchTheClosedForms) {
  DomedPart p(dome_rod());
  const auto face = p.end(1.0);
  const double rod = PI * 25.0 * 20.0;
  ASSERT_NEAR(rod, 1570.796327, 1e-6);
  // Half a sphere of radius 5, about 261.799. The cap formula below gives the same at h = 5, since
  // 5 * (75 + 25) / 6 equals 2 / 3 * 125.
  const double hemisphere = 2.0 / 3.0 * PI * 125.0;
  // A spherical cap of height h on a base of radius a: π h (3a² + h²) / 6.
  auto cap = [](double h) { return PI * h * (3.0 * 25.0 + h * h) / 6.0; };
  struct DomeRow {
    double height;
    bool reverse;
    bool elliptical;
    double volume;
    double top;  // the highest z reached on the axis by a dome that adds
  };
  const double top_z = 20.0;
  // The third row is higher than the radius by only 2.5e-9 and must still build as a hemisphere.
  // The elliptical rows use half an ellipsoid with half-axes 5, 5 and the height, so 15 adds 250
  // pi, or about 785.4.
  for (const DomeRow& row :
       {DomeRow{5.0, false, false, rod + hemisphere, 25.0}, DomeRow{2.0, false, false, rod + cap(2.0), 22.0},
        DomeRow{5.0 * 1.0000000005, false, false, rod + hemisphere, 25.0},
        DomeRow{15.0, false, true, rod + 2.0 / 3.0 * PI * 25.0 * 15.0, 35.0},
        DomeRow{5.0, true, false, rod - hemisphere, 0.0},
        DomeRow{3.0, true, true, rod - 2.0 / 3.0 * PI * 25.0 * 3.0, 0.0}}) {
    const auto& r = p.with(K::Dome{face, row.height, row.reverse, row.elliptical});
    ASSERT_FALSE(r.error) << dome_failure(r) << " at height " << row.height;
    // The tolerance is relative, one part in a million of the expected volume.
    EXPECT_NEAR(dome_volume(r), row.volume, 1e-6 * row.volume) << row.height << (row.reverse ? " reversed" : "");
    const auto index = cadkernel::query::SolidIndex::new_(r.bodies->front());
    if (!row.reverse) {
      // Two points on the axis, 0.001 below and above the expected top, pin the height, which the
      // volume alone would not.
      EXPECT_EQ(index.classify({0.0, 0.0, row.top - 1e-3}), cadkernel::topo::facepoly::Loc::In) << row.height;
      EXPECT_EQ(index.classify({0.0, 0.0, row.top + 1e-3}), cadkernel::topo::facepoly::Loc::Out) << row.height;
    } else {
      // The pocket goes down from the face by the height.
      const double h = row.height;
      const Vec3 inside{0.0, 0.0, top_z - h * 0.5};
      EXPECT_EQ(index.classify(inside), cadkernel::topo::facepoly::Loc::Out);
      // Just below the deepest point of the pocket there is material again, so the dome was sunk
      // by its height and no further.
      EXPECT_EQ(index.classify({0.0, 0.0, top_z - h - 1e-3}), cadkernel::topo::facepoly::Loc::In);
    }
  }
  EXPECT_NEAR(rod + hemisphere, 1832.595715, 1e-6);
  EXPECT_NEAR(rod - hemisphere, 1308.996939, 1e-6);
}

TEST(Dome, FacesAwayFromTheMaterial) {
  DomedPart p(dome_rod());
  // The bottom face looks along -Z, so a dome of height 4 on it must reach z = -4 and leave the
  // top at 20.
  const auto& r = p.with(K::Dome{p.end(-1.0), 4.0, false, false});
  ASSERT_FALSE(r.error) << dome_failure(r);
  const auto index = cadkernel::query::SolidIndex::new_(r.bodies->front());
  EXPECT_EQ(index.classify({0.0, 0.0, -4.0 + 1e-3}), cadkernel::topo::facepoly::Loc::In);
  EXPECT_EQ(index.classify({0.0, 0.0, -4.0 - 1e-3}), cadkernel::topo::facepoly::Loc::Out);
  EXPECT_EQ(index.classify({0.0, 0.0, 20.0 + 1e-3}), cadkernel::topo::facepoly::Loc::Out);
}

TEST(Dome, ARimOfTwoArcsOfOneCircle) {
  Solid rod = dome_rod();
  for (std::size_t e = 0; e < rod.edges.size(); ++e) {
    const auto& edge = rod.edges[e];
    if (edge.curve.as<cadkernel::geom::curve::Curve::Circle>() == nullptr) continue;
    // The rod has a circle at each end, and the start point's z picks the one at the top.
    if (std::fabs(edge.curve.eval(edge.t0).z - 20.0) > 1e-9) continue;
    // Cutting the circle at the middle of its parameter range leaves a rim of two edges, which
    // must still be accepted as one round face.
    rod.split_edge(e, (edge.t0 + edge.t1) / 2.0);
    // The split changes the edge list being walked, so the loop has to stop here.
    break;
  }
  DomedPart p(std::move(rod));
  const auto& r = p.with(K::Dome{p.end(1.0), 5.0, false, false});
  ASSERT_FALSE(r.error) << dome_failure(r);
  // The split does not alter the shape, so the volume is that of the rod with a plain hemisphere.
  EXPECT_NEAR(dome_volume(r), PI * 25.0 * 20.0 + 2.0 / 3.0 * PI * 125.0, 1e-5);
}

TEST(Dome, RefusesOtherFacesAndHeights) {
  const std::string face = "a dome goes on a flat round face with no holes, e.g. a rod's end";
  DomedPart rod(dome_rod());
  const auto top = rod.end(1.0);  // named before any dome is added
  const std::string height = "a dome's height must be above 0, not ";
  struct RefusedDome {
    double height;
    bool elliptical;
    std::string message;
  };
  // A height of 5.05 is beyond what the round form allows. Zero, negative and infinite heights are
  // refused with the value in the message, and the elliptical rows show that this check applies to
  // both forms.
  for (const RefusedDome& row :
       {RefusedDome{
            5.0 * 1.01, false,
            "a round dome is at most the face's radius (5) high, a hemisphere; turn on Elliptical for a taller one"},
        RefusedDome{0.0, false, height + "0"}, RefusedDome{-2.0, true, height + "-2"},
        RefusedDome{std::numeric_limits<double>::infinity(), true, height + "inf"}}) {
    EXPECT_EQ(dome_failure(rod.with(K::Dome{top, row.height, false, row.elliptical})), row.message) << row.height;
  }

  // The end of a box is flat and has no hole, so it is refused only for not being round.
  DomedPart square(*cadkernel::ops::primitives::make_box({-5, -5, 0}, {5, 5, 20}));
  EXPECT_EQ(dome_failure(square.with(K::Dome{square.end(1.0), 2.0, false, false})), face);

  // The bore runs from z = -1 to z = 21, past both ends of the rod, so the cut goes right through
  // and none of its end faces coincides with the rod's.
  const Solid bore =
      *cadkernel::ops::primitives::make_cylinder(Frame::new_({0, 0, -1}, {0, 0, 1}, {1, 0, 0}), 2.0, 22.0);
  DomedPart tube(*cadkernel::ops::boolean::subtract(dome_rod(), bore));
  // The tube's end has a round outer rim, so here the hole alone is the reason for the refusal.
  EXPECT_EQ(dome_failure(tube.with(K::Dome{tube.end(1.0), 2.0, false, false})), face);
}

}  // namespace
}  // namespace ombric_part::dome_tests
