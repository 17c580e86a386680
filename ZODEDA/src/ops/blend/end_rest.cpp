// The pivoting ball whose straight fillet rests on the end of the edge's face: resting, round the corner, pivoting.
#include "cadkernel/ops/blend/end_rest.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/ops/blend/gap_foot.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"
#include "corner_quarters.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Greatest |cos| for two directions to be taken as square, least for them to be taken as the same.
constexpr double SQUARE = 1e-9;
// Samples of the turn and of the circle round the corner the path is checked at.
constexpr int SAMPLES = 64;

}  // namespace

std::optional<EndRest> EndRest::new_(const OverEdge& ball, bool second, Vec3 corner, Vec3 dir) {
  if (ball.round || ball.rest) return std::nullopt;
  const auto edge = end_edge(ball, second, corner, dir);
  if (!edge) return std::nullopt;
  const Vec3 d = edge->dir, face = second ? ball.to : ball.from;
  const double r = ball.r, reach = edge->reach;
  // The corner within a radius of the plane a radius above the wall.
  const double h = ball.plane.dot(corner - ball.vertex);
  if (!(h > 0.0) || !(h < 2.0 * r)) return std::nullopt;
  const double kappa = (r - h) / r;
  // Square to the end edge the wall's normal is cos ψ along the edge plus sin ψ along the face's normal: the
  // resting centre's direction from the end edge makes kappa with it. Of the two, the one further from the vertex
  // along the wall, reached first by the ball rolling along the wall towards the edge.
  const double psi = std::atan2(ball.plane.dot(face), ball.plane.dot(ball.along));
  const double spread = std::acos(std::clamp(kappa, -1.0, 1.0));
  Vec3 wall_run = ball.plane.cross(d).unit();
  if (wall_run.dot(face) < 0.0) wall_run = -wall_run;
  std::optional<double> phi;
  for (const double p : {psi - spread, psi + spread}) {
    const Vec3 m = ball.along * std::cos(p) + face * std::sin(p);
    if (!phi || m.dot(wall_run) > (ball.along * std::cos(*phi) + face * std::sin(*phi)).dot(wall_run)) phi = p;
  }
  const Vec3 m = ball.along * std::cos(*phi) + face * std::sin(*phi);
  // Touching the end edge alone: between the face beyond (square to the pivot edge) and the ended face.
  if (m.dot(ball.along) < -SQUARE || m.dot(face) < -SQUARE) return std::nullopt;

  // Round the corner the ball comes onto the pivot edge where the corner stands further than a radius from the
  // wall, else onto the corner's other edge of the face beyond (square to the ended face, and unbounded as the
  // pivot edge is): a ball pivoting on it from the face beyond to the other face, about where its line meets the
  // wall.
  std::optional<OverEdge> on = ball;
  const bool onto_pivot = h > r;
  double to_corner = reach;
  if (!onto_pivot) {
    auto beyond = beyond_edge_ball(ball, second, corner);
    if (!beyond) return std::nullopt;
    on = std::move(beyond->ball);
    to_corner = beyond->to_corner;
  }
  // Where its edge contact comes onto that edge: off it (past the corner on the pivot edge, short of it on the
  // other) at the ended face's end of the turn, on it over the rest, the sign changing once.
  const double span = on->turn();
  const double sign = onto_pivot ? 1.0 : -1.0;
  const auto along_edge = [&](double a) { return (on->edge_contact(a) - on->vertex).dot(on->along); };
  const auto past = [&](double a) { return sign * (along_edge(a) - to_corner); };
  const double rest_end = second ? span : 0.0, far_end = second ? 0.0 : span;
  if (!(past(rest_end) > 0.0) || !(past(far_end) < 0.0)) return std::nullopt;
  for (int i = 0; i <= SAMPLES; ++i)
    if (!(along_edge(span * i / SAMPLES) > 0.0)) return std::nullopt;
  int changes = 0;
  for (int i = 0; i < SAMPLES; ++i) changes += (past(span * i / SAMPLES) > 0.0) != (past(span * (i + 1) / SAMPLES) > 0.0);
  if (changes != 1) return std::nullopt;
  double lo = rest_end, hi = far_end;
  for (int i = 0; i < 200 && std::abs(hi - lo) > 1e-16 * span; ++i) {
    const double mid = 0.5 * (lo + hi);
    (past(mid) > 0.0 ? lo : hi) = mid;
  }
  const double leaves = 0.5 * (lo + hi);

  EndRest out{.ball = ball,
              .pivot = *on,
              .second = second,
              .corner = corner,
              .dir = d,
              .reach = reach,
              .rest = m,
              .leaves = leaves,
              .hub = corner + ball.plane * (r - h),
              .rho = std::sqrt(std::max(0.0, r * r - (r - h) * (r - h))),
              .e1 = {},
              .e2 = {},
              .sweep = 0.0};
  if (!(out.rho > tol::LINEAR)) return std::nullopt;
  const Vec3 start = corner + m * r, end = on->centre(leaves);
  out.e1 = (start - out.hub).unit();
  const Vec3 g = end - out.hub;
  const Vec3 across = g - out.e1 * g.dot(out.e1);
  if (!(across.length() > tol::LINEAR)) return std::nullopt;
  out.e2 = across.unit();
  out.sweep = std::atan2(g.dot(out.e2), g.dot(out.e1));
  // Round the corner the ball goes down from the end edge's foot and touches the corner alone: its centre within
  // the cone of the three faces' normals there.
  for (int i = 0; i <= SAMPLES; ++i) {
    const Vec3 q = out.corner_centre(static_cast<double>(i) / SAMPLES) - corner;
    const double slack = SQUARE * r;
    if (q.dot(d) > slack || q.dot(face) < -slack || q.dot(ball.along) < -slack) return std::nullopt;
  }
  return out;
}

std::optional<TopRest> TopRest::new_(const OverEdge& ball, Vec3 at, Vec3 dir) {
  if (ball.round || ball.rest || !(dir.length() > 0.0)) return std::nullopt;
  const double r = ball.r;
  const Vec3 n = ball.plane;
  Vec3 e = dir.unit();
  if (e.dot(ball.from) < 0.0) e = -e;
  if (std::abs(ball.from.dot(ball.to)) > SQUARE || std::abs(e.dot(n)) > SQUARE || e.dot(ball.from) < 1.0 - SQUARE)
    return std::nullopt;
  // Across the end edge, away from the vertex, in the wall.
  Vec3 g = at - ball.vertex;
  g = g - n * g.dot(n);
  g = g - e * g.dot(e);
  if (!(g.length() > tol::LINEAR)) return std::nullopt;
  const Vec3 out = g.unit();
  const double end = g.length();
  const double span = ball.turn();
  for (int i = 0; i <= SAMPLES; ++i)
    if (!((ball.plane_contact(span * i / SAMPLES) - ball.vertex).dot(out) > end)) return std::nullopt;
  TopRest top{.ball = ball, .foot = {}, .dir = e, .e1 = n, .e2 = {}, .sweep = 0.0};
  // From before the turn's start: resting all over it.
  top.ball.rest = OverEdge::Rest{at, e, -INFINITY, true};
  top.foot = at + e * (ball.vertex - at).dot(ball.from);
  // A radius from both edges, from the air: in the quarter about the end edge clear of the box, and past the
  // vertex along the pivot edge.
  const auto quarter = [&](Vec3 c) {
    Vec3 v = c - top.foot;
    v = v - e * v.dot(e);
    const double slack = SQUARE * r;
    return std::abs(v.length() - r) <= 1e-9 * r && v.dot(n) >= -slack && v.dot(out) >= -slack;
  };
  const OverEdge& b = top.ball;
  for (int i = 0; i <= SAMPLES; ++i) {
    const double a = span * i / SAMPLES;
    const Vec3 c = b.centre(a);
    if (!quarter(c) || !((b.edge_contact(a) - b.vertex).dot(b.along) >= 0.0) ||
        !(std::abs(c.distance(b.edge_contact(a)) - r) <= 1e-9 * r))
      return std::nullopt;
  }
  // Round the end edge from the wall's normal to the turn's start, turning towards the air beyond the end.
  const Vec3 c0 = b.centre(0.0) - top.foot - e * r;
  if (std::abs((b.centre(0.0) - top.foot).dot(e) - r) > 1e-9 * r || !quarter(b.centre(0.0))) return std::nullopt;
  Vec3 across = c0 - n * c0.dot(n);
  across = across - e * across.dot(e);
  if (!(across.length() > tol::LINEAR) || !(across.dot(out) > 0.0)) return std::nullopt;
  top.e2 = across.unit();
  top.sweep = std::atan2(c0.dot(top.e2), c0.dot(n));
  if (!(top.sweep > 0.0) || top.sweep > 0.5 * math::PI + SQUARE) return std::nullopt;
  return top;
}

Vec3 TopRest::round_centre(double u) const {
  const double w = sweep * u;
  return foot + dir * ball.r + (e1 * std::cos(w) + e2 * std::sin(w)) * ball.r;
}

Vec3 TopRest::round_envelope(double u, double t) const {
  const double w = sweep * u;
  const Vec3 m = e1 * std::cos(w) + e2 * std::sin(w);
  // A quarter in the plane through the end edge: from straight beside the centre to straight under it.
  const double q = 0.5 * math::PI * t;
  return round_centre(u) - (m * std::cos(q) + dir * std::sin(q)) * ball.r;
}

Vec3 TopRest::envelope(double w, double t) const {
  if (w <= 1.0) return round_envelope(std::max(w, 0.0), t);
  return ball.envelope(ball.turn() * std::min(w - 1.0, 1.0), t);
}

Vec3 TopRest::centre(double s) const {
  // The straight fillet runs along e2, square to the wall and the end edge.
  if (s <= 0.0) return round_centre(0.0) + e2 * s;
  if (s <= 1.0) return round_centre(s);
  return ball.centre(ball.turn() * std::min(s - 1.0, 1.0));
}

namespace {

// How near, in radii, a point checked against a piece may come to a body, a bounding plane or a clear ball's reach.
constexpr double FILL_MARGIN = 1e-3;
// How far outside the straight fillet's round, in radii, its section is looked at for clear balls eating into it.
constexpr double EATEN_OFF = 1e-3;

}  // namespace

Quarters quarters(const OverEdge& b, Vec3 foot, Vec3 dir) {
  Vec3 g = foot - b.vertex;
  g = g - b.plane * g.dot(b.plane);
  g = g - dir * g.dot(dir);
  return {b.vertex, b.to, b.from, b.along, foot, b.plane, g.unit(), b.r};
}

namespace {

// The places along `along` from q a radius from the box's quarter: where the line meets the grown quarter's
// boundary (its two planes a radius out and the round about the end edge), at most two, one of them twice where it
// lies where two of those meet.
int box_crossings(const Quarters& k, Vec3 q, std::array<double, 4>& at) {
  const double au = k.u.dot(q - k.foot), bu = k.u.dot(k.along), av = k.v.dot(q - k.foot), bv = k.v.dot(k.along);
  int n = 0;
  const auto put = [&](double y, bool holds) {
    if (holds && std::isfinite(y)) at[static_cast<std::size_t>(n++)] = y;
  };
  if (bu != 0.0) {
    const double y = (k.r - au) / bu;
    put(y, av + bv * y <= 0.0);
  }
  if (bv != 0.0) {
    const double y = (k.r - av) / bv;
    put(y, au + bu * y <= 0.0);
  }
  const double a = bu * bu + bv * bv, b = au * bu + av * bv, c = au * au + av * av - k.r * k.r, disc = b * b - a * c;
  if (a > 0.0 && disc >= 0.0)
    for (const double sign : {-1.0, 1.0}) {
      const double y = (-b + sign * std::sqrt(disc)) / a;
      put(y, au + bu * y >= 0.0 && av + bv * y >= 0.0);
    }
  return n;
}

// Over the three pieces of a grown quarter's profile (the plane a radius off one face, the round about the edge and
// the plane a radius off the other), within a radius of a point a and b along those pieces' spans: the place on each
// piece where f(piece, s) is least, handed to take(piece, s).
template <class F, class Take>
void least_over_profile(double r, double a, double b, const F& f, const Take& take) {
  const std::array<std::pair<double, double>, 3> spans{
      std::pair{a - r, std::min(0.0, a + r)}, std::pair{0.0, 0.5 * math::PI}, std::pair{b - r, std::min(0.0, b + r)}};
  for (int piece = 0; piece < 3; ++piece) {
    const auto [lo, hi] = spans[static_cast<std::size_t>(piece)];
    if (!(hi >= lo)) continue;
    take(piece, least_at([&](double t) { return f(piece, t); }, lo, hi).first);
  }
}

// The nearest centre to p of a ball clear of both quarters, and its distance (TopRest::clearance).
struct FreeCentre {
  double distance = INFINITY;
  Vec3 at{};
};
FreeCentre quarter_nearest(const Quarters& k, Vec3 p) {
  const double r = k.r;
  const double slack = 1e-12 * (r + (p - k.vertex).length());
  const auto free = [&](Vec3 c) { return k.plate(c) >= r - slack && k.box(c) >= r - slack; };
  if (free(p)) return {0.0, p};
  // The free centres' boundary: where each grown quarter's boundary lies outside the other, and the curve where the
  // two meet. The nearest point lies square to p's offset from a piece of the first kind, or on that curve.
  FreeCentre best;
  const auto consider = [&](Vec3 c) {
    const double d = p.distance(c);
    if (d < best.distance && free(c)) best = {d, c};
  };
  for (const auto& [o, a, b] : {std::tuple{k.vertex, k.x, k.z}, std::tuple{k.foot, k.u, k.v}}) {
    const double pa = a.dot(p - o), pb = b.dot(p - o);
    if (pa <= 0.0) consider(p + b * (r - pb));
    if (pb <= 0.0) consider(p + a * (r - pa));
    const double rho = std::hypot(pa, pb);
    if (pa > 0.0 && pb > 0.0) consider(p + (a * pa + b * pb) * ((r - rho) / rho));
  }
  // The curve: over the plate's grown profile (the plane a radius above the top, the round about the pivot edge
  // and the plane a radius off the side), the line along the pivot edge through each place meets the box's grown
  // boundary at most twice. Within a radius of p only.
  const double px = k.x.dot(p - k.vertex), pz = k.z.dot(p - k.vertex);
  const auto profile = [&](int piece, double s) {
    if (piece == 0) return k.vertex + k.x * s + k.z * r;
    if (piece == 1) return k.vertex + k.x * (r * std::sin(s)) + k.z * (r * std::cos(s));
    return k.vertex + k.x * r + k.z * s;
  };
  const auto nearest = [&](int piece, double s) {
    const Vec3 q = profile(piece, s);
    const Vec3 base = q + k.along * k.along.dot(p - q);
    std::array<double, 4> at{};
    FreeCentre out;
    for (int i = 0, n = box_crossings(k, base, at); i < n; ++i)
      if (const Vec3 c = base + k.along * at[static_cast<std::size_t>(i)]; p.distance(c) < out.distance)
        out = {p.distance(c), c};
    return out;
  };
  least_over_profile(
      r, px, pz, [&](int piece, double t) { return nearest(piece, t).distance; },
      [&](int piece, double s) {
        if (const FreeCentre got = nearest(piece, s); got.distance < best.distance) best = got;
      });
  return best;
}

}  // namespace

double quarter_clearance(const Quarters& k, Vec3 p) { return quarter_nearest(k, p).distance; }

bool quarter_filled(const Quarters& k, Vec3 p) {
  return k.plate(p) > 0.0 && k.box(p) > 0.0 && !(quarter_clearance(k, p) < k.r);
}

double TopRest::clearance(Vec3 p) const { return quarter_clearance(quarters(*this), p); }

std::vector<std::pair<double, double>> TopRest::kept(double w, int cells) const {
  return quarter_kept(quarters(*this), [&](double t) { return envelope(w, t); }, cells);
}

bool TopRest::filled(Vec3 p) const { return quarter_filled(quarters(*this), p); }

std::optional<TopPartRest> TopPartRest::new_(const OverEdge& ball, Vec3 at, Vec3 dir) {
  if (ball.round || ball.rest || !(dir.length() > 0.0)) return std::nullopt;
  Vec3 e = dir.unit();
  if (e.dot(ball.from) < 0.0) e = -e;
  if (std::abs(ball.from.dot(ball.to)) > SQUARE || std::abs(e.dot(ball.plane)) > SQUARE ||
      e.dot(ball.from) < 1.0 - SQUARE)
    return std::nullopt;
  const std::optional<OverEdge> resting = OverEdge::resting_on(ball, at, e);
  if (!resting || !resting->rest->second) return std::nullopt;
  TopPartRest top{.ball = *resting, .foot = at + e * (ball.vertex - at).dot(ball.from), .dir = e};
  // Resting, the centre lies a radius from the end edge in the quarter about it clear of the box.
  const Quarters k = quarters(top.ball, top.foot, e);
  const double span = top.ball.turn(), r = ball.r, slack = SQUARE * r;
  for (int i = 0; i <= SAMPLES; ++i) {
    const double a = top.ball.rest->turn + (span - top.ball.rest->turn) * i / SAMPLES;
    const Vec3 v = top.ball.centre(a) - top.foot;
    if (!(std::abs(k.box(top.ball.centre(a)) - r) <= 1e-9 * r) || v.dot(k.u) < -slack || v.dot(k.v) < -slack)
      return std::nullopt;
  }
  return top;
}

Vec3 TopPartRest::centre(double s) const {
  if (s <= 0.0) return ball.centre(0.0) - ball.run(false) * s;
  if (s <= 1.0) return ball.centre(ball.turn() * s);
  return ball.centre(ball.turn()) - dir * (s - 1.0);
}

Vec3 TopPartRest::envelope(double w, double t) const {
  if (w <= 0.0) return ball.envelope(0.0, t) - ball.run(false) * w;
  if (w <= 1.0) return ball.envelope(ball.turn() * w, t);
  return ball.envelope(ball.turn(), t) - dir * (w - 1.0);
}

double TopPartRest::clearance(Vec3 p) const { return quarter_clearance(quarters(*this), p); }

Vec3 TopPartRest::nearest_clear(Vec3 p) const { return quarter_nearest(quarters(*this), p).at; }

int TopPartRest::touches(Vec3 c) const {
  const Quarters k = quarters(*this);
  const double near = 1e-9 * ball.r;
  int out = 0;
  for (const auto& [o, a, b, bit] : {std::tuple{k.vertex, k.x, k.z, 0}, std::tuple{k.foot, k.u, k.v, 3}}) {
    const double ca = a.dot(c - o), cb = b.dot(c - o);
    if (ca <= 0.0 && std::abs(cb - ball.r) <= near) out |= 1 << bit;
    if (cb <= 0.0 && std::abs(ca - ball.r) <= near) out |= 1 << (bit + 1);
    if (ca > 0.0 && cb > 0.0 && std::abs(std::hypot(ca, cb) - ball.r) <= near) out |= 1 << (bit + 2);
  }
  return out;
}

bool TopPartRest::filled(Vec3 p) const { return quarter_filled(quarters(*this), p); }

std::vector<std::pair<double, double>> TopPartRest::kept(double w, int cells) const {
  return quarter_kept(quarters(*this), [&](double t) { return envelope(w, t); }, cells);
}

double TopRest::eaten_back(double reach, int sections, int across) const {
  const double r = ball.r;
  const Vec3 n = ball.plane, up = ball.from;
  double back = 0.0;
  for (int m = 0; m <= sections; ++m) {
    const double s = -reach * m / std::max(sections, 1);
    const Vec3 c = centre(s);
    for (int j = 1; j < across; ++j) {
      const double a = 0.5 * math::PI * j / across;
      if (!filled(c - (n * std::cos(a) + up * std::sin(a)) * (r * (1.0 + EATEN_OFF)))) back = -s;
    }
  }
  return back;
}

namespace {

// The piece against the rolling ball's fill (a point is filled where the nearest free centre, clearance(p), lies a
// radius or more away) at the centres of a cells³ grid over the piece's box and the first halton points of a Halton
// sequence in it: the points where they disagree, and those decided each way. Points skip(p) leaves out and points
// within a thousandth of the radius of the fill's boundary are not counted.
template <class Skip, class Clearance>
TopRest::FillCheck check_fill_about(const topo::Solid& piece, double r, int cells, int halton, const Skip& skip,
                                    const Clearance& clearance) {
  TopRest::FillCheck out;
  const query::SolidIndex index =
      query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &piece));
  const math::BBox box = index.bbox;
  const double margin = FILL_MARGIN * r;
  const auto look = [&](Vec3 p) {
    if (skip(p)) return;
    const double c = clearance(p);
    if (std::abs(c - r) < margin) return;
    const topo::facepoly::Loc got = index.classify(p);
    if (got == topo::facepoly::Loc::On) return;
    const bool filled = !(c < r);
    out.wrong += (got == topo::facepoly::Loc::In) != filled;
    ++(filled ? out.filled : out.clear);
  };
  const auto at = [&](int i, double lo, double hi) { return lo + (hi - lo) * (i + 0.5) / cells; };
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j)
      for (int l = 0; l < cells; ++l)
        look({at(i, box.min.x, box.max.x), at(j, box.min.y, box.max.y), at(l, box.min.z, box.max.z)});
  const Vec3 d = box.max - box.min;
  for (int i = 1; i <= halton; ++i)
    look(box.min + Vec3{d.x * radical_inverse(i, 2), d.y * radical_inverse(i, 3), d.z * radical_inverse(i, 5)});
  return out;
}

}  // namespace

TopRest::FillCheck quarter_check_fill(const Quarters& k, const topo::Solid& piece,
                                      std::span<const std::pair<Vec3, Vec3>> within, int cells, int halton) {
  if (cells < 1 || piece.faces.empty()) return {};
  const double r = k.r, margin = FILL_MARGIN * r;
  return check_fill_about(
      piece, r, cells, halton,
      [&](Vec3 p) {
        return std::any_of(within.begin(), within.end(),
                           [&](const auto& q) { return !((p - q.first).dot(q.second) < -margin); }) ||
               k.plate(p) < margin || k.box(p) < margin;
      },
      [&](Vec3 p) { return quarter_clearance(k, p); });
}

namespace {

// The bodies about a low foot: the wall's body behind the planes through `at` with outward normals a and b (b the
// end's, along `along`), and the box behind the three square faces through its corner.
struct FootBodies {
  Vec3 at, a, b, along, corner;
  std::array<Vec3, 3> n;
  double r;
  double plate(Vec3 p) const { return Quarters::off(a.dot(p - at), b.dot(p - at)); }
  Vec3 box_nearest(Vec3 p) const {
    Vec3 q = p;
    for (const Vec3 m : n) q = q - m * std::max(m.dot(p - corner), 0.0);
    return q;
  }
  double box(Vec3 p) const { return p.distance(box_nearest(p)); }
};

// How far p lies from the nearest centre of a ball clear of both bodies: p itself, p pushed off one body along the
// way from its nearest point, or a point of the curve where the two grown bodies' boundaries meet (over the wall's
// body's grown profile, the line along its edge meets the grown box at most twice, within a radius of p).
// Once a free centre nearer than stop is found, the distance to that one.
double foot_clearance(const FootBodies& k, Vec3 p, double stop) {
  const double r = k.r, slack = 1e-12 * (r + (p - k.corner).length());
  const auto free = [&](Vec3 c) { return k.plate(c) >= r - slack && k.box(c) >= r - slack; };
  if (free(p)) return 0.0;
  double best = INFINITY;
  const auto consider = [&](Vec3 c) {
    if (const double d = p.distance(c); d < best && free(c)) best = d;
  };
  const double pa = k.a.dot(p - k.at), pb = k.b.dot(p - k.at);
  const Vec3 plate_nearest = p - k.a * std::max(pa, 0.0) - k.b * std::max(pb, 0.0);
  for (const Vec3 q : {plate_nearest, k.box_nearest(p)})
    if (const double l = p.distance(q); l > 0.0) consider(q + (p - q) * (r / l));
  if (best < stop) return best;
  const double level = k.along.dot(p - k.at);
  const auto profile = [&](int piece, double s) {
    if (piece == 0) return k.at + k.a * r + k.b * s;
    if (piece == 1) return k.at + (k.a * std::cos(s) + k.b * std::sin(s)) * r;
    return k.at + k.b * r + k.a * s;
  };
  const auto crossing = [&](int piece, double s) {
    const Vec3 q = profile(piece, s);
    const Vec3 base = q + k.along * (level - k.along.dot(q - k.at));
    // Along the line the squared distance to the box is quadratic between the places it crosses a face's plane.
    std::array<double, 3> off{}, rate{};
    std::array<double, 5> cuts{-r, r, r, r, r};
    std::size_t m = 1;
    for (std::size_t f = 0; f < 3; ++f) {
      off[f] = k.n[f].dot(base - k.corner);
      rate[f] = k.n[f].dot(k.along);
      if (rate[f] != 0.0)
        if (const double t = -off[f] / rate[f]; t > -r && t < r) cuts[m++] = t;
    }
    cuts[m++] = r;
    std::sort(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(m));
    std::pair<double, Vec3> out{INFINITY, base};
    for (std::size_t c = 0; c + 1 < m; ++c) {
      const double t0 = cuts[c], t1 = cuts[c + 1], mid = 0.5 * (t0 + t1);
      double A = 0.0, B = 0.0, C = -r * r;
      for (std::size_t f = 0; f < 3; ++f)
        if (off[f] + rate[f] * mid > 0.0) A += rate[f] * rate[f], B += off[f] * rate[f], C += off[f] * off[f];
      if (!(A > 0.0)) continue;
      const double disc = B * B - A * C;
      if (!(disc >= 0.0)) continue;
      for (const double sign : {-1.0, 1.0}) {
        const double t = (-B + sign * std::sqrt(disc)) / A;
        if (!(t >= t0 && t <= t1)) continue;
        const Vec3 c3 = base + k.along * t;
        if (const double d = p.distance(c3); d < out.first) out = {d, c3};
      }
    }
    return out;
  };
  least_over_profile(
      r, pb, pa, [&](int piece, double t) { return crossing(piece, t).first; },
      [&](int piece, double s) { consider(crossing(piece, s).second); });
  return best;
}

}  // namespace

TopRest::FillCheck low_foot_check_fill(const EndRest& rest, const topo::Solid& piece, int cells, int halton) {
  const OverEdge& pivot = rest.pivot;
  if (!pivot.rest || cells < 1 || piece.faces.empty()) return {};
  const double r = rest.ball.r, aF = rest.second ? 0.0 : pivot.turn();
  const Vec3 n = rest.ball.plane, along = pivot.rest->dir;
  Vec3 b = n.cross(along).unit();
  if (b.dot(pivot.centre(aF) - pivot.rest->at) < 0.0) b = -b;
  const Vec3 from = rest.second ? rest.ball.to : rest.ball.from, to = rest.second ? rest.ball.from : rest.ball.to;
  const Vec3 beyond = (rest.corner - rest.ball.vertex).unit();
  const FootBodies k{pivot.rest->at, n, b, along, rest.corner, {from, to, beyond}, r};
  const double margin = FILL_MARGIN * r;
  const Vec3 CF = pivot.centre(aF), dF = pivot.run(!rest.second);
  return check_fill_about(
      piece, r, cells, halton,
      [&](Vec3 p) {
        return !((p - rest.corner).dot(rest.dir) < -margin) || !((p - CF).dot(dF) < -margin) ||
               k.plate(p) < margin || k.box(p) < margin;
      },
      [&](Vec3 p) { return foot_clearance(k, p, r - margin); });
}

TopRest::FillCheck TopRest::check_fill(const topo::Solid& piece, std::span<const std::pair<Vec3, Vec3>> within,
                                       int cells) const {
  return quarter_check_fill(quarters(*this), piece, within, cells, 0);
}

TopRest::FillCheck TopPartRest::check_fill(const topo::Solid& piece, std::span<const std::pair<Vec3, Vec3>> within,
                                           int cells) const {
  return quarter_check_fill(quarters(*this), piece, within, cells, 0);
}

Vec3 EndRest::corner_centre(double u) const {
  const double w = sweep * u;
  return hub + (e1 * std::cos(w) + e2 * std::sin(w)) * rho;
}

Vec3 EndRest::corner_tangent(double u) const {
  const double w = sweep * u;
  return (e2 * std::cos(w) - e1 * std::sin(w)) * (rho * sweep);
}

Vec3 EndRest::corner_envelope(double u, double t) const {
  const Vec3 c = corner_centre(u);
  const Vec3 u0 = -ball.plane, u1 = (corner - c).unit();
  const double w = std::acos(std::clamp(u0.dot(u1), -1.0, 1.0));
  const Vec3 dir_at = w < 1e-12 ? u0 : (u0 * std::sin((1.0 - t) * w) + u1 * std::sin(t * w)) / std::sin(w);
  return c + dir_at * ball.r;
}

Vec3 EndRest::centre(double s) const {
  if (s <= 0.0) return rest_centre(-s);
  if (s <= 1.0) return corner_centre(s);
  const double end = second ? 0.0 : pivot.turn();
  return pivot.centre(leaves + (end - leaves) * std::min(s - 1.0, 1.0));
}

Vec3 EndRest::envelope(double w, double t) const {
  if (w <= 1.0) return corner_envelope(std::max(w, 0.0), t);
  const double end = second ? 0.0 : pivot.turn();
  return pivot.envelope(leaves + (end - leaves) * std::min(w - 1.0, 1.0), t);
}

}  // namespace cadkernel::ops::blend
