// Edits at the pointer: trim and extend, the power trim drag, Shift-click splits, the offset distance
// and the points a stretch moves.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/curve_edit.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/split.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;

// Screen pixels between power-trim samples, and the pointer travel that starts the drag.
constexpr double TRIM_SAMPLE_PX = 7.0;
constexpr double TRIM_START_PX = 6.0;

// The part of the segment a→b inside the box, as parameters 0 ≤ t0 ≤ t1 ≤ 1 along it; none when it
// misses the box or anything is not finite.
std::optional<std::pair<double, double>> trim_clip(Vec2 a, Vec2 b, Vec2 lo, Vec2 hi) {
  if (!a.is_finite() || !b.is_finite() || !lo.is_finite() || !hi.is_finite()) return std::nullopt;
  if (!(lo.x <= hi.x && lo.y <= hi.y)) return std::nullopt;
  double t0 = 0.0, t1 = 1.0;
  const Vec2 d = b - a;
  // One slab: the entering and leaving parameters of a·n + t·d·n ≥ edge.
  const auto slab = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    return t0 <= t1;
  };
  if (slab(-d.x, a.x - lo.x) && slab(d.x, hi.x - a.x) && slab(-d.y, a.y - lo.y) && slab(d.y, hi.y - a.y)) {
    return std::pair{t0, t1};
  }
  return std::nullopt;
}

}  // namespace

std::expected<line_edit::LineEditOutcome, std::string> Editor::trim_or_extend(Tool tool, Sketch& sketch,
                                                                              std::uint64_t entity, Vec2 at) {
  if (tool != Tool::Trim) return sketch.extend(entity, at);
  auto preview = sketch.trim_preview(entity, at);
  if (!preview) return std::unexpected(std::move(preview.error()));
  if (!preview->whole) return sketch.trim(entity, at);
  const std::vector<std::uint64_t> held = sketch.constraints.ids;
  sketch.remove_entities(std::span<const std::uint64_t>(&entity, 1));
  line_edit::LineEditOutcome out;
  for (const std::uint64_t id : held) {
    if (!sketch.constraints.contains(id)) out.removed.push_back(id);
  }
  return out;
}

void Editor::power_trim_to(PowerTrim& record, double x, double y) {
  const Vec2 pointer_px{x, y};
  const Vec2 b = to_model(pointer_px);
  // A host's ray nearly along the sketch plane can land anywhere, or nowhere.
  if (!b.is_finite()) return;
  if (!record.moved) {
    if (pointer_px.distance(record.last) < TRIM_START_PX) return;
    record.moved = true;
    status = "Power trim: drag across curves to trim them; release to finish.";
  }
  const Vec2 a = record.trail.empty() ? to_model(record.last) : record.trail.back();
  // Only the stretch across the drawing area is sampled: nothing outside it can be seen to be hit, and
  // its length in pixels bounds the samples.
  const auto [lo, hi] = drawing_area();
  if (const auto span = trim_clip(to_screen(a), to_screen(b), lo, hi)) {
    const Vec2 from = a + (b - a) * span->first;
    const Vec2 to = a + (b - a) * span->second;
    const double samples = std::ceil(from.distance(to) / (TRIM_SAMPLE_PX / scale));
    // Finite here: both ends lie in the finite drawing area.
    const std::size_t k = std::isfinite(samples) && samples > 1.0 ? static_cast<std::size_t>(samples) : 1;
    for (std::size_t u = 1; u <= k; ++u) {
      const Vec2 s = from + (to - from) * (static_cast<double>(u) / static_cast<double>(k));
      const Vec2 px = to_screen(s);
      const std::optional<std::uint64_t> curve = curve_at(px.x, px.y);
      if (curve && trim_or_extend(Tool::Trim, sketch, *curve, s)) ++record.trimmed;
    }
  }
  record.trail.push_back(b);
}

void Editor::split_at(double x, double y) {
  const std::vector<Selection> found = candidates({x, y}, false);
  if (found.empty() || !found.front().is_entity()) {
    status = "Split: Shift-click a line, arc or spline where it should split.";
    return;
  }
  const std::uint64_t id = found.front().id;
  const Vec2 q = to_model({x, y});
  const Entity* e = sketch.entities.get(id);
  const auto* ellipse = e != nullptr ? e->as<Entity::Ellipse>() : nullptr;
  const bool closed = e != nullptr && (e->as<Entity::Circle>() != nullptr || (ellipse != nullptr && !ellipse->ends));
  if (closed && clicks.empty()) {
    clicks.push_back(snaps::Anchor{snaps::Anchor::OnCurve{id}, q});
    status = "Split: Shift-click the second split point on the same curve.";
    return;
  }
  std::optional<snaps::Anchor> pending;
  if (!clicks.empty()) {
    pending = std::move(clicks.back());
    clicks.pop_back();
  }
  if (closed) {
    const auto* on = std::get_if<snaps::Anchor::OnCurve>(&pending->kind);
    if (on == nullptr || on->entity != id) {
      status = "Split: both points must be on the same curve.";
      return;
    }
  }
  auto split = edit([&](Sketch& work) { return closed ? work.split_closed(id, pending->at, q) : work.split(id, q); });
  if (!split) {
    status = "Split rejected: " + split.error();
    return;
  }
  selection = {Selection::entity(split->first), Selection::entity(split->second)};
  status =
      fmt::format("Split into two · {} relations removed. Undo restores the complete edit.", split->removed.size());
}

std::optional<double> Editor::offset_distance(std::span<const std::uint64_t> entities, double x, double y) const {
  const std::vector<draw_input::DrawValue> fields = draw_values();
  if (const auto field = std::ranges::find(fields, draw_input::DrawValue::Distance); field != fields.end()) {
    const auto i = static_cast<std::size_t>(field - fields.begin());
    if (i < draw_entry.typed.size() && draw_entry.typed[i]) return draw_entry.typed[i];
    const std::vector<std::optional<double>> held = held_values(fields);
    if (i < held.size() && held[i]) return held[i];
  }
  const Vec2 q = to_model({x, y});
  if (!q.is_finite()) return std::nullopt;
  const double tolerance = 0.25 / scale;
  std::optional<double> nearest;
  for (const std::uint64_t id : entities) {
    const std::optional<profile::Curve2> curve = sketch.curve(id);
    if (!curve) continue;
    const double d = curve->closest_point(q, tolerance).distance(q);
    if (!nearest || d < *nearest) nearest = d;
  }
  if (!nearest) return std::nullopt;
  const double g = grid.snap_spacing;
  if (grid_snap && std::isfinite(g) && g > 0.0) {
    // std::round takes halves away from zero.
    const double r = g * std::round(*nearest / g);
    if (r > 0.0) return r;
  }
  return nearest;
}

std::vector<std::uint64_t> Editor::stretch_points() const {
  std::vector<std::uint64_t> out = selected_points(selection);
  std::vector<std::uint64_t> seen = out;
  std::ranges::sort(seen);
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (const std::uint64_t id : selected_entities(selection)) {
    const Entity* e = sketch.entities.get(id);
    if (e == nullptr) continue;
    for (const std::uint64_t p : e->points()) {
      const auto at = std::ranges::lower_bound(seen, p);
      if (at != seen.end() && *at == p) continue;
      seen.insert(at, p);
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace ombric_sketch::editor
