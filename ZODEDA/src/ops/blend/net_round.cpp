// A blend face laid on the nets of two ruled skins. Each skin is Σ_j N_j(v) ((1 − s) A_j + s B_j) over its
// section lines A_j B_j (weighted alike); the rows through the feet, (1 − λ) E_j + λ F_j for the shared row E and
// the far row F, are the faces' iso-lines at λ. With the shared row between them and the middle weight cos(φ/2), every section
// v = const is a rational quadratic through the feet whose end tangents run along the faces' section lines: at
// the stations, where the skins are the true sections, it is the circular arc between them, and in between it
// moves with the skins, so the blend takes away what the skins' corner holds however far they are off the true
// sweep there.
#include "net_round.hpp"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::ops::blend {

using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;

namespace {

// Farthest a foot may lie from where the corner's section puts it (the feet are found square to a cap that meets
// the faces a little off square), and the shared rows' control points from each other, as a share of their size.
constexpr double ON_SECTION = tol::LINEAR;
constexpr double SAME_ROW = 1e-12;

// A ruled skin: degree 1 across, two rows.
const NurbsSurface* ruled(const topo::Face& f) {
  const auto* n = f.surface.as<Surface::Nurbs>();
  if (!n) return nullptr;
  const NurbsSurface& s = *n->s;
  if (s.degree_u() != 1 || s.ctrl().size() != 2 || s.knots_u().size() != 4 || s.ctrl()[0].size() < 2) return nullptr;
  return &s;
}

bool same_row(const NurbsSurface& s, std::size_t i, const NurbsSurface& t, std::size_t k) {
  const auto& a = s.ctrl()[i];
  const auto& b = t.ctrl()[k];
  if (a.size() != b.size()) return false;
  for (std::size_t j = 0; j < a.size(); ++j)
    if (!(std::fabs(s.weights()[i][j] - t.weights()[k][j]) <= SAME_ROW * s.weights()[i][j])) return false;
  double scale = 1.0;
  for (const Vec3 p : a) scale = std::fmax(scale, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
  for (std::size_t j = 0; j < a.size(); ++j)
    if (!(a[j].distance(b[j]) <= SAME_ROW * scale)) return false;
  return true;
}

// The u of the face's iso-line at `along` from the shared row `edge`, on the section line d from it.
double iso_at(const NurbsSurface& s, std::size_t edge, double along, Vec3 d) {
  const double lambda = along / d.length();
  const double a = s.knots_u().front(), b = s.knots_u().back();
  return edge == 0 ? a + (b - a) * lambda : b - (b - a) * lambda;
}

}  // namespace

std::optional<NetRound> net_round(const topo::Face& f0, const topo::Face& f1, Vec3 q0, Vec3 q1, double size,
                                  bool fillet) {
  const NurbsSurface* s0 = ruled(f0);
  const NurbsSurface* s1 = ruled(f1);
  if (!s0 || !s1 || s0->degree_v() != s1->degree_v() || s0->knots_v() != s1->knots_v()) return std::nullopt;
  // The row the faces share: the edge between them.
  std::optional<std::pair<std::size_t, std::size_t>> shared;
  for (std::size_t a = 0; a < 2 && !shared; ++a)
    for (std::size_t b = 0; b < 2 && !shared; ++b)
      if (same_row(*s0, a, *s1, b)) shared = std::pair{a, b};
  if (!shared) return std::nullopt;
  // The section lines from the corner at the end of the rows where the feet are: the feet lie at the blend's
  // distance along them, for a fillet r / tan(θ/2) across the corner's angle θ.
  const auto& edge = s0->ctrl()[shared->first];
  const std::size_t last = edge.size() - 1;
  const std::size_t j = q0.distance(edge[0]) <= q0.distance(edge[last]) ? 0 : last;
  const Vec3 corner = edge[j];
  const Vec3 d0 = s0->ctrl()[1 - shared->first][j] - corner;
  const Vec3 d1 = s1->ctrl()[1 - shared->second][j] - corner;
  const double theta = std::atan2(d0.cross(d1).length(), d0.dot(d1));
  if (!(theta > 0.0 && theta < math::PI)) return std::nullopt;
  const double along = fillet ? size / std::tan(theta / 2.0) : size;
  if (!(along < d0.length() && along < d1.length())) return std::nullopt;
  const auto foot_at = [&](Vec3 d, Vec3 q) { return (corner + d.unit() * along).distance(q) <= ON_SECTION; };
  if (!foot_at(d0, q0) || !foot_at(d1, q1)) return std::nullopt;
  const double u0 = iso_at(*s0, shared->first, along, d0);
  const double u1 = iso_at(*s1, shared->second, along, d1);

  NetRound out;
  out.sides = {s0->iso_u(u0), s1->iso_u(u1)};
  geom::nurbs::surface::Net ctrl;
  geom::nurbs::surface::WeightNet weights;
  ctrl.push_back(out.sides[0].ctrl);
  weights.push_back(out.sides[0].weights);
  std::vector<double> knots_u{0.0, 0.0, 1.0, 1.0};
  if (fillet) {
    // cos of half the arc's sweep, π − θ.
    const double middle = std::sin(theta / 2.0);
    ctrl.push_back(s0->ctrl()[shared->first]);
    weights.push_back(s0->weights()[shared->first]);
    for (double& w : weights.back()) w *= middle;
    knots_u = {0.0, 0.0, 0.0, 1.0, 1.0, 1.0};
  }
  ctrl.push_back(out.sides[1].ctrl);
  weights.push_back(out.sides[1].weights);
  auto surface = NurbsSurface::new_(fillet ? 2 : 1, s0->degree_v(), std::move(knots_u), s0->knots_v(), std::move(ctrl),
                                    std::move(weights));
  if (!surface) return std::nullopt;
  const NurbsSurface across = surface->transposed();
  const auto dom = surface->domain();
  out.ends = {across.iso_u(dom.v.first), across.iso_u(dom.v.second)};
  out.surface = std::make_shared<const NurbsSurface>(std::move(*surface));
  return out;
}

}  // namespace cadkernel::ops::blend
