// Motion badges over placed parts and the arrows of a part's remaining freedom.
#include <algorithm>
#include <cmath>

#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::asm_ {
namespace {

namespace math = cadkernel::math;

// Share of the box's diagonal: half the length of a slide's line, or the radius of a turn's arc.
constexpr double ARROW_REACH = 0.42;
constexpr int ARC_STEPS = 40;
// In radians, about 241 degrees, so the arc stays open and its head stands clear of its start.
constexpr double ARC_ANGLE = 4.2;
constexpr float STROKE = 2.0f;
constexpr double HEAD_LENGTH = 9.0;
// Cosine and sine of one angle, about 26 degrees between the shaft and each head stroke; they must
// change together.
constexpr double HEAD_COS = 0.90044713, HEAD_SIN = 0.43496552;

// Starts inside out, so the first point merged sets both corners.
struct Box {
  math::Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
};

// Walks every triangle at the path. Without a scene or triangles there is no box, so the infinite
// starting corners never reach a caller.
std::optional<Box> box_of(const View& view, std::span<const std::uint64_t> path) {
  if (!view.scene) return std::nullopt;
  const auto triangles = view.scene->triangles(path);
  if (triangles.empty()) return std::nullopt;
  Box b;
  for (const auto& t : triangles)
    for (const math::Vec3& p : t) {
      b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
      b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
  return b;
}

renderer::V2 on_screen(const View& view, const math::Vec3& p) {
  const math::Vec2 s = view.camera.project(p);
  return {static_cast<float>(view.rect.x0 + s.x), static_cast<float>(view.rect.y0 + s.y)};
}

}  // namespace

// A slide gives two ends about the box's centre, a turn ARC_STEPS + 1 points about its axis, and a
// part without a box an empty list.
std::vector<math::Vec3> freedom_line(const View& view, std::span<const std::uint64_t> path, const Freedom& f) {
  const auto b = box_of(view, path);
  if (!b) return {};
  const math::Vec3 c = (b->lo + b->hi) * 0.5;
  const double r = ARROW_REACH * (b->hi - b->lo).length();
  const double len = f.direction.length();
  // A zero or non-finite direction becomes the zero vector instead of being divided.
  const math::Vec3 a = len > 0.0 && std::isfinite(len) ? f.direction / len : math::Vec3{};
  if (!f.rotation) return {c - a * r, c + a * r};
  // The point of the axis nearest the box's centre, so the arc sits level with the part. For the z
  // axis through the origin and a centre at (5, 0, 3) it is (0, 0, 3).
  const math::Vec3 m = f.point + a * a.dot(c - f.point);
  const double s = std::signbit(a.z) ? -1.0 : 1.0;
  const double k = -1.0 / (s + a.z);
  // e and g are unit vectors square to the axis; s keeps the divisor away from zero when the axis
  // points down. The arc runs from e towards g, right-handed about a.
  const math::Vec3 e{a.x * a.y * k, s + a.y * a.y * k, -a.y};
  const math::Vec3 g = a.cross(e);
  std::vector<math::Vec3> out;
  out.reserve(ARC_STEPS + 1);
  for (int i = 0; i <= ARC_STEPS; ++i) {
    const double t = i * ARC_ANGLE / ARC_STEPS;
    out.push_back(m + (e * std::cos(t) + g * std::sin(t)) * r);
  }
  return out;
}

void freedom_arrow(renderer::Painter& painter, const View& view, std::span<const std::uint64_t> path,
                   const Freedom& freedom, ombric_core::tokens::Rgba8 colour) {
  const auto line = freedom_line(view, path, freedom);
  // The head takes its direction from the last two points, so fewer cannot be drawn.
  if (line.size() < 2) return;
  std::vector<renderer::V2> points;
  points.reserve(line.size());
  for (const math::Vec3& p : line) points.push_back(on_screen(view, p));
  const bool none = colour.r == 0 && colour.g == 0 && colour.b == 0 && colour.a == 0;
  const float width = none ? 0.0f : STROKE;
  painter.polyline(points, false, width, colour);
  const renderer::V2 tip = points.back(), before = points[points.size() - 2];
  double ux = before[0] - tip[0], uy = before[1] - tip[1];
  // Points back from the tip along the shaft. When both points project to one spot it stays zero,
  // and the head shrinks into the tip.
  if (const double l = std::hypot(ux, uy); l > 0.0) ux /= l, uy /= l;
  // Turns that vector both ways. For a shaft running right, (-1, 0), the strokes end 8.1 points
  // behind the tip and 3.9 to either side.
  for (const double sn : {HEAD_SIN, -HEAD_SIN}) {
    const double hx = ux * HEAD_COS - uy * sn, hy = ux * sn + uy * HEAD_COS;
    const std::array<renderer::V2, 2> head{
        tip, renderer::V2{static_cast<float>(tip[0] + hx * HEAD_LENGTH), static_cast<float>(tip[1] + hy * HEAD_LENGTH)}};
    painter.polyline(head, false, width, colour);
  }
}

// The anchor is the middle of the box's top in model space, at the highest z, not the top as seen
// on screen.
std::optional<math::Vec2> badge_anchor(const View& view, std::span<const std::uint64_t> path) {
  const auto b = box_of(view, path);
  if (!b) return std::nullopt;
  const renderer::V2 s = on_screen(view, {(b->lo.x + b->hi.x) / 2, (b->lo.y + b->hi.y) / 2, b->hi.z});
  return math::Vec2{s[0], s[1]};
}

void chips(renderer::Painter& painter, const View& view, std::span<const engine::asm_::PartFact> parts,
           const std::vector<std::uint64_t>* filter, const renderer::Palette& palette) {
  for (const engine::asm_::PartFact& part : parts) {
    if (part.hidden || part.suppressed) continue;
    // A null filter lets every part through, while an empty one lets none through.
    if (filter != nullptr && std::find(filter->begin(), filter->end(), part.id) == filter->end()) continue;
    std::optional<std::string> words;
    // A fixed part gets a plate without words; a part that is not fixed and has no words gets no
    // plate.
    if (!part.fixed) {
      words = engine::asm_::chip_words(part.free, part.can_slide, part.can_rotate);
      if (!words) continue;
    }
    const auto at = badge_anchor(view, part.path);
    if (!at) continue;
    renderer::dof_plate(painter, words ? std::optional<std::string_view>(*words) : std::nullopt, palette,
                        static_cast<float>(at->x), static_cast<float>(at->y));
  }
}

}  // namespace tarnel_fe::viewport::asm_
