// The print check on hand-built parts: refusals, a clean block, thin tube walls at the limit, a thin plate
// with its extrude's fix, sideways holes and their teardrop, a ledge with its support chamfer, inch parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis_part.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/print_check.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using print_check::PrintFix;
using print_check::PrintIssue;
using print_check::PrintIssueKind;
using print_check::PrintOptions;
using Cyl = cadkernel::geom::surface::Surface::Cylinder;

// The overhang is in radians, measured from horizontal, while the messages quote it in degrees.
// With the defaults the build direction is +z and the wall limit is 2 × 0.4 = 0.8 mm.
PrintOptions print_opts(double nozzle = 0.4, double overhang = PI / 6, double hole = 6.0) {
  return {{0, 0, 1}, nozzle, overhang, hole};
}

// A refused check is recorded as a failure and then read as an empty list, so a test that expects
// no issue still fails when the check was refused.
std::vector<PrintIssue> print_issues(const part::Part& part, const PrintOptions& options) {
  auto out = part.check_for_printing(options);
  if (!out) ADD_FAILURE() << out.error();
  return out ? *out : std::vector<PrintIssue>{};
}

// Gives the first issue of that kind in reported order. The pointer points into `issues`, so that
// vector must outlive it; it is null when no issue has the kind.
const PrintIssue* print_find(const std::vector<PrintIssue>& issues, PrintIssueKind kind) {
  const auto it = std::find_if(issues.begin(), issues.end(), [kind](const auto& i) { return i.kind == kind; });
  return it == issues.end() ? nullptr : &*it;
}

// Whether the face names resolve to cylinders of these radii.
bool print_names_radius(const part::Part& part, const std::vector<feature::FaceRef>& faces, double r) {
  // One matching face is enough, so a caller asks once for each radius it expects. Names that do
  // not resolve and faces that are not cylinders count as no match.
  return std::any_of(faces.begin(), faces.end(), [&](const feature::FaceRef& f) {
    const auto at = part.resolve(f);
    if (!at) return false;
    // The resolved body and face indexes are read against the bodies of the last result, so the
    // part must hold at least one result.
    const auto* c = (*part.results.back().bodies)[at->body].faces[at->index].surface.as<Cyl>();
    return c != nullptr && std::abs(c->r - r) < 1e-9;
  });
}

// The bore has radius outer − wall. Its rod starts 1 below the tube and is 2 longer, so it sticks
// out 1 at both ends and cuts clean through instead of leaving caps that coincide with the tube's.
Solid print_tube(double outer, double wall, double height) {
  return testing::analysis_minus(testing::analysis_rod({0, 0, 0}, {0, 0, 1}, outer, height),
                                 testing::analysis_rod({0, 0, -1}, {0, 0, 1}, outer - wall, height + 2));
}

// The first case breaks every option at once and must get the direction message, which pins that
// the direction is looked at before the limits.
TEST(PrintCheck, RefusalsInOrder) {
  const auto part = testing::analysis_part({testing::analysis_box({0, 0, 0}, {10, 10, 10})});
  const std::string direction = "pick the build direction, e.g. the bed's normal";
  const std::string limits = "the nozzle and hole size must be positive, and the overhang under 90°";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct PrintRefusal {
    PrintOptions options;
    std::string want;
  };
  // After the first, each case breaks exactly one limit. An overhang of exactly 90° is refused, so
  // the upper end is excluded. The NaN cases are needed because every ordered comparison with NaN
  // is false: a check written as "refuse when nozzle <= 0" would let NaN through.
  const PrintRefusal cases[] = {
      {{{0, 0, 0}, 0.0, PI, 0.0}, direction}, {{{0, 0, 1}, 0.0, PI / 6, 6}, limits},
      {{{0, 0, 1}, 0.4, PI / 6, 0}, limits},  {{{0, 0, 1}, 0.4, PI / 2, 6}, limits},
      {{{0, 0, 1}, 0.4, -0.1, 6}, limits},    {{{0, 0, 1}, nan, PI / 6, 6}, limits},
      {{{0, 0, 1}, 0.4, nan, 6}, limits},
  };
  for (const auto& c : cases) EXPECT_EQ(part.check_for_printing(c.options).error(), c.want);
  // An overhang of exactly 0 is accepted, so the lower end of the range is included while the
  // upper one is not.
  EXPECT_TRUE(part.check_for_printing({{0, 0, 1}, 0.4, 0.0, 6}).has_value());
  // A part without features is not an error: the check succeeds with an empty list.
  EXPECT_TRUE(part::Part::new_().check_for_printing(print_opts()).value().empty());
}

// The block spans z = 3 to 8, so its underside is above the origin and faces straight down. No
// overhang is reported because the bed is taken at the part's lowest face along the build
// direction, not at z = 0. The second direction has length 2, so it need not be a unit vector.
TEST(PrintCheck, CleanBlockOnTheBedHasNoIssue) {
  const auto part = testing::analysis_part({testing::analysis_box({0, 0, 3}, {20, 10, 8})});
  EXPECT_TRUE(print_issues(part, print_opts()).empty());
  // Upside down the same block still stands on its own lowest face.
  EXPECT_TRUE(print_issues(part, {{0, 0, -2}, 0.4, PI / 6, 6}).empty());
}

// Radii 5.0 and 4.3 leave a 0.7 mm wall, under the 0.8 limit. The two sides of the wall come back
// as one issue that names both cylinders, not as two issues.
TEST(PrintCheck, TubeWallsUnderTwoNozzleWidths) {
  const auto thin = testing::analysis_part({print_tube(5.0, 0.7, 10.0)});
  const auto issues = print_issues(thin, print_opts());
  ASSERT_EQ(issues.size(), 1U);
  EXPECT_EQ(issues[0].kind, PrintIssueKind::ThinWall);
  EXPECT_EQ(issues[0].message, "walls under 0.8 mm (two nozzle widths) may not print solid; thicken them");
  EXPECT_TRUE(print_names_radius(thin, issues[0].faces, 5.0));
  EXPECT_TRUE(print_names_radius(thin, issues[0].faces, 4.3));
  EXPECT_TRUE(issues[0].fixes.empty());

  // A wall exactly at the limit passes. In doubles, 5.0 − 4.2 comes out a hair below 0.8, so a
  // bare less-than on a measured thickness could report this tube.
  EXPECT_TRUE(print_issues(testing::analysis_part({print_tube(5.0, 0.8, 10.0)}), print_opts()).empty());
}

// The geometry is held in inches here, while the options stay in millimetres. The thicker wall
// measures 0.8 / 25.4 ≈ 0.0315 in the part's numbers and would be reported if it were compared
// with 0.8 without converting.
TEST(PrintCheck, InchPartKeepsPhysicalLimitsAndSpeaksMillimetres) {
  auto part = testing::analysis_part({print_tube(5.0 / 25.4, 0.7 / 25.4, 10.0 / 25.4)});
  part.state.meta.units = feature::LengthUnit::Inch;
  const auto issues = print_issues(part, print_opts());
  ASSERT_EQ(issues.size(), 1U);
  EXPECT_EQ(issues[0].message, "walls under 0.8 mm (two nozzle widths) may not print solid; thicken them");

  auto wide = testing::analysis_part({print_tube(5.0 / 25.4, 0.8 / 25.4, 10.0 / 25.4)});
  wide.state.meta.units = feature::LengthUnit::Inch;
  EXPECT_TRUE(print_issues(wide, print_opts()).empty());
}

// A 20 × 20 plate extruded blind by `depth` (bottom cap local tag 1, top 2), named "Extrude 1".
part::Part print_plate(double depth) {
  auto part = part::Part::new_();
  feature::FeatureKind::ExtrudeEnds ends;
  ends.forward = feature::Extent::Blind{depth};
  const std::uint64_t id = part.add("Extrude 1", ends);
  // The box takes the absolute depth, so 2 and −2 give the same body from z = 0 up; only the
  // distance stored in the feature keeps its sign.
  Solid body = testing::analysis_box({0, 0, 0}, {20, 20, std::abs(depth)});
  std::vector<std::uint64_t> stamped;
  std::uint64_t side = 3;
  for (auto& face : body.faces) {
    const double nz = testing::outward(face).z;
    // The caps are told by the outward normal's z, near −1 or +1. The side walls have z near 0 and
    // take 3, 4, 5 and 6 in the order the box lists its faces.
    const std::uint64_t local = nz < -0.5 ? 1 : nz > 0.5 ? 2 : side++;
    face.tag = cadkernel::topo::naming::salted_tag(local, id);
    // The plain local numbers are collected in face order, one for each face, while the faces
    // themselves carry the tags salted with the feature's id.
    stamped.push_back(local);
  }
  testing::built_push(part, {body}, {{id, 0}}, stamped);
  return part;
}

TEST(PrintCheck, ThinPlateGetsItsExtrudeDepthRaised) {
  // A nozzle of 1.5 sets the limit at 3 mm, so the 2 mm plate is too thin either way. The fix must
  // raise the size and keep the sign: 2 becomes 3 and −2 becomes −3, since a bare 3 would turn the
  // second extrude round.
  for (const double depth : {2.0, -2.0}) {
    SCOPED_TRACE(depth);
    const auto part = print_plate(depth);
    const auto issues = print_issues(part, print_opts(1.5));
    ASSERT_EQ(issues.size(), 1U);
    EXPECT_EQ(issues[0].kind, PrintIssueKind::ThinWall);
    EXPECT_EQ(issues[0].message, "walls under 3 mm (two nozzle widths) may not print solid; thicken them");
    EXPECT_EQ(issues[0].faces.size(), 2U);
    ASSERT_EQ(issues[0].fixes.size(), 1U);
    const auto& fix = std::get<PrintFix::SetNumber>(issues[0].fixes[0].value);
    EXPECT_EQ(fix.label, "Thicken Extrude 1 to 3 mm");
    EXPECT_EQ(fix.field, "distance");
    EXPECT_EQ(fix.feature, part.state.features[0].id);
    EXPECT_DOUBLE_EQ(fix.value, std::copysign(3.0, depth));
  }
  // A thicker nozzle limit the plate already meets: nothing.
  EXPECT_TRUE(print_issues(print_plate(2.0), print_opts(0.4)).empty());
}

// Only the feature's kind and name are swapped; the built result and its face tags stay, so the
// thin faces still lead to the same feature. The fix then follows the kind and sets "thickness"
// where an extrude has "distance".
TEST(PrintCheck, ShellThicknessIsTheFixOfItsThinWalls) {
  auto part = print_plate(0.5);
  feature::FeatureKind::Shell shell;
  shell.thickness = 0.5;
  part.state.features.edit(0).kind = shell;
  part.state.features.edit(0).name = "Shell 1";
  const auto issues = print_issues(part, print_opts());
  ASSERT_EQ(issues.size(), 1U);
  ASSERT_EQ(issues[0].fixes.size(), 1U);
  const auto& fix = std::get<PrintFix::SetNumber>(issues[0].fixes[0].value);
  EXPECT_EQ(fix.label, "Thicken Shell 1 to 0.8 mm");
  EXPECT_EQ(fix.field, "thickness");
  EXPECT_DOUBLE_EQ(fix.value, 0.8);
}

part::Part print_block_with_hole(Vec3 axis, double diameter) {
  // The rod starts 15 before the block's centre and is 30 long, so along a coordinate axis it runs
  // from −5 to 25 and passes right through the 20 mm block. The axis must have unit length for
  // that.
  const Vec3 from = Vec3{10, 10, 10} - axis * 15.0;
  return testing::analysis_part({testing::analysis_minus(testing::analysis_box({0, 0, 0}, {20, 20, 20}),
                                                         testing::analysis_rod(from, axis, diameter / 2, 30))});
}

TEST(PrintCheck, SidewaysHoleSagsAndOverhangs) {
  const auto part = print_block_with_hole({1, 0, 0}, 8.0);
  const auto issues = print_issues(part, print_opts());
  // Only a lower bound is checked, because the number of sagging issues depends on how many faces
  // the hole's wall is split into.
  ASSERT_GE(issues.size(), 2U);
  EXPECT_EQ(issues[0].kind, PrintIssueKind::SaggingHole);
  EXPECT_EQ(issues[0].message,
            "a ⌀8 hole lies sideways and its top will sag; give it a pointed (teardrop) top, or print it upright");
  ASSERT_EQ(issues[0].faces.size(), 1U);
  ASSERT_EQ(issues[0].fixes.size(), 1U);
  const auto& add = std::get<PrintFix::AddFeature>(issues[0].fixes[0].value);
  EXPECT_EQ(add.label, "Make teardrop");
  EXPECT_EQ(add.title, "Teardrop");
  const auto* tear = add.feature_kind->as<feature::FeatureKind::Teardrop>();
  ASSERT_NE(tear, nullptr);
  EXPECT_EQ(tear->faces, issues[0].faces);
  // The angle is 90° less the overhang limit, here 90° − 30° = 60°. The 5° limit further down
  // would give 85° by the same sum, which is where the cap takes over.
  EXPECT_NEAR(tear->angle, PI / 3, 1e-15);
  EXPECT_EQ(tear->up, (Vec3{0, 0, 1}));
  // The kernel keeps the wall in halves that meet on the top line: each half is reported, both as ⌀8.
  for (const auto& i : issues) {
    if (i.kind == PrintIssueKind::SaggingHole) {
      EXPECT_EQ(i.message, issues[0].message);
    }
  }

  // The same wall is reported a second time as an overhang, and that issue carries no fix of its
  // own. The text is matched only up to the bracket, which leaves the area unchecked.
  const auto* over = print_find(issues, PrintIssueKind::Overhang);
  ASSERT_NE(over, nullptr);
  EXPECT_TRUE(print_names_radius(part, over->faces, 4.0));
  EXPECT_TRUE(over->fixes.empty());
  EXPECT_NE(over->message.find("flatter than 30° from horizontal (= 60° from vertical) and will need support ("),
            std::string::npos);

  // A 5° overhang caps the teardrop at 80°.
  const auto steep = print_issues(part, print_opts(0.4, 5.0 * PI / 180));
  const auto* sag = print_find(steep, PrintIssueKind::SaggingHole);
  ASSERT_NE(sag, nullptr);
  EXPECT_EQ(std::get<PrintFix::AddFeature>(sag->fixes[0].value).feature_kind->as<feature::FeatureKind::Teardrop>()->angle,
            1.3962634015954636);

  // A hole of exactly the 6 mm limit passes, and its wall is not reported as an overhang either.
  // The upright 8 mm hole shows that size alone is no issue.
  EXPECT_TRUE(print_issues(print_block_with_hole({1, 0, 0}, 6.0), print_opts()).empty());
  EXPECT_TRUE(print_issues(print_block_with_hole({0, 0, 1}, 8.0), print_opts()).empty());
}

// A wall x ∈ [0, 2] of the given height with a 5 mm ledge hanging off its +x side at the top.
part::Part print_ledge(double wall_height, double ledge_thickness, feature::FeatureKind kind = feature::FeatureKind()) {
  const double top = wall_height + ledge_thickness;
  const Solid wall = testing::analysis_box({0, 0, 0}, {2, 10, top});
  // The wall box runs up to the same top as the ledge, so the two share the face at x = 2. What is
  // left facing down is 5 × 10 = 50 mm² at z = wall_height, the area the message quotes.
  const Solid ledge = testing::analysis_box({2, 0, wall_height}, {7, 10, top});
  return testing::analysis_part({testing::analysis_plus(wall, ledge)}, std::move(kind));
}

TEST(PrintCheck, LedgeOverATallWallGetsASupportChamfer) {
  const auto part = print_ledge(15.0, 5.0);
  const auto issues = print_issues(part, print_opts());
  ASSERT_EQ(issues.size(), 1U);
  const PrintIssue& over = issues[0];
  EXPECT_EQ(over.kind, PrintIssueKind::Overhang);
  EXPECT_EQ(over.message,
            "a face of Block overhangs flatter than 30° from horizontal (= 60° from vertical) and will need support "
            "(50 mm²); chamfer under it or turn the part");
  ASSERT_EQ(over.fixes.size(), 1U);
  const auto& add = std::get<PrintFix::AddFeature>(over.fixes[0].value);
  EXPECT_EQ(add.label, "Add 30° support chamfer under this ledge");
  EXPECT_EQ(add.title, "Support chamfer");
  const auto* chamfer = add.feature_kind->as<feature::FeatureKind::Chamfer>();
  ASSERT_NE(chamfer, nullptr);
  // The chamfer runs 5 mm out along the ledge's underside and tan 30° × 5 ≈ 2.89 mm down the wall.
  // Its slope is then 30° from horizontal, just at the limit. The 15 mm wall has room for it; the
  // 2 mm wall below does not.
  EXPECT_NEAR(chamfer->distance, 5.0, 1e-9);
  EXPECT_NEAR(std::get<feature::ChamferOther::Distance>(chamfer->other.kind).distance, std::tan(PI / 6) * 5.0, 1e-9);
  ASSERT_EQ(chamfer->edges.size(), 1U);
  // The edge is the one between the ledge's underside and the wall below it.
  const auto edge = part.resolve_edge(chamfer->edges[0]);
  ASSERT_TRUE(edge.has_value());
  const auto& body = (*part.results.back().bodies)[edge->body];
  const auto& e = body.edges[edge->index];
  // Both ends must lie at x = 2 and z = 15, which only the inner corner under the ledge does.
  for (const std::size_t v : {e.v0, e.v1}) {
    EXPECT_NEAR(body.vertices[v].x, 2.0, 1e-9);
    EXPECT_NEAR(body.vertices[v].z, 15.0, 1e-9);
  }

  // Over a wall shorter than tan 30° × 5 the issue stays, without a fix.
  const auto low = print_issues(print_ledge(2.0, 5.0), print_opts());
  ASSERT_EQ(low.size(), 1U);
  EXPECT_EQ(low[0].kind, PrintIssueKind::Overhang);
  EXPECT_TRUE(low[0].fixes.empty());

  // A flat downward face a teardrop made is the flat top it leaves on purpose.
  EXPECT_TRUE(print_issues(print_ledge(15.0, 5.0, feature::FeatureKind::Teardrop{}), print_opts()).empty());
}

}  // namespace
}  // namespace ombric_part
