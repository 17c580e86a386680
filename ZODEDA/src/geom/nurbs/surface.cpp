// NURBS surface construction checks, evaluation with derivatives and normals, collapsed sides and the
// shape-preserving edits.
#include "cadkernel/geom/nurbs/surface.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/tolerance.hpp"
#include "surface_eval.hpp"

namespace cadkernel::geom::nurbs::surface {
namespace {

using math::Vec3;

// The normal's fallback step inside the domain, as a fraction (unitless) of the parameter range.
constexpr double NORMAL_STEP = 1e-6;
// A partial derivative this much (a unitless ratio) shorter than the other counts as vanished.
constexpr double DEGENERATE_RATIO = 1e-12;
// A point whose derivative times its parameter range is below this share (unitless) of the other's lies on or
// beside a side of the patch that nearly shrinks to a point: that derivative may be rounding or the scatter of
// the side's points, and its cross product with the other may point anywhere.
constexpr double SHORT_SIDE = 1e-5;
// There the derivative one normal step inside across the side, when at least this many times (unitless) as
// long, is the side's own, and the normal is read there unless the point's agrees with it to this cosine.
constexpr double INSIDE_GROWTH = 8.0;
// A cosine of 0.99995 is an angle of about 0.01 radians, or 0.57 degrees.
constexpr double INSIDE_AGREE = 0.99995;

// All points of a side lie closer than the linear tolerance to its first point.
template <class At>
bool collapsed(std::size_t count, At&& at) {
  // Needs count of at least 1, since the first point is read before the loop; a single point
  // counts as collapsed. Distances are taken from the first point, so two other points may lie up
  // to twice the tolerance apart.
  const Vec3 first = at(0);
  for (std::size_t k = 1; k < count; ++k) {
    // The negated test makes a NaN distance count as not collapsed.
    if (!(at(k).distance(first) < tol::LINEAR)) return false;
  }
  return true;
}

}  // namespace

// The shape of the grids is settled first, because the knot checks rely on nu and nv and the later
// loops on complete rows. Unlike this function, from_h, split_u and the other edits call the
// constructor directly, so they count on their input already being valid.
std::expected<NurbsSurface, std::string> NurbsSurface::new_(std::size_t degree_u, std::size_t degree_v,
                                                             std::vector<double> knots_u, std::vector<double> knots_v,
                                                             Net ctrl, WeightNet weights) {
  const std::size_t nu = ctrl.size();
  // An empty net gives nu = nv = 0 and, with empty weights, still passes as rectangular; the knot
  // check then decides with a control count of 0.
  const std::size_t nv = ctrl.empty() ? 0 : ctrl[0].size();
  const bool rectangular = weights.size() == nu &&
                           std::all_of(ctrl.begin(), ctrl.end(), [&](const auto& row) { return row.size() == nv; }) &&
                           std::all_of(weights.begin(), weights.end(), [&](const auto& row) { return row.size() == nv; });
  if (!rectangular) return std::unexpected("control points and weights must form matching rectangular grids");
  if (auto ok = knot::validate(knots_u, degree_u, nu); !ok) return std::unexpected("u: " + ok.error());
  if (auto ok = knot::validate(knots_v, degree_v, nv); !ok) return std::unexpected("v: " + ok.error());
  for (const auto& row : ctrl) {
    for (const Vec3& p : row) {
      if (const char* problem = point_problem(p)) return std::unexpected(problem);
    }
  }
  for (const auto& row : weights) {
    for (const double w : row) {
      if (const char* problem = weight_problem(w)) return std::unexpected(problem);
    }
  }
  return NurbsSurface(degree_u, degree_v, std::move(knots_u), std::move(knots_v), std::move(ctrl), std::move(weights));
}

// Splits homogeneous points into separate points and weights without any check. Callers must pass
// full rows, matching knots and weights that can be divided by; the lofts test for positive
// weights before they come here.
NurbsSurface NurbsSurface::from_h(std::size_t degree_u, std::size_t degree_v, std::vector<double> knots_u,
                                  std::vector<double> knots_v, const HpNet& rows) {
  Net ctrl(rows.size());
  WeightNet weights(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ctrl[i].reserve(rows[i].size());
    weights[i].reserve(rows[i].size());
    for (const Hp& h : rows[i]) {
      ctrl[i].push_back(h.point());
      weights[i].push_back(h.w);
    }
  }
  return NurbsSurface(degree_u, degree_v, std::move(knots_u), std::move(knots_v), std::move(ctrl), std::move(weights));
}

// The domain runs from knot p to knot n, for n control points. With degree 2 and knots 0 0 0 0.5 1
// 1 1, the ends are knots[2] = 0 and knots[7 - 1 - 2] = knots[4] = 1.
Domain NurbsSurface::domain() const {
  return {{knots_u_[degree_u_], knots_u_[knots_u_.size() - 1 - degree_u_]},
          {knots_v_[degree_v_], knots_v_[knots_v_.size() - 1 - degree_v_]}};
}

// Parameters outside the domain are pulled to its nearest end, so evaluation does not extrapolate:
// on a domain of 0 to 1, u = 1.2 is read at 1.
std::pair<double, double> NurbsSurface::clamp(double u, double v) const {
  const Domain d = domain();
  // Written so that NaN stays NaN.
  const auto limit = [](double x, std::pair<double, double> r) { return x < r.first ? r.first : x > r.second ? r.second : x; };
  return {limit(u, d.u), limit(v, d.v)};
}

// Degrees above the fixed width go through the general table, kept out of line so that it does not weigh on the
// fixed path of eval.
namespace {
[[gnu::noinline]] Vec3 point_above_fixed_degrees(const NurbsSurface& s, double u, double v) {
  return s.derivs_n(0, u, v)[0][0];
}
}  // namespace

// Sums the (p + 1) × (q + 1) control points that act on the knot span, first along v within each
// row, then over the rows with the u basis. The degree test has to come first because the basis
// arrays below have a fixed size.
Vec3 NurbsSurface::eval(double u, double v) const {
  if (!detail::fixed_degrees(*this)) return point_above_fixed_degrees(*this, u, v);
  const auto [cu, cv] = clamp(u, v);
  const std::size_t p = degree_u_, q = degree_v_;
  const std::size_t su = knot::find_span(knots_u_, p, cu);
  const std::size_t sv = knot::find_span(knots_v_, q, cv);
  knot::BasisArray nu;
  knot::BasisArray nv;
  knot::basis_into(knots_u_, p, su, cu, nu);
  knot::basis_into(knots_v_, q, sv, cv, nv);
  Hp sum{};
  for (std::size_t r = 0; r <= p; ++r) {
    // Span su is shaped by control rows su - p to su; with p = 3 and su = 5 these are rows 2 to 5.
    const auto& row = ctrl_[su - p + r];
    const auto& wrow = weights_[su - p + r];
    sum += detail::row_sum([&](std::size_t c) { return Hp::of(row[sv - q + c], wrow[sv - q + c]); }, q, nv) * nu[r];
  }
  // The division by the weight comes once, after the whole sum; dividing row by row would lose the
  // weights between rows.
  return sum.point();
}

// Gives the same kind of sum as eval but keeps the intermediate results between calls. The u basis
// depends on u, the v basis on v, the row sums on v and the u span, and the control patch on the
// two spans. A run along u at fixed v within one span therefore recomputes just the u basis and
// the last short sum.
Vec3 detail::PointRun::operator()(double u, double v) {
  if (!fixed_degrees(s_)) return s_.eval(u, v);
  const auto [cu, cv] = s_.clamp(u, v);
  const std::size_t p = s_.degree_u(), q = s_.degree_v();
  // Bits, not values: 0 and -0 may give different basis values.
  const auto ub = std::bit_cast<std::uint64_t>(cu), vb = std::bit_cast<std::uint64_t>(cv);
  if (!have_u_ || ub != u_bits_) {
    // After the first call the previous span is handed over as the place to start the search.
    su_ = have_u_ ? span_from(s_.knots_u(), p, cu, su_) : knot::find_span(s_.knots_u(), p, cu);
    knot::basis_into(s_.knots_u(), p, su_, cu, nu_);
    have_u_ = true;
    u_bits_ = ub;
  }
  if (!have_v_ || vb != v_bits_) {
    sv_ = have_v_ ? span_from(s_.knots_v(), q, cv, sv_) : knot::find_span(s_.knots_v(), q, cv);
    knot::basis_into(s_.knots_v(), q, sv_, cv, nv_);
    have_v_ = true;
    v_bits_ = vb;
    // The row sums were weighted with the old v basis, so they must be rebuilt even if the u span
    // stays the same.
    have_rows_ = false;
  }
  // The row sums do not contain the u basis, so a new u makes them stale only when it lands in
  // another span.
  if (!have_rows_ || rows_su_ != su_) {
    const std::size_t w = q + 1;
    if ((p + 1) * w <= PATCH) {
      // Keyed on the spans and not on the parameters, so the copied control points survive a
      // change of v inside its span. Entry (r, c) sits at r * w + c: for q = 3, row 2 and column 1
      // is entry 9.
      if (!have_patch_ || patch_su_ != su_ || patch_sv_ != sv_) {
        for (std::size_t r = 0; r <= p; ++r)
          for (std::size_t c = 0; c <= q; ++c) patch_[r * w + c] = s_.h(su_ - p + r, sv_ - q + c);
        have_patch_ = true;
        patch_su_ = su_;
        patch_sv_ = sv_;
      }
      for (std::size_t r = 0; r <= p; ++r) rows_[r] = row_sum([&](std::size_t c) { return patch_[r * w + c]; }, q, nv_);
    } else {
      // A patch too large for the fixed buffer is read from the surface each time the row sums are
      // rebuilt.
      for (std::size_t r = 0; r <= p; ++r)
        rows_[r] = row_sum([&](std::size_t c) { return s_.h(su_ - p + r, sv_ - q + c); }, q, nv_);
    }
    have_rows_ = true;
    rows_su_ = su_;
  }
  Hp sum{};
  for (std::size_t r = 0; r <= p; ++r) sum += rows_[r] * nu_[r];
  return sum.point();
}

Derivs NurbsSurface::derivs(double u, double v) const {
  if (!detail::fixed_degrees(*this)) {
    const DerivTable t = derivs_n(1, u, v);
    return {t[0][0], t[1][0], t[0][1]};
  }
  // The flat table has the u order as its row and the v order as its column, two per row: entry 1
  // is the v derivative and entry 2 the u derivative. Derivs wants u before v, hence the swapped
  // indices.
  const auto s = detail::fixed_ders<1>(*this, u, v);
  return {s[0], s[2], s[1]};
}

// Entry [k][l] of the result is the derivative taken k times in u and l times in v. The
// derivatives are first formed on the homogeneous sums and then turned into those of the rational
// surface, since dividing each homogeneous derivative by the weight would ignore how the weight
// itself varies.
DerivTable NurbsSurface::derivs_n(std::size_t d, double u, double v) const {
  const auto [cu, cv] = clamp(u, v);
  const std::size_t p = degree_u_, q = degree_v_;
  const std::size_t su = knot::find_span(knots_u_, p, cu);
  const std::size_t sv = knot::find_span(knots_v_, q, cv);
  const auto bu = knot::basis_ders(knots_u_, p, su, d, cu);
  const auto bv = knot::basis_ders(knots_v_, q, sv, d, cv);
  const std::size_t w = d + 1;
  std::vector<Hp> temp(w * (q + 1));
  std::vector<Hp> aw(w * w);
  detail::homogeneous_ders(
      *this, su, sv, d, [&](std::size_t k, std::size_t i) { return bu[k][i]; },
      [&](std::size_t l, std::size_t j) { return bv[l][j]; }, aw.data(), temp.data());
  std::vector<Vec3> flat(w * w);
  detail::rational_ders(aw.data(), d, flat.data());
  DerivTable table(w);
  // Cuts the flat array into rows of w = d + 1 entries; for d = 2, [1][2] comes from flat entry 1
  // * 3 + 2 = 5.
  for (std::size_t k = 0; k < w; ++k) table[k].assign(flat.begin() + static_cast<std::ptrdiff_t>(k * w), flat.begin() + static_cast<std::ptrdiff_t>((k + 1) * w));
  return table;
}

// Tries the point itself first, and checks its result one step inside when one derivative is very
// short. If the point gives no usable normal, up to three nearby points are tried, then whatever
// cross product the point had. Empty means that none of these gave a direction.
std::optional<Vec3> NurbsSurface::normal(double u, double v) const {
  const auto [cu, cv] = clamp(u, v);
  const Domain d = domain();
  const double wu = d.u.second - d.u.first, wv = d.v.second - d.v.first;
  // Steps towards the middle of the domain, so the moved parameter stays inside it: on 0 to 1, u =
  // 0 moves to 1e-6 and u = 1 moves back by 1e-6.
  const double du = (cu <= (d.u.first + d.u.second) / 2.0 ? NORMAL_STEP : -NORMAL_STEP) * wu;
  const double dv = (cv <= (d.v.first + d.v.second) / 2.0 ? NORMAL_STEP : -NORMAL_STEP) * wv;
  const auto usable = [](const Derivs& s) -> std::optional<Vec3> {
    const double lu = s.du.length(), lv = s.dv.length();
    const Vec3 n = s.du.cross(s.dv);
    const double ln = n.length();
    // The cross product's length over lu * lv is the sine of the angle between the derivatives, so
    // near-parallel ones are refused whatever their size. Two zero derivatives fail the strict
    // comparison, and the division is not reached.
    if (std::min(lu, lv) > DEGENERATE_RATIO * std::max(lu, lv) && ln > tol::LINEAR * lu * lv) return n / ln;
    return std::nullopt;
  };
  const Derivs at = derivs(cu, cv);
  const double lu = at.du.length(), lv = at.dv.length();
  const Vec3 n = at.du.cross(at.dv);
  const double ln = n.length();
  if (std::min(lu, lv) > DEGENERATE_RATIO * std::max(lu, lv) && ln > tol::LINEAR * lu * lv) {
    const Vec3 unit = n / ln;
    // Multiplying by the range makes the two directions comparable: a length of 0.01 over a range
    // of 100 weighs the same as a length of 1 over a range of 1.
    const double ru = lu * wu, rv = lv * wv;
    if (!(std::min(ru, rv) < SHORT_SIDE * std::max(ru, rv))) return unit;
    // Beside a nearly collapsed side: one step inside across it, the short derivative has grown from what the
    // side's shape gives it when the point's own was rounding or scatter.
    const bool u_short = ru < rv;
    // A short u derivative means the shrinking side runs along u, so the step that leaves it is in
    // v, and the other way round.
    const Derivs in = u_short ? derivs(cu, cv + dv) : derivs(cu + du, cv);
    const double grown = u_short ? in.du.length() * wu : in.dv.length() * wv;
    const auto inside = usable(in);
    // The point's own normal stands unless all three hold: the inside point has a usable normal,
    // the short derivative grew more than eightfold, and the two normals differ by more than the
    // agreed angle.
    if (!inside || !(grown > INSIDE_GROWTH * std::min(ru, rv)) || unit.dot(*inside) > INSIDE_AGREE) return unit;
    return inside;
  }
  // Off the point, first across the side its shorter derivative runs along: a step along that side stays on it.
  const bool across_v = lu * wu < lv * wv;
  // At the tip of a cone where the u derivative vanishes, across_v is true and the first try moves
  // v alone; then u alone, then both.
  const std::pair<double, double> tries[] = {{across_v ? cu : cu + du, across_v ? cv + dv : cv},
                                             {across_v ? cu + du : cu, across_v ? cv : cv + dv},
                                             {cu + du, cv + dv}};
  for (const auto& [tu, tv] : tries)
    if (const auto found = usable(derivs(tu, tv))) return found;
  // Last resort with a looser test: the length need only be large enough to divide by.
  if (ln > tol::DIVISOR_FLOOR) return n / ln;
  return std::nullopt;
}

// With row set, the side is the first or last row of the net, where u is fixed and v runs;
// otherwise it is the first or last column. Control points alone are compared, not weights.
bool NurbsSurface::side_collapsed(bool row, bool last) const {
  const Net& net = ctrl_;
  if (net.empty() || net[0].empty()) return false;
  const std::size_t nu = net.size(), nv = net[0].size();
  if (row) {
    const auto& side = net[last ? nu - 1 : 0];
    return collapsed(nv, [&](std::size_t j) { return side[j]; });
  }
  const std::size_t j = last ? nv - 1 : 0;
  return collapsed(nu, [&](std::size_t i) { return net[i][j]; });
}

// The flag is true for a side of fixed u and false for one of fixed v. A corner shared by two
// collapsed sides is listed twice, once with each flag.
std::vector<std::pair<Vec3, bool>> NurbsSurface::poles() const {
  std::vector<std::pair<Vec3, bool>> out;
  const std::size_t nu = ctrl_.size();
  if (nu == 0 || ctrl_[0].empty()) return out;
  const std::size_t nv = ctrl_[0].size();
  if (side_collapsed(true, false)) out.emplace_back(ctrl_[0][0], true);
  if (side_collapsed(true, true)) out.emplace_back(ctrl_[nu - 1][0], true);
  if (side_collapsed(false, false)) out.emplace_back(ctrl_[0][0], false);
  if (side_collapsed(false, true)) out.emplace_back(ctrl_[0][nv - 1], false);
  return out;
}

// Combining the rows with the u basis in homogeneous form gives the exact control points of the
// curve in v, which keeps the surface's v knots and degree.
curve::NurbsCurve NurbsSurface::iso_u(double u) const {
  // The v argument is just a filler from the domain, as the clamped v is dropped.
  const double cu = clamp(u, domain().v.first).first;
  const std::size_t p = degree_u_;
  const std::size_t su = knot::find_span(knots_u_, p, cu);
  const auto nu = knot::basis(knots_u_, p, su, cu);
  const std::size_t nv = ctrl_[0].size();
  std::vector<Hp> points(nv);
  for (std::size_t j = 0; j < nv; ++j) {
    Hp sum{};
    for (std::size_t r = 0; r <= p; ++r) sum += h(su - p + r, j) * nu[r];
    points[j] = sum;
  }
  return curve::NurbsCurve::from_h(degree_v_, knots_v_, points);
}

// Treats each column of the net as a curve in u and splits it at the same parameter. All columns
// share one knot vector, so the halves agree in knots and control count and can be put together as
// nets again.
std::optional<std::pair<NurbsSurface, NurbsSurface>> NurbsSurface::split_u(double u) const {
  const std::size_t nu = ctrl_.size(), nv = ctrl_[0].size();
  std::vector<std::pair<curve::NurbsCurve, curve::NurbsCurve>> halves;
  halves.reserve(nv);
  for (std::size_t j = 0; j < nv; ++j) {
    curve::NurbsCurve column;
    column.degree = degree_u_;
    column.knots = knots_u_;
    column.ctrl.reserve(nu);
    column.weights.reserve(nu);
    for (std::size_t i = 0; i < nu; ++i) {
      column.ctrl.push_back(ctrl_[i][j]);
      column.weights.push_back(weights_[i][j]);
    }
    auto split = column.split(u);
    // One column that cannot be split there ends the whole call with no result.
    if (!split) return std::nullopt;
    halves.push_back(std::move(*split));
  }
  // The argument is a pointer to member that picks the first or second half of each pair, so the
  // same code builds both surfaces.
  const auto assemble = [&](auto half) {
    const curve::NurbsCurve& first = halves[0].*half;
    Net ctrl(first.ctrl.size(), std::vector<Vec3>(nv));
    WeightNet weights(first.ctrl.size(), std::vector<double>(nv));
    for (std::size_t j = 0; j < nv; ++j) {
      const curve::NurbsCurve& c = halves[j].*half;
      for (std::size_t i = 0; i < c.ctrl.size(); ++i) {
        ctrl[i][j] = c.ctrl[i];
        weights[i][j] = c.weights[i];
      }
    }
    return NurbsSurface(degree_u_, degree_v_, first.knots, knots_v_, std::move(ctrl), std::move(weights));
  };
  using Half = curve::NurbsCurve std::pair<curve::NurbsCurve, curve::NurbsCurve>::*;
  return std::pair{assemble(Half{&std::pair<curve::NurbsCurve, curve::NurbsCurve>::first}),
                   assemble(Half{&std::pair<curve::NurbsCurve, curve::NurbsCurve>::second})};
}

// The new surface at (v, u) is the old one at (u, v). Swapping the derivatives in the cross
// product turns the normal to the opposite side.
NurbsSurface NurbsSurface::transposed() const {
  const std::size_t nu = ctrl_.size(), nv = ctrl_[0].size();
  Net ctrl(nv, std::vector<Vec3>(nu));
  WeightNet weights(nv, std::vector<double>(nu));
  for (std::size_t i = 0; i < nu; ++i) {
    for (std::size_t j = 0; j < nv; ++j) {
      ctrl[j][i] = ctrl_[i][j];
      weights[j][i] = weights_[i][j];
    }
  }
  return NurbsSurface(degree_v_, degree_u_, knots_v_, knots_u_, std::move(ctrl), std::move(weights));
}

NurbsSurface NurbsSurface::reversed_u() const {
  const std::size_t last = knots_u_.size() - 1;
  std::vector<double> knots(knots_u_.size());
  // Mirrors the knots within their own range, which keeps them in rising order with the same ends:
  // 0 0 0 0.25 1 1 1 becomes 0 0 0 0.75 1 1 1. The control rows must be reversed with them, and
  // the normal changes sides.
  for (std::size_t i = 0; i <= last; ++i) knots[i] = (knots_u_[0] + knots_u_[last]) - knots_u_[last - i];
  return NurbsSurface(degree_u_, degree_v_, std::move(knots), knots_v_, Net(ctrl_.rbegin(), ctrl_.rend()),
                      WeightNet(weights_.rbegin(), weights_.rend()));
}

// Each surface point is an average of control points whose shares add up to one, so an affine map
// of the control points moves the surface exactly, with knots and weights unchanged.
NurbsSurface NurbsSurface::transform(const math::Transform& t) const {
  Net ctrl = ctrl_;
  for (auto& row : ctrl) {
    for (auto& p : row) p = t.apply(p);
  }
  return NurbsSurface(degree_u_, degree_v_, knots_u_, knots_v_, std::move(ctrl), weights_);
}

}  // namespace cadkernel::geom::nurbs::surface
