// Scenes of a part: its display mesh with seams hidden, limited to the bodies the part shows.
#include <utility>

#include "cadkernel/topo.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::scene {
namespace {

using ombric_part::part::Part;

std::span<const cadkernel::topo::Solid> last_bodies(const Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// Seams are hidden after the hidden bodies are dropped: dropping rebuilds the edge ranges, which would
// show the seams again. Edge lines keep their body and edge numbers, so the order changes nothing else.
Scene of_mesh(const Part& part, ombric_part::display::DisplayMesh mesh) {
  Scene scene = Scene::shown_of(part, Scene::from_mesh_at(std::move(mesh), std::nullopt));
  scene.hide_seams(last_bodies(part));
  return scene;
}

}  // namespace

Scene Scene::shown(const Part& part, const DisplayMeshFn& mesh, std::vector<std::string>* problems) {
  if (auto made = mesh(part, NORMAL_TOLERANCE, nullptr)) return of_mesh(part, std::move(*made));
  auto kept = part.display_mesh_shown(NORMAL_TOLERANCE);
  if (problems != nullptr) *problems = std::move(kept.problems);
  return of_mesh(part, std::move(kept.mesh));
}

Finer Scene::shown_finer(const Part& part, std::size_t budget, const std::atomic<bool>& stop, double tolerance,
                         const DisplayMeshFn& mesh) {
  auto made = mesh(part, tolerance, &stop);
  if (!made) return {Finer::Stopped{}};
  if (made->triangles.size() > budget) return {Finer::TooMany{made->triangles.size()}};
  return {of_mesh(part, std::move(*made))};
}

std::vector<std::size_t> Scene::visible_bodies(const Part& part) {
  std::vector<std::size_t> visible;
  if (part.results.empty()) return visible;
  const auto& last = part.results.back();
  const std::size_t n = last.bodies ? last.bodies->size() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i < last.body_keys.size()) {
      const auto shown = part.state.body_visible.find(last.body_keys[i]);
      if (shown != part.state.body_visible.end() && !shown->second) continue;
    }
    visible.push_back(i);
  }
  return visible;
}

Scene Scene::shown_of(const Part& part, Scene scene) {
  if (part.results.empty()) return scene;
  const auto visible = visible_bodies(part);
  if (visible.size() == last_bodies(part).size()) return scene;
  return scene.only_bodies(visible);
}

}  // namespace ombric_core::scene
