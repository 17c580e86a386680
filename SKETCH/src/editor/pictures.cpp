// Reference pictures in the editor: calibrating one to a typed length, and listing them for drawing.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/pictures.hpp"

namespace ombric_sketch::editor {

using model::Vec2;

// Nothing happens until two points are clicked and a length is typed. The typed values run
// parallel to the draw fields, so the position of Length among the fields is also its index in the
// entry.
void Editor::calibrate_now() {
  const std::vector<draw_input::DrawValue> fields = draw_values();
  const auto field = std::ranges::find(fields, draw_input::DrawValue::Length);
  if (field == fields.end() || clicks.size() < 2) return;
  const auto i = static_cast<std::size_t>(field - fields.begin());
  if (i >= draw_entry.typed.size() || !draw_entry.typed[i]) return;
  const double distance = *draw_entry.typed[i];
  const Vec2 p1 = clicks[0].at;
  const Vec2 p2 = clicks[1].at;
  std::optional<std::uint64_t> picture = sketch.picture_at(p1.x, p1.y);
  // The first click alone decides which picture is meant. If it misses, a sole picture is still
  // unambiguous and is taken; with several, the calibration is cancelled.
  if (!picture && sketch.pictures.size() == 1) picture = sketch.pictures.ids.front();
  if (!picture) {
    status = "Calibrate: click on a picture.";
    cancel_gesture();
    return;
  }
  const auto done =
      edit([&](model::Sketch& work) { return work.calibrate_picture(*picture, p1.x, p1.y, p2.x, p2.y, distance); });
  status = done ? fmt::format("Picture scaled so the points are {} mm apart.", base::display(distance))
                : "Calibration rejected: " + done.error();
}

std::vector<pictures::PictureView> Editor::pictures() const {
  std::vector<pictures::PictureView> out;
  out.reserve(sketch.pictures.size());
  for (const auto& [id, p] : sketch.pictures) {
    const double c = std::cos(p.angle), s = std::sin(p.angle);
    // The height follows from the pixel proportions: a width of 200 with 400 by 300 pixels gives
    // 150. The casts keep the ratio from being an integer division.
    const double h = p.width * (static_cast<double>(p.pixel_height) / static_cast<double>(p.pixel_width));
    const Vec2 along{p.width * c, p.width * s};
    // This is the width direction turned a quarter turn and scaled to the height, so the four
    // corners below run around the picture in order.
    const Vec2 up{-h * s, h * c};
    out.push_back({p.image,
                   id,
                   {p.origin, p.origin + along, p.origin + along + up, p.origin + up},
                   p.opacity,
                   p.locked,
                   missing_pictures.contains(p.image)});
  }
  return out;
}

}  // namespace ombric_sketch::editor
