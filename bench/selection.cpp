// Picks in a 400,000-triangle scene: the candidates of an edge hit near its end vertex, and finding a face
// pick again in the scene, whose records of the picked body come after 4,000 records of other bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace {

namespace pp = ombric_part::part;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using ombric_core::scene::Scene;
using ombric_core::selection::Pick;

// A part with one box and a display scene in which that box comes last. The box exists twice, as a
// solid in the part's result and as triangles in the scene, and the references on its faces and
// edges tie the two together.
struct BigScene {
  pp::Part part = pp::Part::new_();
  Scene scene;
  ombric_core::camera::Camera camera;

  BigScene() {
    const std::uint64_t id = part.add("Box 1", fk::FeatureKind::Import{});
    std::uint64_t next_tag = 100;
    std::vector<std::uint64_t> stamped;
    auto box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30});
    // Gives the six faces distinct tags, 100 to 105, before stamp_new takes the box.
    for (auto& f : box.faces) f.tag = next_tag++;
    box = pp::stamp_new(id, {}, std::move(box), 0, stamped);
    const std::vector<cadkernel::topo::Solid> solids{box};
    pp::FeatureResult made;
    made.feature_id = id;
    made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(solids);
    made.stamped = stamped;
    made.body_keys = {{id, 0}};
    // The result is put in by hand. This has to come before the face_ref and edge_ref calls below,
    // which look up the box's faces and edges in the part.
    part.results.push_back(made);
    part.first_changed = 1;

    // 4,000 patches of 100 triangles of a body the part does not have, then the box.
    ombric_part::display::DisplayMesh big;
    constexpr std::size_t PATCHES = 4000;
    constexpr std::size_t PER_PATCH = 100;
    for (std::size_t p = 0; p < PATCHES; ++p) {
      ombric_part::display::FacePatch patch;
      patch.body = 9;
      patch.index = p;
      patch.first = big.triangles.size();
      for (std::size_t t = 0; t < PER_PATCH; ++t) {
        // Read before the three points are added, so it is the index of the first of them.
        // Triangles share no points: 400,000 of them make 1,200,000 positions.
        const auto base = static_cast<std::uint32_t>(big.positions.size());
        const double x = static_cast<double>(t), y = static_cast<double>(p);
        big.positions.insert(big.positions.end(), {Vec3{x, y, -50}, Vec3{x + 1, y, -50}, Vec3{x, y + 1, -50}});
        big.triangles.push_back({base, base + 1, base + 2});
        big.normals.push_back({Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}});
      }
      patch.end = big.triangles.size();
      big.faces.push_back(patch);
    }
    auto mesh = Scene::from_solids(solids, {}).mesh;
    // Both sizes must be read before the box is appended. Point indices shift by offset
    // (1,200,000) and triangle ranges by triangles (400,000); mixing them up would tie the box to
    // the wrong geometry.
    const auto offset = static_cast<std::uint32_t>(big.positions.size());
    const std::size_t triangles = big.triangles.size();
    big.positions.insert(big.positions.end(), mesh.positions.begin(), mesh.positions.end());
    for (auto t : mesh.triangles) big.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    // Normals are stored per triangle and hold no indices, so they are appended as they are, in
    // the same order as the triangles.
    big.normals.insert(big.normals.end(), mesh.normals.begin(), mesh.normals.end());
    for (auto f : mesh.faces) {
      // A range of 0 to 2 in the box's own mesh becomes 400,000 to 400,002 here.
      f.first += triangles;
      f.end += triangles;
      f.face = part.face_ref(f.body, f.index);
      big.faces.push_back(f);
    }
    for (auto e : mesh.edges) {
      // Edge points are indices into the positions, so they take the point offset. The patches add
      // no edges, so every edge in the scene belongs to the box.
      for (auto& i : e.points) i += offset;
      e.edge = part.edge_ref(e.body, e.index);
      big.edges.push_back(e);
    }
    scene = Scene::from_mesh_at(std::move(big), Vec3{});
    camera.set_view(ombric_core::camera::StandardView::Front);
    camera.target = {5, 10, 15};
    camera.view_height = 600.0;
  }
};

void BM_PickCandidatesEdge(benchmark::State& state) {
  const BigScene s;
  const auto& line = s.scene.mesh.edges.front();
  const auto& edge = (*s.part.results.back().bodies)[0].edges[line.index];
  // The display edge's index finds the solid's edge, and its start vertex is projected into the
  // view. The pick is then made 3 off along each axis, about 4.2 from the vertex, so that the
  // vertex is close by as well.
  const auto at = s.camera.project((*s.part.results.back().bodies)[0].vertex(edge.v0));
  for (auto _ : state) benchmark::DoNotOptimize(Pick::candidates(s.part, s.scene, s.camera, 1, 0, at.x + 3, at.y + 3));
}
BENCHMARK(BM_PickCandidatesEdge);

void BM_PickLocateFace(benchmark::State& state) {
  const BigScene s;
  // The box's faces were appended last, so back() is one of them and carries a reference; the
  // patches were given none, and dereferencing one of theirs would be invalid.
  const Pick pick = Pick::Face{*s.scene.mesh.faces.back().face};
  for (auto _ : state) benchmark::DoNotOptimize(pick.locate(s.part, s.scene));
}
BENCHMARK(BM_PickLocateFace);

}  // namespace
