// Face meshing after the boundary is mapped: the working triangulation is seeded, refined to the chord and
// angle tolerances, cleaned of slivers and renumbered into the shared mesh.
#include "cadkernel/tess/face.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/numtext.hpp"
#include "base/order.hpp"
#include "base/panic.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tess/assemble.hpp"
#include "limits.hpp"
#include "cadkernel/tess/trimesh.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::tess::face {

using math::Vec2;
using math::Vec3;
using trimesh::Side;
using trimesh::SideAt;
using trimesh::Tri;
using trimesh::TriMesh;

std::optional<SurfaceAccess::Bends> surface_bends(const geom::surface::Surface& s) {
  using geom::surface::Surface;
  // Bounds of |cos·x + sin·y| and of |cos·w + sin·z| (w such a combination) for frames that are not quite
  // orthonormal: |a·x + b·y|² <= max(|x|², |y|²) + |x·y| when a² + b² = 1.
  auto across = [](const math::Frame& f) {
    return std::sqrt(std::fmax(f.x.dot(f.x), f.y.dot(f.y)) + std::fabs(f.x.dot(f.y)));
  };
  auto up = [](const math::Frame& f, double rho) {
    return std::sqrt(std::fmax(rho * rho, f.z.dot(f.z)) + std::hypot(f.x.dot(f.z), f.y.dot(f.z)));
  };
  if (const auto* c = s.as<Surface::Cylinder>()) {
    const double rho = across(c->f), r = std::fabs(c->r);
    return SurfaceAccess::Bends{r * rho, c->f.z.length(), r * rho, 0.0, 0.0};
  }
  if (const auto* sp = s.as<Surface::Sphere>()) {
    const double rho = across(sp->f), sigma = up(sp->f, rho), r = std::fabs(sp->r);
    return SurfaceAccess::Bends{r * rho, r * sigma, r * rho, r * rho, r * sigma};
  }
  if (const auto* t = s.as<Surface::Torus>()) {
    const double rho = across(t->f), sigma = up(t->f, rho), r = std::fabs(t->minor);
    const double big = std::fabs(t->major) + r;
    return SurfaceAccess::Bends{big * rho, r * sigma, big * rho, r * rho, r * sigma};
  }
  return std::nullopt;
}

std::vector<std::size_t> strip_stitch(std::span<const Vec2> p, bool reversed) {
  const std::size_t n = p.size();
  std::vector<std::size_t> out;
  if (n == 0) return out;
  Vec2 c{0, 0};
  for (Vec2 q : p) c = c + q;
  c = c / static_cast<double>(n);
  std::size_t f = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (!base::total_less((p[i] - c).length(), (p[f] - c).length())) f = i;
  const Vec2 fc = p[f] - c;
  const double len = fc.length();
  const Vec2 w = len > tol::DIVISOR_FLOOR ? fc / len : Vec2{1, 0};
  std::vector<double> key(n);
  for (std::size_t i = 0; i < n; ++i) key[i] = (p[i] - c).dot(w);
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (base::total_less(key[i], key[lo])) lo = i;
    if (!base::total_less(key[i], key[hi])) hi = i;
  }
  std::vector<std::size_t> c1{lo}, c2{lo};
  for (std::size_t i = lo; i != hi;) c1.push_back(i = (i + 1) % n);
  for (std::size_t i = lo; i != hi;) c2.push_back(i = (i + n - 1) % n);
  auto emit = [&](std::size_t a, std::size_t b, std::size_t d) {
    if (a == b || b == d || a == d) return;
    if (reversed) std::swap(b, d);
    out.insert(out.end(), {a, b, d});
  };
  std::size_t i = 0, j = 0;
  while (i + 1 < c1.size()) {
    // An unordered comparison advances the second chain.
    if (j + 1 < c2.size() && !(key[c1[i + 1]] <= key[c2[j + 1]])) {
      emit(c1[i], c2[j + 1], c2[j]);
      ++j;
    } else {
      emit(c1[i], c1[i + 1], c2[j]);
      ++i;
    }
  }
  for (; j + 1 < c2.size(); ++j) emit(c1[i], c2[j + 1], c2[j]);
  return out;
}

namespace {

bool outside(const TriMesh& m, std::size_t x, std::size_t y, Vec2 q) {
  return (m.points[y] - m.points[x]).cross(q - m.points[x]) < 0;
}

bool inside_tri(const TriMesh& m, std::size_t t, Vec2 q) {
  const Tri& p = m.tris[t];
  return !outside(m, p[0], p[1], q) && !outside(m, p[1], p[2], q) && !outside(m, p[2], p[0], q);
}

std::optional<std::size_t> locate(const TriMesh& m, Vec2 q, std::size_t start) {
  const std::size_t count = m.tris.size();
  std::size_t t = std::min(start, count - 1);
  for (std::size_t steps = 0;;) {
    const Tri& p = m.tris[t];
    int out = -1;
    for (int k = 0; k < 3; ++k)
      if (outside(m, p[k], p[(k + 1) % 3], q)) {
        out = k;
        break;
      }
    if (out < 0) return t;
    const auto next = m.across(t, out);
    if (!next || steps >= count) break;
    t = *next;
    ++steps;
  }
  for (std::size_t s = 0; s < count; ++s)
    if (inside_tri(m, s, q)) return s;
  return std::nullopt;
}

}  // namespace

std::pair<bool, std::size_t> insert_point(TriMesh& m, Vec2 q, std::size_t start) {
  if (m.tris.empty()) return {false, start};
  const auto found = locate(m, q, start);
  if (!found) return {false, start};
  const std::size_t t = *found;
  const auto [a, b, c] = m.tris[t];
  const double e = limits::ON_EDGE * (m.points[b] - m.points[a]).cross(m.points[c] - m.points[a]);
  int near = -1, count = 0;
  const Side sides[3] = {Side{a, b}, Side{b, c}, Side{c, a}};
  for (int k = 0; k < 3; ++k) {
    const Side s = sides[k];
    if ((m.points[s.second] - m.points[s.first]).cross(q - m.points[s.first]) <= e) near = k, ++count;
  }
  if (count == 0) {
    m.split_triangle_at(t, q.x, q.y);
    return {true, t};
  }
  if (count == 1 && m.across(t, near)) {
    m.split_edge_at(sides[near].first, sides[near].second, q.x, q.y, t);
    return {true, t};
  }
  return {false, start};
}

std::vector<double> clean_grid_lines(std::vector<double> xs, double lo, double w) {
  const double margin = limits::GRID_MARGIN * w;
  std::vector<double> in;
  for (double x : xs)
    if (lo + margin < x && x < lo + (1 - limits::GRID_MARGIN) * w) in.push_back(x);
  std::sort(in.begin(), in.end(), base::TotalLess{});
  std::vector<double> out;
  for (double x : in)
    if (out.empty() || !(x - out.back() < margin)) out.push_back(x);
  return out;
}

GridLines nurbs_grid_lines(const geom::nurbs::surface::NurbsSurface& patch) {
  using geom::nurbs::surface::NurbsSurface;
  // Iso-curves at v run in u on the transposed patch; built once per face.
  auto transposed = std::make_shared<const NurbsSurface>(patch.transposed());
  return [&patch, transposed](double ua, double ub, double va, double vb, double chord, double angle) {
    auto densest = [&](const NurbsSurface& s, double lo, double hi, double at_lo, double at_hi) {
      std::vector<double> best;
      for (int k = 0; k < limits::GRID_ISO_CURVES; ++k) {
        const double at = at_lo + (at_hi - at_lo) * k * 0.25;
        const geom::curve::Curve c = geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(s.iso_u(at))};
        auto ts = c.sample(lo, hi, chord, angle);
        if (ts.size() >= best.size()) best = std::move(ts);
      }
      return best;
    };
    auto us = densest(*transposed, ua, ub, va, vb);
    auto vs = densest(patch, va, vb, ua, ub);
    return std::pair{std::move(us), std::move(vs)};
  };
}

namespace {

std::string defects_text(const TriMesh& m) {
  const auto [r, f] = m.defects();
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the chain of string sums.
  std::string out = "(";
  out += std::to_string(r);
  out += ", ";
  out += std::to_string(f);
  out += ')';
  return out;
}

void diagnose(const std::string& line) {
  if (debug_enabled()) std::cerr << line << '\n';
}

double twice_area(Vec2 a, Vec2 b, Vec2 c) { return (b - a).cross(c - a); }

// The first set bit at or after from and below count, else count.
std::size_t next_touched(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t count) {
  if (from >= count) return count;
  std::size_t w = from / 64;
  if (w >= bits.size()) return count;
  std::uint64_t word = bits[w] & (~std::uint64_t{0} << (from % 64));
  while (word == 0) {
    if (++w >= bits.size() || w * 64 >= count) return count;
    word = bits[w];
  }
  return std::min(count, w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
}

// What refinement knows of each edge it looked at, by its ends a < b: one short list per smaller end.
class EdgeStates {
 public:
  static constexpr std::uint32_t FRESH = 0xfffffffeu, SETTLED = 0xffffffffu;
  explicit EdgeStates(std::size_t points) : head_(points, NIL) {}
  // The state of a-b, FRESH when new; the reference holds until the next call.
  std::uint32_t& at(std::uint32_t a, std::uint32_t b) {
    if (a >= head_.size()) head_.resize(std::max<std::size_t>(std::size_t{a} + 1, 2 * head_.size()), NIL);
    for (std::uint32_t i = head_[a]; i != NIL; i = nodes_[i].next)
      if (nodes_[i].b == b) return nodes_[i].state;
    nodes_.push_back({b, FRESH, head_[a]});
    head_[a] = static_cast<std::uint32_t>(nodes_.size() - 1);
    return nodes_.back().state;
  }

 private:
  static constexpr std::uint32_t NIL = 0xffffffffu;
  struct Node {
    std::uint32_t b, state, next;
  };
  std::vector<std::uint32_t> head_;
  std::vector<Node> nodes_;
};

// The working state of one face: triangulation, memos of positions and normals, the surface.
class Work {
 public:
  Work(const FaceJob& job, const Boundary& b, const SurfaceAccess& s, TriMesh start)
      : job_(job), b_(b), s_(s), mesh(std::move(start)), nb(b.points.size()) {
    if (const auto bends = s_.bends()) {
      // In the scaled plane.
      bends_ = SurfaceAccess::Bends{bends->du / b_.su, bends->dv / b_.sv, bends->uu / (b_.su * b_.su),
                                    bends->uv / (b_.su * b_.sv), bends->vv / (b_.sv * b_.sv)};
      size_ = bends->du + bends->dv;
    }
    // Boundary points sit on the shared mesh positions. Room for the usual growth of a curved face.
    points_.reserve(job_.planar ? nb : 4 * nb + 64);
    for (std::size_t k = 0; k < nb; ++k) keep_point(mesh.points[k], job_.shared[b_.mesh_index[k]]);
  }

  Vec3 eval_scaled(Vec2 p) const { return s_.eval(p.x / b_.su, p.y / b_.sv); }
  // (position, normal) at p, as eval_scaled and the normal keep_point takes there.
  std::pair<Vec3, Vec3> sample_scaled(Vec2 p) const { return s_.eval_with_normal(p.x / b_.su, p.y / b_.sv); }

  // Every point has its position and normal from the time it is made: a boundary point its shared mesh
  // position, a new point the surface at its parameters (which the surface alone decides, so when they are
  // evaluated does not matter).
  Vec3 pos(std::size_t k) const { return points_[k].pos; }
  Vec3 normal(std::size_t k) const { return points_[k].normal; }

  // Keeps the position p and the normal of the point about to be made at q (index mesh.points.size()), before
  // the edit that makes it: a guarded edit reads them.
  void keep_point(Vec2 q, Vec3 p) { keep_point(q, p, s_.normal(q.x / b_.su, q.y / b_.sv)); }
  // The same with the surface's normal n at q.
  void keep_point(Vec2 q, Vec3 p, Vec3 n) { points_.push_back({p, n, bends_ ? rounding(q, p) : 0.0}); }
  // Drops what keep_point kept for a point that was not made.
  void drop_point() { points_.pop_back(); }

  void seed_grid(const GridLines& grid, double poly_area);
  // True when refinement stopped at the working point limit.
  bool refine();
  void flip_slivers();
  // The farthest the surface lies from the mesh where refinement looks: at every triangle's centroid from its
  // plane and at every side's midpoint from its chord, in parameters.
  double deviation();
  FaceMesh output();

  // Guarded meshing makes no split or flip that leaves a triangle facing against the surface.
  void guard() {
    guarded_ = true;
    mesh.accept_flip = [](void* w, const Tri& old1, const Tri& old2, const Tri& new1, const Tri& new2) {
      auto& work = *static_cast<Work*>(w);
      return work.folded(new1) + work.folded(new2) <= work.folded(old1) + work.folded(old2);
    };
    mesh.flip_context = this;
  }
  // The triangles whose normal in space opposes the surface's.
  std::size_t folds() {
    std::size_t n = 0;
    for (const Tri& t : mesh.tris) n += folded(t) ? 1 : 0;
    return n;
  }

 private:
  // Two boundary points standing for one mesh vertex (the copies of a pole): their triangles are dropped.
  bool same_vertex(std::size_t a, std::size_t b) const {
    return a < nb && b < nb && b_.mesh_index[a] == b_.mesh_index[b];
  }

  // A triangle without area in space (corners on one line) faces no way; it is left to the sliver flips.
  static bool flat(Vec3 n, Vec3 pa, Vec3 pb, Vec3 pc) {
    const double longest = std::max({(pb - pa).length(), (pc - pb).length(), (pa - pc).length()});
    return !(n.length() > limits::CONVEX * longest * longest);
  }

  // Triangle (a, b, q) of two working points and a point not yet inserted faces against the surface there, or
  // has no area in space.
  bool opposes(std::size_t a, std::size_t b, Vec2 q, Vec3 pq) {
    if (same_vertex(a, b)) return false;
    const Vec2 qa = mesh.points[a], qb = mesh.points[b];
    const Vec3 n = (pos(b) - pos(a)).cross(pq - pos(a));
    if (flat(n, pos(a), pos(b), pq)) return true;
    const Vec2 g = (qa + qb + q) / 3;
    return n.dot(s_.normal(g.x / b_.su, g.y / b_.sv)) < 0;
  }

  // The second-order bound along d in the scaled plane.
  double bend(Vec2 d) const {
    return bends_->uu * (d.x * d.x) + 2 * bends_->uv * std::fabs(d.x * d.y) + bends_->vv * (d.y * d.y);
  }

  // Far more than the rounding of a point at q, at p in space, and its surface point (the 1-norm bounds the
  // length).
  double rounding(Vec2 q, Vec3 p) const {
    return bends_->du * std::fabs(q.x) + bends_->dv * std::fabs(q.y) + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
  }

  // How far point k lies from the surface at its parameters: 0 for working points, which were placed there; a
  // boundary point sits on its shared mesh position, measured once.
  [[gnu::always_inline]] double offset(std::size_t k) {
    if (k >= nb) return 0.0;
    if (k < offset_.size() && !(offset_[k] < 0)) return offset_[k];
    return measure_offset(k);
  }

  [[gnu::noinline]] double measure_offset(std::size_t k) {
    if (offset_.empty()) offset_.assign(nb, -1.0);
    if (offset_[k] < 0) offset_[k] = (pos(k) - eval_scaled(mesh.points[k])).length();
    return offset_[k];
  }

  // The surface at the midpoint of points a and b, len apart in space, surely lies within chord of their
  // chord's line (or, for len at most the divisor floor, of a): the surface evaluated there could only confirm
  // it. Taylor's bound: the midpoint lies within bend(b - a) / 8 of the mean of the surface at the ends, which
  // lies within the mean offset of the ends from the mean of a and b.
  bool edge_surely_within(std::size_t a, std::size_t b, double len, double chord) {
    if (!bends_) return false;
    double bound = bend(mesh.points[b] - mesh.points[a]) / 8;
    if (!(len > tol::DIVISOR_FLOOR)) bound += len;
    bound *= 1 + limits::BEND_MARGIN;
    if (!(bound <= chord)) return false;
    bound += (offset(a) + offset(b)) / 2 * (1 + limits::BEND_MARGIN);
    return bound + limits::BEND_ROUNDING * (size_ + points_[a].rounding + points_[b].rounding) <= chord;
  }

  // The surface at centroid g of triangle (a, b, c) surely lies within chord of its plane and of the mean of
  // its corners: within (1/6)·sum of bend(corner - g) of the mean of the surface at the corners, and that within
  // their mean offset.
  bool triangle_surely_within(const Tri& t, Vec2 g, double chord) {
    const auto [a, b, c] = t;
    if (!bends_) return false;
    double bound = (bend(mesh.points[a] - g) + bend(mesh.points[b] - g) + bend(mesh.points[c] - g)) / 6 *
                   (1 + limits::BEND_MARGIN);
    if (!(bound <= chord)) return false;
    bound += (offset(a) + offset(b) + offset(c)) / 3 * (1 + limits::BEND_MARGIN);
    return bound + limits::BEND_ROUNDING * (size_ + points_[a].rounding + points_[b].rounding + points_[c].rounding) <= chord;
  }

  // Whether edge a-b, len long in space, is split for its ends' normals turning more than the angle c is the
  // cosine of. Not an edge within the model tolerance: nothing shorter is told apart (the surface about a point
  // where it has no tangent plane, its control points meeting only to within rounding, turns its normal every
  // way within that). Nor one whose normals tell nothing of how the surface turns between them: where the
  // surface has no tangent plane at a point of the boundary (an apex, or the tip of a crease where a rolled
  // round shrinks to nothing) the surface just inside turns from the normal kept there at once, as much as over
  // the whole edge, and splitting the edges there would never end. Such edges are held to the chord alone, as
  // at a cone's apex.
  bool turns_too_far(std::size_t a, std::size_t b, double len, double c) const {
    if (!(normal(a).dot(normal(b)) < c) || !(len > job_.tol)) return false;
    if (a >= nb && b >= nb) return true;
    if (a >= nb) std::swap(a, b);
    auto turn = [](Vec3 x, Vec3 y) { return std::acos(std::clamp(x.dot(y), -1.0, 1.0)); };
    const Vec2 qa = mesh.points[a], inside = qa + (mesh.points[b] - qa) * limits::END_STEP;
    const Vec3 near = s_.normal(inside.x / b_.su, inside.y / b_.sv);
    return turn(normal(a), near) < limits::END_TURN_SHARE * turn(normal(a), normal(b));
  }

  bool folded(const Tri& t) {
    const auto [a, b, c] = t;
    if (same_vertex(a, b) || same_vertex(b, c) || same_vertex(c, a)) return false;
    const Vec3 pa = pos(a), pb = pos(b), pc = pos(c);
    const Vec3 n = (pb - pa).cross(pc - pa);
    // The corner normals settle almost every triangle (before the flatness test, which gives the same answer
    // there); the normal at the centroid decides the rest.
    if (n.dot(normal(a)) > 0 && n.dot(normal(b)) > 0 && n.dot(normal(c)) > 0) return false;
    if (flat(n, pa, pb, pc)) return false;
    const Vec2 g = (mesh.points[a] + mesh.points[b] + mesh.points[c]) / 3;
    return n.dot(s_.normal(g.x / b_.su, g.y / b_.sv)) < 0;
  }

  const FaceJob job_;
  const Boundary& b_;
  const SurfaceAccess& s_;
  std::optional<SurfaceAccess::Bends> bends_;
  double size_ = 0.0;
  // offset(k) of the boundary points, -1 until measured.
  std::vector<double> offset_;
  // Per point: its position, its normal and, when the surface has curvature bounds, rounding().
  struct Known {
    Vec3 pos, normal;
    double rounding;
  };
  std::vector<Known> points_;
  bool guarded_ = false;

 public:
  TriMesh mesh;
  const std::size_t nb;
};

void Work::seed_grid(const GridLines& grid, double poly_area) {
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  for (const Vec2 p : mesh.points) {
    umin = std::fmin(umin, p.x), umax = std::fmax(umax, p.x);
    vmin = std::fmin(vmin, p.y), vmax = std::fmax(vmax, p.y);
  }
  const double w = umax - umin, h = vmax - vmin;
  if (!(h > 0 && w > 0 && std::fabs(poly_area) >= limits::GRID_FILL * w * h)) return;
  auto [us, vs] = grid(umin / b_.su, umax / b_.su, vmin / b_.sv, vmax / b_.sv,
                       job_.params.chord * limits::GRID_CHORD_FACTOR, job_.params.angle * limits::GRID_ANGLE_FACTOR);
  for (double& u : us) u *= b_.su;
  for (double& v : vs) v *= b_.sv;
  us = clean_grid_lines(std::move(us), umin, w);
  vs = clean_grid_lines(std::move(vs), vmin, h);
  const std::size_t nu = us.size(), nv = vs.size();
  if (nu == 0 || nv == 0 || nu * nv > limits::GRID_MAX_POINTS) return;
  diagnose("face " + std::to_string(job_.face) + ": seeding a grid of " + std::to_string(nu * nv) + " points");
  std::size_t start = 0;
  for (std::size_t j = 0; j < nv; ++j)
    for (std::size_t i = 0; i < nu; ++i) {
      const double u = j % 2 == 0 ? us[i] : us[nu - 1 - i];
      const Vec2 q{u, vs[j]};
      const auto [p, n] = sample_scaled(q);
      keep_point(q, p, n);
      const auto [inserted, next] = insert_point(mesh, q, start);
      if (!inserted) drop_point();
      start = next;
    }
  diagnose("face " + std::to_string(job_.face) + ": " + std::to_string(mesh.points.size()) + " points after seeding");
}

bool Work::refine() {
  const double chord = job_.params.chord;
  const double c = std::cos(job_.params.angle);
  // Each edge looked at, by its ends: SETTLED once it passed (it is never looked at again), else the pass that
  // marked it (a copy listed again in that pass is passed over). A settled triangle is remembered by the corners
  // it had at its index (a triple that comes back elsewhere is tested again and passes again: the test reads
  // only its corners).
  EdgeStates states(mesh.points.size());
  constexpr std::size_t NONE = ~std::size_t{0};
  std::vector<Tri> settled_tris;
  const std::size_t limit = job_.max_points > 0 ? job_.max_points : limits::MAX_POINTS;
  auto full = [&] { return mesh.points.size() >= limit; };
  // The edges of a pass: every interior edge on the first, ascending; later, the sides entered since the last
  // pass began and the edges it marked but left (every other interior edge was settled then, and a split edge
  // that comes back was entered again), as listed, copies included.
  std::vector<SideAt> entered, edges = mesh.interior_sides();
  // An edge marked for splitting with its length in the plane and, when tested, the surface and its normal at
  // its midpoint.
  struct Mark {
    SideAt e;
    double length;
    Vec3 mid, mid_normal;
    bool evaluated;
    // Left unsplit by the guard.
    bool left = false;
  };
  std::vector<Mark> marked;
  // Triangles written or added since the triangle pass last looked at them: all at first.
  std::vector<std::uint64_t> touched((mesh.tris.size() + 63) / 64, ~std::uint64_t{0});
  mesh.entered = &entered;
  mesh.touched = &touched;
  struct Unhook {
    TriMesh& m;
    ~Unhook() { m.entered = nullptr, m.touched = nullptr; }
  } unhook{mesh};
  for (int pass = 0; pass < limits::REFINE_PASSES; ++pass) {
    bool changed = false;
    const auto stamp = static_cast<std::uint32_t>(pass);
    if (pass > 0) {
      edges.swap(entered);
      for (const Mark& k : marked)
        if (k.left) edges.push_back(k.e);
    }
    entered.clear();
    marked.clear();
    for (const SideAt& e : edges) {
      const std::size_t a = e.a, b = e.b;
      std::uint32_t& state = states.at(e.a, e.b);
      if (state == EdgeStates::SETTLED || state == stamp) continue;
      // Sides entered since may have left the interior again (the first pass starts from interior edges only):
      // an edge is looked up only before it is marked or its midpoint evaluated. The test reads only the ends,
      // so an edge that passes without either would pass again if it came back, and is settled.
      SideAt at = e;
      auto interior = [&] {
        if (pass == 0) return true;
        const auto both = mesh.both_of(a, b, e.t);
        if (both) at.t = static_cast<std::uint32_t>(both->first);
        return both.has_value();
      };
      auto mark = [&](std::pair<Vec3, Vec3> mid, bool evaluated) {
        marked.push_back({at, (mesh.points[b] - mesh.points[a]).length(), mid.first, mid.second, evaluated});
        state = stamp;
      };
      if (a < nb && b < nb) {
        if (interior()) mark({}, false);
        continue;
      }
      const Vec3 pa = pos(a), pb = pos(b);
      const double len = (pb - pa).length();
      if (edge_surely_within(a, b, len, chord)) {
        if (!turns_too_far(a, b, len, c))
          state = EdgeStates::SETTLED;
        else if (interior())
          mark(sample_scaled((mesh.points[a] + mesh.points[b]) / 2), true);
        continue;
      }
      if (!interior()) continue;
      const auto mn = sample_scaled((mesh.points[a] + mesh.points[b]) / 2);
      const Vec3 m = mn.first;
      const double dev = len > tol::DIVISOR_FLOOR ? ((m - pa).cross(pb - pa) / len).length() : (m - pa).length();
      if (dev > chord || turns_too_far(a, b, len, c))
        mark(mn, true);
      else
        state = EdgeStates::SETTLED;
    }
    // Longest first, equal lengths ascending by ends. A NaN length orders with nothing, so then the list is
    // ordered by ends first and sorted stably by length, as the order of a merge sort.
    auto by_ends = [](const Mark& x, const Mark& y) { return x.e.a != y.e.a ? x.e.a < y.e.a : x.e.b < y.e.b; };
    if (std::none_of(marked.begin(), marked.end(), [](const Mark& k) { return std::isnan(k.length); })) {
      std::sort(marked.begin(), marked.end(), [&](const Mark& x, const Mark& y) {
        return y.length < x.length || (!(x.length < y.length) && by_ends(x, y));
      });
    } else {
      if (pass > 0) std::sort(marked.begin(), marked.end(), by_ends);
      std::stable_sort(marked.begin(), marked.end(), [](const Mark& x, const Mark& y) { return y.length < x.length; });
    }
    // A split adds six directed sides.
    mesh.reserve_sides(6 * marked.size());
    for (Mark& k : marked) {
      const std::size_t a = k.e.a, b = k.e.b;
      if (full()) return true;
      const auto both = mesh.both_of(a, b, k.e.t);
      if (!both) continue;
      const auto [ab, ba] = *both;
      const Vec2 mid = (mesh.points[a] + mesh.points[b]) / 2;
      const auto [pm, nm] = k.evaluated ? std::pair{k.mid, k.mid_normal} : sample_scaled(mid);
      if (guarded_) {
        const std::size_t c1 = mesh.third(ab, a, b), d1 = mesh.third(ba, a, b);
        if (opposes(c1, a, mid, pm) + opposes(d1, b, mid, pm) + opposes(b, c1, mid, pm) + opposes(a, d1, mid, pm) >
            folded(mesh.tris[ab]) + folded(mesh.tris[ba])) {
          k.left = true;
          continue;
        }
      }
      keep_point(mid, pm, nm);
      mesh.split_side(ab, ba, a, b, mid.x, mid.y);
      changed = true;
    }
    const std::size_t count = mesh.tris.size();
    settled_tris.resize(count, Tri{NONE, NONE, NONE});
    // Every triangle below count in order, as if each were looked at, stopping at the point limit before the next
    // one; only those written since they were settled can be unsettled, and only their bits are set.
    if (count > 0 && full()) return true;
    for (std::size_t t = next_touched(touched, 0, count); t < count; t = next_touched(touched, t + 1, count)) {
      touched[t / 64] &= ~(std::uint64_t{1} << (t % 64));
      const Tri tri = mesh.tris[t];
      const Tri& was = settled_tris[t];
      if (was[0] == tri[0] && was[1] == tri[1] && was[2] == tri[2]) continue;
      const auto [a, b, cc] = tri;
      const Vec2 centroid = (mesh.points[a] + mesh.points[b] + mesh.points[cc]) / 3;
      const Vec3 pa = pos(a), pb = pos(b), pc = pos(cc);
      if (triangle_surely_within(tri, centroid, chord)) {
        settled_tris[t] = tri;
        continue;
      }
      const auto [g, gn] = sample_scaled(centroid);
      const Vec3 n = (pb - pa).cross(pc - pa);
      const double nl = n.length();
      const double dev = nl > tol::DIVISOR_FLOOR ? std::fabs((g - pa).dot(n / nl)) : (g - (pa + pb + pc) / 3).length();
      if (dev <= chord || (guarded_ && opposes(a, b, centroid, g) + opposes(b, cc, centroid, g) +
                                               opposes(cc, a, centroid, g) > folded(tri))) {
        settled_tris[t] = tri;
      } else {
        keep_point(centroid, g, gn);
        mesh.split_triangle_at(t, centroid.x, centroid.y);
        changed = true;
        if (t + 1 < count && full()) return true;
      }
    }
    if (!changed) return false;
  }
  return false;
}

void Work::flip_slivers() {
  if (mesh.tris.empty()) return;
  for (int pass = 0; pass < limits::SLIVER_PASSES; ++pass) {
    bool changed = false;
    for (std::size_t t = 0; t < mesh.tris.size(); ++t) {
      const Tri p = mesh.tris[t];
      if (assemble::heights_surely_at_least(pos(p[0]), pos(p[1]), pos(p[2]), job_.tol)) continue;
      const auto [k, h] = assemble::smallest_height(pos(p[0]), pos(p[1]), pos(p[2]));
      const std::size_t a = p[k], x = p[(k + 1) % 3], y = p[(k + 2) % 3];
      const auto n = mesh.across(t, static_cast<int>((k + 1) % 3));
      if (!n || !(h < job_.tol)) continue;
      const std::size_t d = mesh.third(*n, x, y);
      const Vec2 qa = mesh.points[a], qx = mesh.points[x], qy = mesh.points[y], qd = mesh.points[d];
      const double l1 = std::max((qa - qx).length(), (qx - qd).length());
      const double l2 = std::max((qd - qy).length(), (qy - qa).length());
      if (!((qx - qa).cross(qd - qa) > l1 * l1 * limits::CONVEX && (qy - qd).cross(qa - qd) > l2 * l2 * limits::CONVEX))
        continue;
      if (!(assemble::smallest_height(pos(a), pos(x), pos(d)).second > h &&
            assemble::smallest_height(pos(d), pos(y), pos(a)).second > h))
        continue;
      if (guarded_ && folded({a, x, d}) + folded({d, y, a}) > folded(p) + folded(mesh.tris[*n])) continue;
      mesh.flip_pair(t, *n, {a, x, d}, {d, y, a});
      changed = true;
    }
    if (!changed) return;
  }
}

double Work::deviation() {
  double out = 0.0;
  for (const Tri& t : mesh.tris) {
    const auto [a, b, c] = t;
    if (same_vertex(a, b) || same_vertex(b, c) || same_vertex(c, a)) continue;
    const Vec3 pa = pos(a), pb = pos(b), pc = pos(c);
    const Vec3 g = eval_scaled((mesh.points[a] + mesh.points[b] + mesh.points[c]) / 3);
    const Vec3 n = (pb - pa).cross(pc - pa);
    const double nl = n.length();
    out = std::fmax(out, nl > tol::DIVISOR_FLOOR ? std::fabs((g - pa).dot(n / nl)) : (g - (pa + pb + pc) / 3).length());
    for (int k = 0; k < 3; ++k) {
      const std::size_t x = t[k], y = t[(k + 1) % 3];
      const Vec3 px = pos(x), py = pos(y), m = eval_scaled((mesh.points[x] + mesh.points[y]) / 2);
      const double len = (py - px).length();
      out = std::fmax(out, len > tol::DIVISOR_FLOOR ? ((m - px).cross(py - px) / len).length() : (m - px).length());
    }
  }
  return out;
}

FaceMesh Work::output() {
  if (points_.size() != mesh.points.size()) base::panic("face meshing: a point was made without its position");
  FaceMesh out;
  const std::size_t base = job_.shared.size();
  auto to_mesh = [&](std::size_t k) {
    return static_cast<std::uint32_t>(k < nb ? std::size_t{b_.mesh_index[k]} : base + (k - nb));
  };
  const double s = job_.reversed ? -1.0 : 1.0;
  out.positions.reserve(mesh.points.size() - nb);
  for (std::size_t k = nb; k < mesh.points.size(); ++k) out.positions.push_back(pos(k));
  out.triangles.reserve(mesh.tris.size());
  out.normals.reserve(mesh.tris.size());
  for (const Tri& t : mesh.tris) {
    const std::uint32_t a = to_mesh(t[0]), b = to_mesh(t[1]), c = to_mesh(t[2]);
    if (a == b || b == c || a == c) continue;
    const Vec3 na = s * normal(t[0]), nb_ = s * normal(t[1]), nc = s * normal(t[2]);
    if (job_.reversed) {
      out.triangles.push_back({a, c, b});
      out.normals.push_back({na, nc, nb_});
    } else {
      out.triangles.push_back({a, b, c});
      out.normals.push_back({na, nb_, nc});
    }
  }
  return out;
}

}  // namespace

FaceMesh mesh_face(const FaceJob& job, const Boundary& boundary, std::vector<std::size_t> corners,
                   const SurfaceAccess& surface, const GridLines* grid) {
  const auto& pts = boundary.points;
  const std::size_t n = pts.size();
  if (boundary.mesh_index.size() != n) base::panic("face meshing: boundary index map does not match its points");
  if (n + limits::MAX_POINTS >= 0xffffffffull) base::panic("face meshing: boundary too large");
  double tri_area = 0.0;
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
    tri_area += twice_area(pts.at(corners[i]), pts.at(corners[i + 1]), pts.at(corners[i + 2])) / 2;
  double poly_area = 0.0;
  for (std::size_t l = 0; l <= boundary.hole_starts.size(); ++l) {
    const std::size_t from = l == 0 ? 0 : boundary.hole_starts[l - 1];
    const std::size_t to = l < boundary.hole_starts.size() ? boundary.hole_starts[l] : n;
    double twice = 0.0;
    for (std::size_t i = from; i < to; ++i) twice += pts[i].cross(pts[i + 1 < to ? i + 1 : from]);
    poly_area += twice / 2;
  }
  const std::string name = "face " + std::to_string(job.face);
  bool kept = true;
  if (std::fabs(tri_area - std::fabs(poly_area)) > std::max(std::fabs(poly_area), 1.0) * limits::AREA_MISMATCH &&
      boundary.hole_starts.empty()) {
    corners = strip_stitch(pts, job.reversed);
    kept = false;
    diagnose("triangulation of " + name + " covers area " + base::display(tri_area) + ", polygon area " +
             base::display(poly_area) + ": stitched as a strip");
  }
  auto run = [&](const FaceJob& at, bool guarded) {
    auto work = std::make_unique<Work>(at, boundary, surface, TriMesh(pts, corners));
    if (guarded) work->guard();
    TriMesh& mesh = work->mesh;
    if (debug_enabled()) diagnose(name + ": after earcut defects " + defects_text(mesh));
    if (kept) {
      auto sides = mesh.interior_sides();
      mesh.legalize(sides);
      if (grid && *grid) work->seed_grid(*grid, poly_area);
    }
    if (debug_enabled()) diagnose(name + ": after delaunay defects " + defects_text(mesh));
    const bool capped = kept && !at.planar && work->refine();
    if (debug_enabled())
      diagnose(name + ": after refine defects " + defects_text(mesh) + " (" + std::to_string(mesh.points.size()) + " points)");
    return std::pair{std::move(work), capped};
  };
  // Refinement can fold the mesh where the surface turns within a few triangles: beside a pole, whose copies
  // carry the parameters of their neighbours, or on a band narrower than its boundary chords' sagitta. Such a
  // face is meshed again without the splits and flips that fold it.
  auto mesh_at = [&](const FaceJob& at) {
    auto [work, capped] = run(at, false);
    if (kept && !at.planar) {
      const std::size_t folds = work->folds();
      if (folds > 0) {
        auto [again, again_capped] = run(at, true);
        const std::size_t left = again->folds();
        if (debug_enabled())
          diagnose(name + ": " + std::to_string(folds) + " folded triangles, " + std::to_string(left) + " when guarded");
        if (left < folds) work = std::move(again), capped = again_capped;
      }
    }
    return std::pair{std::move(work), capped};
  };
  auto [work, capped] = mesh_at(job);
  double used = job.params.chord;
  if (capped) {
    // Stopped at the point limit, refinement leaves part of the face coarser than a mesh at a larger chord would
    // be. The face is meshed instead at the smallest chord found whose refinement ends within the limit: the
    // chord doubled until one does, then the last ratio halved three times.
    FaceJob at = job;
    double lo = job.params.chord, hi = lo;
    std::unique_ptr<Work> best;
    for (int k = 0; k < limits::CAPPED_DOUBLINGS && !best; ++k) {
      at.params.chord = hi *= 2;
      auto [w, c] = mesh_at(at);
      if (c)
        lo = hi;
      else
        best = std::move(w);
    }
    for (int k = 0; best && k < limits::CAPPED_HALVINGS; ++k) {
      const double mid = std::sqrt(lo * hi);
      at.params.chord = mid;
      auto [w, c] = mesh_at(at);
      if (c) {
        lo = mid;
      } else {
        hi = mid;
        best = std::move(w);
      }
    }
    if (best) work = std::move(best), used = hi;
    // What is reported is what the mesh keeps: when no chord was found whose refinement ends within the limit,
    // the face keeps its first mesh, coarse where refinement stopped, and says how far off it lies.
    used = std::fmax(used, work->deviation());
    diagnose(name + ": refinement reached the limit of " +
             std::to_string(job.max_points > 0 ? job.max_points : limits::MAX_POINTS) + " points at chord " +
             base::display(job.params.chord) + "; meshed at chord " + base::display(used));
  }
  work->flip_slivers();
  FaceMesh out = work->output();
  if (capped) out.capped_chord = used;
  return out;
}

}  // namespace cadkernel::tess::face
