// The viewport tests' fixtures: a GUI panel that records what paint asks of it, and parts of named boxes
// with their display scene and a design seen from the home view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::testing {

namespace gpu = tarnel_fe::viewport::gpu;
namespace nav = tarnel_fe::viewport::nav;
namespace sel = ombric_core::selection;
using cadkernel::math::Vec3;
using ombric_core::scene::Scene;
using ombric_core::tokens::Rgba8;
using sel::item::Item;

constexpr std::uint64_t BOX_FEATURE = 7;

// Records what paint asks of the GUI.
class SpyPanel final : public gpu::Panel {
 public:
  float ppp = 1.0f;
  bool is_dark = false;
  struct Image {
    std::uint32_t texture;
    tarnel_fe::layout::Rect rect;
  };
  std::vector<Image> images;
  std::vector<std::array<float, 2>> dots;
  int repaints = 0;

  float pixels_per_point() const override { return ppp; }
  bool dark() const override { return is_dark; }
  void image(std::uint32_t texture, const tarnel_fe::layout::Rect& rect) override { images.push_back({texture, rect}); }
  void dot(float x, float y, float, Rgba8, Rgba8, float) override { dots.push_back({x, y}); }
  void repaint() override { ++repaints; }
};

// A part whose last result holds the named boxes (body i stamped by feature BOX_FEATURE + i), and their scene.
struct NamedParts {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::vector<std::vector<std::uint64_t>> local;
  std::shared_ptr<const Scene> scene;

  explicit NamedParts(const std::vector<std::pair<Vec3, Vec3>>& boxes) {
    // One result per box feature, naming its faces; the last holds every body.
    std::vector<cadkernel::topo::Solid> bodies;
    std::vector<ombric_part::feature::BodyKey> keys;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      std::vector<std::uint64_t> tags;
      bodies.push_back(ombric_part::part::stamp_new(
          BOX_FEATURE + i, {}, *cadkernel::ops::primitives::make_box(boxes[i].first, boxes[i].second), 0, tags));
      keys.push_back({BOX_FEATURE + i, 0});
      ombric_part::part::FeatureResult r;
      r.feature_id = BOX_FEATURE + i;
      r.stamped = tags;
      r.body_keys = keys;
      r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(bodies);
      part.results.push_back(r);
      local.push_back(tags);
    }
    // The scene's records name their faces and edges, as the part's display mesh does.
    Scene made = Scene::from_solids(bodies, Vec3{0, 0, 0});
    for (auto& f : made.mesh.faces) f.face = part.face_ref(f.body, f.index);
    for (auto& e : made.mesh.edges) e.edge = part.edge_ref(e.body, e.index);
    scene = std::make_shared<const Scene>(std::move(made));
  }

  const cadkernel::topo::Solid& body(std::size_t i) const { return (*part.results.back().bodies)[i]; }

  // The face of body b whose outward normal is n.
  std::size_t face_index(std::size_t b, Vec3 n) const {
    const auto& s = body(b);
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
      const auto* p = s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
      const Vec3 out = s.faces[f].reversed ? -p->f.z : p->f.z;
      if (out.dot(n) > 0.999) return f;
    }
    ADD_FAILURE() << "no face";
    return 0;
  }
  Item face(std::size_t b, Vec3 n) const {
    return Item::Pick{sel::Pick::Face{{BOX_FEATURE + b, local[b][face_index(b, n)], {}}}};
  }
  // The scene face record of that face.
  std::size_t record(std::size_t b, Vec3 n) const {
    const std::size_t f = face_index(b, n);
    for (std::size_t i = 0; i < scene->mesh.faces.size(); ++i)
      if (scene->mesh.faces[i].body == b && scene->mesh.faces[i].index == f) return i;
    ADD_FAILURE() << "no record";
    return 0;
  }
  // Centre of that face's triangle corners, model space.
  Vec3 centre(std::size_t b, Vec3 n) const {
    const auto r = scene->face_ranges[record(b, n)];
    Vec3 sum;
    for (std::uint32_t i = r.first; i < r.end; ++i) {
      const auto& p = scene->corner_positions[i];
      sum = sum + Vec3{p[0], p[1], p[2]};
    }
    return sum / double(r.end - r.first) + scene->origin;
  }
};

inline const Vec3 VIEW_NY{0, -1, 0}, VIEW_PZ{0, 0, 1}, VIEW_NX{-1, 0, 0};

inline gpu::Design design_of(const NamedParts& p, float w = 640, float h = 480) {
  gpu::Design d;
  const nav::Box3f box{{0, 0, 0}, {10, 20, 30}};
  d.camera = gpu::core_camera(nav::Camera::home(box, w / h), w, h, box);
  d.scene = p.scene;
  d.part = &p.part;
  d.rect = {0, 0, w, h};
  return d;
}

// One box (0,0,0)-(10,20,30): from the home view its front (−Y), left (−X) and top (+Z) faces show.
inline NamedParts one_box() { return NamedParts({{{0, 0, 0}, {10, 20, 30}}}); }

}  // namespace tarnel_fe::viewport::testing
