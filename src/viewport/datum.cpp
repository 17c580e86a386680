// Datum planes and reference forms of a part design, their painting and chips, and the segment test.
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/order.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"

namespace tarnel_fe::viewport::datum {
namespace {

using cadkernel::math::Vec3;
using renderer::premultiplied;

// Name chips are kept this far inside the clip rectangle.
constexpr float CHIP_INSET = 16;

P3 p3(Vec3 v) { return {v.x, v.y, v.z}; }
double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P3 along(const P3& o, const P3& d, double t) { return {o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t}; }

// Bits 0, 1 and 2 of the index choose the maximum in x, y and z; the box stores its three minima
// first. Index 5 gives (b[3], b[1], b[5]).
std::array<P3, 8> box_corners(const ModelBox& b) {
  std::array<P3, 8> out{};
  for (int i = 0; i < 8; ++i) out[i] = {b[(i & 1) ? 3 : 0], b[(i & 2) ? 4 : 1], b[(i & 4) ? 5 : 2]};
  return out;
}

// Centre and half size of the box's shadow on the axis from o, enlarged by 20 %, at least 20 mm.
std::pair<double, double> extent(const P3& o, const P3& axis, const ModelBox& box) {
  // Projects the eight corners onto the axis, which must be of unit length for the result to be a
  // distance. Corners from 0 to 100 give centre 50 and half size 50 * 1.2 = 60. The minimum keeps
  // the result usable for a flat or tiny box.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const P3& c : box_corners(box)) {
    const double t = dot({c[0] - o[0], c[1] - o[1], c[2] - o[2]}, axis);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  return {(lo + hi) / 2, std::max((hi - lo) / 2 * 1.2, double(twenty_mm()))};
}

// A feature without an entry in the map counts as visible.
bool shown(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto& map = *part.state.feature_visible;
  const auto at = map.find(id);
  return at == map.end() || at->second;
}

// Results are matched to features by index. Null means there is no result yet, a status other than
// Ok, or an error. The pointer refers into part.results and is valid only while that stays
// unchanged.
const ombric_part::part::FeatureResult* built(const ombric_part::part::Part& part, std::size_t i) {
  if (i >= part.results.size()) return nullptr;
  const auto& r = part.results[i];
  if (!std::holds_alternative<ombric_part::part::Status::Ok>(r.status.value) || r.error) return nullptr;
  return &r;
}

// Here (x, y) is the chip's bottom-left corner and its height is 20. The chip is shifted, not
// shrunk, to stay inside the inset. With a clip from 0 to 400, x = 350 and w = 60, the right end
// 410 passes 384, so the chip moves left by 26 to 324..384.
layout::Rect chip_at(float x, float y, float w, const layout::Rect& clip) {
  const float L = clip.x0 + CHIP_INSET, T = clip.y0 + CHIP_INSET, R = clip.x1 - CHIP_INSET, B = clip.y1 - CHIP_INSET;
  const float dx = std::max(L - x, 0.0f) + std::min(R - (x + w), 0.0f);
  const float dy = std::max(T - (y - 20), 0.0f) + std::min(B - y, 0.0f);
  return {x + dx, y - 20 + dy, x + w + dx, y + dy};
}

// Rectangles that only touch count as overlapping.
bool overlap(const layout::Rect& a, const layout::Rect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool clear_of(const layout::Rect& r, std::span<const layout::Rect> placed) {
  return std::none_of(placed.begin(), placed.end(), [&](const layout::Rect& p) { return overlap(r, p); });
}

float chip_width(renderer::Painter& painter, std::string_view name) {
  return painter.text_size(name, renderer::CHIP_VALUE)[0] + 10;
}

// Returns the rectangle reported by the chip painter, which callers keep so that later chips can
// avoid it.
layout::Rect paint_chip(renderer::Painter& painter, const layout::Rect& chip, std::string_view name,
                        const renderer::Palette& palette) {
  return renderer::named_chip(painter, {theme::HAlign::Left, theme::VAlign::Bottom}, std::nullopt, name, false, palette, chip.x0, chip.y1);
}

void segment_line(renderer::Painter& painter, V2 a, V2 b, float width, renderer::Rgba8 c) {
  const V2 pts[2] = {a, b};
  painter.polyline(pts, false, width, c);
}

// Dash 8, gap 2, dash 2, gap 2.
void dash_dot(renderer::Painter& painter, V2 a, V2 b, renderer::Rgba8 c) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  // A line of zero, NaN or infinite length is skipped, since its direction can't be computed.
  if (!(len > 0) || !std::isfinite(len)) return;
  const float ux = dx / len, uy = dy / len;
  const float pattern[4] = {8, 2, 2, 2};
  float t = 0;
  // Even steps are drawn and odd ones are gaps. A line of length 20 gets 0 to 8, 10 to 12 and 14
  // to 20, with the last dash cut at the end.
  for (int k = 0; t < len && k < 1000000; k = (k + 1) % 4) {
    const float e = std::min(t + pattern[k], len);
    if (k % 2 == 0) segment_line(painter, {a[0] + ux * t, a[1] + uy * t}, {a[0] + ux * e, a[1] + uy * e}, 1, c);
    t = e;
  }
}

}  // namespace

// Gives 20 mm in the model's length unit; a unit of 1000 mm gives 0.02.
float twenty_mm() {
  return static_cast<float>(20.0 * static_cast<float>(1.0 / ombric_part::feature::mm_per_unit(
                                                             ombric_core::sketch_mode::LENGTH)));
}

// The patch is centred on the box's shadow in the plane, not on the plane's origin, so it stays
// around the model when the origin lies far off. With an origin at 0 and a box from 0 to 100 along
// X, it spans -10 to 110. The corners go round the outline, as painting a convex shape needs.
std::array<P3, 4> patch(const cadkernel::math::Frame& plane, const ModelBox& box) {
  const P3 o = p3(plane.o), X = p3(plane.x), Y = p3(plane.y);
  const auto [cx, hx] = extent(o, X, box);
  const auto [cy, hy] = extent(o, Y, box);
  const auto at = [&](double sx, double sy) { return along(along(o, X, cx + sx * hx), Y, cy + sy * hy); };
  return {at(-1, -1), at(1, -1), at(1, 1), at(-1, 1)};
}

std::vector<Datum> of(const ombric_part::part::Part& part, const ModelBox& box) {
  std::vector<Datum> out;
  const auto& features = part.state.features;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const auto& f = features[i];
    const std::string_view key = f.kind.key();
    // Coordinate systems are left to references, which draws them as frames.
    if (key == "sketch" || key == "coordinate_system" || !shown(part, f.id)) continue;
    const auto* r = built(part, i);
    // Features that weren't built, have no name or produced no plane are skipped.
    if (!r || f.name.empty() || !r->plane) continue;
    out.push_back({f.name, f.id, patch(*r->plane, box)});
  }
  return out;
}

// The key decides first, then whatever geometry is present: an axis before a point. A helix
// without a curve falls through to those general cases. An empty form means there is nothing to
// draw, and references drops it.
RefForm form_of(std::string_view key, const std::optional<cadkernel::math::Frame>& axis,
                const std::optional<Vec3>& point, const cadkernel::geom::nurbs::curve::NurbsCurve* curve,
                const ModelBox& box) {
  if (key == "helix" && curve) {
    // The sampling tolerance is a thousandth of the largest box side, or of 40 mm if the box is
    // smaller. A side of 200 mm gives 0.2 mm.
    const double tol =
        std::max({40.0 * twenty_mm() / 20.0, double(box[3] - box[0]), double(box[4] - box[1]), double(box[5] - box[2])}) *
        0.001;
    RefForm::Curve c;
    // The curve is defined between the knot at index degree and its counterpart from the end.
    // Degree 3 with 8 knots uses knots 3 and 4. The size check keeps both indices in range and in
    // order, and samples outside that interval are dropped.
    if (curve->knots.size() > 2 * curve->degree + 1) {
      const double lo = curve->knots[curve->degree], hi = curve->knots[curve->knots.size() - 1 - curve->degree];
      for (const double t : curve->sample(tol)) {
        if (t < lo || t > hi) continue;
        c.points.push_back(p3(curve->heval(t).point()));
      }
    }
    // A single point can't form a line.
    if (c.points.size() < 2) return {};
    return {std::move(c)};
  }
  if (key == "coordinate_system") {
    if (!axis) return {};
    const auto unit = [](Vec3 v) {
      // A zero-length vector makes the inverse infinite and yields a zero vector instead of NaN
      // coordinates.
      const double inv = 1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      return std::isfinite(inv) && inv > 0 ? P3{v.x * inv, v.y * inv, v.z * inv} : P3{0, 0, 0};
    };
    return {RefForm::Frame{p3(axis->o), unit(axis->x), unit(axis->y), unit(axis->z)}};
  }
  if (axis) {
    // The line follows the frame's z direction and is cut to the box's enlarged shadow, so its
    // ends lie beyond the model.
    const P3 o = p3(axis->o), d = p3(axis->z);
    const auto [c, h] = extent(o, d, box);
    return {RefForm::Axis{along(o, d, c - h), along(o, d, c + h)}};
  }
  if (point) return {RefForm::Point{p3(*point)}};
  return {};
}

std::vector<Reference> references(const ombric_part::part::Part& part, const ModelBox& box) {
  std::vector<Reference> out;
  const auto& features = part.state.features;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const auto& f = features[i];
    const std::string_view key = f.kind.key();
    if (key != "coordinate_system" && key != "point" && key != "helix" && key != "axis") continue;
    if (!shown(part, f.id)) continue;
    const auto* r = built(part, i);
    if (!r) continue;
    // A coordinate system takes its frame from the plane result and uses the axis only when there
    // is none. The path is passed as a pointer into the result, which outlives the call.
    RefForm form = form_of(key, key == "coordinate_system" ? r->plane ? r->plane : r->axis : r->axis, r->point,
                           r->path ? &*r->path : nullptr, box);
    if (std::holds_alternative<RefForm::None>(form.value) || f.name.empty()) continue;
    out.push_back({std::move(form), f.name, f.id});
  }
  return out;
}

namespace {

struct FrameTips {
  V2 o{};
  std::array<V2, 3> tip{};
  std::array<V2, 3> e{};
};

// point_length at the origin scales the axes, so they aim for 26 screen points at any zoom. An
// axis along the view direction shrinks on screen, and when its tip falls on the origin its
// direction stays zero.
FrameTips tips_of(const RefForm::Frame& f, const Projector& pr) {
  FrameTips t;
  t.o = pr.screen(f.origin);
  const double L = 26 * pr.point_length(f.origin);
  const P3* axes[3] = {&f.x, &f.y, &f.z};
  for (int k = 0; k < 3; ++k) {
    t.tip[k] = pr.screen(along(f.origin, *axes[k], L));
    const float dx = t.tip[k][0] - t.o[0], dy = t.tip[k][1] - t.o[1];
    const float len = std::sqrt(dx * dx + dy * dy);
    t.e[k] = len > 0 ? V2{dx / len, dy / len} : V2{dx, dy};
  }
  return t;
}

}  // namespace

// Gives two rectangles per axis: the line's bounds grown by 1, and a 14 by 14 square around the
// letter. The square's centre is 4 past the tip, where paint_form puts the letter. Other forms
// give none.
std::vector<layout::Rect> marks(const RefForm& form, const Projector& projector) {
  const auto* f = std::get_if<RefForm::Frame>(&form.value);
  if (!f) return {};
  const FrameTips t = tips_of(*f, projector);
  std::vector<layout::Rect> out;
  for (int k = 0; k < 3; ++k) {
    const V2& a = t.o;
    const V2& b = t.tip[k];
    out.push_back({std::min(a[0], b[0]) - 1, std::min(a[1], b[1]) - 1, std::max(a[0], b[0]) + 1,
                   std::max(a[1], b[1]) + 1});
    const float cx = b[0] + 4 * t.e[k][0], cy = b[1] + 4 * t.e[k][1];
    out.push_back({cx - 7, cy - 7, cx + 7, cy + 7});
  }
  return out;
}

// Candidates are tried in order of preference, each after being shifted into the clip. If none is
// clear the first is used even though it overlaps. Without candidates nothing is painted and a
// default rectangle is returned.
layout::Rect first_clear(renderer::Painter& painter, const layout::Rect& clip, std::span<const V2> candidates,
                         std::string_view name, std::span<const layout::Rect> placed,
                         const renderer::Palette& palette) {
  if (candidates.empty()) return {};
  const float w = chip_width(painter, name);
  std::optional<layout::Rect> chosen;
  for (const V2& c : candidates) {
    const layout::Rect r = chip_at(c[0], c[1], w, clip);
    if (clear_of(r, placed)) {
      chosen = r;
      break;
    }
  }
  if (!chosen) chosen = chip_at(candidates[0][0], candidates[0][1], w, clip);
  return paint_chip(painter, *chosen, name, palette);
}

layout::Rect name_chip_clear(renderer::Painter& painter, const layout::Rect& clip, std::span<const V2> points,
                             std::string_view name, std::span<const layout::Rect> placed,
                             const renderer::Palette& palette) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // This inverted rectangle overlaps nothing, so adding it to the placed chips is harmless.
  if (points.empty()) return {inf, inf, -inf, -inf};
  const float w = chip_width(painter, name);
  std::vector<V2> inside;
  for (const V2& p : points) {
    if (p[0] >= clip.x0 + CHIP_INSET && p[0] <= clip.x1 - CHIP_INSET && p[1] >= clip.y0 + CHIP_INSET &&
        p[1] <= clip.y1 - CHIP_INSET)
      inside.push_back(p);
  }
  // With no point inside the inset, the last point is used and its chip is shifted into view.
  V2 at = points.back();
  if (!inside.empty()) {
    // The topmost point inside the clip is preferred. If chips are already placed, the first point
    // from the top with a free spot wins; if there is none, the topmost stays.
    std::stable_sort(inside.begin(), inside.end(), [](const V2& a, const V2& b) { return base::total_less(a[1], b[1]); });
    at = inside[0];
    if (!placed.empty()) {
      for (const V2& p : inside) {
        if (clear_of(chip_at(p[0], p[1], w, clip), placed)) {
          at = p;
          break;
        }
      }
    }
  }
  return paint_chip(painter, chip_at(at[0], at[1], w, clip), name, palette);
}

// Paints the form, then its name chip, and adds the chip to placed, so the order of calls decides
// which names get the better spots.
void paint_form(renderer::Painter& painter, const layout::Rect& clip, const RefForm& form, std::string_view name,
                Role role, const Projector& pr, std::vector<layout::Rect>& placed, V2 origin,
                const renderer::Palette& palette) {
  const renderer::Colour role_colour = role == Role::Lit ? palette.hot : role == Role::Made ? palette.sample_line : palette.plane_edge;
  const renderer::Rgba8 c = premultiplied(role_colour);
  const float w = chip_width(painter, name);
  std::optional<layout::Rect> chip;
  if (const auto* a = std::get_if<RefForm::Axis>(&form.value)) {
    const V2 ends[2] = {pr.screen(a->a), pr.screen(a->b)};
    dash_dot(painter, ends[0], ends[1], c);
    // Works on a copy, because the 84 by 84 square round the origin should hold off only this
    // axis's name and not chips placed later.
    std::vector<layout::Rect> avoid = placed;
    avoid.push_back({origin[0] - 42, origin[1] - 42, origin[0] + 42, origin[1] + 42});
    chip = name_chip_clear(painter, clip, ends, name, avoid, palette);
  } else if (const auto* p = std::get_if<RefForm::Point>(&form.value)) {
    const V2 s = pr.screen(p->p);
    painter.disc(s[0], s[1], 3, c);
    painter.ring(s[0], s[1], 3, 1, c);
    // Tries above right, below right, above left and below left. The chip is 20 high and anchored
    // at its bottom, so y + 23 puts its top 3 below the point.
    const V2 cands[4] = {{s[0] + 3, s[1] - 3}, {s[0] + 3, s[1] + 23}, {s[0] - 3 - w, s[1] - 3}, {s[0] - 3 - w, s[1] + 23}};
    chip = first_clear(painter, clip, cands, name, placed, palette);
  } else if (const auto* cv = std::get_if<RefForm::Curve>(&form.value)) {
    std::vector<V2> pts;
    pts.reserve(cv->points.size());
    for (const P3& q : cv->points) pts.push_back(pr.screen(q));
    painter.polyline(pts, false, 1, c);
    chip = name_chip_clear(painter, clip, pts, name, placed, palette);
  } else if (const auto* f = std::get_if<RefForm::Frame>(&form.value)) {
    const FrameTips t = tips_of(*f, pr);
    const renderer::Colour axis_colours[3] = {palette.axis_x, palette.axis_y, palette.axis_z};
    for (int k = 0; k < 3; ++k) {
      // The axis colours are used only in the normal role. Otherwise the whole frame takes the
      // role's colour.
      const renderer::Rgba8 ac = role == Role::Normal ? premultiplied(axis_colours[k]) : c;
      segment_line(painter, t.o, t.tip[k], 1, ac);
      const float dx = t.tip[k][0] - t.o[0], dy = t.tip[k][1] - t.o[1];
      // The two arrow barbs are a quarter of the shaft as seen on screen and lie 36 degrees either
      // side of the backward direction. A shaft of 26 gets barbs of 6.5.
      const float len = std::sqrt(dx * dx + dy * dy) / 4;
      for (const double turn : {36.0, -36.0}) {
        const double back = std::atan2(-dy, -dx) + turn * M_PI / 180;
        segment_line(painter, t.tip[k],
                     {t.tip[k][0] + len * float(std::cos(back)), t.tip[k][1] + len * float(std::sin(back))}, 1, ac);
      }
      const std::string_view letter = k == 0 ? "X" : k == 1 ? "Y" : "Z";
      const renderer::TypeStyle style{11, 14, 500, theme::Face::Sans};
      const V2 ls = painter.text_size(letter, style);
      painter.text(t.tip[k][0] + 4 * t.e[k][0] - ls[0] / 2, t.tip[k][1] + 4 * t.e[k][1] - ls[1] / 2, letter, style, ac);
    }
    const V2 cands[2] = {{t.o[0] + 4, t.o[1] + 24}, {t.o[0] - 4 - w, t.o[1] + 24}};
    chip = first_clear(painter, clip, cands, name, placed, palette);
  }
  if (chip) placed.push_back(*chip);
}

// The offset moves the camera's projected coordinates to the painter's. No placed chips are
// passed, so the name goes to the topmost corner inside the inset.
void paint_one(renderer::Painter& painter, const layout::Rect& clip, const std::array<P3, 4>& corners,
               std::string_view name, const ombric_core::camera::Camera& camera, const renderer::Palette& palette,
               V2 offset) {
  std::array<V2, 4> s{};
  for (int k = 0; k < 4; ++k) {
    const auto p = camera.project({corners[k][0], corners[k][1], corners[k][2]});
    s[k] = {offset[0] + static_cast<float>(p.x), offset[1] + static_cast<float>(p.y)};
  }
  painter.convex(s, premultiplied(palette.sample_fill));
  painter.polyline(s, true, 1, premultiplied(palette.sample_line));
  name_chip_clear(painter, clip, s, name, {}, palette);
}

std::optional<SegmentHit> segment_at(const Projector& pr, V2 P, float tol, const P3& ro, const P3& rd, const P3& A,
                                     const P3& B) {
  const V2 a = pr.screen(A), b = pr.screen(B);
  const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
  // Fraction along the segment of the point nearest to P on screen. The lower bound on the divisor
  // handles a segment that shrinks to a point, for which t becomes 0.
  double t = ((double(P[0]) - a[0]) * ex + (double(P[1]) - a[1]) * ey) / std::max(ex * ex + ey * ey, std::ldexp(1.0, -23));
  t = std::clamp(t, 0.0, 1.0);
  const double qx = a[0] + t * ex - P[0], qy = a[1] + t * ey - P[1];
  const double d = std::sqrt(qx * qx + qy * qy);
  // The negated test also rejects a NaN distance.
  if (!(d <= tol)) return std::nullopt;
  // Closest approach of the line AB and the ray's line.
  const P3 u{B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const P3 w0{A[0] - ro[0], A[1] - ro[1], A[2] - ro[2]};
  const double aa = dot(u, u), bb = dot(u, rd), cc = dot(rd, rd), dd = dot(u, w0), ee = dot(rd, w0);
  const double det = aa * cc - bb * bb;
  // The point in space is solved separately, because in a perspective view the screen fraction
  // isn't the fraction along AB. With A = (0, 0, 0), B = (10, 0, 0) and a ray from (4, 0, 5) going
  // down z, det = 100 and s = (0 + 40) / 100 = 0.4, giving (4, 0, 0). A ray parallel to the
  // segment gives A, and the clamp keeps the point on the segment.
  const double s = std::abs(det) <= std::ldexp(1.0, -52) ? 0.0 : std::clamp((bb * ee - cc * dd) / det, 0.0, 1.0);
  return SegmentHit{static_cast<float>(d), along(A, u, s)};
}

}  // namespace tarnel_fe::viewport::datum
