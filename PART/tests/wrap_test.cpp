// Wrapping sketch regions onto a rod: embossed and debossed volumes against the closed form of a ring sector,
// where the label lands for a sketch facing out or in, scribed wires, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::wrap_tests {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using feature::WrapKind;
using ombric_sketch::plane::SketchPlane;
using K = FeatureKind;

// A rod of radius 10 along Z from z = -10 to z = 10, a sketch drawn on the plane, and the regions' keys.
struct WrappedRod {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  std::vector<region::RegionKey> keys;

  WrappedRod(SketchPlane plane, const std::function<void(ombric_sketch::model::Sketch&)>& draw,
             Solid body = *cadkernel::ops::primitives::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}),
                                                                     10.0, 20.0)) {
    part.add("", FeatureKind::import("rod.step", {std::move(body)}));
    ombric_sketch::model::Sketch s;
    draw(s);
    sketch = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{plane}});
    for (const auto& r : part.rebuild().back().regions) keys.push_back(r.key);
  }
  template <class S>
  feature::FaceRef face() const {
    const auto& body = part.results.front().bodies->front();
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      if (body.faces[f].surface.as<S>() != nullptr) return *part.face_ref(0, f);
    }
    throw std::runtime_error("no such face");
  }
  feature::FaceRef round() const { return face<cadkernel::geom::surface::Surface::Cylinder>(); }
  const part::FeatureResult& with(WrapKind mode, std::vector<region::RegionKey> regions, double depth = 1.0) {
    return with(K::Wrap{sketch, std::move(regions), round(), depth, mode});
  }
  const part::FeatureResult& with(K::Wrap wrap) {
    if (part.state.features.size() > 2) {
      EXPECT_TRUE(part.remove(part.state.features[2].id));
    }
    part.add("", std::move(wrap));
    return part.rebuild().back();
  }
};

SketchPlane wrap_plane(Vec3 origin, Vec3 normal, Vec3 x) {
  return *SketchPlane::new_({origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {x.x, x.y, x.z});
}

// Touching the rod at +X, the sketch's x running towards +Y and its y along +Z, facing away from the axis.
SketchPlane facing_out() { return wrap_plane({10, 0, 0}, {1, 0, 0}, {0, 1, 0}); }
// Touching at +X facing the axis: its x still towards +Y, its y towards -Z.
SketchPlane facing_in() { return wrap_plane({10, 0, 0}, {-1, 0, 0}, {0, 1, 0}); }

void wrap_rect(ombric_sketch::model::Sketch& s, double x0, double y0, double w, double h) {
  s.add_line(x0, y0, x0 + w, y0);
  s.add_line(x0 + w, y0, x0 + w, y0 + h);
  s.add_line(x0 + w, y0 + h, x0, y0 + h);
  s.add_line(x0, y0 + h, x0, y0);
}

double wrap_volume(const Solid& s) { return cadkernel::query::mass_props(s).volume; }
std::string wrap_failure(const part::FeatureResult& r) { return r.error ? r.error->message : "(built)"; }

// A ring sector of angle w / R between radii R and R ± depth, h long: the closed form of a wrapped rectangle.
double sector(double w, double h, double r, double outer) { return w / r * std::fabs(outer * outer - r * r) / 2.0 * h; }

TEST(Wrap, EmbossAndDebossAddAndRemoveTheWrappedRectangle) {
  WrappedRod rod(facing_out(), [](auto& s) { wrap_rect(s, 1.0, 5.0, 4.0, 2.0); });
  ASSERT_EQ(rod.keys.size(), 1u);
  const double before = wrap_volume(rod.part.results.front().bodies->front());
  ASSERT_NEAR(sector(4.0, 2.0, 10.0, 11.0), 8.4, 1e-12);

  const auto& up = rod.with(WrapKind::Emboss, rod.keys);
  ASSERT_FALSE(up.error) << wrap_failure(up);
  ASSERT_EQ(up.bodies->size(), 1u);
  EXPECT_NEAR(wrap_volume(up.bodies->front()) - before, 8.4, 1e-6);
  // The label lands where it was drawn: from 0.1 to 0.5 rad round from +X towards +Y, z from 5 to 7.
  const auto index = cadkernel::query::SolidIndex::new_(up.bodies->front());
  const Vec3 in_label{10.5 * std::cos(0.3), 10.5 * std::sin(0.3), 6.0};
  EXPECT_EQ(index.classify(in_label), cadkernel::topo::facepoly::Loc::In);
  EXPECT_NE(index.classify({in_label.x, -in_label.y, 6.0}), cadkernel::topo::facepoly::Loc::In);
  EXPECT_NE(index.classify({in_label.x, in_label.y, -6.0}), cadkernel::topo::facepoly::Loc::In);
  EXPECT_FALSE(up.stamped.empty());

  const auto& down = rod.with(WrapKind::Deboss, rod.keys, 0.5);
  ASSERT_FALSE(down.error) << wrap_failure(down);
  EXPECT_NEAR(before - wrap_volume(down.bodies->front()), sector(4.0, 2.0, 10.0, 9.5), 1e-6);
}

TEST(Wrap, ASketchFacingTheAxisIsMirroredOntoTheSameSpot) {
  WrappedRod rod(facing_in(), [](auto& s) { wrap_rect(s, 1.0, 5.0, 4.0, 2.0); });
  const double before = wrap_volume(rod.part.results.front().bodies->front());
  const auto& up = rod.with(WrapKind::Emboss, rod.keys);
  ASSERT_FALSE(up.error) << wrap_failure(up);
  EXPECT_NEAR(wrap_volume(up.bodies->front()) - before, 8.4, 1e-6);
  // The sketch's y runs down the rod here, so the rectangle sits from z = -7 to z = -5.
  const Solid& body = up.bodies->front();
  const auto index = cadkernel::query::SolidIndex::new_(body);
  const double mid = 0.3;
  const Vec3 in_label{10.5 * std::cos(mid), 10.5 * std::sin(mid), -6.0};
  EXPECT_EQ(index.classify(in_label), cadkernel::topo::facepoly::Loc::In);
  EXPECT_NE(index.classify({in_label.x, in_label.y, 6.0}), cadkernel::topo::facepoly::Loc::In);
  EXPECT_NE(index.classify({in_label.x, -in_label.y, -6.0}), cadkernel::topo::facepoly::Loc::In);
}

TEST(Wrap, RegionsOneAfterAnotherAndScribedWires) {
  WrappedRod rod(facing_out(), [](auto& s) {
    wrap_rect(s, 1.0, 5.0, 4.0, 2.0);
    wrap_rect(s, -6.0, -3.0, 2.0, 3.0);
  });
  ASSERT_EQ(rod.keys.size(), 2u);
  const Solid before = rod.part.results.front().bodies->front();
  const auto& both = rod.with(WrapKind::Emboss, rod.keys);
  ASSERT_FALSE(both.error) << wrap_failure(both);
  EXPECT_NEAR(wrap_volume(both.bodies->front()) - wrap_volume(before),
              sector(4.0, 2.0, 10.0, 11.0) + sector(2.0, 3.0, 10.0, 11.0), 1e-6);

  const auto& lines = rod.with(WrapKind::Scribe, rod.keys);
  ASSERT_FALSE(lines.error) << wrap_failure(lines);
  ASSERT_EQ(lines.bodies->size(), 3u);
  EXPECT_EQ(lines.bodies->front().faces.size(), before.faces.size());
  EXPECT_NEAR(wrap_volume(lines.bodies->front()), wrap_volume(before), 1e-9);
  for (std::size_t b = 1; b < 3; ++b) {
    const Solid& wire = (*lines.bodies)[b];
    EXPECT_EQ(wire.kind(), cadkernel::topo::BodyKind::Wire);
    EXPECT_EQ(wire.edges.size(), 4u);
    // Every wrapped curve lies on the rod's surface.
    for (std::size_t e = 0; e < wire.edges.size(); ++e) {
      for (const Vec3 q : wire.edge_points(e, 0.05)) EXPECT_NEAR(std::hypot(q.x, q.y), 10.0, 1e-6);
    }
  }
}

TEST(Wrap, ManyRegionsAddTheirSectorsWhereverTheirBoxesMeet) {
  // Twelve labels in three rows, close enough that the boxes of neighbouring tools overlap.
  WrappedRod rod(facing_out(), [](auto& s) {
    for (int i = 0; i < 12; ++i) wrap_rect(s, -9.0 + 4.5 * (i % 4), -8.0 + 5.0 * (i / 4), 4.0, 2.0 + 0.5 * (i / 4));
  });
  ASSERT_EQ(rod.keys.size(), 12u);
  const double before = wrap_volume(rod.part.results.front().bodies->front());
  double want = 0.0;
  for (int row = 0; row < 3; ++row) want += 4.0 * sector(4.0, 2.0 + 0.5 * row, 10.0, 11.0);
  const auto& up = rod.with(WrapKind::Emboss, rod.keys);
  ASSERT_FALSE(up.error) << wrap_failure(up);
  EXPECT_NEAR(wrap_volume(up.bodies->front()) - before, want, 1e-6 * want);
  double down_want = 0.0;
  for (int row = 0; row < 3; ++row) down_want += 4.0 * sector(4.0, 2.0 + 0.5 * row, 10.0, 9.5);
  const auto& down = rod.with(WrapKind::Deboss, rod.keys, 0.5);
  ASSERT_FALSE(down.error) << wrap_failure(down);
  EXPECT_NEAR(before - wrap_volume(down.bodies->front()), down_want, 1e-6 * down_want);
}

TEST(Wrap, Refusals) {
  auto rect = [](auto& s) { wrap_rect(s, 1.0, 5.0, 4.0, 2.0); };
  WrappedRod rod(facing_out(), rect);
  EXPECT_EQ(wrap_failure(rod.with(WrapKind::Emboss, {})), "no sketch region selected");
  EXPECT_EQ(wrap_failure(rod.with(K::Wrap{rod.sketch, rod.keys, rod.face<cadkernel::geom::surface::Surface::Plane>(),
                                          1.0, WrapKind::Emboss})),
            "wrap onto a cylindrical face: a rod or a round side");
  // A region of a sketch that has none left.
  WrappedRod blank(facing_out(), [](auto&) {});
  region::RegionKey gone;
  gone.pairs = {{9000, 0}};
  EXPECT_EQ(wrap_failure(blank.with(WrapKind::Emboss, {gone})),
            "reference lost: the sketch profile this feature used is gone, and the sketch has no closed profile now; "
            "pick the profile again");

  WrappedRod across(wrap_plane({10, 0, 0}, {1, 0, 0}, {0, 0, 1}), rect);
  EXPECT_EQ(wrap_failure(across.with(WrapKind::Emboss, across.keys)),
            "sketch on a plane touching the cylinder, with the sketch's y axis along the cylinder's axis");
  WrappedRod through(wrap_plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), rect);
  EXPECT_EQ(wrap_failure(through.with(WrapKind::Emboss, through.keys)),
            "the sketch plane passes through the cylinder's axis; sketch on a plane touching the cylinder");
}

}  // namespace
}  // namespace ombric_part::wrap_tests
