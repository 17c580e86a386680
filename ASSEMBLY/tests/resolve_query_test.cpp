// Placed leaves in world space, pair keys with symmetric turns reduced, and world boxes.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cadkernel/ops/freeform/section.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_sketch/plane.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::BBox;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using query::Placed;
using resolve::Path;

// A design of two boxes with a "symmetry" property and an "axis" connector along world z through the origin.
ombric_part::part::Part symmetric_design(const std::string& symmetry, bool axis = true) {
  // The returned part is already rebuilt, so a caller can place it or write its text at once. The
  // steps before the rebuild set the metadata and the connector; the material of the second box
  // follows it.
  auto part = boxes_design("Wheel", 2);
  (void)part.transact([&](ombric_part::part::State& s) {
    // The text goes in unparsed, so malformed values such as "6 " reach the placing code exactly
    // as a row gives them.
    s.meta.props["symmetry"] = symmetry;
    // This is the design's own material; body {1, 1} gets brass at 8.5 further down, so the
    // density of a placed leaf tells which of the two was read.
    s.meta.material = ombric_part::parts::Material{"Steel", 7.8};
  });
  if (axis) {
    const auto plane = ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}).value();
    (void)part.set_connector("axis", ombric_part::interface::Connector::Plane{{ombric_part::feature::Placement::Plane{plane}}});
  }
  (void)part.rebuild();
  (void)part.set_part_material({1, 1}, ombric_part::parts::Material{"Brass", 8.5});
  return part;
}

// Fixture that turns designs into files and instances in step: the design placed n-th, counting
// from 1, has instance id n and so the path {n}.
struct PlacedFiles : OnMemFiles {
  std::vector<ombric_part::part::Part> designs;
  assembly::Assembly top = assembly::Assembly::new_();

  void place(const ombric_part::part::Part& design, const Frame& at, std::optional<ombric_part::feature::BodyKey> body = {}) {
    // Taken before the push, so the first design becomes d0.part with instance id 1.
    const auto n = designs.size();
    designs.push_back(design);
    const auto path = "d" + std::to_string(n) + ".part";
    files->put("/w/" + path, design.text(true));
    const auto id = static_cast<std::uint64_t>(n + 1);
    // With a body key the instance shows that one body; without it, the whole design.
    top.state.instances.push_back(body ? body_instance(id, design, path, *body) : part_instance(id, design, path));
    top.state.instances.back().placement = at;
  }
};

TEST_F(PlacedFiles, BuiltLeavesInWorldSpaceInTreeOrder) {
  place(symmetric_design("+6"), moved_by(100, 0, 0));
  place(symmetric_design("6"), moved_by(0, 50, 0), ombric_part::feature::BodyKey{1, 1});
  place(boxes_design("Plain", 1), moved_by(0, 0, 0));
  // Resolving now records leaves without geometry, so the build call below decides which of the
  // three can be listed.
  lib.lightweight = true;
  auto r = lib.resolve(top);
  lib.build_occurrences(r.leaves, std::vector<Path>{{1}, {3}});
  const auto list = query::placed(lib, r);
  ASSERT_EQ(list.size(), 2u);  // the unbuilt second leaf is left out
  EXPECT_EQ(list[0].path, (Path{1}));
  EXPECT_EQ(list[1].path, (Path{3}));
  ASSERT_EQ(list[0].bodies.size(), 2u);
  ASSERT_EQ(list[0].boxes.size(), 2u);
  // The second box spans x 10..15 of the part, moved 100 along x; boxes hold their bodies' vertices.
  for (const auto& v : list[0].bodies[1].vertices) EXPECT_GE(v.x, 110 - 1e-9);
  for (std::size_t b = 0; b < 2; ++b)
    for (const auto& v : list[0].bodies[b].vertices) {
      EXPECT_GE(v.x, list[0].boxes[b].min.x);
      EXPECT_LE(v.x, list[0].boxes[b].max.x);
    }
  // The bounds leave about one unit of slack around 110..115, so a box may be slightly larger than
  // its body but not belong to the first one.
  EXPECT_GT(list[0].boxes[1].min.x, 109);
  EXPECT_LT(list[0].boxes[1].max.x, 116);
  EXPECT_DOUBLE_EQ(list[0].density, 7.8);
  // The plain design was given no material, and its density falls back to 1.
  EXPECT_DOUBLE_EQ(list[1].density, 1.0);
  ASSERT_TRUE(list[0].symmetry);
  EXPECT_EQ(list[0].symmetry->order, 6u);
  EXPECT_FALSE(list[1].symmetry);
  EXPECT_EQ(list[0].transform.t, (Vec3{100, 0, 0}));

  // The second design shown as one body: its density and index.
  lib.build_occurrences(r.leaves, std::vector<Path>{{}});
  // The single empty path asked for the whole tree, so the leaf left out before is listed as well.
  const auto all = query::placed(lib, r);
  ASSERT_EQ(all.size(), 3u);
  // Brass belongs to body {1, 1}; the whole-design leaf above reported the design's 7.8 instead.
  EXPECT_DOUBLE_EQ(all[1].density, 8.5);
  EXPECT_EQ(all[1].body_index, 1u);
  EXPECT_EQ(all[1].bodies.size(), 1u);
  EXPECT_EQ(all[0].body_index, 0u);

  // A cut occurrence: its cut bodies' face boxes, its chain, no symmetry; a body without faces, an empty box.
  r.leaf_cuts[Path{1}] = {"cut 7", {box_from(0), cadkernel::topo::Solid{}}};
  const auto cut = query::placed(lib, r);
  EXPECT_EQ(cut[0].cut, "cut 7");
  EXPECT_FALSE(cut[0].symmetry);
  ASSERT_EQ(cut[0].boxes.size(), 2u);
  EXPECT_GT(cut[0].boxes[0].min.x, 99);
  EXPECT_LT(cut[0].boxes[0].max.x, 106);
  EXPECT_EQ(cut[0].boxes[1], BBox::empty());
  EXPECT_FALSE(cut[1].cut);
}

TEST_F(PlacedFiles, SymmetryTextsAndTheAxisConnector) {
  // An empty order means no symmetry is expected. A leading plus is accepted and 2 is the smallest
  // order taken; a sign, a word, a trailing space or a number too large for 64 bits gives none,
  // and so does a valid "6" without the axis connector.
  const struct {
    const char* text;
    bool axis;
    std::optional<std::uint64_t> order;
  } rows[] = {{"+6", true, 6}, {"2", true, 2}, {"1", true, {}}, {"0", true, {}}, {"-6", true, {}},
              {"six", true, {}}, {"6 ", true, {}}, {"", true, {}}, {"6", false, {}},
              {"99999999999999999999999", true, {}}};
  for (const auto& row : rows) place(symmetric_design(row.text, row.axis), Frame{});
  const auto list = query::placed(lib, lib.resolve(top));
  ASSERT_EQ(list.size(), std::size(rows));
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Rows were placed in order, so leaf i belongs to row i; a missing symmetry and a missing
    // order compare equal.
    EXPECT_EQ(list[i].symmetry ? std::optional(list[i].symmetry->order) : std::nullopt, rows[i].order)
        << "'" << rows[i].text << "'";
  }
}

// The nine rotation entries come first, row by row, so r[i][j] lands at 3 * i + j, and the
// translation fills 9 to 11. Halves round away from zero (2.5 gives 3, -2.5 gives -3), NaN becomes
// 0, and values beyond the integer range stop at its limits instead of overflowing.
TEST(PairKeys, TwelveNumbersInMillionths) {
  Transform t;
  t.t = {2.5e-6, -2.5e-6, std::nan("")};
  t.r[0][1] = 1e300;
  t.r[1][0] = -1e300;
  t.r[2][2] = 0.4999994e-6;
  const auto e = query::encoded(t);
  EXPECT_EQ(e[9], 3);
  EXPECT_EQ(e[10], -3);
  EXPECT_EQ(e[11], 0);
  EXPECT_EQ(e[1], std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(e[3], std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(e[0], 1'000'000);
  EXPECT_EQ(e[8], 0);
}

// Fills in just the file key, the transform and the symmetry; bodies and boxes stay empty, as the
// keys are compared without geometry.
Placed placed_at(const Frame& at, std::optional<query::Symmetry> symmetry, const std::string& file) {
  Placed p;
  p.key = {file, std::nullopt, std::nullopt};
  p.transform = cadkernel::ops::freeform::frame_transform(at);
  p.symmetry = std::move(symmetry);
  return p;
}

TEST(PairKeys, GapKeysTakeOutSymmetricTurns) {
  // The symmetry axis is given in the part's own frame, so placing A at (3, 4, 0) carries it to
  // the world line through x 3, y 4.
  const query::Symmetry six{6, Frame{}};
  const auto a = placed_at(moved_by(3, 4, 0), six, "/w/a.part");
  const double pi = cadkernel::math::PI;
  // B at 10 along x from A's axis, and the same B carried about A's axis by whole sixths (and a bit).
  const auto b_at = [&](double angle) {
    const auto r = Transform::rotation({3, 4, 0}, {0, 0, 1}, angle);
    return placed_at(Frame{{13, 4, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}.transform(r), std::nullopt, "/w/b.part");
  };
  const auto b = b_at(0);
  // Turn 0 is b itself, so the loop covers the five other sixths: k = 1 is 60°, k = 5 is 300°.
  for (int k = 1; k < 6; ++k) {
    const auto turned_b = b_at(k * pi / 3);
    EXPECT_EQ(Placed::gap_key(a, b), Placed::gap_key(a, turned_b)) << k;
    // The pair key keeps the turn, which shows that the equality above comes from the reduction
    // and not from equal placements.
    EXPECT_NE(Placed::pair_key(a, b), Placed::pair_key(a, turned_b)) << k;
  }
  // 30° is half of a sixth, so no symmetric turn brings B back.
  EXPECT_NE(Placed::gap_key(a, b), Placed::gap_key(a, b_at(pi / 6)));
  // A second part turned about its own 4-fold axis by quarter turns.
  const query::Symmetry four{4, Frame{{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const auto c_at = [&](double angle) {
    const auto r = Transform::rotation({1, 0, 0}, {0, 0, 1}, angle);
    return placed_at(Frame{}.transform(r).transform(Transform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {20, 0, 0}}), four,
                     "/w/c.part");
  };
  const auto plain_a = placed_at(Frame{}, std::nullopt, "/w/a.part");
  for (int k = 1; k < 4; ++k) EXPECT_EQ(Placed::gap_key(plain_a, c_at(0)), Placed::gap_key(plain_a, c_at(k * pi / 2))) << k;
  EXPECT_NE(Placed::gap_key(plain_a, c_at(0)), Placed::gap_key(plain_a, c_at(pi / 4)));
  // With no symmetry the gap key is the pair key.
  EXPECT_EQ(Placed::gap_key(plain_a, b), Placed::pair_key(plain_a, b));
}

TEST_F(PlacedFiles, WorldBoxesOfBoxesAndOfInstances) {
  // A unit box turned 45° about z: its corners reach ±√2/2 in x and y.
  const double h = std::sqrt(0.5);
  const Frame quarter{{10, 0, 0}, {h, h, 0}, {-h, h, 0}, {0, 0, 1}};
  // The corners land at x 10, 10 + h, 10 - h and 10, with y 0, h, h and 2h, which gives the limits
  // checked below.
  const auto box = query::world_box(quarter, BBox{{0, 0, 0}, {1, 1, 2}});
  EXPECT_NEAR(box.min.x, 10 - h, 1e-12);
  EXPECT_NEAR(box.max.x, 10 + h, 1e-12);
  EXPECT_NEAR(box.min.y, 0, 1e-12);
  EXPECT_NEAR(box.max.y, 2 * h, 1e-12);
  EXPECT_EQ(box.max.z, 2);
  // An empty box has to stay empty; turning its infinite corners like ordinary points could yield
  // NaN.
  EXPECT_EQ(query::world_box(quarter, BBox::empty()).min.x, INFINITY);

  place(boxes_design("One", 1), moved_by(100, 0, 0));
  place(boxes_design("Two", 1), moved_by(0, 0, 0));
  const auto r = lib.resolve(top);
  // No ids means an empty box, not the box of the whole assembly, and an unknown id adds nothing.
  EXPECT_EQ(query::instances_box(lib, r.leaves, {}), BBox::empty());
  const std::uint64_t none[] = {42};
  EXPECT_EQ(query::instances_box(lib, r.leaves, none), BBox::empty());
  const std::uint64_t first[] = {1};
  const auto one = query::instances_box(lib, r.leaves, first);
  EXPECT_GT(one.min.x, 99);
  EXPECT_LT(one.max.x, 106);
  // The ids are listed against tree order; the union still takes its low x from instance 2 at 0
  // and its high x from instance 1 at 100.
  const std::uint64_t both[] = {2, 1};
  const auto two = query::instances_box(lib, r.leaves, both);
  EXPECT_LT(two.min.x, 1);
  EXPECT_EQ(two.max.x, one.max.x);
}

}  // namespace
}  // namespace ombric_assembly
