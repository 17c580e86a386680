// New NURBS surfaces from curves: ruled and extruded surfaces, exact surfaces of revolution, lofts through
// sections with optional end derivatives, and the loft that approximates an offset surface.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "base/try.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::geom::nurbs::surface {
namespace {

using curve::NurbsCurve;
using math::Vec3;

// Highest degree across the sections of a plain loft.
constexpr std::size_t LOFT_DEGREE = 3;
// Offset iso-curves and points per curve at first, doubled in steps (the last count the most) until the fit
// lies within OFFSET_FIT of the exact offset at every cell's centre.
constexpr std::size_t OFFSET_CURVES = 17;
constexpr std::size_t OFFSET_MOST_CURVES = 129;
constexpr double OFFSET_FIT = 0.5 * tol::LINEAR;
// Normal used where the surface has none.
constexpr Vec3 OFFSET_FALLBACK_NORMAL{0.0, 0.0, 1.0};

Hp hp_of(const NurbsCurve& c, std::size_t i) { return Hp::of(c.ctrl[i], c.weights[i]); }

bool increasing(std::span<const double> params) {
  for (std::size_t k = 0; k + 1 < params.size(); ++k) {
    if (!(params[k + 1] - params[k] > tol::PARAM)) return false;
  }
  return true;
}

bool positive_weights(const HpNet& rows) {
  return std::all_of(rows.begin(), rows.end(), [](const auto& row) {
    return std::all_of(row.begin(), row.end(), [](const Hp& h) { return h.w > 0.0; });
  });
}

// The basis values at t, stored from their first control column.
BandRow value_row(std::span<const double> knots, std::size_t degree, double t) {
  const std::size_t span = knot::find_span(knots, degree, t);
  return {span - degree, knot::basis(knots, degree, span, t)};
}

// The basis values (order 0) or their first derivatives (order 1) at t from the derivative table.
BandRow derivative_row(std::span<const double> knots, std::size_t degree, double t, std::size_t order) {
  const std::size_t span = knot::find_span(knots, degree, t);
  auto ders = knot::basis_ders(knots, degree, span, order, t);
  return {span - degree, std::move(ders[order])};
}

// Solves the skinning system once per control index: row i of the net holds control point i of every
// section's curve, and one factorisation of the shared matrix serves them all.
std::optional<HpNet> skin_rows(std::vector<BandRow> rows, std::size_t m, const auto& rhs_of) {
  const std::size_t count = rows.size();
  const auto lu = BandedLu::factor(std::move(rows), count);
  if (!lu) return std::nullopt;
  HpNet net(m);
  for (std::size_t i = 0; i < m; ++i) {
    net[i] = rhs_of(i);
    lu->solve_in_place(net[i]);
  }
  return net;
}

}  // namespace

NurbsSurface NurbsSurface::ruled(const NurbsCurve& c0, const NurbsCurve& c1) {
  const NurbsCurve pair[] = {c0, c1};
  const auto compatible = NurbsCurve::make_compatible(pair);
  const auto& a = compatible[0];
  const auto& b = compatible[1];
  const std::size_t rows = std::min(a.ctrl.size(), b.ctrl.size());
  HpNet net(rows);
  for (std::size_t i = 0; i < rows; ++i) net[i] = {hp_of(a, i), hp_of(b, i)};
  return from_h(a.degree, 1, a.knots, {0.0, 0.0, 1.0, 1.0}, net);
}

NurbsSurface NurbsSurface::extrude(const NurbsCurve& c, Vec3 direction) {
  math::Transform shift;
  shift.t = direction;
  return ruled(c, c.transform(shift));
}

std::expected<NurbsSurface, std::string> NurbsSurface::revolve(const NurbsCurve& profile, Vec3 axis_origin,
                                                                Vec3 axis_direction, double angle) {
  const double length = axis_direction.length();
  if (!(length > tol::DIVISOR_FLOOR)) return std::unexpected("zero revolution axis");
  const Vec3 a = axis_direction / length;
  std::vector<NurbsCurve> arcs;
  arcs.reserve(profile.ctrl.size());
  for (const Vec3 p : profile.ctrl) {
    const Vec3 centre = axis_origin + a * (p - axis_origin).dot(a);
    const Vec3 radial = p - centre;
    auto arc = NurbsCurve::from_circle_arc(math::Frame::new_(centre, a, radial), radial.length(), 0.0, angle);
    BASE_TRY(arc);
    arcs.push_back(std::move(*arc));
  }
  const std::size_t rows = arcs[0].ctrl.size();
  HpNet net(rows, std::vector<Hp>(arcs.size()));
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < arcs.size(); ++k) {
      net[i][k] = Hp::of(arcs[k].ctrl[i], profile.weights[k] * arcs[k].weights[i]);
    }
  }
  return from_h(2, profile.degree, arcs[0].knots, profile.knots, net);
}

std::expected<NurbsSurface, std::string> NurbsSurface::loft_with_params(std::span<const NurbsCurve> sections,
                                                                        std::span<const double> params) {
  const std::size_t n = sections.size();
  if (n < 2 || params.size() != n) return std::unexpected("loft needs at least 2 sections and one parameter per section");
  if (!increasing(params)) return std::unexpected("coincident sections");
  const auto compatible = NurbsCurve::make_compatible(sections);
  const std::size_t q = std::min(n - 1, LOFT_DEGREE);
  auto knots_v = knot::averaged(params, q);
  std::vector<BandRow> rows;
  rows.reserve(n);
  for (std::size_t k = 0; k < n; ++k) rows.push_back(value_row(knots_v, q, params[k]));
  const auto net = skin_rows(std::move(rows), compatible[0].ctrl.size(), [&](std::size_t i) {
    std::vector<Hp> rhs(n);
    for (std::size_t k = 0; k < n; ++k) rhs[k] = hp_of(compatible[k], i);
    return rhs;
  });
  if (!net) return std::unexpected("singular skinning system");
  if (!positive_weights(*net)) return std::unexpected("skinning produced non-positive weights");
  return from_h(compatible[0].degree, q, compatible[0].knots, std::move(knots_v), *net);
}

std::expected<NurbsSurface, std::string> NurbsSurface::loft_with_ends(std::span<const NurbsCurve> sections,
                                                                      std::span<const double> params,
                                                                      std::optional<Vec3> start, std::optional<Vec3> end,
                                                                      std::size_t max_degree) {
  if (!start && !end && max_degree == LOFT_DEGREE) return loft_with_params(sections, params);
  const std::size_t n = sections.size();
  if (n < 2 || params.size() != n || !increasing(params)) {
    return std::unexpected("loft needs at least 2 sections at increasing parameters");
  }
  const auto compatible = NurbsCurve::make_compatible(sections);
  std::vector<double> knot_params;
  if (start) knot_params.push_back(params.front());
  knot_params.insert(knot_params.end(), params.begin(), params.end());
  if (end) knot_params.push_back(params.back());
  const std::size_t count = knot_params.size();
  const std::size_t q = std::min(count - 1, max_degree);
  auto knots_v = knot::averaged(knot_params, q);

  // The same matrix serves every control index; only the right-hand sides change.
  std::vector<BandRow> rows;
  rows.reserve(count);
  for (std::size_t k = 0; k < n; ++k) {
    rows.push_back(derivative_row(knots_v, q, params[k], 0));
    if (k == 0 && start) rows.push_back(derivative_row(knots_v, q, params.front(), 1));
    if (k + 1 == n && end) rows.push_back(derivative_row(knots_v, q, params.back(), 1));
  }
  const auto net = skin_rows(std::move(rows), compatible[0].ctrl.size(), [&](std::size_t i) {
    std::vector<Hp> rhs;
    rhs.reserve(count);
    for (std::size_t k = 0; k < n; ++k) {
      rhs.push_back(hp_of(compatible[k], i));
      const double w = compatible[k].weights[i];
      if (k == 0 && start) rhs.push_back(Hp{w * start->x, w * start->y, w * start->z, 0.0});
      if (k + 1 == n && end) rhs.push_back(Hp{w * end->x, w * end->y, w * end->z, 0.0});
    }
    return rhs;
  });
  if (!net) return std::unexpected("singular skinning system");
  if (!positive_weights(*net)) return std::unexpected("skinning produced non-positive weights");
  return from_h(compatible[0].degree, q, compatible[0].knots, std::move(knots_v), *net);
}

namespace {

// Mean chord-length parameters of n rows of n points (row k the points k·n to k·n + n − 1, or, across, the
// k-th point of every row), 0 to 1; none where two consecutive points coincide.
std::optional<std::vector<double>> mean_chord_params(std::span<const Vec3> points, std::size_t n, bool across) {
  const auto at = [&](std::size_t row, std::size_t i) { return across ? points[i * n + row] : points[row * n + i]; };
  std::vector<double> out(n, 0.0);
  for (std::size_t row = 0; row < n; ++row) {
    double total = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
      const double d = at(row, i).distance(at(row, i - 1));
      if (!(d > tol::LINEAR)) return std::nullopt;
      total += d;
    }
    double run = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      run += at(row, i).distance(at(row, i - 1));
      out[i] += run / total;
    }
  }
  for (std::size_t i = 1; i + 1 < n; ++i) out[i] /= static_cast<double>(n);
  out[n - 1] = 1.0;
  return out;
}

// The offset fitted through n × n exact offset points at even steps across the domain, at mean chord-length
// parameters both ways, so that the iso-curves share one knot vector.
Result<NurbsSurface> offset_through(const NurbsSurface& s, double distance, std::size_t n) {
  const Domain dom = s.domain();
  const auto [u0, u1] = dom.u;
  const auto [v0, v1] = dom.v;
  const double step = 1.0 / static_cast<double>(n - 1);
  std::vector<Vec3> points(n * n);
  for (std::size_t k = 0; k < n; ++k) {
    const double u = u0 + (u1 - u0) * static_cast<double>(k) * step;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = v0 + (v1 - v0) * static_cast<double>(i) * step;
      points[k * n + i] = s.eval(u, v) + distance * s.normal(u, v).value_or(OFFSET_FALLBACK_NORMAL);
    }
  }
  const auto along = mean_chord_params(points, n, false);
  if (!along) return std::unexpected(Error::failed("offset: coincident consecutive points"));
  // Across, even steps where a row collapses to a point (an apex).
  auto params = mean_chord_params(points, n, true);
  if (!params) {
    params.emplace(n);
    for (std::size_t k = 0; k < n; ++k) (*params)[k] = static_cast<double>(k) * step;
  }
  std::vector<NurbsCurve> curves;
  curves.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    auto c = NurbsCurve::interpolate_at(std::span<const Vec3>(points).subspan(k * n, n), *along, 3);
    if (!c) return std::unexpected(Error::failed("offset: " + c.error()));
    curves.push_back(std::move(*c));
  }
  auto loft = NurbsSurface::loft_with_params(curves, *params);
  if (!loft) return std::unexpected(Error::failed("offset: " + loft.error()));
  return loft->transposed();
}

// The largest gap between |distance| and the distance from s of the fit's point at each of its (n − 1)²
// cells' centres, the nearest point on s sought from the cell's centre in s's own domain.
double offset_error(const NurbsSurface& s, const NurbsSurface& fit, double distance, std::size_t n) {
  const Domain dom = s.domain();
  const auto [u0, u1] = dom.u;
  const auto [v0, v1] = dom.v;
  const double step = 1.0 / static_cast<double>(n - 1);
  double worst = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k)
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double a = (static_cast<double>(k) + 0.5) * step, b = (static_cast<double>(i) + 0.5) * step;
      const Vec3 q = fit.eval(a, b);
      const auto [u, v] = s.closest_point_from(q, u0 + (u1 - u0) * a, v0 + (v1 - v0) * b);
      const double gap = std::abs(s.eval(u, v).distance(q) - std::abs(distance));
      if (!(gap <= worst)) worst = gap;
    }
  return worst;
}

}  // namespace

Result<NurbsSurface> offset_nurbs_surface(const NurbsSurface& s, double distance) {
  std::size_t n = OFFSET_CURVES;
  auto fit = offset_through(s, distance, n);
  while (fit && n < OFFSET_MOST_CURVES && !(offset_error(s, *fit, distance, n) <= OFFSET_FIT)) {
    auto finer = offset_through(s, distance, 2 * n - 1);
    if (!finer) break;
    fit = std::move(finer);
    n = 2 * n - 1;
  }
  return fit;
}

}  // namespace cadkernel::geom::nurbs::surface
