// Face-pair sections: the intersection curves of every pair of faces with overlapping boxes, found one
// pair per item on the parallel map, then cut at the pair's candidate points into builder edges that run
// inside both faces. Notation: fa, fb are faces of A and B; sa, sb their surfaces; C a section curve.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <numbers>
#include <span>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/order.hpp"
#include "base/try.hpp"
#include "cadkernel/bvh.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"

namespace cadkernel::ops::boolean {

using geom::curve::Curve;
using geom::surface::Surface;
using math::BBox;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// Stage byte of the section search in progress reports.
constexpr std::uint8_t SECTION_STAGE = 0;
// The region box is the overlap grown by this fraction of its diagonal (plus the linear tolerance).
constexpr double REGION_PAD = 0.1;
// Snapping distance of candidate points onto polylines, relative to the overlap's diagonal.
constexpr double SNAP_FRACTION = 1e-5;
// Iso-line seeds: lines per direction minus one, and samples per line minus one.
constexpr int ISO_LINES = 8;
constexpr int ISO_SAMPLES = 24;
// Root refinement: bisection steps, and the bracket width relative to |x| + 1 (unitless) that ends them.
constexpr int ROOT_STEPS = 100;
constexpr double ROOT_REL = 1e-14;
// The largest signed distance at a refined root that still makes it a crossing.
constexpr double ROOT_RESIDUAL = 1e2 * tol::LINEAR;

BBox grown(const BBox& b, double h) { return BBox{b.min - Vec3{h, h, h}, b.max + Vec3{h, h, h}}; }

// Working boxes and snapping tolerance of one pair.
struct PairBoxes {
  BBox region;
  BBox seed;
  double ptol = tol::SECOND;
};

PairBoxes pair_boxes(const BBox& a, const BBox& b) {
  const BBox o{{std::fmax(a.min.x, b.min.x), std::fmax(a.min.y, b.min.y), std::fmax(a.min.z, b.min.z)},
               {std::fmin(a.max.x, b.max.x), std::fmin(a.max.y, b.max.y), std::fmin(a.max.z, b.max.z)}};
  const double d = (o.max - o.min).length();
  if (o.is_empty()) return {grown(o, tol::LINEAR), o, tol::SECOND};
  return {grown(o, REGION_PAD * d + tol::LINEAR), grown(o, d), std::fmax(SNAP_FRACTION * d, tol::SECOND)};
}

// The natural parameter range written by the diagnostics: 0..0 for a line.
std::pair<double, double> natural_range(const Curve& c) {
  if (const auto d = c.domain()) return *d;
  return {0.0, 0.0};
}

double dist_to(const Curve& c, Vec3 q) { return c.eval(c.param_of(q)).distance(q); }

// A root of g on [lo, hi] (one end negative, the other not), by alternating bisection and secant steps.
template <class G>
double bracket_root(G&& g, double lo, double hi, double g_lo, double g_hi) {
  for (int step = 0; step < ROOT_STEPS; ++step) {
    double x = 0.5 * (lo + hi);
    if (step % 2 == 1) {
      const double s = (lo * g_hi - hi * g_lo) / (g_hi - g_lo);
      if (std::isfinite(s) && lo < s && s < hi) x = s;
    }
    const double gx = g(x);
    if (gx == 0.0 || std::fabs(hi - lo) < (std::fabs(lo) + 1.0) * ROOT_REL) return x;
    if ((gx < 0.0) == (g_lo < 0.0)) {
      lo = x;
      g_lo = gx;
    } else {
      hi = x;
      g_hi = gx;
    }
  }
  return 0.5 * (lo + hi);
}

// The box of a face's parameter polygons, (low, high) in u and in v.
struct UvBox {
  std::pair<double, double> u{INFINITY, -INFINITY}, v{INFINITY, -INFINITY};
  bool empty() const { return !(u.first <= u.second && v.first <= v.second); }
};

UvBox uv_box(const query::SolidIndex& index, std::size_t f) {
  UvBox b;
  for (const auto& loop : index.polys.at(f).loops) {
    for (math::Vec2 q : loop) {
      b.u = {std::fmin(b.u.first, q.x), std::fmax(b.u.second, q.x)};
      b.v = {std::fmin(b.v.first, q.y), std::fmax(b.v.second, q.y)};
    }
  }
  return b;
}

// Groups of knot spans per direction whose boxes bound a NURBS sheet for the seed sampling: few, so that a sample
// tries few boxes on a surface of many spans.
constexpr std::size_t SPAN_GROUPS = 8;

// The first span index of each group of the non-empty knot spans of one direction, and one past the last.
std::vector<std::size_t> span_groups(const std::vector<double>& knots, std::size_t degree, std::size_t count) {
  std::vector<std::size_t> spans;
  for (std::size_t a = degree; a + 1 < knots.size() && a < count; ++a)
    if (knots[a] < knots[a + 1]) spans.push_back(a);
  std::vector<std::size_t> out;
  if (spans.empty()) return out;
  const std::size_t groups = std::min(SPAN_GROUPS, spans.size());
  for (std::size_t g = 0; g < groups; ++g) out.push_back(spans[g * spans.size() / groups]);
  out.push_back(spans.back() + 1);
  return out;
}

// Boxes round the control points of groups of a NURBS surface's knot spans: each span's patch lies in the hull of
// its control points (the weights being positive), so the sheet lies in their union. None where a weight is not.
void span_boxes(const geom::nurbs::surface::NurbsSurface& s, std::vector<BBox>& out) {
  out.clear();
  const auto& net = s.ctrl();
  if (net.empty()) return;
  for (const auto& row : s.weights())
    for (const double w : row)
      if (!(w > 0.0)) return;
  const std::size_t p = s.degree_u(), q = s.degree_v();
  const auto gu = span_groups(s.knots_u(), p, net.size());
  const auto gv = span_groups(s.knots_v(), q, net[0].size());
  for (std::size_t a = 0; a + 1 < gu.size(); ++a) {
    for (std::size_t b = 0; b + 1 < gv.size(); ++b) {
      BBox box;
      for (std::size_t i = gu[a] - p; i < gu[a + 1]; ++i)
        for (std::size_t j = gv[b] - q; j < gv[b + 1]; ++j) box.grow(net[i][j]);
      out.push_back(box);
    }
  }
}

// How much longer than its chord the arc of an iso-line between two samples may be: lines and circular arcs of a
// known angle on the closed-form surfaces; none is known on a NURBS surface, nor for arcs of a quarter turn or more.
double arc_over_chord(const Surface& surface, const UvBox& uv, int pass) {
  constexpr double NONE = INFINITY;
  const double du = (uv.u.second - uv.u.first) / ISO_SAMPLES, dv = (uv.v.second - uv.v.first) / ISO_SAMPLES;
  const auto circle = [](double angle) {
    const double h = 0.5 * std::fabs(angle);
    if (!(h < 0.25 * std::numbers::pi)) return NONE;
    return h > 0.0 ? h / std::sin(h) : 1.0;
  };
  if (surface.as<Surface::Plane>()) return 1.0;
  // Cylinders and cones: lines along v, circles along u.
  if (surface.as<Surface::Cylinder>() || surface.as<Surface::Cone>()) return pass == 0 ? 1.0 : circle(du);
  if (surface.as<Surface::Sphere>() || surface.as<Surface::Torus>()) return circle(pass == 0 ? dv : du);
  return NONE;
}

double box_distance(const BBox& b, Vec3 p) {
  const Vec3 c{std::clamp(p.x, b.min.x, b.max.x), std::clamp(p.y, b.min.y, b.max.y), std::clamp(p.z, b.min.z, b.max.z)};
  return c.distance(p);
}

// The span boxes of the other face's surface when it is a NURBS sheet (see span_boxes), else none.
std::vector<BBox> other_span_boxes(const Surface& other) {
  std::vector<BBox> boxes;
  if (const auto* patch = other.as<Surface::Nurbs>()) span_boxes(*patch->s, boxes);
  return boxes;
}

// The seeds of one iso-line of a face: line kk of ISO_LINES + 1 at fixed u (pass 0) or fixed v (pass 1), in
// the order of its samples. Against a NURBS surface a sample is inverted only where a seed may come from a step
// beside it: a seed lies within ROOT_RESIDUAL of the sheet and on the arc of its step, so within half the arc of
// one end, and a step whose ends both lie farther than that from every span box of the sheet (boxes, from
// other_span_boxes) gives none.
void iso_line_seeds(const Surface& surface, const UvBox& uv, const Surface& other, std::span<const BBox> boxes,
                    const BBox& box, int pass, int kk, std::vector<Vec3>& seeds) {
  const double u_lo = uv.u.first, u_hi = uv.u.second, v_lo = uv.v.first, v_hi = uv.v.second;
  const auto inside = [&](Vec3 p) {
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
  };
  const double k = static_cast<double>(kk) / ISO_LINES;
  const auto point = [&](double x) {
    return pass == 0 ? surface.eval(u_lo + k * (u_hi - u_lo), v_lo + x * (v_hi - v_lo))
                     : surface.eval(u_lo + x * (u_hi - u_lo), v_lo + k * (v_hi - v_lo));
  };
  const auto g = [&](double x) { return other.sdf(point(x)); };
  constexpr std::size_t COUNT = ISO_SAMPLES + 1;
  std::array<Vec3, COUNT> pts;
  std::array<bool, COUNT> valid{}, needed{};
  // Whether the step ending at sample j may give a seed.
  std::array<bool, COUNT> step_may{};
  for (std::size_t j = 0; j < COUNT; ++j) {
    pts[j] = point(static_cast<double>(j) / ISO_SAMPLES);
    valid[j] = inside(pts[j]);
  }
  for (std::size_t j = 1; j < COUNT; ++j) step_may[j] = valid[j - 1] && valid[j];
  const auto* patch = other.as<Surface::Nurbs>();
  const double arc = patch ? arc_over_chord(surface, uv, pass) : INFINITY;
  if (std::isfinite(arc) && !boxes.empty()) {
    std::array<double, COUNT> reach{};
    for (std::size_t j = 0; j < COUNT; ++j) {
      if (!valid[j]) continue;
      reach[j] = INFINITY;
      for (const BBox& b : boxes) reach[j] = std::fmin(reach[j], box_distance(b, pts[j]));
    }
    for (std::size_t j = 1; j < COUNT; ++j) {
      if (!step_may[j]) continue;
      const double within = 0.5 * arc * pts[j - 1].distance(pts[j]) + ROOT_RESIDUAL + tol::LINEAR;
      step_may[j] = reach[j - 1] < within || reach[j] < within;
    }
  }
  for (std::size_t j = 0; j < COUNT; ++j)
    needed[j] = valid[j] && ((j >= 1 && step_may[j]) || (j + 1 < COUNT && step_may[j + 1]));
  double prev_g = 0.0;
  for (std::size_t j = 0; j < COUNT; ++j) {
    const double x = static_cast<double>(j) / ISO_SAMPLES;
    const Vec3 p = pts[j];
    const double gj = needed[j] ? other.sdf(p) : 0.0;
    if (j >= 1 && step_may[j] && ((prev_g < 0.0) != (gj < 0.0))) {
      const double x0 = static_cast<double>(j - 1) / ISO_SAMPLES;
      if (prev_g == 0.0) {
        seeds.push_back(point(x0));
      } else if (gj == 0.0) {
        seeds.push_back(p);
      } else {
        // A sign change without a zero, where the other surface's closest point jumps (past the border of a
        // NURBS patch the side it reports turns over), gives no seed.
        const Vec3 q = point(bracket_root(g, x0, x, prev_g, gj));
        if (std::fabs(other.sdf(q)) < ROOT_RESIDUAL) seeds.push_back(q);
      }
    }
    prev_g = gj;
  }
}

// Iso-lines per face and pass.
constexpr int LINES_PER_PASS = ISO_LINES + 1;

}  // namespace

std::vector<Vec3> Ctx::iso_seeds(int side, std::size_t f, const Surface& other, const BBox& box) const {
  const query::SolidIndex& index = solid_index[side];
  const UvBox uv = uv_box(index, f);
  std::vector<Vec3> seeds;
  if (uv.empty()) return seeds;
  const std::vector<BBox> boxes = other_span_boxes(other);
  for (int line = 0; line < 2 * LINES_PER_PASS; ++line)
    iso_line_seeds(index.solid->face(f).surface, uv, other, boxes, box, line / LINES_PER_PASS, line % LINES_PER_PASS,
                   seeds);
  return seeds;
}

namespace {

// An edge of one face of a pair that lies on the other face's surface: a section curve of the pair known
// exactly, which the edge splitting already records on the other face wherever it runs inside it.
struct KnownEdge {
  int side;
  std::size_t edge;
};

// Intervals of the samples an edge is tested at against the other surface.
constexpr int ON_SURFACE_INTERVALS = 6;
// Seeds nearer a known edge than this are dropped: where the surfaces touch along it they stay within the linear
// tolerance of each other in a band about it, and the signed distances change sign at random there.
constexpr double KNOWN_BAND = 1e3 * tol::LINEAR;

// The edges of either face of the pair lying on the other face's surface at every sample.
std::vector<KnownEdge> known_edges(const Ctx& ctx, FacePair pair) {
  std::vector<KnownEdge> out;
  for (int side = 0; side < 2; ++side) {
    const query::SolidIndex& mine = ctx.solid_index[side];
    const query::SolidIndex& other = ctx.solid_index[1 - side];
    const std::size_t f = side == 0 ? pair.first : pair.second;
    const std::size_t g = side == 0 ? pair.second : pair.first;
    const Surface& onto = other.solid->face(g).surface;
    for (const auto& loop : mine.solid->face(f).loops) {
      for (const topo::Coedge& c : loop) {
        if (!bvh::boxes_meet(mine.edge_boxes[c.edge], other.face_boxes[g], tol::LINEAR)) continue;
        if (std::any_of(out.begin(), out.end(), [&](const KnownEdge& k) { return k.side == side && k.edge == c.edge; }))
          continue;
        const topo::Edge& e = mine.solid->edges[c.edge];
        bool on = true;
        for (int k = 0; on && k <= ON_SURFACE_INTERVALS; ++k) {
          const double t = e.t0 + (e.t1 - e.t0) * (static_cast<double>(k) / ON_SURFACE_INTERVALS);
          on = std::fabs(onto.sdf(e.curve.eval(t))) < tol::LINEAR;
        }
        if (on) out.push_back({side, c.edge});
      }
    }
  }
  return out;
}

// q lies within the band about one of the known edges.
bool near_known(const Ctx& ctx, std::span<const KnownEdge> known, Vec3 q) {
  return std::any_of(known.begin(), known.end(), [&](const KnownEdge& k) {
    const topo::Edge& e = ctx.solid(k.side).edges[k.edge];
    return e.curve.eval(edge_param(e, q)).distance(q) < KNOWN_BAND;
  });
}

// A face pair up to its marching: candidate points, boxes, and the curves when a closed form or the
// coincidence test settles the pair; march is set when the curves must be marched from seeds. known holds the
// edges of a marched pair, or of a pair with closed-form curves, lying on the other face's surface.
struct PairStart {
  PairCurves out;
  PairBoxes boxes;
  bool coincident = false;
  bool march = false;
  std::optional<std::vector<Curve>> curves;
  std::vector<KnownEdge> known;
};

// The NURBS patch lies wholly on one side of the plane, farther from it than a seed's residual: the patch lies in
// the hull of its control points (the weights being positive), so no point of the plane comes that near it.
bool net_clear_of_plane(const Surface& plane, const Surface::Nurbs& patch) {
  constexpr double MARGIN = 2.0 * ROOT_RESIDUAL;
  double lo = INFINITY, hi = -INFINITY;
  const auto& net = patch.s->ctrl();
  const auto& weights = patch.s->weights();
  for (std::size_t i = 0; i < net.size(); ++i) {
    for (std::size_t j = 0; j < net[i].size(); ++j) {
      if (!(weights[i][j] > 0.0)) return false;
      const double d = plane.sdf(net[i][j]);
      lo = std::fmin(lo, d);
      hi = std::fmax(hi, d);
      if (lo < MARGIN && hi > -MARGIN) return false;
    }
  }
  return lo > MARGIN || hi < -MARGIN;
}

// Whether a marched pair takes seeds from the iso-lines of its face on the side: always, but not from a plane
// against a NURBS patch clear of it, and where an edge of the pair is known to lie on both surfaces, not from a face
// that is not a NURBS surface against a NURBS surface (there each sample costs a point inversion; the lines on the
// other face find the same crossings for the cost of closed-form distances).
bool seeds_from(const Ctx& ctx, FacePair pair, const PairStart& st, int side) {
  const Surface& mine = ctx.solid_index[side].solid->face(side == 0 ? pair.first : pair.second).surface;
  const Surface& other = ctx.solid_index[1 - side].solid->face(side == 0 ? pair.second : pair.first).surface;
  const auto* patch = other.as<Surface::Nurbs>();
  if (patch && mine.as<Surface::Plane>() && net_clear_of_plane(mine, *patch)) return false;
  if (st.known.empty()) return true;
  return mine.as<Surface::Nurbs>() || !other.as<Surface::Nurbs>();
}

PairStart begin_pair(const Ctx& ctx, FacePair pair) {
  const auto [fa, fb] = pair;
  const query::SolidIndex& ia = ctx.solid_index[0];
  const query::SolidIndex& ib = ctx.solid_index[1];
  const Surface& sa = ia.solid->face(fa).surface;
  const Surface& sb = ib.solid->face(fb).surface;
  PairStart st;
  if (const auto it = ctx.pair_pts.find(pair); it != ctx.pair_pts.end()) {
    for (std::size_t v : it->second) st.out.cands.emplace_back(ctx.builder.solid.vertices[v], v);
  }
  st.boxes = pair_boxes(ia.face_boxes[fa], ib.face_boxes[fb]);
  bool rejected = false;
  if (st.out.cands.empty()) {
    const auto rb = detail::rejection_box(ib, fb);
    const auto ra = detail::rejection_box(ia, fa);
    rejected = (rb && surely_apart(sa, *rb)) || (ra && surely_apart(sb, *ra));
  }
  if (rejected) return st;
  auto& curves = st.curves;
  const auto* pa = sa.as<Surface::Plane>();
  const auto* pb = sb.as<Surface::Plane>();
  const auto* na = sa.as<Surface::Nurbs>();
  const auto* nb = sb.as<Surface::Nurbs>();
  if (pa && nb) curves = geom::intersect::extrusion_section(pa->f, nb->s);
  if (!curves && pb && na) curves = geom::intersect::extrusion_section(pb->f, na->s);
  if (!curves && sa.same_as(sb)) st.coincident = true;
  if (!curves && !st.coincident) {
    auto ssi = geom::intersect::analytic_ssi(sa, sb);
    if (ssi.answered()) {
      curves = std::move(ssi.curves);
    } else if (ssi.try_swapped) {
      auto swapped = geom::intersect::analytic_ssi(sb, sa);
      if (swapped.answered()) curves = std::move(swapped.curves);
    }
  }
  if (!curves && !st.coincident) curves = geom::intersect::crossing_cylinders(sa, sb, st.boxes.region);
  st.march = !curves && !st.coincident;
  // Faces known to meet only along edges and at vertices: the edge splitting gives their sections.
  if (st.march && ctx.meeting && ctx.meeting->holds(ia.solid->face(fa).tag, ib.solid->face(fb).tag)) {
    st.march = false;
    curves = std::vector<Curve>{};
  }
  // A closed-form pair's curves cross its known edges as a marched pair's do.
  if (st.march || (curves && !curves->empty())) st.known = known_edges(ctx, pair);
  return st;
}

// The pair's curves, marched from the seeds when the pair needs it, with polylines passed through the candidate
// points near them; the diagnostics of the pair are written here.
PairCurves finish_pair(const Ctx& ctx, FacePair pair, PairStart st, std::span<const Vec3> seeds) {
  const auto [fa, fb] = pair;
  const Surface& sa = ctx.solid_index[0].solid->face(fa).surface;
  const Surface& sb = ctx.solid_index[1].solid->face(fb).surface;
  PairCurves out = std::move(st.out);
  if (st.march && !st.known.empty()) {
    // Seeds about a known edge lead back to it: the edge splitting records it already.
    std::vector<Vec3> kept;
    for (Vec3 q : seeds)
      if (!near_known(ctx, st.known, q)) kept.push_back(q);
    st.curves = kept.empty() ? std::vector<Curve>{} : geom::intersect::march(sa, sb, kept, st.boxes.region);
  } else if (st.march) {
    st.curves = geom::intersect::march(sa, sb, seeds, st.boxes.region);
  }
  if (st.curves) out.curves = std::move(*st.curves);
  for (Curve& c : out.curves) {
    const auto* poly = c.as<Curve::Poly>();
    if (!poly) continue;
    std::vector<Vec3> near;
    for (const auto& [q, v] : out.cands) {
      if (dist_to(c, q) < st.boxes.ptol) near.push_back(q);
    }
    c = Curve{Curve::Poly{std::make_shared<const geom::curve::PolyCurve>(poly->c->through(near))}};
  }
  if (debug_enabled()) {
    std::string text;
    if (st.coincident) {
      text = fmt::format("pair A{} B{}: coincident\n", fa, fb);
    } else {
      text = fmt::format("pair A{} B{}: {} curves, {} candidate points\n", fa, fb, out.curves.size(), out.cands.size());
      for (const Curve& c : out.curves) {
        const auto [r0, r1] = natural_range(c);
        text += fmt::format("   curve closed={} range [{:.3f},{:.3f}] ends {} {}\n", c.period().has_value(), r0, r1,
                            c.eval(r0).debug(), c.eval(r1).debug());
      }
      for (const auto& [q, v] : out.cands) {
        std::string dists;
        for (const Curve& c : out.curves) {
          if (!dists.empty()) dists += ' ';
          dists += detail::sci2(dist_to(c, q));
        }
        text += fmt::format("   cand v{} {} dist to curves {}\n", v, q.debug(), dists);
      }
    }
    std::cerr << text;
  }
  return out;
}

// A section curve crossing a known edge at a point inside the edge: there a branch of the intersection leaves the
// edge, where the surfaces touch along it, and the section runs on inside both faces. The marching passes over that
// point on a chord, and the edge splitting finds the edge on the other surface all along, so no candidate point
// lies there; q is the point on the edge, t its parameter.
struct BranchPoint {
  Vec3 q;
  double t;
};

// A chord crossing the known edge: closer to it than this fraction of its length, with both ends well off it.
constexpr double CROSS_FRACTION = 0.05;

// Where segment p..q of a marched curve crosses the edge, found against the chord between the edge's points
// nearest p and q.
std::optional<BranchPoint> chord_crossing(const topo::Edge& e, Vec3 p, Vec3 q) {
  const Vec3 ep = e.curve.eval(edge_param(e, p)), eq = e.curve.eval(edge_param(e, q));
  const Vec3 u = q - p, w = eq - ep, r = p - ep;
  const double uu = u.dot(u), ww = w.dot(w), uw = u.dot(w), ur = u.dot(r), wr = w.dot(r);
  const double den = uu * ww - uw * uw;
  if (!(den > 1e-12 * uu * ww)) return std::nullopt;
  const double s = (uw * wr - ww * ur) / den, k = (uu * wr - uw * ur) / den;
  if (!(0.0 <= s && s <= 1.0 && 0.0 <= k && k <= 1.0)) return std::nullopt;
  const Vec3 m = p + u * s;
  const double gap = m.distance(ep + w * k), len = std::sqrt(uu);
  if (!(gap < CROSS_FRACTION * len) || !(r.length() > 4 * gap) || !((q - eq).length() > 4 * gap)) return std::nullopt;
  const double t = edge_param(e, m);
  return BranchPoint{e.curve.eval(t), t};
}

// The crossing taken from a quadratic through three points of the curve, for the chord's: the edge parameter of
// each point's foot as a function of its signed distance from the edge, at distance zero. Where the branch leaves
// the edge at a right angle its feet move with the square of the distance, which the chord's crossing leaves as
// its error. Kept from the chord when the points do not span the edge or the result falls well beyond their feet.
void refine_crossing(const topo::Edge& e, const std::array<Vec3, 3>& pts, BranchPoint& hit) {
  std::array<double, 3> t{}, d{};
  const Vec3 side = pts[0] - e.curve.eval(edge_param(e, pts[0]));
  for (int i = 0; i < 3; ++i) {
    t[i] = edge_param(e, pts[i]);
    const Vec3 off = pts[i] - e.curve.eval(t[i]);
    d[i] = off.dot(side) < 0.0 ? -off.length() : off.length();
  }
  if (!(d[0] > 0.0 && d[1] < 0.0) || d[2] == d[0] || d[2] == d[1]) return;
  double at = 0.0;
  for (int i = 0; i < 3; ++i) {
    double w = 1.0;
    for (int k = 0; k < 3; ++k)
      if (k != i) w *= -d[k] / (d[i] - d[k]);
    at += w * t[i];
  }
  const double lo = std::fmin(t[0], std::fmin(t[1], t[2])), hi = std::fmax(t[0], std::fmax(t[1], t[2]));
  if (!(std::fabs(at - 0.5 * (lo + hi)) <= hi - lo)) return;
  hit = BranchPoint{e.curve.eval(at), at};
}

// Cuts the pieces of the side's edge at vertex v (parameter t), in the edge's pieces and in every face's edge list.
void split_piece(Ctx& ctx, int side, std::size_t edge, double t, std::size_t v) {
  const topo::Edge& e = ctx.solid(side).edges[edge];
  auto& pieces = ctx.edge_pieces[side][edge];
  const auto& built = ctx.builder.solid;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const topo::Edge& b = built.edges[pieces[k].edge];
    const std::size_t va = pieces[k].fwd ? b.v0 : b.v1, vb = pieces[k].fwd ? b.v1 : b.v0;
    const double ta = k == 0 ? e.t0 : edge_param(e, built.vertices[va]);
    const double tb = k + 1 == pieces.size() ? e.t1 : edge_param(e, built.vertices[vb]);
    if (!(ta < t && t < tb) || va == v || vb == v) continue;
    const topo::Coedge old = pieces[k];
    const topo::Coedge first = ctx.builder.edge_between(e.curve, va, v, ta, t);
    const topo::Coedge second = ctx.builder.edge_between(e.curve, v, vb, t, tb);
    pieces[k] = first;
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(k) + 1, second);
    for (auto& faces : ctx.face_edges) {
      for (auto& list : faces) {
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (list[i].edge != old.edge) continue;
          const bool same = list[i].fwd == old.fwd;
          list[i] = same ? first : topo::Coedge{second.edge, !second.fwd};
          list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      same ? second : topo::Coedge{first.edge, !first.fwd});
          ++i;
        }
      }
    }
    return;
  }
}

// The points where the pair's section curves cross its known edges and run on inside both faces: candidate points
// of the pair, with the polylines passed through them, that cut the edges there too. marched tells whether the
// pair's curves were marched or come in closed form.
void branch_points(Ctx& ctx, FacePair pair, std::span<const KnownEdge> known, bool marched, PairCurves& pc) {
  const auto [fa, fb] = pair;
  const query::SolidIndex& ia = ctx.solid_index[0];
  const query::SolidIndex& ib = ctx.solid_index[1];
  const auto in_both = [&](Vec3 p) {
    return topo::facepoly::locate_in_face(*ia.solid, ia.solid->face(fa), ia.polys[fa], p, tol::LINEAR) == Loc::In &&
           topo::facepoly::locate_in_face(*ib.solid, ib.solid->face(fb), ib.polys[fb], p, tol::LINEAR) == Loc::In;
  };
  std::vector<Vec3> through;
  // Candidates from here on were added below, each cutting only the edge whose crossing made it.
  const std::size_t added = pc.cands.size();
  for (Curve& c : pc.curves) {
    const auto* poly = c.as<Curve::Poly>();
    through.clear();
    for (const KnownEdge& k : known) {
      const topo::Edge& e = ctx.solid(k.side).edges[k.edge];
      const Vec3 e0 = e.curve.eval(e.t0), e1 = e.curve.eval(e.t1);
      // A point known before on a closed-form curve and inside the edge cuts the edge: where the surfaces touch
      // (two equal cylinders at right angles) the curve leaves the edge there, which nothing else cuts.
      for (std::size_t i = 0; !marched && i < added; ++i) {
        const auto& [at, v] = pc.cands[i];
        if (at.distance(e0) < tol::SECOND || at.distance(e1) < tol::SECOND || !(dist_to(c, at) < tol::SECOND)) continue;
        const double t = edge_param(e, at);
        if (e.curve.eval(t).distance(at) < tol::LINEAR) split_piece(ctx, k.side, k.edge, t, v);
      }
      if (!poly || poly->c->pts.size() < 2) continue;
      const auto& pts = poly->c->pts;
      const std::size_t segments = poly->c->closed ? pts.size() : pts.size() - 1;
      for (std::size_t j = 0; j < segments; ++j) {
        const Vec3 p = pts[j], q = pts[(j + 1) % pts.size()];
        auto hit = chord_crossing(e, p, q);
        if (!hit) continue;
        if (pts.size() >= 3) {
          const std::size_t third = j + 2 < pts.size() ? j + 2 : (j >= 1 ? j - 1 : pts.size());
          if (third < pts.size()) refine_crossing(e, {p, q, pts[third]}, *hit);
        }
        // Crossings at the edge's ends or at points already known are cut there already. A point added here for
        // another known edge the curve crosses at the same place (the two faces' edges along one seam) cuts this
        // edge too, where it lies on it: the faces on either side must share the cut.
        const double reach = p.distance(q);
        if (hit->q.distance(e0) < reach || hit->q.distance(e1) < reach) continue;
        const auto known_at = std::find_if(pc.cands.begin(), pc.cands.end(), [&](const auto& cand) {
          return cand.first.distance(hit->q) < reach;
        });
        if (known_at != pc.cands.end()) {
          const auto index = static_cast<std::size_t>(known_at - pc.cands.begin());
          const double t = edge_param(e, known_at->first);
          if (index >= added && e.curve.eval(t).distance(known_at->first) < tol::LINEAR)
            split_piece(ctx, k.side, k.edge, t, known_at->second);
          continue;
        }
        if (!in_both(p) && !in_both(q)) continue;
        const std::size_t v = ctx.builder.vertex(hit->q);
        pc.cands.emplace_back(hit->q, v);
        through.push_back(hit->q);
        split_piece(ctx, k.side, k.edge, hit->t, v);
      }
    }
    if (!through.empty())
      c = Curve{Curve::Poly{std::make_shared<const geom::curve::PolyCurve>(poly->c->through(through))}};
  }
}

// Fractions of a section piece it is tried at when its middle lies on the boundary of a face: first near its ends,
// where a piece leaving the boundary lies farthest from it, then between.
constexpr double OFF_ENDS[] = {0.1, 0.9};
constexpr double OFF_MIDDLE[] = {0.25, 0.4, 0.6, 0.75};

// A piece whose middle lies within the tolerance of a face's boundary and inside or on both faces, leaving that
// boundary to second order (a round tangent to a plane crossing the plane's face, its section with a side face
// beside the top edge): kept when it lies inside both faces near one of its ends and outside neither at its middle
// or any of the fractions. A piece along the boundary at both ends (a round's edge on a plane) is settled there.
template <class Places>
bool leaves_boundary(const Curve& c, double ta, double tb, const Places& places) {
  const auto at = [&](double f) { return places(c.eval(ta + (tb - ta) * f)); };
  const auto out = [](std::pair<Loc, Loc> l) { return l.first == Loc::Out || l.second == Loc::Out; };
  const auto in = [](std::pair<Loc, Loc> l) { return l.first == Loc::In && l.second == Loc::In; };
  bool inside = false;
  for (const double f : OFF_ENDS) {
    const auto l = at(f);
    if (out(l)) return false;
    inside = inside || in(l);
  }
  if (!inside || out(at(0.5))) return false;
  return std::none_of(std::begin(OFF_MIDDLE), std::end(OFF_MIDDLE), [&](double f) { return out(at(f)); });
}

// One iso-line whose seeds a marched pair needs: the pair, the side whose face carries the line, and the line
// (pass · LINES_PER_PASS + kk).
struct SeedLine {
  std::size_t pair;
  int side;
  int line;
  UvBox uv;
};

}  // namespace

std::optional<PairCurves> Ctx::pair_curves(FacePair pair, const control::Control& options) const {
  if (options.cancelled()) return std::nullopt;
  PairStart st = begin_pair(*this, pair);
  std::vector<Vec3> seeds;
  if (st.march) {
    const auto [fa, fb] = pair;
    for (const auto& c : st.out.cands) seeds.push_back(c.first);
    if (seeds_from(*this, pair, st, 0))
      for (Vec3 p : iso_seeds(0, fa, solid_index[1].solid->face(fb).surface, st.boxes.seed)) seeds.push_back(p);
    if (seeds_from(*this, pair, st, 1))
      for (Vec3 p : iso_seeds(1, fb, solid_index[0].solid->face(fa).surface, st.boxes.seed)) seeds.push_back(p);
  }
  return finish_pair(*this, pair, std::move(st), seeds);
}

Result<void> Ctx::sections(const control::Control& options) {
  query::SolidIndex& ia = solid_index[0];
  query::SolidIndex& ib = solid_index[1];
  const auto pairs = ia.faces.pairs(ia.face_boxes, ib.faces, ib.face_boxes, tol::LINEAR);
  for (const auto& [fa, fb] : pairs) {
    const topo::Face& a = ia.solid->face(fa);
    const topo::Face& b = ib.solid->face(fb);
    for (Vec3 p : geom::intersect::touch_points(a.surface, b.surface)) {
      if (topo::facepoly::locate_in_face(*ia.solid, a, ia.polys[fa], p, tol::LINEAR) == Loc::Out) continue;
      if (topo::facepoly::locate_in_face(*ib.solid, b, ib.polys[fb], p, tol::LINEAR) == Loc::Out) continue;
      add_pair_pt(0, fa, fb, builder.vertex(p));
    }
  }
  // Each pair as pair_curves finds it, in three maps so that no pair's seeding holds up the rest: the pairs
  // up to their marching, then every iso-line of the marched pairs on its own, then the marching.
  auto starts = par::par_map(pairs.size(), [&](std::size_t i) -> std::optional<PairStart> {
    if (options.cancelled()) return std::nullopt;
    return begin_pair(*this, pairs[i]);
  }, detail::INLINE_LIGHT_ITEMS);
  std::vector<SeedLine> lines;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!starts[i]) return std::unexpected(Error::cancelled());
    if (!starts[i]->march) continue;
    for (int side = 0; side < 2; ++side) {
      if (!seeds_from(*this, pairs[i], *starts[i], side)) continue;
      const std::size_t f = side == 0 ? pairs[i].first : pairs[i].second;
      const UvBox uv = uv_box(solid_index[side], f);
      if (uv.empty()) continue;
      for (int line = 0; line < 2 * LINES_PER_PASS; ++line) lines.push_back({i, side, line, uv});
    }
  }
  // The span boxes of each face a line's samples are measured against, formed once for all its lines.
  std::array<std::vector<std::vector<BBox>>, 2> span_boxes_of;
  std::array<std::vector<bool>, 2> have_boxes;
  for (int side = 0; side < 2; ++side) {
    span_boxes_of[side].resize(solid_index[side].solid->faces.size());
    have_boxes[side].assign(solid_index[side].solid->faces.size(), false);
  }
  const auto other_face = [&](const SeedLine& l) {
    const auto [fa, fb] = pairs[l.pair];
    return l.side == 0 ? fb : fa;
  };
  for (const SeedLine& l : lines) {
    const int side = 1 - l.side;
    const std::size_t g = other_face(l);
    if (have_boxes[side][g]) continue;
    have_boxes[side][g] = true;
    span_boxes_of[side][g] = other_span_boxes(solid_index[side].solid->face(g).surface);
  }
  // The seed grids the signed distances read were built with the solids' face polygons.
  const auto line_seeds = par::par_map(lines.size(), [&](std::size_t k) {
    std::vector<Vec3> seeds;
    if (options.cancelled()) return seeds;
    const SeedLine& l = lines[k];
    const auto [fa, fb] = pairs[l.pair];
    const std::size_t f = l.side == 0 ? fa : fb, g = other_face(l);
    const Surface& other = solid_index[1 - l.side].solid->face(g).surface;
    iso_line_seeds(solid_index[l.side].solid->face(f).surface, l.uv, other, span_boxes_of[1 - l.side][g],
                   starts[l.pair]->boxes.seed, l.line / LINES_PER_PASS, l.line % LINES_PER_PASS, seeds);
    return seeds;
  }, detail::INLINE_LIGHT_ITEMS);
  std::vector<std::vector<KnownEdge>> known(pairs.size());
  std::vector<bool> marched(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    known[i] = starts[i]->known;
    marched[i] = starts[i]->march;
  }
  std::vector<std::size_t> first_line(pairs.size() + 1, 0);
  for (const SeedLine& l : lines) ++first_line[l.pair + 1];
  for (std::size_t i = 0; i < pairs.size(); ++i) first_line[i + 1] += first_line[i];
  auto found = par::par_map_with(options, SECTION_STAGE, pairs.size(), [&](std::size_t i) -> std::optional<PairCurves> {
    if (options.cancelled()) return std::nullopt;
    std::vector<Vec3> seeds;
    if (starts[i]->march) {
      for (const auto& c : starts[i]->out.cands) seeds.push_back(c.first);
      for (std::size_t k = first_line[i]; k < first_line[i + 1]; ++k)
        seeds.insert(seeds.end(), line_seeds[k].begin(), line_seeds[k].end());
    }
    return finish_pair(*this, pairs[i], std::move(*starts[i]), seeds);
  }, detail::INLINE_LIGHT_ITEMS);
  BASE_TRY(found);
  for (const auto& r : *found) {
    if (!r) return std::unexpected(Error::cancelled());
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!known[i].empty()) branch_points(*this, pairs[i], known[i], marched[i], *(*found)[i]);
  }
  const bool debug = debug_enabled();
  struct Cut {
    double t;
    std::size_t v;
  };
  struct Piece {
    double ta, tb;
    std::size_t va, vb;
  };
  // Working lists of one curve, reused from curve to curve.
  std::vector<Cut> cuts, kept;
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [fa, fb] = pairs[i];
    const PairCurves& pc = *(*found)[i];
    const topo::Face& face_a = ia.solid->face(fa);
    const topo::Face& face_b = ib.solid->face(fb);
    const auto strictly_in_both = [&](Vec3 p, Loc* la, Loc* lb) {
      const Loc a = topo::facepoly::locate_in_face(*ia.solid, face_a, ia.polys[fa], p, tol::LINEAR);
      if (la) *la = a;
      // The place in B is only written out once A's settles the answer.
      if (a != Loc::In && !debug) return false;
      const Loc b = topo::facepoly::locate_in_face(*ib.solid, face_b, ib.polys[fb], p, tol::LINEAR);
      if (lb) *lb = b;
      return a == Loc::In && b == Loc::In;
    };
    const auto places = [&](Vec3 p) {
      return std::pair{topo::facepoly::locate_in_face(*ia.solid, face_a, ia.polys[fa], p, tol::LINEAR),
                       topo::facepoly::locate_in_face(*ib.solid, face_b, ib.polys[fb], p, tol::LINEAR)};
    };
    for (const Curve& c : pc.curves) {
      cuts.clear();
      for (const auto& [q, v] : pc.cands) {
        const double t = c.param_of(q);
        if (c.eval(t).distance(q) < tol::SECOND) cuts.push_back(Cut{t, v});
      }
      base::stable_sort_short(cuts.begin(), cuts.end(),
                              [](const Cut& x, const Cut& y) { return base::total_less(x.t, y.t); });
      kept.clear();
      for (const Cut& cut : cuts) {
        if (kept.empty() || kept.back().v != cut.v) kept.push_back(cut);
      }
      pieces.clear();
      if (const auto period = c.period()) {
        const double p = *period;
        if (kept.empty()) {
          if (strictly_in_both(c.eval(0.0), nullptr, nullptr)) kept.push_back(Cut{0.0, builder.vertex(c.eval(0.0))});
        }
        if (kept.size() == 1) {
          const double t = kept[0].t + p / 2;
          kept.push_back(Cut{t, builder.vertex(c.eval(t))});
        }
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
          pieces.push_back(Piece{kept[k].t, kept[k + 1].t, kept[k].v, kept[k + 1].v});
        }
        if (!kept.empty()) pieces.push_back(Piece{kept.back().t, kept[0].t + p, kept.back().v, kept[0].v});
      } else {
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
          pieces.push_back(Piece{kept[k].t, kept[k + 1].t, kept[k].v, kept[k + 1].v});
        }
      }
      for (const Piece& piece : pieces) {
        const Vec3 m = c.eval(0.5 * (piece.ta + piece.tb));
        Loc la = Loc::Out, lb = Loc::Out;
        // A piece from a vertex to itself is never kept; its places are found only to be written out.
        bool keep = (piece.va != piece.vb || debug) && strictly_in_both(m, &la, &lb) && piece.va != piece.vb;
        // B's place is known where A's is inside.
        if (!keep && piece.va != piece.vb && (la == Loc::On || (la == Loc::In && lb == Loc::On)))
          keep = leaves_boundary(c, piece.ta, piece.tb, places);
        if (keep) {
          const topo::Coedge e = builder.edge_between(c, piece.va, piece.vb, piece.ta, piece.tb);
          face_edges[0][fa].push_back(e);
          face_edges[1][fb].push_back(e);
        }
        if (debug) {
          std::cerr << fmt::format("   A{} B{} interval [{:.4f}, {:.4f}] v{}->v{} keep={} (mid in A: {}, in B: {})\n",
                                   fa, fb, piece.ta, piece.tb, piece.va, piece.vb, keep, detail::loc_name(la),
                                   detail::loc_name(lb));
        }
      }
    }
  }
  return {};
}

}  // namespace cadkernel::ops::boolean
