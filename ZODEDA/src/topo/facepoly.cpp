// Face parameter polygons: loop sampling with NURBS continuation and pole repair, even-odd containment,
// nearest boundary by box lower bounds, face location, interior points and face boxes.
#include "cadkernel/topo/facepoly.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/order.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tess/earcut.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "edge_samples.hpp"

namespace cadkernel::topo::facepoly {

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec2;
using math::Vec3;

constexpr double INF = std::numeric_limits<double>::infinity();
// A loop of one or two coedges whose polygon area is at most this times its box diagonal squared is
// sampled again at RESAMPLE_FACTOR times the tolerance.
constexpr double SLIVER_AREA_RATIO = 0.001;
constexpr double RESAMPLE_FACTOR = 0.001;
// The side test applies while the offset's component along the boundary stays below this times its length.
constexpr double PERPENDICULAR_RATIO = 0.001;
// The least cosine between the sheet's normals at a point near the boundary and at its nearest boundary point for
// the boundary's side to tell where the point lies.
constexpr double SIDE_TURN_COS = 0.5;
// Interior points: ear-cut first on NURBS faces up to this many polygon points.
constexpr std::size_t EARCUT_POINT_LIMIT = 256;
// Minimum clearance of an ear-cut interior point, relative to the boundary's box diagonal.
constexpr double CLEARANCE_RATIO = 0.02;
// Interior points: coedges tried, first inward step relative to the coedge, halvings, and the step
// growth of the refinement (outwards by GROWTH, inwards by its inverse, up to STEP_LIMIT coedge lengths).
constexpr std::size_t COEDGES_TRIED = 4;
constexpr double FIRST_STEP_RATIO = 0.1;
constexpr int STEP_ATTEMPTS = 30;
constexpr double GROWTH = 1.5;
constexpr double SHRINK = 2.0 / 3.0;
constexpr double STEP_LIMIT = 4.0;
// Rounding allowed for when a probe's distance bounds its clearance, relative to the coordinates.
constexpr double PROBE_SLACK = 1e-9;
// Face boxes: sampling chord relative to the longest edge's length bound, grid divisions, margin relative to
// the diagonal.
constexpr double BOX_CHORD_RATIO = 0.001;
constexpr int BOX_GRID = 16;
constexpr double BOX_MARGIN_RATIO = 0.02;

// Following boundary samples on NURBS surfaces: Gauss–Newton steps tried, the relative move (as in the full
// refinement, per domain width) that ends them, and the smallest sin² of the angle between the first
// derivatives they accept.
constexpr int FOLLOW_STEPS = 6;
constexpr double FOLLOW_SETTLED = 1e-9;
constexpr double FOLLOW_FRAME = 1e-10;

// A pole sample and which parameter is undefined there.
struct Pole {
  bool at = false;
  bool undefined_u = false;
};

Pole pole_of(const Surface& s, const std::vector<std::pair<Vec3, bool>>& nurbs_poles, Vec3 p) {
  const math::Frame* f = nullptr;
  if (const auto* c = s.as<Surface::Cone>()) f = &c->f;
  if (const auto* c = s.as<Surface::Sphere>()) f = &c->f;
  // A spindle or horn torus meets its axis there.
  if (const auto* c = s.as<Surface::Torus>()) f = &c->f;
  if (f) {
    const Vec3 d = p - f->o;
    return {std::hypot(d.dot(f->x), d.dot(f->y)) < tol::LINEAR, true};
  }
  for (const auto& [q, row] : nurbs_poles) {
    if (q.distance(p) < tol::LINEAR) return {true, !row};
  }
  return {};
}

// Distance from p to a box; zero inside.
double box_distance(const math::BBox& b, Vec3 p) {
  const auto axis = [](double x, double lo, double hi) { return x < lo ? lo - x : (x > hi ? x - hi : 0.0); };
  return Vec3{axis(p.x, b.min.x, b.max.x), axis(p.y, b.min.y, b.max.y), axis(p.z, b.min.z, b.max.z)}.length();
}

double polyline_distance(const Curve& c, double t0, double t1, Vec3 p) {
  const auto ts = c.sample(t0, t1, INF, INF);
  double best = INF;
  Vec3 a = c.eval(ts.front());
  if (ts.size() == 1) return a.distance(p);
  for (std::size_t i = 1; i < ts.size(); ++i) {
    const Vec3 b = c.eval(ts[i]);
    const Vec3 d = b - a;
    const double s = std::clamp((p - a).dot(d) / std::max(d.dot(d), tol::DIVISOR_FLOOR), 0.0, 1.0);
    best = std::min(best, (a + d * s).distance(p));
    a = b;
  }
  return best;
}

// A coedge with a sort key computed from its edge.
struct KeyedCoedge {
  double key;
  std::size_t edge;
  bool fwd;
};

// Every coedge of the loops with its key, stably sorted by the key in the total order, into out.
template <class Key>
void keyed_coedges(const Solid& solid, std::span<const Loop> loops, Key key, bool descending,
                   std::vector<KeyedCoedge>& out) {
  out.clear();
  for (const Loop& loop : loops) {
    for (const Coedge& ce : loop) out.push_back({key(solid.edge(ce.edge)), ce.edge, ce.fwd});
  }
  base::stable_sort_short(out.begin(), out.end(), [&](const KeyedCoedge& a, const KeyedCoedge& b) {
    return descending ? base::total_less(b.key, a.key) : base::total_less(a.key, b.key);
  });
}

using BoxedCoedge = CoedgeBox;

// Coedges up to this many are ordered on the stack.
constexpr std::size_t ORDERED_ON_STACK = 32;

// The coedges of the loops in order with their edges' boxes; out holds one slot per coedge.
void boxed_coedges(const Solid& solid, std::span<const Loop> loops, std::span<BoxedCoedge> out) {
  std::size_t i = 0;
  for (const Loop& loop : loops) {
    for (const Coedge& ce : loop) {
      const Edge& e = solid.edge(ce.edge);
      out[i++] = {e.curve.bound(e.t0, e.t1), ce.edge, ce.fwd};
    }
  }
}

// The coedge passing closest to p: coedges are tried by the distance to their boxes, stably in the total order,
// until that distance passes the nearest found.
std::optional<NearestBoundary> nearest_of(const Solid& solid, std::span<const BoxedCoedge> boxed, Vec3 p,
                                          bool coarse) {
  using Key = std::pair<double, std::size_t>;
  const std::size_t n = boxed.size();
  std::array<Key, ORDERED_ON_STACK> small;
  thread_local std::vector<Key> large;
  const std::span<Key> keys = n <= small.size() ? std::span(small).first(n) : (large.resize(n), std::span(large));
  for (std::size_t i = 0; i < n; ++i) keys[i] = {box_distance(boxed[i].box, p), i};
  std::optional<NearestBoundary> best;
  // Whether the coedge of the next key is tried; when it is, best is updated.
  const auto tried = [&](const Key& next) {
    const auto& [key, i] = next;
    if (best && best->distance < key) return false;
    const Edge& e = solid.edges[boxed[i].edge];
    NearestBoundary nb{boxed[i].edge, boxed[i].fwd, 0.0, 0.0};
    if (coarse && e.curve.as<Curve::Poly>()) {
      nb.distance = polyline_distance(e.curve, e.t0, e.t1, p);
      nb.t = e.t0;
    } else {
      nb.t = e.curve.param_in(p, e.t0, e.t1);
      nb.distance = e.curve.eval(nb.t).distance(p);
    }
    if (!best || nb.distance < best->distance) best = nb;
    return true;
  };
  if (n <= small.size()) {
    // Insertion sort: stable, and quick on a few coedges.
    const auto less = [](const Key& a, const Key& b) { return base::total_less(a.first, b.first); };
    for (std::size_t i = 1; i < n; ++i) {
      const Key k = keys[i];
      std::size_t j = i;
      for (; j > 0 && less(k, keys[j - 1]); --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
    for (const Key& k : keys)
      if (!tried(k)) break;
    return best;
  }
  // Many coedges: a heap gives the keys in the stable order (box distance, then index) while only the few nearest
  // are taken from it.
  const auto later = [](const Key& a, const Key& b) { return base::total_less_then_index(b.first, b.second, a.first, a.second); };
  std::make_heap(keys.begin(), keys.end(), later);
  for (auto end = keys.end(); end != keys.begin(); --end) {
    std::pop_heap(keys.begin(), end, later);
    if (!tried(*(end - 1))) break;
  }
  return best;
}

// Where p lies on the face, given the boundary point nearest to it.
Loc locate_near(const Solid& solid, const Face& face, const FacePoly& fp, Vec3 p, double tol,
                const std::optional<NearestBoundary>& b) {
  if (b && b->distance < tol) return Loc::On;
  const auto [u, v] = face.surface.uv(p);
  if (b) {
    const Edge& e = solid.edges[b->edge];
    const Curve& c = e.curve;
    const Vec3 q = c.eval(b->t);
    Vec3 t = c.deriv(b->t);
    if (!b->fwd) t = -t;
    const double len = t.length();
    const double d = b->distance;
    // A foot at the edge's end is a corner of the loop, where one edge's tangent does not tell the side (nor
    // does it on an edge that leaves its end slowly and hooks first).
    const auto at_end = [&] {
      return q.distance(c.eval(e.t0)) < tol::LINEAR || q.distance(c.eval(e.t1)) < tol::LINEAR;
    };
    if (len > tol::DIVISOR_FLOOR && d < 2.0 * fp.tol && std::abs((t / len).dot(p - q)) < PERPENDICULAR_RATIO * d &&
        !at_end()) {
      // The side tells only where the offset runs across the sheet more than off it: where the sheet bends
      // away within the offset, or its normal at q is no guide (a corner whose edges leave it tangent to each
      // other), the parameters decide.
      // Nor does it where the sheet at p's foot has turned far from its normal at q: the sheet folds back
      // between them (past a crease the face is trimmed at), and p may lie on the fold.
      const Vec3 n = face.normal_at(q);
      const double across = (p - q).dot(n.cross(t / len)), off = (p - q).dot(n);
      const Vec3 foot_normal = face.surface.normal(u, v);
      const double turn = (face.reversed ? -foot_normal : foot_normal).dot(n);
      if (std::abs(across) > std::abs(off) && turn > SIDE_TURN_COS) return across > 0 ? Loc::In : Loc::Out;
    }
  }
  const Vec2 w = face.unwrapped(u, v);
  return fp.contains_uv(w.x, w.y) ? Loc::In : Loc::Out;
}

math::BBox points_box(const FacePoly& fp) {
  math::BBox box;
  for (const auto& l : fp.pts) {
    for (const Vec3 q : l) box.grow(q);
  }
  return box;
}

Vec3 project(const Surface& s, Vec3 p) {
  const auto [u, v] = s.uv(p);
  return s.eval(u, v);
}

// The last boundary sample placed on a NURBS surface, with the first derivatives found next to it.
struct Trail {
  Vec2 uv;
  Vec3 p;
  Vec3 su, sv;
  bool tangents = false;
};

// Parameters of a boundary sample p on a NURBS surface, followed from the previous sample: a first-order
// prediction from the previous tangents, then Gauss–Newton steps (for a point on the surface they converge
// quadratically to its foot point, the answer of the full refinement). None when the steps leave the domain,
// meet a degenerate frame, do not settle within a few steps or end farther than tol::SECOND from p: the full
// refinement takes over.
std::optional<Vec2> follow(const geom::nurbs::surface::NurbsSurface& s, const geom::nurbs::surface::Domain& dom,
                           Vec3 p, Trail& trail) {
  const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
  const auto solve = [](Vec3 su, Vec3 sv, Vec3 e) -> std::optional<Vec2> {
    const double E = su.dot(su), F = su.dot(sv), G = sv.dot(sv);
    const double K = E * G - F * F;
    if (!(E > 0.0 && G > 0.0 && K > FOLLOW_FRAME * E * G)) return std::nullopt;
    const double eu = e.dot(su), ev = e.dot(sv);
    return Vec2{(G * eu - F * ev) / K, (E * ev - F * eu) / K};
  };
  double u = trail.uv.x, v = trail.uv.y;
  if (trail.tangents) {
    if (const auto d = solve(trail.su, trail.sv, p - trail.p)) {
      u = std::clamp(u + d->x, dom.u.first, dom.u.second);
      v = std::clamp(v + d->y, dom.v.first, dom.v.second);
    }
  }
  for (int step = 0; step < FOLLOW_STEPS; ++step) {
    const auto d = s.derivs(u, v);
    const auto delta = solve(d.du, d.dv, p - d.point);
    if (!delta) return std::nullopt;
    u += delta->x;
    v += delta->y;
    if (!(u >= dom.u.first && u <= dom.u.second && v >= dom.v.first && v <= dom.v.second)) return std::nullopt;
    if (std::fabs(delta->x) / wu + std::fabs(delta->y) / wv < FOLLOW_SETTLED) {
      // The last step moves the point by about |Su·du + Sv·dv|: twice that bounds the change of distance.
      const double far = (p - d.point).length() + 2.0 * (d.du * delta->x + d.dv * delta->y).length();
      if (!(far <= tol::SECOND) && !(s.eval(u, v).distance(p) <= tol::SECOND)) return std::nullopt;
      trail = {{u, v}, p, d.du, d.dv, true};
      return Vec2{u, v};
    }
  }
  return std::nullopt;
}

// The samples a memo holds for the coedge sampled at exactly these parameters (compared bit for bit).
const std::vector<LoopSample>* remembered(SampleMemo& memo, const Coedge& ce, std::span<const double> ts) {
  const auto same = [&](const SampleMemo::Entry& en) {
    return en.edge == ce.edge && en.fwd == ce.fwd && en.ts.size() == ts.size() &&
           std::equal(ts.begin(), ts.end(), en.ts.begin(), [](double a, double b) {
             return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
           });
  };
  const std::size_t n = memo.entries.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = (memo.next + k) % n;
    if (same(memo.entries[at])) {
      memo.next = at + 1;
      return &memo.entries[at].samples;
    }
  }
  return nullptr;
}

// The memo's chord sampling of an edge, empty until the edge is first sampled.
geom::curve::SampleTrace& trace_of(SampleMemo& memo, std::size_t edge) {
  const std::size_t n = memo.traces.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = (memo.next_trace + k) % n;
    if (memo.traces[at].first == edge) {
      memo.next_trace = at + 1;
      return memo.traces[at].second;
    }
  }
  memo.next_trace = n + 1;
  return memo.traces.emplace_back(edge, geom::curve::SampleTrace{}).second;
}

// Analytic surfaces of one kind with the same bits (a NURBS surface is never the same): their (u, v) agree.
bool same_bits(const Surface& a, const Surface& b) {
  if (a.kind.index() != b.kind.index() || a.as<Surface::Nurbs>()) return false;
  return std::visit(
      [&](const auto& x) {
        const auto& y = std::get<std::decay_t<decltype(x)>>(b.kind);
        return std::memcmp(&x, &y, sizeof x) == 0;
      },
      a.kind);
}

// loop_samples into out, which is cleared first.
void loop_samples_into(const Solid& solid, const Face& face, std::span<const Coedge> loop, double tol,
                       SampleMemo* memo, std::vector<LoopSample>& out, const EdgeSamples* shared = nullptr) {
  out.clear();
  if (memo && memo->face != &face) *memo = {&face, {}, 0, {}, 0};
  const Surface& surf = face.surface;
  const auto* nurbs = surf.as<Surface::Nurbs>();
  const std::vector<std::pair<Vec3, bool>> nurbs_poles = nurbs ? nurbs->s->poles() : std::vector<std::pair<Vec3, bool>>{};
  const geom::nurbs::surface::Domain dom = nurbs ? nurbs->s->domain() : geom::nurbs::surface::Domain{};
  // One coedge's parameters, samples and poles at a time, in buffers this thread keeps.
  thread_local std::vector<double> ts;
  thread_local std::vector<LoopSample> s;
  thread_local std::vector<Pole> poles;
  for (const Coedge& ce : loop) {
    const Edge& e = solid.edge(ce.edge);
    const EdgeSamples::Entry* taken = nullptr;
    if (shared && ce.edge < shared->edges.size()) {
      const EdgeSamples::Entry& en = shared->edges[ce.edge];
      if (en.taken && std::bit_cast<std::uint64_t>(en.tol) == std::bit_cast<std::uint64_t>(tol)) taken = &en;
    }
    if (taken)
      ts.assign(taken->ts.begin(), taken->ts.end());
    else if (memo && e.curve.as<Curve::Nurbs>())
      ts = geom::curve::sample_traced(e.curve, e.t0, e.t1, tol, EDGE_SAMPLE_ANGLE, trace_of(*memo, ce.edge));
    else
      e.curve.sample_into(e.t0, e.t1, tol, EDGE_SAMPLE_ANGLE, ts);
    if (ts.empty()) continue;
    if (!ce.fwd) std::reverse(ts.begin(), ts.end());
    if (memo) {
      if (const auto* kept = remembered(*memo, ce, ts)) {
        out.insert(out.end(), kept->begin(), kept->end());
        continue;
      }
    }
    s.assign(ts.size(), {});
    // In the coedge's direction, the i-th of the shared samples.
    const auto along = [&](std::size_t i) { return ce.fwd ? i : ts.size() - 1 - i; };
    if (taken) {
      for (std::size_t i = 0; i < ts.size(); ++i) s[i].p = taken->points[along(i)];
    } else {
      // The ends are the edge's vertices.
      for (std::size_t i = 1; i + 1 < ts.size(); ++i) s[i].p = e.curve.eval(ts[i]);
      s.front().p = solid.vertex(ce.fwd ? e.v0 : e.v1);
      s.back().p = solid.vertex(ce.fwd ? e.v1 : e.v0);
    }
    const bool uv_taken = taken && !taken->uv.empty() && same_bits(solid.faces[taken->uv_face].surface, surf);

    poles.assign(s.size(), {});
    for (std::size_t i = 0; i < s.size(); ++i) poles[i] = pole_of(surf, nurbs_poles, s[i].p);

    const std::size_t n = s.size();
    const bool backwards = poles.front().at && !poles.back().at;
    // The last sample is the next coedge's first: it is kept, or lends its (u, v), only at a pole; elsewhere
    // only a NURBS trail reads it.
    const bool last_unread = !nurbs && n >= 2 && !poles.back().at && !(n == 2 && poles.front().at);
    Trail trail;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = backwards ? n - 1 - k : k;
      if (last_unread && i == n - 1) continue;
      Vec2 uv;
      if (k > 0 && nurbs) {
        const Vec2 prev = s[backwards ? i + 1 : i - 1].uv;
        if (const auto fast = follow(*nurbs->s, dom, s[i].p, trail)) {
          uv = *fast;
        } else {
          const auto [u, v] = nurbs->s->closest_point_from(s[i].p, prev.x, prev.y);
          uv = {u, v};
          if (nurbs->s->eval(u, v).distance(s[i].p) > tol::SECOND) {
            const auto [gu, gv] = surf.uv(s[i].p);
            uv = {gu, gv};
          }
          trail = {uv, s[i].p, {}, {}, false};
        }
      } else {
        const auto [u, v] = uv_taken ? std::pair{taken->uv[along(i)].x, taken->uv[along(i)].y} : surf.uv(s[i].p);
        uv = face.unwrapped(u, v);
        // Only a NURBS face follows its trail.
        if (nurbs) trail = {uv, s[i].p, {}, {}, false};
      }
      s[i].uv = uv;
    }

    const auto repair = [&](std::size_t at, std::size_t from) {
      if (poles[at].undefined_u) {
        s[at].uv.x = s[from].uv.x;
      } else {
        s[at].uv.y = s[from].uv.y;
      }
    };
    if (n > 1 && poles.front().at) repair(0, 1);
    if (n > 1 && poles.back().at) repair(n - 1, n - 2);

    const auto kept_end = s.end() - (poles.back().at ? 0 : 1);
    out.insert(out.end(), s.begin(), kept_end);
    if (memo) memo->entries.push_back({ce.edge, ce.fwd, std::move(ts), std::vector<LoopSample>(s.begin(), kept_end)});
  }
}

}  // namespace

std::vector<LoopSample> loop_samples(const Solid& solid, const Face& face, std::span<const Coedge> loop, double tol,
                                     SampleMemo* memo) {
  std::vector<LoopSample> out;
  loop_samples_into(solid, face, loop, tol, memo, out);
  return out;
}

namespace {

// The loops' polygons at chord tol; a loop of one or two coedges whose polygon is a sliver is sampled again
// finer when resample_slivers is set.
// sampled_loops into fp, whose room is reused.
void sampled_loops_into(FacePoly& fp, const Solid& solid, const Face& face, std::span<const Loop> loops, double tol,
                        bool resample_slivers, SampleMemo* memo, const EdgeSamples* shared = nullptr) {
  fp.tol = tol;
  fp.loops.resize(loops.size());
  fp.pts.resize(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const Loop& loop = loops[l];
    // The samples of one loop at a time, in a buffer this thread keeps.
    thread_local std::vector<LoopSample> samples;
    loop_samples_into(solid, face, loop, tol, memo, samples, shared);
    if (resample_slivers && (loop.size() == 1 || loop.size() == 2) && !samples.empty()) {
      double umin = INF, vmin = INF, umax = -INF, vmax = -INF;
      for (const auto& x : samples) {
        umin = std::fmin(umin, x.uv.x);
        umax = std::fmax(umax, x.uv.x);
        vmin = std::fmin(vmin, x.uv.y);
        vmax = std::fmax(vmax, x.uv.y);
      }
      const double diag2 = (umax - umin) * (umax - umin) + (vmax - vmin) * (vmax - vmin);
      const double area = math::shoelace(samples.size(), [&](std::size_t i) { return samples[i].uv; });
      if (std::abs(area) <= SLIVER_AREA_RATIO * diag2)
        loop_samples_into(solid, face, loop, tol * RESAMPLE_FACTOR, memo, samples);
    }
    auto& uv = fp.loops[l];
    auto& pts = fp.pts[l];
    uv.resize(samples.size());
    pts.resize(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
      uv[k] = samples[k].uv;
      pts[k] = samples[k].p;
    }
  }
  fp.span_loops();
}

FacePoly sampled_loops(const Solid& solid, const Face& face, std::span<const Loop> loops, double tol,
                       bool resample_slivers, SampleMemo* memo) {
  FacePoly fp;
  sampled_loops_into(fp, solid, face, loops, tol, resample_slivers, memo);
  return fp;
}

}  // namespace

FacePoly FacePoly::of_loops(const Solid& solid, const Face& face, std::span<const Loop> loops, double tol,
                            SampleMemo* memo) {
  return sampled_loops(solid, face, loops, tol, true, memo);
}

EdgeSamples EdgeSamples::of_boxes(const Solid& solid, const EdgeSamples* known) {
  std::vector<double> tols(solid.faces.size());
  for (std::size_t f = 0; f < solid.faces.size(); ++f) tols[f] = box_chord(solid, solid.faces[f]);
  return of_faces(solid, tols, known);
}

EdgeSamples EdgeSamples::of_faces(const Solid& solid, std::span<const double> tols, const EdgeSamples* known) {
  EdgeSamples out;
  out.edges.resize(solid.edges.size());
  // The first face of each edge, and whether a later one samples it alike on the same analytic surface.
  constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> first(solid.edges.size(), NONE);
  std::vector<bool> twin(solid.edges.size(), false);
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    for (const Loop& loop : solid.faces[f].loops) {
      for (const Coedge& ce : loop) {
        if (ce.edge >= first.size()) continue;
        const std::size_t g = first[ce.edge];
        if (g == NONE) {
          first[ce.edge] = f;
        } else if (!twin[ce.edge] && g != f && bits(tols[g]) == bits(tols[f])) {
          twin[ce.edge] = same_bits(solid.faces[g].surface, solid.faces[f].surface);
        }
      }
    }
  }
  for (std::size_t i = 0; i < solid.edges.size(); ++i) {
    const Edge& e = solid.edges[i];
    // NURBS edges follow their own sampling trace; one sample has no direction to share.
    if (first[i] == NONE || e.curve.as<Curve::Nurbs>()) continue;
    Entry& en = out.edges[i];
    en.tol = tols[first[i]];
    e.curve.sample_into(e.t0, e.t1, en.tol, EDGE_SAMPLE_ANGLE, en.ts);
    if (en.ts.size() < 2) continue;
    if (known && i < known->edges.size() && known->edges[i].taken) {
      const auto& ts = known->edges[i].ts;
      const bool alike = ts.size() == en.ts.size() && std::equal(ts.begin(), ts.end(), en.ts.begin(), [&](double a, double b) {
                           return bits(a) == bits(b);
                         });
      if (alike) continue;
    }
    en.taken = true;
    en.points.resize(en.ts.size());
    for (std::size_t k = 1; k + 1 < en.ts.size(); ++k) en.points[k] = e.curve.eval(en.ts[k]);
    en.points.front() = solid.vertex(e.v0);
    en.points.back() = solid.vertex(e.v1);
    if (twin[i]) {
      const Surface& surf = solid.faces[first[i]].surface;
      en.uv_face = first[i];
      en.uv.reserve(en.points.size());
      for (const Vec3 p : en.points) {
        const auto [u, v] = surf.uv(p);
        en.uv.push_back({u, v});
      }
    }
  }
  return out;
}

void FacePoly::span_loops() {
  v_spans.resize(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    // A NaN v is left out: the crossing an edge from such a point gives is NaN, never beyond u.
    double lo = INF, hi = -INF;
    for (const Vec2 q : loops[l]) {
      lo = math::min_num(lo, q.y);
      hi = math::max_num(hi, q.y);
    }
    v_spans[l] = {lo, hi};
  }
}

bool FacePoly::contains_uv(double u, double v) const {
  bool inside = false;
  const bool spanned = v_spans.size() == loops.size();
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& loop = loops[l];
    // Below its lowest point or at or above its highest, v is on one side of every point (NaNs aside): no edge
    // crosses the row.
    if (spanned && (v < v_spans[l].x || v >= v_spans[l].y)) continue;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const Vec2 a = loop[j], b = loop[i];
      if ((v < a.y) != (v < b.y) && u < a.x + (v - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
    }
  }
  return inside;
}

void FacePoly::rows_crossings(std::span<const double> vs, std::span<std::vector<double>> rows) const {
  const bool ordered = std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); }) &&
                       std::is_sorted(vs.begin(), vs.end());
  for (const auto& loop : loops) {
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const Vec2 a = loop[j], b = loop[i];
      // The rows crossed have lo ≤ v < hi: a run of the ascending rows, found by bisection (every row is
      // tested when a coordinate is NaN); each with the test of contains_uv.
      const double lo = math::min_num(a.y, b.y), hi = math::max_num(a.y, b.y);
      std::size_t first = 0, last = vs.size();
      if (ordered && !std::isnan(a.y) && !std::isnan(b.y)) {
        // A level edge crosses no row.
        if (!(lo < hi)) continue;
        first = static_cast<std::size_t>(std::lower_bound(vs.begin(), vs.end(), lo) - vs.begin());
        last = static_cast<std::size_t>(std::lower_bound(vs.begin() + static_cast<std::ptrdiff_t>(first), vs.end(), hi) -
                                        vs.begin());
      }
      for (std::size_t r = first; r < last; ++r) {
        const double v = vs[r];
        if ((v < a.y) != (v < b.y)) rows[r].push_back(a.x + (v - a.y) / (b.y - a.y) * (b.x - a.x));
      }
    }
  }
}

std::pair<std::vector<Vec2>, std::vector<std::size_t>> flatten(std::span<const std::vector<Vec2>> loops) {
  std::pair<std::vector<Vec2>, std::vector<std::size_t>> out;
  auto& [all, starts] = out;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    if (k > 0) starts.push_back(all.size());
    all.insert(all.end(), loops[k].begin(), loops[k].end());
  }
  return out;
}

std::optional<Vec2> FacePoly::interior_uv() const {
  const auto [all, starts] = flatten(loops);
  const auto tris = tess::earcut::earcut(all, starts);
  std::optional<Vec2> best;
  double best_score = -INF;
  for (std::size_t i = 0; i < tris.size(); i += 3) {
    const Vec2 a = all[tris[i]], b = all[tris[i + 1]], c = all[tris[i + 2]];
    const double score = std::abs((b - a).cross(c - a));
    // NaN coordinates leave no trustworthy interior.
    if (std::isnan(score)) return std::nullopt;
    if (score >= best_score) {
      best_score = score;
      best = (a + b + c) / 3.0;
    }
  }
  return best;
}

std::optional<NearestBoundary> nearest_boundary(const Solid& solid, std::span<const Loop> loops, Vec3 p,
                                                bool coarse) {
  std::size_t n = 0;
  for (const Loop& loop : loops) n += loop.size();
  std::array<BoxedCoedge, ORDERED_ON_STACK> small;
  std::vector<BoxedCoedge> large;
  const std::span<BoxedCoedge> boxed = n <= small.size() ? std::span(small).first(n) : (large.resize(n), std::span(large));
  boxed_coedges(solid, loops, boxed);
  return nearest_of(solid, boxed, p, coarse);
}

Loc locate_in_face(const Solid& solid, const Face& face, const FacePoly& fp, Vec3 p, double tol) {
  // While the owner lives its solid does, unchanged, and no other solid can sit at its address.
  if (fp.boxes_face == &face && fp.boxes_solid == &solid && !fp.boxes_owner.expired())
    return locate_near(solid, face, fp, p, tol, nearest_of(solid, fp.coedge_boxes, p, false));
  return locate_near(solid, face, fp, p, tol, nearest_boundary(solid, face.loops, p, false));
}

void keep_coedge_boxes(FacePoly& fp, std::weak_ptr<const void> owner, const Solid& solid, const Face& face) {
  std::size_t n = 0;
  for (const Loop& loop : face.loops) n += loop.size();
  fp.coedge_boxes.resize(n);
  boxed_coedges(solid, face.loops, fp.coedge_boxes);
  fp.boxes_owner = std::move(owner);
  fp.boxes_solid = &solid;
  fp.boxes_face = &face;
}

ProbeReach ProbeReach::of(const Surface& s, Vec3 m) {
  const math::Frame* f = nullptr;
  double r = 0.0;
  if (const auto* p = s.as<Surface::Plane>()) f = &p->f;
  if (const auto* c = s.as<Surface::Cylinder>()) f = &c->f, r = c->r;
  if (const auto* c = s.as<Surface::Sphere>()) f = &c->f, r = c->r;
  ProbeReach out;
  if (!f || !std::isfinite(r) || (!s.as<Surface::Plane>() && !(r > 0.0))) return out;
  // Orthonormal well within the pad.
  constexpr double AXES = 1e-12;
  const auto unit = [&](Vec3 a) { return std::abs(a.dot(a) - 1.0) <= AXES; };
  if (!unit(f->x) || !unit(f->y) || !unit(f->z) || !(std::abs(f->x.dot(f->y)) <= AXES) ||
      !(std::abs(f->x.dot(f->z)) <= AXES) || !(std::abs(f->y.dot(f->z)) <= AXES))
    return out;
  const auto big = [](Vec3 a) { return std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z)}); };
  out.e0 = project(s, m).distance(m);
  out.scale = big(m) + big(f->o) + r;
  out.valid = std::isfinite(out.e0) && std::isfinite(out.scale);
  return out;
}

double ProbeReach::bound(double s, double dir_len) const {
  if (!valid || !std::isfinite(s) || !std::isfinite(dir_len)) return INF;
  // Far above the rounding of a projection and a distance at these magnitudes.
  constexpr double PAD = 1e-7;
  const double b = (2.0 * s * dir_len + e0 + PAD * (1.0 + scale + s)) * (1.0 + 1e-9);
  return std::isfinite(b) ? b : INF;
}

std::optional<Vec3> interior_point(const Solid& solid, const Face& face, std::span<const Loop> loops,
                                   const FacePoly& fp) {
  // The edges' boxes do not depend on the point: made once for every probe below. Nothing below re-enters here,
  // so the buffers are the thread's own.
  std::size_t coedges = 0;
  for (const Loop& loop : loops) coedges += loop.size();
  thread_local std::vector<BoxedCoedge> boxed_buf;
  boxed_buf.resize(coedges);
  const std::span<const BoxedCoedge> boxed = boxed_buf;
  boxed_coedges(solid, loops, boxed_buf);
  const auto inside = [&](Vec3 q) { return locate_near(solid, face, fp, q, tol::LINEAR, nearest_of(solid, boxed, q, false)); };
  const auto clearance = [&](Vec3 q) {
    const auto nb = nearest_of(solid, boxed, q, true);
    return nb ? nb->distance : INF;
  };
  // Without polyline edges the coarse nearest point is the one inside() found.
  const bool polylines = std::any_of(boxed.begin(), boxed.end(),
                                     [&](const BoxedCoedge& b) { return solid.edges[b.edge].curve.as<Curve::Poly>(); });
  thread_local std::vector<Vec3> probes;
  thread_local std::vector<double> dists, steps, tail_steps;

  std::size_t count = 0;
  for (const auto& l : fp.loops) count += l.size();
  if (face.surface.as<Surface::Nurbs>() && count <= EARCUT_POINT_LIMIT) {
    if (const auto uv = fp.interior_uv()) {
      const Vec3 p = face.surface.eval(uv->x, uv->y);
      const math::BBox box = points_box(fp);
      const double m = box.is_empty() ? 0.0 : CLEARANCE_RATIO * (box.max - box.min).length();
      const auto nb = nearest_of(solid, boxed, p, true);
      if (inside(p) == Loc::In && nb && nb->distance >= m) return p;
    }
  }

  thread_local std::vector<KeyedCoedge> entries;
  keyed_coedges(
      solid, loops,
      [](const Edge& e) {
        const Vec3 m = e.curve.eval(0.5 * (e.t0 + e.t1));
        return e.curve.eval(e.t0).distance(m) + m.distance(e.curve.eval(e.t1));
      },
      true, entries);
  if (entries.size() > COEDGES_TRIED) entries.resize(COEDGES_TRIED);

  for (const KeyedCoedge& en : entries) {
    const Edge& e = solid.edges[en.edge];
    const double tm = 0.5 * (e.t0 + e.t1);
    const Vec3 m = e.curve.eval(tm);
    const Vec3 nt = face.normal_at(m).cross(e.curve.deriv(tm));
    const double nt_len = nt.length();
    if (nt_len <= tol::DIVISOR_FLOOR) continue;
    const Vec3 dir = nt * ((en.fwd ? 1.0 : -1.0) / nt_len);
    const double len = en.key;
    const auto at = [&](double step) { return project(face.surface, m + dir * step); };

    // The nearest point of a line or circle is exact, so a probe's clearance is at most its distance to m:
    // probes that cannot beat the best clearance are not measured.
    const bool exact_nearest = e.curve.as<Curve::Line>() || e.curve.as<Curve::Circle>();
    const double slack = PROBE_SLACK * (1.0 + std::max({std::abs(m.x), std::abs(m.y), std::abs(m.z)}));
    const auto beaten = [&](double r, double best_clear) { return r + slack * (1.0 + r) < best_clear; };
    std::optional<ProbeReach> reach_bound;
    const double dir_len = dir.length();

    double g = FIRST_STEP_RATIO * len;
    for (int attempt = 0; attempt < STEP_ATTEMPTS && g > tol::SECOND; ++attempt, g *= 0.5) {
      const Vec3 first = at(g);
      const auto first_nb = nearest_of(solid, boxed, first, false);
      if (locate_near(solid, face, fp, first, tol::LINEAR, first_nb) != Loc::In) continue;
      Vec3 best = first;
      double best_clear = polylines ? clearance(first) : first_nb ? first_nb->distance : INF;
      for (const double factor : {GROWTH, SHRINK}) {
        steps.clear();
        for (double step = g * factor; step > tol::SECOND && step < STEP_LIMIT * len; step *= factor)
          steps.push_back(step);
        const std::size_t n = steps.size();
        tail_steps.resize(n);
        // tail_steps[i]: the longest of step i and the steps after it.
        for (std::size_t i = n; i-- > 0;) tail_steps[i] = i + 1 < n ? std::max(steps[i], tail_steps[i + 1]) : steps[i];
        // Probes are projected only as far as needed: probe i is skipped with all after it when the farthest
        // of them from m cannot beat the best clearance, which a bound of their distances can show without
        // projecting them.
        probes.clear();
        dists.clear();
        const auto make = [&](std::size_t j) {
          while (probes.size() <= j) {
            probes.push_back(at(steps[probes.size()]));
            dists.push_back(probes.back().distance(m));
          }
        };
        const auto rest_beaten = [&](std::size_t i) {
          double lo = 0.0;
          for (std::size_t j = i;; ++j) {
            if (j == n) return beaten(lo, best_clear);
            make(j);
            lo = std::max(lo, dists[j]);
            if (!beaten(lo, best_clear)) return false;
            if (j + 1 < n) {
              if (!reach_bound) reach_bound = ProbeReach::of(face.surface, m);
              const double b = reach_bound->bound(tail_steps[j + 1], dir_len);
              if (b < INF && beaten(std::max(lo, b), best_clear)) return true;
            }
          }
        };
        for (std::size_t i = 0; i < n; ++i) {
          if (exact_nearest && rest_beaten(i)) break;
          make(i);
          const Vec3 q = probes[i];
          const auto nb = nearest_of(solid, boxed, q, false);
          if (locate_near(solid, face, fp, q, tol::LINEAR, nb) != Loc::In) break;
          const double c = polylines ? clearance(q) : nb ? nb->distance : INF;
          if (c > best_clear) {
            best = q;
            best_clear = c;
          }
        }
      }
      return best;
    }
  }
  if (const auto uv = fp.interior_uv()) return face.surface.eval(uv->x, uv->y);
  return std::nullopt;
}

math::BBox face_bbox(const Solid& solid, std::size_t i, SampleMemo* memo) {
  return face_bbox(solid, solid.face(i), memo);
}

double box_chord(const Solid& solid, const Face& f) {
  double longest = 0.0;
  for (const auto& loop : f.loops) {
    for (const Coedge& ce : loop) {
      const Edge& e = solid.edge(ce.edge);
      longest = std::max(longest, e.curve.length_bound(e.t0, e.t1));
    }
  }
  return std::max(BOX_CHORD_RATIO * longest, tol::LINEAR);
}

math::BBox face_bbox(const Solid& solid, const Face& f, SampleMemo* memo) { return face_bbox_sharing(solid, f, memo, nullptr); }

math::BBox face_bbox_sharing(const Solid& solid, const Face& f, SampleMemo* memo, const EdgeSamples* shared) {
  const double tol = box_chord(solid, f);
  // A sliver loop is not sampled again finer: the margins below cover its chord error as any other loop's. The
  // polygon is read only here, in room this thread keeps.
  thread_local FacePoly fp;
  sampled_loops_into(fp, solid, f, f.loops, tol, false, memo, shared);
  math::BBox box = points_box(fp);
  const auto widen = [&](double m) {
    box.min -= Vec3{m, m, m};
    box.max += Vec3{m, m, m};
  };
  const Surface& s = f.surface;
  if (s.as<Surface::Plane>() || s.as<Surface::Cylinder>() || s.as<Surface::Cone>()) {
    widen(fp.tol + tol::LINEAR);
    return box;
  }
  double umin = INF, vmin = INF, umax = -INF, vmax = -INF;
  for (const auto& l : fp.loops) {
    for (const Vec2 q : l) {
      umin = math::min_num(umin, q.x);
      umax = math::max_num(umax, q.x);
      vmin = math::min_num(vmin, q.y);
      vmax = math::max_num(vmax, q.y);
    }
  }
  if (umin <= umax && vmin <= vmax) {
    // The even-odd test of contains_uv on each grid row's crossings, from one pass over the polygon edges.
    // Row crossings in buffers this thread keeps.
    thread_local std::array<std::vector<double>, BOX_GRID + 1> rows;
    for (auto& row : rows) row.clear();
    std::array<double, BOX_GRID + 1> vs;
    for (int b = 0; b <= BOX_GRID; ++b) vs[b] = vmin + (vmax - vmin) * b / BOX_GRID;
    fp.rows_crossings(vs, rows);
    std::array<double, BOX_GRID + 1> us;
    for (int a = 0; a <= BOX_GRID; ++a) us[a] = umin + (umax - umin) * a / BOX_GRID;
    // Inside a row where an odd number of its crossings lie beyond u: with the crossings sorted (a NaN is never
    // beyond), the count falls as u grows along the ascending grid.
    std::array<bool, (BOX_GRID + 1) * (BOX_GRID + 1)> inside;
    for (int b = 0; b <= BOX_GRID; ++b) {
      auto& xs = rows[b];
      std::erase_if(xs, [](double x) { return std::isnan(x); });
      std::sort(xs.begin(), xs.end());
      std::size_t passed = 0;
      bool* row = inside.data() + b * (BOX_GRID + 1);
      for (int a = 0; a <= BOX_GRID; ++a) {
        row[a] = false;
        if (std::isnan(us[a])) continue;
        while (passed < xs.size() && !(us[a] < xs[passed])) ++passed;
        row[a] = (xs.size() - passed) % 2 == 1;
      }
    }
    s.grow_by_grid(box, us, vs, inside);
  }
  widen(box.is_empty() ? tol::LINEAR : BOX_MARGIN_RATIO * (box.max - box.min).length() + tol::LINEAR);
  return box;
}

}  // namespace cadkernel::topo::facepoly

namespace cadkernel::topo {

namespace {

// Work of one face's box in plane faces, and the most kept on the calling thread.
constexpr std::size_t CURVED_BOX_WORK = 8;
constexpr std::size_t NURBS_BOX_WORK = 64;
constexpr std::size_t INLINE_BOX_WORK = 64;

}  // namespace

std::size_t facepoly::box_inline_items(const Solid& solid) {
  // The box of a curved face samples its loops and a grid of surface points, a NURBS face's grid costing the most.
  // The faces go to the workers when their work, counted in plane faces, outweighs the hand-off; a tool of a few
  // curved faces stays on the calling thread.
  using geom::surface::Surface;
  std::size_t work = 0;
  for (const Face& face : solid.faces)
    work += face.surface.as<Surface::Plane>() ? 1 : face.surface.as<Surface::Nurbs>() ? NURBS_BOX_WORK : CURVED_BOX_WORK;
  return work > INLINE_BOX_WORK ? 1 : solid.faces.size();
}

math::BBox Solid::bbox() const {
  const auto boxes = control::unstoppable(par::par_map_with(
      control::Control{}, 0, faces.size(), [&](std::size_t i) { return facepoly::face_bbox(*this, i); },
      facepoly::box_inline_items(*this)));
  math::BBox box;
  for (const math::BBox& b : boxes) box.grow(b);
  return box;
}

}  // namespace cadkernel::topo
