// Curves fitted by quintic Hermite pieces through exact points and their first two derivatives, each piece
// halved until it passes the exact curves within a tolerance: the moved end curves of offsets that keep a
// ruled or turned form, and plane sections of ruled surfaces.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::ops::offset::hermite_fit {

using math::Vec3;

// The fitted curves may stray from the exact ones by this share of the control net's extent.
inline constexpr double FIT = 1e-11;
// Pieces each span of the surface starts with, and the most pieces in all before the fit gives up.
inline constexpr int FIRST_PIECES = 2;
inline constexpr std::size_t MOST_PIECES = 1024;
// Where inside a piece its error is probed, as shares of its width.
inline constexpr std::array<double, 3> PROBES{0.25, 0.5, 0.75};

// A point and its first two derivatives.
using Jet = std::array<Vec3, 3>;
// The jets of R curves at one parameter.
template <std::size_t R>
using Jets = std::array<Jet, R>;

// The quintic Bezier points between parameters a and b, h = b − a, through both jets.
inline std::array<Vec3, 6> bezier(const Jet& ja, const Jet& jb, double h) {
  return {ja[0],
          ja[0] + ja[1] * (h / 5.0),
          ja[0] + ja[1] * (2.0 * h / 5.0) + ja[2] * (h * h / 20.0),
          jb[0] - jb[1] * (2.0 * h / 5.0) + jb[2] * (h * h / 20.0),
          jb[0] - jb[1] * (h / 5.0),
          jb[0]};
}

inline Vec3 bezier_at(const std::array<Vec3, 6>& b, double s) {
  std::array<Vec3, 6> w = b;
  for (int k = 5; k > 0; --k)
    for (int i = 0; i < k; ++i) w[i] = w[i] * (1.0 - s) + w[i + 1] * s;
  return w[0];
}

// R curves over the breaks as quintic Hermite pieces through the exact jets, each piece halved until every
// probe lies within `fit`; the control points of each curve (pieces joined at knots of multiplicity 5) and
// the shared knots. None when a jet is missing or the pieces grow too many.
template <std::size_t R, typename F>
std::optional<std::pair<std::array<std::vector<Vec3>, R>, std::vector<double>>> hermite(
    const std::vector<double>& breaks, double fit, const F& jets_at) {
  std::vector<double> sites;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k)
    for (int i = 0; i < FIRST_PIECES; ++i)
      sites.push_back(breaks[k] + (breaks[k + 1] - breaks[k]) * static_cast<double>(i) / FIRST_PIECES);
  sites.push_back(breaks.back());
  std::vector<Jets<R>> jets;
  jets.reserve(sites.size());
  for (const double u : sites) {
    const std::optional<Jets<R>> j = jets_at(u);
    if (!j) return std::nullopt;
    jets.push_back(*j);
  }
  const auto fits = [&](std::size_t k) -> std::optional<bool> {
    const double a = sites[k], h = sites[k + 1] - a;
    for (const double s : PROBES) {
      const std::optional<Jets<R>> j = jets_at(a + h * s);
      if (!j) return std::nullopt;
      for (std::size_t c = 0; c < R; ++c)
        if (bezier_at(bezier(jets[k][c], jets[k + 1][c], h), s).distance((*j)[c][0]) > fit) return false;
    }
    return true;
  };
  for (;;) {
    std::vector<double> next_sites{sites.front()};
    std::vector<Jets<R>> next_jets{jets.front()};
    bool halved = false;
    for (std::size_t k = 0; k + 1 < sites.size(); ++k) {
      const auto ok = fits(k);
      if (!ok) return std::nullopt;
      if (!*ok) {
        const double mid = (sites[k] + sites[k + 1]) * 0.5;
        const std::optional<Jets<R>> j = jets_at(mid);
        if (!j || !(mid > sites[k] && mid < sites[k + 1])) return std::nullopt;
        next_sites.push_back(mid);
        next_jets.push_back(*j);
        halved = true;
      }
      next_sites.push_back(sites[k + 1]);
      next_jets.push_back(jets[k + 1]);
    }
    sites = std::move(next_sites);
    jets = std::move(next_jets);
    if (!halved) break;
    if (sites.size() > MOST_PIECES) return std::nullopt;
  }
  const std::size_t pieces = sites.size() - 1;
  std::vector<double> knots(6, sites.front());
  for (std::size_t k = 1; k < pieces; ++k) knots.insert(knots.end(), 5, sites[k]);
  knots.insert(knots.end(), 6, sites.back());
  std::array<std::vector<Vec3>, R> ctrl;
  for (std::size_t c = 0; c < R; ++c) {
    ctrl[c].reserve(5 * pieces + 1);
    for (std::size_t k = 0; k < pieces; ++k) {
      const auto b = bezier(jets[k][c], jets[k + 1][c], sites[k + 1] - sites[k]);
      for (std::size_t i = k == 0 ? 0 : 1; i < 6; ++i) ctrl[c].push_back(b[i]);
    }
  }
  return std::pair{std::move(ctrl), std::move(knots)};
}

}  // namespace cadkernel::ops::offset::hermite_fit
