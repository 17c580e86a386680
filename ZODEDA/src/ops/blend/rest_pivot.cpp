// The ball resting on a short wall's end edge as it pivots over the plate's top side edge: its path and the crossing
// of its pipe before and after the fold.
#include "cadkernel/ops/blend/rest_pivot.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Greatest |cos| for two directions to be taken as square.
constexpr double REST_PIVOT_SQUARE = 1e-9;
// Samples over the pivot past the fold for where the dip closes, across a section between its sides, and of the
// path for the centres about a point; halvings of a crossing.
constexpr int REST_PIVOT_SAMPLES = 64;
constexpr int REST_PIVOT_BISECTIONS = 80;
// In radii: the least depth of a dip, how near a ball a section's end lies on it, and how far inside a ball past
// the fold the crease may not lie.
constexpr double REST_PIVOT_SLIVER = 1e-9;
// In radii: how far inside the balls before the fold a point of their pipe lies to be taken as hidden in them.
constexpr double REST_PIVOT_HIDDEN = 1e-12;

}  // namespace

std::optional<RestPivot> RestPivot::new_(Vec3 l, Vec3 dir, Vec3 side, Vec3 top, Vec3 u, Vec3 wall, Vec3 towards,
                                         double r, double down) {
  if (!(r > 0.0) || !(down >= 0.0) || !(dir.length() > 0.0) || !(side.length() > 0.0) || !(top.length() > 0.0) ||
      !(wall.length() > 0.0))
    return std::nullopt;
  Vec3 d = dir.unit();
  const Vec3 s = side.unit(), n = top.unit(), w = wall.unit();
  if (std::abs(d.dot(s)) > REST_PIVOT_SQUARE || std::abs(d.dot(n)) > REST_PIVOT_SQUARE ||
      std::abs(s.dot(n)) > REST_PIVOT_SQUARE || std::abs(w.dot(n)) > REST_PIVOT_SQUARE)
    return std::nullopt;
  const double way = towards.dot(d);
  if (way == 0.0 || !std::isfinite(way)) return std::nullopt;
  if (way < 0.0) d = -d;
  const Vec3 o = l + d * (u - l).dot(d);
  const double past = (u - o).dot(s);
  if (!(past > 0.0) || !(past < r)) return std::nullopt;
  RestPivot out{.o = o, .along = d, .side = s, .top = n, .past = past, .r = r, .down = down};
  // The wall's normal leans back over the plate and faces the ball's side of U.
  out.handover = std::atan2(w.dot(s), w.dot(d));
  if (!(out.handover < 0.0) || !(out.handover > -math::PI / 2.0)) return std::nullopt;
  out.from = std::min(past + r * std::sin(out.handover), 0.0) - r;
  return out;
}

double RestPivot::fold() const { return 1.0 + std::asin(past / r) / (math::PI / 2.0); }

namespace {

// The outward normal of a plane face.
std::optional<Vec3> rest_pivot_plane(const topo::Solid& solid, std::size_t f, Vec3 at) {
  if (!solid.faces[f].surface.as<geom::surface::Surface::Plane>()) return std::nullopt;
  return solid.faces[f].normal_at(at);
}

// The face across edge i from face f, where the edge has two uses.
std::optional<std::size_t> rest_pivot_across(const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t i,
                                             std::size_t f) {
  if (uses[i].size() != 2) return std::nullopt;
  return uses[i][0].face == f ? uses[i][1].face : uses[i][0].face;
}

// Whether face f runs back from its straight edge i behind the plane with normal n through the edge: loops run
// counter-clockwise about the outward normal, so the face lies to the left of its use of the edge. The top runs back
// from L over the plate, not out past the side (as the face under a wall's box would).
bool rest_pivot_behind(const topo::Solid& solid, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
                       std::size_t i, Vec3 normal, Vec3 n) {
  const topo::Edge& edge = solid.edges[i];
  for (const topo::EdgeUse& use : uses[i]) {
    if (use.face != f) continue;
    const Vec3 d = solid.vertices[edge.v1] - solid.vertices[edge.v0];
    return normal.cross(use.fwd ? d : -d).dot(n) < 0.0;
  }
  return false;
}

}  // namespace

std::optional<PivotCorner> pivot_corner(const topo::Solid& solid, std::size_t e, double r, std::optional<Vec3> at) {
  if (e >= solid.edges.size() || !(r > 0.0)) return std::nullopt;
  const topo::Edge& edge = solid.edges[e];
  const auto uses = solid.edge_faces();
  if (!edge.curve.as<geom::curve::Curve::Line>() || uses[e].size() != 2) return std::nullopt;
  const Vec3 a = solid.vertices[edge.v0], b = solid.vertices[edge.v1];
  if (!(a.distance(b) > 0.0)) return std::nullopt;
  const Vec3 z = (b - a).unit();
  const auto straight = [&](std::size_t i) { return solid.edges[i].curve.as<geom::curve::Curve::Line>() != nullptr; };
  for (int j = 0; j < 2; ++j) {
    const std::size_t side = uses[e][j].face, wall = uses[e][1 - j].face;
    const auto ns = rest_pivot_plane(solid, side, a), nw = rest_pivot_plane(solid, wall, a);
    if (!ns || !nw || !(1.0 + ns->dot(*nw) > REST_PIVOT_SQUARE)) continue;
    // The ball touching both planes, a radius off each, and its contact on the wall.
    const Vec3 contact = a + (*ns + *nw) * (r / (1.0 + ns->dot(*nw))) - *nw * r;
    for (const auto& loop : solid.faces[wall].loops)
      for (const topo::Coedge c : loop) {
        const topo::Edge& ue = solid.edges[c.edge];
        if (c.edge == e || !straight(c.edge)) continue;
        const Vec3 u0 = ue.curve.eval(ue.t0), u1 = ue.curve.eval(ue.t1);
        if (!(u0.distance(u1) > 0.0) || std::abs((u1 - u0).unit().dot(z)) < 1.0 - REST_PIVOT_SQUARE) continue;
        const double past = (u0 - a).dot(*ns);
        const Vec3 out = (u0 - a) - z * (u0 - a).dot(z);
        if (!(past > 0.0) || !(past < r) || !((contact - u0).dot(out) > 0.0)) continue;
        const auto end = rest_pivot_across(uses, c.edge, wall);
        if (!end) continue;
        // L at the end of e where the side meets a top square to e, facing out of that end.
        for (const auto& [v, up] : {std::pair{edge.v0, -z}, std::pair{edge.v1, z}}) {
          if (at && !(solid.vertices[v].distance(*at) < tol::SECOND)) continue;
          for (const auto& side_loop : solid.faces[side].loops)
            for (const topo::Coedge k : side_loop) {
              const topo::Edge& le = solid.edges[k.edge];
              if (k.edge == e || !straight(k.edge) || (le.v0 != v && le.v1 != v)) continue;
              const Vec3 l0 = solid.vertices[le.v0], l1 = solid.vertices[le.v1];
              if (!(l0.distance(l1) > 0.0) || std::abs((l1 - l0).unit().dot(z)) > REST_PIVOT_SQUARE) continue;
              const auto top = rest_pivot_across(uses, k.edge, side);
              if (!top) continue;
              const auto nt = rest_pivot_plane(solid, *top, solid.vertices[v]);
              if (!nt || !(nt->dot(up) > 1.0 - REST_PIVOT_SQUARE) ||
                  !rest_pivot_behind(solid, uses, *top, k.edge, *nt, *ns))
                continue;
              auto pivot = RestPivot::new_(solid.vertices[v], l1 - l0, *ns, *nt, u0, *nw, *nw, r);
              if (pivot) return PivotCorner{*pivot, side, wall, *end, *top, k.edge, c.edge};
            }
        }
      }
  }
  return std::nullopt;
}

namespace {

// Where the centre lies at cross offset b (along the side's normal from L) a radius from U and clear of the box:
// its place along L and the unit direction from the box to it. Within the right angle of U's two faces the centre
// lies on the cylinder about U, before it on the wall's offset plane, past it on the end face's.
std::pair<double, Vec3> rest_pivot_place(const RestPivot& p, double b) {
  const double beta = b - p.past, r = p.r, h = p.handover;
  if (beta < r * std::sin(h))
    return {(r - beta * std::sin(h)) / std::cos(h), p.along * std::cos(h) + p.side * std::sin(h)};
  if (beta > r * std::cos(h))
    return {(r - beta * std::cos(h)) / -std::sin(h), p.side * std::cos(h) - p.along * std::sin(h)};
  const double a = std::sqrt(std::max(r * r - beta * beta, 0.0));
  return {a, (p.along * a + p.side * beta) / r};
}

}  // namespace

double RestPivot::cross(double t) const {
  if (t <= 1.0) return from * (1.0 - std::clamp(t, 0.0, 1.0));
  if (t <= 2.0) return r * std::sin((t - 1.0) * math::PI / 2.0);
  return r;
}

Vec3 RestPivot::centre(double t) const {
  const Vec3 at = o + along * rest_pivot_place(*this, cross(t)).first + side * cross(t);
  if (t <= 1.0) return at + top * r;
  if (t <= 2.0) return at + top * (r * std::cos((t - 1.0) * math::PI / 2.0));
  return at - top * ((t - 2.0) * r);
}

std::pair<Vec3, Vec3> RestPivot::contacts(double t) const {
  const Vec3 to_box = -rest_pivot_place(*this, cross(t)).second;
  if (t <= 1.0) return {-top, to_box};
  if (t <= 2.0) {
    const double f = (t - 1.0) * math::PI / 2.0;
    return {-(side * std::sin(f) + top * std::cos(f)), to_box};
  }
  return {-side, to_box};
}

Vec3 RestPivot::envelope(double t, double across) const {
  const auto [a, b] = contacts(t);
  const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  if (!(w > 1e-12)) return centre(t) + a * r;
  const Vec3 dir = (a * std::sin((1.0 - across) * w) + b * std::sin(across * w)) / std::sin(w);
  return centre(t) + dir * r;
}

double RestPivot::gap(Vec3 p, double t0, double t1) const {
  const auto far = [&](double t) { return centre(t).distance(p); };
  // The path bends where its stages meet: the nearest centre is sought on each stage's share of [t0, t1].
  double least = INFINITY;
  for (const auto& [lo, hi] : {std::pair{0.0, 1.0}, std::pair{1.0, 2.0}, std::pair{2.0, end()}}) {
    const double a = std::max(lo, t0), b = std::min(hi, t1);
    if (!(b >= a)) continue;
    // Each well refined: the nearest of two nearly as near places may be the other one.
    const double here = least_over(far, a, b);
    least = std::min(least, here);
  }
  return least - r;
}

namespace {

// Where the stretch of section t before the fold (or the fold's own) inside the balls before the fold ends towards
// the box, as a fraction across, found from its deepest point: none where no point of the section is inside them.
std::optional<double> rest_pivot_hidden_to(const RestPivot& p, double t) {
  const double fold = p.fold(), hidden = REST_PIVOT_HIDDEN * p.r;
  const auto g = [&](double across) { return p.gap(p.envelope(t, across), 0.0, fold); };
  const auto [deep, depth] = least_at(g, 0.0, 1.0);
  if (!(depth < -hidden)) return std::nullopt;
  double a = deep, b = 1.0;
  for (int i = 0; i < REST_PIVOT_BISECTIONS && b - a > 1e-16; ++i) {
    const double m = 0.5 * (a + b);
    (g(m) < -hidden ? a : b) = m;
  }
  return 0.5 * (a + b);
}

}  // namespace

namespace {

// The gap of section t's points from the balls before the fold, by the fraction across.
auto rest_pivot_section(const RestPivot& p, double t) {
  return [&p, t, fold = p.fold()](double across) { return p.gap(p.envelope(t, across), 0.0, fold); };
}

// Where the dip past the fold closes: none where it does not close once on the path past the fold.
std::optional<double> rest_pivot_closes(const RestPivot& p) {
  const double fold = p.fold(), last = p.end();
  const double least = REST_PIVOT_SLIVER * p.r;
  const auto dips = [&](double t) { return least_at(rest_pivot_section(p, t), 0.0, 1.0).second < -least; };
  // The dip starts at the fold, where the section lies on balls before it throughout, and closes once on the pivot.
  const double span = last - fold;
  if (!dips(fold + span / REST_PIVOT_SAMPLES)) return std::nullopt;
  int open = 1;
  while (open < REST_PIVOT_SAMPLES && dips(fold + span * (open + 1) / REST_PIVOT_SAMPLES)) ++open;
  if (open == REST_PIVOT_SAMPLES) return std::nullopt;
  for (int i = open + 1; i <= REST_PIVOT_SAMPLES; ++i)
    if (dips(fold + span * i / REST_PIVOT_SAMPLES)) return std::nullopt;
  double lo = fold + span * open / REST_PIVOT_SAMPLES, hi = fold + span * (open + 1) / REST_PIVOT_SAMPLES;
  for (int i = 0; i < REST_PIVOT_BISECTIONS && hi - lo > 1e-15 * span; ++i) {
    const double m = 0.5 * (lo + hi);
    (dips(m) ? lo : hi) = m;
  }
  return lo;
}

// The crease's two sides on section t past the fold, up to the close: the fractions across by L and by the box, as
// crease() describes. At the fold the side by the box is where the fold's own section leaves the balls before it and
// the side by L its contact; at the close both the dip's deepest point. None where the section leaves the balls before
// the fold between its sides.
std::optional<std::pair<double, double>> rest_pivot_sides(const RestPivot& p, double t, double closes) {
  const double r = p.r, fold = p.fold();
  if (t == fold) return std::pair{0.0, rest_pivot_hidden_to(p, fold).value_or(1.0)};
  const auto g = rest_pivot_section(p, t);
  const double deep = least_at(g, 0.0, 1.0).first;
  if (t == closes) return std::pair{deep, deep};
  // The crossing from the deepest point out towards one end of the section, or that end where the section lies on
  // the balls before the fold up to it (as on L). Towards the box the section past the fold comes out of those balls
  // where the fold's own section does, short of its contact (the end of the pipe's own crossing before the fold):
  // close to the fold, where the box end lies on the balls within a sliver, the crossing is where the section lies
  // inside them.
  const auto side = [&](double end) {
    const bool clear = g(end) > REST_PIVOT_SLIVER * r;
    if (!clear && end == 0.0) return end;
    const double below = clear ? 0.0 : -REST_PIVOT_HIDDEN * r;
    double a = deep, b = end;
    for (int i = 0; i < REST_PIVOT_BISECTIONS && std::abs(b - a) > 1e-16; ++i) {
      const double m = 0.5 * (a + b);
      (g(m) < below ? a : b) = m;
    }
    return 0.5 * (a + b);
  };
  const double u_side = side(1.0), l_side = side(0.0);
  // One dip: the section lies in the balls before the fold all the way between its sides.
  for (int i = 1; i < REST_PIVOT_SAMPLES; ++i) {
    const double across = l_side + (u_side - l_side) * i / REST_PIVOT_SAMPLES;
    if (g(across) > REST_PIVOT_SLIVER * r) return std::nullopt;
  }
  return std::pair{l_side, u_side};
}

// Whether a crease point lies on the body: clear of the balls past the fold too.
bool rest_pivot_bare(const RestPivot& p, Vec3 at) { return !(p.gap(at, p.fold(), p.end()) < -REST_PIVOT_SLIVER * p.r); }

}  // namespace

std::optional<RestPivotCrease> crease(const RestPivot& pivot, std::size_t samples) {
  if (samples < 2) return std::nullopt;
  const double fold = pivot.fold();
  const auto closes = rest_pivot_closes(pivot);
  if (!closes) return std::nullopt;
  RestPivotCrease out;
  out.closes = *closes;
  std::vector<CreasePoint> by_u, by_l;
  by_u.reserve(samples);
  by_l.reserve(samples);
  for (std::size_t k = 0; k < samples; ++k) {
    // Drawn together towards the fold and the close.
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(samples - 1)));
    const double t = k == 0 ? fold : k + 1 == samples ? out.closes : fold + (out.closes - fold) * f;
    const auto sides = rest_pivot_sides(pivot, t, out.closes);
    if (!sides) return std::nullopt;
    by_u.push_back({t, sides->second, pivot.envelope(t, sides->second)});
    by_l.push_back({t, sides->first, pivot.envelope(t, sides->first)});
  }
  for (const auto* points : {&by_u, &by_l})
    for (const CreasePoint& c : *points)
      if (!rest_pivot_bare(pivot, c.at)) return std::nullopt;
  out.points = std::move(by_u);
  for (std::size_t k = by_l.size() - 1; k-- > 0;) out.points.push_back(by_l[k]);
  return out;
}

namespace {

using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;

// Sections of a sheet: the first count, the most, and the growth of the count between tries (the error falls with
// the fourth power of their spacing); checks across a section.
constexpr std::size_t REST_PIVOT_FIRST_SECTIONS = 5;
constexpr std::size_t REST_PIVOT_LAST_SECTIONS = 257;
constexpr double REST_PIVOT_GROWTH = 1.1;
constexpr double REST_PIVOT_MOST_GROWTH = 4.0;
constexpr int REST_PIVOT_ACROSS_CHECKS = 8;

// The section at t, the great arc from the first contact to the box's, as one rational quadratic.
// The arc about c of radius r from the unit direction d0 to the point `to` (a radius from c in exact sections; within
// a fit's tolerance of it on a trim), as one rational quadratic ending on that point.
std::expected<NurbsCurve, std::string> rest_pivot_quadratic(Vec3 c, double r, Vec3 d0, Vec3 to) {
  const Vec3 d1 = (to - c).unit();
  const double cosine = std::clamp(d0.dot(d1), -1.0, 1.0);
  if (!(cosine > -1.0 + 1e-9)) return std::unexpected(std::string("a section turns through a half turn"));
  const Vec3 corner = c + (d0 + d1) * (r / (1.0 + cosine));
  return NurbsCurve::new_(2, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}, {c + d0 * r, corner, to},
                          {1.0, std::sqrt(0.5 * (1.0 + cosine)), 1.0});
}

std::expected<NurbsCurve, std::string> rest_pivot_arc(const RestPivot& p, double t) {
  const auto [d0, d1] = p.contacts(t);
  const Vec3 c = p.centre(t);
  return rest_pivot_quadratic(c, p.r, d0, c + d1 * p.r);
}

std::expected<NurbsSurface, Error> rest_pivot_fit(const RestPivot& p, double t0, double t1, double tol) {
  std::string why = "no fit within the tolerance";
  for (std::size_t n = REST_PIVOT_FIRST_SECTIONS; n <= REST_PIVOT_LAST_SECTIONS;) {
    std::vector<double> us(n);
    std::vector<NurbsCurve> sections;
    sections.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      us[i] = static_cast<double>(i) / static_cast<double>(n - 1);
      auto arc = rest_pivot_arc(p, t0 + (t1 - t0) * us[i]);
      if (!arc) return std::unexpected(Error::failed("the resting ball's pipe: " + arc.error()));
      sections.push_back(std::move(*arc));
    }
    auto lofted = NurbsSurface::loft_with_params(sections, us);
    if (!lofted) return std::unexpected(Error::failed("the resting ball's pipe: " + lofted.error()));
    auto surface = lofted->transposed();
    // The sections are exact: checked between them against the balls of the neighbouring sections (the pipe may
    // cross itself, a point of it lying inside balls further along).
    double worst = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // A little past the sheet's ends too: where the pipe folds at an end the foot may lie just beyond it.
      const double step = (t1 - t0) / static_cast<double>(n - 1);
      const double lo = std::max(t0 + (t1 - t0) * us[i] - 2.0 * step, 0.0);
      const double hi = std::min(t0 + (t1 - t0) * us[i + 1] + 2.0 * step, p.end());
      for (const double f : {0.25, 0.5, 0.75})
        for (int j = 0; j <= REST_PIVOT_ACROSS_CHECKS; ++j) {
          const Vec3 q =
              surface.eval(us[i] + f * (us[i + 1] - us[i]), static_cast<double>(j) / REST_PIVOT_ACROSS_CHECKS);
          worst = std::max(worst, pipe_off(p, q, lo, hi));
        }
    }
    if (worst <= tol) return surface;
    why = fmt::format("{} sections leave it {} off", n, base::display(worst));
    if (n == REST_PIVOT_LAST_SECTIONS) break;
    const double grow = std::min(REST_PIVOT_GROWTH * std::pow(worst / tol, 0.25), REST_PIVOT_MOST_GROWTH);
    const auto wanted = 1 + static_cast<std::size_t>(std::ceil(static_cast<double>(n - 1) * grow));
    n = std::min(REST_PIVOT_LAST_SECTIONS, std::max(n + 1, wanted));
  }
  return std::unexpected(Error::failed("the resting ball's pipe is not fitted: " + why));
}

// Where the path bends within (t0, t1): the stages' ends and where the box contact passes between the wall, U and
// the end face (the centre's cross offset past U at r sin(handover) and r cos(handover)).
std::vector<double> rest_pivot_breaks(const RestPivot& p, double t0, double t1) {
  std::vector<double> out{1.0, 2.0};
  for (const double at : {p.past + p.r * std::sin(p.handover), p.past + p.r * std::cos(p.handover)}) {
    // Over the top the cross offset runs from `from` up to 0; on the pivot it is r sin of the quarter turn.
    if (p.from < at && at < 0.0) out.push_back(1.0 - at / p.from);
    if (0.0 < at && at < p.r) out.push_back(1.0 + std::asin(at / p.r) / (math::PI / 2.0));
  }
  std::erase_if(out, [&](double t) { return !(t > t0 && t < t1); });
  std::sort(out.begin(), out.end());
  return out;
}

// The sheet holding turn t, and its u there; where t ends one sheet, that one, or (`on`) the next.
std::pair<std::size_t, double> rest_pivot_on(const std::vector<RestPivotSheet>& sheets, double t, bool on = false) {
  std::size_t k = 0;
  while (k + 1 < sheets.size() && (t > sheets[k].t1 || (on && t == sheets[k].t1))) ++k;
  const RestPivotSheet& s = sheets[k];
  return {k, std::clamp((t - s.t0) / (s.t1 - s.t0), 0.0, 1.0)};
}

// The nearest centre's t over [t0, t1] to q.
double rest_pivot_nearest(const RestPivot& p, Vec3 q, double t0, double t1) {
  return least_at([&](double t) { return p.centre(t).distance(q); }, t0, t1).first;
}

// A point of the pipe on its sheets: from its section's place (t, across) on its sheet (`on`: the next one where t
// ends one), else the nearest point of each sheet, which must lie within tol of it. On L (across 0) the point stays
// on the sheet's side along L.
std::expected<SheetPoint, Error> rest_pivot_on_sheet(const std::vector<RestPivotSheet>& sheets, Vec3 at, double t,
                                                  double across, double tol, std::string_view what, bool on = false) {
  const auto [k, u] = rest_pivot_on(sheets, t, on);
  SheetPoint best{k, u, across};
  double off = INFINITY;
  const auto consider = [&](std::size_t sheet, std::pair<double, double> uv) {
    if (across == 0.0) uv.second = 0.0;
    const double d = sheets[sheet].surface.eval(uv.first, uv.second).distance(at);
    if (d < off) off = d, best = {sheet, uv.first, uv.second};
  };
  consider(k, sheets[k].surface.closest_point_from(at, u, across));
  for (std::size_t i = 0; off > tol && i < sheets.size(); ++i) consider(i, sheets[i].surface.closest_point(at));
  if (off > tol)
    return std::unexpected(
        Error::failed(fmt::format("{} leaves the resting ball's pipe by {}", what, base::display(off))));
  return best;
}

// The fraction across section t of the pipe's point at (a radius from its centre).
double rest_pivot_fraction(const RestPivot& p, double t, Vec3 at) {
  const auto [a, b] = p.contacts(t);
  const Vec3 d = (at - p.centre(t)) / p.r;
  const double w = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  return std::acos(std::clamp(a.dot(d), -1.0, 1.0)) / w;
}

}  // namespace

// Each centre where q's distance to the path is stationary holds q in its section's plane: its circle found exactly
// by the root. Near the pipe's fold those centres merge and part from the path, the circle nearest q no longer among
// them, so the circles' distance is also searched over every well along the path.
double pipe_off(const RestPivot& p, Vec3 q, double lo, double hi) {
  const auto circle = [&](double t) {
    const auto [a, b] = p.contacts(t);
    const Vec3 n = a.cross(b), d = q - p.centre(t);
    const double z = n.length() > 0.0 ? d.dot(n.unit()) : 0.0;
    return std::hypot(std::sqrt(std::max(d.dot(d) - z * z, 0.0)) - p.r, z);
  };
  constexpr double h = 1e-6;
  const auto g = [&](double t) {
    const Vec3 tangent = p.centre(std::min(t + h, hi)) - p.centre(std::max(t - h, lo));
    return (q - p.centre(t)).dot(tangent);
  };
  constexpr int steps = REST_PIVOT_SAMPLES;
  double a = lo, ga = g(lo), best = least_over(circle, lo, hi);
  for (int i = 1; i <= steps; ++i) {
    const double b = lo + (hi - lo) * i / steps, gb = g(b);
    if ((ga <= 0.0) != (gb <= 0.0)) {
      double x = a, y = b;
      const bool rises = ga <= 0.0;
      for (int k = 0; k < REST_PIVOT_BISECTIONS && y - x > 1e-15 * (hi - lo); ++k) {
        const double m = 0.5 * (x + y);
        ((g(m) <= 0.0) == rises ? x : y) = m;
      }
      best = std::min(best, circle(0.5 * (x + y)));
    }
    a = b, ga = gb;
  }
  return best;
}

std::expected<std::vector<RestPivotSheet>, Error> pipe_sheets(const RestPivot& pivot, double t0, double t1,
                                                              double tol) {
  if (!(t0 >= 0.0) || !(t1 <= pivot.end()) || !(t1 > t0) || !(tol > 0.0))
    return std::unexpected(Error::failed("the resting ball's pipe: no span to fit"));
  std::vector<double> cuts = rest_pivot_breaks(pivot, t0, t1);
  cuts.insert(cuts.begin(), t0);
  cuts.push_back(t1);
  std::vector<RestPivotSheet> out;
  out.reserve(cuts.size() - 1);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    auto fitted = rest_pivot_fit(pivot, cuts[i], cuts[i + 1], tol);
    if (!fitted) return std::unexpected(fitted.error());
    out.push_back({cuts[i], cuts[i + 1], std::move(*fitted)});
  }
  return out;
}

std::expected<RestPivotSheets, Error> pivot_sheets(const RestPivot& pivot, std::size_t samples, double tol) {
  const auto found = crease(pivot, samples);
  if (!found) return std::unexpected(Error::failed("the resting ball's pipes do not cross in one crease"));
  const double fold = pivot.fold();
  auto before = pipe_sheets(pivot, 0.0, fold, tol);
  if (!before) return std::unexpected(before.error());
  auto after = pipe_sheets(pivot, fold, pivot.end(), tol);
  if (!after) return std::unexpected(after.error());
  RestPivotSheets out{.before = std::move(*before), .after = std::move(*after), .on_before = {}, .on_after = {}};
  out.on_before.reserve(found->points.size());
  out.on_after.reserve(found->points.size());
  // Each crease point on a sheet of each pipe: from its section's place (on the pipe past the fold its own; on the
  // one before, the nearest ball's) to the nearest point of the sheet, which must be the crease point.
  const auto place = [&](const std::vector<RestPivotSheet>& sheets, const CreasePoint& c, double t, double across) {
    return rest_pivot_on_sheet(sheets, c.at, t, across, tol, "the crease");
  };
  for (const CreasePoint& c : found->points) {
    auto on_after = place(out.after, c, c.turn, c.across);
    if (!on_after) return std::unexpected(on_after.error());
    out.on_after.push_back(*on_after);
    const double t = rest_pivot_nearest(pivot, c.at, 0.0, fold);
    const double across = c.across == 0.0 ? 0.0 : std::clamp(rest_pivot_fraction(pivot, t, c.at), 0.0, 1.0);
    auto on_before = place(out.before, c, t, across);
    if (!on_before) return std::unexpected(on_before.error());
    out.on_before.push_back(*on_before);
  }
  return out;
}

namespace {

// In radii: how far off a radius a crossing point may lie from the earlier section it crosses.
constexpr double REST_PIVOT_ON_EARLIER = 1e-9;
// Crossing points: the first count (the count doubles less one between tries) and the most.
constexpr std::size_t REST_PIVOT_CROSSING_FIRST = 9;
constexpr std::size_t REST_PIVOT_CROSSING_MOST = 257;

// The crossing at n sections on the pivot; none as own_crossing().
std::optional<std::vector<RestPivotCrossing::Point>> rest_pivot_crossing(const RestPivot& p, double wall_ends,
                                                                         std::size_t n) {
  const double fold = p.fold(), r = p.r, hidden = REST_PIVOT_HIDDEN * r;
  std::vector<RestPivotCrossing::Point> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double f = 0.5 * (1.0 - std::cos(math::PI * static_cast<double>(k) / static_cast<double>(n - 1)));
    RestPivotCrossing::Point c;
    c.turn = k + 1 == n ? fold : 1.0 + (fold - 1.0) * f;
    const auto g = [&](double across) { return p.gap(p.envelope(c.turn, across), 0.0, fold); };
    if (k == 0) {
      // The box contact at the pivot's start, where the ball came onto U.
      c.across = 1.0;
      c.earlier = wall_ends, c.earlier_across = 1.0;
    } else {
      // The stretch inside the earlier balls ends short of the box contact and is clear past its end.
      const auto to = rest_pivot_hidden_to(p, c.turn);
      if (!to || !(*to < 1.0)) return std::nullopt;
      c.across = *to;
      for (int i = 1; i < REST_PIVOT_ACROSS_CHECKS; ++i)
        if (g(c.across + (1.0 - c.across) * i / REST_PIVOT_ACROSS_CHECKS) < -hidden) return std::nullopt;
    }
    c.at = p.envelope(c.turn, c.across);
    if (k > 0) {
      // A radius from the nearest centre along the wall, square to the path there, within its section.
      const auto [s, d] = least_at([&](double t) { return p.centre(t).distance(c.at); }, 0.0, wall_ends);
      if (!(std::abs(d - r) <= REST_PIVOT_ON_EARLIER * r)) return std::nullopt;
      c.earlier = s, c.earlier_across = rest_pivot_fraction(p, s, c.at);
      if (!(c.earlier_across >= 0.0) || !(c.earlier_across <= 1.0 + REST_PIVOT_ON_EARLIER)) return std::nullopt;
      c.earlier_across = std::min(c.earlier_across, 1.0);
    }
    out.push_back(c);
  }
  return out;
}

// A cubic through the points by chord length, with its largest gap from both pipes' sheets (each between the two
// points' sections, a little past them) and from the balls before the fold, at quarters between the points.
std::optional<RestPivotCrossing> rest_pivot_crossing_fit(const RestPivot& p, std::vector<RestPivotCrossing::Point> pts) {
  std::vector<Vec3> at;
  at.reserve(pts.size());
  for (const auto& c : pts) at.push_back(c.at);
  auto fit = chord_cubic(at);
  if (!fit) return std::nullopt;
  const double fold = p.fold();
  double worst = 0.0;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const auto& a = pts[k];
    const auto& b = pts[k + 1];
    const double pad = 0.5 * (b.turn - a.turn), lo = std::min(a.earlier, b.earlier), hi = std::max(a.earlier, b.earlier);
    const double pad_earlier = 0.5 * (hi - lo) + 1e-9;
    for (const double f : {0.25, 0.5, 0.75}) {
      const Vec3 q = fit->first.point(fit->second[k] + (fit->second[k + 1] - fit->second[k]) * f);
      worst = std::max({worst, pipe_off(p, q, std::max(a.turn - pad, 0.0), std::min(b.turn + pad, fold)),
                        pipe_off(p, q, std::max(lo - pad_earlier, 0.0), hi + pad_earlier),
                        -p.gap(q, 0.0, fold)});
    }
  }
  return RestPivotCrossing{std::move(pts), std::move(fit->first), worst};
}

}  // namespace

std::optional<RestPivotCrossing> own_crossing(const RestPivot& pivot, double tol) {
  if (!(tol > 0.0)) return std::nullopt;
  // Where the ball comes onto U over the top: the centre's cross offset past U at r sin(handover).
  const double onto = pivot.past + pivot.r * std::sin(pivot.handover);
  if (!(onto < 0.0) || !(pivot.from < onto)) return std::nullopt;
  const double wall_ends = 1.0 - onto / pivot.from;
  for (std::size_t n = REST_PIVOT_CROSSING_FIRST; n <= REST_PIVOT_CROSSING_MOST; n = 2 * n - 1) {
    auto points = rest_pivot_crossing(pivot, wall_ends, n);
    if (!points) return std::nullopt;
    auto fit = rest_pivot_crossing_fit(pivot, std::move(*points));
    if (!fit) return std::nullopt;
    if (fit->error <= tol) return fit;
  }
  return std::nullopt;
}

namespace {

// Crease points of a piece: the first count and the most.
constexpr std::size_t REST_PIVOT_PIECE_FIRST = 5;
constexpr std::size_t REST_PIVOT_PIECE_MOST = 129;

// The last section past the fold, before the close, whose end by L lies on the balls before the fold, and on L: no
// later than where the path moves on down the side (t = 2), the close where it stays on L before it. The balls before
// the fold touch L from the pivot's start to the fold's contact and hold no other point of it: the end by L lies on
// them while its place along L is past the pivot's start's, which falls past the fold.
double rest_pivot_leaves(const RestPivot& p, double closes) {
  const double fold = p.fold(), last = std::min(closes, 2.0);
  if (!(last > fold)) return closes;
  const auto place = [&](double t) { return rest_pivot_place(p, p.cross(t)).first; };
  const double start = place(1.0);
  if (place(last) >= start) return closes <= 2.0 ? closes : 2.0;
  double lo = fold, hi = last;
  for (int i = 0; i < REST_PIVOT_BISECTIONS && hi - lo > 1e-16; ++i) {
    const double m = 0.5 * (lo + hi);
    (place(m) >= start ? lo : hi) = m;
  }
  return lo;
}

// One piece of the crease over sections t0 to t1 on one side (`round`: from t0 by the box through the close and back
// to t1 by L), points added until the cubic holds within tol.
std::optional<RestPivotCreasePiece> rest_pivot_piece(const RestPivot& p, double t0, double t1, bool by_l, bool round,
                                                     double closes, double leaves, double tol) {
  const double fold = p.fold(), last = p.end();
  const auto point = [&](double t, bool l) -> std::optional<CreasePoint> {
    // Up to where it leaves L the side by L is the section's end there.
    double across = 0.0;
    if (!l || t > leaves || t == closes) {
      const auto sides = rest_pivot_sides(p, t, closes);
      if (!sides) return std::nullopt;
      across = l ? sides->first : sides->second;
    }
    CreasePoint c{t, across, p.envelope(t, across)};
    if (!rest_pivot_bare(p, c.at)) return std::nullopt;
    return c;
  };
  // The piece's parameter s over [-1, 1] to its section and side. Round the close the sides' fractions across change
  // as the root of the sections' distance from it: the sections there spread as the square, the points evenly.
  const auto at_s = [&](double s) -> std::optional<CreasePoint> {
    if (s == -1.0) return point(t0, by_l);
    if (s == 1.0) return point(t1, by_l || round);
    if (!round) return point(t0 + (t1 - t0) * 0.5 * (1.0 + s), by_l);
    if (s == 0.0) return point(closes, false);
    return point(closes + ((s < 0.0 ? t0 : t1) - closes) * (s * s), s > 0.0);
  };
  // Drawn together towards both ends at first, then each stretch off by more than half the tolerance halved.
  std::vector<double> ss;
  std::vector<CreasePoint> pts;
  for (std::size_t k = 0; k < REST_PIVOT_PIECE_FIRST; ++k) {
    const double s = k == 0 ? -1.0 : k + 1 == REST_PIVOT_PIECE_FIRST ? 1.0 : k * 2 + 1 == REST_PIVOT_PIECE_FIRST ? 0.0
                     : -std::cos(math::PI * static_cast<double>(k) / static_cast<double>(REST_PIVOT_PIECE_FIRST - 1));
    auto c = at_s(s);
    if (!c) return std::nullopt;
    ss.push_back(s);
    pts.push_back(*c);
  }
  std::vector<Vec3> at;
  std::vector<double> off;
  while (true) {
    at.clear();
    for (const auto& c : pts) at.push_back(c.at);
    auto fit = chord_cubic(at);
    if (!fit) return std::nullopt;
    off.assign(pts.size() - 1, 0.0);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
      for (const double f : {0.25, 0.5, 0.75}) {
        const Vec3 q = fit->first.point(fit->second[k] + (fit->second[k + 1] - fit->second[k]) * f);
        off[k] = std::max({off[k], std::abs(p.gap(q, 0.0, fold)), std::abs(p.gap(q, fold, last))});
      }
    const double worst = *std::ranges::max_element(off);
    if (worst <= tol)
      return RestPivotCreasePiece{t0, t1, by_l, round, std::move(pts), std::move(fit->first), worst};
    std::vector<double> next_s;
    std::vector<CreasePoint> next;
    for (std::size_t k = 0; k < pts.size(); ++k) {
      next_s.push_back(ss[k]);
      next.push_back(pts[k]);
      if (k + 1 == pts.size() || !(off[k] > 0.5 * tol)) continue;
      const double s = 0.5 * (ss[k] + ss[k + 1]);
      auto c = at_s(s);
      if (!c) return std::nullopt;
      next_s.push_back(s);
      next.push_back(*c);
    }
    if (next.size() == pts.size() || next.size() > REST_PIVOT_PIECE_MOST) return std::nullopt;
    ss = std::move(next_s);
    pts = std::move(next);
  }
}

}  // namespace

std::optional<RestPivotCreaseCurves> crease_curves(const RestPivot& pivot, double tol) {
  if (!(tol > 0.0)) return std::nullopt;
  const double fold = pivot.fold();
  const auto closes = rest_pivot_closes(pivot);
  if (!closes) return std::nullopt;
  RestPivotCreaseCurves out;
  out.closes = *closes;
  out.leaves = rest_pivot_leaves(pivot, *closes);
  std::vector<double> box = rest_pivot_breaks(pivot, fold, *closes);
  box.insert(box.begin(), fold);
  std::vector<double> by_l = box;
  if (out.leaves > fold && out.leaves < *closes && !std::ranges::binary_search(by_l, out.leaves))
    by_l.insert(std::ranges::upper_bound(by_l, out.leaves), out.leaves);
  std::ranges::reverse(by_l);
  out.pieces.reserve(box.size() + by_l.size() - 1);
  const auto add = [&](double t0, double t1, bool l, bool round) {
    auto piece = rest_pivot_piece(pivot, t0, t1, l, round, *closes, out.leaves, tol);
    if (piece) out.pieces.push_back(std::move(*piece));
    return piece.has_value();
  };
  // The pieces by the box, one round the close from the last break by the box to the last by L, those by L.
  for (std::size_t i = 0; i + 1 < box.size(); ++i)
    if (!add(box[i], box[i + 1], false, false)) return std::nullopt;
  if (!add(box.back(), by_l.front(), false, true)) return std::nullopt;
  for (std::size_t i = 0; i + 1 < by_l.size(); ++i)
    if (!add(by_l[i], by_l[i + 1], true, false)) return std::nullopt;
  return out;
}

std::expected<CrossingOnSheets, Error> crossing_on_sheets(const RestPivotSheets& sheets, const RestPivotCrossing& crossing,
                                                          double tol) {
  CrossingOnSheets out;
  out.later.reserve(crossing.points.size());
  out.earlier.reserve(crossing.points.size());
  for (const auto& c : crossing.points) {
    // The first point, on the box contact the sections over U share, on the pivot's first sheet.
    auto later = rest_pivot_on_sheet(sheets.before, c.at, c.turn, c.across, tol, "the crossing", true);
    if (!later) return std::unexpected(later.error());
    out.later.push_back(*later);
    auto earlier = rest_pivot_on_sheet(sheets.before, c.at, c.earlier, c.earlier_across, tol, "the crossing");
    if (!earlier) return std::unexpected(earlier.error());
    out.earlier.push_back(*earlier);
  }
  return out;
}

namespace {

// Section t's exact arc from fraction a across to fraction b.
topo::builder::Piece rest_pivot_arc_piece(const RestPivot& p, double t, double a, double b) {
  const auto [d0, d1] = p.contacts(t);
  const Vec3 y = (d1 - d0 * d0.dot(d1)).unit();
  const double w = std::acos(std::clamp(d0.dot(d1), -1.0, 1.0));
  return {geom::curve::Curve::Circle{math::Frame{p.centre(t), d0, y, d0.cross(y)}, p.r}, a * w, b * w};
}

topo::builder::Piece rest_pivot_curve_piece(const geom::nurbs::curve::NurbsCurve& c, double t0, double t1) {
  return {geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(c)}, t0, t1};
}

// The sheet's u at turn t.
double rest_pivot_u(const RestPivotSheet& s, double t) { return std::clamp((t - s.t0) / (s.t1 - s.t0), 0.0, 1.0); }

// Where the faces by the box end on the crease's piece round the close, as a share of the way from its start to the
// close.
constexpr double REST_PIVOT_SPLIT = 0.7;
// In the sheets' parameters: how far a face's surface reaches past its loop's box.
constexpr double REST_PIVOT_WINDOW_MARGIN = 0.02;

// The part of s over [u0, u1] × [v0, v1] (within its domain), not reparametrised.
geom::nurbs::surface::NurbsSurface rest_pivot_window(geom::nurbs::surface::NurbsSurface s, double u0, double u1,
                                                     double v0, double v1) {
  for (int pass = 0; pass < 2; ++pass) {
    const auto [lo, hi] = s.domain().u;
    if (u1 < hi)
      if (auto split = s.split_u(u1)) s = std::move(split->first);
    if (u0 > lo)
      if (auto split = s.split_u(u0)) s = std::move(split->second);
    s = s.transposed();
    std::swap(u0, v0);
    std::swap(u1, v1);
  }
  return s;
}

// A face on sheet s over turns [t0, t1] whose trim by the balls runs through the points (turn, fraction across,
// point), its loop counter-clockwise in (u, v), turned to face the ball at its point (t, across). Its surface is the
// sheet over the loop's parameters, a margin past them, across from the trim to the box contact (`to_box`), to the
// first contact (`to_l`), or both: elsewhere the sheet may come back near the face, where the nearest point of the
// whole sheet to a point of the face could be sought on that part.
template <class Points>
PivotFace rest_pivot_face(const RestPivot& p, const RestPivotSheet& s, double t0, double t1, const Points& trim,
                          bool to_l, bool to_box, double t, double across, std::vector<topo::builder::Piece> loop) {
  double v0 = 1.0, v1 = 0.0;
  for (const auto& c : trim) {
    const double v = s.surface.closest_point_from(c.at, rest_pivot_u(s, c.turn), c.across).second;
    v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  const double m = REST_PIVOT_WINDOW_MARGIN;
  auto window =
      rest_pivot_window(s.surface, std::max(rest_pivot_u(s, t0) - m, 0.0), std::min(rest_pivot_u(s, t1) + m, 1.0),
                        to_l ? 0.0 : std::max(v0 - m, 0.0), to_box ? 1.0 : std::min(v1 + m, 1.0));
  const auto [u, v] = window.closest_point_from(p.envelope(t, across), rest_pivot_u(s, t), across);
  const bool reversed = turned_to(window, u, v, loop, p.centre(t));
  return {geom::surface::Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(std::move(window))},
          reversed, std::move(loop)};
}

// Points of the box contact along the pipe past the fold: the first count and the most.
constexpr std::size_t REST_PIVOT_CONTACT_FIRST = 9;
constexpr std::size_t REST_PIVOT_CONTACT_MOST = 257;

// The box contact over turns [t0, t1], on one of the wall, U and the end face: on U the segment, else a cubic through
// its points by chord length within tol of the contact between them (not just of the pipe, which the cubic can
// run along past the sheet's side).
std::optional<topo::builder::Piece> rest_pivot_contact(const RestPivot& p, double t0, double t1, double tol) {
  const double beta = p.cross(0.5 * (t0 + t1)) - p.past;
  if (beta > p.r * std::sin(p.handover) && beta < p.r * std::cos(p.handover))
    return segment(p.envelope(t0, 1.0), p.envelope(t1, 1.0));
  std::vector<Vec3> at;
  for (std::size_t n = REST_PIVOT_CONTACT_FIRST; n <= REST_PIVOT_CONTACT_MOST; n = 2 * n - 1) {
    at.clear();
    for (std::size_t k = 0; k < n; ++k)
      at.push_back(p.envelope(t0 + (t1 - t0) * static_cast<double>(k) / static_cast<double>(n - 1), 1.0));
    auto fit = chord_cubic(at);
    if (!fit) return std::nullopt;
    double worst = 0.0;
    const double step = (t1 - t0) / static_cast<double>(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
      for (const double f : {0.25, 0.5, 0.75}) {
        const Vec3 q = fit->first.point(fit->second[k] + (fit->second[k + 1] - fit->second[k]) * f);
        const double t = t0 + step * (static_cast<double>(k) + f);
        const auto off = [&](double turn) { return p.envelope(turn, 1.0).distance(q); };
        worst = std::max(worst, least_over(off, std::max(t - step, t0), std::min(t + step, t1)));
      }
    if (worst <= tol) return rest_pivot_curve_piece(fit->first, 0.0, 1.0);
  }
  return std::nullopt;
}

// The sides of a loop meeting end to end within tol.
bool rest_pivot_closed(const std::vector<topo::builder::Piece>& loop, double tol) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const auto& a = loop[i];
    const auto& b = loop[(i + 1) % loop.size()];
    if (!(a.curve.eval(a.t1).distance(b.curve.eval(b.t0)) <= std::min(tol, tol::LINEAR))) return false;
  }
  return true;
}

}  // namespace

namespace {

// A point of a face's trim by the balls: its section (the path's t and the fraction across), the point, and its
// parameter on the trim's curve.
struct RestPivotTrim {
  double turn = 0.0, across = 0.0;
  Vec3 at;
  double param = 0.0;
};

// The trim's points, their parameters on the curve through them.
template <class Points>
std::vector<RestPivotTrim> rest_pivot_trims(const Points& points, const geom::nurbs::curve::NurbsCurve& curve) {
  std::vector<RestPivotTrim> out;
  out.reserve(points.size());
  for (const auto& c : points) out.push_back({c.turn, c.across, c.at, curve.closest_param(c.at)});
  return out;
}

// Whether every side of the face lies on its surface within the body's tolerance, as the body's check finds it: the
// nearest point of the whole surface to each side's quarter points.
bool rest_pivot_on_surface(const PivotFace& f) {
  for (const auto& piece : f.loop)
    for (const double q : {0.25, 0.5, 0.75}) {
      const Vec3 at = piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * q);
      if (!(std::abs(f.surface.sdf(at)) <= tol::SECOND)) return false;
    }
  return true;
}

// The refusal of what a step builds, saying why it stopped.
auto rest_pivot_refusal(std::string_view what) {
  return [what](std::string_view why) { return std::unexpected(Error::failed(fmt::format("{}: {}", what, why))); };
}

}  // namespace

std::expected<BoxSideFaces, Error> box_side_faces(const RestPivot& pivot, const std::vector<RestPivotSheet>& before,
                                                  const std::vector<RestPivotSheet>& after,
                                                  const RestPivotCrossing& crossing,
                                                  const RestPivotCreaseCurves& crease, double tol) {
  using topo::builder::Piece;
  const auto fail = rest_pivot_refusal("the corner's faces by the box");
  const double fold = pivot.fold();
  const auto over = std::ranges::find_if(before, [](const RestPivotSheet& s) { return s.t0 == 1.0; });
  if (over == before.end() || over->t1 != fold) return fail("no sheet runs over the pivot to the fold");
  if (crossing.points.size() < 2 || crease.pieces.empty()) return fail("no crossing or crease");
  std::vector<PivotFace> out;
  // The face on sheet s between the trim's points i0 and i1 and the box contact, halved where a side does not lie on
  // the face's surface as the body's check finds it (where the sheet comes back near the face).
  const auto strip = [&](const auto& self, const RestPivotSheet& s, const geom::nurbs::curve::NurbsCurve& curve,
                         std::span<const RestPivotTrim> trim, std::size_t i0, std::size_t i1) -> std::optional<Error> {
    const RestPivotTrim &a = trim[i0], &b = trim[i1];
    const auto contact = rest_pivot_contact(pivot, a.turn, b.turn, tol);
    if (!contact) return Error::failed("the corner's faces by the box: the box contact is not fitted");
    std::vector<Piece> loop{rest_pivot_curve_piece(curve, a.param, b.param)};
    if (b.across < 1.0) loop.push_back(rest_pivot_arc_piece(pivot, b.turn, b.across, 1.0));
    loop.push_back(backwards(*contact));
    if (a.across < 1.0) loop.push_back(rest_pivot_arc_piece(pivot, a.turn, 1.0, a.across));
    if (!rest_pivot_closed(loop, tol))
      return Error::failed("the corner's faces by the box: a trim does not end on its sheet's sections");
    const RestPivotTrim& m = trim[(i0 + i1) / 2];
    const auto within = trim.subspan(i0, i1 - i0 + 1);
    PivotFace face =
        rest_pivot_face(pivot, s, a.turn, b.turn, within, false, true, m.turn, 0.5 * (m.across + 1.0), std::move(loop));
    if (rest_pivot_on_surface(face)) {
      out.push_back(std::move(face));
      return std::nullopt;
    }
    if (i1 - i0 < 2) return Error::failed("the corner's faces by the box: a side leaves the face's sheet");
    const std::size_t half = (i0 + i1) / 2;
    if (auto e = self(self, s, curve, trim, i0, half)) return e;
    return self(self, s, curve, trim, half, i1);
  };
  // Over the pivot: the crossing from U's point at its start to the fold, the fold's section on to the box contact,
  // and U back up.
  const auto crossed = rest_pivot_trims(crossing.points, crossing.curve);
  if (auto e = strip(strip, *over, crossing.curve, crossed, 0, crossed.size() - 1)) return std::unexpected(*e);
  // Past the fold: the crease's side by the box on each sheet it runs over, on the piece round the close to the crease
  // point nearest the split: there the crease comes onto the close's section tangentially.
  for (std::size_t k = 0; k < crease.pieces.size(); ++k) {
    const RestPivotCreasePiece& c = crease.pieces[k];
    if (c.by_l) break;
    if (k >= after.size() || after[k].t0 != c.t0) return fail("a piece of the crease does not start on a sheet's end");
    const auto trim = rest_pivot_trims(c.points, c.curve);
    std::size_t last = trim.size() - 1;
    if (c.round) {
      const auto close = std::ranges::find_if(trim, [&](const RestPivotTrim& q) { return q.turn == crease.closes; });
      if (close == trim.end() || close - trim.begin() < 2) return fail("the crease's piece round the close misses it");
      const double want = c.t0 + REST_PIVOT_SPLIT * (crease.closes - c.t0);
      last = static_cast<std::size_t>(std::min_element(trim.begin() + 1, close, [&](const auto& a, const auto& b) {
                                        return std::abs(a.turn - want) < std::abs(b.turn - want);
                                      }) -
                                      trim.begin());
    }
    if (!(trim[last].turn <= after[k].t1)) return fail("a piece of the crease runs past its sheet");
    if (auto e = strip(strip, after[k], c.curve, trim, 0, last)) return std::unexpected(*e);
    if (c.round) return BoxSideFaces{std::move(out), trim[last].turn, trim[last].across, trim[last].at};
  }
  return fail("the crease does not come round the close by the box");
}

std::expected<std::vector<PivotFace>, Error> past_fold_faces(const RestPivot& pivot,
                                                             const std::vector<RestPivotSheet>& after,
                                                             const RestPivotCreaseCurves& crease,
                                                             const BoxSideFaces& from, double tol) {
  using topo::builder::Piece;
  const auto fail = rest_pivot_refusal("the pipe past the fold's faces");
  if (!(crease.leaves < crease.closes)) return fail("the crease's side by L stays on L up to the close");
  const auto round = std::ranges::find_if(crease.pieces, [](const RestPivotCreasePiece& c) { return c.round; });
  if (round == crease.pieces.end()) return fail("the crease does not come round the close");
  // The sheet holding the close: the one the piece round the close starts on.
  std::size_t held = 0;
  while (held < after.size() && after[held].t0 != round->t0) ++held;
  if (held == after.size() || !(crease.closes <= after[held].t1) || !(from.ends >= round->t0))
    return fail("the close does not lie on the sheet its piece of the crease starts on");
  const double leaves = crease.leaves;
  // The crease's side by L off L, on the sheet over [a, b], running down towards a: from the piece round the close
  // (from the split, on the sheet holding the close) and the pieces by L whose span starts past where it leaves L.
  const auto on_sheet = [&](const RestPivotCreasePiece& c, double a, double b) {
    const double hi = std::max(c.t0, c.t1), lo = std::min(c.t0, c.t1);
    return c.round ? round->t0 == a : hi > leaves && lo >= a && hi <= b;
  };
  const auto by_l = [&](double a, double b, std::vector<Piece>& loop, std::vector<RestPivotTrim>& trim) {
    for (auto c = round; c != crease.pieces.end(); ++c) {
      if (!on_sheet(*c, a, b)) continue;
      const double start = c->round ? c->curve.closest_param(from.at) : 0.0;
      loop.push_back(rest_pivot_curve_piece(c->curve, start, 1.0));
      for (const auto& q : c->points) trim.push_back({q.turn, q.across, q.at, 0.0});
    }
  };
  std::vector<PivotFace> out;
  const auto first_contact = [&](double t0, double t1) {
    return segment(pivot.envelope(t0, 0.0), pivot.envelope(t1, 0.0));
  };
  // The face round the close on sheet s over [a, b] in two, where a side of it does not lie on its surface as the
  // body's check finds it (the sheet comes back near it across the dip): cut along the section through the crease's
  // point by L nearest the split, the strip by L before it on a face of its own, which reaches across no further than
  // that side. False where no such point lies past where the side by L leaves L or either face's sides leave it.
  const auto split_round = [&](const RestPivotSheet& s, double a, double b) {
    // The side by L's pieces on this sheet, from the close on, and its points with their pieces.
    struct Run {
      const RestPivotCreasePiece* c;
      double p0;
    };
    std::vector<Run> runs;
    const RestPivotTrim* cut = nullptr;
    std::size_t cut_run = 0;
    std::vector<RestPivotTrim> points;
    for (auto c = round; c != crease.pieces.end(); ++c) {
      if (!on_sheet(*c, a, b)) continue;
      const double p0 = c->round ? c->curve.closest_param(from.at) : 0.0;
      runs.push_back({&*c, p0});
      bool past_close = !c->round;
      for (const auto& q : c->points) {
        past_close = past_close || q.turn == crease.closes;
        if (!past_close || q.turn == crease.closes) continue;
        points.push_back({q.turn, q.across, q.at, c->curve.closest_param(q.at)});
      }
    }
    double best = INFINITY;
    for (const RestPivotTrim& q : points)
      if (q.across > 0.0 && q.turn > std::max(a, leaves) && std::abs(q.turn - from.ends) < best) {
        best = std::abs(q.turn - from.ends);
        cut = &q;
      }
    if (!cut) return false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& c = *runs[i].c;
      if (std::ranges::any_of(c.points, [&](const CreasePoint& q) { return q.at.distance(cut->at) == 0.0; })) cut_run = i;
    }
    const auto contact = rest_pivot_contact(pivot, from.ends, b, tol);
    if (!contact) return false;
    std::vector<Piece> right{rest_pivot_arc_piece(pivot, b, 0.0, 1.0), backwards(*contact),
                             rest_pivot_arc_piece(pivot, from.ends, 1.0, from.across)};
    std::vector<Piece> left{rest_pivot_arc_piece(pivot, cut->turn, 0.0, cut->across)};
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& c = *runs[i].c;
      if (i < cut_run) right.push_back(rest_pivot_curve_piece(c.curve, runs[i].p0, 1.0));
      if (i == cut_run) {
        right.push_back(rest_pivot_curve_piece(c.curve, runs[i].p0, cut->param));
        left.push_back(rest_pivot_curve_piece(c.curve, cut->param, 1.0));
      }
      if (i > cut_run) left.push_back(rest_pivot_curve_piece(c.curve, 0.0, 1.0));
    }
    right.push_back(rest_pivot_arc_piece(pivot, cut->turn, cut->across, 0.0));
    right.push_back(first_contact(cut->turn, b));
    const double end_across = runs.back().c->points.back().across, back = std::max(a, leaves);
    if (end_across > 0.0) left.push_back(rest_pivot_arc_piece(pivot, a, end_across, 0.0));
    left.push_back(first_contact(back, cut->turn));
    if (!rest_pivot_closed(right, tol) || !rest_pivot_closed(left, tol)) return false;
    std::vector<RestPivotTrim> near, by;
    for (const RestPivotTrim& q : points) {
      if (q.turn >= cut->turn) near.push_back(q);
      if (q.turn <= cut->turn) by.push_back(q);
    }
    PivotFace round_face = rest_pivot_face(pivot, s, std::min(cut->turn, from.ends), b, near, true, true,
                                           0.5 * (from.ends + crease.closes), 0.5 * (1.0 + from.across), std::move(right));
    const RestPivotTrim& m = by.empty() ? *cut : by[by.size() / 2];
    PivotFace strip = rest_pivot_face(pivot, s, back, cut->turn, by, true, false, m.turn, 0.5 * m.across, std::move(left));
    if (!rest_pivot_on_surface(round_face) || !rest_pivot_on_surface(strip)) return false;
    out.push_back(std::move(round_face));
    out.push_back(std::move(strip));
    return true;
  };
  for (std::size_t k = 0; k < after.size(); ++k) {
    const RestPivotSheet& s = after[k];
    const double a = s.t0, b = s.t1;
    if (k < held && !(b > leaves)) continue;
    std::vector<Piece> loop;
    std::vector<RestPivotTrim> trim;
    double lowest = a;
    double t = 0.5 * (a + b), across = 0.5;
    if (k < held) {
      // The strip by L: up the section at b to the crease, along it, down the section at a where it is off L there.
      by_l(a, b, loop, trim);
      if (loop.empty()) return fail("a sheet by L holds no piece of the crease");
      const double at_b = trim.front().across, at_a = trim.back().across;
      loop.insert(loop.begin(), rest_pivot_arc_piece(pivot, b, 0.0, at_b));
      if (at_a > 0.0) loop.push_back(rest_pivot_arc_piece(pivot, a, at_a, 0.0));
      lowest = std::max(a, leaves);
      const auto& m = trim[trim.size() / 2];
      t = m.turn, across = 0.5 * m.across;
    } else if (k == held) {
      // Round the close: up the section at b, back along the box contact to the split, down its section to the
      // crease, along the crease round the close and back by L.
      const auto contact = rest_pivot_contact(pivot, from.ends, b, tol);
      if (!contact) return fail("the box contact is not fitted");
      loop = {rest_pivot_arc_piece(pivot, b, 0.0, 1.0), backwards(*contact),
              rest_pivot_arc_piece(pivot, from.ends, 1.0, from.across)};
      std::vector<Piece> crease_side;
      by_l(a, b, crease_side, trim);
      if (crease_side.empty()) return fail("the sheet holding the close holds no piece of the crease");
      loop.insert(loop.end(), crease_side.begin(), crease_side.end());
      if (trim.back().across > 0.0) loop.push_back(rest_pivot_arc_piece(pivot, a, trim.back().across, 0.0));
      lowest = std::max(a, leaves);
      t = 0.5 * (from.ends + crease.closes), across = 0.5 * (1.0 + from.across);
      // The face's window runs from the split.
      lowest = std::min(lowest, from.ends);
    } else {
      const auto contact = rest_pivot_contact(pivot, a, b, tol);
      if (!contact) return fail("the box contact is not fitted");
      loop = {rest_pivot_arc_piece(pivot, b, 0.0, 1.0), backwards(*contact), rest_pivot_arc_piece(pivot, a, 1.0, 0.0)};
    }
    // Along the first contact from the lowest section (or where the side by L leaves L) to b.
    const double back = k > held ? a : std::max(a, leaves);
    loop.push_back(first_contact(back, b));
    if (!rest_pivot_closed(loop, tol)) return fail("a side does not end where the next starts");
    PivotFace face = rest_pivot_face(pivot, s, lowest, b, trim, true, k >= held, t, across, std::move(loop));
    if (rest_pivot_on_surface(face))
      out.push_back(std::move(face));
    else if (!(k == held && split_round(s, a, b)))
      return fail(fmt::format("a side of the face {} leaves its sheet",
                              k < held ? "by L" : k == held ? "round the close" : "past the close"));
  }
  return out;
}

namespace {

// Samples along a piece of the crease for where it crosses a section's plane.
constexpr int REST_PIVOT_THROUGH_SAMPLES = 64;

// A place on the crease's chain of pieces: the piece and its parameter.
struct RestPivotOnChain {
  std::size_t piece = 0;
  double param = 0.0;
};

// Where the chain crosses the plane of the path's section c (square to the path there) near its circle: every
// crossing, in the chain's order, found from samples along each piece and halvings.
std::vector<RestPivotOnChain> rest_pivot_through(const RestPivot& p, std::span<const RestPivotCreasePiece* const> chain,
                                                 double c) {
  // The section's plane holds both contacts; its normal turned along the path.
  constexpr double h = 1e-6;
  const auto [a, b] = p.contacts(c);
  const Vec3 at = p.centre(c), ahead = p.centre(std::min(c + h, p.end())) - p.centre(std::max(c - h, 0.0));
  Vec3 along = a.cross(b).unit();
  if (along.dot(ahead) < 0.0) along = -along;
  std::vector<RestPivotOnChain> out;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const NurbsCurve& curve = chain[k]->curve;
    const auto side = [&](double s) { return (curve.point(s) - at).dot(along); };
    double s0 = 0.0, fa = side(0.0);
    for (int i = 1; i <= REST_PIVOT_THROUGH_SAMPLES; ++i) {
      const double s1 = static_cast<double>(i) / REST_PIVOT_THROUGH_SAMPLES, fb = side(s1);
      if ((fa < 0.0) != (fb < 0.0)) {
        double x = s0, y = s1;
        for (int j = 0; j < REST_PIVOT_BISECTIONS && y - x > 1e-16; ++j) {
          const double m = 0.5 * (x + y);
          ((side(m) < 0.0) == (fa < 0.0) ? x : y) = m;
        }
        const double s = 0.5 * (x + y);
        if (std::abs(curve.point(s).distance(at) - p.r) < 1e-3 * p.r) out.push_back({k, s});
      }
      s0 = s1, fa = fb;
    }
  }
  return out;
}

// Section t's arc from its first contact to a point of the trim on it, ending on that point.
std::optional<topo::builder::Piece> rest_pivot_arc_to(const RestPivot& p, double t, Vec3 to) {
  auto arc = rest_pivot_quadratic(p.centre(t), p.r, p.contacts(t).first, to);
  if (!arc) return std::nullopt;
  return rest_pivot_curve_piece(*arc, 0.0, 1.0);
}

}  // namespace

std::expected<std::vector<PivotFace>, Error> before_fold_faces(const RestPivot& pivot,
                                                               const std::vector<RestPivotSheet>& before,
                                                               const RestPivotCrossing& crossing,
                                                               const RestPivotCreaseCurves& crease, double tol) {
  const double fold = pivot.fold(), r = pivot.r;
  using topo::builder::Piece;
  const auto fail = rest_pivot_refusal("the pipe before the fold's faces");
  // Where the ball comes onto U over the top: the sheets over the top meet there, and over the pivot at its start.
  const double onto = pivot.past + r * std::sin(pivot.handover);
  if (!(onto < 0.0) || !(pivot.from < onto)) return fail("the ball does not come onto U over the top");
  const double onto_u = 1.0 - onto / pivot.from;
  const auto sheet = [&](double t0) -> const RestPivotSheet* {
    const auto s = std::ranges::find_if(before, [&](const RestPivotSheet& x) { return x.t0 == t0; });
    return s == before.end() ? nullptr : &*s;
  };
  const RestPivotSheet *wall = sheet(0.0), *on_u = sheet(onto_u), *over = sheet(1.0);
  if (!wall || !on_u || !over || wall->t1 != onto_u || on_u->t1 != 1.0 || over->t1 != fold)
    return fail("the sheets before the fold are not cut where the ball comes onto U and at the pivot's start");
  if (crossing.points.size() < 2) return fail("no crossing");
  // The crease from the fold's section by the box to where it comes onto L: the pieces by the box, the one round the
  // close and those by L off it.
  std::vector<const RestPivotCreasePiece*> chain;
  for (const RestPivotCreasePiece& c : crease.pieces)
    if (!c.by_l || std::min(c.t0, c.t1) >= crease.leaves) chain.push_back(&c);
  if (chain.empty() || !(chain.front()->points.front().at.distance(crossing.points.back().at) <= tol::LINEAR))
    return fail("the crease does not start where the crossing ends");
  const Vec3 on_l = chain.back()->curve.point(1.0);
  // Where it comes onto L: on the first contact of the pivot's start, or of a section on the pivot further on.
  const double along = (on_l - pivot.o).dot(pivot.along), start = (pivot.envelope(1.0, 0.0) - pivot.o).dot(pivot.along);
  if (!((on_l - pivot.o - pivot.along * along).length() <= tol)) return fail("the crease does not come onto L");
  const bool past_start = along > start + tol;
  double reaches = 1.0;
  if (past_start) {
    double lo = 1.0, hi = fold;
    if (!((pivot.envelope(fold, 0.0) - pivot.o).dot(pivot.along) >= along))
      return fail("the crease comes onto L past the fold's contact");
    for (int i = 0; i < REST_PIVOT_BISECTIONS && hi - lo > 1e-16; ++i) {
      const double m = 0.5 * (lo + hi);
      ((pivot.envelope(m, 0.0) - pivot.o).dot(pivot.along) < along ? lo : hi) = m;
    }
    reaches = 0.5 * (lo + hi);
  }
  // The crease crosses the sheets' cuts once each.
  const auto through_u = rest_pivot_through(pivot, chain, onto_u);
  if (through_u.size() != 1) return fail("the crease does not cross the section where the ball comes onto U once");
  std::vector<RestPivotOnChain> cuts{through_u.front()};
  if (past_start) {
    const auto through_start = rest_pivot_through(pivot, chain, 1.0);
    if (through_start.size() != 1) return fail("the crease does not cross the pivot's start once");
    cuts.push_back(through_start.front());
  }
  const auto later = [](RestPivotOnChain a, RestPivotOnChain b) {
    return a.piece != b.piece ? a.piece > b.piece : a.param > b.param;
  };
  if (cuts.size() == 2 && !later(cuts[1], cuts[0])) return fail("the crease crosses the sheets' cuts out of order");
  // The crease run back from place b to place a.
  const auto back = [&](RestPivotOnChain a, RestPivotOnChain b, std::vector<Piece>& loop) {
    for (std::size_t k = b.piece + 1; k-- > a.piece;) {
      const double lo = k == a.piece ? a.param : 0.0, hi = k == b.piece ? b.param : 1.0;
      if (hi > lo) loop.push_back(backwards(rest_pivot_curve_piece(chain[k]->curve, lo, hi)));
    }
  };
  const RestPivotOnChain first{0, 0.0}, last{chain.size() - 1, 1.0};
  // Each crease point on the sheet it lies on, in its sections there, with the cuts'.
  std::array<std::vector<RestPivotTrim>, 3> on;
  const auto place = [&](std::size_t k, Vec3 at, double t0, double t1) {
    const double t = rest_pivot_nearest(pivot, at, t0, t1);
    on[k].push_back({t, std::clamp(rest_pivot_fraction(pivot, t, at), 0.0, 1.0), at, 0.0});
  };
  const double ends[3][2] = {{0.0, onto_u}, {onto_u, 1.0}, {1.0, reaches}};
  for (const auto& c : crossing.points) on[0].push_back({c.earlier, c.earlier_across, c.at, 0.0});
  for (std::size_t k = 0; k < chain.size(); ++k)
    for (const CreasePoint& q : chain[k]->points) {
      const RestPivotOnChain here{k, chain[k]->curve.closest_param(q.at)};
      const std::size_t i = later(here, cuts[0]) ? (cuts.size() == 2 && later(here, cuts[1]) ? 2 : 1) : 0;
      if (i > 0 || k > 0 || here.param > 0.0) place(i, q.at, ends[i][0], ends[i][1]);
    }
  // Up each cut from the first contact to the crease.
  std::vector<Piece> up;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const double t = i == 0 ? onto_u : 1.0;
    const Vec3 at = chain[cuts[i].piece]->curve.point(cuts[i].param);
    const double across = rest_pivot_fraction(pivot, t, at);
    auto arc = rest_pivot_arc_to(pivot, t, at);
    if (!arc || !(across > 0.0) || !(across < 1.0) || !(std::abs(pivot.centre(t).distance(at) - r) <= tol))
      return fail("the crease does not cross a cut on its section");
    up.push_back(std::move(*arc));
    for (std::size_t k = i; k <= i + 1; ++k) on[k].push_back({t, across, at, 0.0});
  }
  if (!past_start)
    on[1].push_back({1.0, 0.0, on_l, 0.0});
  else
    on[2].push_back({reaches, 0.0, on_l, 0.0});
  // The first contact: on the top along the wall's offset, round U to the pivot's start, on L.
  const Vec3 round_u = pivot.o + pivot.side * pivot.past;
  const auto on_top = [&](Vec3 to) {
    const Vec3 d = to - round_u;
    const double a = std::atan2(d.dot(pivot.side), d.dot(pivot.along));
    return Piece{
        geom::curve::Curve::Circle{math::Frame{round_u, pivot.along, pivot.side, pivot.along.cross(pivot.side)}, r},
        pivot.handover, a};
  };
  std::vector<PivotFace> out;
  const auto add = [&](const RestPivotSheet& s, std::size_t k, double t0, double t1, bool to_box, double t,
                       double across, std::vector<Piece> loop, std::string_view which) -> std::optional<Error> {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vec3 a = loop[i].curve.eval(loop[i].t1),
                 b = loop[(i + 1) % loop.size()].curve.eval(loop[(i + 1) % loop.size()].t0);
      if (!(a.distance(b) <= std::min(tol, tol::LINEAR)))
        return Error::failed(
            fmt::format("the pipe before the fold's faces: side {} of the face {} ends {} from the next", i, which,
                        base::display(a.distance(b))));
    }
    PivotFace face = rest_pivot_face(pivot, s, t0, t1, on[k], true, to_box, t, across, std::move(loop));
    if (!rest_pivot_on_surface(face))
      return Error::failed(
          fmt::format("the pipe before the fold's faces: a side of the face {} leaves its sheet", which));
    out.push_back(std::move(face));
    return std::nullopt;
  };
  // Along the wall: the first contact, up the cut, the crease back to the crossing's end, the crossing back to U's
  // point, the box contact back and down the path's start.
  {
    const auto contact = rest_pivot_contact(pivot, 0.0, onto_u, tol);
    if (!contact) return fail("the box contact along the wall is not fitted");
    std::vector<Piece> loop{segment(pivot.envelope(0.0, 0.0), pivot.envelope(onto_u, 0.0)), up[0]};
    back(first, cuts[0], loop);
    loop.push_back(backwards(rest_pivot_curve_piece(crossing.curve, 0.0, 1.0)));
    loop.push_back(backwards(*contact));
    loop.push_back(rest_pivot_arc_piece(pivot, 0.0, 1.0, 0.0));
    if (auto e = add(*wall, 0, 0.0, onto_u, true, 0.02 * onto_u, 0.5, std::move(loop), "along the wall"))
      return std::unexpected(*e);
  }
  // Round U: the first contact to the pivot's start (or to where the crease comes onto L), up the pivot's start where
  // the crease crosses it, the crease back to the first cut and down it.
  const auto by_l = [&](std::size_t k) {
    const auto& trim = on[k];
    const RestPivotTrim& m = trim[trim.size() / 2];
    return std::pair{m.turn, 0.5 * m.across};
  };
  {
    std::vector<Piece> loop{on_top(past_start ? pivot.envelope(1.0, 0.0) : on_l)};
    if (past_start) loop.push_back(up[1]);
    back(cuts[0], past_start ? cuts[1] : last, loop);
    loop.push_back(backwards(up[0]));
    const auto [t, across] = by_l(1);
    if (auto e = add(*on_u, 1, onto_u, 1.0, false, t, across, std::move(loop), "round U")) return std::unexpected(*e);
  }
  // On the pivot: along L to where the crease comes onto it, the crease back to the pivot's start and down it.
  if (past_start) {
    std::vector<Piece> loop{segment(pivot.envelope(1.0, 0.0), on_l)};
    back(cuts[1], last, loop);
    loop.push_back(backwards(up[1]));
    const auto [t, across] = by_l(2);
    if (auto e = add(*over, 2, 1.0, reaches, false, t, across, std::move(loop), "on the pivot"))
      return std::unexpected(*e);
  }
  return out;
}

void split_shared_sides(std::vector<PivotFace>& faces) {
  using topo::builder::Piece;
  using Nurbs = geom::curve::Curve::Nurbs;
  // Trims of one fitted curve: its pieces' curves hold the same points.
  const auto same = [](const Piece& a, const Piece& b) {
    const auto *x = a.curve.as<Nurbs>(), *y = b.curve.as<Nurbs>();
    if (!x || !y) return false;
    return x->c == y->c || (x->c->point(0.0) == y->c->point(0.0) && x->c->point(0.5) == y->c->point(0.5) &&
                            x->c->point(1.0) == y->c->point(1.0));
  };
  std::vector<const Piece*> fitted;
  for (const PivotFace& f : faces)
    for (const Piece& p : f.loop)
      if (p.curve.as<Nurbs>()) fitted.push_back(&p);
  std::vector<std::vector<Piece>> loops;
  loops.reserve(faces.size());
  std::vector<double> at;
  for (const PivotFace& f : faces) {
    std::vector<Piece> loop;
    loop.reserve(f.loop.size());
    for (const Piece& p : f.loop) {
      const double lo = std::min(p.t0, p.t1), hi = std::max(p.t0, p.t1);
      at.clear();
      if (p.curve.as<Nurbs>())
        for (const Piece* q : fitted)
          if (q != &p && same(p, *q))
            for (const double s : {q->t0, q->t1})
              if (s > lo && s < hi) at.push_back(s);
      std::ranges::sort(at, [&](double x, double y) { return (x < y) == (p.t0 < p.t1); });
      double from = p.t0;
      for (const double s : at) {
        const Vec3 q = p.curve.eval(s);
        if (!(q.distance(p.curve.eval(from)) > tol::LINEAR) || !(q.distance(p.curve.eval(p.t1)) > tol::LINEAR))
          continue;
        loop.push_back({p.curve, from, s});
        from = s;
      }
      loop.push_back({p.curve, from, p.t1});
    }
    loops.push_back(std::move(loop));
  }
  for (std::size_t i = 0; i < faces.size(); ++i) faces[i].loop = std::move(loops[i]);
}

namespace {

// How near p, in the section plane through c square to the top, comes to a centre of a ball clear of the side and of
// the box there: on the side's offset, about U, or on the wall's or the end face's offset, the box near U taken as the
// corner of those two planes (u is U's point in the plane). Sampled along each, then narrowed about the nearest.
double rest_pivot_clear_reach(const RestPivot& pv, Vec3 u, Vec3 wall, Vec3 end, Vec3 c, Vec3 p) {
  const double r = pv.r;
  const auto off_box = [&](Vec3 q) {
    const double w = (q - u).dot(wall), e = (q - u).dot(end);
    return w > 0.0 && e > 0.0 ? (q - u).length() : std::max(w, e);
  };
  const auto clear_of_side = [&](Vec3 q) { return (q - pv.o).dot(pv.side) >= r * (1.0 - REST_PIVOT_SLIVER); };
  const auto nearest = [&](auto at, auto clear, double s0, double s1) {
    const auto dist = [&](double s) {
      const Vec3 q = at(s);
      return clear(q) ? q.distance(p) : INFINITY;
    };
    constexpr int N = 256;
    double best = INFINITY;
    int k = -1;
    for (int i = 0; i <= N; ++i)
      if (const double d = dist(s0 + (s1 - s0) * i / N); d < best) best = d, k = i;
    if (k < 0) return best;
    double lo = s0 + (s1 - s0) * std::max(k - 1, 0) / N, hi = s0 + (s1 - s0) * std::min(k + 1, N) / N;
    for (int i = 0; i < REST_PIVOT_BISECTIONS; ++i) {
      const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
      const double d1 = dist(m1), d2 = dist(m2);
      if (std::isinf(d1) && std::isinf(d2)) break;
      (d1 < d2 ? hi : lo) = d1 < d2 ? m2 : m1;
      best = std::min({best, d1, d2});
    }
    return best;
  };
  const double h = pv.handover, reach = 4.0 * r;
  return std::min(
      {nearest([&](double s) { return c + pv.along * s; },
               [&](Vec3 q) { return off_box(q) >= r * (1.0 - REST_PIVOT_SLIVER); }, -reach, reach),
       nearest([&](double f) { return u + (pv.along * std::cos(f) + pv.side * std::sin(f)) * r; }, clear_of_side, h,
               h + math::PI / 2.0),
       nearest([&](double s) { return u + wall * r - end * s; }, clear_of_side, 0.0, reach),
       nearest([&](double s) { return u + end * r - wall * s; }, clear_of_side, 0.0, reach)});
}

// Whether a point of the cap's region (between the section's arc about c from `from` to `to` and the outline from
// `to` back to `from`) lies within a radius of a clear ball's centre (rest_pivot_clear_reach): such a ball empties it.
bool rest_pivot_cap_cut(const RestPivot& pv, Vec3 u, Vec3 wall, Vec3 end, Vec3 c, Vec3 from, Vec3 to,
                        const std::vector<Vec3>& outline) {
  const auto flat = [&](Vec3 q) { return std::pair{(q - c).dot(pv.side), (q - c).dot(pv.along)}; };
  constexpr int ARC = 32, GRID = 40;
  std::array<std::pair<double, double>, ARC + 8> ring{};
  std::size_t n = 0;
  const Vec3 a = (from - c).unit(), b = (to - c).unit();
  const double angle = std::acos(std::clamp(a.dot(b), -1.0, 1.0));
  const Vec3 perp = (b - a * a.dot(b)).unit();
  for (int i = 0; i <= ARC; ++i) {
    const double f = angle * i / ARC;
    ring[n++] = flat(c + (a * std::cos(f) + perp * std::sin(f)) * pv.r);
  }
  for (std::size_t i = 1; i + 1 < outline.size() && n < ring.size(); ++i) ring[n++] = flat(outline[i]);
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    x0 = std::min(x0, ring[i].first), x1 = std::max(x1, ring[i].first);
    y0 = std::min(y0, ring[i].second), y1 = std::max(y1, ring[i].second);
  }
  for (int i = 1; i < GRID; ++i)
    for (int j = 1; j < GRID; ++j) {
      const double x = x0 + (x1 - x0) * i / GRID, y = y0 + (y1 - y0) * j / GRID;
      bool in = false;
      for (std::size_t k = 0, l = n - 1; k < n; l = k++) {
        const auto [xk, yk] = ring[k];
        const auto [xl, yl] = ring[l];
        if ((yk > y) != (yl > y) && x < xk + (xl - xk) * (y - yk) / (yl - yk)) in = !in;
      }
      if (!in) continue;
      const Vec3 p = c + pv.side * x + pv.along * y;
      // Between the arc and its chords: the path's own ball.
      if (p.distance(c) < pv.r * (1.0 + 1e-7)) continue;
      if (rest_pivot_clear_reach(pv, u, wall, end, c, p) < pv.r * (1.0 - 1e-7)) return true;
    }
  return false;
}

}  // namespace

std::expected<std::vector<PivotFace>, Error> pivot_caps(const RestPivot& pivot, const topo::Solid& sheet) {
  using topo::builder::Piece;
  const auto fail = rest_pivot_refusal("the caps at the path's ends");
  const double r = pivot.r;
  const auto uses = sheet.edge_faces();
  std::vector<PivotFace> out;
  std::vector<Piece> on;
  for (const double t : {0.0, pivot.end()}) {
    const auto [a, b] = pivot.contacts(t);
    const Vec3 c = pivot.centre(t), normal = a.cross(b).unit();
    // The free sides on the section: their inner points a radius from its centre, in its plane.
    on.clear();
    for (std::size_t i = 0; i < sheet.edges.size(); ++i) {
      const topo::Edge& e = sheet.edges[i];
      if (uses[i].size() != 1) continue;
      bool section = true;
      for (int j = 1; j < 4 && section; ++j) {
        const Vec3 d = e.curve.eval(e.t0 + (e.t1 - e.t0) * j / 4.0) - c;
        section = std::abs(d.length() - r) < 1e-6 * r && std::abs(d.dot(normal)) < 1e-6 * r;
      }
      if (section) on.push_back({e.curve, e.t0, e.t1});
    }
    // Chained from the first contact to the box's.
    const Vec3 from = c + a * r, to = c + b * r;
    std::vector<Piece> loop;
    Vec3 at = from;
    while (!on.empty() && at.distance(to) > tol::LINEAR) {
      const auto next = std::ranges::find_if(on, [&](const Piece& p) {
        return std::min(p.curve.eval(p.t0).distance(at), p.curve.eval(p.t1).distance(at)) < tol::LINEAR;
      });
      if (next == on.end()) break;
      const Piece p = next->curve.eval(next->t0).distance(at) < tol::LINEAR ? *next : backwards(*next);
      on.erase(next);
      at = p.curve.eval(p.t1);
      loop.push_back(p);
    }
    if (loop.empty() || !on.empty() || at.distance(to) > tol::LINEAR)
      return fail(
          fmt::format("the sheet's sides on the section at the path's {} do not run from one contact to the "
                      "other",
                      t == 0.0 ? "start" : "end"));
    // The box's outline in the section's plane from the box contact to the corner where it meets the first contact's
    // face, along the face the ball touches (from a contact on U along the wall, or the end face where the wall's
    // corner lies past U). Where it would turn round U onto the other face, balls clear of the box by U other than the
    // path's (resting on U, or touching that face) may cut into the piece there: no cap is made.
    const double h = pivot.handover;
    const Vec3 wall = pivot.along * std::cos(h) + pivot.side * std::sin(h),
               end = pivot.side * std::cos(h) - pivot.along * std::sin(h), u = pivot.o + pivot.side * pivot.past;
    const auto corner_on = [&](Vec3 face) {
      const double level = (u - c).dot(face);
      return c + (face.cross(normal) * r + normal.cross(a) * level) / a.dot(face.cross(normal));
    };
    const Vec3 by_wall = corner_on(wall), by_end = corner_on(end);
    // The wall runs from U against the end face's normal, the end face against the wall's.
    const bool wall_holds = (by_wall - u).dot(end) < 1e-9 * r, end_holds = (by_end - u).dot(wall) < 1e-9 * r;
    const bool at_wall = b.dot(wall) < -1.0 + REST_PIVOT_SQUARE, at_end = b.dot(end) < -1.0 + REST_PIVOT_SQUARE;
    std::vector<Vec3> outline{to};
    if (at_wall && wall_holds)
      outline.push_back(by_wall);
    else if (at_end && end_holds)
      outline.push_back(by_end);
    else if (!at_wall && !at_end && (wall_holds || end_holds))
      outline.push_back(wall_holds ? by_wall : by_end);
    else if (at_end && wall_holds && t != 0.0) {
      // Down the side touching the end face, whose corner with the side lies past U: round U onto the wall, where no
      // ball clear of the box and the side cuts the region.
      const Vec3 on_u = u + pivot.top * ((c - u).dot(normal) / pivot.top.dot(normal));
      outline.push_back(on_u);
      outline.push_back(by_wall);
      outline.push_back(from);
      if (rest_pivot_cap_cut(pivot, on_u, wall, end, c, from, to, outline))
        return fail("the box's outline on the section at the path's end turns round U, where a ball clear of the "
                    "box and the side empties the region the cap would fill");
      outline.pop_back();
    } else
      return fail(
          fmt::format("the box's outline on the section at the path's {} turns round U, where balls clear of "
                      "the box other than the path's may cut the piece",
                      t == 0.0 ? "start" : "end"));
    outline.push_back(from);
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) loop.push_back(segment(outline[i], outline[i + 1]));
    const double step = 1e-6 * pivot.end();
    const Vec3 ahead = t == 0.0 ? pivot.centre(step) - c : c - pivot.centre(t - step);
    const Vec3 outward = (ahead.dot(normal) > 0.0) == (t == 0.0) ? -normal : normal;
    out.push_back(
        {geom::surface::Surface::Plane{math::Frame::new_(c, outward, a)}, false, about(std::move(loop), outward)});
  }
  return out;
}

std::expected<std::vector<PivotFace>, Error> pivot_closing(const RestPivot& pivot, const topo::Solid& capped,
                                                           double tol) {
  using topo::builder::Piece;
  const auto fail = rest_pivot_refusal("the faces closing the piece");
  const double h = pivot.handover;
  const Vec3 wall = pivot.along * std::cos(h) + pivot.side * std::sin(h),
             end = pivot.side * std::cos(h) - pivot.along * std::sin(h), u = pivot.o + pivot.side * pivot.past;
  // The top, the side, the wall and the end face; the corner where the first three meet, on L.
  const std::array<std::pair<Vec3, Vec3>, 4> planes{{{pivot.top, pivot.o}, {pivot.side, pivot.o}, {wall, u}, {end, u}}};
  constexpr int TOP = 0, END = 3;
  const Vec3 corner = pivot.o + pivot.along * (pivot.past * std::tan(h));
  // The sheet's free sides as the faces using them run, each with the planes it lies on.
  const auto uses = capped.edge_faces();
  struct Side {
    Piece piece;
    std::size_t from = 0, to = 0;
    unsigned on = 0;
    int plane = -1;
  };
  std::vector<Side> rim;
  for (std::size_t i = 0; i < capped.edges.size(); ++i) {
    if (uses[i].size() != 1) continue;
    const topo::Edge& e = capped.edges[i];
    const bool fwd = uses[i][0].fwd;
    Side s{fwd ? Piece{e.curve, e.t0, e.t1} : Piece{e.curve, e.t1, e.t0}, fwd ? e.v0 : e.v1, fwd ? e.v1 : e.v0};
    for (int k = 0; k < 4; ++k) {
      bool lies = true;
      for (int j = 0; j <= 4 && lies; ++j)
        lies = std::abs((s.piece.curve.eval(s.piece.t0 + (s.piece.t1 - s.piece.t0) * j / 4.0) - planes[k].second)
                            .dot(planes[k].first)) <= tol;
      if (lies) s.on |= 1u << k;
    }
    if (s.on == 0) return fail("a side of the rim lies on none of the body's faces");
    if (std::popcount(s.on) == 1) s.plane = std::countr_zero(s.on);
    rim.push_back(std::move(s));
  }
  // As one loop.
  if (rim.empty()) return fail("the sheet has no rim");
  std::vector<Side> loop;
  loop.reserve(rim.size());
  loop.push_back(std::move(rim.back()));
  rim.pop_back();
  while (!rim.empty()) {
    const auto next = std::ranges::find_if(rim, [&](const Side& s) { return s.from == loop.back().to; });
    if (next == rim.end()) break;
    loop.push_back(std::move(*next));
    rim.erase(next);
  }
  if (!rim.empty() || loop.back().to != loop.front().from) return fail("the rim does not run as one loop");
  const std::size_t n = loop.size();
  const auto at = [&](std::size_t i) -> Side& { return loop[i % n]; };
  // A run of sides on a line where two faces meet (L, U) goes with the face of the sides either side of it that
  // holds it; between the top and the side, with the one whose edge runs on along L past the run's far end from
  // the corner, so that neither face's edge along L doubles back over it.
  const auto lone = std::ranges::find_if(loop, [](const Side& s) { return s.plane >= 0; });
  if (lone == loop.end()) return fail("no side of the rim lies on one face alone");
  const std::size_t first = static_cast<std::size_t>(lone - loop.begin());
  for (std::size_t i = first + 1; i < first + n;) {
    if (at(i).plane >= 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < first + n && at(j).plane < 0 && at(j).on == at(i).on) ++j;
    const int a = at(i + n - 1).plane, b = at(j).plane;
    const bool holds_a = a >= 0 && (at(i).on >> a & 1u) != 0, holds_b = b >= 0 && (at(i).on >> b & 1u) != 0;
    int take = -1;
    if (holds_a && holds_b && a != b && (a == END || b == END)) {
      // On U, with the wall.
      take = a == END ? b : a;
    } else if (holds_a && holds_b && a != b) {
      const Vec3 p = at(i).piece.curve.eval(at(i).piece.t0), q = at(j - 1).piece.curve.eval(at(j - 1).piece.t1);
      take = q.distance(corner) > p.distance(corner) ? b : a;
    } else if (holds_a || holds_b) {
      take = holds_a ? a : b;
    }
    if (take < 0) return fail("a run of the rim on an edge of the body goes with neither face beside it");
    for (std::size_t k = i; k < j; ++k) at(k).plane = take;
    i = j;
  }
  // A stretch on the end face between two of the wall's, both its ends on U: the wall's loop runs straight down U
  // past it, the end face's straight back up.
  std::vector<Side> bridged;
  bridged.reserve(n);
  for (std::size_t i = first; i < first + n;) {
    std::size_t j = i;
    while (j < first + n && at(j).plane == END) ++j;
    if (j == i) {
      bridged.push_back(at(i++));
      continue;
    }
    const int before = at(i + n - 1).plane, after = at(j).plane;
    const Vec3 start = at(i).piece.curve.eval(at(i).piece.t0), stop = at(j - 1).piece.curve.eval(at(j - 1).piece.t1);
    if (before != after || before == END) return fail("the rim's stretch on the box's end face does not end on U");
    bridged.push_back(Side{segment(start, stop), 0, 0, 0, before});
    i = j;
  }
  // Each face's stretch of the rim, closed along the body's edges from its end to its start: straight on where both
  // ends lie on the same edge, else through the corner.
  std::vector<PivotFace> out;
  std::array<bool, 4> seen{};
  const auto close = [&](const std::vector<Side>& sides_of, bool ends) -> std::optional<Error> {
    const std::size_t m = sides_of.size();
    const auto on = [&](std::size_t i) -> const Side& { return sides_of[i % m]; };
    for (std::size_t i = 0; i < m; ++i) {
      const int plane = on(i).plane;
      if ((plane == END) != ends || on(i + m - 1).plane == plane) continue;
      if (seen[static_cast<std::size_t>(plane)]) return fail("a face holds more than one stretch of the rim").error();
      seen[static_cast<std::size_t>(plane)] = true;
      std::vector<Piece> sides;
      std::size_t j = i;
      while (on(j).plane == plane && j < i + m) sides.push_back(on(j++).piece);
      if (j == i + m) return fail("the rim lies on one face").error();
      const int before = on(i + m - 1).plane, after = on(j).plane;
      const Vec3 start = on(i).piece.curve.eval(on(i).piece.t0), stop = on(j - 1).piece.curve.eval(on(j - 1).piece.t1);
      if (before == after) {
        if (stop.distance(start) > tol::LINEAR) sides.push_back(segment(stop, start));
      } else {
        if (stop.distance(corner) > tol::LINEAR) sides.push_back(segment(stop, corner));
        if (corner.distance(start) > tol::LINEAR) sides.push_back(segment(corner, start));
      }
      const Vec3 outward = -planes[static_cast<std::size_t>(plane)].first;
      const Vec3 x = plane == TOP ? pivot.along : pivot.top;
      out.push_back(
          {geom::surface::Surface::Plane{math::Frame::new_(planes[static_cast<std::size_t>(plane)].second, outward, x)},
           false, about(std::move(sides), outward)});
    }
    return std::nullopt;
  };
  if (auto bad = close(bridged, false)) return std::unexpected(std::move(*bad));
  if (auto bad = close(loop, true)) return std::unexpected(std::move(*bad));
  return out;
}

PivotFaces pivot_faces(const RestPivot& pivot, double tol, std::uint64_t tag) {
  using Stage = PivotFaces::Stage;
  PivotFaces out;
  const auto stop = stage_stop(out);
  const auto crossing = own_crossing(pivot, tol);
  if (!crossing) return stop(Stage::no_crossing, "the pipe before the fold does not cross itself by the box");
  const auto curves = crease_curves(pivot, tol);
  if (!curves) return stop(Stage::no_crease, "the crease is not fitted");
  const double fold = pivot.fold();
  const auto before = pipe_sheets(pivot, 0.0, fold, tol);
  if (!before) return stop(Stage::no_sheets, before.error().message());
  const auto after = pipe_sheets(pivot, fold, pivot.end(), tol);
  if (!after) return stop(Stage::no_sheets, after.error().message());
  const auto box = box_side_faces(pivot, *before, *after, *crossing, *curves, tol);
  if (!box) return stop(Stage::no_box_faces, box.error().message());
  out.faces = box->faces;
  out.box_faces = box->faces.size();
  out.ends = box->ends;
  // The faces made into an open body, checked.
  const auto sheet = [&](bool open = true) -> Result<topo::Solid> {
    topo::builder::Builder b;
    for (const PivotFace& f : out.faces) {
      const std::vector<std::vector<topo::builder::Piece>> loops{f.loop};
      b.face_from_curves(f.surface, f.reversed, loops, tag);
    }
    BASE_ASSIGN_OR_RETURN(auto made, std::move(b).checked());
    if (const auto problems = topo::validate::check(made, open); !problems.empty())
      return std::unexpected(Error::failed(topo::validate::joined(problems)));
    return made;
  };
  if (auto made = sheet(); !made) return stop(Stage::box_invalid, made.error().message());
  const auto past = past_fold_faces(pivot, *after, *curves, *box, tol);
  if (!past) return stop(Stage::no_past_faces, past.error().message());
  out.faces.insert(out.faces.end(), past->begin(), past->end());
  out.past_faces = past->size();
  if (auto made = sheet(); !made) return stop(Stage::past_invalid, made.error().message());
  const auto over = before_fold_faces(pivot, *before, *crossing, *curves, tol);
  if (!over) return stop(Stage::no_before_faces, over.error().message());
  out.faces.insert(out.faces.end(), over->begin(), over->end());
  split_shared_sides(out.faces);
  auto made = sheet();
  if (!made) return stop(Stage::before_invalid, made.error().message());
  out.sheet = std::move(*made);
  out.stage = Stage::valid;
  auto caps = pivot_caps(pivot, out.sheet);
  if (!caps) return stop(Stage::no_caps, caps.error().message());
  out.caps = std::move(*caps);
  const auto pipes = out.faces.size();
  out.faces.insert(out.faces.end(), out.caps.begin(), out.caps.end());
  auto capped = sheet();
  out.faces.erase(out.faces.begin() + static_cast<std::ptrdiff_t>(pipes), out.faces.end());
  if (!capped) return stop(Stage::caps_invalid, capped.error().message());
  out.capped = std::move(*capped);
  out.stage = Stage::capped;
  auto closing = pivot_closing(pivot, out.capped, tol);
  if (!closing) return stop(Stage::no_closing, closing.error().message());
  out.closing = std::move(*closing);
  out.faces.insert(out.faces.end(), out.caps.begin(), out.caps.end());
  out.faces.insert(out.faces.end(), out.closing.begin(), out.closing.end());
  auto closed = sheet(false);
  out.faces.erase(out.faces.begin() + static_cast<std::ptrdiff_t>(pipes), out.faces.end());
  if (!closed) return stop(Stage::closing_invalid, closed.error().message());
  out.closed = std::move(*closed);
  out.stage = Stage::closed;
  return out;
}

}  // namespace cadkernel::ops::blend
