// Geometric features of an indexed solid and the closest points of two of them by bounded damped least
// squares.
#include <cmath>
#include <span>

#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "constants.hpp"
#include "minimise.hpp"

namespace cadkernel::query {

using math::Vec3;
using topo::facepoly::Loc;

// Gives the start parameters nearest the hint and the range the minimisation may move in. A Point
// leaves count at 0. The start of a face may lie outside its bounds; the solvers clamp it before
// the first evaluation.
Feature::Params Feature::params(const SolidIndex& index, Vec3 hint) const {
  Params out;
  if (const auto* e = std::get_if<Edge>(&kind)) {
    const topo::Edge& edge = index.solid->edge(e->index);
    out.count = 1;
    out.x0[0] = edge.curve.param_in(hint, edge.t0, edge.t1);
    out.bounds[0] = {edge.t0, edge.t1};
  } else if (const auto* f = std::get_if<Face>(&kind)) {
    const topo::Face& face = index.solid->face(f->index);
    const auto [u, v] = face.surface.uv(hint);
    const math::Vec2 w = face.unwrapped(u, v);
    // The bounds are the parameter box of the boundary loops. For loop points (0,0), (4,0), (4,1)
    // and (1,3) it is u 0..4, v 0..3, which also holds (4,3) outside the face; so results must
    // still be tested against the face itself. Without loop points the range stays inverted, which
    // minimise_fixed answers with a panic.
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    for (const auto& loop : index.polys[f->index].loops) {
      for (const math::Vec2 q : loop) {
        umin = std::fmin(umin, q.x);
        umax = std::fmax(umax, q.x);
        vmin = std::fmin(vmin, q.y);
        vmax = std::fmax(vmax, q.y);
      }
    }
    out.count = 2;
    out.x0 = {w.x, w.y};
    out.bounds = {std::pair{umin, umax}, std::pair{vmin, vmax}};
  }
  return out;
}

Feature::Eval Feature::eval(const topo::Solid& solid, std::span<const double> x) const {
  // Checked up front because x[0] and x[1] are read below without a bounds check; extra entries
  // are ignored.
  const std::size_t needed = std::holds_alternative<Face>(kind) ? 2 : std::holds_alternative<Edge>(kind) ? 1 : 0;
  if (x.size() < needed) base::panic("feature evaluated with too few parameters");
  if (const auto* e = std::get_if<Edge>(&kind)) {
    const topo::Edge& edge = solid.edge(e->index);
    const auto [at, d] = edge.curve.eval_deriv(x[0]);
    return Eval{at, {d, Vec3{}}};
  }
  if (const auto* f = std::get_if<Face>(&kind)) {
    const geom::surface::Surface& s = solid.face(f->index).surface;
    const auto [at, su, sv] = s.eval_derivs(x[0], x[1]);
    return Eval{at, {su, sv}};
  }
  return Eval{std::get<Point>(kind).p, {}};
}

namespace {

// Edges and points are never out, since their bounds already confine them. A face point on the
// boundary is accepted; only Loc::Out is refused.
bool face_point_out(const SolidIndex& index, const Feature& f, Vec3 p) {
  const auto* face = std::get_if<Feature::Face>(&f.kind);
  return face && index.point_in_face(face->index, p) == Loc::Out;
}

}  // namespace

namespace {

// The minimisation from the start parameters pa, pb: (point on a, point on b), or none for a singular system.
std::optional<std::pair<Vec3, Vec3>> minimised(const detail::FeatureGeometry& ga, const Feature::Params& pa,
                                               const detail::FeatureGeometry& gb, const Feature::Params& pb) {
  // Packs both starts into one array without a gap. For an edge against a face, x[0] is the edge
  // parameter and x[1], x[2] are u and v of the face. minimise_distance relies on this layout when
  // it passes the second feature its parameters from index na on.
  detail::ParamSet set;
  set.na = pa.count;
  set.nb = pb.count;
  for (std::size_t i = 0; i < pa.count; ++i) {
    set.x[i] = pa.x0[i];
    set.bounds[i] = pa.bounds[i];
  }
  for (std::size_t i = 0; i < pb.count; ++i) {
    set.x[pa.count + i] = pb.x0[i];
    set.bounds[pa.count + i] = pb.bounds[i];
  }
  return detail::minimise_distance(
      set, [&](const double* x) { return ga.eval(x); }, [&](const double* x) { return gb.eval(x); });
}

}  // namespace

namespace detail {

std::optional<std::tuple<double, Vec3, Vec3>> closest_features_from(const SolidIndex& ia, const Feature& fa,
                                                                     const Feature::Params& pa, Vec3 hint_a,
                                                                     const SolidIndex& ib, const Feature& fb,
                                                                     const Feature::Params& pb, Vec3 hint_b) {
  // These hold pointers into the two solids, so the solids must outlive them; one lookup serves
  // the first try and both retries.
  const FeatureGeometry ga(fa, *ia.solid), gb(fb, *ib.solid);
  auto found = minimised(ga, pa, gb, pb);
  // A hint at a pole or a cone apex starts a face where its u has no effect, and the system is singular: start
  // that face from the other side's hint instead.
  if (!found && std::holds_alternative<Feature::Face>(fa.kind)) found = minimised(ga, fa.params(ia, hint_b), gb, pb);
  // This retry starts a from pa again, so each retry changes the start of one side only.
  if (!found && std::holds_alternative<Feature::Face>(fb.kind)) found = minimised(ga, pa, gb, fb.params(ib, hint_a));
  if (!found) return std::nullopt;
  const auto [a, b] = *found;
  // A minimum outside the trimmed face is dropped and not moved to the boundary. Callers therefore
  // have to try the boundary edges as features of their own, as entity_distance does.
  if (face_point_out(ia, fa, a) || face_point_out(ib, fb, b)) return std::nullopt;
  return std::tuple{(a - b).length(), a, b};
}

}  // namespace detail

// Each hint sets the start on its own side and also serves as the fallback start for a face on the
// other side, so both should lie near the expected closest pair.
std::optional<std::tuple<double, Vec3, Vec3>> closest_features(const SolidIndex& ia, const Feature& fa, Vec3 hint_a,
                                                                const SolidIndex& ib, const Feature& fb,
                                                                Vec3 hint_b) {
  const Feature::Params pa = fa.params(ia, hint_a);
  const Feature::Params pb = fb.params(ib, hint_b);
  return detail::closest_features_from(ia, fa, pa, hint_a, ib, fb, pb, hint_b);
}

}  // namespace cadkernel::query
