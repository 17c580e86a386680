// What the ball resting on a wall's end edge all over its turn (TopRest) leaves filled at the top's corner, made by
// booleans of simpler solids: the straight fillet along the top and the resting fillet down the side as prisms of
// their sections, less the balls that eat into them (the side round continued above the top, the balls over the turn).
#include <algorithm>
#include <cmath>
#include <memory>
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
#include "cadkernel/topo/validate.hpp"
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

namespace {

// The crease's samples down each side its cubic starts from, and the most it is fitted through; the points a side
// shared with the seam is checked at.
constexpr std::size_t CREASE_FIRST = 9;
constexpr std::size_t CREASE_LAST = 257;
constexpr int SEAM_CHECKS = 16;
// How far over the turn, as a share of it, the pipe's part from the turn's start reaches at least (to the first
// point of the crease past that).
constexpr double START_SPLIT = 0.02;

geom::curve::Curve shared_curve(geom::nurbs::curve::NurbsCurve c) {
  return geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(c))};
}

// The crease as a cubic through its points (crease(TopRest)), sampled twice as densely until the points found
// between them lie within tol of it; with the points it runs through.
Result<std::pair<geom::nurbs::curve::NurbsCurve, std::vector<CreasePoint>>> crease_curve(const TopRest& top, double tol) {
  std::string why = "the crease is not found";
  auto at = crease(top, CREASE_FIRST);
  for (std::size_t n = CREASE_FIRST; n <= CREASE_LAST && at; n = 2 * n - 1) {
    auto between = crease(top, 2 * n - 1);
    if (!between || between->points.size() != 2 * at->points.size() - 1) break;
    std::vector<CreasePoint> kept;
    kept.reserve(at->points.size());
    // By the end edge's contact the crease leaves the turn's start slowly: points there closer than the builder
    // tells apart are dropped.
    for (const CreasePoint& q : at->points)
      if (kept.empty() || q.at.distance(kept.back().at) > tol::SECOND) kept.push_back(q);
    if (kept.size() > 1 && at->points.back().at.distance(kept.back().at) <= tol::SECOND) kept.back() = at->points.back();
    std::vector<Vec3> xyz;
    xyz.reserve(kept.size());
    for (const CreasePoint& q : kept) xyz.push_back(q.at);
    auto curve = geom::nurbs::curve::NurbsCurve::interpolate(xyz, 3);
    if (!curve) return std::unexpected(Error::failed("the crease: " + curve.error()));
    double worst = 0.0;
    for (std::size_t k = 1; k < between->points.size(); k += 2) {
      const Vec3 p = between->points[k].at;
      worst = std::max(worst, p.distance(curve->point(curve->closest_param(p))));
    }
    if (worst <= tol) return std::pair{std::move(*curve), std::move(kept)};
    why = fmt::format("the crease is not fitted: {} points leave it {} off", at->points.size(), base::display(worst));
    at = std::move(between);
  }
  return std::unexpected(Error::failed(why));
}

// A band face on s whose loop runs counter-clockwise in (u, v), turned so that its outward normal points at the
// ball's centre (`centre` of the point) at (u, v) = at, a place inside it: the pipe over the turn folds by the pivot
// edge, where its normal turns over.
template <class Centre>
void band_face(topo::builder::Builder& b, const std::shared_ptr<const geom::nurbs::surface::NurbsSurface>& s,
               std::vector<topo::builder::Piece> loop, std::pair<double, double> at, const Centre& centre,
               std::uint64_t tag) {
  const bool reversed = turned_to(*s, at.first, at.second, loop, [&](Vec3 p) { return centre(p) - p; });
  const std::vector<std::vector<topo::builder::Piece>> loops{std::move(loop)};
  b.face_from_curves(geom::surface::Surface::Nurbs{s}, reversed, loops, tag);
}

}  // namespace

TopBandFaces top_band_faces(const TopRest& top, double tol, std::uint64_t tag) {
  using geom::nurbs::surface::NurbsSurface;
  using topo::builder::Piece;
  using Stage = TopBandFaces::Stage;
  TopBandFaces out;
  const auto stop = stage_stop(out);
  const auto band = top_band(top, tol);
  if (!band) return stop(Stage::no_band, band.error().message());
  const TopCrease& cr = band->crease;
  const TopSeam& seam = band->seam;
  const double r = top.ball.r;
  // The outline these faces are made for.
  if (!cr.past_reach) return stop(Stage::other_outline, "the crease ends short of its reach");
  if (std::find(seam.sides.begin(), seam.sides.end(), true) != seam.sides.end())
    return stop(Stage::other_outline, "the seam passes to the side round");
  for (const TopSeam::Point& q : seam.points)
    if (q.turn > 1.0 && q.across < 1.0 - BAND_CONTACT)
      return stop(Stage::other_outline,
                  fmt::format("over the turn the seam leaves the pivot edge's contact at turn {}", base::display(q.turn)));
  if (const auto end = top.kept(2.0, BAND_CELLS);
      end.size() != 1 || end.front().first > BAND_CONTACT || end.front().second < 1.0 - BAND_CONTACT)
    return stop(Stage::other_outline, "the turn's end section does not bound the body whole");
  const Vec3 start_edge = top.envelope(1.0, 1.0);
  if (seam.points.empty() || seam.from != 0.0 || seam.curves.empty() ||
      seam.curves.front().point(seam.curves.front().knots.back()).distance(start_edge) > tol)
    return stop(Stage::other_outline, "the seam round the end edge does not end at the turn's start on the pivot edge");
  // The crease ends on the pivot edge where the edge's contact, run back along it from the fold's tip, comes back to
  // the turn's start: found there by halving (the crease's own end is found where it runs into the fold, to its
  // slack).
  const Vec3 tip = top.envelope(seam.to, 1.0);
  const auto past = [&](double w) { return (top.envelope(w, 1.0) - start_edge).dot(tip - start_edge) > 0.0; };
  if (!(tip.distance(start_edge) > tol) || !past(seam.to) || past(cr.reach))
    return stop(Stage::other_outline, "the pivot edge's contact does not come back to the turn's start before the reach");
  double lo = seam.to, hi = cr.reach;
  for (int i = 0; i < KEPT_HALVINGS; ++i) {
    const double m = 0.5 * (lo + hi);
    (past(m) ? lo : hi) = m;
  }
  const double meets = 0.5 * (lo + hi);

  auto found = crease_curve(top, tol);
  if (!found) return stop(Stage::no_crease, found.error().message());
  auto* curve = &found->first;
  // Every section leaves the end edge's contact along the edge at the turn's start, and the contact runs down the
  // edge from there only as the square of the turn: points of the edge near the start lie nearer than the
  // tolerance to the first section, and a face of the whole pipe trimmed by the crease there loses its window. The
  // pipe is made in two faces split at a point of the crease a little way on: up to it the strip between the contact
  // and the crease, lofted on its own so that both are its sides; past it the whole pipe trimmed by the crease.
  const double T = top.ball.turn();
  std::optional<CreasePoint> split;
  for (const CreasePoint& q : found->second) {
    if (q.turn >= cr.reach) break;
    if (q.turn >= 1.0 + START_SPLIT) {
      split = q;
      break;
    }
  }
  const double f = split ? split->turn - 1.0 : 0.0;
  auto fitted = over_edge_part(top.ball, 0.5 * tol, f * T, T);
  if (!fitted) return stop(Stage::no_pipe, fitted.error().message());
  const auto pipe = std::make_shared<const NurbsSurface>(std::move(*fitted));
  // The part from the start lofted between the end edge's contact and the crease, which closes to the contact there.
  std::shared_ptr<const NurbsSurface> start;
  if (split) {
    const double to = f * T;
    auto first = over_edge_strip(
        top.ball, 0.5 * tol, 0.0, to,
        [&](double a) {
          if (a == to) return std::pair{0.0, split->across};
          const auto sides = a > 0.0 ? dip_sides(top, 1.0 + a / T) : std::nullopt;
          return std::pair{0.0, sides ? sides->first : 0.0};
        },
        [&](const NurbsSurface& strip, double u) { return std::abs(round_gap(top, strip.eval(u, 1.0))); });
    if (!first) return stop(Stage::no_pipe, first.error().message());
    start = std::make_shared<const NurbsSurface>(std::move(*first));
  }

  // Where the seam starts on the straight fillet's end section the crease passes on to it.
  const geom::nurbs::curve::NurbsCurve& along = seam.curves.front();
  const Vec3 seam_start = seam.points.front().at;
  const double c0 = curve->knots.front(), s0 = curve->closest_param(seam_start);
  if (curve->point(s0).distance(seam_start) > tol)
    return stop(Stage::off_seam, fmt::format("the crease passes {} from where the seam starts",
                                             base::display(curve->point(s0).distance(seam_start))));
  const double s1 = curve->closest_param(start_edge);
  if (curve->point(s1).distance(start_edge) > tol)
    return stop(Stage::off_seam, fmt::format("the crease passes {} from the turn's start on the pivot edge",
                                             base::display(curve->point(s1).distance(start_edge))));
  for (int i = 0; i <= SEAM_CHECKS; ++i) {
    const Vec3 p = curve->point(s0 + (s1 - s0) * i / SEAM_CHECKS);
    const double off = p.distance(along.point(along.closest_param(p)));
    if (off > tol) return stop(Stage::off_seam, fmt::format("the crease leaves the seam by {}", base::display(off)));
  }

  const double sa = split ? curve->closest_param(split->at) : c0;
  const geom::curve::Curve crease_c = shared_curve(std::move(*curve)), seam_c = shared_curve(along);
  const Piece on_seam{seam_c, along.knots.front(), along.knots.back()};
  const auto iso_v = [](const NurbsSurface& s, double v) { return Piece{shared_curve(s.transposed().iso_u(v)), 0.0, 1.0}; };
  const auto iso_u = [](const NurbsSurface& s, double u) { return Piece{shared_curve(s.iso_u(u)), 0.0, 1.0}; };
  topo::builder::Builder b;
  {
    // u over the turn, v from the end edge's contact to the pivot edge's: along the end edge, the turn's end, back
    // along the pivot edge to the crease's end, down the seam and the crease back to the start.
    Piece high = iso_v(*pipe, 1.0);
    high.t0 = 1.0;
    high.t1 = (meets - 1.0 - f) / (1.0 - f);
    std::vector<Piece> loop{iso_v(*pipe, 0.0), iso_u(*pipe, 1.0), high, backwards(on_seam)};
    // Judged at the middle of the turn's end section, which is kept whole.
    const Vec3 end = top.centre(2.0);
    if (!split) {
      loop.push_back(Piece{crease_c, s0, c0});
      band_face(b, pipe, std::move(loop), {1.0, 0.5}, [&](Vec3) { return end; }, tag);
    } else {
      // The split's section from the end edge's contact to the crease, shared by the two parts.
      const Vec3 c = top.centre(split->turn), x = (top.envelope(split->turn, 0.0) - c).unit();
      const Vec3 y = ((split->at - c) - x * (split->at - c).dot(x)).unit();
      const Piece across{geom::curve::Curve::Circle{math::Frame{c, x, y, x.cross(y)}, r}, 0.0,
                         std::atan2(y.dot(split->at - c), x.dot(split->at - c))};
      loop.insert(loop.end(), {Piece{crease_c, s0, sa}, backwards(across)});
      band_face(b, pipe, std::move(loop), {1.0, 0.5}, [&](Vec3) { return end; }, tag);
      // Judged at the middle of the split's section; the crease there is the strip's side.
      band_face(b, start, {iso_v(*start, 0.0), across, backwards(iso_v(*start, 1.0))}, {1.0, 0.5},
                [&](Vec3) { return c; }, tag);
    }
  }
  {
    // Round the end edge: the section from the end edge's contact to the first face's turned about the end edge,
    // u over the turn, v across. From the seam's start along it to the turn's start, back along the contact on the
    // first face and up the straight fillet's end section.
    const Vec3 c = top.round_centre(0.0), x = -top.e1, y = -top.dir, axis = top.e1.cross(top.e2);
    auto arc = geom::nurbs::curve::NurbsCurve::from_circle_arc(math::Frame{c, x, y, x.cross(y)}, r, 0.0, 0.5 * math::PI);
    if (!arc) return stop(Stage::invalid, "the section round the end edge: " + arc.error());
    auto turned = NurbsSurface::revolve(*arc, top.foot, axis, top.sweep);
    if (!turned) return stop(Stage::invalid, "the pipe round the end edge: " + turned.error());
    const auto round = std::make_shared<const NurbsSurface>(std::move(*turned));
    const double from = std::atan2(y.dot(seam_start - c), x.dot(seam_start - c));
    const Piece section{geom::curve::Curve::Circle{math::Frame{c, x, y, x.cross(y)}, r}, 0.5 * math::PI, from};
    const Piece contact{geom::curve::Curve::Circle{math::Frame{top.foot, top.e1, top.e2, top.e1.cross(top.e2)}, r},
                        top.sweep, 0.0};
    band_face(b, round, {on_seam, contact, section}, {0.5, 0.5}, [&](Vec3 p) {
      Vec3 d = p - top.foot;
      d = d - top.dir * d.dot(top.dir);
      return top.foot + top.dir * r + d.unit() * r;
    }, tag);
  }
  auto made = std::move(b).checked();
  if (!made) return stop(Stage::invalid, made.error().message());
  if (const auto problems = topo::validate::check(*made, true); !problems.empty())
    return stop(Stage::invalid, topo::validate::joined(problems));
  out.sheet = std::move(*made);
  out.stage = Stage::valid;
  return out;
}

Result<std::vector<TopBandRim>> top_band_rims(const TopRest& top, const topo::Solid& sheet, double tol) {
  constexpr int RIM_POINTS = 16;
  const OverEdge& b = top.ball;
  // The second face is the pivot edge's face other than the first, whose normal is along the end edge.
  const Vec3 second = std::abs(b.from.dot(top.dir)) < std::abs(b.to.dot(top.dir)) ? b.from : b.to;
  constexpr std::string_view SURFACES[]{"the first face's plane", "the wall's plane", "the second face's plane",
                                        "the balls before the turn", "the side round"};
  const auto gap = [&](std::size_t which, Vec3 p) {
    switch (which) {
      case 0: return (p - top.foot).dot(top.dir);
      case 1: return (p - top.foot).dot(top.e1);
      case 2: return (p - b.vertex).dot(second);
      case 3: return round_gap(top, p);
      default: return side_gap(top, p);
    }
  };
  std::vector<TopBandRim> out;
  const auto uses = sheet.edge_faces();
  for (std::size_t i = 0; i < uses.size(); ++i) {
    if (uses[i].size() != 1) continue;
    const topo::Edge& e = sheet.edge(i);
    std::optional<std::string_view> on;
    double nearest = INFINITY;
    for (std::size_t j = 0; j < std::size(SURFACES); ++j) {
      double worst = 0.0;
      for (int k = 0; k <= RIM_POINTS; ++k)
        worst = std::max(worst, std::abs(gap(j, e.curve.eval(e.t0 + (e.t1 - e.t0) * k / RIM_POINTS))));
      if (worst <= tol) {
        on = SURFACES[j];
        break;
      }
      nearest = std::min(nearest, worst);
    }
    if (!on)
      return std::unexpected(Error::failed(
          fmt::format("the band's rim from {} to {} lies on none of the parts' faces, {} off the nearest",
                      sheet.vertex(e.v0).debug(), sheet.vertex(e.v1).debug(), base::display(nearest))));
    out.push_back({i, *on});
  }
  return out;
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
  // Its faces (top_band_faces) are not closed into a solid yet: not made here, where they could not change the
  // verdict.
  if (const auto band = top_band(top, tol::LINEAR); !band) return std::unexpected(piece_error(band.error().message()));
  return std::unexpected(piece_error("the band over the turn is outlined by its crease and seam but not closed into a solid"));
}

Result<topo::Solid> top_piece_less_round(const TopPieceParts& parts) {
  BASE_ASSIGN_OR_RETURN(const auto above, boolean::subtract(parts.top, parts.round));
  return boolean::union_(above, parts.side);
}

}  // namespace cadkernel::ops::blend
