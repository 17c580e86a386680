// Datum planes and reference forms: which features show, patch sizes in millimetres and inches, forms by kind,
// chip placement among blocked places and near the view's edge, and the pointer against a segment.
#include <gtest/gtest.h>

#include <cmath>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/viewport/datum.hpp"

namespace datum_test {

namespace vd = tarnel_fe::viewport::datum;
namespace vr = tarnel_fe::viewport::renderer;
namespace pf = ombric_part::feature;
using tarnel_fe::layout::Rect;
using vd::P3;
using vr::V2;

using ChipPainter = tarnel_fe::viewport::painter_testing::RecordingPainter;

// A part whose features carry results made by hand: (feature, result) pairs.
ombric_part::part::Part part_of(std::vector<std::pair<pf::Feature, ombric_part::part::FeatureResult>> rows) {
  ombric_part::part::Part p = ombric_part::part::Part::new_();
  for (auto& [f, r] : rows) {
    p.state.features.push_back(f);
    p.results.push_back(r);
  }
  return p;
}

pf::Feature feature_of(pf::FeatureKind kind, std::string name, std::uint64_t id) {
  pf::Feature f;
  f.kind = std::move(kind);
  f.name = std::move(name);
  f.id = id;
  return f;
}

ombric_part::part::FeatureResult plane_result(cadkernel::math::Frame frame) {
  ombric_part::part::FeatureResult r;
  r.plane = frame;
  return r;
}

TEST(DatumPlanes, ShownBuiltAndNamed) {
  EXPECT_TRUE(vd::of(ombric_part::part::Part::new_(), {}).empty());
  EXPECT_TRUE(vd::references(ombric_part::part::Part::new_(), {}).empty());

  const cadkernel::math::Frame xy{};
  ombric_part::part::FeatureResult failed = plane_result(xy);
  failed.status = ombric_part::part::Status::Error{"no"};
  auto part = part_of({{feature_of(pf::FeatureKind::Datum{}, "Plane 1", 1), plane_result(xy)},
                       {feature_of(pf::FeatureKind::Datum{}, "Plane 2", 2), plane_result(xy)},
                       {feature_of(pf::FeatureKind::Datum{}, "Plane 3", 3), failed},
                       {feature_of(pf::FeatureKind::Datum{}, "", 4), plane_result(xy)},
                       {feature_of(pf::FeatureKind::CoordinateSystem{}, "Frame 1", 5), plane_result(xy)},
                       {feature_of(pf::FeatureKind::Datum{}, "Plane 6", 6), {}}});
  part.state.feature_visible = std::map<std::uint64_t, bool>{{2, false}, {1, true}};
  const auto planes = vd::of(part, {0, 0, 0, 0, 0, 0});
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(planes[0].name, "Plane 1");
  EXPECT_EQ(planes[0].feature, 1u);
  // The coordinate system is a reference, with unit axes.
  const auto refs = vd::references(part, {0, 0, 0, 0, 0, 0});
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].name, "Frame 1");
  EXPECT_TRUE(std::holds_alternative<vd::RefForm::Frame>(refs[0].form.value));
}

TEST(DatumPlanes, PatchOfAPointBoxAndOfABox) {
  using LU = pf::LengthUnit;
  cadkernel::math::Frame frame;
  frame.o = {1, 2, 3};
  // The box a single point (5, 7, 3): a 40 mm patch centred on its projection; in inches half size 20 / 25.4.
  for (const auto& [unit, half] : {std::pair{LU::Millimeter, 20.0}, std::pair{LU::Inch, double(float(20 / 25.4))}}) {
    ombric_core::sketch_mode::LENGTH = unit;
    const auto c = vd::patch(frame, {5, 7, 3, 5, 7, 3});
    EXPECT_NEAR(c[0][0], 5 - half, 1e-5);
    EXPECT_NEAR(c[0][1], 7 - half, 1e-5);
    EXPECT_NEAR(c[2][0], 5 + half, 1e-5);
    EXPECT_NEAR(c[2][1], 7 + half, 1e-5);
    EXPECT_NEAR(c[1][0], 5 + half, 1e-5);
    EXPECT_NEAR(c[1][1], 7 - half, 1e-5);
    EXPECT_DOUBLE_EQ(c[3][2], 3);
  }
  ombric_core::sketch_mode::LENGTH = LU::Millimeter;
  // A 100 × 10 box: 20 % more along X, the 40 mm floor along Y.
  const auto c = vd::patch(frame, {0, 0, 0, 100, 10, 5});
  EXPECT_NEAR(c[0][0], -10, 1e-9);
  EXPECT_NEAR(c[2][0], 110, 1e-9);
  EXPECT_NEAR(c[0][1], -15, 1e-9);
  EXPECT_NEAR(c[2][1], 25, 1e-9);
}

TEST(DatumForms, ByKind) {
  cadkernel::math::Frame axis;
  axis.o = {0, 0, 0};
  axis.z = {0, 0, 1};
  const vd::ModelBox box{0, 0, 0, 10, 10, 100};
  const auto a = vd::form_of("axis", axis, std::nullopt, nullptr, box);
  ASSERT_TRUE(std::holds_alternative<vd::RefForm::Axis>(a.value));
  EXPECT_NEAR(std::get<vd::RefForm::Axis>(a.value).a[2], -10, 1e-9);
  EXPECT_NEAR(std::get<vd::RefForm::Axis>(a.value).b[2], 110, 1e-9);
  EXPECT_TRUE(std::holds_alternative<vd::RefForm::Point>(
      vd::form_of("point", std::nullopt, cadkernel::math::Vec3{1, 2, 3}, nullptr, box).value));
  EXPECT_TRUE(std::holds_alternative<vd::RefForm::None>(vd::form_of("point", std::nullopt, std::nullopt, nullptr, box).value));
  EXPECT_TRUE(std::holds_alternative<vd::RefForm::None>(vd::form_of("coordinate_system", std::nullopt, std::nullopt, nullptr, box).value));
  cadkernel::math::Frame broken;
  broken.x = {0, 0, 0};
  broken.y = {0, 3, 0};
  const auto f = vd::form_of("coordinate_system", broken, std::nullopt, nullptr, box);
  const auto& fr = std::get<vd::RefForm::Frame>(f.value);
  EXPECT_EQ(fr.x, (P3{0, 0, 0}));
  EXPECT_EQ(fr.y, (P3{0, 1, 0}));
}

TEST(DatumChips, FirstClearAndNearTheEdge) {
  ChipPainter p;
  const auto& pal = vr::palette_of(false);
  const Rect clip{0, 0, 400, 300};
  // Name "P" is 17 wide. A point at (100, 100): above right is [103, 77, 120, 97].
  const V2 s{100, 100};
  const float w = 17;
  const V2 cands[4] = {{s[0] + 3, s[1] - 3}, {s[0] + 3, s[1] + 23}, {s[0] - 3 - w, s[1] - 3}, {s[0] - 3 - w, s[1] + 23}};
  const Rect above_right{103, 77, 120, 97};
  EXPECT_EQ(vd::first_clear(p, clip, cands, "P", {}, pal), above_right);
  const Rect block_ar[] = {{110, 90, 111, 91}};
  EXPECT_EQ(vd::first_clear(p, clip, cands, "P", block_ar, pal), (Rect{103, 103, 120, 123}));
  // Touching edges count as overlapping.
  const Rect touch[] = {{120, 60, 130, 77}};
  EXPECT_EQ(vd::first_clear(p, clip, cands, "P", touch, pal), (Rect{103, 103, 120, 123}));
  const Rect all[] = {{0, 0, 400, 300}};
  EXPECT_EQ(vd::first_clear(p, clip, cands, "P", all, pal), above_right);

  // Points within 16 of the edge are no candidates; all of them that close: the last point, moved inside.
  const V2 edge_pts[] = {{5, 150}, {200, 10}, {395, 290}};
  EXPECT_EQ(vd::name_chip_clear(p, clip, edge_pts, "P", {}, pal), (Rect{367, 264, 384, 284}));
  const V2 some[] = {{200, 10}, {100, 200}, {150, 100}};
  EXPECT_EQ(vd::name_chip_clear(p, clip, some, "P", {}, pal), (Rect{150, 80, 167, 100}));
  const Rect blocked[] = {{150, 80, 160, 90}};
  EXPECT_EQ(vd::name_chip_clear(p, clip, some, "P", blocked, pal), (Rect{100, 180, 117, 200}));
  const Rect none = vd::name_chip_clear(p, clip, {}, "P", {}, pal);
  EXPECT_GT(none.x0, none.x1);
}

TEST(DatumChips, PointChipPlaces) {
  ChipPainter p;
  const vd::Projector pr{[](const P3& q) { return V2{float(q[0]), float(q[1])}; }, [](const P3&) { return 1.0; }};
  const vd::RefForm point{vd::RefForm::Point{{100, 100, 0}}};
  const Rect clip{0, 0, 400, 300};
  struct PlaceRow {
    std::vector<Rect> placed;
    Rect want;
  };
  // Name "P": 17 wide. Above right [103, 77, 120, 97], below right [103, 103, 120, 123], above left
  // [80, 77, 97, 97].
  const PlaceRow rows[] = {
      {{}, {103, 77, 120, 97}},
      {{{110, 90, 111, 91}}, {103, 103, 120, 123}},
      {{{101, 76, 130, 124}}, {80, 77, 97, 97}},
      {{{0, 0, 400, 300}}, {103, 77, 120, 97}},
  };
  for (const auto& row : rows) {
    std::vector<Rect> placed = row.placed;
    vd::paint_form(p, clip, point, "P", vd::Role::Normal, pr, placed, {0, 0}, vr::palette_of(false));
    ASSERT_EQ(placed.size(), row.placed.size() + 1);
    EXPECT_EQ(placed.back(), row.want);
  }
}

TEST(DatumChips, AxisChipAvoidsTheOriginSquare) {
  ChipPainter p;
  const vd::Projector pr{[](const P3& q) { return V2{float(q[0]), float(q[1])}; }, [](const P3&) { return 1.0; }};
  std::vector<Rect> placed;
  const vd::RefForm axis{vd::RefForm::Axis{{100, 100, 0}, {300, 200, 0}}};
  vd::paint_form(p, {0, 0, 400, 300}, axis, "A", vd::Role::Normal, pr, placed, {110, 110}, vr::palette_of(false));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0], (Rect{300, 180, 317, 200}));
  // Without the origin near it, the upper end point.
  placed.clear();
  vd::paint_form(p, {0, 0, 400, 300}, axis, "A", vd::Role::Normal, pr, placed, {-500, -500}, vr::palette_of(false));
  EXPECT_EQ(placed[0], (Rect{100, 80, 117, 100}));
  // A frame's marks: six rectangles; none for other forms.
  const vd::RefForm frame{vd::RefForm::Frame{{50, 50, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  const auto m = vd::marks(frame, pr);
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0], (Rect{49, 49, 77, 51}));
  EXPECT_EQ(m[1], (Rect{73, 43, 87, 57}));
  EXPECT_TRUE(vd::marks(axis, pr).empty());
}

TEST(DatumSegments, PointerAgainstASegment) {
  const vd::Projector pr{[](const P3& q) { return V2{float(q[0]), float(q[1])}; }, [](const P3&) { return 1.0; }};
  const P3 ro{5, 3, 10}, rd{0, 0, -1};
  // Exactly at the tolerance hits; the model point is where the ray passes over the segment.
  const auto hit = vd::segment_at(pr, {5, 3}, 3, ro, rd, {0, 0, 0}, {10, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->distance, 3);
  EXPECT_NEAR(hit->point[0], 5, 1e-9);
  EXPECT_FALSE(vd::segment_at(pr, {5, 3.01f}, 3, ro, rd, {0, 0, 0}, {10, 0, 0}));
  // A segment that projects to one point measures the distance to it.
  const auto dot = vd::segment_at(pr, {3, 4}, 5, ro, rd, {0, 0, 0}, {0, 0, 7});
  ASSERT_TRUE(dot);
  EXPECT_FLOAT_EQ(dot->distance, 5);
  // Parallel to the ray: the segment's start.
  EXPECT_EQ(dot->point, (P3{0, 0, 0}));
}

}  // namespace datum_test
