// The assembly scene: shared mesh scenes, item matrices and numbering, colours, ghosts, carried matrices
// and world triangles.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/assembly_doc_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

using cadkernel::math::Vec3;
using SceneDocTest = doc_fixture::OnDocFiles;

// Each triangle adds half the length of the cross product of two edges from its first corner.
// Lengths are never negative, so winding does not matter and opposite faces of a box add up
// instead of cancelling.
double scene_test_area(const std::vector<std::array<Vec3, 3>>& triangles) {
  double sum = 0.0;
  for (const auto& t : triangles) sum += 0.5 * (t[1] - t[0]).cross(t[2] - t[0]).length();
  return sum;
}

// The matrix is column-major: m[0] to m[2] is the image of the x axis and m[12] to m[14] the
// translation. The bottom row is not read, so this holds for affine matrices only.
Vec3 scene_test_apply(const camera::Mat4& m, Vec3 p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

TEST_F(SceneDocTest, NothingShownHasNoItemsAndTheDefaultSphere) {
  const auto scene = doc.scene();
  EXPECT_TRUE(scene.items.empty());
  // Without bounds there is nothing to derive a sphere from, so centre and radius take the fixed
  // fallback checked below.
  EXPECT_FALSE(scene.bounds);
  EXPECT_EQ(scene.centre, (Vec3{0, 0, 0}));
  EXPECT_EQ(scene.radius, 50.0);
}

TEST_F(SceneDocTest, OccurrencesShareOneMeshAndNumberTheirFacesAfterEachOther) {
  const auto box = doc_fixture::box_design({10, 6, 8});
  files->put("/p/asm/box.part", box.text(true));
  const auto first = place("box.part", box, {0, 0, 0});
  const auto second = place("box.part", box, {20, 0, 0});
  doc.refresh();
  const auto scene = doc.scene();
  ASSERT_EQ(scene.meshes.size(), 1u);
  ASSERT_EQ(scene.items.size(), 2u);
  EXPECT_EQ(scene.meshes[0].face_ranges.size(), 6u);
  EXPECT_EQ(scene.meshes[0].edge_ranges.size(), 12u);
  EXPECT_EQ(scene.items[0].path, (std::vector<std::uint64_t>{first}));
  EXPECT_EQ(std::pair(scene.items[0].face_base, scene.items[0].edge_base), std::pair(0u, 0u));
  // Bases are running totals over the items, not over the shared mesh: the second box owns faces 6
  // to 11 and edges 12 to 23.
  EXPECT_EQ(std::pair(scene.items[1].face_base, scene.items[1].edge_base), std::pair(6u, 12u));
  EXPECT_NE(scene.items[0].matrix, scene.items[1].matrix);
  EXPECT_FALSE(scene.face_coloured[0]);
  ASSERT_TRUE(scene.bounds);
  EXPECT_NEAR(scene.bounds->min.distance({0, 0, 0}), 0.0, 1e-5);
  // The second box spans x from 20 to 30, so the union is 30 by 6 by 8, gap included.
  EXPECT_NEAR(scene.bounds->max.distance({30, 6, 8}), 0.0, 1e-5);
  EXPECT_NEAR(scene.centre.distance({15, 3, 4}), 0.0, 1e-5);
  // The radius is half the diagonal of the bounds: sqrt(900 + 36 + 64) / 2, about 15.81.
  EXPECT_NEAR(scene.radius, 0.5 * std::sqrt(30.0 * 30 + 36 + 64), 1e-5);

  // World triangles cover each box's surface, inside the bounds.
  const auto all = scene.triangles({});
  // An empty selection means all items. One 10 by 6 by 8 box has area 2 * (60 + 80 + 48) = 376, so
  // two give 752.
  EXPECT_NEAR(scene_test_area(all), 2 * 2 * (60.0 + 80.0 + 48.0), 1e-3);
  for (const auto& t : all)
    for (const auto& p : t) {
      EXPECT_GE(p.x, -1e-5);
      EXPECT_LE(p.x, 30 + 1e-5);
    }
  const std::uint64_t second_only[] = {second};
  const auto right = scene.triangles(second_only);
  EXPECT_NEAR(scene_test_area(right), 2 * (60.0 + 80.0 + 48.0), 1e-3);
  for (const auto& t : right) EXPECT_GE(t[0].x, 20 - 1e-5);
  // An id that matches no item selects nothing; it does not fall back to the whole scene.
  const std::uint64_t nothing[] = {99};
  EXPECT_TRUE(scene.triangles(nothing).empty());

  // A hidden occurrence gets no item; the other is numbered from 0.
  const std::vector<std::uint64_t> hide{first};
  ASSERT_TRUE(doc.assembly.set_hidden(hide, true));
  doc.refresh();
  const auto fewer = doc.scene();
  ASSERT_EQ(fewer.items.size(), 1u);
  EXPECT_EQ(fewer.items[0].path, (std::vector<std::uint64_t>{second}));
  // The same occurrence had base 6 before, so a face number is only meaningful with the scene it
  // came from, while the path stays the same.
  EXPECT_EQ(fewer.items[0].face_base, 0u);
}

TEST_F(SceneDocTest, ColoursAreLinearised) {
  const auto id = place("a.part", design);
  place("a.part", design, {10, 0, 0});
  doc.assembly.state.instances[0].color = ombric_part::part::Rgb{255, 128, 0};
  ASSERT_EQ(doc.assembly.state.instances[0].id, id);
  doc.refresh();
  const auto scene = doc.scene();
  ASSERT_EQ(scene.items.size(), 2u);
  ASSERT_TRUE(scene.items[0].color);
  // The sRGB curve is applied per channel: 128 / 255 is about 0.502, and ((0.502 + 0.055) / 1.055)
  // ^ 2.4 is about 0.216. The ends 0 and 255 map to exactly 0 and 1.
  EXPECT_EQ(*scene.items[0].color, (std::array<float, 3>{1.0f, static_cast<float>(0.21586050011389926), 0.0f}));
  EXPECT_FALSE(scene.items[1].color);
}

TEST_F(SceneDocTest, GhostsAndCarriedMatrices) {
  place("a.part", design);
  const auto second = place("a.part", design, {10, 0, 0});
  doc.refresh();
  const auto scene = doc.scene();
  ASSERT_EQ(scene.items.size(), 2u);

  const std::vector<std::vector<std::uint64_t>> under{{second}};
  const auto ghosts = scene.old_ghosts(under);
  ASSERT_EQ(ghosts.size(), 1u);
  EXPECT_EQ(ghosts[0].path, scene.items[1].path);
  EXPECT_EQ(ghosts[0].style, 1u);
  EXPECT_EQ(ghosts[0].matrix, scene.items[1].matrix);
  EXPECT_TRUE(scene.old_ghosts({}).empty());
  // One empty path lies above every item and so selects both, unlike the empty list just before,
  // which selects none.
  const std::vector<std::vector<std::uint64_t>> everything{{}};
  EXPECT_EQ(scene.old_ghosts(everything).size(), 2u);

  const auto own = scene.carried(doc.assembly, {});
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0], scene.items[0].matrix);
  EXPECT_EQ(own[1], scene.items[1].matrix);

  // The second turned a quarter about z and moved: every point of it follows the frame change.
  const auto turned = cadkernel::math::Frame::new_({3, 4, 5}, {0, 0, 1}, {0, 1, 0});
  // Id 99 names no placed occurrence; its move is ignored and the result still has one matrix per
  // item, in item order.
  const std::pair<std::uint64_t, cadkernel::math::Frame> moves[] = {{second, turned}, {99, turned}};
  const auto carried = scene.carried(doc.assembly, moves);
  ASSERT_EQ(carried.size(), 2u);
  EXPECT_EQ(carried[0], scene.items[0].matrix);
  const auto& old = doc.assembly.state.instances[1].placement;
  ASSERT_EQ(doc.assembly.state.instances[1].id, second);
  for (const Vec3 local : {Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{-4, 0.5, 2}}) {
    const auto world = scene_test_apply(scene.items[1].matrix, local);
    // The expected point goes from world into the old placement's coordinates and out through the
    // new frame. For example, (1, 2, 3) in the part lands at (3 - 2, 4 + 1, 5 + 3) = (1, 5, 8).
    const auto in_part = old.to_local(world);
    const auto want = turned.o + turned.x * in_part.x + turned.y * in_part.y + turned.z * in_part.z;
    EXPECT_LT(scene_test_apply(carried[1], local).distance(want), 1e-9);
  }
}

}  // namespace
}  // namespace ombric_core::assembly_doc
