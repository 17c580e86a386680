// Freedom plates over the parts of an assembly-like model.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/dof_chips.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::renderer {

// Draws a plate for each unsuppressed part that has geometry and freedom words. The first such row
// gets a plate even without words, so dof_plate must accept empty words.
void dof_chips(Painter& painter, const layout::Rect& rect, const nav::Camera& camera, const scene::Scene& scene,
               const state::document::Document& document, const Palette& palette) {
  const Projector view(camera, rect);
  const auto& rows = document.model.features;
  std::size_t counted = 0;
  for (const model::Feature& row : rows) {
    if (row.kind != model::FeatureKind::Part || row.state == model::FeatureState::Suppressed) continue;
    // Rows are counted before the geometry checks, so index 0 means the first unsuppressed part
    // row. If that row has no geometry, the next one has index 1 and doesn't inherit the wordless
    // plate.
    const std::size_t index = counted++;
    if (row.parts.empty()) continue;
    const std::size_t part = row.parts.front();
    if (part >= scene.geos.size() || !scene.geos[part] || scene.geos[part]->positions.empty()) continue;
    const std::optional<std::string_view> words = navigator::tree::freedom(rows, part);
    if (!words && index != 0) continue;
    std::array<float, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const scene::F3& p : scene.geos[part]->positions)
      for (std::size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    // A box from (0,0,0) to (4,2,6) anchors words at its top centre (2,1,6), and a wordless plate
    // at the corner (0,0,6).
    const scene::F3 anchor = words ? scene::F3{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, hi[2]}
                                   : scene::F3{lo[0], lo[1], hi[2]};
    const V2 at = view.at(anchor);
    dof_plate(painter, words, palette, at[0], at[1]);
  }
}

}  // namespace tarnel_fe::viewport::renderer
