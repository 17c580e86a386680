// Shared by the surface sources: homogeneous derivative sums and the rational rule, with a fixed-size,
// allocation-free path for low orders and degrees up to 15.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"

namespace cadkernel::geom::nurbs::surface::detail {

inline constexpr std::size_t FIXED_DEGREE = knot::MAX_INTO_DEGREE;
inline constexpr std::size_t FIXED_WIDTH = FIXED_DEGREE + 1;

// Binomial coefficient as a running product in floating point.
constexpr double running_binomial(std::size_t n, std::size_t k) {
  double c = 1.0;
  for (std::size_t i = 1; i <= k; ++i) c = c * static_cast<double>(n - k + i) / static_cast<double>(i);
  return c;
}

// The running products for n up to the fixed width, formed once.
inline constexpr std::size_t BINOMIAL_ROWS = FIXED_WIDTH;
inline constexpr auto BINOMIALS = [] {
  std::array<std::array<double, BINOMIAL_ROWS>, BINOMIAL_ROWS> t{};
  for (std::size_t n = 0; n < BINOMIAL_ROWS; ++n)
    for (std::size_t k = 0; k <= n; ++k) t[n][k] = running_binomial(n, k);
  return t;
}();

inline double binomial(std::size_t n, std::size_t k) {
  return n < BINOMIAL_ROWS && k <= n ? BINOMIALS[n][k] : running_binomial(n, k);
}

// find_span's answer, taken as `known` (a span find_span gave on these knots) without a search where t lies in it
// and short of the domain's end: the last span within [degree, len − degree − 2] whose knot is at most t.
inline std::size_t span_from(std::span<const double> knots, std::size_t degree, double t, std::size_t known) {
  const std::size_t len = knots.size(), last = len - degree - 2;
  if (known >= degree && known <= last && knots[known] <= t && t < knots[len - 1 - degree] &&
      (known == last || t < knots[known + 1]))
    return known;
  return knot::find_span(knots, degree, t);
}

// The homogeneous points h(c), c = 0..q, of one row summed against the v basis values: one term of eval's outer
// sum.
template <class H>
Hp row_sum(H&& h, std::size_t q, const knot::BasisArray& nv) {
  Hp part{};
  for (std::size_t c = 0; c <= q; ++c) part += h(c) * nv[c];
  return part;
}

// eval at a run of parameters on one surface, keeping the span and basis values of the last u and of the last v
// and the row sums of the last u span and v: a run along one parameter (a step search pinned to a side of the
// domain) works out only what moved. The same bits as eval.
class PointRun {
 public:
  explicit PointRun(const NurbsSurface& s) : s_(s) {}
  math::Vec3 operator()(double u, double v);

 private:
  const NurbsSurface& s_;
  bool have_u_ = false, have_v_ = false, have_rows_ = false;
  std::uint64_t u_bits_ = 0, v_bits_ = 0;
  std::size_t su_ = 0, sv_ = 0, rows_su_ = 0;
  knot::BasisArray nu_{}, nv_{};
  std::array<Hp, FIXED_WIDTH> rows_{};
  // The weighted control points under the last pair of spans, for nets of up to this many points per patch.
  static constexpr std::size_t PATCH = 36;
  bool have_patch_ = false;
  std::size_t patch_su_ = 0, patch_sv_ = 0;
  std::array<Hp, PATCH> patch_;
};

// aw[k·(d+1) + l] = Σ Nu(k, i)·Nv(l, j)·h(su − p + i, sv − q + j) for k + l ≤ d; nu(k, i) and nv(l, j) read the
// basis derivative tables (zero above the degree); temp holds (d + 1)·(q + 1) entries. Each control point is
// weighted once, or read weighted from patch (row r, column c at r·(q + 1) + c) when given; every sum keeps its
// order.
template <class Nu, class Nv>
void homogeneous_ders(const NurbsSurface& s, std::size_t su, std::size_t sv, std::size_t d, Nu&& nu, Nv&& nv, Hp* aw,
                      Hp* temp, const Hp* patch = nullptr) {
  const std::size_t p = s.degree_u(), q = s.degree_v();
  const auto& ctrl = s.ctrl();
  const auto& weights = s.weights();
  // temp[k·(q+1) + c] = Σ_r Nu(k, r)·h(su − p + r, sv − q + c)
  for (std::size_t c = 0; c <= q; ++c) {
    for (std::size_t k = 0; k <= d; ++k) temp[k * (q + 1) + c] = Hp{};
    for (std::size_t r = 0; r <= p; ++r) {
      const std::size_t i = su - p + r, j = sv - q + c;
      const Hp h = patch ? patch[r * (q + 1) + c] : Hp::of(ctrl[i][j], weights[i][j]);
      for (std::size_t k = 0; k <= d; ++k) temp[k * (q + 1) + c] += h * nu(k, r);
    }
  }
  for (std::size_t k = 0; k <= d; ++k) {
    const Hp* row = temp + k * (q + 1);
    for (std::size_t l = 0; l + k <= d; ++l) {
      Hp sum{};
      for (std::size_t c = 0; c <= q; ++c) sum += row[c] * nv(l, c);
      aw[k * (d + 1) + l] = sum;
    }
  }
}

// The Cartesian derivatives from the homogeneous ones (rational rule); out has the layout of aw and is
// zero where k + l > d.
inline void rational_ders(const Hp* aw, std::size_t d, math::Vec3* out) {
  const std::size_t w = d + 1;
  for (std::size_t i = 0; i < w * w; ++i) out[i] = math::Vec3{};
  for (std::size_t k = 0; k <= d; ++k) {
    for (std::size_t l = 0; l + k <= d; ++l) {
      math::Vec3 v = aw[k * w + l].xyz();
      for (std::size_t j = 1; j <= l; ++j) v -= binomial(l, j) * aw[j].w * out[k * w + (l - j)];
      for (std::size_t i = 1; i <= k; ++i) {
        v -= binomial(k, i) * aw[i * w].w * out[(k - i) * w + l];
        math::Vec3 v2{};
        for (std::size_t j = 1; j <= l; ++j) v2 += binomial(l, j) * aw[i * w + j].w * out[(k - i) * w + (l - j)];
        v -= binomial(k, i) * v2;
      }
      out[k * w + l] = v / aw[0].w;
    }
  }
}

// S, Sv, Su with the arithmetic of the general path, from one span search and one set of basis values. With
// EvalPoint eval's point comes first, its sums in eval's order (rows[r] = Σ_c h Nv, each over c in turn as row_sum
// adds them), each control point weighted once for both; otherwise a zero comes last (the layout of fixed_ders<1>).
template <bool EvalPoint>
inline std::array<math::Vec3, 4> first_ders_sums(const NurbsSurface& s, double u, double v) {
  const auto [cu, cv] = s.clamp(u, v);
  const std::size_t p = s.degree_u(), q = s.degree_v();
  const std::size_t su = knot::find_span(s.knots_u(), p, cu);
  const std::size_t sv = knot::find_span(s.knots_v(), q, cv);
  knot::BasisArray nu, dnu, nv, dnv;
  knot::first_ders_into(s.knots_u(), p, su, cu, nu, dnu);
  knot::first_ders_into(s.knots_v(), q, sv, cv, nv, dnv);
  const auto& ctrl = s.ctrl();
  const auto& weights = s.weights();
  [[maybe_unused]] std::array<Hp, FIXED_WIDTH> rows{};
  // a00 = Σ Nu Nv h, a01 = Σ Nu N'v h, a10 = Σ N'u Nv h, summed in the order of homogeneous_ders.
  Hp a00{}, a01{}, a10{};
  for (std::size_t c = 0; c <= q; ++c) {
    Hp t0{}, t1{};
    for (std::size_t r = 0; r <= p; ++r) {
      const std::size_t i = su - p + r, j = sv - q + c;
      const Hp h = Hp::of(ctrl[i][j], weights[i][j]);
      t0 += h * nu[r];
      t1 += h * dnu[r];
      if constexpr (EvalPoint) rows[r] += h * nv[c];
    }
    a00 += t0 * nv[c];
    a01 += t0 * dnv[c];
    a10 += t1 * nv[c];
  }
  const math::Vec3 point = a00.xyz() / a00.w;
  math::Vec3 dv = a01.xyz();
  dv -= a01.w * point;
  math::Vec3 du = a10.xyz();
  du -= a10.w * point;
  if constexpr (EvalPoint) {
    Hp sum{};
    for (std::size_t r = 0; r <= p; ++r) sum += rows[r] * nu[r];
    return {sum.point(), point, dv / a00.w, du / a00.w};
  } else {
    return {point, dv / a00.w, du / a00.w, math::Vec3{}};
  }
}

inline std::array<math::Vec3, 4> first_ders(const NurbsSurface& s, double u, double v) {
  return first_ders_sums<false>(s, u, v);
}

// eval's point, then what first_ders gives: the same bits as eval and first_ders.
inline std::array<math::Vec3, 4> point_and_first_ders(const NurbsSurface& s, double u, double v) {
  return first_ders_sums<true>(s, u, v);
}

// The span of a (clamped) parameter and its basis derivatives up to order D, degree + 1 values per order.
template <std::size_t D>
struct BasisRows {
  std::size_t span = 0;
  std::array<double, (D + 1) * FIXED_WIDTH> b{};
};

// With `known`, the span is looked for from out's span (one find_span gave on these knots).
template <std::size_t D>
void basis_rows(std::span<const double> knots, std::size_t degree, double t, BasisRows<D>& out, bool known = false) {
  out.span = known ? span_from(knots, degree, t, out.span) : knot::find_span(knots, degree, t);
  std::array<double, FIXED_WIDTH * FIXED_WIDTH> ndu;
  std::array<double, 2 * FIXED_WIDTH> left_right;
  std::array<double, 2 * FIXED_WIDTH> a;
  knot::basis_ders_in(knots, degree, out.span, D, t, ndu, left_right, a,
                      std::span(out.b).first((D + 1) * (degree + 1)));
}

// The derivatives up to order D from the basis rows of u and v.
template <std::size_t D>
std::array<math::Vec3, (D + 1) * (D + 1)> ders_from_rows(const NurbsSurface& s, const BasisRows<D>& bu,
                                                        const BasisRows<D>& bv, const Hp* patch = nullptr) {
  const std::size_t p = s.degree_u(), q = s.degree_v();
  // Rows above a degree are not written: they stay zero from the initialisation.
  std::array<Hp, (D + 1) * FIXED_WIDTH> temp;
  std::array<Hp, (D + 1) * (D + 1)> aw;
  homogeneous_ders(
      s, bu.span, bv.span, D, [&](std::size_t k, std::size_t i) { return k <= p ? bu.b[k * (p + 1) + i] : 0.0; },
      [&](std::size_t l, std::size_t j) { return l <= q ? bv.b[l * (q + 1) + j] : 0.0; }, aw.data(), temp.data(),
      patch);
  std::array<math::Vec3, (D + 1) * (D + 1)> out;
  rational_ders(aw.data(), D, out.data());
  return out;
}

// Derivatives up to order D without allocation; the caller makes sure both degrees are at most 15.
template <std::size_t D>
std::array<math::Vec3, (D + 1) * (D + 1)> fixed_ders(const NurbsSurface& s, double u, double v) {
  if constexpr (D == 1) return first_ders(s, u, v);
  const auto [cu, cv] = s.clamp(u, v);
  BasisRows<D> bu, bv;
  basis_rows(s.knots_u(), s.degree_u(), cu, bu);
  basis_rows(s.knots_v(), s.degree_v(), cv, bv);
  return ders_from_rows(s, bu, bv);
}

inline bool fixed_degrees(const NurbsSurface& s) {
  return s.degree_u() <= FIXED_DEGREE && s.degree_v() <= FIXED_DEGREE;
}

// point_and_first_ders at a run of parameters along a parameter line (the caller makes sure both degrees are at
// most 15). Keeps the span and basis values of the last u and of the last v, the column sums over u that depend
// on u and the v span alone, and the row sums over v that depend on v and the u span alone: a run with u fixed
// forms only the row sums, one with v fixed only the column sums. The same bits as point_and_first_ders.
class FirstDersRun {
 public:
  explicit FirstDersRun(const NurbsSurface& s) : s_(s) {}

  std::array<math::Vec3, 4> operator()(double u, double v) {
    const auto [cu, cv] = s_.clamp(u, v);
    const std::size_t p = s_.degree_u(), q = s_.degree_v();
    // Bits, not values: 0 and -0 may give different basis values.
    const auto ub = std::bit_cast<std::uint64_t>(cu), vb = std::bit_cast<std::uint64_t>(cv);
    if (!have_u_ || ub != u_bits_) {
      su_ = have_u_ ? span_from(s_.knots_u(), p, cu, su_) : knot::find_span(s_.knots_u(), p, cu);
      knot::first_ders_into(s_.knots_u(), p, su_, cu, nu_, dnu_);
      have_u_ = true;
      u_bits_ = ub;
      have_cols_ = false;
    }
    if (!have_v_ || vb != v_bits_) {
      sv_ = have_v_ ? span_from(s_.knots_v(), q, cv, sv_) : knot::find_span(s_.knots_v(), q, cv);
      knot::first_ders_into(s_.knots_v(), q, sv_, cv, nv_, dnv_);
      have_v_ = true;
      v_bits_ = vb;
      have_rows_ = false;
    }
    const bool cols = !have_cols_ || cols_sv_ != sv_;
    const bool rows = !have_rows_ || rows_su_ != su_;
    if (cols || rows) {
      const std::size_t w = p + 1;
      const bool patched = w * (q + 1) <= PATCH;
      if (patched && (!have_patch_ || patch_su_ != su_ || patch_sv_ != sv_)) {
        const auto& ctrl = s_.ctrl();
        const auto& weights = s_.weights();
        for (std::size_t c = 0; c <= q; ++c)
          for (std::size_t r = 0; r <= p; ++r) {
            const std::size_t i = su_ - p + r, j = sv_ - q + c;
            patch_[c * w + r] = Hp::of(ctrl[i][j], weights[i][j]);
          }
        have_patch_ = true;
        patch_su_ = su_;
        patch_sv_ = sv_;
      }
      const auto h = [&](std::size_t r, std::size_t c) {
        return patched ? patch_[c * w + r] : s_.h(su_ - p + r, sv_ - q + c);
      };
      // Each sum in first_ders_sums' order: the column sums over r, the row sums over c.
      if (cols) {
        for (std::size_t c = 0; c <= q; ++c) {
          Hp t0{}, t1{};
          for (std::size_t r = 0; r <= p; ++r) {
            const Hp x = h(r, c);
            t0 += x * nu_[r];
            t1 += x * dnu_[r];
          }
          t0_[c] = t0;
          t1_[c] = t1;
        }
      }
      if (rows) {
        for (std::size_t r = 0; r <= p; ++r) {
          Hp sum{};
          for (std::size_t c = 0; c <= q; ++c) sum += h(r, c) * nv_[c];
          rows_[r] = sum;
        }
      }
      have_cols_ = have_rows_ = true;
      cols_sv_ = sv_;
      rows_su_ = su_;
    }
    // As first_ders_sums sums them.
    Hp a00{}, a01{}, a10{};
    for (std::size_t c = 0; c <= q; ++c) {
      a00 += t0_[c] * nv_[c];
      a01 += t0_[c] * dnv_[c];
      a10 += t1_[c] * nv_[c];
    }
    const math::Vec3 point = a00.xyz() / a00.w;
    math::Vec3 dv = a01.xyz();
    dv -= a01.w * point;
    math::Vec3 du = a10.xyz();
    du -= a10.w * point;
    Hp sum{};
    for (std::size_t r = 0; r <= p; ++r) sum += rows_[r] * nu_[r];
    return {sum.point(), point, dv / a00.w, du / a00.w};
  }

 private:
  const NurbsSurface& s_;
  bool have_u_ = false, have_v_ = false, have_cols_ = false, have_rows_ = false;
  std::uint64_t u_bits_ = 0, v_bits_ = 0;
  std::size_t su_ = 0, sv_ = 0, cols_sv_ = 0, rows_su_ = 0;
  knot::BasisArray nu_{}, dnu_{}, nv_{}, dnv_{};
  // t0_[c] = Σ_r h Nu, t1_[c] = Σ_r h N'u over column c of the span; rows_[r] = Σ_c h Nv over row r.
  std::array<Hp, FIXED_WIDTH> t0_{}, t1_{}, rows_{};
  // The weighted control points under the last pair of spans, column by column, for nets of up to this many
  // points per patch.
  static constexpr std::size_t PATCH = 64;
  bool have_patch_ = false;
  std::size_t patch_su_ = 0, patch_sv_ = 0;
  std::array<Hp, PATCH> patch_;
};

}  // namespace cadkernel::geom::nurbs::surface::detail
