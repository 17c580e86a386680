// What selected and hovered items light in the design and planes scenes, and the frame that paints them.
#include <algorithm>

#include "ombric_core/selection.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::gpu {
namespace {

namespace math = cadkernel::math;
namespace sel = ombric_core::selection;
using sel::item::Item;

// Corners of one plane rectangle in the planes scene.
constexpr std::uint32_t PLANE_CORNERS = 6;

// Tags a range with scene 0, the design scene; the Plane branch of `light` uses 1 for the planes
// scene.
Lit design_range(ombric_core::scene::Range r) { return {0, r.first, r.end}; }

// Every face and edge line of the body at `index` in the last result.
void light_body(const ombric_core::scene::Scene& s, std::size_t index, Lights& out) {
  // A face and its range share one index, so the loop stops at the shorter of the two lists and
  // neither is read past its end.
  for (std::size_t f = 0; f < s.mesh.faces.size() && f < s.face_ranges.size(); ++f) {
    if (s.mesh.faces[f].body == index) out.faces.push_back(design_range(s.face_ranges[f]));
  }
  for (std::size_t e = 0; e < s.mesh.edges.size() && e < s.edge_ranges.size(); ++e) {
    if (s.mesh.edges[e].body == index) out.body_edges.push_back(design_range(s.edge_ranges[e]));
  }
}

// Lights the body that has this key in the last result. The key's position in `body_keys` is the
// body index the mesh records carry, so a key no longer listed there lights nothing.
void light_body_key(const ombric_part::part::Part& part, const ombric_core::scene::Scene& s,
                    const ombric_part::feature::BodyKey& key, Lights& out) {
  // `back()` on an empty vector is undefined, so a part without results leaves here.
  if (part.results.empty()) return;
  const auto& keys = part.results.back().body_keys;
  const auto at = std::find(keys.begin(), keys.end(), key);
  if (at != keys.end()) light_body(s, static_cast<std::size_t>(at - keys.begin()), out);
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> feature_faces(const ombric_part::part::Part& part, std::uint64_t id) {
  return part.feature_faces(id);
}

// Collects ranges to light from the items and appends picked vertices to `points`, which is not
// cleared: `paint` passes one list through two calls. An item that resolves to nothing is skipped
// and does not stop the rest.
Lights Design::light(std::span<const Item> items, std::vector<math::Vec3>& points) const {
  Lights out;
  for (const Item& item : items) {
    // Planes come before the scene and part check below, so they light even when there is no
    // design scene.
    if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
      const auto* standard = std::get_if<sel::item::PlaneItem::Standard>(&plane->plane.value);
      if (standard == nullptr) continue;
      const auto kind = scene::plane_of_item(static_cast<std::uint8_t>(standard->plane.value));
      if (!kind) continue;
      const auto it =
          std::find_if(planes.begin(), planes.end(), [&](const scene::PlaneRect& r) { return r.kind == *kind; });
      if (it == planes.end()) continue;
      // The place in `planes` picks the rectangle, not the plane's kind, so this list must be in
      // the order the planes scene was built from. The third rectangle (k = 2) covers corners 12
      // up to, not including, 18.
      const auto k = static_cast<std::uint32_t>(it - planes.begin());
      out.faces.push_back({1, PLANE_CORNERS * k, PLANE_CORNERS * k + PLANE_CORNERS});
      continue;
    }
    if (!scene || part == nullptr) continue;
    const ombric_core::scene::Scene& s = *scene;
    if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
      const sel::Located at = pick->pick.locate(*part, s);
      if (const auto* f = std::get_if<sel::Located::Face>(&at.value); f && f->record < s.face_ranges.size()) {
        out.faces.push_back(design_range(s.face_ranges[f->record]));
      } else if (const auto* e = std::get_if<sel::Located::Edge>(&at.value); e && e->record < s.edge_ranges.size()) {
        // A picked edge goes to `edges`, while the edges of a whole body go to `body_edges`;
        // `spans_of` hands the two to the renderer as bands and as plain edges.
        out.edges.push_back(design_range(s.edge_ranges[e->record]));
      } else if (const auto* v = std::get_if<sel::Located::Vertex>(&at.value)) {
        points.push_back(v->position);
      }
    } else if (std::holds_alternative<Item::Feature>(item.value) || std::holds_alternative<Item::Sketch>(item.value)) {
      const std::uint64_t id = std::holds_alternative<Item::Feature>(item.value)
                                   ? std::get<Item::Feature>(item.value).id
                                   : std::get<Item::Sketch>(item.value).id;
      // The faces come in body and face order: one pass over the mesh finds them all.
      const auto made = feature_faces(*part, id);
      for (std::size_t f = 0; f < s.mesh.faces.size() && f < s.face_ranges.size() && !made.empty(); ++f) {
        // Pairs compare by body first, then by face index, which is the sorted order
        // `binary_search` relies on in `made`.
        const std::pair<std::size_t, std::size_t> at{s.mesh.faces[f].body, s.mesh.faces[f].index};
        if (std::binary_search(made.begin(), made.end(), at)) out.faces.push_back(design_range(s.face_ranges[f]));
      }
    } else if (const auto* body = std::get_if<Item::Body>(&item.value)) {
      light_body_key(*part, s, body->key, out);
    } else if (const auto* param = std::get_if<Item::Parameter>(&item.value)) {
      // One parameter may drive several bodies; each key is looked up on its own.
      for (const auto& key : engine::params::driven_parts(*part, param->name)) light_body_key(*part, s, key, out);
    }
  }
  return out;
}

void paint(View& view, Panel& panel, const ombric_render::gpu::Device& device, const Design& design,
           std::span<const Item> selected, const Item* hovered, bool show_axes,
           std::span<const PictureRecord> pictures) {
  std::vector<math::Vec3> points;
  Lights hover;
  // An item both hovered and selected is lit as selected only, which also keeps its vertex from
  // entering `points` twice.
  if (hovered != nullptr && std::find(selected.begin(), selected.end(), *hovered) == selected.end()) {
    hover = design.light(std::span(hovered, 1), points);
  }
  const Lights selection = design.light(selected, points);
  draw_frame(view, panel, device, design, hover, selection, points, show_axes, pictures);
}

}  // namespace tarnel_fe::viewport::gpu
