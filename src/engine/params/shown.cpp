// The sketch dimensions a part shows over the view: those its key parameters drive, placed from the last
// rebuild so that they follow the values.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "base/white_space.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params {

namespace {

using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;

// A note marked as key is not enough: the name must also still be in the parameter table, so a
// note left without its parameter shows nothing.
bool is_key(const ombric_part::part::Part& part, std::string_view name) {
  const auto at = part.state.param_notes.find(std::string(name));
  return at != part.state.param_notes.end() && at->second.key && part.state.params->contains(std::string(name));
}

// The plane's origin plus p.x along its x axis and p.y along its y axis. With origin (0, 0, 5) and
// axes along world x and y, (2, 3) becomes (2, 3, 5).
std::array<double, 3> placed(const cadkernel::math::Frame& plane, Vec2 p) {
  return {plane.o.x + plane.x.x * p.x + plane.y.x * p.y, plane.o.y + plane.x.y * p.x + plane.y.y * p.y,
          plane.o.z + plane.x.z * p.x + plane.y.z * p.y};
}

// The middle of the box around the curves' ends (an arc by its centre).
Vec2 middle(const std::vector<ProfileEdge>& edges) {
  // The inverted infinite box lets the first point set all four bounds. Lines (0, 0) to (10, 0)
  // and (10, 0) to (10, 4) give the middle (5, 2).
  double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
  const auto take = [&](Vec2 p) {
    lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
    lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
  };
  for (const ProfileEdge& e : edges) {
    if (const auto* line = std::get_if<Curve2::Line>(&e.curve.kind)) {
      take(line->start);
      take(line->end);
    } else if (const auto* arc = std::get_if<Curve2::Arc>(&e.curve.kind)) {
      take(arc->centre);
    }
  }
  // Still inverted when no line or arc was met; the origin then stands in, as halving infinity
  // minus infinity would give NaN.
  if (!(lo_x <= hi_x)) return {0.0, 0.0};
  return {(lo_x + hi_x) / 2, (lo_y + hi_y) / 2};
}

}  // namespace

std::vector<ShownDim> shown_dims(const ombric_part::part::Part& part) {
  using ombric_part::feature::FeatureKind;
  std::vector<ShownDim> out;
  // The smallest of the three counts keeps every index below valid and leaves out features past
  // the active ones.
  const std::size_t count = std::min({part.state.active_count(), part.state.features.size(), part.results.size()});
  for (std::size_t i = 0; i < count; ++i) {
    const auto& feature = part.state.features[i];
    const auto* kind = feature.kind.as<FeatureKind::Sketch>();
    const auto& result = part.results[i];
    // The result must carry this feature's own id, since a matching index alone does not prove
    // that it belongs to it.
    if (kind == nullptr || !kind->sketch || result.feature_id != feature.id || !result.plane ||
        !std::holds_alternative<ombric_part::part::Status::Ok>(result.status.value))
      continue;
    const ombric_sketch::model::Sketch& sketch = *kind->sketch;
    std::optional<Vec2> mid;
    for (std::size_t k = 0; k < sketch.expressions.ids.size(); ++k) {
      const std::string_view name = base::trim(sketch.expressions.values[k]);
      // The whole trimmed expression has to be a key parameter's name, so a dimension driven by a
      // longer formula is not shown.
      if (!is_key(part, name)) continue;
      const auto* constraint = sketch.constraints.get(sketch.expressions.ids[k]);
      const auto* length = constraint != nullptr ? constraint->as<ombric_sketch::model::Constraint::Length>() : nullptr;
      if (length == nullptr) continue;
      // The ends come from the rebuilt profile rather than the sketch's entities, so a line that
      // is not a profile edge gets no dimension.
      const auto edge = std::find_if(result.profile_edges.begin(), result.profile_edges.end(),
                                     [&](const ProfileEdge& e) { return e.entity == length->line; });
      const auto* line = edge != result.profile_edges.end() ? std::get_if<Curve2::Line>(&edge->curve.kind) : nullptr;
      if (line == nullptr) continue;
      const double dx = line->end.x - line->start.x, dy = line->end.y - line->start.y;
      const double span = std::hypot(dx, dy);
      // A line of no length has no direction and would divide by zero below; a NaN span fails this
      // test too.
      if (!(span > 0)) continue;
      // Worked out once per sketch, and only when a dimension is really to be placed.
      if (!mid) mid = middle(result.profile_edges);
      // Square to the line, turned to face away from the middle.
      Vec2 n{-dy / span, dx / span};
      const Vec2 at{(line->start.x + line->end.x) / 2 - mid->x, (line->start.y + line->end.y) / 2 - mid->y};
      // For a line (0, 0) to (10, 0) with the middle at (5, 2), n starts as (0, 1) and `at` is (0,
      // -2). The product is -2, so n turns to (0, -1). A line through the middle gives 0 and keeps
      // its first side.
      if (n.x * at.x + n.y * at.y < 0) n = {-n.x, -n.y};
      const cadkernel::math::Frame& plane = *result.plane;
      // The normal is carried over by the axes alone, without the origin, because it is a
      // direction and not a point.
      out.push_back(ShownDim{std::string(name),
                             placed(plane, line->start),
                             placed(plane, line->end),
                             {plane.x.x * n.x + plane.y.x * n.y, plane.x.y * n.x + plane.y.y * n.y,
                              plane.x.z * n.x + plane.y.z * n.y},
                             SHOWN_DIM_OFFSET});
    }
  }
  return out;
}

}  // namespace tarnel_fe::engine::params
