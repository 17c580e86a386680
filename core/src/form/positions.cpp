// Hole positions of a form: rows of holes, clicks on the part, the position sketch written, and the
// spacing of a new linear pattern.
#include <algorithm>
#include <cmath>
#include <string>

#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_core::form {

// Replaces a position by a row centred on it, one whole row after another in the order of the
// input. Without a row, or with a count below 2, the positions come back unchanged, so a count of
// 0 does not reach the count - 1 below.
std::vector<std::pair<double, double>> row_positions(const std::vector<std::pair<double, double>>& positions,
                                                     const std::optional<ombric_part::feature::HoleRow>& row) {
  if (!row || row->count < 2) return positions;
  // The step from one hole to the next. The angle goes straight into std::cos and std::sin, so it
  // is in radians, measured from the x axis of the positions' own coordinates.
  const double dx = row->spacing * std::cos(row->angle);
  const double dy = row->spacing * std::sin(row->angle);
  // Half the number of gaps, which centres the row. With count 4, spacing 10 and angle 0 it is
  // 1.5, so a position at x = 100 gives 85, 95, 105 and 115. An odd count keeps a hole on the
  // position itself; an even one does not.
  const double middle = static_cast<double>(row->count - 1) / 2.0;
  std::vector<std::pair<double, double>> expanded;
  expanded.reserve(positions.size() * row->count);
  for (const auto& [x, y] : positions) {
    for (std::uint64_t j = 0; j < row->count; ++j) {
      const double k = static_cast<double>(j) - middle;
      expanded.emplace_back(x + k * dx, y + k * dy);
    }
  }
  return expanded;
}

}  // namespace ombric_core::form

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using FK = fk::FeatureKind;
using Done = std::expected<void, std::string>;

// Whether a Fixed constraint holds the point.
bool fixed_point(const ombric_sketch::model::Sketch& sketch, std::uint64_t point) {
  // Looks for a Fixed constraint naming this very point. Other constraints that limit it, such as
  // dimensions, do not count here; write_into learns of those through the free flags in the key.
  for (const auto& constraint : sketch.constraints.values) {
    const auto* fixed = constraint.as<ombric_sketch::model::Constraint::Fixed>();
    if (fixed != nullptr && fixed->point == point) return true;
  }
  return false;
}

// The sketch feature's points edited as one commit.
template <class Edit>
Done edit_points(pp::Part& part, std::uint64_t sketch, Edit&& edit) {
  // Carries the "not a sketch" case out of the callback, which returns nothing. The callback
  // leaves such a feature untouched and does not run the edit.
  bool found = true;
  auto done = part.modify(sketch, [&](fk::Feature& feature) {
    auto* held = feature.kind.as<FK::Sketch>();
    if (held == nullptr || !held->sketch) {
      found = false;
      return;
    }
    edit(*held->sketch);
  });
  // The error from modify comes first, since found says something about the feature only when the
  // callback has run.
  if (!done) return std::unexpected(std::move(done.error()));
  if (!found) return std::unexpected("feature #" + std::to_string(sketch) + " is not a sketch");
  return {};
}

// The form's positions written into the position sketch: points no key names removed, keyless positions
// added, moved ones set (free points) or moved by their dimensions. Each change is its own commit.
Done write_into(const Form& form, pp::Part& part, std::uint64_t sketch) {
  // Read once, before any change, and used twice: to find the points to remove, and to tell below
  // whether a keyed position has moved.
  const auto current = part.hole_positions(sketch);
  if (!current) return std::unexpected(current.error());
  // A keyless entry matches no point, so a newly clicked position does not protect an existing
  // point from removal.
  const auto keyed = [&form](std::uint64_t point) {
    return std::ranges::any_of(form.position_keys,
                               [point](const auto& key) { return key && std::get<0>(*key) == point; });
  };
  for (const auto& position : *current) {
    if (!form.position_keys.empty() && keyed(position.point)) continue;
    if (auto removed = part.remove_hole_position(sketch, position.point); !removed)
      return std::unexpected(std::move(removed.error()));
  }
  // The two lists run in parallel, position i belonging to key i. The shorter length keeps the
  // index valid in both.
  const std::size_t n = std::min(form.positions.size(), form.position_keys.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x, y] = form.positions[i];
    const auto& key = form.position_keys[i];
    if (!key) {
      if (auto added = edit_points(part, sketch, [x, y](ombric_sketch::model::Sketch& s) { s.add_point(x, y); });
          !added)
        return added;
      continue;
    }
    const auto [point, x_free, y_free] = *key;
    const auto was = std::ranges::find(*current, point, &ombric_part::hole_place::HolePosition::point);
    // The comparison is exact, so a position still holding the coordinates it was read with causes
    // no commit, while the smallest change counts as a move. A key whose point was not in the
    // listing is passed over.
    if (was == current->end() || (was->at.x == x && was->at.y == y)) continue;
    // Looked up afresh for this position, because earlier rounds of the loop may have changed the
    // part. The pointers are used only before the next edit.
    const auto* feature = part.state.find(sketch) ? &part.state.features[*part.state.find(sketch)] : nullptr;
    const auto* held = feature != nullptr ? feature->kind.as<FK::Sketch>() : nullptr;
    // A sketch that cannot be reached counts as pinned, which sends the move to set_hole_position
    // and its error result instead of a direct edit.
    const bool pinned = held == nullptr || !held->sketch || fixed_point(*held->sketch, point);
    // Coordinates are overwritten directly only when both directions are free and nothing fixes
    // the point. If just one is held, say x free and y dimensioned, the whole move goes through
    // set_hole_position.
    if (x_free && y_free && !pinned) {
      if (auto set = edit_points(part, sketch,
                                 [point, x, y](ombric_sketch::model::Sketch& s) {
                                   if (auto* at = s.points.get_mut(point)) *at = {x, y};
                                 });
          !set)
        return set;
    } else if (auto moved = part.set_hole_position(sketch, point, x, y); !moved) {
      return std::unexpected(std::move(moved.error()));
    }
  }
  return {};
}

// Kept as text because fit_spacing compares it with what the number field shows.
constexpr std::string_view DEFAULT_SPACING_MM = "20";

}  // namespace

std::expected<void, std::string> Form::add_hole_at(const pp::Part& part, cadkernel::math::Vec3 origin,
                                                   cadkernel::math::Vec3 direction,
                                                   const ombric_part::form::Ref& clicked) {
  if (!plane) {
    // Matters for the first click alone: it chooses the face and places a hole at once. When a
    // plane is already set, the clicked reference is not looked at and the ray decides.
    const auto* hit_face = std::get_if<ombric_part::form::Ref::Face>(&clicked.kind);
    if (hit_face == nullptr) return std::unexpected(std::string("click a flat face of the model"));
    plane = fk::Placement::Face{hit_face->face};
  }
  const auto drawn = placement_plane(part, *plane);
  if (!drawn) return std::unexpected(std::string("the hole face is not flat"));
  // The ray is met with the whole plane, not with the outline of the face. The result is in the
  // plane's own 2D coordinates, the ones positions are stored in.
  const auto hit = drawn->intersect_ray(ombric_sketch::plane::Vec3{origin.x, origin.y, origin.z},
                                         ombric_sketch::plane::Vec3{direction.x, direction.y, direction.z});
  if (!hit) return std::unexpected(std::string("the click misses the hole face's plane"));
  double x = hit->position.x;
  double y = hit->position.y;
  if (const auto* on_face = std::get_if<fk::Placement::Face>(&plane->kind)) {
    // hole_snap is asked through a sketch feature lying on the face, so an empty one is added to a
    // detached copy and the real part stays as it is. Snapping is optional: if a step yields
    // nothing, the raw hit point is used.
    pp::Part scratch = part.detached();
    if (const auto drawn_on =
            scratch.add_bound("positions", FK::Sketch(ombric_sketch::model::Sketch{}, *plane), {})) {
      (void)scratch.rebuild();
      if (const auto snapped = scratch.hole_snap(*drawn_on, on_face->face, x, y)) {
        x = snapped->x;
        y = snapped->y;
      }
    }
  }
  positions.emplace_back(x, y);
  // Keeps the keys parallel to the positions. The empty key makes write_into add a new point.
  if (position_sketch) position_keys.emplace_back(std::nullopt);
  return {};
}

void Form::fit_spacing(const pp::Part& part) {
  // An edited pattern keeps the spacing it was stored with.
  if (kind.value != FormKind::LinearPattern || editing) return;
  const cadkernel::math::Vec3 along = picked_axis ? picked_axis->direction : world_axis.unit();
  const auto spacing = part.pattern_spacing_or_why(features, along);
  if (!spacing) return;
  const auto units = static_cast<std::uint8_t>(part.state.meta.units);
  const auto number = std::ranges::find(numbers, std::string_view("spacing"), &Number::name);
  if (number == numbers.end()) return;
  // The text the field shows if nobody has typed in it: the last fitted text, or before the first
  // fit the default, converted when units is not 0.
  std::string expected;
  if (fitted_spacing)
    expected = *fitted_spacing;
  else
    expected = units == 0 ? std::string(DEFAULT_SPACING_MM)
                          : starting_text(DEFAULT_SPACING_MM, units).value_or(std::string(DEFAULT_SPACING_MM));
  // A differing text was typed by the user and stays. If an earlier fit wrote 35 and the field now
  // reads 50, the new spacing is dropped.
  if (number->text != expected) return;
  number->text = display_length(units, *spacing);
  // Remembered so that the next fit recognises its own text and may replace it when the features
  // or the axis change.
  fitted_spacing = number->text;
}

HoleSketches part_hole_sketches() {
  HoleSketches holes;
  holes.to_sketch = [](pp::Part& part, std::uint64_t hole) { return part.hole_to_sketch(hole); };
  holes.positions = [](const pp::Part& part,
                       std::uint64_t sketch) -> std::expected<std::vector<SketchPosition>, std::string> {
    auto listed = part.hole_positions(sketch);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::vector<SketchPosition> out;
    out.reserve(listed->size());
    for (const auto& p : *listed) out.push_back(SketchPosition{p.point, p.at.x, p.at.y, p.x_free, p.y_free});
    return out;
  };
  // One transaction of its own as well, so that a caller outside `Form::apply` cannot keep half a write.
  holes.write_positions = [](const Form& form, pp::Part& part, std::uint64_t sketch) {
    return part.transaction([&form, sketch](pp::Part& edited) { return write_into(form, edited, sketch); });
  };
  return holes;
}

}  // namespace ombric_core::form
