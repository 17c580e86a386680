// NURBS sheets for the integral tests, assembled from the iso-curves along their domain's sides.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "../../src/geom/nurbs/surface_eval.hpp"

namespace cadkernel::support {

// s.derivs at a run of parameters, to the bit, keeping the basis and sums of the last u and v (a dense rule's
// nodes run along v cell by cell); degrees past the run's take s.derivs.
class DerivsRun {
 public:
  explicit DerivsRun(const geom::nurbs::surface::NurbsSurface& s) : s_(s) {
    if (geom::nurbs::surface::detail::fixed_degrees(s)) run_.emplace(s);
  }
  geom::nurbs::surface::Derivs operator()(double u, double v) {
    if (!run_) return s_.derivs(u, v);
    const auto r = (*run_)(u, v);
    return {r[1], r[3], r[2]};
  }

 private:
  const geom::nurbs::surface::NurbsSurface& s_;
  std::optional<geom::nurbs::surface::detail::FirstDersRun> run_;
};

// The sheet of a surface over u from its domain's start to u_to, its collapsed sides left out of the loop,
// assembled without the checks of a finished sheet: their point inversion refuses some valid cones (a seed on
// another part of the sheet ends in a local minimum of the distance).
inline topo::Solid unchecked_sheet(const geom::nurbs::surface::NurbsSurface& s, std::optional<double> u_to = {}) {
  using topo::builder::Piece;
  const auto nurbs = [](geom::nurbs::curve::NurbsCurve c) {
    return geom::curve::Curve{geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(c)}};
  };
  const auto [u, v] = s.domain();
  const double end = u_to.value_or(u.second);
  const geom::nurbs::surface::NurbsSurface across = s.transposed();
  const std::array<std::pair<Piece, bool>, 4> sides{{
      {{nurbs(across.iso_u(v.first)), u.first, end}, s.side_collapsed(false, false)},
      {{nurbs(s.iso_u(end)), v.first, v.second}, !u_to && s.side_collapsed(true, true)},
      {{nurbs(across.iso_u(v.second)), end, u.first}, s.side_collapsed(false, true)},
      {{nurbs(s.iso_u(u.first)), v.second, v.first}, s.side_collapsed(true, false)},
  }};
  std::vector<std::vector<Piece>> loops(1);
  for (const auto& [piece, collapsed] : sides)
    if (!collapsed) loops[0].push_back(piece);
  topo::builder::Builder b;
  b.face_from_curves(geom::surface::Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(s)},
                     false, loops, 0);
  auto solid = std::move(b).checked();
  EXPECT_TRUE(solid.has_value()) << solid.error().display();
  return solid ? std::move(*solid) : topo::Solid{};
}

}  // namespace cadkernel::support
