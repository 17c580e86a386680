// The once-built previews of the start page's examples.
#include "tarnel_fe/model/previews.hpp"

#include "tarnel_fe/model/starters.hpp"
#include "tarnel_fe/navigator/start.hpp"

namespace tarnel_fe::model {

namespace {

// Elevation of the previews, degrees, and their view height against the home view's.
constexpr float kPreviewElevation = 20.0f;
constexpr float kPreviewTightening = 0.82f;

// Goes through the examples in their listed order and pairs each with the thumbnail starter of the
// same name. An example without such a starter is passed over, so the result can be shorter than
// the example list.
std::vector<Preview> build_previews() {
  const std::vector<Starter> thumbs = thumbnails();
  std::vector<Preview> out;
  for (const auto& entry : navigator::start::EXAMPLES) {
    const std::string_view example = entry.first;
    for (const auto& [name, thumb] : thumbs) {
      if (name != example) continue;
      auto document = state::document::Document::new_(std::string(example), thumb);
      const Box box = document.model.bounds();
      document.camera = viewport::nav::Camera::home(
          {{box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]}}, 1.0f);
      document.camera.elevation = kPreviewElevation;
      // Scales the height that home has set, so it must come after that call; a height of 100
      // becomes 82.
      document.camera.height *= kPreviewTightening;
      out.push_back(Preview{std::move(document), viewport::scene::Scene::build(thumb, false)});
      break;
    }
  }
  return out;
}

}  // namespace

const std::vector<Preview>& previews() {
  // Built on the first call and kept, so later calls return the same vector.
  static const std::vector<Preview> built = build_previews();
  return built;
}

}  // namespace tarnel_fe::model
