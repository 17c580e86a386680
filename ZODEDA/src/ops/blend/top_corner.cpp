// What the ball resting on a wall's end edge all over its turn (TopRest) leaves filled at the top's corner, made by
// booleans of simpler solids: the straight fillet along the top and the resting fillet down the side as prisms of
// their sections, less the balls that eat into them (the side round continued above the top, the balls over the turn).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using math::Frame;
using math::Vec2;
using math::Vec3;

namespace {

// Steps, in radii, of the search for the section of the top's prism that lies inside the side round.
constexpr double AHEAD_STEP = 1.0 / 16.0;
constexpr double AHEAD_MOST = 4.0;
// Samples of the turn its centres' bend is found at, and their step (a share of the turn).
constexpr int BEND_SAMPLES = 1000;
constexpr double BEND_STEP = 1e-4;

Error piece_error(std::string_view why) { return Error::failed(fmt::format("the top's corner piece: {}", why)); }

// The prism of a fillet's section between two square planes (the section's corner at the frame's origin, x and y
// along the planes, the ball's centre at (r, r)), from the frame's plane along its z for `length`.
Result<topo::Solid> fillet_prism(const Frame& f, double r, double length) {
  std::vector<profile::Seg2> segs{profile::Seg2::line({0.0, 0.0}, {r, 0.0}),
                                  profile::Seg2::arc({r, r}, r, -0.5 * math::PI, -0.5 * math::PI),
                                  profile::Seg2::line({0.0, r}, {0.0, 0.0})};
  BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(f, std::move(segs), {}));
  return sweep::extrude(profile, length);
}

}  // namespace

Result<TopPieceParts> top_piece_parts(const TopRest& top, double back, double down) {
  const OverEdge& b = top.ball;
  const double r = b.r;
  const Vec3 up = top.dir, n = top.e1, out = top.e2;
  if (!(back > 0.0) || !(down > 0.0))
    return std::unexpected(piece_error("it must reach back along the top and down the side"));
  // The side round: the resting fillet down the side, its centres on the upright line through the turn's end.
  const Vec3 end = top.centre(2.0);
  const auto in_side_round = [&](Vec3 p, double slack) {
    const Vec3 d = p - end;
    return (d - up * d.dot(up)).length() < r - slack;
  };
  // The prism along the top reaches on past the end edge to where its section lies inside the side round.
  std::optional<double> ahead;
  for (double v = 0.0; v <= AHEAD_MOST * r && !ahead; v += AHEAD_STEP * r) {
    bool inside = true;
    for (int i = 0; i <= 8 && inside; ++i) {
      const double a = -0.5 * math::PI - 0.5 * math::PI * i / 8.0;
      const Vec3 o = top.foot + out * v;
      for (const Vec3 p : {o + n * (r + r * std::cos(a)) + up * (r + r * std::sin(a)), o, o + n * r, o + up * r})
        inside = inside && in_side_round(p, 1e-6 * r);
    }
    if (inside) ahead = v;
  }
  if (!ahead) return std::unexpected(piece_error("the fillet along the top runs on out of the side round"));

  TopPieceParts parts;
  {
    Frame f = Frame::new_(top.foot, n.cross(up), n);
    const bool forward = f.z.dot(out) > 0.0;
    f.o = top.foot + out * (forward ? -back : *ahead);
    BASE_ASSIGN_OR_RETURN(parts.top, fillet_prism(f, r, back + *ahead));
  }
  {
    // Down the side, in the plane square to the upright edge: from the wall's foot on the side face to the side
    // round's contact there, round it to the upright edge, and back along the wall.
    const Frame f = Frame::new_(top.foot - up * down, up, n);
    const auto at = [&](Vec3 p) { return to_section(f, p); };
    const Vec2 apex = at(b.vertex), contact = at(end - b.to * r), edge = at(top.foot), centre = at(end);
    const double a1 = std::atan2(contact.y - centre.y, contact.x - centre.x);
    const double a2 = std::atan2(edge.y - centre.y, edge.x - centre.x);
    const double sweep = math::wrap_angle(a2 - a1);
    const double other = sweep > 0.0 ? sweep - math::TWO_PI : sweep + math::TWO_PI;
    const auto mid = [&](double s) {
      const double m = a1 + 0.5 * s;
      return (centre + Vec2{std::cos(m), std::sin(m)} * r - apex).length();
    };
    std::vector<profile::Seg2> segs{profile::Seg2::line(apex, contact),
                                    profile::Seg2::arc(centre, r, a1, mid(sweep) < mid(other) ? sweep : other),
                                    profile::Seg2::line(edge, apex)};
    BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(f, std::move(segs), {}));
    BASE_ASSIGN_OR_RETURN(parts.side, sweep::extrude(profile, down));
  }
  BASE_ASSIGN_OR_RETURN(parts.round, primitives::make_cylinder(Frame::new_(end - up * r, up, n), r, 4.0 * r));
  return parts;
}

double turn_bend(const TopRest& top) {
  // The circle through three centres a small step apart.
  double least = INFINITY;
  for (int i = 1; i < BEND_SAMPLES; ++i) {
    const double s = 1.0 + static_cast<double>(i) / BEND_SAMPLES, h = BEND_STEP;
    const Vec3 a = top.centre(s - h), b = top.centre(s), c = top.centre(s + h);
    const double twice_area = (b - a).cross(c - a).length();
    if (twice_area > 0.0) least = std::min(least, a.distance(b) * b.distance(c) * c.distance(a) / (2.0 * twice_area));
  }
  return least;
}

Result<topo::Solid> top_piece(const TopRest& top, double back, double down) {
  BASE_ASSIGN_OR_RETURN(const auto parts, top_piece_parts(top, back, down));
  // The balls over the turn eat into both prisms. Swept as a pipe about their centres they are its union only where
  // the path bends no tighter than a radius; else the pipe folds into itself.
  if (const double bend = turn_bend(top) / top.ball.r; !(bend > 1.0))
    return std::unexpected(piece_error("the centres over the turn bend within " +
                                       base::display(std::floor(bend * 1000.0) / 1000.0) +
                                       " radii, so a pipe swept about them folds into itself"));
  return std::unexpected(piece_error("the balls over the turn are not built as a solid"));
}

Result<topo::Solid> top_piece_less_round(const TopPieceParts& parts) {
  BASE_ASSIGN_OR_RETURN(const auto above, boolean::subtract(parts.top, parts.round));
  return boolean::union_(above, parts.side);
}

}  // namespace cadkernel::ops::blend
