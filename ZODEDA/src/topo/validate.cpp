// Body validation: edge ends on their vertices, loops closed and on their surfaces, edge use counts,
// parameter windows, loop orientation and loops that cross; size warnings and the gap measure.
#include "cadkernel/topo/validate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/loop_crossings.hpp"

namespace cadkernel::topo::validate {

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;

// Window sampling tolerance relative to the diagonal of the vertex box.
constexpr double WINDOW_TOL_RATIO = 0.001;
// A periodic boundary parameter must stay strictly closer than this to the face's centre (radians).
constexpr double WINDOW_MARGIN = std::numbers::pi - 0.01;
// Polygons spanning at least this in a periodic direction cover a full period (within the parameter tolerance).
constexpr double FULL_PERIOD = 2.0 * std::numbers::pi - tol::PARAM;
// Angle tolerance (radians) of the boundary sampling tested against the window.
constexpr double WINDOW_SAMPLE_ANGLE = 0.2;
// Loops whose polygons cross are sampled again this much finer before the crossing is reported: chords of
// curves closer than the chord tolerance may cross where the curves do not.
constexpr double CROSSING_RESAMPLE = 1e-3;
// Crossings reported per face, at most.
constexpr std::size_t CROSSINGS_REPORTED = 64;
// Bodies smaller than this many linear tolerances are too small to model reliably.
constexpr double SIZE_FACTOR = 1000.0;
// Bodies of at most this many faces have them checked on the calling thread: a face's checks take a few
// microseconds, less than handing a short list to the workers.
constexpr std::size_t INLINE_FACES = 64;

// The allowance of edge ends and edge samples off their vertices and surfaces.
double geometric_tolerance(const Solid& s) { return s.gap + tol::SECOND; }

std::string num(std::size_t i) { return std::to_string(i); }

// x already brought into the window around c.
bool outside_window(double x, double c) { return !(std::abs(x - c) < WINDOW_MARGIN); }

// Largest distance from the surface of the edge's points at a quarter, half and three quarters of its range.
double edge_off_surface(const Edge& e, const Surface& s) {
  double worst = 0.0;
  for (int j = 1; j <= 3; ++j) {
    const double t = e.t0 + (e.t1 - e.t0) * static_cast<double>(j) * 0.25;
    const double d = std::abs(s.sdf(e.curve.eval(t)));
    if (std::isnan(d) || d > worst) worst = d;  // NaN stays: a point nowhere is off the surface
  }
  return worst;
}

// Pieces of a curve sampled against a surface: every pair of neighbouring breaks of the curve (distinct knots,
// polyline vertices), conics cut at most this angle long (in at most CONIC_PIECES pieces), each piece sampled at
// its quarters.
constexpr double CONIC_PIECE = std::numbers::pi / 4.0;
constexpr double CONIC_PIECES = 8.0;
constexpr int PIECE_SAMPLES = 4;

// The first break of the curve after t, or infinity: a knot of a spline, a vertex of a polyline (closed ones
// repeat theirs every period), none on lines and conics.
double next_break(const Curve& c, double t) {
  if (const auto* n = c.as<Curve::Nurbs>()) {
    const auto& k = n->c->knots;
    const auto it = std::upper_bound(k.begin(), k.end(), t + tol::PARAM);
    return it == k.end() ? INFINITY : *it;
  }
  if (const auto* p = c.as<Curve::Poly>()) {
    const auto& cum = p->c->cum;
    if (cum.size() < 2) return INFINITY;
    if (!p->c->closed) {
      const auto it = std::upper_bound(cum.begin(), cum.end(), t + tol::PARAM);
      return it == cum.end() ? INFINITY : *it;
    }
    const double len = p->c->total();
    if (!(len > 0.0)) return INFINITY;
    const double base = len * std::floor(t / len);
    const auto it = std::upper_bound(cum.begin(), cum.end(), t - base + tol::PARAM);
    return it == cum.end() ? base + len + cum[1] : base + *it;
  }
  return INFINITY;
}

double window_tolerance(const Solid& s) {
  if (s.vertices.empty()) return tol::LINEAR;
  const math::BBox box = math::BBox::of_points(s.vertices);
  return std::max(WINDOW_TOL_RATIO * (box.max - box.min).length(), tol::LINEAR);
}

const Edge& edge_of(const Solid& s, std::size_t i) {
  if (i >= s.edges.size()) base::panic("validate: coedge names a missing edge");
  return s.edges[i];
}

// The sentences of one face: loops that do not close, edges off its surface and, when every index it names
// exists, its parameter window (unless already found clean). Edge uses are counted by the caller.
std::vector<std::string> face_problems(const Solid& solid, std::size_t f, double gtol, double wtol, bool vertices_ok,
                                       bool window_clean) {
  std::vector<std::string> out;
  const Face& face = solid.faces[f];
  const std::string fname = "face " + num(f);
  if (face.loops.empty()) {
    out.push_back(fname + ": no loops");
    return out;
  }
  bool indices_ok = true;
  for (std::size_t l = 0; l < face.loops.size(); ++l) {
    const auto& loop = face.loops[l];
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const Coedge ce = loop[k];
      const Coedge next = loop[(k + 1) % loop.size()];
      if (ce.edge >= solid.edges.size() || next.edge >= solid.edges.size()) {
        if (ce.edge >= solid.edges.size())
          out.push_back(fname + " loop " + num(l) + ": coedge " + num(k) + " names missing edge " + num(ce.edge));
        indices_ok = false;
        continue;
      }
      const Edge& e = solid.edges[ce.edge];
      const Edge& n = solid.edges[next.edge];
      const std::size_t end = ce.fwd ? e.v1 : e.v0;
      const std::size_t start = next.fwd ? n.v0 : n.v1;
      if (end != start) out.push_back(fname + " loop " + num(l) + ": not closed at coedge " + num(k));
      const double d = edge_off_surface(e, face.surface);
      if (!(d <= gtol)) out.push_back(fname + ": edge " + num(ce.edge) + " off surface by " + base::exponent(d));
    }
  }
  if (!indices_ok || !vertices_ok || window_clean) return out;
  auto window = window_errors(solid, f, wtol);
  out.insert(out.end(), std::make_move_iterator(window.begin()), std::make_move_iterator(window.end()));
  return out;
}

// The allowance of a crossing in the face's (u, v): the geometric tolerance scaled by the ratio of the polygons'
// (u, v) box to their 3-D box.
double crossing_allowance(const Solid& solid, const facepoly::FacePoly& fp) {
  math::BBox uv = math::BBox::empty(), xyz = math::BBox::empty();
  for (std::size_t l = 0; l < fp.loops.size(); ++l) {
    for (const math::Vec2 q : fp.loops[l])
      if (std::isfinite(q.x) && std::isfinite(q.y)) uv.grow(Vec3{q.x, q.y, 0.0});
    for (const Vec3& p : fp.pts[l]) xyz.grow(p);
  }
  if (uv.is_empty() || xyz.is_empty()) return 0.0;
  const double duv = (uv.max - uv.min).length(), dxyz = (xyz.max - xyz.min).length();
  const double floor = 1e-12 * duv;
  if (!(dxyz > 0.0) || !std::isfinite(duv)) return floor;
  return std::fmax(geometric_tolerance(solid) * duv / dxyz, floor);
}

// Loops of the face that cross themselves or each other in its (u, v), one sentence per pair of loops, named by
// the 3-D point of their first crossing.
void crossing_errors(const Solid& solid, const Face& face, const facepoly::FacePoly& fp, const std::string& fname,
                     std::vector<std::string>& out) {
  // Edges that cross within the allowance cross without it too: most faces are cleared before it is worked out.
  if (crossings::find(fp.loops, 0.0, 1).empty()) return;
  if (crossings::find(fp.loops, crossing_allowance(solid, fp), 1).empty()) return;
  // Sampled again finer, relative to the face's own size where that is the smaller: a small face on a large body
  // is checked as it would be alone, its chords no coarser for the body's size.
  math::BBox xyz = math::BBox::empty();
  for (const auto& pts : fp.pts)
    for (const Vec3& p : pts) xyz.grow(p);
  const double own = xyz.is_empty() ? fp.tol : std::max(WINDOW_TOL_RATIO * (xyz.max - xyz.min).length(), tol::LINEAR);
  const auto fine = facepoly::FacePoly::of_loops(solid, face, face.loops, std::min(fp.tol, own) * CROSSING_RESAMPLE);
  const auto found = crossings::find(fine.loops, crossing_allowance(solid, fine), CROSSINGS_REPORTED);
  std::vector<std::pair<std::size_t, std::size_t>> told;
  for (const auto& c : found) {
    const std::pair pair{c.loop_a, c.loop_b};
    if (std::find(told.begin(), told.end(), pair) != told.end()) continue;
    told.push_back(pair);
    const auto& pts = fine.pts[c.loop_a];
    const Vec3 a = pts[c.seg_a], b = pts[(c.seg_a + 1) % pts.size()];
    const Vec3 p = a + c.t * (b - a);
    const std::string near = " near (" + base::display(p.x) + ", " + base::display(p.y) + ", " + base::display(p.z) + ")";
    if (c.loop_a == c.loop_b)
      out.push_back(fname + " loop " + num(c.loop_a) + ": crosses itself" + near);
    else
      out.push_back(fname + " loops " + num(c.loop_a) + " and " + num(c.loop_b) + ": cross each other" + near);
  }
}

}  // namespace

std::vector<std::string> check(const Solid& solid, bool open) { return check(solid, open, {}); }

std::vector<std::string> check(const Solid& solid, bool open, std::span<const std::uint8_t> clean_windows) {
  std::vector<std::string> out;
  const double gtol = geometric_tolerance(solid);
  const std::size_t nv = solid.vertices.size();
  for (std::size_t i = 0; i < solid.edges.size(); ++i) {
    const Edge& e = solid.edges[i];
    const std::string name = "edge " + num(i);
    if (e.v0 == e.v1) out.push_back(name + ": closed edge");
    if (!(e.t0 < e.t1)) out.push_back(name + ": empty parameter range");
    for (const auto& [t, v] : {std::pair{e.t0, e.v0}, std::pair{e.t1, e.v1}}) {
      if (v >= nv) {
        out.push_back(name + ": vertex " + num(v) + " does not exist");
        continue;
      }
      const double d = e.curve.eval(t).distance(solid.vertices[v]);
      if (!(d <= gtol)) out.push_back(name + ": end off vertex " + num(v) + " by " + base::exponent(d));
    }
  }
  bool vertices_ok = true;
  for (const Edge& e : solid.edges) vertices_ok = vertices_ok && e.v0 < nv && e.v1 < nv;
  const double wtol = window_tolerance(solid);
  // Faces are checked side by side (each on its own: surface inversions and parameter polygons), their
  // sentences joined in face order.
  auto per_face = par::par_map(solid.faces.size(), [&](std::size_t f) {
    return face_problems(solid, f, gtol, wtol, vertices_ok, f < clean_windows.size() && clean_windows[f] != 0);
  }, INLINE_FACES);
  for (auto& problems : per_face)
    out.insert(out.end(), std::make_move_iterator(problems.begin()), std::make_move_iterator(problems.end()));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> uses(solid.edges.size());
  for (const Face& face : solid.faces)
    for (const auto& loop : face.loops)
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const Coedge ce = loop[k];
        if (ce.edge >= solid.edges.size() || loop[(k + 1) % loop.size()].edge >= solid.edges.size()) continue;
        auto& [fwd, back] = uses[ce.edge];
        ++(ce.fwd ? fwd : back);
      }
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const auto [fwd, back] = uses[i];
    const bool ok = open ? (fwd + back == 1 || (fwd == 1 && back == 1)) : (fwd == 1 && back == 1);
    if (!ok)
      out.push_back("edge " + num(i) + ": used " + num(fwd) + " forward / " + num(back) +
                    " backward (expected 1/1)");
  }
  return out;
}

std::vector<std::string> window_errors(const Solid& solid, std::size_t f, double tol) {
  if (f >= solid.faces.size()) base::panic("window_errors: missing face");
  return window_errors(solid, solid.faces[f], f, tol);
}

std::vector<std::string> window_errors(const Solid& solid, const Face& face, std::size_t f, double tol) {
  const Surface& s = face.surface;
  const std::string fname = "face " + num(f);
  std::vector<std::string> out;
  const bool periodic = builder::periodic_u(s);
  const bool torus = s.as<Surface::Torus>() != nullptr;
  if (periodic) {
    bool outside = false;
    for (const auto& loop : face.loops) {
      for (const Coedge& ce : loop) {
        const Edge& e = edge_of(solid, ce.edge);
        for (double t : e.curve.sample(e.t0, e.t1, INFINITY, WINDOW_SAMPLE_ANGLE)) {
          const Vec3 p = e.curve.eval(t);
          if (s.singular_axis(p)) continue;  // the apex or a pole has no u
          const auto [u, v] = s.uv(p);
          const math::Vec2 w = face.unwrapped(u, v);
          if (outside_window(w.x, face.uv_center.x) || (torus && outside_window(w.y, face.uv_center.y))) {
            outside = true;
            break;
          }
        }
        if (outside) break;
      }
      if (outside) break;
    }
    if (outside) out.push_back(fname + ": its boundary reaches the edge of its parameter window");
  }
  const auto fp = facepoly::FacePoly::of_loops(solid, face, face.loops, tol);
  for (std::size_t i = 0; i < fp.loops.size(); ++i) {
    double area = builder::signed_area(fp.loops[i]);
    if (face.reversed) area = -area;
    const bool ok = i == 0 ? area > 0.0 : area <= 0.0;
    if (!ok) out.push_back(fname + " loop " + num(i) + ": wrong orientation (area " + base::exponent(area) + ")");
  }
  crossing_errors(solid, face, fp, fname, out);
  if (periodic) {
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    bool any = false;
    for (const auto& loop : fp.loops)
      for (const math::Vec2 q : loop) {
        any = true;
        umin = std::min(umin, q.x);
        umax = std::max(umax, q.x);
        vmin = std::min(vmin, q.y);
        vmax = std::max(vmax, q.y);
      }
    if (any && (umax - umin >= FULL_PERIOD || (torus && vmax - vmin >= FULL_PERIOD)))
      out.push_back(fname + ": spans a full period");
  }
  return out;
}

std::vector<std::string> validate_warnings(const Solid& solid) {
  std::vector<std::string> out;
  if (!solid.vertices.empty()) {
    const math::BBox box = math::BBox::of_points(solid.vertices);
    const double size = (box.max - box.min).length();
    if (size < SIZE_FACTOR * tol::LINEAR)
      out.push_back("body size " + base::exponent(size) + " is below " + base::display(SIZE_FACTOR) +
                    " × the kernel tolerance " + base::exponent(tol::LINEAR) + "; scale the model up");
  }
  for (std::size_t i = 0; i < solid.edges.size(); ++i) {
    const Edge& e = solid.edges[i];
    // The curve's own length is the range times the speed on lines, polylines and circles and a fine chord
    // sum on the other kinds, which is the estimate the warning is defined by.
    const double len = e.curve.length(e.t0, e.t1);
    if (len < tol::SECOND) out.push_back("edge " + num(i) + ": length " + base::exponent(len) + " is below the tolerance");
  }
  return out;
}

double measure_gap(const Solid& solid) {
  double gap = 0.0;
  const std::size_t nv = solid.vertices.size();
  for (const Edge& e : solid.edges) {
    if (e.v0 >= nv || e.v1 >= nv) base::panic("measure_gap: edge names a missing vertex");
    gap = std::fmax(gap, std::fmax(e.curve.eval(e.t0).distance(solid.vertices[e.v0]),
                                   e.curve.eval(e.t1).distance(solid.vertices[e.v1])));
  }
  for (const Face& face : solid.faces)
    for (const auto& loop : face.loops)
      for (const Coedge& ce : loop) gap = std::fmax(gap, edge_off_surface(edge_of(solid, ce.edge), face.surface));
  return gap;
}

double curve_off_surface(const Curve& curve, double t0, double t1, const Surface& surface) {
  const double lo = std::min(t0, t1), hi = std::max(t0, t1);
  const bool conic = curve.as<Curve::Circle>() || curve.as<Curve::Ellipse>();
  const double longest = conic ? std::max(CONIC_PIECE, (hi - lo) / CONIC_PIECES) : INFINITY;
  double worst = 0.0;
  const auto at = [&](double t) {
    const double d = std::abs(surface.sdf(curve.eval(t)));
    if (std::isnan(d) || d > worst) worst = d;  // NaN stays: a point nowhere is off the surface
  };
  double a = lo;
  while (a < hi) {
    double b = std::min({next_break(curve, a), a + longest, hi});
    if (!(b > a) || !(hi - b > tol::PARAM)) b = hi;
    if (a > lo) at(a);
    for (int j = 1; j < PIECE_SAMPLES; ++j) at(a + (b - a) * static_cast<double>(j) / PIECE_SAMPLES);
    a = b;
  }
  return worst;
}

std::string joined(std::span<const std::string> problems) {
  std::string out;
  for (const auto& p : problems) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

}  // namespace cadkernel::topo::validate
