// The scene the viewport draws for a design: plain, or shaded by the draft analysis or the overhang classes,
// each shaded scene kept in the findings so that it is made once.
#include <algorithm>

#include "ombric_core/analysis.hpp"
#include "ombric_core/scene.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace tarnel_fe::state::analysis {

namespace {

using SceneRef = std::shared_ptr<const ombric_core::scene::Scene>;

// When the classes hold no list, or an empty one, the plain scene itself comes back, shared and
// not copied.
SceneRef shaded(const SceneRef& plain, const Classes& classes) {
  const auto* list = std::get_if<0>(&classes);
  if (list == nullptr || list->empty()) return plain;
  std::vector<std::pair<std::size_t, ombric_core::analysis::Class>> faces;
  faces.reserve(list->size());
  for (const auto& [face, c] : *list) faces.emplace_back(face, static_cast<ombric_core::analysis::Class>(c));
  return std::make_shared<const ombric_core::scene::Scene>(ombric_core::analysis::shade(*plain, faces));
}

SceneRef draft_shaded(AppState& state, const SceneRef& plain) {
  auto [key, classes] = draft_classes(state);
  // The key stands for what the classes were worked out from, so a held scene is reused only while
  // it matches; a new key replaces the scene.
  if (auto held = found(state)->draft_scene; held && held->first == key) return held->second;
  SceneRef out = shaded(plain, classes);
  found(state)->draft_scene = std::pair{key, out};
  return out;
}

SceneRef overhang_shaded(AppState& state, const SceneRef& plain) {
  // There is no key here: once a scene is held it is returned whatever `plain` is, until the
  // findings drop it.
  if (SceneRef held = found(state)->overhang_scene) return held;
  SceneRef out = shaded(plain, classes(state));
  found(state)->overhang_scene = out;
  return out;
}

}  // namespace

// The first match wins: draft analysis, then the Overhangs overlay, then the print view's
// overhangs, then plain. A sketch gets the plain scene in every case, and a design without a scene
// gives null.
SceneRef shown_scene(AppState& state) {
  // 1.
  const auto* dd = design::design(state);
  const auto* doc = state.front_doc();
  if (dd == nullptr || doc == nullptr || !dd->scene) return nullptr;
  const SceneRef plain = dd->scene;
  const bool sketching = doc->mode == document::Mode::Sketch;
  // 2.
  if (const Inspect* open = doc->inspect.get()) {
    const auto holds = [&](std::string_view name) { return std::ranges::find(open->overlays, name) != open->overlays.end(); };
    if (holds("Draft analysis") && !sketching) return draft_shaded(state, plain);
    if (holds("Overhangs")) return sketching ? plain : overhang_shaded(state, plain);
  }
  // 3.
  if (doc->print.on && doc->print.overhangs) return sketching ? plain : overhang_shaded(state, plain);
  return plain;
}

}  // namespace tarnel_fe::state::analysis
