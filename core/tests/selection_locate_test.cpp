// Picks found again in the display scene of a named box, and the picks of a renderer hit: the end vertex within
// 8 pixels ahead of its edge, the start vertex on a tie, nothing for indexes past the records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/selection/locate.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace locate_test {

using cadkernel::math::Vec3;
using ombric_core::scene::Scene;
using ombric_core::selection::Located;
using ombric_core::selection::Pick;

// The box (0,0,0)-(10,20,30) stamped by feature 3 as the part's last result, and its named scene.
struct LocateBox {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Scene scene;
  std::vector<std::uint64_t> tags;

  LocateBox() {
    ombric_part::part::FeatureResult r;
    r.feature_id = 3;
    const auto body =
        ombric_part::part::stamp_new(3, {}, *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}), 0, tags);
    r.stamped = tags;
    r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(1, body);
    part.results.push_back(r);
    scene = Scene::from_solids(*r.bodies, Vec3{0, 0, 0});
    for (auto& f : scene.mesh.faces) f.face = part.face_ref(f.body, f.index);
    for (auto& e : scene.mesh.edges) e.edge = part.edge_ref(e.body, e.index);
  }
  const cadkernel::topo::Solid& body() const { return (*part.results.back().bodies)[0]; }
};

// Front view at one model unit a pixel: model (x, 0, z) is at pixel (512 + x, 256 − z).
ombric_core::camera::Camera locate_front() {
  ombric_core::camera::Camera c = ombric_core::camera::Camera::default_();
  c.set_view(ombric_core::camera::StandardView::Front);
  c.size_px = {1024, 512};
  c.view_height = 512;
  c.target = {};
  c.scene_radius = 100;
  return c;
}

TEST(SelectionLocate, PicksFoundAgainInTheScene) {
  const LocateBox b;
  for (std::size_t i = 0; i < b.scene.mesh.faces.size(); ++i) {
    EXPECT_EQ(ombric_core::selection::locate(Pick::Face{*b.scene.mesh.faces[i].face}, b.part, b.scene),
              (Located{Located::Face{i}}));
  }
  for (std::size_t i = 0; i < b.scene.mesh.edges.size(); ++i) {
    EXPECT_EQ(ombric_core::selection::locate(Pick::Edge{*b.scene.mesh.edges[i].edge}, b.part, b.scene),
              (Located{Located::Edge{i}}));
  }
  const auto v = b.part.vertex_ref(0, 5);
  ASSERT_TRUE(v);
  EXPECT_EQ(ombric_core::selection::locate(Pick::Vertex{*v}, b.part, b.scene),
            (Located{Located::Vertex{b.body().vertices[5]}}));
  EXPECT_EQ(ombric_core::selection::locate(Pick::Face{{3, 999, {}}}, b.part, b.scene), Located{});
  // A scene of the bodies before feature 3 holds nothing to find.
  Scene before = b.scene;
  before.aux = 3;
  EXPECT_EQ(ombric_core::selection::locate(Pick::Face{*b.scene.mesh.faces[0].face}, b.part, before), Located{});
  before.aux = 99;
  EXPECT_EQ(ombric_core::selection::locate(Pick::Face{*b.scene.mesh.faces[0].face}, b.part, before), Located{});
}

TEST(SelectionLocate, CandidatesOfAHit) {
  const LocateBox b;
  const auto cam = locate_front();
  // The edge along x at y = 0, z = 30, and its start and end vertices.
  std::size_t line = 0;
  for (std::size_t i = 0; i < b.scene.mesh.edges.size(); ++i) {
    const auto& e = b.body().edges[b.scene.mesh.edges[i].index];
    const Vec3 p = b.body().vertices[e.v0], q = b.body().vertices[e.v1];
    if (p.y == 0 && q.y == 0 && p.z == 30 && q.z == 30) line = i;
  }
  const auto& edge = b.body().edges[b.scene.mesh.edges[line].index];
  const Vec3 start = b.body().vertices[edge.v0], end = b.body().vertices[edge.v1];
  const auto at = [&](Vec3 p, double dx, double dy) {
    return ombric_core::selection::candidates(b.part, b.scene, cam, true, line, 512 + p.x + dx, 256 - p.z + dy);
  };
  const Pick edge_pick = Pick::Edge{*b.scene.mesh.edges[line].edge};
  const auto out = (start.x < end.x ? -1.0 : 1.0);
  // 8 pixels off the start (away from the edge): the vertex, then the edge; 8.01 pixels: the edge alone.
  const auto near = at(start, 0, -8);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0], (Pick{Pick::Vertex{*b.part.vertex_ref(0, edge.v0)}}));
  EXPECT_EQ(near[1], edge_pick);
  EXPECT_EQ(at(start, 0, -8.01), std::vector<Pick>{edge_pick});
  EXPECT_EQ(at(end, -out * 3, 0)[0], (Pick{Pick::Vertex{*b.part.vertex_ref(0, edge.v1)}}));
  // Both ends 5 pixels away (halfway between their screen points): the start.
  const auto ps = cam.project(start), pe = cam.project(end);
  const double tx = (ps.x + pe.x) / 2, ty = (ps.y + pe.y) / 2;
  const double ds = std::hypot(ps.x - tx, ps.y - ty), de = std::hypot(pe.x - tx, pe.y - ty);
  const auto tie = ombric_core::selection::candidates(b.part, b.scene, cam, true, line, tx, ty);
  ASSERT_EQ(tie.size(), 2u);
  // Equal to the last bit: the start; else the nearer by that bit.
  EXPECT_EQ(tie[0], (Pick{Pick::Vertex{*b.part.vertex_ref(0, de < ds ? edge.v1 : edge.v0)}}));
  EXPECT_EQ(ombric_core::selection::candidates(b.part, b.scene, cam, true, line, std::nan(""), 0),
            std::vector<Pick>{edge_pick});
  // A face hit is its face pick; indexes past the records, and records without names, give nothing.
  EXPECT_EQ(ombric_core::selection::candidates(b.part, b.scene, cam, false, 2, 0, 0),
            std::vector<Pick>{Pick::Face{*b.scene.mesh.faces[2].face}});
  EXPECT_TRUE(ombric_core::selection::candidates(b.part, b.scene, cam, false, 6, 0, 0).empty());
  EXPECT_TRUE(ombric_core::selection::candidates(b.part, b.scene, cam, true, 12, 0, 0).empty());
  Scene unnamed = b.scene;
  unnamed.mesh.faces[2].face.reset();
  unnamed.mesh.edges[line].edge.reset();
  EXPECT_TRUE(ombric_core::selection::candidates(b.part, unnamed, cam, false, 2, 0, 0).empty());
  EXPECT_EQ(ombric_core::selection::candidates(b.part, unnamed, cam, true, line, 512 + start.x, 256 - start.z).size(),
            1u);
}

}  // namespace locate_test
