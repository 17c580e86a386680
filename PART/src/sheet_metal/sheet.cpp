// The sheet numbers' check, the bend allowance and the pieces flanges and bends are made of.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/query.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/sheet_metal.hpp"

namespace ombric_part::sheet_metal {

namespace {

using cadkernel::topo::Solid;

// Directions shorter than this, and crossings more nearly parallel, count as none.
constexpr double SITE_EPS = 0x1p-52;
constexpr double COLLISION_SHARE = 1e-6;

Vec3 in_space(const SheetRecord::Base& base, Vec2 p) { return base.origin + p.x * base.x_axis + p.y * base.y_axis; }

}  // namespace

// The first two numbers need the finite test because infinity would pass their comparisons. The
// K-factor's closed range already shuts out infinity, and NaN fails all three. A bend radius of
// zero is accepted.
std::expected<void, std::string> check_sheet(double thickness, double bend_radius, double k_factor) {
  if (!(std::isfinite(thickness) && thickness > 0.0))
    return std::unexpected("the sheet thickness must be positive, not " + base::display(thickness));
  if (!(std::isfinite(bend_radius) && bend_radius >= 0.0))
    return std::unexpected("the bend radius must be zero or more, not " + base::display(bend_radius));
  if (!(k_factor >= 0.0 && k_factor <= 1.0))
    return std::unexpected("the K-factor is a fraction of the thickness from 0 to 1, not " + base::display(k_factor));
  return {};
}

// Arc length at the depth in the sheet that neither stretches nor shrinks, k_factor * thickness
// out from the inner face. For 90°, a radius of 3, a factor of 0.4 and a thickness of 2 it is
// 1.5708 * 3.8, about 5.97.
double bend_allowance(double angle, double bend_radius, double k_factor, double thickness) {
  return angle * (bend_radius + k_factor * thickness);
}

// Builds a closed rectangle from 0 to width along x_dir and y0 to y1 along y_dir. The frame's
// normal is x_dir × y_dir, so which side it faces depends on the directions given; callers that
// sweep the section compare that normal with the way they want to go.
std::expected<cadkernel::profile::Profile, std::string> rect(Vec3 origin, Vec3 x_dir, Vec3 y_dir, double width,
                                                             double y0, double y1) {
  using cadkernel::profile::Seg2;
  const auto frame = cadkernel::math::Frame::new_(origin, x_dir.cross(y_dir), x_dir);
  std::vector<Seg2> outer{Seg2::line({0.0, y0}, {width, y0}), Seg2::line({width, y0}, {width, y1}),
                          Seg2::line({width, y1}, {0.0, y1}), Seg2::line({0.0, y1}, {0.0, y0})};
  return part::kernel(cadkernel::profile::Profile::new_(frame, std::move(outer), {}));
}

// Cuts the solid by a plane and returns one half. bend_site asks for side 1 to get the half its
// normal points into and side 0 for the other.
std::expected<Solid, std::string> piece(const Solid& solid, Vec3 origin, Vec3 normal, Vec3 x_hint, int side) {
  const auto frame = cadkernel::math::Frame::new_(origin, normal, x_hint);
  return part::kernel(cadkernel::ops::features::split_part(solid, frame, side == 1));
}

// Revolves the sheet's cross-section about a line parallel to the edge, radius above the face,
// turning side_normal towards face_normal. The inner face gets the given radius and the outer one
// radius + thickness.
std::expected<Bent, std::string> bend_at(Vec3 origin, Vec3 along, Vec3 side_normal, Vec3 face_normal, double length,
                                         double thickness, double radius, double angle) {
  auto strip = rect(origin, along, face_normal, length, -thickness, 0.0);
  if (!strip) return std::unexpected(std::move(strip.error()));
  // For perpendicular unit directions this is +1 or -1, telling whether the section's normal
  // agrees with side_normal. Negating it for the revolve axis keeps the turn towards face_normal
  // whichever way along runs.
  const double sz = side_normal.dot(strip->frame.z);
  auto body = part::kernel(cadkernel::ops::sweep::revolve(*strip, 0.0, radius, -sz, 0.0, angle));
  if (!body) return std::unexpected(std::move(body.error()));
  // The same rotation as the revolve, expressed in space. Body and motion must stay in step,
  // because callers place the plate with the motion and expect it to meet the end of the bend.
  const Vec3 axis = side_normal.cross(face_normal).unit();
  const Vec3 pivot = origin + radius * face_normal;
  return Bent{std::move(*body), cadkernel::math::Transform::rotation(pivot, axis, angle)};
}

// Passes the result through if its volume equals the sum of the first count pieces, within a
// millionth of that sum. Pieces of 600 and 400 must give 1000; a result of 950 means they overlap.
// A count beyond the list is cut down to its size.
std::expected<Solid, std::string> unless_collides(Solid result, std::span<const Solid> pieces, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < std::min(count, pieces.size()); ++i) sum += cadkernel::query::mass_props(pieces[i]).volume;
  const double volume = cadkernel::query::mass_props(result).volume;
  if (!(std::fabs(volume - sum) <= sum * COLLISION_SHARE))
    return std::unexpected(std::string("the bent side runs into the rest of the part; bend the other side or change the angle"));
  return result;
}

// Extends the drawn line to the outline of the base, lifts it to the face the bend turns towards,
// and splits the sheet there to decide which half moves.
std::expected<BendSite, std::string> bend_site(const Solid& sheet, const SheetRecord::Base& base,
                                               std::array<Vec2, 2> line, bool up, bool flip) {
  static constexpr std::string_view ACROSS = "draw the bend line across the sheet from edge to edge, clear of holes and notches";
  const auto mesh = region::mesh(base.region, 0.0);
  if (!mesh) return std::unexpected(mesh.error());
  const Vec2 p = line[0];
  const Vec2 span = line[1] - line[0];
  // The floor avoids a division by zero. When both points coincide the direction is zero, all
  // edges then look parallel, no hits are found and the line is refused below.
  const Vec2 dir = span / std::max(span.length(), SITE_EPS);
  std::vector<double> hits;
  for (const auto& loop : mesh->loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vec2 e0{loop[i].x, loop[i].y};
      const Vec2 e1{loop[(i + 1) % loop.size()].x, loop[(i + 1) % loop.size()].y};
      const Vec2 e = e1 - e0;
      const double cross = dir.x * e.y - dir.y * e.x;
      if (std::fabs(cross) <= SITE_EPS) continue;
      const Vec2 w = e0 - p;
      // Solves p + t * dir = e0 + s * e. With p = (30, 10), dir = (0, 1) and an edge from (0, 0)
      // to (100, 0), t is -10 and s is 0.3. Negative t is welcome, since the drawn line may stop
      // short of the outline.
      const double t = (w.x * e.y - w.y * e.x) / cross;    // along the line
      const double s = (w.x * dir.y - w.y * dir.x) / cross;  // along the edge
      // The range is half open so that a corner counts for the edge starting there and not again
      // for the one ending there.
      if (s >= 0.0 && s < 1.0) hits.push_back(t);
    }
  }
  std::sort(hits.begin(), hits.end());
  // A line through a hole crosses four times and a line beside the sheet not at all; both are
  // refused. Because the hits are sorted, a to b keeps the drawn direction.
  if (hits.size() != 2) return std::unexpected(std::string(ACROSS));
  const Vec2 a = p + hits[0] * dir;
  const Vec2 b = p + hits[1] * dir;
  const Vec3 a3 = in_space(base, a);
  const Vec3 b3 = in_space(base, b);
  const double length = (b3 - a3).length();
  if (!(length > 0.0)) return std::unexpected(std::string(ACROSS));
  const Vec3 d = (b3 - a3) / length;
  // The face the bend turns toward is the flat sheet's own face: the base's level, or a thickness above it.
  // The sheet's highest or lowest vertex would lift the line onto an earlier flange's free end.
  const Vec3 n = base.normal;
  const double level = base.origin.dot(n) + (up ? base.thickness : 0.0);
  // Moves the start along n until it lies at the chosen level. With the base at height 0 and a
  // thickness of 2, bending up puts it at 2 and bending down at 0.
  const Vec3 start = a3 + (level - a3.dot(n)) * n;
  const Vec3 across = n.cross(d);
  auto positive = piece(sheet, start, across, d, 1);
  if (!positive) return std::unexpected(std::move(positive.error()));
  auto negative = piece(sheet, start, across, d, 0);
  if (!negative) return std::unexpected(std::move(negative.error()));
  // The half with less volume moves, and a tie goes to the positive one. Flanges already on the
  // sheet count, as the whole solid is split. The flip request swaps the choice.
  bool positive_moves =
      cadkernel::query::mass_props(*positive).volume <= cadkernel::query::mass_props(*negative).volume;
  if (flip) positive_moves = !positive_moves;
  return BendSite{{a, b}, start, d, length, positive_moves ? across : -across, up ? n : -n};
}

// The slot runs from radius + 1.5 * thickness behind the edge to one thickness beyond it. With a
// thickness of 2 and a radius of 3 that is 6 inside to 2 outside, and 1 wide along d.
std::expected<Solid, std::string> relief_cutter(Vec3 p, Vec3 d, Vec3 s, Vec3 u, double thickness, double radius) {
  auto slot = rect(p - s * (radius + 1.5 * thickness) + u * thickness, d, s, thickness / 2.0, 0.0,
                   radius + 2.5 * thickness);
  if (!slot) return std::unexpected(std::move(slot.error()));
  // The section sits one thickness above the face, so a depth of three passes the sheet and comes
  // out one thickness below it. The sign turns the extrusion against u, because the section's
  // normal may point either way.
  const double away = slot->frame.z.dot(u) > 0.0 ? -3.0 * thickness : 3.0 * thickness;
  return part::kernel(cadkernel::ops::sweep::extrude(*slot, away));
}

}  // namespace ombric_part::sheet_metal
