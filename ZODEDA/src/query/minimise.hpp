// Bounded damped least squares for the distance between two parametric features of at most two
// parameters each; fixed-size storage, no allocation.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>
#include <variant>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "constants.hpp"

namespace cadkernel::query::detail {

inline constexpr std::size_t MAX_PARAMS = 4;

// A feature's point and its derivatives, one per parameter (at most two).
struct FeaturePoint {
  math::Vec3 p;
  std::array<math::Vec3, 2> d{};
};

// A feature's surface, curve or point looked up once: eval(x) gives Feature::eval's point and derivatives for
// the parameters Feature::params counts.
class FeatureGeometry {
 public:
  FeatureGeometry(const Feature& f, const topo::Solid& solid) {
    if (const auto* face = std::get_if<Feature::Face>(&f.kind)) {
      surface_ = &solid.face(face->index).surface;
    } else if (const auto* edge = std::get_if<Feature::Edge>(&f.kind)) {
      curve_ = &solid.edge(edge->index).curve;
    } else {
      point_ = std::get<Feature::Point>(f.kind).p;
    }
  }

  FeaturePoint eval(const double* x) const {
    if (surface_) {
      const auto [at, su, sv] = surface_->eval_derivs(x[0], x[1]);
      return FeaturePoint{at, {su, sv}};
    }
    if (curve_) {
      const auto [at, d] = curve_->eval_deriv(x[0]);
      return FeaturePoint{at, {d, math::Vec3{}}};
    }
    return FeaturePoint{point_, {}};
  }

 private:
  const geom::surface::Surface* surface_ = nullptr;
  const geom::curve::Curve* curve_ = nullptr;
  math::Vec3 point_;
};

// closest_features with the start parameters of its first try given: pa = fa.params(ia, hint_a) and
// pb = fb.params(ib, hint_b).
std::optional<std::tuple<double, math::Vec3, math::Vec3>> closest_features_from(
    const SolidIndex& ia, const Feature& fa, const Feature::Params& pa, math::Vec3 hint_a, const SolidIndex& ib,
    const Feature& fb, const Feature::Params& pb, math::Vec3 hint_b);

// Parameters of both features together, the first feature's na entries first.
struct ParamSet {
  std::array<double, MAX_PARAMS> x{};
  std::array<std::pair<double, double>, MAX_PARAMS> bounds{};
  std::size_t na = 0;
  std::size_t nb = 0;
};

using Matrix = std::array<std::array<double, MAX_PARAMS>, MAX_PARAMS>;

// Solves m·dx = g for the leading N unknowns in place by elimination with partial pivoting (the last of equal
// pivots); false when a pivot magnitude falls below the divisor floor.
template <std::size_t N>
bool solve_fixed(Matrix& m, std::array<double, MAX_PARAMS>& g, std::array<double, MAX_PARAMS>& dx) {
  #pragma GCC unroll 4
  for (std::size_t col = 0; col < N; ++col) {
    std::size_t pivot = col;
    double largest = -1.0;
    #pragma GCC unroll 4
    for (std::size_t row = col; row < N; ++row) {
      if (std::fabs(m[row][col]) >= largest) {
        largest = std::fabs(m[row][col]);
        pivot = row;
      }
    }
    if (!(largest >= tol::DIVISOR_FLOOR)) return false;
    // Entries left of the column are never read again, nor the ones an elimination clears below the pivot.
    if (pivot != col) {
      #pragma GCC unroll 4
      for (std::size_t k = col; k < N; ++k) std::swap(m[col][k], m[pivot][k]);
      std::swap(g[col], g[pivot]);
    }
    #pragma GCC unroll 4
    for (std::size_t row = col + 1; row < N; ++row) {
      const double f = m[row][col] / m[col][col];
      #pragma GCC unroll 4
      for (std::size_t k = col + 1; k < N; ++k) m[row][k] -= f * m[col][k];
      g[row] -= f * g[col];
    }
  }
  #pragma GCC unroll 4
  for (std::size_t up = 0; up < N; ++up) {
    const std::size_t i = N - 1 - up;
    double s = g[i];
    #pragma GCC unroll 4
    for (std::size_t k = i + 1; k < N; ++k) s -= m[i][k] * dx[k];
    dx[i] = s / m[i][i];
  }
  return true;
}

// solve_fixed for n unknowns, at most MAX_PARAMS.
inline bool solve_small(Matrix& m, std::array<double, MAX_PARAMS>& g, std::size_t n, std::array<double, MAX_PARAMS>& dx) {
  switch (n) {
    case 0: return true;
    case 1: return solve_fixed<1>(m, g, dx);
    case 2: return solve_fixed<2>(m, g, dx);
    case 3: return solve_fixed<3>(m, g, dx);
    case 4: return solve_fixed<4>(m, g, dx);
    default: base::panic("too many parameters for the small solve");
  }
}

// minimise_distance for NA parameters of A and NB of B.
template <std::size_t NA, std::size_t NB, class EvalA, class EvalB>
std::optional<std::pair<math::Vec3, math::Vec3>> minimise_fixed(const ParamSet& params, EvalA& eval_a, EvalB& eval_b) {
  constexpr std::size_t n = NA + NB;
  auto clamp_all = [&](std::array<double, MAX_PARAMS>& x) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto [lo, hi] = params.bounds[i];
      if (!(lo <= hi)) base::panic("empty parameter bounds in the distance minimisation");
      x[i] = std::clamp(x[i], lo, hi);
    }
  };
  struct State {
    math::Vec3 pa, pb;
    std::array<math::Vec3, MAX_PARAMS> jac{};  // columns: A's derivatives, then B's negated
  };
  auto evaluate = [&](const std::array<double, MAX_PARAMS>& x) {
    const FeaturePoint a = eval_a(x.data());
    const FeaturePoint b = eval_b(x.data() + NA);
    State s{a.p, b.p, {}};
    for (std::size_t i = 0; i < NA; ++i) s.jac[i] = a.d[i];
    for (std::size_t i = 0; i < NB; ++i) s.jac[NA + i] = -b.d[i];
    return s;
  };
  std::array<double, MAX_PARAMS> x = params.x;
  clamp_all(x);
  State cur = evaluate(x);
  if constexpr (n == 0) return std::pair{cur.pa, cur.pb};
  // The normal equations JᵀJ, −Jᵀr and the distance of the current state: a failed step keeps the state, so
  // they are formed again only after a step is taken.
  std::array<std::array<double, MAX_PARAMS>, MAX_PARAMS> normal{};
  std::array<double, MAX_PARAMS> gradient{};
  double before = 0.0;
  auto form = [&] {
    const math::Vec3 r = cur.pa - cur.pb;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i; j < n; ++j) normal[i][j] = normal[j][i] = cur.jac[i].dot(cur.jac[j]);
      gradient[i] = -cur.jac[i].dot(r);
    }
    before = r.length();
  };
  form();
  double lambda = consts::LM_LAMBDA;
  for (int iter = 0; iter < consts::LM_ITERATIONS; ++iter) {
    // The solve reads only the leading n rows and columns.
    Matrix m;
    std::array<double, MAX_PARAMS> g;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) m[i][j] = normal[i][j];
      m[i][i] *= 1.0 + lambda;
      g[i] = gradient[i];
    }
    std::array<double, MAX_PARAMS> dx;
    if (!solve_fixed<n>(m, g, dx)) return std::nullopt;
    std::array<double, MAX_PARAMS> next = x;
    bool moved = false;
    for (std::size_t i = 0; i < n; ++i) {
      next[i] = std::clamp(next[i] + dx[i], params.bounds[i].first, params.bounds[i].second);
      moved = moved || std::bit_cast<std::uint64_t>(next[i]) != std::bit_cast<std::uint64_t>(x[i]);
    }
    // A step that leaves every parameter's bits as they are gives the same state, which is no shorter.
    if (moved) {
      const State trial = evaluate(next);
      const double after = (trial.pa - trial.pb).length();
      if (after < before) {
        const double scale = std::max(cur.pa.length(), 1.0);
        x = next;
        cur = trial;
        if (before - after <= scale * tol::REFINE) break;
        lambda /= consts::LM_LAMBDA_STEP;
        form();
        continue;
      }
    }
    lambda *= consts::LM_LAMBDA_STEP;
  }
  return std::pair{cur.pa, cur.pb};
}

// Minimises |A(x_a) − B(x_b)| from the start in params (at most two parameters each); eval_a / eval_b map a
// parameter pointer to a FeaturePoint. Returns the final (point on A, point on B), or none for a singular
// system.
template <class EvalA, class EvalB>
std::optional<std::pair<math::Vec3, math::Vec3>> minimise_distance(const ParamSet& params, EvalA&& eval_a,
                                                                   EvalB&& eval_b) {
  switch (params.na * 3 + params.nb) {
    case 0: return minimise_fixed<0, 0>(params, eval_a, eval_b);
    case 1: return minimise_fixed<0, 1>(params, eval_a, eval_b);
    case 2: return minimise_fixed<0, 2>(params, eval_a, eval_b);
    case 3: return minimise_fixed<1, 0>(params, eval_a, eval_b);
    case 4: return minimise_fixed<1, 1>(params, eval_a, eval_b);
    case 5: return minimise_fixed<1, 2>(params, eval_a, eval_b);
    case 6: return minimise_fixed<2, 0>(params, eval_a, eval_b);
    case 7: return minimise_fixed<2, 1>(params, eval_a, eval_b);
    case 8: return minimise_fixed<2, 2>(params, eval_a, eval_b);
    default: base::panic("a feature of the distance minimisation has more than two parameters");
  }
}

}  // namespace cadkernel::query::detail
