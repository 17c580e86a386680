// The rolling ball of a concave foot fillet round a convex edge leaning off the floor: its centre stays r over
// the floor and r from the edge's line, on an ellipse, and the face it leaves is the tube about that arc between
// its contacts on the floor and on the edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/leaning_crease.hpp"
#include "cadkernel/query.hpp"
#include "base/try.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::nurbs::BandedLu;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::BandRow;
using geom::nurbs::Hp;
using geom::nurbs::surface::HpNet;
namespace knot = geom::nurbs::knot;
using geom::nurbs::surface::NurbsSurface;
using math::Frame;
using math::Vec3;

namespace {

// Sine of the lean below which the edge is taken as square to the floor.
constexpr double LEAN_SINE = 1e-9;
// The steepest lean off the floor's normal taken (cosine): beyond it the edge is no wall's corner.
constexpr double LEAN_LEAST_RISE = 0.1;
// How close to either end of the arc its fold may lie and still split it.
constexpr double LEAN_FOLD_MARGIN = 1e-9;
// The fit: sections first lofted per patch, the most, and how near the tube it must lie.
constexpr std::size_t LEAN_FIRST_SECTIONS = 9;
constexpr std::size_t LEAN_MOST_SECTIONS = 513;
constexpr double LEAN_FIT = 0.5 * tol::LINEAR;
// Cells across each section where the fit is checked.
constexpr std::size_t LEAN_CHECK_CELLS = 8;
// The step of the differences giving the sections' rate of change at the ends, as a share of the span.
constexpr double LEAN_STEP = 1e-5;
// Samples of the arc checked for a section reaching past the centre of curvature, and the slack of the pinch.
constexpr std::size_t LEAN_REGULAR_SAMPLES = 256;
constexpr double LEAN_PINCH = 1e-9;
// The least share of the floor contact's offset from a wall's plane kept between the piece's side under it and
// that plane.
constexpr double LEAN_FOOT_CLEAR = 0.5;
// How far past its end section, in radii, the fillet along a wall leaning back over the plane stops, the piece
// taking its round on to there; the crease must lie within half of that.
constexpr double LEAN_FOLD_STOP = 0.25;
// Points along the crease its reach behind the end section is taken at.
constexpr int LEAN_FOLD_SAMPLES = 64;
// Sections up to the crease's reach and points across each where the trimmed tube is checked to leave out its fold.
constexpr int LEAN_FOLD_SECTIONS = 32;
constexpr int LEAN_FOLD_ACROSS = 400;
// Crease samples down each side about which the piece is checked to keep out of the balls, how far off them in
// radii, and the slack inside a ball, in radii.
constexpr std::size_t LEAN_CHECK_CREASE = 12;
constexpr double LEAN_CHECK_NEAR = 1e-3;
constexpr int LEAN_CHECK_WAYS = 24;
constexpr double LEAN_CHECK_SLACK = 1e-4;
// Sections over the dip and points across each where the piece is checked to leave the dip out.
constexpr int LEAN_CHECK_DIP = 16;
// Crease samples down each side the tube's parts about it are first built from, and the most.
constexpr std::size_t LEAN_CREASE_FIRST = 17;
constexpr std::size_t LEAN_CREASE_MOST = 129;

double angle_wrapped(double t) {
  const double w = std::remainder(t, 2.0 * math::PI);
  return w <= -math::PI ? w + 2.0 * math::PI : w;
}

// The second derivative of the ellipse at t.
Vec3 ellipse_second(const geom::curve::Curve::Ellipse& e, double t) {
  return -(e.f.x * (e.a * std::cos(t)) + e.f.y * (e.b * std::sin(t)));
}

Vec3 ellipse_velocity(const geom::curve::Curve::Ellipse& e, double t) {
  return e.f.x * (-e.a * std::sin(t)) + e.f.y * (e.b * std::cos(t));
}

// The exact circular section of the tube at t as a rational quadratic: from the floor contact to the edge
// contact, about the centre in the plane square to the arc. Its weighted control points.
std::array<Hp, 3> part_section(const LeaningPath& path, double t, double from, double to) {
  const TubeSection s = tube_section_at(path, t);
  const Vec3 c = s.centre, h = s.level;
  const double lo = s.lo + (s.hi - s.lo) * from, hi = s.lo + (s.hi - s.lo) * to;
  const double half = 0.5 * (hi - lo), mid = 0.5 * (hi + lo);
  const auto at = [&](double a, double reach) { return c + (h * std::cos(a) + path.up * std::sin(a)) * reach; };
  const double w = std::cos(half);
  return {Hp::of(at(lo, path.r), 1.0), Hp::of(at(mid, path.r / w), w), Hp::of(at(hi, path.r), 1.0)};
}

std::array<Hp, 3> tube_section(const LeaningPath& path, double t) { return part_section(path, t, 0.0, 1.0); }

// The tube's sections at the turns given (rising), each from share a to share b of its arc, lofted through them,
// cubic along (v in proportion to the turn).
std::optional<NurbsSurface> part_loft(const LeaningPath& path, std::span<const double> turns,
                                      std::span<const std::pair<double, double>> spans) {
  const std::size_t n = turns.size();
  if (n < 2 || spans.size() != n || !(turns.back() > turns.front())) return std::nullopt;
  std::vector<double> params(n);
  for (std::size_t k = 0; k < n; ++k) params[k] = (turns[k] - turns.front()) / (turns.back() - turns.front());
  params.back() = 1.0;
  const std::size_t q = std::min<std::size_t>(3, n - 1);
  const auto knots_v = knot::averaged(params, q);
  std::vector<BandRow> rows;
  rows.reserve(n);
  for (const double v : params) {
    const std::size_t span = knot::find_span(knots_v, q, v);
    auto ders = knot::basis_ders(knots_v, q, span, 0, v);
    rows.push_back(BandRow{span - q, std::move(ders[0])});
  }
  const auto lu = BandedLu::factor(std::move(rows), n);
  if (!lu) return std::nullopt;
  HpNet net(3);
  for (std::size_t i = 0; i < 3; ++i) net[i].reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto section = part_section(path, turns[k], spans[k].first, spans[k].second);
    for (std::size_t i = 0; i < 3; ++i) net[i].push_back(section[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    lu->solve_in_place(net[i]);
    for (const Hp& h : net[i])
      if (!(h.w > 0.0)) return std::nullopt;
  }
  return NurbsSurface::from_h(2, q, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}, knots_v, net);
}

// The tube between ta and tb lofted through n exact sections, cubic across them, its derivative across matching
// the tube's at both ends (so that it meets the straight fillets there with their normals).
std::optional<NurbsSurface> tube_lofted(const LeaningPath& path, double ta, double tb, std::size_t n) {
  std::vector<double> params(n), knot_params;
  for (std::size_t k = 0; k < n; ++k) params[k] = static_cast<double>(k) / static_cast<double>(n - 1);
  knot_params.push_back(0.0);
  knot_params.insert(knot_params.end(), params.begin(), params.end());
  knot_params.push_back(1.0);
  const std::size_t q = 3, count = knot_params.size();
  const auto knots_v = knot::averaged(knot_params, q);
  const auto row = [&](double v, std::size_t order) {
    const std::size_t span = knot::find_span(knots_v, q, v);
    auto ders = knot::basis_ders(knots_v, q, span, order, v);
    return BandRow{span - q, std::move(ders[order])};
  };
  std::vector<BandRow> rows;
  rows.reserve(count);
  for (std::size_t k = 0; k < n; ++k) {
    rows.push_back(row(params[k], 0));
    if (k == 0 || k + 1 == n) rows.push_back(row(params[k], 1));
  }
  const auto lu = BandedLu::factor(std::move(rows), count);
  if (!lu) return std::nullopt;
  std::vector<std::array<Hp, 3>> sections(n);
  for (std::size_t k = 0; k < n; ++k) sections[k] = tube_section(path, k + 1 == n ? tb : ta + (tb - ta) * params[k]);
  // The sections' rate of change along the loft at its ends, by central differences.
  const double step = LEAN_STEP * (tb - ta);
  const auto rate = [&](double t) {
    const auto before = tube_section(path, t - step), after = tube_section(path, t + step);
    std::array<Hp, 3> out;
    for (std::size_t i = 0; i < 3; ++i) out[i] = (after[i] - before[i]) * ((tb - ta) / (2.0 * step));
    // The edge contact's own rate, which vanishes at the fold: there the patch's corner must be singular to
    // the last bit (the differences leave it at about the step squared, and the face's integrals then miss it).
    const auto fold = path.fold();
    const Vec3 along = fold && *fold == t ? Vec3{} : path.rise * (ellipse_velocity(path.ellipse, t).dot(path.rise) * (tb - ta));
    out[2] = Hp{along.x, along.y, along.z, 0.0};
    return out;
  };
  const auto first = rate(ta), last = rate(tb);
  HpNet net(3);
  for (std::size_t i = 0; i < 3; ++i) {
    net[i].reserve(count);
    for (std::size_t k = 0; k < n; ++k) {
      net[i].push_back(sections[k][i]);
      if (k == 0) net[i].push_back(first[i]);
      if (k + 1 == n) net[i].push_back(last[i]);
    }
    lu->solve_in_place(net[i]);
    for (const Hp& h : net[i])
      if (!(h.w > 0.0)) return std::nullopt;
  }
  return NurbsSurface::from_h(2, q, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}, knots_v, net);
}

// The parameter of the arc point nearest q, by Newton's steps from t.
double nearest_on_ellipse(const LeaningPath& path, Vec3 q, double t) {
  for (int k = 0; k < 40; ++k) {
    const Vec3 c = path.centre(t), d1 = ellipse_velocity(path.ellipse, t), d2 = ellipse_second(path.ellipse, t);
    const double g = (q - c).dot(d1), dg = (q - c).dot(d2) - d1.dot(d1);
    if (!(std::abs(dg) > 0.0)) break;
    const double step = g / dg;
    t -= step;
    if (!(std::abs(step) > 1e-15)) break;
  }
  return t;
}

// The largest gap between r and the distance from the arc of the fit's points at its cells' centres.
double tube_gap(const LeaningPath& path, const NurbsSurface& fit, double ta, double tb, std::size_t sections) {
  double worst = 0.0;
  const std::size_t across = 2 * (sections - 1);
  for (std::size_t k = 0; k < across; ++k) {
    const double v = (static_cast<double>(k) + 0.5) / static_cast<double>(across);
    for (std::size_t i = 0; i < LEAN_CHECK_CELLS; ++i) {
      const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(LEAN_CHECK_CELLS);
      const Vec3 q = fit.eval(u, v);
      const double t = nearest_on_ellipse(path, q, ta + (tb - ta) * v);
      const double gap = std::abs(path.centre(t).distance(q) - path.r);
      if (!(gap <= worst)) worst = gap;
    }
  }
  return worst;
}

}  // namespace

Vec3 LeaningPath::centre(double t) const {
  return ellipse.f.o + ellipse.f.x * (ellipse.a * std::cos(t)) + ellipse.f.y * (ellipse.b * std::sin(t));
}

Vec3 LeaningPath::tangent(double t) const { return ellipse_velocity(ellipse, t).unit(); }

Vec3 LeaningPath::on_floor(double t) const { return centre(t) - up * r; }

Vec3 LeaningPath::on_edge(double t) const { return vertex + rise * (centre(t) - vertex).dot(rise); }

std::optional<double> LeaningPath::fold() const {
  // The contact's place along the edge goes with cos t: it turns at the multiples of π.
  const double k = std::ceil((t0 + LEAN_FOLD_MARGIN) / math::PI);
  const double t = k * math::PI;
  if (t < t1 - LEAN_FOLD_MARGIN) return t;
  return std::nullopt;
}

std::optional<LeaningPath> leaning_path(Vec3 vertex, Vec3 up, Vec3 from, Vec3 to, double r) {
  if (!(r > 0.0) || !std::isfinite(r)) return std::nullopt;
  const double lu = up.length(), la = from.length(), lb = to.length();
  if (!(lu > 0.0) || !(la > 0.0) || !(lb > 0.0)) return std::nullopt;
  up = up / lu, from = from / la, to = to / lb;
  Vec3 d = from.cross(to);
  if (!(d.length() > LEAN_SINE)) return std::nullopt;
  d = d.unit();
  if (d.dot(up) < 0.0) d = -d;
  const double rise = d.dot(up);
  if (!(rise >= LEAN_LEAST_RISE)) return std::nullopt;
  const Vec3 lean = d - up * rise;
  if (!(lean.length() > LEAN_SINE)) return std::nullopt;
  const Vec3 e1 = lean.unit();
  Vec3 e2 = up.cross(e1);
  // The cylinder's axis meets the plane r over the floor at the ellipse's centre; across the lean the ellipse
  // keeps the cylinder's radius, along it the radius over the rise.
  const Vec3 o = vertex + d * (r / rise);
  const double a = r / rise, b = r;
  // Where the ball touches a wall and the edge at once: on the edge at height r (1 − n·up), r off it along n.
  const auto joins = [&](Vec3 n) { return vertex + d * (r * (1.0 - n.dot(up)) / rise) + n * r; };
  const Vec3 ja = joins(from), jb = joins(to);
  const auto param = [&](Vec3 q) { return std::atan2((q - o).dot(e2) / b, (q - o).dot(e1) / a); };
  double ta = param(ja), tb = param(jb);
  double span = std::fmod(tb - ta + 4.0 * math::PI, 2.0 * math::PI);
  // The arc the ball rolls on faces out of the corner: its normal there (from the edge to the centre) lies
  // between the walls' normals. The other way round runs inside the walls.
  const auto facing = [&](double t) {
    const Vec3 c = o + e1 * (a * std::cos(t)) + e2 * (b * std::sin(t));
    const Vec3 foot = vertex + d * (c - vertex).dot(d);
    return (c - foot).dot(from + to);
  };
  if (!(facing(ta + span / 2.0) > 0.0)) {
    e2 = -e2;
    ta = -ta, tb = -tb;
    span = std::fmod(tb - ta + 4.0 * math::PI, 2.0 * math::PI);
    if (!(facing(ta + span / 2.0) > 0.0)) return std::nullopt;
  }
  if (!(span > LEAN_SINE) || !(span < math::PI)) return std::nullopt;
  LeaningPath out;
  out.ellipse = geom::curve::Curve::Ellipse{Frame{o, e1, e2, e1.cross(e2)}, a, b};
  out.t0 = angle_wrapped(ta);
  out.t1 = out.t0 + span;
  out.vertex = vertex;
  out.up = up;
  out.rise = d;
  out.r = r;
  // The contact on the edge stays on or over the floor: lowest at an end or at the fold.
  double lowest = std::min((out.centre(out.t0) - vertex).dot(d), (out.centre(out.t1) - vertex).dot(d));
  if (const auto f = out.fold()) lowest = std::min(lowest, (out.centre(*f) - vertex).dot(d));
  if (!(lowest >= 0.0)) return std::nullopt;
  return out;
}

Result<LeaningSurface> leaning_surface(const LeaningPath& path) {
  // Each section must keep to the tube's own side of the arc's centres of curvature: past one (a wall leaning out,
  // its edge over the ball) the tube folds into the neighbouring balls and is no face of the fillet. At the fold
  // of an edge leaning in the edge contact lies on that centre, which is where the ball pinches against the edge.
  for (std::size_t k = 0; k <= LEAN_REGULAR_SAMPLES; ++k) {
    const double t = path.t0 + (path.t1 - path.t0) * static_cast<double>(k) / static_cast<double>(LEAN_REGULAR_SAMPLES);
    const Vec3 d1 = ellipse_velocity(path.ellipse, t);
    const double speed = d1.length();
    const double kappa = d1.cross(ellipse_second(path.ellipse, t)).length() / (speed * speed * speed);
    const Vec3 c = path.centre(t), p = path.on_edge(t);
    // The section's largest reach towards the centre of curvature: at the edge contact, or level with the
    // centre where the contact lies over it.
    const double top = std::clamp((p - c).dot(path.up) / path.r, -1.0, 1.0);
    const double reach = top > 0.0 ? 1.0 : std::sqrt(1.0 - top * top);
    if (kappa * path.r * reach > 1.0 + LEAN_PINCH)
      return std::unexpected(Error::failed(
          "the fillet round a leaning edge would fold over itself: the edge leans out over the ball"));
  }
  return folded_leaning_surface(path);
}

namespace {

// The tube between ta and tb lofted through sections enough for the fit, and its largest gap.
Result<std::pair<NurbsSurface, double>> fitted_tube(const LeaningPath& path, double ta, double tb) {
  std::size_t n = LEAN_FIRST_SECTIONS;
  auto fit = tube_lofted(path, ta, tb, n);
  double gap = fit ? tube_gap(path, *fit, ta, tb, n) : INFINITY;
  while (fit && !(gap <= LEAN_FIT) && n < LEAN_MOST_SECTIONS) {
    n = 2 * n - 1;
    fit = tube_lofted(path, ta, tb, n);
    if (fit) gap = tube_gap(path, *fit, ta, tb, n);
  }
  if (!fit) return std::unexpected(Error::failed("the fillet round a leaning edge: its tube cannot be lofted"));
  if (!(gap <= LEAN_FIT))
    return std::unexpected(Error::failed("the fillet round a leaning edge does not fit within the tolerance"));
  return std::pair{std::move(*fit), gap};
}

}  // namespace

Result<LeaningSurface> folded_leaning_surface(const LeaningPath& path) {
  LeaningSurface out;
  out.breaks.push_back(path.t0);
  if (const auto f = path.fold()) out.breaks.push_back(*f);
  out.breaks.push_back(path.t1);
  for (std::size_t k = 0; k + 1 < out.breaks.size(); ++k) {
    BASE_ASSIGN_OR_RETURN(auto fit, fitted_tube(path, out.breaks[k], out.breaks[k + 1]));
    out.error = std::max(out.error, fit.second);
    out.patches.push_back(std::make_shared<const NurbsSurface>(std::move(fit.first)));
  }
  return out;
}

}  // namespace cadkernel::ops::blend

namespace cadkernel::ops::blend {

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using topo::builder::Piece;

// Where the straight tool of a wall with outward normal n stops at the path's end centre: the edge's point in
// that section (on the floor, in the wall) and the back point under it, down the wall's plane to the depth.
struct TurnEnd {
  Vec3 centre, on_edge, on_floor, foot, back;
};

TurnEnd turn_end(const LeaningPath& path, double t, double depth) {
  TurnEnd out;
  out.centre = path.centre(t);
  out.on_edge = path.on_edge(t);
  out.on_floor = path.on_floor(t);
  const Vec3 n = (out.centre - out.on_edge) / path.r;
  const Vec3 along = path.up.cross(n).unit();
  out.foot = path.vertex + along * (out.centre - path.vertex).dot(along);
  const double s = n.dot(path.up);
  const Vec3 down = -(path.up - n * s).unit();
  out.back = out.foot + down * (depth / std::sqrt(1.0 - s * s));
  return out;
}

Piece line_piece(Vec3 a, Vec3 b) { return Piece{Curve::Line{a, (b - a).unit()}, 0.0, a.distance(b)}; }

// The way the straight fillet at the path's end (second: at t1) runs on from its end section, away from the turn.
Vec3 fold_run(const LeaningPath& path, bool second) {
  return second ? path.tangent(path.t1) : -path.tangent(path.t0);
}

// The crease of the tube with the round at the end on a wall leaning back, and the fillet's stop past the end
// section; none where the contact on the edge turns back (two patches), there is no crease, or it reaches further
// than half the stop behind the end section.
std::optional<LeaningFold> leaning_fold(const LeaningPath& path, bool second) {
  if (path.fold()) return std::nullopt;
  auto curve = leaning_crease_curve(path, second);
  if (!curve) return std::nullopt;
  const NurbsCurve& c = curve->curve;
  const Vec3 end = path.centre(second ? path.t1 : path.t0), run = fold_run(path, second);
  double reach = 0.0;
  for (int i = 0; i <= LEAN_FOLD_SAMPLES; ++i)
    reach = std::max(reach, (c.point(c.t0() + (c.t1() - c.t0()) * i / LEAN_FOLD_SAMPLES) - end).dot(run));
  const double stop = LEAN_FOLD_STOP * path.r;
  if (!(reach < 0.5 * stop)) return std::nullopt;
  return LeaningFold{second, std::move(curve->curve), stop, nullptr};
}

Piece curve_piece(const NurbsCurve& c, bool forward) {
  auto shared = std::make_shared<const NurbsCurve>(c);
  const double a = c.t0(), b = c.t1();
  return Piece{Curve::Nurbs{std::move(shared)}, forward ? a : b, forward ? b : a};
}

// Twice the area about n the loop's pieces' ends and middles enclose.
double loop_area(const std::vector<Piece>& loop, Vec3 n) {
  std::vector<Vec3> pts;
  for (const Piece& p : loop) {
    pts.push_back(p.curve.eval(p.t0));
    pts.push_back(p.curve.eval(0.5 * (p.t0 + p.t1)));
  }
  Vec3 area{};
  for (std::size_t i = 0; i < pts.size(); ++i) area += pts[i].cross(pts[(i + 1) % pts.size()]);
  return area.dot(n);
}

// The plane face of the loop with outward normal n, its sides of no length left out. Where a wall's back meets
// the edge's line (the edge square to the wall's foot in plan) a side or the whole face shrinks to nothing: no face.
void plane_face(topo::builder::Builder& b, Vec3 at, Vec3 n, std::vector<Piece> loop) {
  std::erase_if(loop, [](const Piece& p) { return !(std::abs(p.t1 - p.t0) > tol::LINEAR); });
  const double area = loop_area(loop, n);
  if (loop.size() < 3 || !(std::abs(area) > tol::LINEAR * tol::LINEAR)) return;
  const Frame f = Frame::new_(at, n, n.any_perp());
  const std::vector<std::vector<Piece>> loops{area >= 0.0 ? std::move(loop) : run_back(std::move(loop))};
  b.face_from_curves(Surface::Plane{f}, false, loops, 0);
}

// The NURBS face bounded by its four sides (v = 0, u = 1, v = 1, u = 0 as given, anticlockwise in u, v), facing
// the way outward gives at the middle of its domain.
void patch_face(topo::builder::Builder& b, const std::shared_ptr<const NurbsSurface>& s, std::vector<Piece> loop,
                const std::function<Vec3(Vec3)>& outward) {
  const auto [u, v] = s->domain();
  const double um = 0.5 * (u.first + u.second), vm = 0.5 * (v.first + v.second);
  const bool reversed = turned_to(*s, um, vm, loop, outward);
  const std::vector<std::vector<Piece>> loops{std::move(loop)};
  b.face_from_curves(Surface::Nurbs{s}, reversed, loops, 0);
}

// The curve along a NURBS patch's side u = 0 (row true: its first control row) or u = 1.
NurbsCurve side_curve(const NurbsSurface& s, bool first) {
  const std::size_t i = first ? 0 : s.ctrl().size() - 1;
  NurbsCurve c;
  c.degree = s.degree_v();
  c.knots = s.knots_v();
  c.ctrl = s.ctrl()[i];
  c.weights = s.weights()[i];
  return c;
}

// The curve across a NURBS patch at its first (v = 0) or last column.
NurbsCurve across_curve(const NurbsSurface& s, bool first) {
  NurbsCurve c;
  c.degree = s.degree_u();
  c.knots = s.knots_u();
  for (std::size_t i = 0; i < s.ctrl().size(); ++i) {
    const std::size_t j = first ? 0 : s.ctrl()[i].size() - 1;
    c.ctrl.push_back(s.ctrl()[i][j]);
    c.weights.push_back(s.weights()[i][j]);
  }
  return c;
}

}  // namespace

Result<topo::Solid> creased_lobe(const LeaningTurn& t);

namespace {

// The creased piece of the turn, none where it is not built.
std::shared_ptr<const topo::Solid> creased_piece(const LeaningTurn& t) {
  auto built = creased_lobe(t);
  return built ? std::make_shared<const topo::Solid>(std::move(*built)) : std::shared_ptr<const topo::Solid>{};
}

}  // namespace

Result<LeaningTurn> leaning_turn(const TurnPlace& p, double r) {
  const auto refused = [&](std::string_view why) -> Result<LeaningTurn> {
    return std::unexpected(unbuilt_turn_error(p, why));
  };
  if (!p.leaning || p.curved) return refused("");
  if (!(p.depth > 0.0)) {
    // Where the face both edges lie on ends within the radius of the corner, the ball rolls over its edge there,
    // which is also what leaves no material under the corner.
    if (auto rolls = rolls_over_error(p, Blend::Fillet{r})) return std::unexpected(std::move(*rolls));
    return refused("there is too little material under the corner to hold the fillet's piece");
  }
  // Walls leaning out put the straight tools' backs under an overhang, and the tube round the edge folds over
  // itself (its path bends tighter than the ball). Where one wall leans back and the tube's fold lies in the
  // round of that wall's fillet, the piece is trimmed along their crease; other such corners are not built. An
  // upright wall's normal may come a rounding off the floor's plane in a turned frame: it does not lean out.
  std::optional<int> back;
  int backs = 0;
  for (int k = 0; k < 2; ++k)
    if ((k == 0 ? p.from : p.to).unit().dot(p.up.unit()) < -LEAN_SINE) {
      if (!back) back = k;
      ++backs;
    }
  const auto leans_back = [&](int k) {
    const double lean = (k == 0 ? p.from : p.to).unit().dot(p.up.unit());
    // In degrees, to a tenth.
    const double degrees = std::round(std::asin(std::min(1.0, -lean)) * 1800.0 / math::PI) / 10.0;
    return refused(fmt::format("the face beside edge {} leans back {}° over the face both edges lie on, so that the "
                               "rolling ball's surface round the edge would fold over itself; stand that face square "
                               "to the other, or chamfer these edges",
                               p.edges[k], base::display(degrees)));
  };
  if (backs > 1) return leans_back(*back);
  auto path = leaning_path(p.vertex, p.up, p.from, p.to, r);
  if (!path && back) return leans_back(*back);
  if (!path) return refused("the ball cannot roll round the edge while it touches the face both edges lie on");
  // The crease is trimmed beside an upright wall: the piece takes that wall's plane as the leaning wall's end
  // section's.
  std::optional<LeaningFold> fold;
  if (back) {
    const Vec3 other = (*back == 0 ? p.to : p.from).unit();
    if (!(std::abs(other.dot(p.up.unit())) < LEAN_SINE)) return leans_back(*back);
    fold = leaning_fold(*path, *back == 1);
    if (!fold) return leans_back(*back);
  }
  // Where the edge leans along the other wall past this wall's end (an obtuse corner beside a wall leaning less),
  // the straight fillet runs on past the vertex and its back crosses the edge: the piece is not built there. Beside
  // a wall leaning back the part past the vertex lies in that wall's section, which the piece takes on.
  const TurnEnd a = turn_end(*path, path->t0, p.depth), b = turn_end(*path, path->t1, p.depth);
  for (int k = 0; k < 2; ++k) {
    const Vec3 other = k == 0 ? p.to : p.from;
    if (fold && fold->second == (k == 0)) continue;
    if (other.unit().dot((k == 0 ? a : b).foot - p.vertex) > tol::LINEAR)
      return refused(fmt::format("the edge leans so far along the face beside edge {} that the fillet of edge {} would "
                                 "run on past the corner before the ball reaches the edge; chamfer these edges, or "
                                 "stand the faces so that the edge leans less",
                                 p.edges[1 - k], p.edges[k]));
  }
  // The creased piece lofts its own parts of the tube about the crease.
  auto surface = fold ? Result<LeaningSurface>{LeaningSurface{}} : leaning_surface(*path);
  if (!surface) return refused(surface.error().message());
  // At each end the piece's side drops from the floor contact straight down to the depth in the end section,
  // beside the wall's back. The contact lies r (1 - c) off the wall's plane (c the cosine between the wall's and
  // the plane's normals) and the drop ends depth c nearer it: past the plane (at the full depth, where the wall
  // and the plane open wider than 135 degrees) the end face's outline crosses itself, and once its larger loop
  // changes the face turns over. The depth leaves half the contact's offset.
  double depth = p.depth;
  for (const Vec3 n : {p.from.unit(), p.to.unit()}) {
    const double c = n.dot(path->up);
    if (c > 0.0) depth = std::min(depth, LEAN_FOOT_CLEAR * r * (1.0 - c) / c);
  }
  if (!(depth > tol::LINEAR))
    return refused("a face beside the corner opens too wide from the face both edges lie on to hold the fillet's "
                   "piece");
  LeaningTurn out{*path, std::move(*surface), depth, std::move(fold)};
  // Where the trimmed piece does not close into a valid body the corner is refused as before.
  if (back) {
    out.fold->piece = creased_piece(out);
    if (!out.fold->piece) return leans_back(*back);
  }
  return out;
}

std::array<CornerStop, 2> leaning_turn_stops(const LeaningTurn& t) {
  const TurnEnd a = turn_end(t.path, t.path.t0, t.depth), b = turn_end(t.path, t.path.t1, t.depth);
  std::array<CornerStop, 2> out{CornerStop{a.centre, t.path.vertex, true, a.back - a.foot},
                                CornerStop{b.centre, t.path.vertex, true, b.back - b.foot}};
  // The fillet along a wall leaning back stops short of its end section: the piece takes its round on from there.
  if (t.fold) out[t.fold->second ? 1 : 0].centre += fold_run(t.path, t.fold->second) * t.fold->stop;
  for (CornerStop& s : out) s.leaning = true;
  return out;
}

namespace {

// One solid of the turn's piece: the patches from k0 to k1, each with its skirt down to the depth, closed at each
// end by a straight tool's end section (at the path's ends) or by the section where the contact on the edge turns
// back (which holds the edge), by the walls' planes between the edge and the straight tools' backs, and by the
// bottom.
Result<topo::Solid> turn_lobe(const LeaningTurn& t, std::size_t k0, std::size_t k1) {
  const LeaningPath& path = t.path;
  const double depth = t.depth;
  const std::size_t m = t.surface.patches.size();
  const Vec3 below = -path.up * depth;
  const Vec3 deep = path.vertex - path.rise * (depth / path.rise.dot(path.up));
  const TurnEnd a = turn_end(path, path.t0, depth), b = turn_end(path, path.t1, depth);
  std::vector<Vec3> contacts;
  for (const double s : t.surface.breaks) contacts.push_back(path.on_edge(s));
  const auto height = [&](Vec3 q) { return (q - path.vertex).dot(path.up); };

  topo::builder::Builder bld;
  std::vector<Piece> lowered_pieces;
  for (std::size_t k = k0; k < k1; ++k) {
    const auto& s = t.surface.patches[k];
    const NurbsCurve floor = side_curve(*s, true);
    const double mid = 0.5 * (t.surface.breaks[k] + t.surface.breaks[k + 1]);
    std::vector<Piece> loop{curve_piece(across_curve(*s, true), true), line_piece(contacts[k], contacts[k + 1]),
                            curve_piece(across_curve(*s, false), false), curve_piece(floor, false)};
    // The fillet's material lies away from the ball's centre.
    patch_face(bld, s, std::move(loop), [&](Vec3 q) { return path.centre(mid) - q; });
    const NurbsCurve lowered = floor.map_points([&](Vec3 q) { return q + below; });
    const auto skirt = std::make_shared<const NurbsSurface>(NurbsSurface::extrude(floor, below));
    const Vec3 f0 = floor.point(floor.t0()), f1 = floor.point(floor.t1());
    std::vector<Piece> sides{curve_piece(floor, true), line_piece(f1, f1 + below), curve_piece(lowered, false),
                             line_piece(f0 + below, f0)};
    const Vec3 out = path.on_floor(mid) - path.on_edge(mid);
    patch_face(bld, skirt, std::move(sides), [&](Vec3) { return out - path.up * out.dot(path.up); });
    lowered_pieces.push_back(curve_piece(lowered, true));
  }
  // The ends, and the bottom's run past them from the skirt's foot to the point under the edge.
  std::vector<Piece> first_run, last_run;
  if (k0 == 0) {
    plane_face(bld, a.centre, -path.tangent(path.t0),
               {curve_piece(across_curve(*t.surface.patches.front(), true), true), line_piece(a.on_edge, a.back),
                line_piece(a.back, a.on_floor + below), line_piece(a.on_floor + below, a.on_floor)});
    first_run = {line_piece(a.on_floor + below, a.back), line_piece(a.back, deep)};
  } else {
    const double at = t.surface.breaks[k0];
    const Vec3 f = path.on_floor(at);
    plane_face(bld, path.centre(at), -path.tangent(at),
               {curve_piece(across_curve(*t.surface.patches[k0], true), true), line_piece(contacts[k0], deep),
                line_piece(deep, f + below), line_piece(f + below, f)});
    first_run = {line_piece(f + below, deep)};
  }
  if (k1 == m) {
    plane_face(bld, b.centre, path.tangent(path.t1),
               {curve_piece(across_curve(*t.surface.patches.back(), false), true), line_piece(b.on_edge, b.back),
                line_piece(b.back, b.on_floor + below), line_piece(b.on_floor + below, b.on_floor)});
    last_run = {line_piece(deep, b.back), line_piece(b.back, b.on_floor + below)};
  } else {
    const double at = t.surface.breaks[k1];
    const Vec3 f = path.on_floor(at);
    plane_face(bld, path.centre(at), path.tangent(at),
               {curve_piece(across_curve(*t.surface.patches[k1 - 1], false), true), line_piece(contacts[k1], deep),
                line_piece(deep, f + below), line_piece(f + below, f)});
    last_run = {line_piece(deep, f + below)};
  }
  // The walls' planes from the edge down to the depth, facing into the boss. Along the edge each runs from its
  // straight tool's contact down past the patches' contacts on its side to the lowest, then on to the depth.
  std::size_t low = k0;
  for (std::size_t k = k0 + 1; k <= k1; ++k)
    if (height(contacts[k]) < height(contacts[low])) low = k;
  if (k0 == 0) {
    std::vector<Piece> wall{line_piece(a.back, a.on_edge)};
    for (std::size_t k = 0; k < low; ++k) wall.push_back(line_piece(contacts[k], contacts[k + 1]));
    wall.push_back(line_piece(contacts[low], deep));
    wall.push_back(line_piece(deep, a.back));
    plane_face(bld, a.on_edge, -(a.centre - a.on_edge).unit(), std::move(wall));
  }
  if (k1 == m) {
    std::vector<Piece> wall{line_piece(b.on_edge, b.back), line_piece(b.back, deep), line_piece(deep, contacts[low])};
    for (std::size_t k = low; k < m; ++k) wall.push_back(line_piece(contacts[k], contacts[k + 1]));
    plane_face(bld, b.on_edge, -(b.centre - b.on_edge).unit(), std::move(wall));
  }
  std::vector<Piece> bottom = std::move(first_run);
  for (Piece& p : last_run) bottom.push_back(std::move(p));
  for (Piece& p : run_back(std::move(lowered_pieces))) bottom.push_back(std::move(p));
  plane_face(bld, path.vertex + below, -path.up, std::move(bottom));
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(bld).checked());
  const auto problems = topo::validate::check(piece, false);
  if (!problems.empty())
    return std::unexpected(Error::failed("the fillet round a leaning edge: " + topo::validate::joined(problems)));
  return piece;
}

}  // namespace

// Whether the tube's section at t turns over somewhere across (its points there run back against the path).
bool section_folds(const LeaningPath& path, double t) {
  const double h = LEAN_STEP * (path.t1 - path.t0);
  const TubeSection ahead = tube_section_at(path, t + h), behind = tube_section_at(path, t - h);
  const Vec3 along = path.tangent(t);
  for (int i = 0; i <= LEAN_FOLD_ACROSS; ++i) {
    const double u = static_cast<double>(i) / LEAN_FOLD_ACROSS;
    if ((section_point(path, ahead, u) - section_point(path, behind, u)).dot(along) < 0.0) return true;
  }
  return false;
}

// The largest gap from the tube of the part lofted through the sections at turns, and from the round of its side
// across (u) at `crease` (0 or 1) where that side follows the crease.
double part_gap(const LeaningPath& path, bool second, const NurbsSurface& s, std::span<const double> turns, double crease) {
  double worst = 0.0;
  const EndRound round = end_round(path, second);
  const std::size_t along = 2 * (turns.size() - 1);
  for (std::size_t k = 0; k < along; ++k) {
    const double v = (static_cast<double>(k) + 0.5) / static_cast<double>(along);
    const double guess = turns.front() + (turns.back() - turns.front()) * v;
    for (std::size_t i = 0; i <= LEAN_CHECK_CELLS; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(LEAN_CHECK_CELLS);
      const Vec3 q = s.eval(u, v);
      const double t = nearest_on_ellipse(path, q, guess);
      worst = std::max(worst, std::abs(path.centre(t).distance(q) - path.r));
    }
    worst = std::max(worst, std::abs(round.gap(s.eval(crease, v))));
  }
  return worst;
}

// The tube about the crease in three parts that do not turn over: beside the end on the leaning wall, the strips
// either side of the dip (the floor's, from the floor contact to the crease, and the edge's, from the crease to the
// edge contact) out to a section past which the tube no longer turns over; from there on the tube whole, less the
// crease's tip. Each part's v rises with the path parameter.
struct CreasedTube {
  NurbsSurface floor_strip, edge_strip, whole;
  NurbsCurve tip;
  double split = 0.0;
};

Result<CreasedTube> creased_tube(const LeaningPath& path, bool second) {
  const auto failed = [](const char* why) -> Result<CreasedTube> {
    return std::unexpected(Error::failed(std::string("the fillet round a leaning edge: ") + why));
  };
  for (std::size_t n = LEAN_CREASE_FIRST; n <= LEAN_CREASE_MOST; n = 2 * n - 1) {
    const auto crease = leaning_crease(path, second, n);
    if (!crease) return failed("its tube's crease is not found");
    const auto& pts = crease->points;
    // The first section from the end past which no section turns over.
    std::size_t split = 0;
    for (std::size_t k = n - 1; k-- > 1;) {
      bool folds = false;
      for (int j = 0; j <= LEAN_FOLD_SECTIONS && !folds; ++j)
        folds = section_folds(path, pts[k].turn + (crease->reach - pts[k].turn) * j / LEAN_FOLD_SECTIONS);
      if (folds) break;
      split = k;
    }
    if (split == 0 || split + 3 > n) continue;
    std::vector<double> turns;
    std::vector<std::pair<double, double>> floor_spans, edge_spans;
    for (std::size_t k = 0; k <= split; ++k) {
      turns.push_back(pts[k].turn);
      floor_spans.emplace_back(0.0, pts[k].across);
      edge_spans.emplace_back(pts[2 * (n - 1) - k].across, 1.0);
    }
    if (!second) {
      // Rising from the end at t0.
    } else {
      std::reverse(turns.begin(), turns.end());
      std::reverse(floor_spans.begin(), floor_spans.end());
      std::reverse(edge_spans.begin(), edge_spans.end());
    }
    auto floor_strip = part_loft(path, turns, floor_spans);
    auto edge_strip = part_loft(path, turns, edge_spans);
    if (!floor_strip || !edge_strip) return failed("its tube's strips beside the crease cannot be lofted");
    if (!(part_gap(path, second, *floor_strip, turns, 1.0) <= LEAN_FIT) ||
        !(part_gap(path, second, *edge_strip, turns, 0.0) <= LEAN_FIT))
      continue;
    auto tip = crease_curve_through(path, second, std::span(pts).subspan(split, 2 * (n - 1 - split) + 1));
    if (!tip || !(tip->error <= 0.5 * LEAN_FIT)) continue;
    const double at = pts[split].turn;
    BASE_ASSIGN_OR_RETURN(auto whole, fitted_tube(path, second ? path.t0 : at, second ? at : path.t1));
    return CreasedTube{std::move(*floor_strip), std::move(*edge_strip), std::move(whole.first), std::move(tip->curve), at};
  }
  return failed("its tube's parts about the crease do not fit within the tolerance");
}

// Whether the piece keeps out of the balls about the crease: points a little off each of its points, inside a
// ball of the path or of the leaning wall's fillet behind its end section, lie out of the piece.
bool clear_of_balls(const topo::Solid& piece, const LeaningPath& path, bool second) {
  const auto crease = leaning_crease(path, second, LEAN_CHECK_CREASE);
  if (!crease) return false;
  const auto index = query::SolidIndex::new_(piece);
  const double end_t = second ? path.t1 : path.t0;
  const Vec3 end = path.centre(end_t), run = fold_run(path, second);
  const double r = path.r, span = path.t1 - path.t0;
  const EndRound round = end_round(path, second);
  for (const CreasePoint& q : crease->points)
    for (int i = 0; i < LEAN_CHECK_WAYS; ++i) {
      // A spiral of even spread over the sphere.
      const double z = 1.0 - (2.0 * i + 1.0) / LEAN_CHECK_WAYS, rho = std::sqrt(1.0 - z * z);
      const double a = i * math::PI * (3.0 - std::sqrt(5.0));
      const Vec3 d{rho * std::cos(a), rho * std::sin(a), z};
      for (const double by : {LEAN_CHECK_NEAR, 4.0 * LEAN_CHECK_NEAR, 10.0 * LEAN_CHECK_NEAR}) {
        const Vec3 p = q.at + d * (by * r);
        const auto off = [&](double t) { return path.centre(t).distance(p); };
        const auto near = geom::intersect::golden_min(off, std::max(path.t0, q.turn - 0.1 * span), std::min(path.t1, q.turn + 0.1 * span));
        const bool in_ball = near.second < r * (1.0 - LEAN_CHECK_SLACK) ||
                             ((p - end).dot(run) > 0.0 && round.gap(p) < -LEAN_CHECK_SLACK * r);
        if (in_ball && index.classify(p) == topo::facepoly::Loc::In) return false;
      }
    }
  // And over the dip, between the tube and the round, where the round's balls hold every point.
  for (int k = 1; k < LEAN_CHECK_DIP; ++k) {
    const double t = end_t + (crease->reach - end_t) * k / LEAN_CHECK_DIP;
    const auto dip = crease_span(path, second, t);
    if (!dip) continue;
    const TubeSection sec = tube_section_at(path, t);
    for (int i = 1; i < LEAN_CHECK_DIP; ++i) {
      const Vec3 q = section_point(path, sec, dip->first + (dip->second - dip->first) * i / LEAN_CHECK_DIP);
      const double gap = round.gap(q);
      if (!(gap < -2.0 * LEAN_CHECK_SLACK * r)) continue;
      const Vec3 p = q + (q - path.centre(t)).unit() * (0.5 * -gap);
      if (index.classify(p) == topo::facepoly::Loc::In) return false;
    }
  }
  return true;
}

// The piece where the tube creases with the round of the fillet along a wall leaning back (one patch): the tube in
// parts that leave out its dip, that round taken on from the end section back to the fillet's stop (the crease lies
// between), the piece closed there by the stop's section, its side under the floor contact, that wall's plane and
// the bottom run on to the stop with it.
Result<topo::Solid> creased_lobe(const LeaningTurn& t) {
  const LeaningPath& path = t.path;
  const LeaningFold& fold = *t.fold;
  const bool second = fold.second;
  const double depth = t.depth;
  BASE_ASSIGN_OR_RETURN(const CreasedTube tube, creased_tube(path, second));
  const Vec3 below = -path.up * depth;
  const Vec3 deep = path.vertex - path.rise * (depth / path.rise.dot(path.up));
  const TurnEnd a = turn_end(path, path.t0, depth), b = turn_end(path, path.t1, depth);
  const TurnEnd& lean = second ? b : a;
  const Vec3 run = fold_run(path, second), shift = run * fold.stop;
  const Vec3 k0 = path.on_edge(path.t0), k1 = path.on_edge(path.t1), ks = path.on_edge(tube.split);
  const auto sf = std::make_shared<const NurbsSurface>(tube.floor_strip);
  const auto se = std::make_shared<const NurbsSurface>(tube.edge_strip);
  const auto wh = std::make_shared<const NurbsSurface>(tube.whole);
  // The strips' sides: across at the end and at the split, along the floor and the crease.
  const bool end_first = !second;
  const Piece sf_end = curve_piece(across_curve(*sf, end_first), true), sf_cut = curve_piece(across_curve(*sf, !end_first), true);
  const Piece se_end = curve_piece(across_curve(*se, end_first), true), se_cut = curve_piece(across_curve(*se, !end_first), true);
  const NurbsCurve sf_floor_c = side_curve(*sf, true), wh_floor_c = side_curve(*wh, true);
  const Piece sf_floor = curve_piece(sf_floor_c, true), sf_crease = curve_piece(side_curve(*sf, false), true);
  const Piece se_crease = curve_piece(side_curve(*se, true), true);
  const Piece tip = curve_piece(tube.tip, true);
  const Piece wh_far = curve_piece(across_curve(*wh, second), true), wh_floor = curve_piece(wh_floor_c, true);
  const bool to_edge = !(std::abs(se_end.t1 - se_end.t0) > 0.0) ||
                       se_end.curve.eval(se_end.t0).distance(se_end.curve.eval(se_end.t1)) < tol::LINEAR;
  // The end circle's ends and the stop's circle.
  const Vec3 ex = (lean.on_floor - lean.centre).unit();
  Vec3 ey = lean.on_edge - lean.centre;
  ey = (ey - ex * ey.dot(ex)).unit();
  const double full = std::atan2(ey.dot(lean.on_edge - lean.centre), ex.dot(lean.on_edge - lean.centre));
  const Piece far_arc{Curve::Circle{Frame{lean.centre + shift, ex, ey, ex.cross(ey)}, path.r}, 0.0, full};
  const Vec3 fq = lean.on_floor + shift, kq = lean.on_edge + shift, backq = lean.back + shift;
  const Vec3 f0 = path.on_floor(path.t0), f1 = path.on_floor(path.t1);

  topo::builder::Builder bld;
  const auto tube_face = [&](const std::shared_ptr<const NurbsSurface>& s, double ta, double tb, std::vector<Piece> loop) {
    const double mid = 0.5 * (ta + tb);
    patch_face(bld, s, std::move(loop), [&](Vec3 q) { return path.centre(mid) - q; });
  };
  const double ts = tube.split;
  if (!second) {
    tube_face(sf, path.t0, ts, {sf_end, sf_crease, backwards(sf_cut), backwards(sf_floor)});
    std::vector<Piece> strip;
    if (!to_edge) strip.push_back(se_end);
    strip.insert(strip.end(), {line_piece(k0, ks), backwards(se_cut), backwards(se_crease)});
    tube_face(se, path.t0, ts, std::move(strip));
    tube_face(wh, ts, path.t1, {sf_cut, tip, se_cut, line_piece(ks, k1), backwards(wh_far), backwards(wh_floor)});
  } else {
    tube_face(sf, ts, path.t1, {sf_cut, sf_crease, backwards(sf_end), backwards(sf_floor)});
    std::vector<Piece> strip{se_cut, line_piece(ks, k1)};
    if (!to_edge) strip.push_back(backwards(se_end));
    strip.push_back(backwards(se_crease));
    tube_face(se, ts, path.t1, std::move(strip));
    tube_face(wh, path.t0, ts,
              {wh_far, line_piece(k0, ks), backwards(se_cut), backwards(tip), backwards(sf_cut), backwards(wh_floor)});
  }
  // Under the floor contact, down to the depth.
  std::vector<Piece> lowered;
  for (const auto& [floor, ta, tb] : {std::tuple{&sf_floor_c, second ? ts : path.t0, second ? path.t1 : ts},
                                      std::tuple{&wh_floor_c, second ? path.t0 : ts, second ? ts : path.t1}}) {
    const NurbsCurve low = floor->map_points([&](Vec3 q) { return q + below; });
    const auto skirt = std::make_shared<const NurbsSurface>(NurbsSurface::extrude(*floor, below));
    const Vec3 p0 = floor->point(floor->t0()), p1 = floor->point(floor->t1());
    std::vector<Piece> sides{curve_piece(*floor, true), line_piece(p1, p1 + below), curve_piece(low, false),
                             line_piece(p0 + below, p0)};
    const double mid = 0.5 * (ta + tb);
    const Vec3 out = path.on_floor(mid) - path.on_edge(mid);
    patch_face(bld, skirt, std::move(sides), [&](Vec3) { return out - path.up * out.dot(path.up); });
    lowered.push_back(curve_piece(low, true));
  }
  // The round taken on to the stop, less the notch the tube's balls cut behind the end section.
  {
    std::vector<Piece> loop;
    if (!second) {
      loop = {sf_end, sf_crease, tip, backwards(se_crease)};
      if (!to_edge) loop.push_back(se_end);
    } else {
      loop = {sf_end, backwards(sf_crease), tip, se_crease};
      if (!to_edge) loop.push_back(se_end);
    }
    loop.insert(loop.end(), {line_piece(lean.on_edge, kq), backwards(far_arc), line_piece(fq, lean.on_floor)});
    const double half = 0.5 * full;
    const Vec3 middle = ex * std::cos(half) + ey * std::sin(half);
    if (loop_area(loop, -middle) < 0.0) loop = run_back(std::move(loop));
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
    bld.face_from_curves(Surface::Cylinder{Frame::new_(lean.centre, run, ex), path.r}, true, loops, 0);
  }
  Vec3 side = run.cross(path.up).unit();
  if (side.dot(lean.on_floor - lean.on_edge) < 0.0) side = -side;
  plane_face(bld, lean.on_floor, side,
             {line_piece(lean.on_floor, fq), line_piece(fq, fq + below), line_piece(fq + below, lean.on_floor + below),
              line_piece(lean.on_floor + below, lean.on_floor)});
  plane_face(bld, lean.centre + shift, run,
             {far_arc, line_piece(kq, backq), line_piece(backq, fq + below), line_piece(fq + below, fq)});
  // The other end's section.
  if (!second)
    plane_face(bld, b.centre, path.tangent(path.t1),
               {wh_far, line_piece(b.on_edge, b.back), line_piece(b.back, f1 + below), line_piece(f1 + below, f1)});
  else
    plane_face(bld, a.centre, -path.tangent(path.t0),
               {wh_far, line_piece(a.on_edge, a.back), line_piece(a.back, f0 + below), line_piece(f0 + below, f0)});
  // The walls' planes from the edge down to the depth, the leaning one's run on to the stop. Where the other
  // wall's fillet runs on past the vertex, that wall's plane holds the leaning wall's end section, and the part of
  // it beside the corner, past the other end section, is the top of the round taken on: it faces out of the boss.
  const auto height = [&](Vec3 q) { return (q - path.vertex).dot(path.up); };
  const bool low_first = height(k0) <= height(k1);
  const Vec3 low = low_first ? k0 : k1;
  const TurnEnd& other_end = second ? a : b;
  const Vec3 lean_normal = (lean.centre - lean.on_edge).unit(), other_normal = (other_end.centre - other_end.on_edge).unit();
  const bool runs_on = lean_normal.dot(other_end.foot - path.vertex) > tol::LINEAR;
  if (runs_on && !(std::abs(run.dot(other_normal)) > 1.0 - LEAN_SINE))
    return std::unexpected(Error::failed("the fillet round a leaning edge: the other wall's fillet runs on past the "
                                         "corner across the leaning wall's fillet"));
  const Vec3 other_out = runs_on ? other_normal : -other_normal;
  const std::vector<Piece> up_edge{line_piece(k0, ks), line_piece(ks, k1)};
  if (!second) {
    std::vector<Piece> wall{line_piece(backq, kq), line_piece(kq, k0)};
    if (!low_first) wall.insert(wall.end(), up_edge.begin(), up_edge.end());
    wall.insert(wall.end(), {line_piece(low, deep), line_piece(deep, backq)});
    plane_face(bld, k0, -lean_normal, std::move(wall));
    std::vector<Piece> other{line_piece(b.on_edge, b.back), line_piece(b.back, deep), line_piece(deep, low)};
    if (low_first) other.insert(other.end(), up_edge.begin(), up_edge.end());
    plane_face(bld, k1, other_out, std::move(other));
  } else {
    std::vector<Piece> wall{line_piece(k1, kq), line_piece(kq, backq), line_piece(backq, deep), line_piece(deep, low)};
    if (low_first) wall.insert(wall.end(), up_edge.begin(), up_edge.end());
    plane_face(bld, k1, -lean_normal, std::move(wall));
    std::vector<Piece> other{line_piece(a.back, a.on_edge)};
    if (!low_first) other.insert(other.end(), up_edge.begin(), up_edge.end());
    other.insert(other.end(), {line_piece(low, deep), line_piece(deep, a.back)});
    plane_face(bld, k0, other_out, std::move(other));
  }
  std::vector<Piece> bottom;
  if (!second)
    bottom = {line_piece(f0 + below, fq + below), line_piece(fq + below, backq), line_piece(backq, deep),
              line_piece(deep, b.back), line_piece(b.back, f1 + below), backwards(lowered[1]), backwards(lowered[0])};
  else
    bottom = {line_piece(f0 + below, a.back), line_piece(a.back, deep), line_piece(deep, backq),
              line_piece(backq, fq + below), line_piece(fq + below, f1 + below), backwards(lowered[0]),
              backwards(lowered[1])};
  plane_face(bld, path.vertex + below, -path.up, std::move(bottom));
  BASE_ASSIGN_OR_RETURN(auto piece, std::move(bld).checked());
  const auto problems = topo::validate::check(piece, false);
  if (!problems.empty())
    return std::unexpected(Error::failed("the fillet round a leaning edge: " + topo::validate::joined(problems)));
  if (!clear_of_balls(piece, path, second))
    return std::unexpected(Error::failed("the fillet round a leaning edge: its piece reaches into the rolling balls"));
  return piece;
}

Result<std::vector<topo::Solid>> leaning_turn_tool(const LeaningTurn& t, std::uint64_t tag) {
  if (t.fold) {
    if (!t.fold->piece) return std::unexpected(Error::failed("the fillet round a leaning edge: its piece is not built"));
    return std::vector<topo::Solid>{topo::naming::tag_solid(*t.fold->piece, tag)};
  }
  const std::size_t m = t.surface.patches.size();
  // Where the contact on the edge runs down and up again, the two legs touch each other only along the edge: one
  // solid each, split by the section through the fold (which holds the edge).
  std::vector<std::pair<std::size_t, std::size_t>> lobes;
  if (m == 2) {
    lobes = {{0, 1}, {1, 2}};
  } else {
    lobes = {{0, m}};
  }
  std::vector<topo::Solid> out;
  for (const auto& [k0, k1] : lobes) {
    BASE_ASSIGN_OR_RETURN(auto lobe, turn_lobe(t, k0, k1));
    out.push_back(topo::naming::tag_solid(lobe, tag));
  }
  return out;
}

}  // namespace cadkernel::ops::blend
