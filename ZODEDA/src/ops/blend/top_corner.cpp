// What the ball resting on a wall's end edge all over its turn (TopRest) leaves filled at the top's corner, made by
// booleans of simpler solids: the straight fillet along the top and the resting fillet down the side as prisms of
// their sections, less the balls that eat into them (the side round continued above the top, the balls over the turn).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/blend/crease.hpp"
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
// The band's outline: the share of a section by either contact where stretch ends are not looked at, the cells
// across a section its stretches are found from, the crease's samples, and how near along the turn a ball of the
// turn may lie to the section's own and still be named as what an end lies on.
constexpr double BAND_CONTACT = 1e-3;
constexpr int BAND_CELLS = 64;
constexpr std::size_t BAND_CREASE = 9;
constexpr double BAND_APART = 0.02;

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

// What p, a point of the pipe's section at w, lies on of what may bound the body there.
std::string lies_on(const TopRest& top, double w, Vec3 p, double tol) {
  const double r = top.ball.r;
  if (w > 1.0 && std::abs(round_gap(top, p)) <= tol) return "the balls before the turn";
  if (std::abs(side_gap(top, p)) <= tol) return "the side round";
  const auto to = [&](double s) { return std::abs(p.distance(top.centre(s)) - r); };
  std::pair<double, double> best{0.0, INFINITY};
  for (const auto& [lo, hi] : {std::pair{1.0, w - BAND_APART}, std::pair{std::max(1.0, w + BAND_APART), 2.0}})
    if (hi > lo)
      if (const auto got = least_at(to, lo, hi); got.second < best.second) best = got;
  if (best.second <= tol) return "the ball of the turn at " + base::display(best.first);
  return "none of the balls followed";
}

}  // namespace

Result<TopBand> top_band(const TopRest& top, double tol, int sections) {
  const auto found = crease(top, BAND_CREASE);
  if (!found)
    return std::unexpected(Error::failed("the top's pipe over the turn does not leave the balls before it as one dip"));
  BASE_ASSIGN_OR_RETURN(auto seam, own_seam(top, tol));
  const TopCrease& cr = *found;
  // The crease's side by the end edge runs up to the reach, or to its end short of it; past the reach its other
  // side runs back to its end.
  const double edge_side_to = cr.past_reach ? cr.reach : cr.meets;
  const auto on_seam = [&](Vec3 p) {
    return std::any_of(seam.curves.begin(), seam.curves.end(),
                       [&](const auto& c) { return p.distance(c.point(c.closest_param(p))) <= tol; });
  };
  const auto on_crease = [&](Vec3 p) { return std::abs(round_gap(top, p)) <= tol; };
  for (int i = 1; i < sections; ++i) {
    const double w = 2.0 * i / sections;
    for (const auto& [t0, t1] : top.kept(w, BAND_CELLS)) {
      const bool from_edge = t0 < BAND_CONTACT, to_face = t1 > 1.0 - BAND_CONTACT;
      for (const bool start : {true, false}) {
        const double t = start ? t0 : t1;
        if (t < BAND_CONTACT || t > 1.0 - BAND_CONTACT) continue;
        const Vec3 p = top.envelope(w, t);
        std::string_view stretch = "a stretch inside the section";
        bool followed = false;
        if (start && to_face) {
          stretch = w <= 1.0 ? "the stretch by the first face" : "the stretch by the pivot edge";
          if (w <= seam.to)
            followed = on_seam(p);
          else if (cr.past_reach && w >= cr.meets && w <= cr.reach)
            followed = on_crease(p);
        } else if (!start && from_edge) {
          stretch = "the stretch from the end edge";
          followed = w > 1.0 && w <= edge_side_to && on_crease(p);
        }
        if (!followed)
          return std::unexpected(Error::failed(
              fmt::format("the top's band is not outlined: at turn {} {} {} {} across on {}, which no piece follows",
                          base::display(w), stretch, start ? "starts" : "ends", base::display(t), lies_on(top, w, p, tol))));
      }
    }
  }
  return TopBand{cr, std::move(seam)};
}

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
  // The balls over the turn eat into both prisms. Where their centres bend within a radius no pipe swept about them
  // is their union; what bounds the fill is the band of their pipe between its crease and its seam.
  if (const auto band = top_band(top, tol::LINEAR); !band) return std::unexpected(piece_error(band.error().message()));
  return std::unexpected(piece_error("the band over the turn is outlined by its crease and seam but not closed into a solid"));
}

Result<topo::Solid> top_piece_less_round(const TopPieceParts& parts) {
  BASE_ASSIGN_OR_RETURN(const auto above, boolean::subtract(parts.top, parts.round));
  return boolean::union_(above, parts.side);
}

}  // namespace cadkernel::ops::blend
