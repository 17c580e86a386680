// What some tools look at under the pointer before a click: the Split point, model edges and faces, curves
// of other shown sketches, and the suggested dimensions as ghost chips.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "points.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::sketch::draw {

namespace {

using ombric_sketch::editor::view::DimensionPreview;
namespace vr = viewport::renderer;

// Serves as the bound both for parallel segments and for curve ends that coincide on screen. The
// tests against it ask for "greater than", so a NaN falls on the refusing side as well.
constexpr float EPS = 1.1920929e-7f;
// How near the hover point a Split's special point is offered, and how far from the curve's ends it must be.
constexpr float SPECIAL_REACH = 11.0f;
constexpr float END_CLEARANCE = 2.0f;
constexpr float PROJECT_REACH = 11.0f;
// Both this and PROJECT_REACH reach model_pick as its edge radius; the face test there doesn't use
// it.
constexpr float DIMENSION_REACH = 7.0f;
constexpr float OTHER_REACH = 11.0f;
// Totals for both sides together: a chip gets 4 units left and right of its text, 2 above and
// below.
constexpr float CHIP_PAD_X = 8.0f, CHIP_PAD_Y = 4.0f;
using points::GHOST_TEXT;

using points::distance;
using points::finite;

// The point of segment a → b nearest to p, its parameter clamped to [0, 1].
V2 nearest_on(V2 a, V2 b, V2 p) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float length = dx * dx + dy * dy;
  // The squared length is enough, as the dot product carries the same factor. For a = (0, 0), b =
  // (10, 0), p = (13, 4), t is 130 / 100 = 1.3 and is clamped to 1, giving b. A zero-length
  // segment takes t = 0 and so gives a, where dividing would give NaN.
  float t = length > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return {a[0] + t * dx, a[1] + t * dy};
}

// The shortest distance from p to a polyline; a point that is not finite breaks it.
float distance_to(const std::vector<V2>& line, V2 p) {
  // Infinity is what a line with no usable segment returns, so the callers' "d <= reach" tests
  // refuse it without a special case.
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    if (!finite(line[k]) || !finite(line[k + 1])) continue;
    best = std::min(best, distance(nearest_on(line[k], line[k + 1], p), p));
  }
  return best;
}

std::vector<V2> on_screen(const SketchSession& session, const Camera& camera, V2 origin, std::uint64_t entity) {
  std::vector<V2> out;
  // The session's points are relative to the canvas corner; adding the origin puts them in the
  // hover point's frame.
  for (const auto& [x, y] : session.entity_on_screen(camera, entity))
    out.push_back({origin[0] + static_cast<float>(x), origin[1] + static_cast<float>(y)});
  return out;
}

// The screen point half way along an open polyline; none for a closed or degenerate one.
std::optional<V2> halfway(const std::vector<V2>& line) {
  // The size test must come first, since front() and back() need a point. When the ends meet there
  // is no single half-way point to offer.
  if (line.size() < 2 || !(distance(line.front(), line.back()) > EPS)) return std::nullopt;
  float total = 0;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) total += distance(line[k], line[k + 1]);
  float left = total / 2;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    const float piece = distance(line[k], line[k + 1]);
    // Walks the pieces until the remaining half length falls inside one. For x = 0, 4, 10 the half
    // is 5: the first piece uses up 4, the second is 6 long, so t = 1/6 and the result is x = 5.
    // The test for a positive piece keeps t from dividing by zero.
    if (piece >= left && piece > 0) {
      const float t = left / piece;
      return V2{line[k][0] + t * (line[k + 1][0] - line[k][0]), line[k][1] + t * (line[k + 1][1] - line[k][1])};
    }
    left -= piece;
  }
  // Reached when no piece took the remaining length, as rounding or a non-finite length can cause.
  // split_preview refuses this point anyway, as it lies on the curve's end.
  return line.back();
}

}  // namespace

// Solves a0 + t·r = b0 + u·s with cross products. For (0, 0) → (10, 0) and (4, -5) → (4, 5) the
// denominator is 100, t = 0.4 and u = 0.5, so the crossing is (4, 0). Parallel, overlapping and
// zero-length segments give none.
std::optional<V2> split_point(V2 a0, V2 a1, V2 b0, V2 b1) {
  const float rx = a1[0] - a0[0], ry = a1[1] - a0[1];
  const float sx = b1[0] - b0[0], sy = b1[1] - b0[1];
  const float denominator = rx * sy - ry * sx;
  if (!(std::fabs(denominator) > EPS)) return std::nullopt;
  const float qx = b0[0] - a0[0], qy = b0[1] - a0[1];
  const float t = (qx * sy - qy * sx) / denominator;
  const float u = (qx * ry - qy * rx) / denominator;
  // Both parameters must lie on their segments, ends included, so segments that just touch do
  // cross.
  if (!(t >= 0 && t <= 1 && u >= 0 && u <= 1)) return std::nullopt;
  return V2{a0[0] + t * rx, a0[1] + t * ry};
}

// Takes the first entity among the candidates, finds the nearest point on it as a fallback, then
// lets a midpoint or crossing replace that point. With no entity, or fewer than two screen points,
// the result keeps its defaults.
SplitPreview split_preview(SketchSession& session, const Camera& camera, V2 origin, V2 hover) {
  SplitPreview out;
  const auto candidates = session.candidates_at(camera, hover[0] - origin[0], hover[1] - origin[1]);
  const auto entity = std::ranges::find_if(candidates, [](const Selection& s) { return s.is_entity(); });
  if (entity == candidates.end()) return out;
  const std::vector<V2> line = on_screen(session, camera, origin, entity->id);
  if (line.size() < 2) return out;
  out.curve = entity->id;
  out.first = line.front();
  out.last = line.back();
  // The plain point: the nearest on the curve, ties keeping the earlier segment.
  float plain_distance = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    const V2 p = nearest_on(line[k], line[k + 1], hover);
    if (distance(p, hover) < plain_distance) {
      plain_distance = distance(p, hover);
      out.point = p;
    }
  }
  out.kind = SplitKind::Plain;
  const auto acceptable = [&](V2 p) {
    // The reach is inclusive and the clearance is not: a point 11 from the pointer passes, one
    // exactly 2 from an end doesn't.
    return distance(p, hover) <= SPECIAL_REACH && distance(p, out.first) > END_CLEARANCE &&
           distance(p, out.last) > END_CLEARANCE;
  };
  std::optional<std::pair<V2, SplitKind>> best;
  const auto offer = [&](V2 p, SplitKind kind) {
    if (!finite(p) || !acceptable(p)) return;
    // The strict comparison lets the earlier offer win a tie, so the midpoint, offered first,
    // holds against an equally near crossing.
    if (!best || distance(p, hover) < distance(best->first, hover)) best = std::pair{p, kind};
  };
  // The midpoint: of a line, its ends' mean on the plane seen on screen; else half way along.
  using E = ombric_sketch::model::Entity;
  const auto& sketch = session.editor.sketch;
  std::optional<V2> middle;
  const auto* found = sketch.entities.get(entity->id);
  if (const auto* segment = found != nullptr ? found->as<E::Line>() : nullptr) {
    const auto a = sketch.point(segment->start), b = sketch.point(segment->end);
    if (a && b && distance(line.front(), line.back()) > EPS) {
      // Averaging on the sketch plane before projecting matters under perspective, where the
      // middle of the drawn line isn't the image of the line's middle.
      const auto [x, y] = session.to_screen(camera, (a->x + b->x) / 2, (a->y + b->y) / 2);
      middle = V2{origin[0] + static_cast<float>(x), origin[1] + static_cast<float>(y)};
    }
  } else {
    middle = halfway(line);
  }
  if (middle) offer(*middle, SplitKind::Midpoint);
  // Crossings with the other curves: only segments passing within reach of the pointer can cross there.
  std::vector<std::pair<V2, V2>> near;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    // A crossing lies on both segments, so a segment that is out of reach can't hold one that
    // acceptable would pass. This filter and the same one on the other curves drop nothing that
    // could be offered.
    if (distance(nearest_on(line[k], line[k + 1], hover), hover) <= SPECIAL_REACH) near.emplace_back(line[k], line[k + 1]);
  }
  if (!near.empty()) {
    for (const std::uint64_t id : sketch.entities.ids) {
      // Neighbouring segments of one curve share a vertex, which split_point would report as a
      // crossing.
      if (id == entity->id) continue;
      const std::vector<V2> theirs = on_screen(session, camera, origin, id);
      for (std::size_t k = 0; k + 1 < theirs.size(); ++k) {
        if (distance(nearest_on(theirs[k], theirs[k + 1], hover), hover) > SPECIAL_REACH) continue;
        for (const auto& [a, b] : near)
          if (const auto x = split_point(a, b, theirs[k], theirs[k + 1])) offer(*x, SplitKind::Crossing);
      }
    }
  }
  // A special point replaces the plain one although the plain one is at least as near; that is
  // what makes the pointer snap.
  if (best) {
    out.point = best->first;
    out.kind = best->second;
  }
  return out;
}

// An edge within the radius wins over a face, even one in front of it; the ray is cast when no
// edge qualifies.
std::optional<ModelPick> model_pick(const ombric_core::scene::Scene& scene, const Camera& camera, V2 origin, V2 hover,
                                    float radius) {
  const canvas::Projection projection(camera, origin);
  const auto& mesh = scene.mesh;
  std::optional<ModelPick> best;
  float best_distance = 0;
  std::vector<cadkernel::math::Vec3> points;
  std::vector<V2> line;
  for (const auto& edge : mesh.edges) {
    if (!edge.edge || edge.points.size() < 2) continue;
    points.clear();
    for (const std::uint32_t k : edge.points)
      if (k < mesh.positions.size()) points.push_back(mesh.positions[k]);
    line.clear();
    projection.polyline(points, line);
    const float d = distance_to(line, hover);
    // Written with negations so that a NaN distance is refused. On equal distances the earlier
    // edge stays.
    if (!(d <= radius) || (best && !(d < best_distance))) continue;
    best = ModelPick{ombric_part::feature::LinkSource::Edge{*edge.edge}, line};
    best_distance = d;
  }
  if (best) return best;
  const auto ray = camera.pick_ray(hover[0] - origin[0], hover[1] - origin[1]);
  for (const auto& hit : scene.hits_along(ray.origin, ray.dir)) {
    // Hits without a usable face reference are passed over and the next one is tried. A face pick
    // carries no polyline.
    if (hit.face >= mesh.faces.size()) continue;
    const auto& face = mesh.faces[hit.face].face;
    if (!face) continue;
    return ModelPick{ombric_part::feature::LinkSource::Face{*face}, {}};
  }
  return std::nullopt;
}

std::optional<OtherPick> other_under(const SketchSession& session, const Camera& camera, V2 origin, V2 hover) {
  std::optional<OtherPick> best;
  float best_distance = 0;
  std::vector<V2> line;
  for (std::size_t k = 0; k < session.others.size(); ++k) {
    line.clear();
    for (const auto& p : ombric_core::sketch_mode::sample_curve(session.others[k].curve)) {
      const auto [x, y] = session.to_screen(camera, p.x, p.y);
      line.push_back({origin[0] + static_cast<float>(x), origin[1] + static_cast<float>(y)});
    }
    if (line.size() < 2) continue;
    const float d = distance_to(line, hover);
    if (!(d <= OTHER_REACH) || (best && !(d < best_distance))) continue;
    // The pick stores an index into session.others, so it holds for as long as that list keeps its
    // order.
    best = OtherPick{k, line};
    best_distance = d;
  }
  return best;
}

std::shared_ptr<const std::vector<DimensionPreview>> suggestions(Editor& editor) {
  auto& cache = editor.suggestion_cache;
  // Recomputes the suggestions when the editor's revision differs from the cached one. The shared
  // pointer keeps a list alive for its holder after the cache has moved on.
  if (!cache || cache->first != editor.revision || cache->second == nullptr)
    cache = std::pair{editor.revision, std::make_shared<const std::vector<DimensionPreview>>(editor.suggested_dimensions())};
  return cache->second;
}

std::vector<Ghost> ghosts(Painter& painter, const Camera& camera, V2 origin, const SketchSession& session,
                          const std::vector<DimensionPreview>& suggested) {
  std::vector<Ghost> out;
  for (const DimensionPreview& preview : suggested) {
    // Without a label there is no position at which to centre a chip.
    if (!preview.graphic.label) continue;
    std::string text;
    if (preview.constraint.as<ombric_sketch::model::Constraint::Diameter>() != nullptr) text = "\u2300";
    if (preview.constraint.as<ombric_sketch::model::Constraint::Radius>() != nullptr) text = "R";
    text += reading(preview.angle ? std::string_view("\u00b0") : unit_word(), preview.value);
    const auto& at = preview.graphic.label->at;
    const auto [x, y] = session.to_screen(camera, at.x, at.y);
    const V2 size = painter.text_size(text, GHOST_TEXT);
    const float cx = origin[0] + static_cast<float>(x), cy = origin[1] + static_cast<float>(y);
    const float w = size[0] + CHIP_PAD_X, h = size[1] + CHIP_PAD_Y;
    // The label's position is the chip's centre: a text of 30 by 12 at (100, 50) gives the
    // rectangle 81 to 119 by 42 to 58.
    out.push_back(Ghost{preview, {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}, std::move(text)});
  }
  return out;
}

Previews previews(Painter& painter, SketchSession& session, const Camera& camera, const layout::Rect& canvas,
                  std::optional<V2> hover, std::string_view verb, const ombric_core::scene::Scene* scene) {
  Previews out;
  const V2 origin{canvas.x0, canvas.y0};
  // Runs before the hover test, so the ghosts show without a pointer too. The temporary shared
  // pointer lives until the call ends, which keeps the referenced list valid.
  if (verb == "Suggest dimensions") out.ghosts = ghosts(painter, camera, origin, session, *suggestions(session.editor));
  if (!hover || over_cube(canvas, *hover)) return out;
  if (verb == "Split") out.split = split_preview(session, camera, origin, *hover);
  const bool project = verb == "Project";
  if (project) out.other = other_under(session, camera, origin, *hover);
  // Project fills both other and model, so its user must choose between them; Dimension fills
  // model alone.
  if ((project || verb == "Dimension") && scene != nullptr)
    out.model = model_pick(*scene, camera, origin, *hover, project ? PROJECT_REACH : DIMENSION_REACH);
  return out;
}

}  // namespace tarnel_fe::sketch::draw
